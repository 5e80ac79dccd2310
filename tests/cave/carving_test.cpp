#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cave/carving.h"
#include "scripted_random.h"

namespace corvane::cave {
namespace {

using test::ONE;
using test::range_sample;
using test::ScriptedRandom;

using Grid = std::vector<uint8_t>;

uint64_t count_value(const Grid& g, uint8_t v) {
    uint64_t c = 0;
    for (uint8_t b : g) c += b == v;
    return c;
}

// The ball by its definition: every grid cell within the strict squared radius.
Grid reference_ball(int64_t n, int64_t x, int64_t y, int64_t d, int64_t r, uint8_t v) {
    Grid g(static_cast<size_t>(n * n * n), 0);
    if (r <= 0) return g;
    for (int64_t cz = 0; cz < n; ++cz)
        for (int64_t cy = 0; cy < n; ++cy)
            for (int64_t cx = 0; cx < n; ++cx) {
                const int64_t dx = cx - x, dy = cy - y, dz = cz - d;
                if (dx * dx + dy * dy + dz * dz < r * r) g[static_cast<size_t>(cx + n * cy + n * n * cz)] = v;
            }
    return g;
}

TEST(CarveSphere, SmallRadiiAtTheCorner) {
    constexpr uint64_t n = 8;
    struct Case {
        int32_t radius;
        uint64_t cells;
    };
    for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{1, 1}, Case{2, 8}, Case{3, 23}}) {
        Grid g(n * n * n, 0);
        EXPECT_EQ(carve_sphere(g, 0, 0, 0, n, c.radius, 7), c.cells) << c.radius;
        EXPECT_EQ(count_value(g, 7), c.cells) << c.radius;
        EXPECT_EQ(g, reference_ball(n, 0, 0, 0, c.radius, 7)) << c.radius;
    }
    Grid g(n * n * n, 0);
    carve_sphere(g, 0, 0, 0, n, 2, 7);
    for (uint64_t i = 0; i < g.size(); ++i) {
        const uint64_t x = i % n, y = (i / n) % n, d = i / (n * n);
        EXPECT_EQ(g[i] == 7, x <= 1 && y <= 1 && d <= 1) << i;
    }
}

// Inside, clipped at every face, centres outside the grid, and radii on both sides of the
// precomputed range: the result is always exactly the definition's cells inside the grid.
TEST(CarveSphere, MatchesTheDefinitionInsideAndAcrossTheEdges) {
    constexpr int64_t n = 20;
    const int32_t centres[][3] = {{10, 10, 10}, {0, 0, 0},   {19, 19, 19}, {-2, 5, 7},  {5, 21, 7},
                                  {5, 7, -4},   {20, 0, 19}, {-30, 3, 3},  {3, 3, 100}, {10, 3, 18}};
    for (const auto& c : centres) {
        for (int32_t r = 0; r <= 24; ++r) {
            Grid g(n * n * n, 0);
            const uint64_t written = carve_sphere(g, c[0], c[1], c[2], n, r, 9);
            const Grid expected = reference_ball(n, c[0], c[1], c[2], r, 9);
            ASSERT_EQ(g, expected) << c[0] << "," << c[1] << "," << c[2] << " r " << r;
            ASSERT_EQ(written, count_value(expected, 9));
        }
    }
    Grid g(n * n * n, 0);
    EXPECT_EQ(carve_sphere(g, 10, 10, 10, n, INT32_MAX, 1), uint64_t{n * n * n});
    Grid wrong(10);
    EXPECT_THROW(carve_sphere(wrong, 0, 0, 0, n, 2, 1), std::invalid_argument);
}

// Scripts for walkers of step 1: a start cell (size itself via ONE), then moves of -1..1 per
// axis (2 only via ONE).
int32_t move_sample(int32_t delta) { return delta == 2 ? ONE : range_sample(-1, 2, delta); }

std::vector<int32_t> moves(std::initializer_list<std::array<int32_t, 3>> list) {
    std::vector<int32_t> s;
    for (const auto& m : list)
        for (int32_t v : m) s.push_back(move_sample(v));
    return s;
}

