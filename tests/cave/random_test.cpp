/*
 * Checks the seeded generator and the draws built on its samples. SubtractiveRandom is tested
 * through its table and two indices as well as its output, mostly with twin generators that must
 * stay in step. ScriptedRandom feeds chosen samples to the same derived draws, reaching edge
 * values that a seeded run may not hit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "cave/random.h"
#include "scripted_random.h"

namespace corvane::cave {
namespace {

using test::HALF;
using test::ONE;
using test::ScriptedRandom;

TEST(SubtractiveRandom, SeedsOfEqualMagnitudeDrawAlike) {
    // INT32_MIN has no positive counterpart in int32_t, so it is paired with INT32_MAX instead.
    const std::pair<int32_t, int32_t> pairs[] = {
        {5, -5}, {12345, -12345}, {161803398, -161803398}, {INT32_MAX, -INT32_MAX}, {INT32_MIN, INT32_MAX}};
    for (const auto& [a, b] : pairs) {
        SubtractiveRandom ra(a), rb(b);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(ra.next_sample(), rb.next_sample()) << a << " vs " << b << " draw " << i;
    }
    SubtractiveRandom r1(1), r2(2);
    EXPECT_NE(r1.next_sample(), r2.next_sample());
}

// First samples of seeds that take each seeding branch: seed 161803398 leaves mj = 0, seed
// 161803399 makes mj negative so that it wraps to 2147483646, and a seed of 2147483647 gives
// mj = 161803398 again, the sequence of seed 0.
TEST(SubtractiveRandom, FirstSamplesOfEdgeSeeds) {
    struct Case {
        int32_t seed;
        int32_t first[3];
    };
    const Case cases[] = {
        {0, {1559595546, 1755192844, 1649316166}},
        {1, {534011718, 237820880, 1002897798}},
        {161803398, {1639093931, 386245568, 1693263304}},
        {161803399, {613510103, 1016357251, 1046844936}},
        {INT32_MAX, {1559595546, 1755192844, 1649316166}},
        {-5, {726643700, 610783965, 564707973}},
    };
    for (const Case& c : cases) {
        SubtractiveRandom r(c.seed);
        EXPECT_EQ(r.table()[0], 0) << c.seed;
        // Both indices move before they are used, so the first draw works on entries 1 and 22.
        EXPECT_EQ(r.inext(), 0u);
        EXPECT_EQ(r.inextp(), 21u);
        for (int i = 1; i < 56; ++i) ASSERT_TRUE(r.table()[i] >= 0 && r.table()[i] <= 2147483646) << c.seed;
        for (int32_t expected : c.first) EXPECT_EQ(r.next_sample(), expected) << "seed " << c.seed;
    }
}

TEST(SubtractiveRandom, FirstSampleReplacesEntryOneByItsDifferenceToEntry22) {
    for (int32_t seed : {0, 7, 161803399, INT32_MIN}) {
        SubtractiveRandom r(seed);
        // Read before drawing, because the draw overwrites entry 1. A negative difference is
        // brought back into range by adding 2147483647.
        int32_t expected = r.table()[1] - r.table()[22];
        if (expected < 0) expected += 2147483647;
        EXPECT_EQ(r.next_sample(), expected);
        EXPECT_EQ(r.table()[1], expected);
        EXPECT_EQ(r.inext(), 1u);
        EXPECT_EQ(r.inextp(), 22u);
    }
}

TEST(SubtractiveRandom, DrawsStayInTheirRanges) {
    for (int32_t seed : {0, 42, INT32_MIN}) {
        SubtractiveRandom r(seed);
        // One flag for each value from -3 to 3, to show that the whole range is reached and not
        // just respected.
        bool seen[7] = {};
        for (int i = 0; i < 100000; ++i) {
            const int32_t s = r.next_sample();
            ASSERT_TRUE(s >= 0 && s <= 2147483646) << s;
            const float f = r.next_float();
            ASSERT_TRUE(f >= 0.0f && f <= 1.0f) << f;
            // The check below leaves out 4, although a float of exactly 1.0 would return it. The
            // seeds are fixed, so the outcome is the same on each run.
            const int32_t v = r.next_range(-3, 4);
            ASSERT_TRUE(v >= -3 && v <= 3) << v;
            seen[v + 3] = true;
            const float t = r.tent_depth(64);
            ASSERT_TRUE(t >= 0.0f && t <= 64.0f) << t;
        }
        for (bool s : seen) EXPECT_TRUE(s);
    }
}

TEST(SubtractiveRandom, EmptyRangeReturnsLoWithoutDrawing) {
    for (auto [lo, hi] : {std::pair{5, 5}, std::pair{7, 3}}) {
        // The equal next samples show that neither an empty nor a reversed range moved the
        // generator.
        SubtractiveRandom r(99), fresh(99);
        EXPECT_EQ(r.next_range(lo, hi), lo);
        EXPECT_EQ(r.next_sample(), fresh.next_sample());
    }
    // With an empty script any draw would throw, so this also covers the widest reversed range.
    ScriptedRandom scripted({});
    EXPECT_EQ(scripted.next_range(INT32_MAX, INT32_MIN), INT32_MAX);
    EXPECT_EQ(scripted.draws(), 0u);
}

// Samples from 2147483584 up round to 2^31 and give 1.0; one below gives the largest float under 1.
TEST(SampleDraws, TopSamplesGiveExactlyOne) {
    // One sample per call, in order: the first three go to next_float, the other four to
    // next_range.
    ScriptedRandom r({2147483584, ONE, 2147483583, ONE, ONE, 0, HALF});
    EXPECT_EQ(r.next_float(), 1.0f);
    EXPECT_EQ(r.next_float(), 1.0f);
    EXPECT_EQ(r.next_float(), 1.0f - 0x1p-24f);
    EXPECT_EQ(r.next_range(0, 64), 64);    // a float of 1.0 reaches hi
    EXPECT_EQ(r.next_range(-2, 3), 3);
    EXPECT_EQ(r.next_range(3, 10), 3);
    EXPECT_EQ(r.next_range(-1, 2), 0);     // 0.5 * 3 = 1.5
}

TEST(SampleDraws, TentDepthPeaksAtTheSize) {
    struct Case {
        int32_t sample;
        float depth;
    };
    // The four equal floats add up to 2, 0, 4 and 1. Depth rises with the sum up to the full size
    // at 2 and falls back to 0 at 4, so a sum of 1 gives half of 64.
    const Case cases[] = {{HALF, 64.0f}, {0, 0.0f}, {ONE, 0.0f}, {HALF / 2, 32.0f}};
    for (const Case& c : cases) {
        ScriptedRandom r({c.sample, c.sample, c.sample, c.sample});
        EXPECT_EQ(r.tent_depth(64), c.depth) << c.sample;
        EXPECT_EQ(r.draws(), 4u);
    }
}

}  // namespace
}  // namespace corvane::cave
