// Region meshes handed to the scripts at once.
#include "lib/corvane_world.h"
#include "lib/mesh_dictionary.h"

namespace corvane_core {

// Any region outside 0..63 gives the dictionary of an empty mesh.
Dictionary CorvaneWorld::build_region_debug_mesh(int32_t region) const {
    return mesh_to_dictionary(world.build_region_debug_mesh(region));
}

Dictionary CorvaneWorld::build_region_collision_mesh(int32_t region, int32_t player_team) const {
    return mesh_to_dictionary(world.build_region_collision_mesh(region, player_team));
}

}  // namespace corvane_core
