#pragma once
// The generator's one random source: Knuth's subtractive generator and the draws built on it.
#include <array>
#include <cstdint>

#include "cave/cave_common.h"

namespace corvane::cave {

// The float, range and depth draws, built on a source's next_sample() (an integer in
// 0..2147483646). Shared by the real generator and by scripted sources in tests, so both
// turn samples into values the same way.
template <class Source>
class SampleDraws {
public:
    // A float in [0, 1]: the sample rounded to float, times 2^-31. Samples from 2147483584 up give 1.0.
    float next_float() {
        const int32_t sample = self().next_sample();
        const float as_float = static_cast<float>(sample);
        return as_float * 0x1p-31f;
    }

    // lo + trunc(next_float() * (hi - lo)); lo without a draw when hi <= lo. A float of 1.0 gives hi.
    int32_t next_range(int32_t lo, int32_t hi) {
        if (hi <= lo) return lo;
        const auto span = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo));
        const float f = next_float();
        const float p = f * static_cast<float>(span);
        const int32_t t = trunc_saturating(p);
        return static_cast<int32_t>(static_cast<uint32_t>(lo) + static_cast<uint32_t>(t));
    }

    // A depth in [0, size] from four floats, most likely near size:
    // (1 - |(((f1 + f2) + f3) + f4) * 0.5 - 1|) * size.
    float tent_depth(uint64_t size) {
        const float f1 = next_float();
        const float f2 = next_float();
        const float f3 = next_float();
        const float f4 = next_float();
        const float s12 = f1 + f2;
        const float s123 = s12 + f3;
        const float t = s123 + f4;
        const float half = t * 0.5f;
        const float centred = half - 1.0f;
        const float dist = std::fabs(centred);
        const float tent = 1.0f - dist;
        return tent * static_cast<float>(size);
    }

private:
    Source& self() { return static_cast<Source&>(*this); }
};

class SubtractiveRandom : public SampleDraws<SubtractiveRandom> {
public:
    static constexpr int32_t MODULUS = 2147483647;
    static constexpr int32_t SEED_CONSTANT = 161803398;

    // Seeds s and -s give the same sequence; INT32_MIN gives the sequence of INT32_MAX.
    explicit SubtractiveRandom(int32_t seed);

    // The next integer in 0..2147483646.
    int32_t next_sample() {
        if (++inext_ == 56) inext_ = 1;
        if (++inextp_ == 56) inextp_ = 1;
        int32_t v = table_[inext_] - table_[inextp_];
        if (v < 0) {
            v += MODULUS;
        } else if (v > MODULUS - 1) {
            v = MODULUS - 1;
        }
        table_[inext_] = v;
        return v;
    }

    // Read-only view of the state, for tests of the seeding.
    const std::array<int32_t, 56>& table() const { return table_; }
    unsigned inext() const { return inext_; }
    unsigned inextp() const { return inextp_; }

private:
    std::array<int32_t, 56> table_{};
    unsigned inext_ = 0;
    unsigned inextp_ = 21;
};

}  // namespace corvane::cave
