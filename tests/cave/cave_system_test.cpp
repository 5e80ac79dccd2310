/*
 * Runs the complete cave generator and checks its output bytes for repeatability, block ids,
 * layout, accepted sizes and walker statistics. Hashes pin exact results, while the other tests
 * compare two runs or inspect cells by flat index. Cave order is x + n*y + n*n*depth, so
 * subtracting n*n from an index gives the cell directly above. World order swaps the axes and
 * turns depth into height. The tests share no state; each generates its own grids.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "cave/cave.h"
#include "cave/cave_common.h"
#include "cave/cave_system.h"

namespace corvane::cave {
namespace {

using Bytes = std::vector<uint8_t>;

// Xor comes before the multiply, as FNV-1a requires, and unsigned overflow wraps modulo 2^64 as
// intended. Unlike the histogram, the hash depends on byte order, so moved blocks change it.
uint64_t fnv1a64(const Bytes& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

std::array<uint64_t, 256> histogram(const Bytes& bytes) {
    std::array<uint64_t, 256> h{};
    for (uint8_t b : bytes) ++h[b];
    return h;
}

// Recorded once and checked against an independent step-by-step reference of the generator;
// every build type (optimised, debug, sanitised) must produce exactly these bytes.
TEST(CaveSystem, FingerprintsAreTheSameInEveryBuild) {
    const Bytes world = generate_world_blocks(64, true, 20, 12345);
    ASSERT_EQ(world.size(), 262144u);
    EXPECT_EQ(fnv1a64(world), 0xc681c80353bf3c7dull);
    EXPECT_EQ(fnv1a64(generate_world_blocks(32, false, 5, INT32_MIN)), 0x70d3c2c645a5215eull);
}

TEST(CaveSystem, SameArgumentsGiveTheSameBytes) {
    const Bytes a = generate_cave_system(32, true, 3, 99);
    EXPECT_EQ(a, generate_cave_system(32, true, 3, 99));
    // The sign of the seed makes no difference, so 99 and -99 give the same cave.
    EXPECT_EQ(a, generate_cave_system(32, true, 3, -99));
    EXPECT_NE(a, generate_cave_system(32, true, 3, 98));
    EXPECT_NE(a, generate_cave_system(32, true, 4, 99));  // one more walker shifts every later draw
    // INT32_MIN has no positive int32 counterpart; it gives the same cave as INT32_MAX.
    EXPECT_EQ(generate_cave_system(32, true, 2, INT32_MIN), generate_cave_system(32, true, 2, INT32_MAX));
}

// Only step 11 differs between the lava switch's settings, and it writes Rock caps on Empty
// cells and Lava below them; without lava and with ore factor 0 neither id appears.
TEST(CaveSystem, LavaSwitchChangesOnlyTheLavaSourceCells) {
    constexpr uint64_t n = 64;
    const Bytes with = generate_cave_system(n, true, 0, 4242);
    const Bytes without = generate_cave_system(n, false, 0, 4242);
    const auto h_with = histogram(with), h_without = histogram(without);
    EXPECT_EQ(h_without[LAVA], 0u);
    EXPECT_EQ(h_with[ORE], 0u);
    EXPECT_EQ(h_without[ORE], 0u);
    EXPECT_GT(h_with[LAVA], 0u);
    for (int id = 0; id < 256; ++id) {
        const bool produced = id == EMPTY || id == SOIL || id == GOLD || id == GEM || id == ROCK || id == LAVA;
        if (!produced) {
            EXPECT_EQ(h_with[id], 0u) << id;
        }
    }
    for (size_t i = 0; i < with.size(); ++i) {
        if (with[i] == without[i]) continue;
        if (with[i] == ROCK) {
            ASSERT_EQ(without[i], EMPTY) << i;
        } else {
            ASSERT_EQ(with[i], LAVA) << i;
        }
    }
    for (size_t i = 0; i < with.size(); ++i) {
        if (with[i] != LAVA) continue;
        // Must precede the next check: in the top layer i - n * n would wrap around, as the index
        // is unsigned.
        ASSERT_GE(i, n * n) << "lava in the top layer";
        ASSERT_TRUE(with[i - n * n] == ROCK || with[i - n * n] == LAVA) << i;  // its cap, or a later source's lava
    }
    const Bytes ore = generate_cave_system(n, false, 20, 4242);
    EXPECT_GT(histogram(ore)[ORE], 0u);
}

TEST(CaveSystem, WorldOrderTurnsDepthIntoHeight) {
    constexpr uint64_t n = 32;
    const Bytes cave = generate_cave_system(n, true, 2, 5);
    const Bytes world = generate_world_blocks(n, true, 2, 5);
    ASSERT_EQ(world.size(), cave.size());
    // With n = 32, depth 0 lands at height 31 and depth 31 at height 0; the cave's y becomes the
    // world's slowest axis.
    for (uint64_t d = 0; d < n; ++d)
        for (uint64_t y = 0; y < n; ++y)
            for (uint64_t x = 0; x < n; ++x)
                ASSERT_EQ(world[x + n * (n - 1 - d) + n * n * y], cave[x + n * y + n * n * d]) << x << "," << y << "," << d;
}

TEST(CaveSystem, SizesOutsideTheMultiplesOf16From32AreRefused) {
    // The last size would need 2^63 cells, so the refusal has to come before the grid is
    // allocated.
    for (uint64_t size : {0ull, 1ull, 4ull, 16ull, 17ull, 24ull, 33ull, 40ull, 63ull, 65ull, 100ull, 1ull << 21}) {
        EXPECT_THROW(generate_cave_system(size, true, 1, 1), GenerationError) << size;
        EXPECT_THROW(generate_world_blocks(size, true, 1, 1), GenerationError) << size;
    }
    EXPECT_EQ(generate_world_blocks(48, true, 1, 1).size(), 48u * 48 * 48);
}

TEST(CaveSystem, StatsCountTheWalkersOfEachStep) {
    CaveStats stats;
    generate_cave_system(64, true, 20, 12345, stats);
    // 20 ore walkers, 64..192 surface walkers, 8..32 tunnel and 8..32 radial walkers.
    EXPECT_GE(stats.walkers, 20u + 64 + 8 + 8);
    // For ore factor 20 the sums allow 100 to 276 walkers.
    EXPECT_LE(stats.walkers, 20u + 192 + 32 + 32);
    EXPECT_GE(stats.balls, stats.walker_iterations);
    EXPECT_GT(stats.ball_cells, stats.balls);
}

}  // namespace
}  // namespace corvane::cave
