#include "cave/carving.h"

#include <array>
#include <cmath>
#include <cstring>

namespace corvane::cave::detail {
namespace {

// A ball is a list of x rows: the row at offset (dy, dz) from the centre covers dx in -half..half.
struct BallRow {
    int8_t dy;
    int8_t dz;
    int8_t half;
};

// Radii up to this use precomputed rows; larger ones compute their rows on the fly.
constexpr int TABLE_RADIUS = 16;

// Largest h >= 0 with h * h < rem, for rem >= 1.
constexpr int64_t half_width(int64_t rem) {
    int64_t h = 0;
    while ((h + 1) * (h + 1) < rem) ++h;
    return h;
}

constexpr size_t rows_of_radius(int r) {
    size_t count = 0;
    for (int dz = -r; dz <= r; ++dz)
        for (int dy = -r; dy <= r; ++dy)
            if (dy * dy + dz * dz < r * r) ++count;
    return count;
}

constexpr size_t total_rows() {
    size_t total = 0;
    for (int r = 0; r <= TABLE_RADIUS; ++r) total += rows_of_radius(r);
    return total;
}

struct BallTable {
    std::array<BallRow, total_rows()> rows{};
    std::array<uint32_t, TABLE_RADIUS + 2> first{};  // rows of radius r: first[r] .. first[r + 1]
    std::array<uint64_t, TABLE_RADIUS + 1> cells{};  // cells of the unclipped ball of radius r
};

constexpr BallTable make_ball_table() {
    BallTable t;
    size_t next = 0;
    for (int r = 0; r <= TABLE_RADIUS; ++r) {
        t.first[r] = static_cast<uint32_t>(next);
        for (int dz = -r; dz <= r; ++dz) {
            for (int dy = -r; dy <= r; ++dy) {
                const int rem = r * r - dy * dy - dz * dz;
                if (rem <= 0) continue;
                const auto half = static_cast<int8_t>(half_width(rem));
                t.rows[next++] = BallRow{static_cast<int8_t>(dy), static_cast<int8_t>(dz), half};
                t.cells[r] += static_cast<uint64_t>(2 * half + 1);
            }
        }
    }
    t.first[TABLE_RADIUS + 1] = static_cast<uint32_t>(next);
    return t;
}

constexpr BallTable BALLS = make_ball_table();

// Writes len >= 1 bytes of value at p with a few overlapping word stores (rows are short).
inline void fill_row(uint8_t* p, int64_t len, uint8_t value) {
    const uint64_t word = 0x0101010101010101ull * value;
    if (len >= 8) {
        for (int64_t i = 0; i + 8 < len; i += 8) std::memcpy(p + i, &word, 8);
        std::memcpy(p + len - 8, &word, 8);
    } else if (len >= 4) {
        const auto w = static_cast<uint32_t>(word);
        std::memcpy(p, &w, 4);
        std::memcpy(p + len - 4, &w, 4);
    } else if (len >= 2) {
        const auto w = static_cast<uint16_t>(word);
        std::memcpy(p, &w, 2);
        std::memcpy(p + len - 2, &w, 2);
    } else {
        *p = value;
    }
}

// Writes the part x - half .. x + half of row (y, z) that lies inside the grid; returns its length.
inline int64_t fill_clipped(uint8_t* grid, int64_t n, int64_t x, int64_t y, int64_t z, int64_t half, uint8_t value) {
    if (y < 0 || y >= n || z < 0 || z >= n) return 0;
    const int64_t x0 = x - half < 0 ? 0 : x - half;
    const int64_t x1 = x + half >= n ? n - 1 : x + half;
    if (x0 > x1) return 0;
    fill_row(grid + cave_index(x0, y, z, n), x1 - x0 + 1, value);
    return x1 - x0 + 1;
}

// Largest h >= 0 with h * h <= m, for 0 <= m < 2^62.
int64_t isqrt(int64_t m) {
    auto h = static_cast<int64_t>(std::sqrt(static_cast<double>(m)));
    while (h > 0 && h * h > m) --h;
    while ((h + 1) * (h + 1) <= m) ++h;
    return h;
}

}  // namespace

uint64_t carve_ball(uint8_t* grid, int64_t n, int64_t x, int64_t y, int64_t z, int64_t r, uint8_t value) {
    if (r <= 0 || n <= 0) return 0;
    // Offsets reach at most r - 1 along each axis (dx = r would need dx^2 < r^2).
    const int64_t reach = r - 1;
    if (x + reach < 0 || x - reach >= n || y + reach < 0 || y - reach >= n || z + reach < 0 || z - reach >= n) {
        return 0;
    }
    const int64_t n2 = n * n;
    if (r <= TABLE_RADIUS) {
        const BallRow* row = BALLS.rows.data() + BALLS.first[r];
        const BallRow* end = BALLS.rows.data() + BALLS.first[r + 1];
        const bool inside = x - reach >= 0 && x + reach < n && y - reach >= 0 && y + reach < n && z - reach >= 0 &&
                            z + reach < n;
        if (inside) {
            uint8_t* centre = grid + cave_index(x, y, z, n);
            for (; row != end; ++row) {
                fill_row(centre + row->dz * n2 + row->dy * n - row->half, 2 * int64_t{row->half} + 1, value);
            }
            return BALLS.cells[r];
        }
        uint64_t written = 0;
        for (; row != end; ++row) {
            written += static_cast<uint64_t>(fill_clipped(grid, n, x, y + row->dy, z + row->dz, row->half, value));
        }
        return written;
    }
    // Large radius: rows computed per (dy, dz), restricted to the grid's layers and rows.
    uint64_t written = 0;
    const int64_t rr = r * r;
    const int64_t dz0 = -reach > -z ? -reach : -z;
    const int64_t dz1 = reach < n - 1 - z ? reach : n - 1 - z;
    const int64_t dy0 = -reach > -y ? -reach : -y;
    const int64_t dy1 = reach < n - 1 - y ? reach : n - 1 - y;
    for (int64_t dz = dz0; dz <= dz1; ++dz) {
        for (int64_t dy = dy0; dy <= dy1; ++dy) {
            const int64_t rem = rr - dy * dy - dz * dz;
            if (rem <= 0) continue;
            written += static_cast<uint64_t>(fill_clipped(grid, n, x, y + dy, z + dz, isqrt(rem - 1), value));
        }
    }
    return written;
}

void check_grid(size_t grid_cells, uint64_t size, const char* what) {
    if (size > MAX_ADDRESSABLE_SIZE || grid_cells != cube_cells(size)) {
        throw std::invalid_argument(std::string(what) + " does not hold size^3 cells");
    }
}

}  // namespace corvane::cave::detail

namespace corvane::cave {

uint64_t carve_sphere(std::span<uint8_t> grid, int32_t x, int32_t y, int32_t depth, uint64_t size, int32_t radius,
                      uint8_t value) {
    detail::check_grid(grid.size(), size, "sphere grid");
    return detail::carve_ball(grid.data(), static_cast<int64_t>(size), x, y, depth, radius, value);
}

}  // namespace corvane::cave
