// The six cell methods, through both call families.
#include "lib_support.h"

namespace libtest {
namespace {

// Runs the basic cell methods on a small world and checks three results together: the value read
// back, the lava count and the list of dirty regions. Reading that list empties it, so tests drain
// it after their setup and before the step they measure. The outer layer is the recurring
// exception, as its cells are stored and counted but read as empty and cannot be set one by one.
// Each test runs once per call family.
int index_of(int x, int y, int z) { return x + 64 * y + 4096 * z; }

using CellMethods = FamilyTest;

TEST_P(CellMethods, NewInstanceIsEmptyAndReportsEveryRegionOnce) {
    Caller call = this->call();
    EXPECT_EQ(call("lava_count").as_int(), 0);
    EXPECT_EQ(call("block_at", {I(1), I(1), I(1)}).as_int(), 0);
    EXPECT_EQ(call("take_dirty_regions").as_int32s(), all_regions());
    EXPECT_TRUE(call("take_dirty_regions").as_int32s().empty());
}

TEST_P(CellMethods, BlockTypesUseTheirLowByte) {
    Caller call = this->call();
    // 275 is 256 + 19, so the byte kept is 19 and the cell counts as lava. Below, -1 keeps 255 and
    // 256 keeps 0; overwriting the lava cell also lowers the count.
    EXPECT_TRUE(call("set_block", {I(5), I(5), I(5), I(275)}).as_bool());
    EXPECT_EQ(call("block_at", {I(5), I(5), I(5)}).as_int(), 19);
    EXPECT_EQ(call("lava_count").as_int(), 1);
    EXPECT_TRUE(call("set_block", {I(5), I(5), I(5), I(-1)}).as_bool());
    EXPECT_EQ(call("block_at", {I(5), I(5), I(5)}).as_int(), 255);
    EXPECT_EQ(call("lava_count").as_int(), 0);
    EXPECT_TRUE(call("set_block", {I(5), I(5), I(5), I(256)}).as_bool());
    EXPECT_EQ(call("block_at", {I(5), I(5), I(5)}).as_int(), 0);
}

TEST_P(CellMethods, WritesOutsideTheInteriorAndNoOpWritesMarkNothing) {
    Caller call = this->call();
    call("set_block", {I(5), I(5), I(5), I(3)});
    call("take_dirty_regions");
    // Single writes are accepted for coordinates 1 to 62 only; 0, 63 and -1 are refused with
    // false.
    EXPECT_FALSE(call("set_block", {I(0), I(5), I(5), I(1)}).as_bool());
    EXPECT_FALSE(call("set_block", {I(5), I(63), I(5), I(1)}).as_bool());
    EXPECT_FALSE(call("set_block", {I(5), I(-1), I(5), I(1)}).as_bool());
    // A write that changes nothing still answers true. The result tells whether the cell may be
    // written, not whether it changed.
    EXPECT_TRUE(call("set_block", {I(5), I(5), I(5), I(3)}).as_bool()) << "same value";
    EXPECT_TRUE(call("take_dirty_regions").as_int32s().empty());
    EXPECT_EQ(call("block_at", {I(0), I(5), I(5)}).as_int(), 0);
    EXPECT_TRUE(call("set_block", {I(16), I(16), I(16), I(2)}).as_bool());
    // Cell (16, 16, 16) is the first of region (1, 1, 1), number 1 + 4 + 16 = 21. It touches the
    // lower regions on each axis, 20, 17 and 5, and these are marked with it; diagonal ones are
    // not.
    EXPECT_EQ(call("take_dirty_regions").as_int32s(), (std::vector<int32_t>{5, 17, 20, 21}));
}

TEST_P(CellMethods, ResetFillsEveryCellAndMarksEveryRegion) {
    Caller call = this->call();
    call("take_dirty_regions");
    // 275 stores the same byte as 19, so the second round changes no cell. All regions are still
    // marked: unlike load_blocks, a reset does not compare.
    for (int64_t fill : {19, 275}) {
        EXPECT_TRUE(call("reset_empty", {I(fill)}).is_nil());
        EXPECT_EQ(call("lava_count").as_int(), CELLS);
        EXPECT_EQ(call("take_dirty_regions").as_int32s(), all_regions());
    }
    call("reset_empty", {I(5)});
    EXPECT_EQ(call("lava_count").as_int(), 0);
    EXPECT_EQ(call("block_at", {I(1), I(1), I(1)}).as_int(), 5);
    EXPECT_EQ(call("block_at", {I(0), I(1), I(1)}).as_int(), 0) << "outer layer reads as empty";
    call("reset_empty", {I(-1)});
    EXPECT_EQ(call("block_at", {I(62), I(62), I(62)}).as_int(), 255);
}

TEST_P(CellMethods, LoadBlocksTakesExactlyOneWorldOfBytes) {
    Caller call = this->call();
    call("set_block", {I(2), I(2), I(2), I(19)});
    call("take_dirty_regions");
    // The rejected arrays are full of 19, so even a partial load would raise the lava count above
    // the one cell placed before.
    for (size_t n : {size_t(0), size_t(CELLS - 1), size_t(CELLS + 1)}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(call("load_blocks", {Variant::from_bytes(std::vector<uint8_t>(n, 19))}).as_bool());
        EXPECT_EQ(call("lava_count").as_int(), 1);
        EXPECT_EQ(call("block_at", {I(2), I(2), I(2)}).as_int(), 19);
        EXPECT_TRUE(call("take_dirty_regions").as_int32s().empty());
    }
    std::vector<uint8_t> cells(CELLS, 0);
    cells[index_of(0, 0, 0)] = 19;     // outer layer: counted, not readable
    cells[index_of(63, 63, 63)] = 19;
    cells[index_of(7, 8, 9)] = 200;    // beyond the known types: kept as it is
    cells[index_of(2, 2, 2)] = 19;     // unchanged cell
    Variant blocks = Variant::from_bytes(cells);
    // Both forms of the index function are added up, since the library may use either to get at
    // the array's memory.
    uint64_t index_calls = engine.call_count("packed_array_operator_index") +
                           engine.call_count("packed_array_operator_index_const");
    EXPECT_TRUE(call("load_blocks", {blocks}).as_bool());
    uint64_t used = engine.call_count("packed_array_operator_index") +
                    engine.call_count("packed_array_operator_index_const") - index_calls;
    EXPECT_LE(used, 2u) << "the bytes are read in place, not element by element";
    EXPECT_EQ(blocks.as_bytes(), cells) << "the caller's array is only read";
    // Three lava cells: the two corners of the outer layer and (2, 2, 2).
    EXPECT_EQ(call("lava_count").as_int(), 3);
    EXPECT_EQ(call("block_at", {I(7), I(8), I(9)}).as_int(), 200);
    EXPECT_EQ(call("block_at", {I(0), I(0), I(0)}).as_int(), 0);
    // (0, 0, 0) and (7, 8, 9) lie in region 0 and (63, 63, 63) in region 63. The cell at (2, 2, 2)
    // was lava before and marks nothing.
    EXPECT_EQ(call("take_dirty_regions").as_int32s(), (std::vector<int32_t>{0, 63}));
    EXPECT_TRUE(call("load_blocks", {blocks}).as_bool()) << "the same bytes again";
    EXPECT_TRUE(call("take_dirty_regions").as_int32s().empty());
}

TEST_P(CellMethods, InstancesDoNotShareAWorld) {
    Caller call = this->call();
    Object other = engine.create(CLASS);
    Caller other_call(engine, other, GetParam());
    call("set_block", {I(9), I(9), I(9), I(4)});
    EXPECT_EQ(other_call("block_at", {I(9), I(9), I(9)}).as_int(), 0);
    // The second instance still has its full initial list, so the dirty regions are kept per
    // instance just as the cells are.
    EXPECT_EQ(other_call("take_dirty_regions").as_int32s(), all_regions());
}

INSTANTIATE_TEST_SUITE_P(Families, CellMethods, ::testing::Values(Family::Variant, Family::Pointer),
                         [](const ::testing::TestParamInfo<Family>& i) { return std::string(family_name(i.param)); });

}  // namespace
}  // namespace libtest
