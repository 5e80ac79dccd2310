// detonate_at and scan_prospecting_radar: their dictionaries, the chain order and the ray fan.
#include "lib_support.h"

#include "world/radar_fan.h"
#include "world/world.h"

#include <cmath>

namespace libtest {
namespace {

// Checks what blasts and radar scans hand back to the engine: first which keys and value types the
// dictionary has, then the numbers in it. Where the answer depends on the world's rules, the same
// blocks are also put into a plain corvane::World, and its own result is the expected value. An
// instance keeps its state between the calls of a test, so block edits and the draining of dirty
// regions have to come before the call under test.
const KeyTypes DETONATION_KEYS = {
    {"changed", gd::BOOL}, {"changed_count", gd::INT}, {"changed_cells", gd::PACKED_VECTOR3_ARRAY}};
// A scan without a find leaves out position and block_type, so a caller has to look at found
// before reading them.
const KeyTypes NO_FIND_KEYS = {{"found", gd::BOOL}, {"value", gd::INT}, {"distance", gd::FLOAT}};
const KeyTypes FIND_KEYS = {{"found", gd::BOOL},
                            {"value", gd::INT},
                            {"distance", gd::FLOAT},
                            {"position", gd::VECTOR3I},
                            {"block_type", gd::INT}};

using Detonation = FamilyTest;

TEST_P(Detonation, NothingToSetOffChangesNothing) {
    Caller call = this->call();
    call("set_block", {I(5), I(6), I(7), I(1)});
    // Drains what set_block has just marked. Without this the last check would see the region of
    // the setup and could not show that the detonations marked nothing.
    call("take_dirty_regions");
    // A block of type 1, a cell at x = 0, a cell at y = 63 and a position outside the grid at x =
    // -1.
    const std::vector<std::vector<Variant>> positions = {
        {I(5), I(6), I(7), I(3)}, {I(0), I(6), I(7), I(3)}, {I(5), I(63), I(7), I(3)}, {I(-1), I(6), I(7), I(3)}};
    for (const auto& args : positions) {
        Variant d = call("detonate_at", args);
        expect_layout(d, DETONATION_KEYS);
        EXPECT_FALSE(d.as_dictionary()["changed"].as_bool());
        EXPECT_EQ(d.as_dictionary()["changed_count"].as_int(), 0);
        EXPECT_EQ(d.as_dictionary()["changed_cells"].packed_size(), 0u);
    }
    EXPECT_EQ(call("block_at", {I(5), I(6), I(7)}).as_int(), 1);
    EXPECT_TRUE(call("take_dirty_regions").as_int32s().empty());
}

// Radius 0 and a negative radius both remove just the charge. The charge is placed again in each
// round, because the round before has turned its cell into 0.
TEST_P(Detonation, LoneChargeListsItselfOnly) {
    Caller call = this->call();
    for (int64_t radius : {0, -5}) {
        call("set_block", {I(5), I(6), I(7), I(7)});
        Variant d = call("detonate_at", {I(5), I(6), I(7), I(radius)});
        expect_layout(d, DETONATION_KEYS);
        EXPECT_TRUE(d.as_dictionary()["changed"].as_bool());
        EXPECT_EQ(d.as_dictionary()["changed_count"].as_int(), 1);
        EXPECT_EQ(d.as_dictionary()["changed_cells"].as_vector3s(), std::vector<host::Vector3>{corner(5, 6, 7)});
        EXPECT_EQ(call("block_at", {I(5), I(6), I(7)}).as_int(), 0);
    }
}

TEST_P(Detonation, ChainListsCellsInTheOrderTheyChanged) {
    corvane::World expected;
    expected.reset_empty(1);
    Caller call = this->call();
    call("reset_empty", {I(1)});
    // Neighbouring charges stand 2 cells apart, which radius 2 just bridges: x goes from 10 to 12,
    // then y from 10 to 12. Cell (12, 14, 10) is 4 away in y from the first two charges but 2 from
    // the third, so it becomes 0 only if the whole chain ran.
    const int charges[][3] = {{10, 10, 10}, {12, 10, 10}, {12, 12, 10}};
    for (const auto& c : charges) {
        expected.set_block(c[0], c[1], c[2], 7);
        call("set_block", {I(c[0]), I(c[1]), I(c[2]), I(7)});
    }
    expected.set_block(11, 10, 10, 3);  // Gold stays
    call("set_block", {I(11), I(10), I(10), I(3)});
    expected.set_block(10, 11, 10, 19);
    call("set_block", {I(10), I(11), I(10), I(19)});

    std::vector<host::Vector3> want;
    // The plain world's list supplies both the cells and their order. Comparing whole vectors
    // makes the right cells in a wrong order fail too.
    for (const corvane::CellPos& c : expected.detonate_at_cells(10, 10, 10, 2)) want.push_back(corner(c.x, c.y, c.z));
    Variant d = call("detonate_at", {I(10), I(10), I(10), I(2)});
    expect_layout(d, DETONATION_KEYS);
    std::vector<host::Vector3> got = d.as_dictionary()["changed_cells"].as_vector3s();
    EXPECT_EQ(got, want);
    // Calling front() on an empty vector is undefined, so an empty list has to end the test here.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), corner(10, 10, 10));
    EXPECT_EQ(d.as_dictionary()["changed_count"].as_int(), static_cast<int64_t>(got.size()));
    EXPECT_EQ(call("lava_count").as_int(), static_cast<int64_t>(expected.lava_cell_count));
    EXPECT_EQ(call("block_at", {I(11), I(10), I(10)}).as_int(), 3);
    EXPECT_EQ(call("block_at", {I(12), I(14), I(10)}).as_int(), 0) << "reached by the third charge's blast";
}

CORVANE_BOTH_FAMILIES(Detonation);

using Radar = FamilyTest;

TEST_P(Radar, NoFindGivesThreeKeys) {
    Variant r = call()("scan_prospecting_radar", {V3(30.5f, 30.5f, 30.5f), V3(0, 0, -1)});
    expect_layout(r, NO_FIND_KEYS);
    EXPECT_FALSE(r.as_dictionary()["found"].as_bool());
    EXPECT_EQ(r.as_dictionary()["value"].as_int(), 0);
    // Without a find the distance is the full range of 30, not 0.
    EXPECT_EQ(r.as_dictionary()["distance"].as_float(), 30.0);
}

TEST_P(Radar, FindReportsItsCellAsVector3i) {
    call()("set_block", {I(10), I(10), I(5), I(3)});
    Variant r = call()("scan_prospecting_radar", {V3(10.5f, 10.5f, 10.5f), V3(0, 0, -1)});
    expect_layout(r, FIND_KEYS);
    Dictionary d(r);
    EXPECT_TRUE(d["found"].as_bool());
    EXPECT_EQ(d["value"].as_int(), 200);
    // Samples lie 0.5 apart. From z = 10.5 the ninth step gives 6.0, still cell 6, and the tenth
    // gives 5.5, the first sample in cell 5, so the distance is 10 * 0.5 = 5.0.
    EXPECT_EQ(d["distance"].as_float(), 5.0);
    EXPECT_EQ(d["position"].as_vector3i(), (host::Vector3i{10, 10, 5}));
    EXPECT_EQ(d["block_type"].as_int(), 3);
}

// The cells that a ray's samples fall into, as the scan walks them (repeated addition).
std::vector<corvane::CellPos> cells_on_ray(corvane::Vec3f p, corvane::Vec3f d) {
    std::vector<corvane::CellPos> out;
    // 60 steps of 0.5 cover the range of 30. Sample 0 is the origin itself, so the last one lies
    // at 29.5.
    for (int i = 0; i < 60; ++i) {
        // Flooring before the cast matters below zero: -0.5 belongs to cell -1, while a bare cast
        // would give 0.
        out.push_back({static_cast<int32_t>(std::floor(p.x)), static_cast<int32_t>(std::floor(p.y)),
                       static_cast<int32_t>(std::floor(p.z))});
        // Computing origin + d * i instead could round differently and put a sample near a cell
        // face into the neighbouring cell.
        p = {p.x + d.x * 0.5f, p.y + d.y * 0.5f, p.z + d.z * 0.5f};
    }
    return out;
}

// Scans with a fan of one ray, so that a hit can be put down to that ray. Range and step are those
// of the full scan below.
bool ray_finds(const corvane::World& w, corvane::Vec3f origin, const corvane::Vec3f& ray) {
    return w.scan_prospecting_radar(origin, std::span<const corvane::Vec3f>(&ray, 1), 30.0f, 0.5f).found;
}

// A far Gem met by ray 0 (scanned first) beats a near Gem that ray 0 never meets; "distance"
// is still the near one's. Whether each ray meets a Gem is checked with the world's own scan.
TEST_P(Radar, FirstRayWinsBetweenEqualFindsAndTheNearestSetsTheDistance) {
    // Only 0.05 from the cell faces at x = 31 and y = 30: a slanted ray can leave this column
    // before it gets to the near Gem, while one straight along -z stays inside.
    const corvane::Vec3f origin{30.95f, 30.05f, 40.5f};
    const auto fan = corvane::radar_fan({0, 0, -1});
    const corvane::CellPos near{30, 30, 38};               // straight ahead, two cells away
    const corvane::CellPos far = cells_on_ray(origin, fan[0])[50];  // 25 cells along ray 0
    corvane::World only_near, only_far, both;
    only_near.set_block(near.x, near.y, near.z, 4);
    only_far.set_block(far.x, far.y, far.z, 4);
    // The layout is proved before it is used. If ray 0 also met the near Gem, the final result
    // would say nothing about which ray wins.
    ASSERT_FALSE(ray_finds(only_near, origin, fan[0]));
    ASSERT_TRUE(ray_finds(only_near, origin, fan[24]));
    ASSERT_TRUE(ray_finds(only_far, origin, fan[0]));

    call()("set_block", {I(near.x), I(near.y), I(near.z), I(4)});
    call()("set_block", {I(far.x), I(far.y), I(far.z), I(4)});
    both.set_block(near.x, near.y, near.z, 4);
    both.set_block(far.x, far.y, far.z, 4);
    // The library method takes neither range nor step, so agreeing with this scan also pins its
    // built-in values to 30 and 0.5.
    const corvane::RadarResult want = both.scan_prospecting_radar(origin, fan, 30.0f, 0.5f);
    ASSERT_TRUE(want.found);
    ASSERT_EQ(want.position, far);

    const Variant from = V3(origin.x, origin.y, origin.z);
    Variant r = call()("scan_prospecting_radar", {from, V3(0, 0, -1)});
    expect_layout(r, FIND_KEYS);
    Dictionary d(r);
    EXPECT_EQ(d["position"].as_vector3i(), (host::Vector3i{far.x, far.y, far.z}));
    EXPECT_EQ(d["value"].as_int(), 1000);
    EXPECT_EQ(d["block_type"].as_int(), 4);
    EXPECT_EQ(d["distance"].as_float(), static_cast<double>(want.distance));
    // Four steps from z = 40.5 give 38.5, inside the near cell 38, so 4 * 0.5 = 2.0. The far Gem
    // that supplies the position is about 25 away.
    EXPECT_EQ(d["distance"].as_float(), 2.0);

    // Look vectors of at most the float epsilon, and longer ones along -z, give the same fan.
    for (const Variant& look : {V3(0, 0, 0), V3(0.0001f, 0, 0), V3(0, 0, -5)}) {
        SCOPED_TRACE(look.describe());
        // The whole dictionaries are compared. The tiny look vector points along x, yet it has to
        // give the -z fan just as the zero vector does.
        EXPECT_EQ(call()("scan_prospecting_radar", {from, look}), r);
    }
    // Without this, a method that ignored its look vector would pass the loop above.
    EXPECT_NE(call()("scan_prospecting_radar", {from, V3(0, 0, 1)}), r) << "looking the other way";
}

CORVANE_BOTH_FAMILIES(Radar);

}  // namespace
}  // namespace libtest
