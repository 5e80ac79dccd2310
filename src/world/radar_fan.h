#pragma once
// The prospecting radar's fan of ray directions around the player's look vector.
#include <array>
#include <cstddef>

#include "world/geometry.h"

namespace corvane {

inline constexpr int RADAR_FAN_HALF_STEPS = 3;  // rotations by -3..3 steps of pi/128 per axis
inline constexpr std::size_t RADAR_FAN_SIZE = 49;
inline constexpr float RADAR_RANGE = 30.0f;
inline constexpr float RADAR_STEP = 0.5f;

// Ray 7 * (i + 3) + (j + 3) is the unit look direction turned by i steps about the x axis and
// j steps about the y axis, both as the engine's Basis makes them, in 32-bit floats: ray 24 is
// the look direction itself. A look vector of (squared) length at most the float epsilon looks
// along -z.
std::array<Vec3f, RADAR_FAN_SIZE> radar_fan(Vec3f look_vector);

}  // namespace corvane
