/*
 * Runs lava steps on prepared worlds and checks the grid, the lava count and the marked regions
 * afterwards. Expectations are cells and counts worked out by hand, except in the last test, which
 * compares do_lava_stuff with model_step, a plain full scan. step_audited wraps one step in a
 * ChangeAudit and returns its marks. A step reads and writes the same grid, so its result depends
 * on the scan order and on newly written cells staying idle until the next step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/world.h"
#include "world_audit.h"

namespace corvane {
namespace {

using testing::ChangeAudit;

// Straightforward model of one lava step: a full scan in x, y, z order with a changed mask.
void model_step(World& w) {
    std::vector<uint8_t> changed(CELL_COUNT, 0);
    auto at = [&](int32_t x, int32_t y, int32_t z) -> uint8_t& { return w.block_grid[cell_index(x, y, z)]; };
    auto convert = [&](int32_t x, int32_t y, int32_t z, uint8_t v) {
        // Writing through change_cell rather than straight into the grid keeps the model's lava
        // count and dirty regions up to date, which the random test compares too.
        w.change_cell(x, y, z, v);
        changed[cell_index(x, y, z)] = 1;
    };
    auto lava_if = [&](int32_t x, int32_t y, int32_t z, uint8_t from) {
        if (is_interior(x, y, z) && at(x, y, z) == from) convert(x, y, z, Lava);
    };
    // The scan includes the outer layer, because lava there still acts on interior cells. y rises
    // within x, so a cell is visited before the one above it.
    for (int32_t x = 0; x < 64; ++x)
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t z = 0; z < 64; ++z) {
                // Without the mask, lava written to a cell the scan has yet to reach would act in
                // the same step, and could cross the world along x in one go.
                if (at(x, y, z) != Lava || changed[cell_index(x, y, z)]) continue;
                if (w.virus_enabled) {
                    lava_if(x - 1, y, z, Empty);
                    lava_if(x + 1, y, z, Empty);
                    lava_if(x, y - 1, z, Empty);
                    lava_if(x, y + 1, z, Empty);
                    lava_if(x, y, z - 1, Empty);
                    lava_if(x, y, z + 1, Empty);
                    continue;
                }
                if (w.lava_ignites_fuel) {
                    lava_if(x - 1, y, z, Fuel);
                    lava_if(x, y, z - 1, Fuel);
                    lava_if(x + 1, y, z, Fuel);
                    lava_if(x, y, z + 1, Fuel);
                    lava_if(x, y + 1, z, Fuel);
                }
                // No continue follows the hardening: the cell still acts as a source and goes on
                // to drop or spread in this step.
                if (w.lava_hardens && is_interior(x, y, z) && is_interior(x, y + 1, z) && at(x, y + 1, z) == Basalt)
                    convert(x, y, z, Basalt);
                // Lava at y = 1 stops here because y = 0 is outer layer, and so does lava in the
                // side layers. Lava at y = 63 above an interior cell passes and can drop to 62.
                if (!is_interior(x, y - 1, z)) continue;
                const uint8_t below = at(x, y - 1, z);
                if (below == Empty) {
                    convert(x, y - 1, z, Lava);
                    continue;
                }
                if (below == Lava && !w.lava_spreads_on_lava) continue;
                lava_if(x - 1, y, z, Empty);
                lava_if(x, y, z - 1, Empty);
                lava_if(x + 1, y, z, Empty);
                lava_if(x, y, z + 1, Empty);
            }
}

// Runs one step under the audit and returns the dirty regions it marked.
std::vector<int32_t> step_audited(World& w) {
    ChangeAudit audit(w);
    w.do_lava_stuff();
    audit.verify();
    return testing::regions_of(w.dirty_regions);
}

TEST(LavaStep, WorldWithoutLavaStaysAsItIs) {
    World w;
    w.reset_empty(Fuel);
    w.set_block(5, 5, 5, Empty);
    w.set_block(6, 6, 6, Basalt);
    const std::vector<uint8_t> before = w.block_grid;
    EXPECT_TRUE(step_audited(w).empty());
    EXPECT_EQ(w.block_grid, before);
    EXPECT_EQ(w.lava_cell_count, 0u);
}

TEST(LavaStep, SingleSourceDropsOneCellPerStepDownToTheFloor) {
    World w;
    w.set_block(10, 20, 10, Lava);
    EXPECT_EQ(step_audited(w), (std::vector<int32_t>{4}));
    EXPECT_EQ(w.block_at(10, 19, 10), Lava);
    EXPECT_EQ(w.block_at(10, 20, 10), Lava);
    EXPECT_EQ(w.lava_cell_count, 2u);
    for (int i = 0; i < 11; ++i) step_audited(w);
    // Twelve steps so far have taken the tip from y = 20 to 8. Of the next twenty, seven bring it
    // to y = 1 and the rest change nothing.
    EXPECT_EQ(w.block_at(10, 8, 10), Lava);
    EXPECT_EQ(w.block_at(10, 7, 10), Empty);
    EXPECT_EQ(w.lava_cell_count, 13u);
    for (int i = 0; i < 20; ++i) step_audited(w);
    EXPECT_EQ(w.lava_cell_count, 20u);  // y = 20 down to y = 1, nothing sideways
    EXPECT_EQ(w.block_at(10, 1, 10), Lava);
    EXPECT_EQ(w.block_at(9, 1, 10), Empty);
    EXPECT_TRUE(step_audited(w).empty());
}

TEST(LavaStep, SpreadsSidewaysOnSolidGround) {
    World w;
    w.set_block(15, 15, 15, Lava);
    w.set_block(15, 14, 15, Rock);
    // New lava without a coordinate of 16 is in region 0, the other two cells are in regions 1 and
    // 16. Regions 4, 5, 17 and 20 hold no new lava but share a face with a changed cell. Region 21
    // meets the changed cells only at an edge or corner, so it is not marked.
    EXPECT_EQ(step_audited(w), (std::vector<int32_t>{0, 1, 4, 5, 16, 17, 20}));
    for (const CellPos c : {CellPos{14, 15, 15}, CellPos{15, 15, 14}, CellPos{16, 15, 15}, CellPos{15, 15, 16}})
        EXPECT_EQ(w.block_at(c.x, c.y, c.z), Lava) << c;
    EXPECT_EQ(w.block_at(15, 16, 15), Empty);
    EXPECT_EQ(w.lava_cell_count, 5u);
}

TEST(LavaStep, LavaOnLavaStopsUnlessTheFlagSaysOtherwise) {
    World w;
    w.set_block(20, 11, 20, Rock);
    w.set_block(20, 12, 20, Lava);
    w.set_block(20, 13, 20, Lava);
    step_audited(w);
    // The lower cell spreads over its rock; the upper one rests on lava and does nothing.
    EXPECT_EQ(w.block_at(19, 12, 20), Lava);
    EXPECT_EQ(w.block_at(19, 13, 20), Empty);
    EXPECT_EQ(w.lava_cell_count, 6u);

    World s;
    s.lava_spreads_on_lava = true;
    s.set_block(20, 11, 20, Rock);
    s.set_block(20, 12, 20, Lava);
    s.set_block(20, 13, 20, Lava);
    step_audited(s);
    EXPECT_EQ(s.block_at(19, 13, 20), Lava);
    EXPECT_EQ(s.lava_cell_count, 10u);
}

TEST(LavaStep, LowestInteriorLayerOnlyIgnitesAndHardens) {
    World w;
    w.set_block(30, 1, 30, Lava);
    w.set_block(30, 1, 29, Fuel);
    step_audited(w);
    // With the outer layer below, the source neither drops nor spreads, though this side cell is
    // empty.
    EXPECT_EQ(w.block_at(31, 1, 30), Empty);
    EXPECT_EQ(w.block_at(30, 1, 29), Lava);
    w.set_block(30, 2, 30, Basalt);
    step_audited(w);
    EXPECT_EQ(w.block_at(30, 1, 30), Basalt);
}

TEST(LavaStep, OuterLayerLavaActsOnTheInteriorOnly) {
    World w;
    w.reset_empty(Empty);
    testing::set_grid(w, 40, 0, 40, Lava);
    w.set_block(40, 1, 40, Fuel);
    testing::set_grid(w, 50, 63, 50, Lava);
    testing::set_grid(w, 0, 10, 5, Lava);
    step_audited(w);
    EXPECT_EQ(w.block_at(40, 1, 40), Lava);  // ignited from below the floor
    EXPECT_EQ(w.block_at(50, 62, 50), Lava);  // dropped from the top layer
    EXPECT_EQ(w.block_at(1, 10, 5), Empty);   // side layer: no drop below, no spread
    // The three sources in the outer layer count as well, plus the ignited and the dropped cell.
    EXPECT_EQ(w.lava_cell_count, 5u);

    World v;
    v.virus_enabled = true;
    testing::set_grid(v, 0, 10, 5, Lava);
    step_audited(v);
    // The virus rule does not look at the cell below, so lava in a side layer gets in. Its other
    // neighbours are outer layer or outside the grid and stay as they are.
    EXPECT_EQ(v.block_at(1, 10, 5), Lava);
    EXPECT_EQ(v.lava_cell_count, 2u);
}

TEST(LavaStep, IgnitesFuelBesideAndAboveButNotBelow) {
    World w;
    const CellPos c{45, 40, 15};
    w.set_block(c.x, c.y, c.z, Lava);
    const int32_t around[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (const auto& d : around) w.set_block(c.x + d[0], c.y + d[1], c.z + d[2], Fuel);
    w.set_block(c.x - 2, c.y, c.z, Fuel);
    step_audited(w);
    EXPECT_EQ(w.block_at(c.x, c.y - 1, c.z), Fuel);
    EXPECT_EQ(w.block_at(c.x - 2, c.y, c.z), Fuel);  // new lava does not act in the same step
    // The source plus five lit cells. The fuel lit at (46, 40, 15) comes later in the scan and has
    // an empty cell below it, so if it acted at once it would drop and raise the count.
    EXPECT_EQ(w.lava_cell_count, 6u);
}

TEST(LavaStep, HardensUnderBasaltAndStillFeedsItsNeighbours) {
    World w;
    w.set_block(10, 20, 10, Lava);
    w.set_block(10, 21, 10, Basalt);
    step_audited(w);
    EXPECT_EQ(w.block_at(10, 20, 10), Basalt);
    EXPECT_EQ(w.block_at(10, 19, 10), Lava);
    EXPECT_EQ(w.lava_cell_count, 1u);

    World s;
    s.set_block(20, 20, 20, Lava);
    s.set_block(20, 21, 20, Basalt);
    s.set_block(20, 19, 20, Rock);
    step_audited(s);
    EXPECT_EQ(s.block_at(20, 20, 20), Basalt);
    EXPECT_EQ(s.lava_cell_count, 4u);

    // Under a basalt cell of the outer layer nothing hardens.
    World top;
    top.set_block(25, 62, 40, Lava);
    testing::set_grid(top, 25, 63, 40, Basalt);
    // Rock below and on all four sides leaves hardening as the only change that could happen.
    top.set_block(25, 61, 40, Rock);
    top.set_block(24, 62, 40, Rock);
    top.set_block(26, 62, 40, Rock);
    top.set_block(25, 62, 39, Rock);
    top.set_block(25, 62, 41, Rock);
    EXPECT_TRUE(step_audited(top).empty());
    EXPECT_EQ(top.block_at(25, 62, 40), Lava);
}

TEST(LavaStep, LavaColumnUnderBasaltHardensTopDownOneCellPerStep) {
    World w;
    w.set_block(30, 22, 30, Basalt);
    w.set_block(30, 21, 30, Lava);
    w.set_block(30, 20, 30, Lava);
    w.set_block(30, 19, 30, Rock);
    for (const int32_t y : {20, 21}) {
        for (const int32_t dx : {-1, 1}) w.set_block(30 + dx, y, 30, Rock);
        for (const int32_t dz : {-1, 1}) w.set_block(30, y, 30 + dz, Rock);
    }
    // The lower cell is visited first and still sees lava above it, so it waits a step. A scan
    // from the top down would harden both cells at once.
    step_audited(w);
    EXPECT_EQ(w.block_at(30, 21, 30), Basalt);
    EXPECT_EQ(w.block_at(30, 20, 30), Lava);
    step_audited(w);
    EXPECT_EQ(w.block_at(30, 20, 30), Basalt);
    EXPECT_EQ(w.lava_cell_count, 0u);
}

TEST(LavaStep, VirusFillsAllSixEmptyNeighboursAndNothingElse) {
    World w;
    w.virus_enabled = true;
    w.set_block(30, 30, 30, Lava);
    step_audited(w);
    EXPECT_EQ(w.lava_cell_count, 7u);
    EXPECT_EQ(w.block_at(30, 31, 30), Lava);

    World v;
    v.virus_enabled = true;
    v.set_block(10, 10, 10, Lava);
    v.set_block(10, 11, 10, Basalt);
    v.set_block(9, 10, 10, Fuel);
    step_audited(v);
    EXPECT_EQ(v.block_at(10, 10, 10), Lava);
    EXPECT_EQ(v.block_at(10, 11, 10), Basalt);
    EXPECT_EQ(v.block_at(9, 10, 10), Fuel);
    // The basalt above and the fuel at the side are left alone, so four of the six neighbours
    // fill: 1 + 4.
    EXPECT_EQ(v.lava_cell_count, 5u);
    v.virus_enabled = false;  // normal rules again at the next step
    step_audited(v);
    EXPECT_EQ(v.block_at(10, 10, 10), Basalt);
    EXPECT_EQ(v.block_at(9, 10, 10), Lava);
}

// Scan order decides the outcome where sources meet; compare with the full-scan model on random
// worlds under every combination of the behaviour flags, over several steps.
TEST(LavaStep, MatchesFullScanModelOnRandomWorlds) {
    const uint8_t palette[] = {Empty, Empty, Empty, Empty, Lava, Fuel, Fuel, Basalt, Rock, Soil, 200};
    for (uint32_t flags = 0; flags < 16; ++flags) {
        testing::CellRandom rng(flags + 3);
        std::vector<uint8_t> bytes(CELL_COUNT);
        for (uint8_t& b : bytes) b = palette[rng.below(std::size(palette))];
        World w;
        w.load_blocks(bytes);
        // Each flag takes one bit, so 16 values cover all combinations. With the virus on, the
        // model ignores the other three, so every odd value has to follow the virus rule alone.
        w.virus_enabled = (flags & 1) != 0;
        w.lava_ignites_fuel = (flags & 2) != 0;
        w.lava_hardens = (flags & 4) != 0;
        w.lava_spreads_on_lava = (flags & 8) != 0;
        World model = w;
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(::testing::Message() << "flags " << flags << " step " << step);
            // Clears the marks left by loading and by the previous step, so that the comparison
            // covers this step alone.
            model.take_dirty_regions();
            model_step(model);
            EXPECT_EQ(step_audited(w), testing::regions_of(model.dirty_regions));
            EXPECT_EQ(w.block_grid, model.block_grid);
            EXPECT_EQ(w.lava_cell_count, model.lava_cell_count);
        }
    }
}

}  // namespace
}  // namespace corvane
