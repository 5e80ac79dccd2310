/*
 * Drives the pickaxe and the construction gun against small worlds and checks both the returned
 * ToolResult and the cells left behind. Most tests set up blocks first, then build a ChangeAudit,
 * fire the tool and call verify, which compares lava count, outer layer and dirty regions with the
 * cells that really changed. That order matters, because the audit takes its snapshot and clears
 * the dirty flags when it is constructed. Tables cover the rules by block type, while separate
 * tests cover reach, misses and rays that start inside a block.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/world.h"
#include "world_audit.h"

namespace corvane {
namespace {

// The centre of cell (10, 10, 10). Going east, cell 10 + n is entered at distance n - 0.5, so x =
// 11 at 0.5, x = 13 at 2.5 and x = 16 at 5.5; the reach tests rely on this.
const Vec3f ORIGIN{10.5f, 10.5f, 10.5f};
const Vec3f EAST{1, 0, 0};
constexpr CellPos TARGET{11, 10, 10};
// The origin's own cell, which is the last empty cell before TARGET and therefore the expected
// place.
constexpr CellPos FRONT{10, 10, 10};

// Cases fill this by position, so {true} only permits lava mining and keeps room for 100 ore and
// 10 weight.
struct Player {
    bool mine_lava = false;
    uint32_t ore = 0, ore_max = 100, weight = 0, weight_max = 10;
};

ToolResult swing(World& w, const Player& p) {
    return w.use_pickaxe(ORIGIN, EAST, p.mine_lava, p.ore, p.ore_max, p.weight, p.weight_max);
}

TEST(Pickaxe, RuleByBlockType) {
    struct Case {
        uint8_t block;
        Player player;
        // Expected outcome: whether the cell is emptied, then the gains reported to the caller.
        bool mined;
        int32_t ore, cash, weight;
    };
    // Ore yields 20, cut to the free space: 45 of 50 gives 5, and 50 of 50 still mines the block
    // for 0. Gold and Gem each need one free unit of weight, so 9 of 10 succeeds while 10 of 10
    // leaves the block in place. Lava depends on the player's permission alone.
    const Case cases[] = {
        {Soil, {}, true, 0, 0, 0},
        {Breakable, {}, true, 0, 0, 0},
        {Ore, {false, 50, 50, 0, 10}, true, 0, 0, 0},
        {Ore, {false, 45, 50, 0, 10}, true, 5, 0, 0},
        {Ore, {false, 0, 100, 0, 10}, true, 20, 0, 0},
        {Ore, {false, 60, 50, 0, 10}, true, 0, 0, 0},  // more than the capacity: no wrap-around
        {Ore, {false, 0, 0xFFFFFFFFu, 0, 10}, true, 20, 0, 0},
        {Gold, {false, 0, 100, 10, 10}, false, 0, 0, 0},
        {Gold, {false, 0, 100, 9, 10}, true, 0, 100, 1},
        {Gem, {false, 0, 100, 9, 10}, true, 0, 1000, 1},
        {Gem, {false, 0, 100, 0, 0}, false, 0, 0, 0},
        {Lava, {false, 0, 100, 0, 10}, false, 0, 0, 0},
        {Lava, {true, 0, 100, 0, 10}, true, 0, 0, 0},
        {Rock, {true}, false, 0, 0, 0},
        {Timber, {true}, false, 0, 0, 0},
        {Explosive, {true}, false, 0, 0, 0},
        {Fuel, {true}, false, 0, 0, 0},
        {Team1Wall, {true}, false, 0, 0, 0},
        {Team2Panel, {true}, false, 0, 0, 0},
        {Basalt, {true}, false, 0, 0, 0},
        {Team1Brick, {true}, false, 0, 0, 0},
        {Indestructible, {true}, false, 0, 0, 0},
        {Team1Gate, {true}, false, 0, 0, 0},
        {Team2Gate, {true}, false, 0, 0, 0},
        {22, {true}, false, 0, 0, 0},
        {200, {true}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "block " << int(c.block) << " ore " << c.player.ore << "/"
                                          << c.player.ore_max << " weight " << c.player.weight << "/"
                                          << c.player.weight_max);
        World w;
        w.set_block(TARGET.x, TARGET.y, TARGET.z, c.block);
        w.set_block(20, 20, 20, Lava);  // keeps a non-zero lava count around
        // Built after both set_block calls, otherwise the setup itself would count as changes made
        // by the swing.
        testing::ChangeAudit audit(w);
        const ToolResult r = swing(w, c.player);
        // Hit, place and block type are filled in even when the block is refused, so only
        // `changed` tells whether it was mined.
        EXPECT_EQ(r.hit, TARGET);
        EXPECT_EQ(r.place, FRONT);
        EXPECT_EQ(r.block_type, c.block);
        EXPECT_EQ(r.changed, c.mined);
        EXPECT_EQ(r.ore, c.ore);
        EXPECT_EQ(r.cash, c.cash);
        EXPECT_EQ(r.weight, c.weight);
        EXPECT_EQ(r.cost, 0);
        EXPECT_EQ(w.block_at(TARGET.x, TARGET.y, TARGET.z), c.mined ? uint8_t{Empty} : c.block);
        audit.verify();
    }
}

TEST(Pickaxe, ReachIsTwo) {
    World w;
    w.set_block(10, 10, 13, Soil);
    // Entered at 2.1: out of reach; entered at exactly 2.0: mined.
    EXPECT_EQ(w.use_pickaxe({10.5f, 10.5f, 10.9f}, {0, 0, 1}, false, 0, 100, 0, 10), ToolResult{});
    // Starting on the boundary z = 11, the ray enters 12 at 1.0 and 13 at 2.0. These values are
    // exact in float, so this tests that the limit is inclusive without rounding noise.
    const ToolResult r = w.use_pickaxe({10.5f, 10.5f, 11.0f}, {0, 0, 1}, false, 0, 100, 0, 10);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.hit, (CellPos{10, 10, 13}));
    EXPECT_EQ(r.place, (CellPos{10, 10, 12}));
}

TEST(Pickaxe, MissGivesTheAllZeroResult) {
    World w;
    w.set_block(13, 10, 10, Soil);  // entered at 2.5: out of reach
    testing::ChangeAudit audit(w);
    EXPECT_EQ(swing(w, {true}), ToolResult{});
    // A zero direction gives no ray, and it is reported just like a miss.
    EXPECT_EQ(w.use_pickaxe(ORIGIN, {0, 0, 0}, true, 0, 100, 0, 10), ToolResult{});
    audit.verify();
    EXPECT_TRUE(audit.changed_cells().empty());
}

TEST(Pickaxe, OriginInsideSoilMinesItWithoutPlace) {
    World w;
    w.set_block(10, 10, 10, Soil);
    const ToolResult r = swing(w, {});
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.hit, FRONT);
    // No cell was crossed before the hit, so there is no place; mining does not need one.
    EXPECT_EQ(r.place, std::nullopt);
    EXPECT_EQ(w.block_at(10, 10, 10), Empty);
}

TEST(Pickaxe, MiningLavaLowersTheCountAndMarksAroundTheCell) {
    World w;
    w.set_block(16, 16, 16, Lava);
    w.set_block(16, 17, 16, Lava);
    // A new world starts with all regions dirty, so they are cleared here to leave only the marks
    // of the swing.
    w.take_dirty_regions();
    // Ore and weight capacities are zero, which shows that lava needs no room.
    const ToolResult r = w.use_pickaxe({15.5f, 16.5f, 16.5f}, EAST, true, 0, 0, 0, 0);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.block_type, Lava);
    EXPECT_EQ(w.lava_cell_count, 1u);
    // Regions are 16 cells wide and numbered x + 4y + 16z. Cell 16,16,16 lies in region 1,1,1,
    // which is 21, and its lower face neighbours at 15 lie in 20, 17 and 5. Regions touched only
    // diagonally, such as 0, stay unmarked.
    EXPECT_EQ(w.take_dirty_regions(), (std::vector<int32_t>{5, 17, 20, 21}));
}

// `cost` is the charge expected in the result, which is reported for refused shots too; `placed`
// tells whether the block appears.
struct GunCase {
    uint8_t block;
    int32_t team;
    uint32_t ore, ore_max;
    bool sandbox;
    int32_t cost;
    bool placed;
};

TEST(ConstructionGun, CostSandboxAndTeamLimits) {
    // With 5000 ore even the highest price, 1000, is covered, so the first rows test prices alone.
    // Types without a price of their own, including Empty and unknown bytes, cost 1000. Gates are
    // not bound to a team, and teams other than 1 and 2 may place the walls and bricks tried here.
    const GunCase cases[] = {
        // Costs of every class of block type.
        {Empty, 1, 5000, 5000, false, 1000, true},   {Soil, 1, 5000, 5000, false, 1000, true},
        {Gem, 1, 5000, 5000, false, 1000, true},     {Rock, 1, 5000, 5000, false, 1000, true},
        {Timber, 1, 5000, 5000, false, 25, true},    {Explosive, 1, 5000, 5000, false, 100, true},
        {Foliage, 1, 5000, 5000, false, 25, true},   {Fuel, 1, 5000, 5000, false, 50, true},
        {Team1Wall, 1, 5000, 5000, false, 50, true}, {Team1Panel, 1, 5000, 5000, false, 50, true},
        {Basalt, 1, 5000, 5000, false, 10, true},    {Team1Brick, 1, 5000, 5000, false, 10, true},
        {Indestructible, 1, 5000, 5000, false, 1000, true}, {Breakable, 1, 5000, 5000, false, 1000, true},
        {Lava, 1, 5000, 5000, false, 1000, true},    {Team1Gate, 2, 5000, 5000, false, 25, true},
        {Team2Gate, 1, 5000, 5000, false, 25, true}, {22, 1, 5000, 5000, false, 1000, true},
        {200, 1, 5000, 5000, false, 1000, true},     {255, 1, 5000, 5000, false, 1000, true},
        // Not enough ore.
        {Fuel, 1, 40, 100, false, 50, false},
        {Fuel, 1, 50, 100, false, 50, true},
        // Sandbox waives the charge only when the capacity covers the cost.
        {Explosive, 1, 0, 100, true, 0, true},
        {Explosive, 1, 100, 99, true, 100, true},
        {Explosive, 1, 99, 99, true, 100, false},
        // Team limits: the other team's walls, panels and bricks are refused.
        {Team2Brick, 1, 5000, 5000, false, 10, false}, {Team2Wall, 1, 5000, 5000, false, 50, false},
        {Team2Panel, 1, 5000, 5000, false, 50, false}, {Team2Brick, 2, 5000, 5000, false, 10, true},
        {Team1Wall, 2, 5000, 5000, false, 50, false},  {Team1Panel, 2, 5000, 5000, false, 50, false},
        {Team1Brick, 2, 5000, 5000, false, 10, false}, {Team2Brick, 3, 5000, 5000, false, 10, true},
        {Team1Wall, 0, 5000, 5000, false, 50, true},   {Team2Wall, -1, 5000, 5000, false, 50, true},
        // The ore check comes before the team check; both report the charge.
        {Team2Brick, 1, 0, 5000, false, 10, false},
    };
    for (const GunCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "block " << int(c.block) << " team " << c.team << " ore " << c.ore
                                          << "/" << c.ore_max << " sandbox " << c.sandbox);
        World w;
        w.set_block(13, 10, 10, Rock);
        testing::ChangeAudit audit(w);
        const ToolResult r = w.use_construction_gun(ORIGIN, EAST, c.block, c.team, c.ore, c.ore_max, c.sandbox);
        EXPECT_EQ(r.hit, (CellPos{13, 10, 10}));
        EXPECT_EQ(r.place, (CellPos{12, 10, 10}));
        EXPECT_EQ(r.block_type, c.block);
        EXPECT_EQ(r.cost, c.cost);
        EXPECT_EQ(r.changed, c.placed);
        // The charge is reported in `cost` and not as a negative ore gain.
        EXPECT_EQ(r.ore, 0);
        EXPECT_EQ(r.cash, 0);
        EXPECT_EQ(r.weight, 0);
        // For the Empty row both outcomes look alike in the grid, so `changed` is what proves the
        // placement was accepted.
        EXPECT_EQ(w.block_at(12, 10, 10), c.placed ? c.block : uint8_t{Empty});
        audit.verify();
    }
}

TEST(ConstructionGun, RefusedWithoutPlaceOrAtLava) {
    World w;
    w.set_block(10, 10, 10, Rock);  // origin inside a block: no place cell
    testing::ChangeAudit audit(w);
    ToolResult r = w.use_construction_gun(ORIGIN, EAST, Soil, 1, 5000, 5000, false);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.cost, 1000);
    EXPECT_EQ(r.hit, FRONT);
    EXPECT_EQ(r.place, std::nullopt);

    w.set_block(10, 10, 10, Empty);
    w.set_block(12, 10, 10, Lava);
    // A second audit is needed because the two set_block calls above would show up as differences
    // in the first.
    testing::ChangeAudit at_lava(w);
    // Sandbox with capacity 5000 waives the 1000 charge, so ore cannot be the reason for this
    // refusal; only the lava at x = 12 is.
    r = w.use_construction_gun(ORIGIN, EAST, Soil, 1, 5000, 5000, true);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.cost, 0);
    EXPECT_EQ(r.place, (CellPos{11, 10, 10}));
    EXPECT_EQ(w.block_at(11, 10, 10), Empty);
    at_lava.verify();
    EXPECT_TRUE(at_lava.changed_cells().empty());
}

TEST(ConstructionGun, PlacesLavaEmptyAndUnknownBytes) {
    World w;
    w.set_block(13, 10, 10, Rock);
    {
        testing::ChangeAudit audit(w);
        EXPECT_TRUE(w.use_construction_gun(ORIGIN, EAST, Lava, 1, 5000, 5000, false).changed);
        EXPECT_EQ(w.lava_cell_count, 1u);
        audit.verify();
    }
    {
        // The place cell is now in front of the lava: aiming at lava is refused.
        testing::ChangeAudit audit(w);
        EXPECT_FALSE(w.use_construction_gun(ORIGIN, EAST, Soil, 1, 5000, 5000, false).changed);
        audit.verify();
    }
    // Removes the lava so that the next shot reaches the rock at x = 13 again and x = 12 is once
    // more the place.
    w.set_block(12, 10, 10, Empty);
    {
        testing::ChangeAudit audit(w);
        const ToolResult r = w.use_construction_gun(ORIGIN, EAST, Empty, 1, 5000, 5000, false);
        // Writing Empty into an empty cell counts as a successful, charged placement, although no
        // byte differs and no region becomes dirty.
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(r.cost, 1000);
        audit.verify();
        EXPECT_TRUE(audit.changed_cells().empty());
        EXPECT_TRUE(w.take_dirty_regions().empty());
    }
    EXPECT_TRUE(w.use_construction_gun(ORIGIN, EAST, 200, 1, 5000, 5000, false).changed);
    EXPECT_EQ(w.block_at(12, 10, 10), 200);
}

TEST(ConstructionGun, ReachIsSixAndMissIsAllZero) {
    World w;
    w.set_block(17, 10, 10, Rock);  // entered at 6.5
    EXPECT_EQ(w.use_construction_gun(ORIGIN, EAST, Soil, 1, 5000, 5000, false), ToolResult{});
    // This rock stands in front of the one at x = 17. A hit at 5.5 and a miss at 6.5 bracket the
    // reach.
    w.set_block(16, 10, 10, Rock);  // entered at 5.5
    const ToolResult r = w.use_construction_gun(ORIGIN, EAST, Soil, 1, 5000, 5000, false);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.place, (CellPos{15, 10, 10}));
}

}  // namespace
}  // namespace corvane
