#pragma once
// Writing balls into a cave grid, and the random walkers that carve tunnels and lay ore with them.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "cave/cave.h"
#include "cave/cave_common.h"

namespace corvane::cave {

// Sets every grid cell (x + dx, y + dy, depth + dz) with dx^2 + dy^2 + dz^2 < radius^2 to value,
// where that cell lies inside the size^3 grid (cave order). The centre may lie outside; radius 0
// or less writes nothing. Returns the number of cells written. The grid must hold size^3 cells.
uint64_t carve_sphere(std::span<uint8_t> grid, int32_t x, int32_t y, int32_t depth, uint64_t size, int32_t radius,
                      uint8_t value);

namespace detail {
// carve_sphere on a grid already known to hold size^3 cells.
uint64_t carve_ball(uint8_t* grid, int64_t size, int64_t x, int64_t y, int64_t depth, int64_t radius, uint8_t value);
// Throws std::invalid_argument unless the size is addressable and the grid holds size^3 cells.
void check_grid(size_t grid_cells, uint64_t size, const char* what);
}  // namespace detail

enum class WalkEnd : uint8_t {
    NoCells,         // size 0: nothing drawn, nothing carved
    LeftGrid,        // a move left the grid with clamping off
    IterationsDone,  // all 4 * size^2 iterations ran
    ExitLimit,       // clamping on and size moves were clamped
};

struct WalkOutcome {
    WalkEnd end = WalkEnd::NoCells;
    uint64_t iterations = 0;     // iterations started; the walk drew 3 + 3 * iterations samples
    uint64_t exits = 0;          // clamped moves
    uint64_t balls = 0;          // balls carved
    uint64_t cells_written = 0;  // grid cells those balls wrote
};

// One walker: starts at a drawn cell and, for at most 4 * size^2 iterations, carves a ball of
// radius step + 1 with value, moves by a drawn step in -step..step per axis (step + 1 on a
// draw of 1.0) and, when the field value there is above the one it came from, carves there and
// moves once more by the same step. Leaving the grid (negative depth excepted, it is lifted to 0)
// ends the walk, or with clamping is clamped and counted; size such moves end a clamped walk.
// Reads only the field and writes the grid only through balls. Throws GenerationError when the
// drawn start addresses a field entry beyond the last cell (a coordinate of exactly size).
template <class Rng>
WalkOutcome random_walk_carve(std::span<uint8_t> grid, std::span<const float> field, uint64_t size, int32_t step,
                              uint8_t value, bool clamping, Rng& rng) {
    detail::check_grid(grid.size(), size, "walker grid");
    detail::check_grid(field.size(), size, "walker field");
    if (step < 0 || step == INT32_MAX) throw std::invalid_argument("walker step out of range");

    WalkOutcome out;
    if (size == 0) return out;
    const auto n = static_cast<int64_t>(size);
    const auto n32 = static_cast<int32_t>(size);
    int64_t x = rng.next_range(0, n32);
    int64_t y = rng.next_range(0, n32);
    int64_t d = rng.next_range(0, n32);
    if (d < n / 50) d = 0;
    if (cave_index(x, y, d, n) >= n * n * n) {
        throw GenerationError("walker start (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                              std::to_string(d) + ") lies beyond the last cell of a " + std::to_string(size) +
                              "^3 field");
    }

    const float* f = field.data();
    uint8_t* g = grid.data();
    const int64_t radius = int64_t{step} + 1;
    const uint64_t limit = 4 * size * size;

    auto carve = [&] {
        out.cells_written += detail::carve_ball(g, n, x, y, d, radius, value);
        ++out.balls;
    };
    // Moves by the step and applies the bounds rule; false when the walk ends.
    auto move = [&](int32_t dx, int32_t dy, int32_t dd) {
        x += dx;
        y += dy;
        d += dd;
        if (x < 0 || y < 0 || x >= n || y >= n || d >= n) {
            if (!clamping) return false;
            x = x < 0 ? 0 : (x >= n ? n - 1 : x);
            y = y < 0 ? 0 : (y >= n ? n - 1 : y);
            d = d < 0 ? 0 : (d >= n ? n - 1 : d);
            ++out.exits;
        } else if (d < 0) {
            d = 0;
        }
        return true;
    };

    for (uint64_t it = 0; it < limit; ++it) {
        ++out.iterations;
        const float here = f[cave_index(x, y, d, n)];
        carve();
        const int32_t dx = rng.next_range(-step, step + 1);
        const int32_t dy = rng.next_range(-step, step + 1);
        const int32_t dd = rng.next_range(-step, step + 1);
        bool stays = move(dx, dy, dd);
        // Where the field rises, carve there and repeat the step; that rise is not compared again.
        if (stays && f[cave_index(x, y, d, n)] > here) {
            carve();
            stays = move(dx, dy, dd);
        }
        if (!stays) {
            out.end = WalkEnd::LeftGrid;
            return out;
        }
        if (clamping && out.exits >= size) {
            out.end = WalkEnd::ExitLimit;
            return out;
        }
    }
    out.end = WalkEnd::IterationsDone;
    return out;
}

}  // namespace corvane::cave
