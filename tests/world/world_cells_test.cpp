/*
 * Checks how the world stores cells and keeps two derived records in step with them: the lava
 * count and the dirty flags of its 64 regions. Single writes, a full reset and a bulk load are
 * each followed by reading those records back. take_dirty_regions returns the marked regions and
 * clears them, so tests call it first to drop the marks a new world starts with.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/world.h"

namespace corvane {
namespace {

std::vector<int32_t> dirty_after(auto&& change) {
    World w;
    w.take_dirty_regions();
    change(w);
    return w.take_dirty_regions();
}

TEST(WorldCells, NewWorldIsEmptyAndAllDirtyOnce) {
    World w;
    EXPECT_EQ(w.block_at(1, 1, 1), 0);
    EXPECT_EQ(w.lava_cell_count, 0u);
    const auto first = w.take_dirty_regions();
    ASSERT_EQ(first.size(), 64u);
    for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(first[static_cast<size_t>(i)], i);
    EXPECT_TRUE(w.take_dirty_regions().empty());
}

TEST(WorldCells, MarkDirtyAroundExamples) {
    struct Case {
        int32_t x, y, z;
        std::vector<int32_t> regions;
    };
    // A cell marks its own region and those of its face neighbours: 15,15,15 touches 16 on each
    // axis, adding 1, 4 and 16 to region 0. Neighbours outside the grid are ignored, as 63,63,63
    // shows.
    const Case cases[] = {{1, 1, 1, {0}},           {15, 15, 15, {0, 1, 4, 16}}, {16, 16, 16, {5, 17, 20, 21}},
                          {16, 0, 0, {0, 1}},       {0, 5, 5, {0}},              {62, 62, 62, {63}},
                          {63, 63, 63, {63}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> flags(64, 0);
        mark_dirty_around(flags, c.x, c.y, c.z);
        std::vector<int32_t> got;
        for (int32_t r = 0; r < 64; ++r)
            if (flags[static_cast<size_t>(r)]) got.push_back(r);
        EXPECT_EQ(got, c.regions) << c.x << "," << c.y << "," << c.z;
    }
}

TEST(WorldCells, SetBlockOutsideInteriorIsRefused) {
    // Interior coordinates run from 1 to 62, so 0 and 63 are refused although the grid stores
    // them.
    const int32_t bad[][3] = {{0, 5, 5}, {63, 5, 5}, {5, -1, 5}, {5, 5, 63}, {5, 5, 64}};
    for (const auto& p : bad) {
        World w;
        w.take_dirty_regions();
        const auto before = w.block_grid;
        EXPECT_FALSE(w.set_block(p[0], p[1], p[2], 1));
        EXPECT_EQ(w.block_grid, before);
        EXPECT_TRUE(w.take_dirty_regions().empty());
    }
}

TEST(WorldCells, LavaCountAndDirtyFollowEveryChange) {
    World w;
    w.take_dirty_regions();
    EXPECT_TRUE(w.set_block(5, 5, 5, Lava));
    EXPECT_EQ(w.lava_cell_count, 1u);
    EXPECT_TRUE(w.set_block(5, 5, 5, Lava));  // same value: no count change, no marking
    EXPECT_EQ(w.lava_cell_count, 1u);
    EXPECT_EQ(w.take_dirty_regions(), std::vector<int32_t>{0});
    EXPECT_TRUE(w.set_block(5, 5, 5, Lava));
    EXPECT_TRUE(w.take_dirty_regions().empty());
    EXPECT_TRUE(w.set_block(5, 5, 5, Empty));
    EXPECT_EQ(w.lava_cell_count, 0u);
    EXPECT_EQ(dirty_after([](World& x) { x.set_block(16, 16, 16, 7); }), (std::vector<int32_t>{5, 17, 20, 21}));
}

TEST(WorldCells, ResetEmptyFillsOuterLayerButReadsInteriorOnly) {
    World w;
    w.take_dirty_regions();
    w.reset_empty(5);
    EXPECT_EQ(w.block_at(1, 1, 1), 5);
    EXPECT_EQ(w.block_at(0, 1, 1), 0);
    // Read from the grid directly, because block_at reports 0 for the outer layer whatever is
    // stored there.
    EXPECT_EQ(w.block_grid[cell_index(0, 1, 1)], 5);
    EXPECT_EQ(w.take_dirty_regions().size(), 64u);
    w.reset_empty(Lava);
    // All 64 * 64 * 64 cells count, outer layer included.
    EXPECT_EQ(w.lava_cell_count, 262144u);
}

// One byte too few or too many must leave blocks, flags and count untouched.
TEST(WorldCells, LoadBlocksRefusesWrongLengths) {
    for (const size_t n : {size_t{0}, size_t{262143}, size_t{262145}}) {
        World w;
        w.set_block(3, 3, 3, Lava);
        const World before = w;
        EXPECT_FALSE(w.load_blocks(std::vector<uint8_t>(n, 1)));
        EXPECT_EQ(w.block_grid, before.block_grid);
        EXPECT_EQ(w.dirty_regions, before.dirty_regions);
        EXPECT_EQ(w.lava_cell_count, 1u);
    }
}

TEST(WorldCells, LoadBlocksMarksOnlyAroundChangedCellsAndCountsOuterLava) {
    World w;
    w.take_dirty_regions();
    std::vector<uint8_t> bytes(CELL_COUNT, 0);
    // Loading identical bytes marks nothing, since marks come from comparing old and new cells.
    EXPECT_TRUE(w.load_blocks(bytes));
    EXPECT_TRUE(w.take_dirty_regions().empty());

    bytes[cell_index(0, 0, 0)] = Lava;
    EXPECT_TRUE(w.load_blocks(bytes));
    EXPECT_EQ(w.take_dirty_regions(), std::vector<int32_t>{0});
    EXPECT_EQ(w.lava_cell_count, 1u);

    bytes[cell_index(63, 63, 63)] = 200;
    bytes[cell_index(7, 8, 9)] = 200;
    EXPECT_TRUE(w.load_blocks(bytes));
    // Region 0 is marked by 7,8,9 this time; the lava loaded earlier is unchanged.
    EXPECT_EQ(w.take_dirty_regions(), std::vector<int32_t>({0, 63}));
    EXPECT_EQ(w.block_at(7, 8, 9), 200);
}

}  // namespace
}  // namespace corvane
