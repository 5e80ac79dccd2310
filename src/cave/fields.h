#pragma once
// Float fields over the cave volume that steer the walkers, in cave order
// (x + size*y + size^2*depth, depth 0 the top layer).
#include <cstdint>
#include <vector>

#include "cave/random.h"

namespace corvane::cave {

using Field = std::vector<float>;

// Number of next_float draws one value_noise_field call makes (three lattices of 4^3, 8^3, 16^3).
inline constexpr uint64_t NOISE_DRAWS = 64 + 512 + 4096;

// Three octaves of periodic, linearly interpolated value noise, values in [0, 1].
// Draws NOISE_DRAWS floats. The size must be a multiple of 16 (0 included) up to
// MAX_ADDRESSABLE_SIZE; other sizes throw GenerationError before anything is drawn.
Field value_noise_field(uint64_t size, SubtractiveRandom& rng);

// depth / size for every cell. No draws.
Field depth_gradient_field(uint64_t size);

// clamp01((depth * r) / size) with r = (distance of the column from the central vertical line
// / size) * 0.3: zero at the top and along the centre, growing with depth and with that distance.
// No draws.
Field radial_depth_field(uint64_t size);

}  // namespace corvane::cave
