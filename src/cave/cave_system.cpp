#include "cave/cave.h"

namespace corvane::cave {

// Placeholder until the generator lands.
std::vector<uint8_t> generate_cave_system(uint64_t, bool, uint64_t, int32_t) {
    throw GenerationError("cave generator not built yet");
}

std::vector<uint8_t> generate_world_blocks(uint64_t size, bool include_lava, uint64_t ore_factor, int32_t seed) {
    return generate_cave_system(size, include_lava, ore_factor, seed);
}

}  // namespace corvane::cave
