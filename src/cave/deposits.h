#pragma once
// What the cave system places besides tunnels: gold veins, gems, rock spheres and lava sources.
// Templates over the random source so tests can script the draws.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "cave/carving.h"
#include "cave/cave.h"
#include "cave/cave_common.h"

namespace corvane::cave {

// How many veins and gems a cave gets.
inline constexpr int GOLD_VEINS = 16;
inline constexpr int GEMS = 16;

namespace detail {
// A write the callers have already proven to lie inside the grid; checked all the same.
inline void set_cell(std::span<uint8_t> grid, int64_t n, int64_t x, int64_t y, int64_t d, uint8_t value) {
    if (x < 0 || y < 0 || d < 0 || x >= n || y >= n || d >= n) throw std::logic_error("cave cell outside the grid");
    grid[static_cast<size_t>(cave_index(x, y, d, n))] = value;
}

struct DrawnCell {
    int64_t x, y, d;
};

// x and y from next_range(0, size) (size itself on a float of 1.0), then trunc(tent_depth(size)),
// capped at size - 1 when asked.
template <class Rng>
DrawnCell draw_cell(Rng& rng, int64_t n, bool cap_depth) {
    const auto n32 = static_cast<int32_t>(n);
    DrawnCell c;
    c.x = rng.next_range(0, n32);
    c.y = rng.next_range(0, n32);
    c.d = trunc_coord(rng.tent_depth(static_cast<uint64_t>(n)));
    if (cap_depth && c.d > n - 1) c.d = n - 1;
    return c;
}
}  // namespace detail

// One straight vein of Gold: a length, a start column, a tent depth and a direction, then per
// step the cell at the position and (by one more draw) a face neighbour in +x, +y or +depth.
// Positions outside the grid write nothing but still draw.
template <class Rng>
void place_gold_vein(std::span<uint8_t> grid, uint64_t size, Rng& rng) {
    detail::check_grid(grid.size(), size, "vein grid");
    const auto n = static_cast<int64_t>(size);
    const auto n32 = static_cast<int32_t>(size);
    const float nf = static_cast<float>(size);
    const int32_t length = rng.next_range(n32 / 3, n32);
    const int32_t x = rng.next_range(0, n32);
    const int32_t y = rng.next_range(0, n32);
    const float d0 = rng.tent_depth(size);
    const float u1 = rng.next_float();
    const float u2 = rng.next_float();
    const float u3 = rng.next_float();
    const float t1 = (u1 * 2.0f) - 1.0f;
    const float t2 = (u2 * 2.0f) - 1.0f;
    const float t3 = (u3 * 2.0f) - 1.0f;
    const float sq = ((t1 * t1) + (t2 * t2)) + (t3 * t3);
    const float len = std::sqrt(sq);
    // A zero length gives NaN components: the vein then writes nothing.
    const float dir_x = t1 / len;
    const float dir_y = t2 / len;
    const float dir_d = t3 / len;

    auto inside = [nf](float v) { return v >= 0.0f && v < nf; };
    float px = static_cast<float>(x);
    float py = static_cast<float>(y);
    float pd = d0;
    for (int32_t i = 0; i < length; ++i) {
        px = px + dir_x;
        py = py + dir_y;
        pd = pd + dir_d;
        if (inside(px) && inside(py) && inside(pd)) {
            detail::set_cell(grid, n, trunc_coord(px), trunc_coord(py), trunc_coord(pd), GOLD);
        }
        const float k_f = rng.next_float() * 3.0f;
        const int32_t k = trunc_saturating(k_f);
        // k = 3 (a float of 1.0) adds no neighbour.
        const int ex = k == 0 ? 1 : 0;
        const int ey = k == 1 ? 1 : 0;
        const int ed = k == 2 ? 1 : 0;
        const float qx = px + static_cast<float>(ex);
        const float qy = py + static_cast<float>(ey);
        const float qd = pd + static_cast<float>(ed);
        if (inside(qx) && inside(qy) && inside(qd)) {
            detail::set_cell(grid, n, trunc_coord(px) + ex, trunc_coord(py) + ey, trunc_coord(pd) + ed, GOLD);
        }
    }
}

// One Gem cell at a drawn column and capped tent depth, addressed by its flat index alone
// (a coordinate of exactly size lands on the next row or layer). Throws GenerationError when
// that index lies beyond the last cell.
template <class Rng>
void place_gem(std::span<uint8_t> grid, uint64_t size, Rng& rng) {
    detail::check_grid(grid.size(), size, "gem grid");
    const auto n = static_cast<int64_t>(size);
    const auto [x, y, d] = detail::draw_cell(rng, n, true);
    const int64_t index = cave_index(x, y, d, n);
    if (index < 0 || index >= n * n * n) {
        throw GenerationError("gem at (" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(d) +
                              ") lies beyond the last cell of the cave");
    }
    grid[static_cast<size_t>(index)] = GEM;
}

// size..2*size solid Rock balls of radius 0..8 at drawn centres (a centre coordinate of size
// lies outside the grid; only the part inside is written). Returns the cells written.
template <class Rng>
uint64_t place_rock_spheres(std::span<uint8_t> grid, uint64_t size, Rng& rng) {
    detail::check_grid(grid.size(), size, "rock grid");
    const auto n = static_cast<int64_t>(size);
    const auto n32 = static_cast<int32_t>(size);
    const int32_t count = rng.next_range(n32, 2 * n32);
    uint64_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto [x, y, d] = detail::draw_cell(rng, n, true);
        const float g1 = rng.next_float();
        const float g2 = rng.next_float();
        const float g3 = rng.next_float();
        const float g4 = rng.next_float();
        const float sum = ((g1 + g2) + g3) + g4;
        const float mean = sum * 0.25f;
        const int64_t radius = trunc_coord(mean * 8.0f);
        written += detail::carve_ball(grid.data(), n, x, y, d, radius, ROCK);
    }
    return written;
}

// Up to size/16..size/2 lava sources within 4 * size^2 tries: a Rock cap on an Empty cell at a
// drawn column and tent depth, and Lava one layer below it. A try fails when the cap would lie
// in the last two layers or its cell is not Empty. Returns the number of sources placed.
template <class Rng>
int32_t place_lava_sources(std::span<uint8_t> grid, uint64_t size, Rng& rng) {
    detail::check_grid(grid.size(), size, "lava grid");
    const auto n = static_cast<int64_t>(size);
    const auto n32 = static_cast<int32_t>(size);
    const int32_t count = rng.next_range(n32 / 16, n32 / 2);
    const uint64_t tries = 4 * size * size;
    int32_t placed = 0;
    for (uint64_t t = 0; t < tries && placed < count; ++t) {
        const auto [x, y, d] = detail::draw_cell(rng, n, false);
        if (d + 1 >= n - 1) continue;
        // x, y <= n and d <= n - 3 keep both cells below n^3, even for a coordinate of n.
        const auto cap = static_cast<size_t>(cave_index(x, y, d, n));
        if (grid[cap] != EMPTY) continue;
        grid[cap] = ROCK;
        grid[cap + static_cast<size_t>(n * n)] = LAVA;
        ++placed;
    }
    return placed;
}

}  // namespace corvane::cave
