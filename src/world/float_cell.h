#pragma once
// Conversions from float positions to cell coordinates, shared by the ray walks of the world.
#include <cmath>
#include <cstdint>
#include <limits>

namespace corvane {

// floor(v) as a 32-bit cell coordinate: NaN gives 0, values beyond the range give the nearest limit.
inline int32_t floor_to_cell(float v) {
    const float f = std::floor(v);
    if (std::isnan(f)) {
        return 0;
    }
    if (f >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (f < -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(f);
}

}  // namespace corvane
