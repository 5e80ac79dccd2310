#pragma once
// Seeded, bit-exact cave generator. Engine-free.
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace corvane::cave {

// Raised when a generation cannot complete (a size outside the supported ones, or a draw that
// would address a cell beyond the grid). No grid is returned then.
class GenerationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cave grid in cave order: x + size*y + size^2*depth, depth 0 the top layer. The same four
// arguments always give the same bytes; seeds s and -s give the same cave. The size must be a
// multiple of 16 from 32 up; anything else throws GenerationError before any work is done.
std::vector<uint8_t> generate_cave_system(uint64_t size, bool include_lava, uint64_t ore_factor, int32_t seed);

// The same cave transposed into world order (x, size-1-depth, y); for size 64 a block array.
std::vector<uint8_t> generate_world_blocks(uint64_t size, bool include_lava, uint64_t ore_factor, int32_t seed);

}  // namespace corvane::cave
