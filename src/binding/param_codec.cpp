/*
 * Narrows engine numbers to the 32-bit types that methods take. A float too large for the range
 * turns infinite, while an integer too large fails the call with a message naming the parameter.
 */
#include "binding/param_codec.h"

#include <cmath>

namespace corvane::binding {

float narrow_to_float(double value) {
    constexpr double max_float = std::numeric_limits<float>::max();
    // Values from here on round to infinity under round-to-nearest: FLT_MAX plus half of its ulp.
    constexpr double overflow_threshold = max_float + 0x1p103;
    if (std::isnan(value)) {
        return static_cast<float>(value);
    }
    if (std::fabs(value) >= overflow_threshold) {
        return std::signbit(value) ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    // Values between FLT_MAX and the threshold round down to FLT_MAX; casting them directly would
    // be undefined behaviour because they exceed float's range.
    if (std::fabs(value) > max_float) {
        return std::signbit(value) ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    }
    return static_cast<float>(value);
}

int32_t checked_int32(int64_t value, std::size_t index, const char* name) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        throw CallFailure(parameter_reason(index, name, "int"), int32_range_cause(value));
    }
    return static_cast<int32_t>(value);
}

}  // namespace corvane::binding
