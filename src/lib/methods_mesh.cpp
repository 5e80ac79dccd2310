// Region meshes handed to the scripts at once.
#include "lib/corvane_world.h"

namespace corvane_core {

// PLACEHOLDER: not yet implemented; returns an empty dictionary.
Dictionary CorvaneWorld::build_region_debug_mesh(int32_t /*region*/) const { return Dictionary(); }

// PLACEHOLDER: not yet implemented; returns an empty dictionary.
Dictionary CorvaneWorld::build_region_collision_mesh(int32_t /*region*/, int32_t /*player_team*/) const {
    return Dictionary();
}

}  // namespace corvane_core
