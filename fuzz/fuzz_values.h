#pragma once
// Argument decoders shared by the fuzz targets: bytes become values that lean towards the
// extremes a script can pass (NaN, infinities, huge magnitudes, integer limits, grid edges).
//
// Two ranges are kept out on purpose because they are slow but correct, not wrong: finite ray
// origins far outside the grid (the walk steps one cell at a time towards it, up to ~2^24 cells)
// and radar scans whose samples barely move. The decoders below say where they clamp.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace fuzz {

// Stops the run with a message; libFuzzer records the input as a crash.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
#define FUZZ_CHECK(cond)                                                       \
    do {                                                                       \
        if (!(cond)) ::fuzz::fail(#cond " (" __FILE__ ":" FUZZ_STR(__LINE__) ")"); \
    } while (0)
#define FUZZ_STR2(x) #x
#define FUZZ_STR(x) FUZZ_STR2(x)

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float QNAN = std::numeric_limits<float>::quiet_NaN();
constexpr float FMAX = std::numeric_limits<float>::max();
constexpr float DENORM = std::numeric_limits<float>::denorm_min();

template <class T, std::size_t N>
T pick(FuzzedDataProvider& in, const T (&table)[N]) {
    return table[in.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
}

// Any 32-bit float, every bit pattern possible (NaNs with payloads, denormals, -0).
inline float raw_float(FuzzedDataProvider& in) { return std::bit_cast<float>(in.ConsumeIntegral<uint32_t>()); }

// A ray or radar origin component: near the grid, or a value so far out (or not finite) that
// the walks end at once. Finite magnitudes between ~224 and ~3e9 are never produced: a ray from
// there walks cell by cell towards the grid (up to ~2^24 steps) before anything can happen.
inline float origin_component(FuzzedDataProvider& in) {
    static constexpr float SPECIAL[] = {QNAN, INF, -INF, 0.0f, -0.0f, DENORM, -DENORM, 1e30f, -1e30f,
                                        FMAX, -FMAX, 3e9f, -3e9f, 1.0f, 63.0f, 62.999998f, 64.0f};
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: return pick(in, SPECIAL);
        case 1: return static_cast<float>(in.ConsumeIntegralInRange<int32_t>(-2, 65)) + 0.5f;
        case 2: return in.ConsumeFloatingPointInRange<float>(-160.0f, 224.0f);
        default: return in.ConsumeFloatingPointInRange<float>(0.0f, 64.0f);
    }
}

// A direction component: anything, leaning to axis steps, tiny lengths around the epsilon test
// and components whose squares overflow.
inline float direction_component(FuzzedDataProvider& in) {
    static constexpr float SPECIAL[] = {QNAN, INF, -INF, 0.0f, -0.0f, 1.0f, -1.0f, 1e-8f, -1e-8f,
                                        1.1920929e-7f, 1.2e-7f, 3.4e-4f, 1e19f, -1.9e19f, FMAX, -FMAX, DENORM};
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: return pick(in, SPECIAL);
        case 1: return raw_float(in);
        case 2: return static_cast<float>(in.ConsumeIntegralInRange<int>(-1, 1));
        default: return in.ConsumeFloatingPointInRange<float>(-2.0f, 2.0f);
    }
}

// A length or step: refused values, exact cell distances, the 2^24 precision limit, infinities.
inline float distance_value(FuzzedDataProvider& in) {
    static constexpr float SPECIAL[] = {QNAN, INF, -INF, 0.0f, -0.0f, DENORM, -1.0f, 1.5f, 1.49f,
                                        16777216.0f, 16777218.0f, 1e30f, FMAX, 1e-6f, 0.5f, 30.0f};
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: return pick(in, SPECIAL);
        case 1: return raw_float(in);
        default: return in.ConsumeFloatingPointInRange<float>(-4.0f, 200.0f);
    }
}

// A 32-bit integer for coordinates, regions, radii and block types: grid edges, limits, anything.
inline int32_t edgy_int(FuzzedDataProvider& in, int32_t near_lo, int32_t near_hi) {
    static constexpr int32_t SPECIAL[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                          std::numeric_limits<int32_t>::min() + 1, -1, 0, 1, 62, 63, 64, 106,
                                          107, 1000000, 255, 256, 275, -2};
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: return pick(in, SPECIAL);
        case 1: return in.ConsumeIntegral<int32_t>();
        default: return in.ConsumeIntegralInRange<int32_t>(near_lo, near_hi);
    }
}

}  // namespace fuzz
