// build_region_debug_mesh and build_region_collision_mesh: the mesh dictionary and its contents.
#include "lib_support.h"

#include "world/world.h"

#include <cstdint>

namespace libtest {
namespace {

// Compares the mesh dictionaries that the engine receives with the lists that corvane::World
// builds itself. Tests put the same cells into the instance and into the reference world, call a
// build method, and compare arrays element for element. They also cover regions with nothing to
// draw, teams without a gate of their own, and the rule that building a mesh leaves the dirty
// regions as they were.
class MeshMethods : public FamilyTest {
protected:
    // The same mixed cells in the instance and in a world of our own.
    void load_mixed(uint32_t seed) {
        std::vector<uint8_t> cells = mixed_cells(seed);
        // A failed ASSERT returns from this helper only; the test that called it goes on.
        ASSERT_TRUE(expected.load_blocks(cells));
        ASSERT_TRUE(call()("load_blocks", {Variant::from_bytes(cells)}).as_bool());
    }
    corvane::World expected;
};

// An empty mesh still carries the full set of keys, so a caller can read the arrays without
// testing for them.
void expect_empty_mesh(const Variant& mesh) {
    expect_layout(mesh, MESH_LAYOUT);
    for (const auto& [key, type] : MESH_LAYOUT) EXPECT_EQ(mesh.as_dictionary()[key].packed_size(), 0u) << key;
}

TEST_P(MeshMethods, RegionsOutsideTheWorldAndEmptyRegionsGiveSevenEmptyArrays) {
    Caller call = this->call();
    expect_empty_mesh(call("build_region_debug_mesh", {I(64)}));
    expect_empty_mesh(call("build_region_debug_mesh", {I(-1)}));
    // The two ends of the int32 range: an index calculation made before the range check could
    // overflow here.
    expect_empty_mesh(call("build_region_collision_mesh", {I(-2147483648LL), I(1)}));
    expect_empty_mesh(call("build_region_collision_mesh", {I(2147483647LL), I(2)}));
    expect_empty_mesh(call("build_region_debug_mesh", {I(10)}));
    call("reset_empty", {I(5)});
    // A region deep inside solid rock has no visible face.
    expect_empty_mesh(call("build_region_debug_mesh", {I(21)}));
    // A region outside the world gets an empty mesh as its answer, not a printed error.
    EXPECT_TRUE(engine.errors().empty());
}

TEST_P(MeshMethods, DictionariesHoldTheBuildersListsElementForElement) {
    load_mixed(7);
    Caller call = this->call();
    for (int32_t region : {0, 5, 21, 42, 63}) {
        SCOPED_TRACE("region " + std::to_string(region));
        Variant render = call("build_region_debug_mesh", {I(region)});
        const corvane::MeshData want = expected.build_region_debug_mesh(region);
        // Guards against a comparison of two empty meshes, which would pass without showing
        // anything.
        ASSERT_GT(want.quad_count(), 0u);
        expect_mesh(render, want);
        Dictionary d(render);
        size_t vertices = d["vertices"].packed_size();
        EXPECT_EQ(vertices % 4, 0u);
        for (const char* key : {"normals", "uvs", "colors", "shade_colors", "texture_ids"})
            EXPECT_EQ(d[key].packed_size(), vertices) << key;
        // A quad has 4 vertices and 6 indices, a ratio of 2 to 3: 10 quads give 40 vertices and 60
        // indices, and 60 * 2 = 40 * 3.
        EXPECT_EQ(d["indices"].packed_size() * 2, vertices * 3);
        // The cast turns a negative index into a huge value, so one comparison covers both ends.
        for (int32_t index : d["indices"].as_int32s()) ASSERT_LT(static_cast<size_t>(index), vertices);
        for (int32_t team : {1, 2}) {
            SCOPED_TRACE("team " + std::to_string(team));
            expect_mesh(call("build_region_collision_mesh", {I(region), I(team)}),
                        expected.build_region_collision_mesh(region, team));
        }
    }
}

TEST_P(MeshMethods, TeamsOtherThanOneAndTwoPassNoGate) {
    // Gates of both teams in a region: only teams 1 and 2 pass their own.
    Caller call = this->call();
    // Steps of 2 in x and y keep the blocks from touching one another, and all coordinates stay
    // below 16, inside region 0.
    for (int x = 3; x < 12; x += 2) {
        call("set_block", {I(x), I(4), I(4), I(20)});
        call("set_block", {I(x), I(6), I(4), I(21)});
        call("set_block", {I(x), I(8), I(4), I(5)});
        expected.set_block(x, 4, 4, 20);
        expected.set_block(x, 6, 4, 21);
        expected.set_block(x, 8, 4, 5);
    }
    const corvane::MeshData no_gate = expected.build_region_collision_mesh(0, 0);
    ASSERT_NE(no_gate, expected.build_region_collision_mesh(0, 1));
    for (int64_t team : {0, 3, -7}) {
        SCOPED_TRACE("team " + std::to_string(team));
        expect_mesh(call("build_region_collision_mesh", {I(0), I(team)}), no_gate);
    }
}

TEST_P(MeshMethods, BuildingMeshesLeavesTheDirtyRegionsAlone) {
    load_mixed(11);
    Caller call = this->call();
    call("take_dirty_regions");
    // Whatever the mixed cells held here, at least one of the two writes changes it. The cell lies
    // well inside region 21, which covers 16 to 31 on each axis, so no neighbouring region is
    // marked.
    call("set_block", {I(20), I(20), I(20), I(0)});
    call("set_block", {I(20), I(20), I(20), I(6)});
    for (int32_t region = 0; region < 64; region += 9) {
        call("build_region_debug_mesh", {I(region)});
        call("build_region_collision_mesh", {I(region), I(1)});
    }
    EXPECT_EQ(call("take_dirty_regions").as_int32s(), (std::vector<int32_t>{21}));
}

CORVANE_BOTH_FAMILIES(MeshMethods);

}  // namespace
}  // namespace libtest
