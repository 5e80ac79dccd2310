/*
 * Builds small or seeded random worlds, meshes single regions for rendering or for a team's
 * collision, and checks which cell faces come out, with which texture and in which order. Worlds
 * come from world_with or varied_world, build picks the mesh builder, and rects turns the result
 * back into rectangles of cells that can be compared with a table. For the random worlds there is
 * no table: faces_by_cell works out the expected faces cell by cell, and the merged rectangles are
 * cut into unit faces to match. Render meshes consist of unit quads, while collision meshes keep
 * merged rectangles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mesh_checks.h"
#include "world/world.h"

namespace corvane {
namespace {

using testing::expect_mesh_invariants;
using testing::FACE_AXIS;
using testing::Rect;
using testing::rects;

// The value is a raw byte, so that numbers without a named block, such as 200, can be placed as
// well.
struct Cell {
    int x, y, z;
    uint8_t v;
};

// Writes the grid directly, so that outer-layer cells can be set too.
World world_with(const std::vector<Cell>& cells) {
    // Cells not listed stay empty, and a later entry for the same position replaces the earlier
    // one. Nothing but block_grid is written, so the world's other state does not follow these
    // changes.
    World w;
    for (const Cell& c : cells) w.block_grid[cell_index(c.x, c.y, c.z)] = c.v;
    return w;
}

constexpr int32_t RENDER = INT32_MIN;  // stands for the render mesh where a case names a team

// One table can hold both kinds of mesh this way. The price is that RENDER itself cannot be passed
// on as a team number.
MeshData build(const World& w, int32_t region, int32_t team) {
    return team == RENDER ? w.build_region_debug_mesh(region) : w.build_region_collision_mesh(region, team);
}

// Unit rectangles of one cell's faces, face by face.
std::vector<Rect> unit_faces(int x, int y, int z, const std::vector<int>& texes) {
    // The ids in texes follow the face order +x, -x, +y, -y, +z, -z, and a negative id marks a
    // face that is expected to be hidden. All six entries must be present, as they are read
    // without a size check.
    const int p[3] = {x, y, z};
    std::vector<Rect> out;
    for (int f = 0; f < 6; ++f) {
        if (texes[static_cast<size_t>(f)] < 0) continue;
        // FACE_AXIS turns x, y, z into slice, row and column. For cell (20, 21, 20) and face 2 the
        // axes are y, x, z, which gives slice 21, row 20, column 20.
        out.push_back(
            {f, p[FACE_AXIS[f][0]], p[FACE_AXIS[f][1]], p[FACE_AXIS[f][2]], 1, 1, texes[static_cast<size_t>(f)]});
    }
    return out;
}

struct MeshCase {
    std::string name;
    std::vector<Cell> cells;
    // Regions are 16 cells wide and count along x first, then y, then z. Cell (20, 20, 20) lies in
    // region 1 + 4 * 1 + 16 * 1 = 21, and (20, 62, 20) in 1 + 4 * 3 + 16 = 29.
    int32_t region;
    int32_t team;  // RENDER or the player team of a collision mesh
    // When set, rectangles of the other faces are dropped before the comparison; the invariants
    // still run on the whole mesh.
    std::optional<int> only_face;
    // Compared as a list, so the order counts: by face, then slice, then the order in which the
    // rectangles of a slice are emitted.
    std::vector<Rect> expected;
};

TEST(RegionMesher, WorkedExamples) {
    // The two faces where the cells touch are hidden. Rendering keeps the rest as units, 2 + 4 * 2
    // = 10, while collision joins the pairs on the four long sides, 2 + 4 = 6.
    const std::vector<Cell> two{{20, 20, 20, Soil}, {21, 20, 20, Soil}};
    // Rendering shows the soil faces behind the gate but not the gate's own faces against soil.
    // For team 1 the gate is as good as empty and leaves no face at all. For team 2 it is solid
    // and hides the soil behind it, yet its remaining faces do not merge with soil because the
    // blocks differ.
    const std::vector<Cell> gate{{20, 20, 20, Soil}, {21, 20, 20, Team1Gate}, {22, 20, 20, Soil}};
    // On the +y face x gives the row and z the column. Row 20 is three cells wide and row 21 only
    // two, so growing along the columns first yields 1x3 and 1x2, not a 2x2 square with one cell
    // left over.
    const std::vector<Cell> five{
        {20, 20, 20, Soil}, {20, 20, 21, Soil}, {20, 20, 22, Soil}, {21, 20, 20, Soil}, {21, 20, 21, Soil}};
    // The gap at z = 22 keeps the fifth cell apart from the 2x2 square. Render quads follow the
    // merged rectangles: all four units of the square come before the cell at column 23, although
    // that cell is in row 20 and two of the four are in row 21.
    const std::vector<Cell> square{
        {20, 20, 20, Soil}, {20, 20, 21, Soil}, {21, 20, 20, Soil}, {21, 20, 21, Soil}, {20, 20, 23, Soil}};
    // Where lava meets rock, rendering shows both touching faces, one with texture 32 and one with
    // 5. Both blocks are solid for collision, so there the same two faces disappear.
    const std::vector<Cell> lava_rock{{20, 20, 20, Lava}, {21, 20, 20, Rock}};
    // A block on top changes the basalt sides from texture 33 to 35, but only for rendering; the
    // collision mesh keeps 33. In the table, soil at y = 63 does not count as a cover, since it
    // lies in the outer layer.
    const std::vector<Cell> covered_basalt{{20, 20, 20, Basalt}, {20, 21, 20, Soil}};
    // The cells touch across the border between regions 20 and 21. Each region is meshed on its
    // own but must still look at the neighbour's cell, or both would show a face there.
    const std::vector<Cell> border{{15, 20, 20, Soil}, {16, 20, 20, Soil}};

    const MeshCase cases[] = {
        {"single soil, render", {{20, 20, 20, Soil}}, 21, RENDER, {}, unit_faces(20, 20, 20, {1, 1, 1, 1, 1, 1})},
        {"two soil, render",
         two,
         21,
         RENDER,
         {},
         {{0, 21, 20, 20, 1, 1, 1},
          {1, 20, 20, 20, 1, 1, 1},
          {2, 20, 20, 20, 1, 1, 1},
          {2, 20, 21, 20, 1, 1, 1},
          {3, 20, 20, 20, 1, 1, 1},
          {3, 20, 21, 20, 1, 1, 1},
          {4, 20, 20, 20, 1, 1, 1},
          {4, 20, 21, 20, 1, 1, 1},
          {5, 20, 20, 20, 1, 1, 1},
          {5, 20, 21, 20, 1, 1, 1}}},
        {"two soil, collision",
         two,
         21,
         1,
         {},
         {{0, 21, 20, 20, 1, 1, 1},
          {1, 20, 20, 20, 1, 1, 1},
          {2, 20, 20, 20, 2, 1, 1},
          {3, 20, 20, 20, 2, 1, 1},
          {4, 20, 20, 20, 2, 1, 1},
          {5, 20, 20, 20, 2, 1, 1}}},
        {"five soil merge width first", five, 21, 2, 2, {{2, 20, 20, 20, 1, 3, 1}, {2, 20, 21, 20, 1, 2, 1}}},
        {"square merge, collision", square, 21, 1, 2, {{2, 20, 20, 20, 2, 2, 1}, {2, 20, 20, 23, 1, 1, 1}}},
        {"square merge orders the render quads",
         square,
         21,
         RENDER,
         2,
         {{2, 20, 20, 20, 1, 1, 1},
          {2, 20, 20, 21, 1, 1, 1},
          {2, 20, 21, 20, 1, 1, 1},
          {2, 20, 21, 21, 1, 1, 1},
          {2, 20, 20, 23, 1, 1, 1}}},
        {"gate between soil, render",
         gate,
         21,
         RENDER,
         {},
         {{0, 20, 20, 20, 1, 1, 1},
          {0, 22, 20, 20, 1, 1, 1},
          {1, 20, 20, 20, 1, 1, 1},
          {1, 22, 20, 20, 1, 1, 1},
          {2, 20, 20, 20, 1, 1, 1},
          {2, 20, 21, 20, 1, 1, 38},
          {2, 20, 22, 20, 1, 1, 1},
          {3, 20, 20, 20, 1, 1, 1},
          {3, 20, 21, 20, 1, 1, 38},
          {3, 20, 22, 20, 1, 1, 1},
          {4, 20, 20, 20, 1, 1, 1},
          {4, 20, 21, 20, 1, 1, 38},
          {4, 20, 22, 20, 1, 1, 1},
          {5, 20, 20, 20, 1, 1, 1},
          {5, 20, 21, 20, 1, 1, 38},
          {5, 20, 22, 20, 1, 1, 1}}},
        {"gate between soil, team 1 passes it",
         gate,
         21,
         1,
         {},
         {{0, 20, 20, 20, 1, 1, 1},
          {0, 22, 20, 20, 1, 1, 1},
          {1, 20, 20, 20, 1, 1, 1},
          {1, 22, 20, 20, 1, 1, 1},
          {2, 20, 20, 20, 1, 1, 1},
          {2, 20, 22, 20, 1, 1, 1},
          {3, 20, 20, 20, 1, 1, 1},
          {3, 20, 22, 20, 1, 1, 1},
          {4, 20, 20, 20, 1, 1, 1},
          {4, 20, 22, 20, 1, 1, 1},
          {5, 20, 20, 20, 1, 1, 1},
          {5, 20, 22, 20, 1, 1, 1}}},
        {"gate between soil, team 2 is blocked",
         gate,
         21,
         2,
         {},
         {{0, 22, 20, 20, 1, 1, 1},
          {1, 20, 20, 20, 1, 1, 1},
          {2, 20, 20, 20, 1, 1, 1},
          {2, 20, 21, 20, 1, 1, 38},
          {2, 20, 22, 20, 1, 1, 1},
          {3, 20, 20, 20, 1, 1, 1},
          {3, 20, 21, 20, 1, 1, 38},
          {3, 20, 22, 20, 1, 1, 1},
          {4, 20, 20, 20, 1, 1, 1},
          {4, 20, 21, 20, 1, 1, 38},
          {4, 20, 22, 20, 1, 1, 1},
          {5, 20, 20, 20, 1, 1, 1},
          {5, 20, 21, 20, 1, 1, 38},
          {5, 20, 22, 20, 1, 1, 1}}},
        {"lava against lava, collision",
         {{20, 20, 20, Lava}, {21, 20, 20, Lava}},
         21,
         1,
         {},
         {{0, 21, 20, 20, 1, 1, 32},
          {1, 20, 20, 20, 1, 1, 32},
          {2, 20, 20, 20, 2, 1, 32},
          {3, 20, 20, 20, 2, 1, 32},
          {4, 20, 20, 20, 2, 1, 32},
          {5, 20, 20, 20, 2, 1, 32}}},
        {"lava against rock, render", lava_rock, 21, RENDER, 0, {{0, 20, 20, 20, 1, 1, 32}, {0, 21, 20, 20, 1, 1, 5}}},
        {"lava against rock, render -x",
         lava_rock,
         21,
         RENDER,
         1,
         {{1, 20, 20, 20, 1, 1, 32}, {1, 21, 20, 20, 1, 1, 5}}},
        {"lava against rock, collision",
         lava_rock,
         21,
         2,
         {},
         {{0, 21, 20, 20, 1, 1, 5},
          {1, 20, 20, 20, 1, 1, 32},
          {2, 20, 20, 20, 1, 1, 32},
          {2, 20, 21, 20, 1, 1, 5},
          {3, 20, 20, 20, 1, 1, 32},
          {3, 20, 21, 20, 1, 1, 5},
          {4, 20, 20, 20, 1, 1, 32},
          {4, 20, 21, 20, 1, 1, 5},
          {5, 20, 20, 20, 1, 1, 32},
          {5, 20, 21, 20, 1, 1, 5}}},
        {"open basalt, render",
         {{20, 20, 20, Basalt}},
         21,
         RENDER,
         {},
         unit_faces(20, 20, 20, {33, 33, 34, 35, 33, 33})},
        {"basalt at the top of the interior",
         {{20, 62, 20, Basalt}, {20, 63, 20, Soil}},
         29,
         RENDER,
         {},
         unit_faces(20, 62, 20, {33, 33, 34, 35, 33, 33})},
        {"covered basalt, render",
         covered_basalt,
         21,
         RENDER,
         {},
         {{0, 20, 20, 20, 1, 1, 35},
          {0, 20, 21, 20, 1, 1, 1},
          {1, 20, 20, 20, 1, 1, 35},
          {1, 20, 21, 20, 1, 1, 1},
          {2, 21, 20, 20, 1, 1, 1},
          {3, 20, 20, 20, 1, 1, 35},
          {4, 20, 20, 20, 1, 1, 35},
          {4, 20, 20, 21, 1, 1, 1},
          {5, 20, 20, 20, 1, 1, 35},
          {5, 20, 20, 21, 1, 1, 1}}},
        {"covered basalt, collision",
         covered_basalt,
         21,
         1,
         {},
         {{0, 20, 20, 20, 1, 1, 33},
          {0, 20, 21, 20, 1, 1, 1},
          {1, 20, 20, 20, 1, 1, 33},
          {1, 20, 21, 20, 1, 1, 1},
          {2, 21, 20, 20, 1, 1, 1},
          {3, 20, 20, 20, 1, 1, 35},
          {4, 20, 20, 20, 1, 1, 33},
          {4, 20, 20, 21, 1, 1, 1},
          {5, 20, 20, 20, 1, 1, 33},
          {5, 20, 20, 21, 1, 1, 1}}},
        {"outer-layer neighbour counts as empty, render",
         {{1, 5, 5, Soil}, {0, 5, 5, Soil}},
         0,
         RENDER,
         {},
         unit_faces(1, 5, 5, {1, 1, 1, 1, 1, 1})},
        {"outer-layer neighbour counts as empty, collision",
         {{1, 5, 5, Soil}, {0, 5, 5, Soil}},
         0,
         2,
         {},
         unit_faces(1, 5, 5, {1, 1, 1, 1, 1, 1})},
        {"value 200 is a plain block", {{20, 20, 20, 200}}, 21, RENDER, {}, unit_faces(20, 20, 20, {0, 0, 0, 0, 0, 0})},
        {"value 200 and soil hide each other",
         {{20, 20, 20, 200}, {21, 20, 20, Soil}},
         21,
         RENDER,
         3,
         {{3, 20, 20, 20, 1, 1, 0}, {3, 20, 21, 20, 1, 1, 1}}},
        {"value 200 and soil hide each other, collision",
         {{20, 20, 20, 200}, {21, 20, 20, Soil}},
         21,
         1,
         {},
         {{0, 21, 20, 20, 1, 1, 1},
          {1, 20, 20, 20, 1, 1, 0},
          {2, 20, 20, 20, 1, 1, 0},
          {2, 20, 21, 20, 1, 1, 1},
          {3, 20, 20, 20, 1, 1, 0},
          {3, 20, 21, 20, 1, 1, 1},
          {4, 20, 20, 20, 1, 1, 0},
          {4, 20, 21, 20, 1, 1, 1},
          {5, 20, 20, 20, 1, 1, 0},
          {5, 20, 21, 20, 1, 1, 1}}},
        {"neighbour in the next region hides the face",
         border,
         20,
         RENDER,
         {},
         unit_faces(15, 20, 20, {-1, 1, 1, 1, 1, 1})},
        {"neighbour in the previous region hides the face",
         border,
         21,
         1,
         {},
         unit_faces(16, 20, 20, {1, -1, 1, 1, 1, 1})},
        {"lava in the next region shows the face",
         {{15, 20, 20, Soil}, {16, 20, 20, Lava}},
         20,
         RENDER,
         {},
         unit_faces(15, 20, 20, {1, 1, 1, 1, 1, 1})},
    };
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshData m = build(world_with(c.cells), c.region, c.team);
        // Runs before the conversion, because rects reads the normal and texture id of a quad from
        // its first vertex and relies on the four agreeing.
        expect_mesh_invariants(m);
        std::vector<Rect> got = rects(m);
        if (c.only_face) std::erase_if(got, [&](const Rect& r) { return r.face != *c.only_face; });
        EXPECT_EQ(got, c.expected);
    }
}

// With one cell there is nothing to merge or hide, and no team passes soil, so even the unusual
// team numbers 0 and -7 must give exactly the render mesh.
TEST(RegionMesher, SingleCellGivesTheSameMeshForRenderAndEveryTeam) {
    const World w = world_with({{20, 20, 20, Soil}});
    const MeshData render = w.build_region_debug_mesh(21);
    ASSERT_EQ(render.quad_count(), 6u);
    for (const int32_t team : {1, 2, 0, -7}) EXPECT_EQ(w.build_region_collision_mesh(21, team), render) << team;
}

TEST(RegionMesher, EmptyMeshes) {
    const World empty;
    World soil;
    soil.reset_empty(Soil);
    const World gates = world_with({{20, 20, 20, Team1Gate}, {21, 20, 20, Team2Gate}});
    // The valid regions are 0 to 63. Numbers outside, with 64 as the first one past the end, give
    // an empty mesh.
    for (const int32_t region : {64, -1, INT32_MIN, 1000}) {
        EXPECT_TRUE(soil.build_region_debug_mesh(region).empty()) << region;
        for (const int32_t team : {1, 2}) EXPECT_TRUE(soil.build_region_collision_mesh(region, team).empty()) << region;
    }
    for (const int32_t region : {0, 21, 63}) {
        EXPECT_TRUE(empty.build_region_debug_mesh(region).empty());
        EXPECT_TRUE(empty.build_region_collision_mesh(region, 1).empty());
    }
    // Region 21 lies in the interior, so every face of it meets Soil.
    EXPECT_TRUE(soil.build_region_debug_mesh(21).empty());
    EXPECT_TRUE(soil.build_region_collision_mesh(21, 1).empty());
    // Region 0 covers cells 0 to 15, of which 0 is the outer layer, so 15 cells per axis are left.
    // Each of the sides -x, -y and -z shows 15 * 15 = 225 unit faces, 675 in total.
    EXPECT_EQ(soil.build_region_debug_mesh(0).quad_count(), 3u * 15 * 15);  // three faces towards the outer layer
    // Each team passes its own gate and meets the other one on all six sides; team 3 passes neither.
    EXPECT_EQ(gates.build_region_collision_mesh(21, 1).quad_count(), 6u);
    EXPECT_EQ(gates.build_region_collision_mesh(21, 2).quad_count(), 6u);
    // Both gates are solid here and hide the two faces between them: 2 end faces plus 4 sides of
    // 2. The sides stay apart because the blocks differ; merged they would give 6.
    EXPECT_EQ(gates.build_region_collision_mesh(21, 3).quad_count(), 10u);
    // Gates hide their faces against each other in the render mesh.
    EXPECT_EQ(gates.build_region_debug_mesh(21).quad_count(), 10u);
}

TEST(RegionMesher, TextureIdsOfEveryBlock) {
    struct Case {
        uint8_t block;
        // Found for a lone cell with empty space around it, which is why basalt appears with its
        // open sides, 33, and not the covered ones.
        std::vector<int> texes;  // +x, -x, +y, -y, +z, -z
    };
    const Case cases[] = {
        {Soil, {1, 1, 1, 1, 1, 1}},
        {Ore, {2, 2, 2, 2, 2, 2}},
        {Gold, {3, 3, 3, 3, 3, 3}},
        {Gem, {4, 4, 4, 4, 4, 4}},
        {Rock, {5, 5, 5, 5, 5, 5}},
        {Timber, {8, 8, 9, 9, 8, 8}},
        {Explosive, {10, 10, 10, 10, 10, 10}},
        {Foliage, {6, 6, 7, 25, 6, 6}},
        {Fuel, {26, 26, 25, 11, 27, 27}},
        {Team1Wall, {16, 22, 14, 14, 18, 20}},
        {Team2Wall, {17, 23, 15, 15, 19, 21}},
        {Team1Panel, {26, 26, 36, 9, 27, 27}},
        {Team2Panel, {26, 26, 37, 9, 27, 27}},
        {Basalt, {33, 33, 34, 35, 33, 33}},
        {Team1Brick, {28, 28, 28, 28, 28, 28}},
        {Team2Brick, {29, 29, 29, 29, 29, 29}},
        {Indestructible, {30, 30, 30, 30, 30, 30}},
        {Breakable, {31, 31, 31, 31, 31, 31}},
        {Lava, {32, 32, 32, 32, 32, 32}},
        {Team1Gate, {38, 38, 38, 38, 38, 38}},
        {Team2Gate, {39, 39, 39, 39, 39, 39}},
        {22, {0, 0, 0, 0, 0, 0}},
        {255, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.block});
        const World w = world_with({{40, 40, 40, c.block}});
        // The same list serves both meshes because a single cell leaves nothing to merge. Cell
        // (40, 40, 40) lies in region 2 + 4 * 2 + 16 * 2 = 42.
        const auto expected = unit_faces(40, 40, 40, c.texes);
        EXPECT_EQ(rects(w.build_region_debug_mesh(42)), expected);
        // Team 0 passes neither gate, so every block is solid and shows the same faces.
        EXPECT_EQ(rects(w.build_region_collision_mesh(42, 0)), expected);
    }
}

TEST(RegionMesher, RenderColoursComeFromTheTexture) {
    const World w = world_with({{20, 20, 20, 200}, {40, 20, 20, Lava}});
    const MeshData grey = w.build_region_debug_mesh(21);
    // The loop below would pass without checking anything if the mesh were empty.
    ASSERT_FALSE(grey.empty());
    // Value 200 has texture 0, which has no colour of its own, and the block is not lava, so the
    // grey fallback applies.
    for (const Color4f& c : grey.colors) EXPECT_EQ(c, (Color4f{0.32f, 0.34f, 0.38f, 1.0f}));
    const MeshData lava = w.build_region_debug_mesh(region_index(40, 20, 20));
    ASSERT_EQ(lava.quad_count(), 6u);
    for (const Color4f& c : lava.shade_colors) EXPECT_EQ(c, (Color4f{1.2f, 1.2f, 1.2f, 1.0f}));
}

TEST(RegionMesher, FacesOfAnyBoxAndCutToTheGrid) {
    const World w = world_with({{1, 1, 1, Soil}, {62, 62, 62, Rock}, {0, 0, 0, Soil}});
    MeshData whole;
    // All six calls append to the same mesh, so it ends up holding the faces in direction order.
    for (int f = 0; f < 6; ++f)
        mesh_region_faces(w.block_grid, whole, static_cast<FaceDirection>(f), {0, 0, 0, 64, 64, 64}, MeshMode::Render,
                          0);
    // Two lone cells in opposite corners of the interior give 6 faces each. The soil at (0, 0, 0)
    // belongs to the outer layer and adds none.
    EXPECT_EQ(whole.quad_count(), 12u);
    // A box reaching far past the grid meshes the same faces.
    MeshData huge;
    for (int f = 0; f < 6; ++f)
        mesh_region_faces(w.block_grid, huge, static_cast<FaceDirection>(f), {0, 0, 0, UINT64_MAX, 1000, 1u << 20},
                          MeshMode::Render, 0);
    // The whole meshes are compared, so the large bounds may change neither the set of quads nor
    // their order.
    EXPECT_EQ(huge, whole);
    MeshData beyond;
    mesh_region_faces(w.block_grid, beyond, FaceDirection::PosX, {64, 0, 0, 100, 64, 64}, MeshMode::Render, 0);
    mesh_region_faces(w.block_grid, beyond, FaceDirection::PosX, {30, 30, 30, 20, 40, 40}, MeshMode::Render, 0);
    EXPECT_TRUE(beyond.empty());
}

// ---- Varied worlds: every face exactly once, in the stated order ----

// Chunks of one block with scattered single cells; the outer layer is filled too.
World varied_world(uint32_t seed, unsigned empty_percent) {
    // Basalt, lava and the two gates are listed twice to make them twice as likely, as their faces
    // depend on the neighbours in special ways. The last three values have no named block.
    static constexpr uint8_t palette[] = {Soil,       Ore,     Gold,   Gem,        Rock,       Timber,
                                          Explosive,  Foliage, Fuel,   Team1Wall,  Team2Wall,  Team1Panel,
                                          Team2Panel, Basalt,  Basalt, Team1Brick, Team2Brick, Indestructible,
                                          Breakable,  Lava,    Lava,   Team1Gate,  Team2Gate,  Team1Gate,
                                          Team2Gate,  22,      200,    255};
    // The standard fixes the number sequence of mt19937, and taking remainders avoids the library
    // distributions, whose results may differ between implementations. A seed therefore gives the
    // same world everywhere.
    std::mt19937 rng(seed);
    auto pick = [&] { return rng() % 100 < empty_percent ? uint8_t{0} : palette[rng() % std::size(palette)]; };
    std::vector<uint8_t> chunk(16 * 16 * 16);
    // One value for each chunk of 4x4x4 cells, 16 chunks along each axis. Equal neighbours within
    // a chunk give the collision mesher something to merge.
    for (uint8_t& c : chunk) c = pick();
    World w;
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Cell (5, 9, 62) belongs to chunk 1 + 16 * 2 + 256 * 15 = 3873.
                const uint8_t base = chunk[static_cast<size_t>(x / 4 + 16 * (y / 4) + 256 * (z / 4))];
                // About a quarter of the cells get a fresh pick instead of the chunk's value. The
                // pick may be empty too, which makes holes in the chunks.
                w.block_grid[cell_index(x, y, z)] = rng() % 100 < 25 ? pick() : base;
            }
    return w;
}

// Takes an array because the callers choose the axis by index.
bool interior_cell(const int p[3]) {
    return is_interior(p[0], p[1], p[2]);
}

uint8_t cell(const World& w, const int p[3]) {
    return w.block_grid[cell_index(p[0], p[1], p[2])];
}

// The collision view of a cell: what a team passes counts as open, everything else as solid. Teams
// other than 1 and 2 pass only empty cells.
bool passes(uint8_t v, int32_t team) {
    return v == 0 || (v == Team1Gate && team == 1) || (v == Team2Gate && team == 2);
}

bool shows_in_render(uint8_t b, uint8_t n) {
    // Comes first because every block, gates included, shows its face against an empty cell.
    if (n == 0) return true;
    // The rule is one-sided: a gate hides its own face against lava or soil, while the lines below
    // let lava and soil show theirs against the gate.
    if (b == Team1Gate || b == Team2Gate) return false;
    if (b == Lava) return n != Lava;
    return n == Lava || n == Team1Gate || n == Team2Gate;
}

// Every face of the region that the mode shows, as unit rectangles without texture.
std::vector<Rect> faces_by_cell(const World& w, int32_t region, int32_t team) {
    // Reverses the region number: 22 gives x = 16 * 2 = 32, y = 16 * 1 = 16 and z = 16 * 1 = 16.
    const int o[3] = {16 * (region % 4), 16 * ((region / 4) % 4), 16 * (region / 16)};
    std::vector<Rect> out;
    for (int f = 0; f < 6; ++f) {
        const int axis = FACE_AXIS[f][0];
        for (int z = o[2]; z < o[2] + 16; ++z)
            for (int y = o[1]; y < o[1] + 16; ++y)
                for (int x = o[0]; x < o[0] + 16; ++x) {
                    const int p[3] = {x, y, z};
                    // Also keeps the neighbour below on the grid, since one step from an interior
                    // cell reaches the outer layer at most.
                    if (!interior_cell(p) || cell(w, p) == 0) continue;
                    int q[3] = {x, y, z};
                    // Even faces look in the positive direction of their axis, odd faces in the
                    // negative one.
                    q[axis] += f % 2 == 0 ? 1 : -1;
                    const uint8_t b = cell(w, p);
                    // Blocks in the outer layer are read as empty, so interior cells show their
                    // faces towards it whatever is stored there.
                    const uint8_t n = interior_cell(q) ? cell(w, q) : 0;
                    // A collision face stands where a solid cell meets one that the team can pass.
                    // Two different solid blocks hide each other.
                    const bool shown = team == RENDER ? shows_in_render(b, n) : !passes(b, team) && passes(n, team);
                    if (shown) out.push_back({f, p[FACE_AXIS[f][0]], p[FACE_AXIS[f][1]], p[FACE_AXIS[f][2]], 1, 1, 0});
                }
    }
    // The loops run through x fastest, which is not the order of slice, row and column for every
    // face. Sorting both lists makes them comparable.
    std::sort(out.begin(), out.end());
    return out;
}

// Order, merging and coverage are checked separately. Textures are not compared here; both unit
// lists carry 0 in their place.
TEST(RegionMesher, VariedWorldsMeshEveryFaceOnceInOrder) {
    const struct {
        uint32_t seed;
        unsigned empty_percent;
    } worlds[] = {{1, 15}, {2, 45}, {3, 75}, {4, 95}};
    // The share of empty picks rises from 15 to 95 percent, from nearly solid worlds with large
    // merged areas to mostly lone cells.
    for (const auto& sample : worlds) {
        const World w = varied_world(sample.seed, sample.empty_percent);
        // Regions 0, 3, 48 and 63 are corners of the grid and include outer-layer cells; 21, 22
        // and 42 lie in the middle and border on other regions on all sides.
        for (const int32_t region : {0, 3, 21, 22, 42, 48, 63}) {
            for (const int32_t team : {RENDER, 1, 2, 0}) {
                SCOPED_TRACE(::testing::Message()
                             << "seed " << sample.seed << " region " << region << " team " << team);
                const MeshData m = build(w, region, team);
                expect_mesh_invariants(m);
                const std::vector<Rect> got = rects(m);
                std::vector<Rect> covered;
                for (size_t k = 0; k < got.size(); ++k) {
                    const Rect& r = got[k];
                    if (team == RENDER) {
                        ASSERT_TRUE(r.rows == 1 && r.cols == 1) << r;
                    }
                    if (k > 0) {
                        const Rect& prev = got[k - 1];
                        // Equality is allowed because a slice may hold many rectangles.
                        ASSERT_LE(std::tie(prev.face, prev.slice), std::tie(r.face, r.slice)) << prev << " then " << r;
                        // Collision rectangles of a slice come by first row, then first column.
                        if (team != RENDER && prev.face == r.face && prev.slice == r.slice) {
                            // Strictly increasing, so no two rectangles of a slice can start at
                            // the same cell. Render meshes are left out because their units follow
                            // the merged rectangles, as the square example shows.
                            ASSERT_LT(std::tie(prev.row, prev.col), std::tie(r.row, r.col)) << prev << " then " << r;
                        }
                    }
                    for (int i = 0; i < r.rows; ++i)
                        for (int j = 0; j < r.cols; ++j) {
                            int p[3];
                            // The way back from rectangle to cell: face 2 with slice 20, row 21
                            // and column 22 gives y = 20, x = 21, z = 22.
                            p[FACE_AXIS[r.face][0]] = r.slice;
                            p[FACE_AXIS[r.face][1]] = r.row + i;
                            p[FACE_AXIS[r.face][2]] = r.col + j;
                            // Merged faces share the block of their first cell.
                            int first[3] = {p[0], p[1], p[2]};
                            // Only row and column go back to the start; the slice is the same
                            // across the whole rectangle.
                            first[FACE_AXIS[r.face][1]] = r.row;
                            first[FACE_AXIS[r.face][2]] = r.col;
                            ASSERT_EQ(cell(w, p), cell(w, first)) << r;
                            covered.push_back({r.face, r.slice, r.row + i, r.col + j, 1, 1, 0});
                        }
                }
                std::sort(covered.begin(), covered.end());
                // Duplicates are kept when sorting, so a face covered twice fails just like one
                // that is missing or should not be there.
                ASSERT_EQ(covered, faces_by_cell(w, region, team));
            }
        }
    }
}

TEST(RegionMesher, BuildersLeaveTheWorldUnchanged) {
    World w = varied_world(9, 40);
    w.take_dirty_regions();
    w.set_block(5, 5, 5, Lava);
    // Copied after the last edit, so a difference found below can only come from the two builders.
    const World before = w;
    (void)w.build_region_debug_mesh(0);
    (void)w.build_region_collision_mesh(0, 1);
    EXPECT_EQ(w.block_grid, before.block_grid);
    EXPECT_EQ(w.dirty_regions, before.dirty_regions);
    EXPECT_EQ(w.lava_cell_count, before.lava_cell_count);
}

}  // namespace
}  // namespace corvane
