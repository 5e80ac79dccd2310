#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "world/world.h"
#include "world_audit.h"

namespace corvane {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
const Vec3f CENTRE{10.5f, 10.5f, 10.5f};

RadarResult scan(const World& w, Vec3f origin, std::vector<Vec3f> dirs, float max_distance = 30.0f,
                 float step = 0.5f) {
    return w.scan_prospecting_radar(origin, dirs, max_distance, step);
}

void expect_nothing(const RadarResult& r, float distance) {
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.block_type, 0);
    EXPECT_EQ(r.distance, distance);
}

void expect_find(const RadarResult& r, CellPos cell, uint8_t type, float distance) {
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.position, cell);
    EXPECT_EQ(r.block_type, type);
    EXPECT_EQ(r.value, type == Gem ? 1000 : 200);
    EXPECT_EQ(r.distance, distance);
}

TEST(Radar, RefusedInputsReturnTheStartValues) {
    World w;
    w.set_block(10, 10, 10, Gem);  // in the origin cell: any sample would find it
    const struct {
        float max_distance, step;
    } cases[] = {{0.0f, 0.5f}, {-1.0f, 0.5f}, {30.0f, 0.0f}, {30.0f, -0.5f}, {-INF, 0.5f}, {30.0f, NaN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.max_distance << " / " << c.step);
        expect_nothing(scan(w, CENTRE, {{0, 0, -1}}, c.max_distance, c.step), c.max_distance);
    }
    const RadarResult nan_length = scan(w, CENTRE, {{0, 0, -1}}, NaN, 0.5f);
    EXPECT_FALSE(nan_length.found);
    EXPECT_TRUE(std::isnan(nan_length.distance));
    expect_nothing(scan(w, CENTRE, {}), 30.0f);
}

TEST(Radar, GemInTheOriginCellAtDistanceZero) {
    World w;
    w.set_block(10, 10, 10, Gem);
    expect_find(scan(w, CENTRE, {{0, 0, -1}}), {10, 10, 10}, Gem, 0.0f);
}

TEST(Radar, SamplesAreHalfStepsUpTo29Point5) {
    World w;
    w.set_block(10, 10, 5, Gold);
    expect_find(scan(w, CENTRE, {{0, 0, -1}}), {10, 10, 5}, Gold, 5.0f);

    // Samples at distances 0, 0.5, ..., 29.5: from z = 40.0 the last one lies at z = 10.5.
    World far;
    far.set_block(10, 10, 10, Gold);
    expect_find(scan(far, {10.5f, 10.5f, 40.0f}, {{0, 0, -1}}), {10, 10, 10}, Gold, 29.5f);
    expect_nothing(scan(far, {10.5f, 10.5f, 40.5f}, {{0, 0, -1}}), 30.0f);  // would be the 61st sample
    // A direction of length 2 covers twice the distance with the same samples.
    far.set_block(10, 10, 10, Empty);
    far.set_block(10, 10, 21, Gold);
    expect_find(scan(far, {10.5f, 10.5f, 80.0f}, {{0, 0, -2}}), {10, 10, 21}, Gold, 29.5f);
    far.set_block(10, 10, 21, Empty);
    far.set_block(10, 10, 20, Gold);
    expect_nothing(scan(far, {10.5f, 10.5f, 80.0f}, {{0, 0, -2}}), 30.0f);
}

TEST(Radar, BestFindByValueThenRayOrderAndNearestDistanceOfAll) {
    World w;
    w.set_block(10, 10, 7, Gold);   // first ray, sample distance 3
    w.set_block(30, 10, 10, Gem);   // second ray, sample distance 19.5
    w.set_block(10, 20, 10, Gem);   // third ray, sample distance 9.5
    const std::vector<Vec3f> rays = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
    expect_find(scan(w, CENTRE, rays), {30, 10, 10}, Gem, 3.0f);

    // Along one ray: a Gem stays best over a later Gold; a Gold is replaced by a later Gem.
    World line;
    line.set_block(15, 10, 10, Gem);
    line.set_block(20, 10, 10, Gold);
    expect_find(scan(line, CENTRE, {{1, 0, 0}}), {15, 10, 10}, Gem, 4.5f);
    line.set_block(15, 10, 10, Gold);
    line.set_block(20, 10, 10, Gem);
    expect_find(scan(line, CENTRE, {{1, 0, 0}}), {20, 10, 10}, Gem, 4.5f);
    // Two Golds: the first one met keeps the place.
    line.set_block(20, 10, 10, Gold);
    expect_find(scan(line, CENTRE, {{-1, 0, 0}, {1, 0, 0}}), {15, 10, 10}, Gold, 4.5f);
}

