#pragma once
// Shared pieces of the cave generator: strict float evaluation, block ids, grid arithmetic.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

// Every generated cell depends on 32-bit float results taken step by step; wider intermediate
// precision (x87) would change them. The build uses SSE arithmetic; refuse anything else.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "the cave generator needs float expressions evaluated in float precision (FLT_EVAL_METHOD == 0)"
#endif
static_assert(std::numeric_limits<float>::is_iec559, "the cave generator needs IEEE 754 single precision");

namespace corvane::cave {

// Block ids the generator writes (the world's BlockType ids).
inline constexpr uint8_t EMPTY = 0;
inline constexpr uint8_t SOIL = 1;
inline constexpr uint8_t ORE = 2;
inline constexpr uint8_t GOLD = 3;
inline constexpr uint8_t GEM = 4;
inline constexpr uint8_t ROCK = 5;
inline constexpr uint8_t LAVA = 19;

// Largest edge whose float fields can still be addressed (size^3 * 4 bytes fits in 64 bits).
inline constexpr uint64_t MAX_ADDRESSABLE_SIZE = uint64_t{1} << 20;

// Number of cells of a cube with the given edge; the edge must not exceed MAX_ADDRESSABLE_SIZE.
constexpr uint64_t cube_cells(uint64_t size) { return size * size * size; }

// Flat cave index x + size*y + size^2*depth, in 64 bits so that coordinates up to size cannot wrap.
constexpr int64_t cave_index(int64_t x, int64_t y, int64_t depth, int64_t size) {
    return x + size * y + size * size * depth;
}

// max(v, 0) then min(., 1).
inline float clamp01(float v) {
    const float lo = v < 0.0f ? 0.0f : v;
    return 1.0f < lo ? 1.0f : lo;
}

// Truncation toward zero into a 32-bit integer, saturating at both ends; NaN gives 0.
inline int32_t trunc_saturating(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Truncation of a float into a cell coordinate: negative values and NaN give 0.
inline int64_t trunc_coord(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 9.2e18f) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}

}  // namespace corvane::cave
