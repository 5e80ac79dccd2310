// Ray casts, the pickaxe and the construction gun.
#include "lib/corvane_world.h"

namespace corvane_core {

// PLACEHOLDER: not yet implemented; returns an empty dictionary.
Dictionary CorvaneWorld::raycast(Vector3 /*origin*/, Vector3 /*direction*/, float /*max_distance*/) const {
    return Dictionary();
}

// PLACEHOLDER: not yet implemented; returns an empty dictionary.
Dictionary CorvaneWorld::use_pickaxe(Vector3 /*origin*/, Vector3 /*direction*/, bool /*mine_lava*/,
                                     int32_t /*player_ore*/, int32_t /*player_ore_max*/, int32_t /*player_weight*/,
                                     int32_t /*player_weight_max*/) {
    return Dictionary();
}

// PLACEHOLDER: not yet implemented; returns an empty dictionary.
Dictionary CorvaneWorld::use_construction_gun(Vector3 /*origin*/, Vector3 /*direction*/, int32_t /*block_type*/,
                                              int32_t /*player_team*/, int32_t /*player_ore*/,
                                              int32_t /*player_ore_max*/, bool /*sandbox*/) {
    return Dictionary();
}

}  // namespace corvane_core
