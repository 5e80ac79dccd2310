// Cave generation into the instance's world.
#include "lib/corvane_world.h"

namespace corvane_core {

// PLACEHOLDER: not yet implemented; returns false and leaves the world unchanged.
bool CorvaneWorld::generate_cave_map(bool /*include_lava*/, int32_t /*ore_factor*/, int32_t /*seed*/) {
    return false;
}

}  // namespace corvane_core
