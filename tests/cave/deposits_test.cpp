#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "cave/deposits.h"
#include "scripted_random.h"

namespace corvane::cave {
namespace {

using test::add;
using test::HALF;
using test::ONE;
using test::range_sample;
using test::ScriptedRandom;
using test::tent_samples;

using Grid = std::vector<uint8_t>;
using Cell = std::tuple<int64_t, int64_t, int64_t>;

constexpr uint64_t N = 16;
constexpr int32_t N32 = 16;

// A coordinate draw next_range(0, 16) giving v, with 16 itself from a float of 1.0.
int32_t coord(int32_t v) { return v == N32 ? ONE : range_sample(0, N32, v); }

// Four floats summing to exactly 2: the tent peaks at the size, which the gem cap turns into 15.
const std::array<int32_t, 4> DEEPEST = {HALF, HALF, HALF, HALF};

std::set<Cell> cells_with(const Grid& g, uint8_t v) {
    std::set<Cell> out;
    for (size_t i = 0; i < g.size(); ++i)
        if (g[i] == v) out.insert({int64_t(i % N), int64_t(i / N % N), int64_t(i / (N * N))});
    return out;
}

TEST(Gems, FlatIndexBeyondTheLastCellFails) {
    struct Case {
        int32_t x, y;
        std::array<int32_t, 4> depth;
        bool fails;
        Cell cell;  // where the gem lands when it does not fail
    };
    const Case cases[] = {
        {16, 15, DEEPEST, true, {}},                // x = n on the last row of the last layer
        {0, 16, DEEPEST, true, {}},                 // y = n in the last layer
        {16, 16, DEEPEST, true, {}},
        {15, 15, DEEPEST, false, {15, 15, 15}},     // the last cell itself
        {16, 0, tent_samples(0, N), false, {0, 1, 0}},  // x = n wraps onto the next row
        {3, 16, tent_samples(4, N), false, {3, 0, 5}},  // y = n wraps onto the next layer
    };
    for (const Case& c : cases) {
        std::vector<int32_t> script{coord(c.x), coord(c.y)};
        add(script, c.depth);
        ScriptedRandom rng(script);
        Grid g(N * N * N, SOIL);
        if (c.fails) {
            EXPECT_THROW(place_gem(g, N, rng), GenerationError) << c.x << "," << c.y;
            EXPECT_TRUE(cells_with(g, GEM).empty());
        } else {
            place_gem(g, N, rng);
            EXPECT_EQ(cells_with(g, GEM), std::set<Cell>{c.cell}) << c.x << "," << c.y;
        }
        EXPECT_EQ(rng.draws(), 6u);
    }
}

// A vein's script: length 5 (the shortest for size 16), start, tent depth, direction floats, k draws.
std::vector<int32_t> vein_script(int32_t x, int32_t y, int64_t depth, std::array<int32_t, 3> dir,
                                 std::vector<int32_t> ks) {
    std::vector<int32_t> s{range_sample(N32 / 3, N32, 5), coord(x), coord(y)};
    add(s, tent_samples(depth, N));
    s.insert(s.end(), dir.begin(), dir.end());
    s.insert(s.end(), ks.begin(), ks.end());
    return s;
}

// k draws: trunc(f * 3) for floats 0, 0.5, 0.75 and 1.0.
constexpr int32_t PLUS_X = 0, PLUS_Y = HALF, PLUS_D = HALF + HALF / 2, NO_NEIGHBOUR = ONE;

TEST(GoldVeins, StepsWritePositionAndOneNeighbour) {
    struct Case {
        const char* what;
        std::vector<int32_t> script;
        std::set<Cell> gold;
    };
    const Case cases[] = {
        {"along +x from (2, 3, 4.5)",
         vein_script(2, 3, 4, {ONE, HALF, HALF}, {PLUS_X, PLUS_Y, PLUS_D, NO_NEIGHBOUR, PLUS_X}),
         {{3, 3, 4}, {4, 3, 4}, {4, 4, 4}, {5, 3, 4}, {5, 3, 5}, {6, 3, 4}, {7, 3, 4}, {8, 3, 4}}},
        // The position leaves at x = -1 on the first step; its +x neighbour at q = 0 is inside
        // and lands at trunc(p) clamped to 0, plus 1.
        {"along -x from the x = 0 face", vein_script(0, 3, 4, {0, HALF, HALF}, {PLUS_X, PLUS_X, 0, 0, 0}),
         {{1, 3, 4}}},
        {"starting at x = n", vein_script(16, 3, 4, {ONE, HALF, HALF}, {0, 0, 0, 0, 0}), {}},
        // Three floats of 0.5 give no direction: NaN positions write nothing.
        {"zero direction", vein_script(5, 5, 5, {HALF, HALF, HALF}, {0, 0, 0, 0, 0}), {}},
    };
    for (const Case& c : cases) {
        ScriptedRandom rng(c.script);
        Grid g(N * N * N, SOIL);
        place_gold_vein(g, N, rng);
        EXPECT_EQ(cells_with(g, GOLD), c.gold) << c.what;
        EXPECT_EQ(cells_with(g, SOIL).size(), g.size() - c.gold.size()) << c.what;
        EXPECT_EQ(rng.draws(), 15u) << c.what;  // 1 + 2 + 4 + 3, then one k per step
    }
}

TEST(LavaSources, RockCapOnEmptyCellsWithLavaBelow) {
    Grid g(N * N * N, EMPTY);
    g[3 + N * 3 + N * N * 3] = SOIL;
    std::vector<int32_t> s{range_sample(1, 8, 2)};  // two sources wanted
    add(s, {coord(16), coord(0)});                  // x = n: lands on (0, 1, 5)
    add(s, tent_samples(5, N));
    add(s, {coord(7), coord(7)});                   // depth 14: the lava would be in the last layer
    add(s, tent_samples(14, N));
    add(s, {coord(3), coord(3)});                   // the cap's cell is not Empty
    add(s, tent_samples(3, N));
    add(s, {coord(3), coord(4)});
    add(s, tent_samples(0, N));
    add(s, {coord(9), coord(9)});                   // never drawn: the count is reached
    ScriptedRandom rng(s);
    EXPECT_EQ(place_lava_sources(g, N, rng), 2);
    EXPECT_EQ(rng.draws(), 1u + 4 * 6);
    EXPECT_EQ(cells_with(g, ROCK), (std::set<Cell>{{0, 1, 5}, {3, 4, 0}}));
    EXPECT_EQ(cells_with(g, LAVA), (std::set<Cell>{{0, 1, 6}, {3, 4, 1}}));
    EXPECT_EQ(cells_with(g, SOIL), (std::set<Cell>{{3, 3, 3}}));
}

TEST(LavaSources, TriesRunOutBeforeTheCount) {
    constexpr uint64_t n = 4;
    Grid g(n * n * n, SOIL);
    ScriptedRandom rng({range_sample(0, 2, 1)}, {0});  // then every try at (0, 0, 0), never Empty
    EXPECT_EQ(place_lava_sources(g, n, rng), 0);
    EXPECT_EQ(rng.draws(), 1u + 4 * n * n * 6);
    EXPECT_EQ(g, Grid(n * n * n, SOIL));
}

}  // namespace
}  // namespace corvane::cave
