// Cave generation into the instance's world.
#include <cstdint>

#include "binding/errors.h"
#include "cave/cave.h"
#include "lib/corvane_world.h"

namespace corvane_core {

// A negative ore factor counts as 0; there is no upper limit. The cave is loaded only once it is
// complete, so a failed generation fails the call and leaves the world as it was.
bool CorvaneWorld::generate_cave_map(bool include_lava, int32_t ore_factor, int32_t seed) {
    const uint64_t ore = ore_factor > 0 ? static_cast<uint64_t>(ore_factor) : 0u;
    try {
        return world.generate_cave_map(include_lava, ore, seed);
    } catch (const corvane::cave::GenerationError& e) {
        corvane::binding::raise_error(e.what());
    }
}

}  // namespace corvane_core
