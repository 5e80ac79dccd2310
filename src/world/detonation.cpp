#include <algorithm>
#include <initializer_list>

#include "world/world.h"

namespace corvane {

namespace {

// One bit per block type, bit t for type t.
constexpr uint32_t block_mask(std::initializer_list<BlockType> types) {
    uint32_t mask = 0;
    for (const BlockType t : types) {
        mask |= uint32_t{1} << t;
    }
    return mask;
}

// The block types that a blast turns into Empty; Gold, Gem, the walls, the panels and
// Indestructible withstand it, Explosive chains instead, and higher values are never destroyed.
constexpr uint32_t DESTROYED_TYPES = block_mask({Soil, Ore, Rock, Timber, Foliage, Fuel, Basalt, Team1Brick,
                                                 Team2Brick, Breakable, Lava, Team1Gate, Team2Gate});

// Largest offset on one axis that can reach the interior from an interior cell.
constexpr int32_t MAX_REACH = WORLD_SIZE - 3;

bool destroyed_by_blast(uint8_t block) { return block <= Team2Gate && ((DESTROYED_TYPES >> block) & 1u) != 0; }

// Largest m with m * m <= rem, capped at MAX_REACH (no row is longer than that anyway).
int32_t row_half_length(int64_t rem) {
    if (rem >= int64_t{MAX_REACH} * MAX_REACH) {
        return MAX_REACH;
    }
    int32_t m = 0;
    while (int64_t{m + 1} * (m + 1) <= rem) {
        ++m;
    }
    return m;
}

// A blast still running: its charge, its clipped offset ranges and the next offset to handle.
// Offsets run dx outermost, then dy, then dz; each offset range is clipped to the offsets that
// reach the interior, and each dz row to the offsets inside the sphere. Skipped offsets have no
// effect, so the order of the handled ones is that of the full ranges, and the work of a blast
// does not grow with the radius.
struct OpenBlast {
    int32_t cx, cy, cz;
    int32_t lo[3], hi[3];
    int32_t dx, dy;
    int32_t dz, dz_end;  // next dz of the current row and the row's last dz
    bool done = false;

    OpenBlast(int32_t x, int32_t y, int32_t z, int32_t r, int64_t r2) : cx(x), cy(y), cz(z) {
        const int32_t c[3] = {x, y, z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::max(-r, 1 - c[a]);
            hi[a] = std::min(r, WORLD_SIZE - 2 - c[a]);
        }
        dx = lo[0];
        dy = lo[1];
        start_row(r2);
    }

    void start_row(int64_t r2) {
        const int64_t rem = r2 - int64_t{dx} * dx - int64_t{dy} * dy;
        if (rem < 0) {
            dz = 1;
            dz_end = 0;
            return;
        }
        const int32_t m = row_half_length(rem);
        dz = std::max(lo[2], -m);
        dz_end = std::min(hi[2], m);
    }

    void next_row(int64_t r2) {
        if (++dy > hi[1]) {
            dy = lo[1];
            if (++dx > hi[0]) {
                done = true;
                return;
            }
        }
        start_row(r2);
    }
};

}  // namespace

std::vector<CellPos> World::detonate_at_cells(int32_t x, int32_t y, int32_t z, int32_t radius) {
    std::vector<CellPos> changed;
    if (!is_interior(x, y, z) || block_grid[cell_index(x, y, z)] != Explosive) {
        return changed;
    }
    const int32_t r = radius > 0 ? radius : 0;
    const int64_t r2 = int64_t{r} * int64_t{r};

    // Chained charges live on an explicit stack of open blasts, never in nested calls, so a chain
    // of any length cannot exhaust the call stack. A charge is emptied before its blast is pushed,
    // so it is never met again.
    std::vector<OpenBlast> blasts;
    {
        // The first blast's clipped box bounds what it can change: reserve that much at once
        // instead of growing a large list step by step.
        const OpenBlast first(x, y, z, r, r2);
        std::size_t box = 1;
        for (int a = 0; a < 3; ++a) {
            box *= static_cast<std::size_t>(first.hi[a] - first.lo[a] + 1);
        }
        changed.reserve(box);
    }
    auto open_blast = [&](int32_t bx, int32_t by, int32_t bz) {
        change_cell(bx, by, bz, Empty);
        changed.push_back(CellPos{bx, by, bz});
        blasts.emplace_back(bx, by, bz, r, r2);
    };
    open_blast(x, y, z);

    while (!blasts.empty()) {
        OpenBlast& top = blasts.back();
        if (top.done) {
            blasts.pop_back();
            continue;
        }
        const int32_t tx = top.cx + top.dx;
        const int32_t ty = top.cy + top.dy;
        bool chained = false;
        while (top.dz <= top.dz_end) {
            const int32_t tz = top.cz + top.dz;
            ++top.dz;
            const uint8_t block = block_grid[cell_index(tx, ty, tz)];
            if (destroyed_by_blast(block)) {
                change_cell(tx, ty, tz, Empty);
                changed.push_back(CellPos{tx, ty, tz});
            } else if (block == Explosive) {
                // The new blast runs to its end first; this one resumes after the offset that met it.
                open_blast(tx, ty, tz);  // invalidates `top`
                chained = true;
                break;
            }
        }
        if (!chained) {
            top.next_row(r2);
        }
    }
    return changed;
}

uint64_t World::detonate_at(int32_t x, int32_t y, int32_t z, int32_t radius) {
    return detonate_at_cells(x, y, z, radius).size();
}

}  // namespace corvane
