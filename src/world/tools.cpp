/*
 * Applies the pickaxe and the construction gun to the world: each casts a ray, judges the cell it
 * meets and packs the outcome into one ToolResult. The player's ore, weight and team come in by
 * value, so gains and costs go back only through that result. Both tools write through set_block,
 * which keeps the lava count and the dirty regions in step with the grid.
 */
#include <algorithm>

#include "world/world.h"

namespace corvane {

namespace {

constexpr float PICKAXE_REACH = 2.0f;
constexpr float GUN_REACH = 6.0f;

// Ore charged by the construction gun for one block of the given type.
int32_t construction_cost(uint8_t block_type) {
    switch (block_type) {
        case Timber:
        case Foliage:
        case Team1Gate:
        case Team2Gate:
            return 25;
        case Explosive:
            return 100;
        case Fuel:
        case Team1Wall:
        case Team2Wall:
        case Team1Panel:
        case Team2Panel:
            return 50;
        case Basalt:
        case Team1Brick:
        case Team2Brick:
            return 10;
        // A type without a price of its own, such as Soil or Lava, is not refused but costs 1000.
        default:
            return 1000;
    }
}

// Each team may not build the other team's walls, panels and bricks; gates are free for all.
bool team_may_place(int32_t player_team, uint8_t block_type) {
    if (player_team == 1) {
        return block_type != Team2Wall && block_type != Team2Panel && block_type != Team2Brick;
    }
    if (player_team == 2) {
        return block_type != Team1Wall && block_type != Team1Panel && block_type != Team1Brick;
    }
    return true;
}

}  // namespace

ToolResult World::use_pickaxe(Vec3f origin, Vec3f direction, bool mine_lava, uint32_t player_ore,
                              uint32_t player_ore_max, uint32_t player_weight, uint32_t player_weight_max) {
    const std::optional<RaycastHit> ray = raycast(origin, direction, PICKAXE_REACH);
    if (!ray) {
        return ToolResult{};
    }
    const CellPos c = ray->hit;
    ToolResult result;
    result.hit = c;
    result.place = ray->place;
    result.block_type = block_at(c.x, c.y, c.z);

    const bool can_carry = player_weight < player_weight_max;
    bool mined = false;
    switch (result.block_type) {
        case Soil:
        case Breakable:
            mined = true;
            break;
        case Ore:
            // The block goes even when the player's ore is full; only the gain is capped. With 90
            // of 100 ore the gain is 10, not 20, and the check before the subtraction keeps the
            // unsigned difference from wrapping.
            mined = true;
            if (player_ore < player_ore_max) {
                result.ore = static_cast<int32_t>(std::min(player_ore_max - player_ore, uint32_t{20}));
            }
            break;
        case Gold:
        case Gem:
            // At the weight limit the block stays in place, whereas Ore is removed regardless.
            if (can_carry) {
                mined = true;
                result.cash = result.block_type == Gem ? 1000 : 100;
                result.weight = 1;
            }
            break;
        case Lava:
            mined = mine_lava;
            break;
        default:
            break;
    }
    if (mined) {
        result.changed = true;
        set_block(c.x, c.y, c.z, Empty);
    }
    return result;
}

ToolResult World::use_construction_gun(Vec3f origin, Vec3f direction, uint8_t block_type, int32_t player_team,
                                       uint32_t player_ore, uint32_t player_ore_max, bool sandbox) {
    const std::optional<RaycastHit> ray = raycast(origin, direction, GUN_REACH);
    if (!ray) {
        return ToolResult{};
    }
    const bool hit_lava = block_at(ray->hit.x, ray->hit.y, ray->hit.z) == Lava;
    const int32_t cost = construction_cost(block_type);
    // Sandbox waives a cost only up to the ore maximum: with a maximum of 500, Timber's 25 becomes
    // 0, but a cost of 1000 stands and fails the ore check below.
    const bool waived = sandbox && static_cast<uint32_t>(cost) <= player_ore_max;

    ToolResult result;
    result.hit = ray->hit;
    result.place = ray->place;
    result.block_type = block_type;
    result.cost = waived ? 0 : cost;

    // Each refusal from here on returns with hit, place and cost already filled in, so only
    // changed tells whether a block was built.
    if (static_cast<uint32_t>(result.cost) > player_ore) {
        return result;
    }
    if (!team_may_place(player_team, block_type)) {
        return result;
    }
    if (!ray->place || hit_lava) {
        return result;
    }
    const CellPos p = *ray->place;
    result.changed = set_block(p.x, p.y, p.z, block_type);
    return result;
}

}  // namespace corvane
