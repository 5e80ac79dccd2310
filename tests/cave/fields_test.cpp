/*
 * Checks the cave's noise and depth fields by recomputing chosen cells by hand. The noise tests
 * copy a generator, draw the expected lattices from the copy and then let the field draw the same
 * values from the original. Comparing the next sample of two generators shows how many draws a
 * call used. Comparisons are exact, so expected values must follow the same order of float
 * operations as the field.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cave/cave.h"
#include "cave/fields.h"

namespace corvane::cave {
namespace {

constexpr uint32_t EDGES[3] = {4, 8, 16};
constexpr float AMPS[3] = {0.5f, 0.25f, 0.125f};

// The three lattices the noise will draw from a generator in this state.
std::vector<std::vector<float>> lattices_from(SubtractiveRandom rng) {
    // The generator comes in by value, so the caller's own stays where it was and draws these same
    // numbers again for the field.
    std::vector<std::vector<float>> out;
    for (int o = 0; o < 3; ++o) {
        std::vector<float> l(EDGES[o] * EDGES[o] * EDGES[o]);
        for (float& v : l) {
            const float f = rng.next_float();
            v = f * AMPS[o];
        }
        out.push_back(std::move(l));
    }
    return out;
}

TEST(ValueNoise, DrawsExactlyItsThreeLattices) {
    // Size 0 gives an empty field but still uses up all 4^3 + 8^3 + 16^3 = 4672 draws.
    for (uint64_t size : {0, 16, 32, 64}) {
        SubtractiveRandom rng(31), reference(31);
        const Field noise = value_noise_field(size, rng);
        EXPECT_EQ(noise.size(), size * size * size);
        for (uint64_t i = 0; i < NOISE_DRAWS; ++i) reference.next_sample();
        EXPECT_EQ(rng.next_sample(), reference.next_sample()) << "size " << size;
    }
    EXPECT_EQ(NOISE_DRAWS, 4672u);
}

TEST(ValueNoise, OriginIsTheSumOfTheFirstLatticeValues) {
    SubtractiveRandom rng(-8);
    const auto lat = lattices_from(rng);
    const Field noise = value_noise_field(64, rng);
    // At the origin each lattice gives its first value full weight. The sum cannot pass 0.5 + 0.25
    // + 0.125, so no clamping shows here.
    const float expected = (lat[0][0] + lat[1][0]) + lat[2][0];
    EXPECT_EQ(noise[0], expected);
}

// The last cell along each axis interpolates between the last lattice column and column 0:
// with the other two coordinates 0 only two corners have non-zero weights.
TEST(ValueNoise, WrapsAroundAtTheFarEdgeOfEachAxis) {
    constexpr uint64_t n = 64;
    SubtractiveRandom rng(2024);
    const auto lat = lattices_from(rng);
    const Field noise = value_noise_field(n, rng);
    for (int axis = 0; axis < 3; ++axis) {
        float acc = 0.0f;
        for (int o = 0; o < 3; ++o) {
            const uint32_t e = EDGES[o];
            const uint32_t stride = axis == 0 ? 1 : (axis == 1 ? e : e * e);
            // Cells per lattice step: 16, 8 and 4 for edges 4, 8 and 16. The last cell then lies
            // 15/16, 7/8 or 3/4 of the way from the last column to column 0.
            const auto c = static_cast<uint32_t>(n / e);
            const float f = static_cast<float>(c - 1) / static_cast<float>(c);
            const float w0 = 1.0f - f;
            const float last = lat[o][(e - 1) * stride] * w0;
            const float first = lat[o][0] * f;
            acc = clamp01(acc + (last + first));
        }
        const uint64_t cell = (n - 1) * (axis == 0 ? 1 : (axis == 1 ? n : n * n));
        EXPECT_EQ(noise[cell], acc) << "axis " << axis;
    }
    // The amplitudes add up to 0.875; the bound leaves a little room for rounding.
    for (float v : noise) ASSERT_TRUE(v >= 0.0f && v < 0.8751f) << v;
}

TEST(ValueNoise, RefusesSizesOffTheLatticeBeforeDrawing) {
    // None of these is a multiple of 16, the finest lattice's edge. The untouched generator shows
    // that the size is checked before the first draw.
    for (uint64_t size : {8, 24, 33, 100}) {
        SubtractiveRandom rng(3), fresh(3);
        EXPECT_THROW(value_noise_field(size, rng), GenerationError) << size;
        EXPECT_EQ(rng.next_sample(), fresh.next_sample());
    }
}

TEST(DepthFields, GradientAndRadialValues) {
    constexpr uint64_t n = 64;
    const Field g = depth_gradient_field(n);
    const Field r = radial_depth_field(n);
    for (uint64_t d = 0; d < n; ++d) {
        const float expected = static_cast<float>(d) / 64.0f;
        for (uint64_t i = 0; i < n * n; ++i) ASSERT_EQ(g[i + d * n * n], expected);
    }
    EXPECT_EQ(g[0], 0.0f);
    EXPECT_EQ(g[63 * n * n], 0.984375f);

    auto at = [&](uint64_t x, uint64_t y, uint64_t d) { return r[x + n * y + n * n * d]; };
    for (uint64_t i = 0; i < n * n; ++i) ASSERT_EQ(r[i], 0.0f);               // top layer
    for (uint64_t d = 0; d < n; ++d) ASSERT_EQ(at(32, 32, d), 0.0f);          // central column
    // (0, 32): distance 32, so r = (32 / 64) * 0.3.
    const float r_edge = 0.5f * 0.3f;
    EXPECT_EQ(at(0, 32, 63), (63.0f * r_edge) / 64.0f);
    // Starts at 1 because the top layer is all 0, where the strict comparison with (16, 16) would
    // not hold. The corner lies twice as far from the centre as that cell.
    for (uint64_t d = 1; d < n; ++d) {
        ASSERT_GE(at(0, 0, d), at(0, 0, d - 1));
        ASSERT_GT(at(0, 0, d), at(16, 16, d));
        ASSERT_LE(at(0, 0, d), 1.0f);
    }
}

}  // namespace
}  // namespace corvane::cave
