#include "cave/cave.h"
#include "world/world.h"

namespace corvane {

bool World::generate_cave_map(bool include_lava, uint64_t ore_factor, int32_t seed) {
    // The generator throws before anything is loaded, so a failed generation leaves the world as it was.
    const std::vector<uint8_t> blocks =
        cave::generate_world_blocks(static_cast<uint64_t>(WORLD_SIZE), include_lava, ore_factor, seed);
    return load_blocks(blocks);
}

}  // namespace corvane
