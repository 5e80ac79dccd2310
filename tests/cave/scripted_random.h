#pragma once
// A random source that plays back a script of samples, so tests can force exact draws
// (a float of exactly 1.0, a chosen step, a chosen depth) and count what was drawn.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cave/random.h"

namespace corvane::cave::test {

// The largest sample; like every sample from 2147483584 up it gives a float of exactly 1.0.
inline constexpr int32_t ONE = 2147483646;
// A sample giving the float 0.5.
inline constexpr int32_t HALF = 1 << 30;

class ScriptedRandom : public SampleDraws<ScriptedRandom> {
public:
    // Plays back samples, then cycles through repeat (or throws when repeat is empty).
    explicit ScriptedRandom(std::vector<int32_t> samples, std::vector<int32_t> repeat = {})
        : samples_(std::move(samples)), repeat_(std::move(repeat)) {}

    int32_t next_sample() {
        ++draws_;
        if (pos_ < samples_.size()) return samples_[pos_++];
        if (repeat_.empty()) throw std::logic_error("scripted samples exhausted");
        return repeat_[(pos_++ - samples_.size()) % repeat_.size()];
    }

    uint64_t draws() const { return draws_; }

private:
    std::vector<int32_t> samples_;
    size_t pos_ = 0;
    std::vector<int32_t> repeat_;
    uint64_t draws_ = 0;
};

// A sample for which next_range(lo, hi) returns value (lo <= value < hi; hi itself needs ONE).
inline int32_t range_sample(int32_t lo, int32_t hi, int32_t value) {
    const double span = static_cast<double>(hi) - lo;
    const auto s = static_cast<int32_t>((static_cast<double>(value - lo) + 0.5) / span * 2147483648.0);
    ScriptedRandom check({s});
    if (check.next_range(lo, hi) != value) throw std::logic_error("no sample for that range value");
    return s;
}

// Four samples for which trunc(tent_depth(size)) == depth; size a power of two, depth < size.
// Each float is (2 * depth + 1) / (4 * size), so the tent lands on depth + 0.5 exactly.
inline std::array<int32_t, 4> tent_samples(int64_t depth, uint64_t size) {
    const auto s = static_cast<int32_t>((2 * depth + 1) * (int64_t{1} << 31) / (4 * static_cast<int64_t>(size)));
    ScriptedRandom check({s, s, s, s});
    if (check.tent_depth(size) != static_cast<float>(depth) + 0.5f) throw std::logic_error("no tent for that depth");
    return {s, s, s, s};
}

// Appends samples to a script.
inline void add(std::vector<int32_t>& script, std::initializer_list<int32_t> samples) {
    script.insert(script.end(), samples.begin(), samples.end());
}
inline void add(std::vector<int32_t>& script, const std::array<int32_t, 4>& samples) {
    script.insert(script.end(), samples.begin(), samples.end());
}

}  // namespace corvane::cave::test
