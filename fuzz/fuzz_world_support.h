#pragma once
// World helpers shared by the fuzz targets.
#include <algorithm>
#include <cstdint>

#include "world/world.h"

namespace fuzz {

// Brings a world back to the state of a new one without reallocating its grid (large
// allocations are slow under AddressSanitizer).
inline void reset_to_new(corvane::World& w) {
    std::fill(w.block_grid.begin(), w.block_grid.end(), uint8_t{0});
    std::fill(w.dirty_regions.begin(), w.dirty_regions.end(), uint8_t{1});
    w.lava_cell_count = 0;
    w.virus_enabled = false;
}

__attribute__((no_sanitize("address", "undefined", "coverage"))) inline uint64_t interior_explosives(
    const corvane::World& w) {
    uint64_t n = 0;
    for (int32_t z = 1; z <= 62; ++z)
        for (int32_t y = 1; y <= 62; ++y) {
            const uint8_t* row = &w.block_grid[corvane::cell_index(1, y, z)];
            for (int32_t x = 0; x < 62; ++x) n += row[x] == corvane::Explosive;
        }
    return n;
}

// Offsets a detonation may walk in one call: charges reached x clipped blast volume.
inline constexpr uint64_t DETONATION_BUDGET = 10'000'000;

// A world full of charges with a big radius is slow, not wrong: the radius is lowered until the
// charges times the clipped blast volume fit the budget (radii above 64 first drop to 30).
inline int64_t radius_within_budget(const corvane::World& w, int64_t radius) {
    const uint64_t charges = interior_explosives(w);
    auto volume = [](int64_t r) {
        const uint64_t side = r <= 0 ? 1u : static_cast<uint64_t>(std::min<int64_t>(2 * r + 1, 62));
        return side * side * side;
    };
    while (radius > 0 && charges * volume(radius) > DETONATION_BUDGET) radius = radius > 64 ? 30 : radius - 1;
    return radius;
}

}  // namespace fuzz
