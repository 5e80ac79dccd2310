#pragma once
// The cave system with work counters, for benchmarks and tests.
#include <cstdint>
#include <vector>

#include "cave/cave.h"

namespace corvane::cave {

struct CaveStats {
    uint64_t walkers = 0;            // random walkers run
    uint64_t walker_iterations = 0;  // iterations of all walkers
    uint64_t balls = 0;              // balls the walkers carved
    uint64_t ball_cells = 0;         // cells written by every ball, rock spheres included
};

// Throws GenerationError unless the size is a multiple of 16 from 32 up (and addressable).
void check_cave_size(uint64_t size);

// generate_cave_system, adding what the call did to stats.
std::vector<uint8_t> generate_cave_system(uint64_t size, bool include_lava, uint64_t ore_factor, int32_t seed,
                                          CaveStats& stats);

}  // namespace corvane::cave