std::vector<int32_t> walk_script(int32_t x, int32_t y, int32_t d, uint64_t n,
                                 std::initializer_list<std::array<int32_t, 3>> first_moves = {}) {
    const auto n32 = static_cast<int32_t>(n);
    auto coord = [n32](int32_t v) { return v == n32 ? ONE : range_sample(0, n32, v); };
    std::vector<int32_t> s{coord(x), coord(y), coord(d)};
    const std::vector<int32_t> m = moves(first_moves);
    s.insert(s.end(), m.begin(), m.end());
    return s;
}

struct Walk {
    WalkOutcome outcome;
    Grid grid;
    uint64_t draws = 0;
};

Walk run_walk(uint64_t n, const std::vector<float>& field, bool clamping, std::vector<int32_t> script,
              std::vector<int32_t> repeat = {}) {
    ScriptedRandom rng(std::move(script), std::move(repeat));
    Walk w{{}, Grid(n * n * n, 0), 0};
    w.outcome = random_walk_carve(w.grid, field, n, 1, 5, clamping, rng);
    w.draws = rng.draws();
    EXPECT_EQ(w.draws, 3 + 3 * w.outcome.iterations);
    return w;
}

// Union of balls of radius 2 (step 1) at the given centres.
Grid balls_at(uint64_t n, std::initializer_list<std::array<int64_t, 3>> centres) {
    Grid g(n * n * n, 0);
    for (const auto& c : centres) {
        const Grid b = reference_ball(static_cast<int64_t>(n), c[0], c[1], c[2], 2, 5);
        for (size_t i = 0; i < g.size(); ++i) g[i] |= b[i];
    }
    return g;
}

TEST(RandomWalk, UnclampedWalkEndsWhenItsFirstMoveLeaves) {
    constexpr uint64_t n = 16;
    const std::vector<float> flat(n * n * n, 0.0f);
    const Walk w = run_walk(n, flat, false, walk_script(0, 5, 5, n, {{-1, 0, 0}}));
    EXPECT_EQ(w.outcome.end, WalkEnd::LeftGrid);
    EXPECT_EQ(w.outcome.iterations, 1u);
    EXPECT_EQ(w.draws, 6u);
    EXPECT_EQ(w.outcome.balls, 1u);
    EXPECT_EQ(w.outcome.cells_written, 18u);  // a radius-2 ball against the x = 0 face
    EXPECT_EQ(w.grid, balls_at(n, {{0, 5, 5}}));
}

TEST(RandomWalk, NegativeDepthIsLiftedToTheTopWithoutAnExit) {
    constexpr uint64_t n = 16;
    const std::vector<float> flat(n * n * n, 0.0f);
    // Unclamped: the lift keeps the walk going; the next move off the side ends it.
    const Walk up = run_walk(n, flat, false, walk_script(0, 5, 0, n, {{0, 0, -1}, {0, 1, -1}, {-1, 0, 0}}));
    EXPECT_EQ(up.outcome.end, WalkEnd::LeftGrid);
    EXPECT_EQ(up.outcome.iterations, 3u);
    EXPECT_EQ(up.grid, balls_at(n, {{0, 5, 0}, {0, 6, 0}}));

    // Clamped and pushing up forever: never an exit, so all 4 * 4^2 iterations run.
    constexpr uint64_t small = 4;
    const std::vector<float> small_flat(small * small * small, 0.0f);
    const Walk held = run_walk(small, small_flat, true, walk_script(1, 1, 0, small), moves({{0, 0, -1}}));
    EXPECT_EQ(held.outcome.end, WalkEnd::IterationsDone);
    EXPECT_EQ(held.outcome.iterations, 64u);
    EXPECT_EQ(held.outcome.exits, 0u);
}

