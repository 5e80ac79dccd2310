#pragma once
// Test support: checks that an operation kept the world's invariants for every cell it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <cstdint>
#include <vector>

#include "world/world.h"

namespace corvane::testing {

inline uint64_t count_lava(const World& w) {
    return static_cast<uint64_t>(std::count(w.block_grid.begin(), w.block_grid.end(), uint8_t{Lava}));
}

inline CellPos cell_of(std::size_t i) {
    return CellPos{static_cast<int32_t>(i % 64), static_cast<int32_t>((i / 64) % 64), static_cast<int32_t>(i / 4096)};
}

// Snapshot a world, clear its dirty flags, let the operation run, then `verify`: the lava count
// equals the number of Lava cells, the outer layer is untouched, and the dirty regions are exactly
// those that mark_dirty_around names for the cells that differ from the snapshot.
class ChangeAudit {
public:
    explicit ChangeAudit(World& w) : world_(w), before_(w.block_grid) {
        EXPECT_EQ(w.lava_cell_count, count_lava(w)) << "lava count was already off before the operation";
        w.take_dirty_regions();
    }

    // Cells that differ from the snapshot, in cell_index order.
    std::vector<CellPos> changed_cells() const {
        std::vector<CellPos> cells;
        for (std::size_t i = 0; i < CELL_COUNT; ++i) {
            if (world_.block_grid[i] != before_[i]) cells.push_back(cell_of(i));
        }
        return cells;
    }

    void verify() const {
        EXPECT_EQ(world_.lava_cell_count, count_lava(world_));
        std::vector<uint8_t> expected(REGION_COUNT, 0);
        for (const CellPos& c : changed_cells()) {
            EXPECT_TRUE(is_interior(c.x, c.y, c.z)) << "outer cell changed: " << c.x << "," << c.y << "," << c.z;
            mark_dirty_around(expected, c.x, c.y, c.z);
        }
        EXPECT_EQ(world_.dirty_regions, expected);
    }

    const std::vector<uint8_t>& before() const { return before_; }

private:
    World& world_;
    std::vector<uint8_t> before_;
};

inline std::vector<int32_t> regions_of(const std::vector<uint8_t>& flags) {
    std::vector<int32_t> r;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) r.push_back(static_cast<int32_t>(i));
    return r;
}

// Deterministic pseudo-random cells for randomized comparisons (xorshift64).
class CellRandom {
public:
    explicit CellRandom(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }

private:
    uint64_t s_;
};

inline void set_grid(World& w, int32_t x, int32_t y, int32_t z, uint8_t v) {
    // Direct write for test setup, including the outer layer; keeps the lava count right.
    w.change_cell(x, y, z, v);
}

}  // namespace corvane::testing

namespace corvane {
inline std::ostream& operator<<(std::ostream& os, const CellPos& c) {
    return os << "(" << c.x << ", " << c.y << ", " << c.z << ")";
}
inline void PrintTo(const RaycastHit& h, std::ostream* os) {
    *os << "hit " << h.hit;
    if (h.place) *os << " place " << *h.place;
}
}  // namespace corvane
