// raycast, use_pickaxe and use_construction_gun: their dictionaries and argument adjustments.
#include "lib_support.h"

#include <limits>

namespace libtest {
namespace {

// The order is part of the check, since expect_layout compares keys in sequence.
const KeyTypes TOOL_KEYS = {{"changed", gd::BOOL}, {"block_type", gd::INT}, {"ore", gd::INT},
                            {"cash", gd::INT},     {"weight", gd::INT},     {"cost", gd::INT}};
// Appends hit before place, after the six fixed keys. A miss has neither, and a ray that starts
// inside a block has only hit.
KeyTypes with_cells(bool hit, bool place) {
    KeyTypes k = TOOL_KEYS;
    if (hit) k.push_back({"hit", gd::VECTOR3});
    if (place) k.push_back({"place", gd::VECTOR3});
    return k;
}

struct Tool {
    bool changed;
    int64_t block_type, ore, cash, weight, cost;
};
// Compares the six fixed values only; hit and place are left to the test that expects them.
void expect_tool(const Variant& v, const Tool& want) {
    Dictionary d(v);
    EXPECT_EQ(d["changed"].as_bool(), want.changed);
    EXPECT_EQ(d["block_type"].as_int(), want.block_type);
    EXPECT_EQ(d["ore"].as_int(), want.ore);
    EXPECT_EQ(d["cash"].as_int(), want.cash);
    EXPECT_EQ(d["weight"].as_int(), want.weight);
    EXPECT_EQ(d["cost"].as_int(), want.cost);
}

// Aimed from the middle of cell (10, 10, 10) along +x.
const Variant ORIGIN = V3(10.5f, 10.5f, 10.5f);
// Has length 1, so a raycast reach along it is measured in cells.
const Variant ALONG_X = V3(1, 0, 0);

// Both tool helpers shoot the same ray, so a test picks the outcome by the block it puts in the
// way: at x = 11 for a normal hit, or at x = 10 to start inside it.
class Tools : public FamilyTest {
protected:
    Variant pickaxe(bool mine_lava, int64_t ore, int64_t ore_max, int64_t weight, int64_t weight_max) {
        return call()("use_pickaxe", {ORIGIN, ALONG_X, B(mine_lava), I(ore), I(ore_max), I(weight), I(weight_max)});
    }
    Variant gun(int64_t type, int64_t team, int64_t ore, int64_t ore_max, bool sandbox) {
        return call()("use_construction_gun", {ORIGIN, ALONG_X, I(type), I(team), I(ore), I(ore_max), B(sandbox)});
    }
    int64_t cell(int x, int y, int z) { return call()("block_at", {I(x), I(y), I(z)}).as_int(); }
};

TEST_P(Tools, RaycastGivesHitThenPlaceOrNothing) {
    Caller call = this->call();
    EXPECT_TRUE(call("raycast", {ORIGIN, ALONG_X, F(100)}).as_dictionary().empty()) << "nothing to meet";
    call("set_block", {I(12), I(10), I(10), I(5)});
    // The near face of cell 12 lies at x = 12, and 12 - 10.5 = 1.5, so this reach just touches it
    // and counts as a hit. The 1.49 below falls short.
    Variant hit = call("raycast", {ORIGIN, ALONG_X, F(1.5)});
    expect_layout(hit, {{"hit", gd::VECTOR3}, {"place", gd::VECTOR3}});
    EXPECT_EQ(hit.as_dictionary()["hit"].as_vector3(), corner(12, 10, 10));
    EXPECT_EQ(hit.as_dictionary()["place"].as_vector3(), corner(11, 10, 10));
    EXPECT_TRUE(call("raycast", {ORIGIN, ALONG_X, F(1.49)}).as_dictionary().empty());
    EXPECT_TRUE(call("raycast", {ORIGIN, ALONG_X, F(0)}).as_dictionary().empty());
    EXPECT_TRUE(call("raycast", {ORIGIN, ALONG_X, F(std::numeric_limits<double>::quiet_NaN())}).as_dictionary().empty());
    // The ray starts in the solid cell itself, so no cell comes before the hit and the place key
    // is left out.
    Variant inside = call("raycast", {V3(12.5f, 10.5f, 10.5f), ALONG_X, F(10)});
    expect_layout(inside, {{"hit", gd::VECTOR3}});
    EXPECT_EQ(inside.as_dictionary()["hit"].as_vector3(), corner(12, 10, 10));
}

TEST_P(Tools, MissesGiveTheSixKeysWithZeros) {
    // Empties the dirty list first, so that the empty list at the end shows that neither miss
    // marked a region.
    call()("take_dirty_regions");
    Variant p = pickaxe(true, 0, 100, 0, 100);
    expect_layout(p, TOOL_KEYS);
    expect_tool(p, {false, 0, 0, 0, 0, 0});
    Variant g = gun(7, 1, 1000, 1000, false);
    expect_layout(g, TOOL_KEYS);
    expect_tool(g, {false, 0, 0, 0, 0, 0});
    EXPECT_TRUE(call()("take_dirty_regions").as_int32s().empty());
}

TEST_P(Tools, PickaxeMinesWithNegativeAmountsCountedAsZero) {
    call()("set_block", {I(11), I(10), I(10), I(2)});  // Ore
    // Starting from 0 instead of -5, the ore reaches 10, which is also the limit passed in. This
    // case therefore does not show how much a block yields when there is more room.
    Variant ore = pickaxe(false, -5, 10, 0, 10);
    expect_layout(ore, with_cells(true, true));
    expect_tool(ore, {true, 2, 10, 0, 0, 0});
    EXPECT_EQ(ore.as_dictionary()["hit"].as_vector3(), corner(11, 10, 10));
    EXPECT_EQ(ore.as_dictionary()["place"].as_vector3(), corner(10, 10, 10));
    EXPECT_EQ(cell(11, 10, 10), 0);

    call()("set_block", {I(11), I(10), I(10), I(3)});  // Gold, no room: a limit of -1 counts as 0
    // A refused block still reports its type, hit and place, which tells it apart from a miss;
    // only changed is false and the cell keeps its Gold.
    Variant gold = pickaxe(false, 0, 0, 0, -1);
    expect_layout(gold, with_cells(true, true));
    expect_tool(gold, {false, 3, 0, 0, 0, 0});
    EXPECT_EQ(cell(11, 10, 10), 3);

    call()("set_block", {I(11), I(10), I(10), I(4)});  // Gem: a weight of -3 counts as 0 < 1
    expect_tool(pickaxe(false, 0, 0, -3, 1), {true, 4, 0, 1000, 1, 0});

    call()("set_block", {I(11), I(10), I(10), I(19)});
    // The lava checks are relative to this count, taken once the block is set. The first shot
    // leaves the lava in place, so the second can mine the same cell.
    int64_t lava = call()("lava_count").as_int();
    expect_tool(pickaxe(false, 0, 0, 0, 0), {false, 19, 0, 0, 0, 0});
    expect_tool(pickaxe(true, 0, 0, 0, 0), {true, 19, 0, 0, 0, 0});
    EXPECT_EQ(call()("lava_count").as_int(), lava - 1);
}

TEST_P(Tools, PickaxeFromInsideABlockHasNoPlace) {
    call()("set_block", {I(10), I(10), I(10), I(1)});
    // Soil is mined even with every limit at 0, so carrying capacity plays no part for it.
    Variant soil = pickaxe(false, 0, 0, 0, 0);
    expect_layout(soil, with_cells(true, false));
    expect_tool(soil, {true, 1, 0, 0, 0, 0});
    EXPECT_EQ(soil.as_dictionary()["hit"].as_vector3(), corner(10, 10, 10));
}

// `stored` is separate from want.block_type because a refused shot still reports the type asked
// for while the cell stays 0.
struct GunCase {
    const char* label;
    int64_t type, team, ore, ore_max;
    bool sandbox;
    Tool want;
    int64_t stored;  // the cell (10, 10, 10) afterwards
};

TEST_P(Tools, GunUsesTheLowByteAndCountsNegativeOreAsZero) {
    // The low byte decides the type: 275 - 256 = 19, -1 becomes 255 and 256 becomes 0, which still
    // reports a change and a cost of 1000. In sandbox mode a capacity of 25 covers the cost of 25,
    // so it is waived even with no ore. A capacity of -5 does not cover it, and 10 ore cannot pay.
    const GunCase cases[] = {
        {"275_is_lava", 275, 1, 1000, 1000, false, {true, 19, 0, 0, 0, 1000}, 19},
        {"minus_1_is_byte_255", -1, 1, 1000, 1000, false, {true, 255, 0, 0, 0, 1000}, 255},
        {"256_is_empty", 256, 1, 1000, 1000, false, {true, 0, 0, 0, 0, 1000}, 0},
        {"sandbox_waives_within_capacity", 6, 1, 0, 25, true, {true, 6, 0, 0, 0, 0}, 6},
        {"negative_capacity_waives_nothing", 6, 1, 10, -5, true, {false, 6, 0, 0, 0, 25}, 0},
        {"negative_ore_pays_nothing", 14, 1, -10, 1000, false, {false, 14, 0, 0, 0, 10}, 0},
        {"team_1_no_team_2_brick", 16, 1, 100, 100, false, {false, 16, 0, 0, 0, 10}, 0},
        {"team_2_team_2_brick", 16, 2, 100, 100, false, {true, 16, 0, 0, 0, 10}, 16},
        {"team_minus_1_any_brick", 16, -1, 100, 100, false, {true, 16, 0, 0, 0, 10}, 16},
        {"team_0_any_wall", 10, 0, 100, 100, false, {true, 10, 0, 0, 0, 50}, 10},
    };
    call()("set_block", {I(11), I(10), I(10), I(5)});  // Rock to build against
    for (const GunCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this, a block placed by the previous case would enclose the ray's start and
        // there would be no place.
        call()("set_block", {I(10), I(10), I(10), I(0)});
        // Read after the cell is emptied, since the 275 case leaves lava there that would
        // otherwise upset the next count.
        int64_t lava = call()("lava_count").as_int();
        Variant g = gun(c.type, c.team, c.ore, c.ore_max, c.sandbox);
        expect_layout(g, with_cells(true, true));
        expect_tool(g, c.want);
        EXPECT_EQ(g.as_dictionary()["hit"].as_vector3(), corner(11, 10, 10));
        EXPECT_EQ(g.as_dictionary()["place"].as_vector3(), corner(10, 10, 10));
        EXPECT_EQ(cell(10, 10, 10), c.stored);
        EXPECT_EQ(call()("lava_count").as_int(), lava + (c.stored == 19 ? 1 : 0));
    }
}

TEST_P(Tools, AmountsBeyondInt32FailTheCallBeforeAnyCellChanges) {
    call()("set_block", {I(11), I(10), I(10), I(1)});
    // Drops the region marked by the set_block above, so the last check sees only what the failing
    // calls did.
    call()("take_dirty_regions");
    if (GetParam() == Family::Variant) {
        // Goes to the engine directly because Caller would report the expected failure as a test
        // failure. 1LL << 31 is 2147483648, one above the int32 maximum, and the gun's -2147483649
        // is one below the minimum.
        host::CallResult p = engine.call(
            world, "use_pickaxe", {ORIGIN, ALONG_X, B(false), I(0), I(1LL << 31), I(0), I(0)});
        EXPECT_EQ(p.error.error, 1337);
        host::CallResult g = engine.call(
            world, "use_construction_gun", {ORIGIN, ALONG_X, I(1), I(-(1LL << 31) - 1), I(0), I(0), B(true)});
        EXPECT_EQ(g.error.error, 1337);
    } else {
        // A pointer call returns no error code, so failure shows in the untouched result, the
        // printed error and the unchanged cell.
        Variant p = engine.ptrcall(world, "use_pickaxe", {ORIGIN, ALONG_X, B(false), I(0), I(1LL << 31), I(0), I(0)});
        EXPECT_TRUE(p.as_dictionary().empty()) << "the result slot keeps its value";
    }
    // The variant branch makes two failing calls and the pointer branch one, hence a lower bound.
    EXPECT_GE(printed(engine).size(), 1u);
    engine.clear_errors();
    EXPECT_EQ(cell(11, 10, 10), 1);
    EXPECT_TRUE(call()("take_dirty_regions").as_int32s().empty());
}

CORVANE_BOTH_FAMILIES(Tools);

}  // namespace
}  // namespace libtest