TEST(RandomWalk, ClampedWalkEndsAfterSizeClampedMoves) {
    constexpr uint64_t n = 16;
    const std::vector<float> flat(n * n * n, 0.0f);
    // Every move pushes off the corner (0, 0, 0) and is clamped back onto it.
    const Walk w = run_walk(n, flat, true, walk_script(0, 0, 0, n), moves({{-1, -1, -1}}));
    EXPECT_EQ(w.outcome.end, WalkEnd::ExitLimit);
    EXPECT_EQ(w.outcome.iterations, n);
    EXPECT_EQ(w.outcome.exits, n);
    EXPECT_EQ(w.outcome.balls, n);
    EXPECT_EQ(w.grid, balls_at(n, {{0, 0, 0}}));
}

// A field rising along x: every +x move carves again and moves once more.
std::vector<float> rising_x(uint64_t n) {
    std::vector<float> f(n * n * n);
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<float>(i % n);
    return f;
}

TEST(RandomWalk, RisingFieldTakesTheExtraMoveEveryIteration) {
    constexpr uint64_t n = 16;
    const Walk w = run_walk(n, rising_x(n), false, walk_script(0, 8, 8, n), moves({{1, 0, 0}}));
    EXPECT_EQ(w.outcome.end, WalkEnd::LeftGrid);  // the extra move from x = 15 leaves
    EXPECT_EQ(w.outcome.iterations, 8u);
    EXPECT_EQ(w.outcome.balls, 16u);
    EXPECT_EQ(w.grid, balls_at(n, {{0, 8, 8}, {15, 8, 8}, {7, 8, 8}, {8, 8, 8}, {3, 8, 8}, {12, 8, 8},
                                   {1, 8, 8}, {2, 8, 8}, {4, 8, 8}, {5, 8, 8}, {6, 8, 8}, {9, 8, 8},
                                   {10, 8, 8}, {11, 8, 8}, {13, 8, 8}, {14, 8, 8}}));

    // Clamped, the extra move off the far side counts as an exit like a first move does.
    const Walk held = run_walk(n, rising_x(n), true, walk_script(14, 8, 8, n), moves({{1, 0, 0}}));
    EXPECT_EQ(held.outcome.end, WalkEnd::ExitLimit);
    EXPECT_EQ(held.outcome.iterations, 16u);
    EXPECT_EQ(held.outcome.exits, 16u);
    EXPECT_EQ(held.outcome.balls, 17u);
}

// A start coordinate of size (a float of 1.0) is kept; the field is read by flat index, which
// fails only past the last cell. Nothing is carved then.
TEST(RandomWalk, StartBeyondTheLastCellFails) {
    constexpr uint64_t n = 16;
    const std::vector<float> flat(n * n * n, 0.0f);
    const std::array<int32_t, 3> failing[] = {{0, 0, 16}, {16, 16, 16}, {16, 15, 15}, {3, 16, 15}};
    for (const auto& s : failing) {
        ScriptedRandom rng(walk_script(s[0], s[1], s[2], n));
        Grid g(n * n * n, 0);
        EXPECT_THROW(random_walk_carve(g, flat, n, 1, 5, false, rng), GenerationError) << s[0] << s[1] << s[2];
        EXPECT_EQ(count_value(g, 0), g.size());
        EXPECT_EQ(rng.draws(), 3u);
    }
    // x = 16 on the top row reads entry 16, the field value of cell (0, 1, 0). Only that cell's
    // low value makes the walker's first move (to x = 15) take the extra move.
    std::vector<float> field(n * n * n, 0.0f);
    field[16] = -1.0f;
    const Walk w = run_walk(n, field, false, walk_script(16, 0, 0, n, {{-1, 0, 0}, {0, -1, 0}}));
    EXPECT_EQ(w.outcome.end, WalkEnd::LeftGrid);
    EXPECT_EQ(w.outcome.iterations, 2u);
    EXPECT_EQ(w.outcome.balls, 3u);
    EXPECT_EQ(w.grid, balls_at(n, {{16, 0, 0}, {15, 0, 0}, {14, 0, 0}}));
}

}  // namespace
}  // namespace corvane::cave
