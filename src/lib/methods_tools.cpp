// Ray casts, the pickaxe and the construction gun.
#include <cstdint>

#include "lib/corvane_world.h"
#include "lib/engine_values.h"

namespace corvane_core {
namespace {

// Player amounts below 0 count as 0.
uint32_t amount(int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0u; }

// "changed", "block_type", "ore", "cash", "weight", "cost", then "hit" and "place" when present.
Dictionary tool_dictionary(const corvane::ToolResult& r) {
    Dictionary d;
    d.set("changed", r.changed);
    d.set("block_type", static_cast<int64_t>(r.block_type));
    d.set("ore", static_cast<int64_t>(r.ore));
    d.set("cash", static_cast<int64_t>(r.cash));
    d.set("weight", static_cast<int64_t>(r.weight));
    d.set("cost", static_cast<int64_t>(r.cost));
    // A missing key, not a null value, tells the script that there is no such cell. Each is tested
    // by itself, so one may appear without the other.
    if (r.hit) d.set("hit", cell_corner(*r.hit));
    if (r.place) d.set("place", cell_corner(*r.place));
    return d;
}

}  // namespace

// A miss gives an empty dictionary. "place" is set only inside the hit branch, so here it never
// appears without "hit".
Dictionary CorvaneWorld::raycast(Vector3 origin, Vector3 direction, float max_distance) const {
    Dictionary d;
    if (const auto ray = world.raycast(to_vec3f(origin), to_vec3f(direction), max_distance)) {
        d.set("hit", cell_corner(ray->hit));
        if (ray->place) d.set("place", cell_corner(*ray->place));
    }
    return d;
}

// No player amounts are kept in this class: the script passes them with each call and reads the
// outcome from the dictionary. They are clamped before turning unsigned, since a plain cast would
// make an ore of -1 into 4294967295.
Dictionary CorvaneWorld::use_pickaxe(Vector3 origin, Vector3 direction, bool mine_lava, int32_t player_ore,
                                     int32_t player_ore_max, int32_t player_weight, int32_t player_weight_max) {
    return tool_dictionary(world.use_pickaxe(to_vec3f(origin), to_vec3f(direction), mine_lava, amount(player_ore),
                                             amount(player_ore_max), amount(player_weight),
                                             amount(player_weight_max)));
}

// The block type is cut to its low byte, so 258 counts as 2, and ore amounts below 0 become 0. The
// team is passed on as it is, negative values included.
Dictionary CorvaneWorld::use_construction_gun(Vector3 origin, Vector3 direction, int32_t block_type,
                                              int32_t player_team, int32_t player_ore, int32_t player_ore_max,
                                              bool sandbox) {
    return tool_dictionary(world.use_construction_gun(to_vec3f(origin), to_vec3f(direction), low_byte(block_type),
                                                      player_team, amount(player_ore), amount(player_ore_max),
                                                      sandbox));
}

}  // namespace corvane_core