TEST(Radar, OuterLayerAndOtherBlocksAreNeverFinds) {
    World w;
    w.reset_empty(Gold);
    for (int32_t x = 1; x <= 62; ++x)
        for (int32_t y = 1; y <= 62; ++y)
            for (int32_t z = 1; z <= 62; ++z) w.set_block(x, y, z, Ore);
    expect_nothing(scan(w, {0.5f, 10.5f, 10.5f}, {{0, 1, 0}, {0, 0, 1}, {0, 0, -1}}), 30.0f);
    w.set_block(1, 20, 10, Gem);
    expect_nothing(scan(w, {0.5f, 10.5f, 10.5f}, {{0, 1, 0}}), 30.0f);  // stays in the outer layer
    expect_find(scan(w, {0.5f, 20.5f, 10.5f}, {{1, 0, 0}}), {1, 20, 10}, Gem, 0.5f);
}

// Huge sample counts (an infinite range, a tiny step) and far or broken origins: each ray stops
// once its point cannot reach the interior any more or stops moving, with the same result as
// the full count of samples.
TEST(Radar, HugeSampleCountsAndBadPointsEndWithTheSameResult) {
    World w;
    w.set_block(10, 10, 60, Gold);
    w.set_block(5, 10, 10, Gem);
    w.set_block(10, 10, 10, Gold);
    struct Case {
        Vec3f origin;
        Vec3f direction;
        float max_distance, step;
        bool found;
        CellPos cell;
        float distance;
    };
    const Case cases[] = {
        {{10.5f, 10.5f, 11.5f}, {0, 0, 1}, INF, 0.5f, true, {10, 10, 60}, 48.5f},
        {{10.5f, 10.5f, 11.5f}, {0, 0, 1}, 1e30f, 0.5f, true, {10, 10, 60}, 48.5f},
        {{10.5f, 10.5f, 11.5f}, {0, 0, 1}, 30.0f, 1e-30f, false, {}, 30.0f},  // the point never moves
        {{10.5f, 10.5f, 10.5f}, {0, 0, 1}, 30.0f, 1e-30f, true, {10, 10, 10}, 0.0f},
        {{10.5f, 10.5f, 10.5f}, {0, 0, 1}, INF, 1e-40f, true, {10, 10, 10}, 0.0f},
        {{20.5f, 20.5f, 20.5f}, {0, 0, 0}, INF, 0.5f, false, {}, INF},
        {{-1e5f, 10.5f, 10.5f}, {1, 0, 0}, INF, 0.5f, true, {5, 10, 10}, 100005.0f},
        {{1e30f, 10.5f, 10.5f}, {-1, 0, 0}, INF, 0.5f, false, {}, INF},
        {{INF, 10.5f, 10.5f}, {-1, 0, 0}, INF, 0.5f, false, {}, INF},
        {{-INF, 10.5f, 10.5f}, {1, 0, 0}, INF, 0.5f, false, {}, INF},
        {{NaN, 10.5f, 10.5f}, {1, 0, 0}, INF, 0.5f, false, {}, INF},
        {{10.5f, 10.5f, 10.5f}, {NaN, 0, 0}, INF, 0.5f, true, {10, 10, 10}, 0.0f},
        {{10.5f, 10.5f, 11.5f}, {INF, 0, 0}, INF, 0.5f, false, {}, INF},
        {{10.5f, 10.5f, 11.5f}, {-INF, INF, 0}, INF, 0.5f, false, {}, INF},
        {{70.5f, 10.5f, 10.5f}, {1, 0, 0}, INF, 0.5f, false, {}, INF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "origin " << c.origin.x << "," << c.origin.y << "," << c.origin.z
                                          << " dir " << c.direction.x << "," << c.direction.y << ","
                                          << c.direction.z << " range " << c.max_distance << " step " << c.step);
        const RadarResult r = scan(w, c.origin, {c.direction}, c.max_distance, c.step);
        EXPECT_EQ(r.found, c.found);
        if (c.found) {
            EXPECT_EQ(r.position, c.cell);
        }
        EXPECT_EQ(r.distance, c.distance);
    }
}

TEST(Radar, ReadsOnly) {
    World w;
    w.set_block(10, 10, 5, Gold);
    w.set_block(12, 10, 5, Lava);
    testing::ChangeAudit audit(w);
    EXPECT_TRUE(scan(w, CENTRE, {{0, 0, -1}, {1, 0, 0}}).found);
    audit.verify();
    EXPECT_TRUE(audit.changed_cells().empty());
}

}  // namespace
}  // namespace corvane
