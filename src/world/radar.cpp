#include <cmath>

#include "world/float_cell.h"
#include "world/world.h"

namespace corvane {

namespace {

// Samples per ray: ceil(max_distance / step) in single precision, saturated to the 64-bit range.
uint64_t sample_count(float max_distance, float step) {
    const float n = std::ceil(max_distance / step);
    if (!(n >= 0.0f)) {
        return 0;
    }
    if (n >= 18446744073709551616.0f) {  // 2^64
        return UINT64_MAX;
    }
    return static_cast<uint64_t>(n);
}

// True when no later sample on this axis can fall into an interior cell: the coordinate lies
// outside the interior and the next addition does not bring it closer (moving away, stuck, NaN).
bool axis_left_for_good(float p, float delta) {
    if (p >= 1.0f && p < static_cast<float>(WORLD_SIZE - 1)) {
        return false;
    }
    const float next = p + delta;
    return p < 1.0f ? !(next > p) : !(next < p);
}

int32_t find_value(uint8_t block) {
    if (block == Gem) return 1000;
    if (block == Gold) return 200;
    return 0;
}

}  // namespace

RadarResult World::scan_prospecting_radar(Vec3f origin, std::span<const Vec3f> directions, float max_distance,
                                          float step) const {
    RadarResult result;
    result.distance = max_distance;
    if (max_distance <= 0.0f || step <= 0.0f) {
        return result;
    }
    const uint64_t n = sample_count(max_distance, step);

    for (const Vec3f& d : directions) {
        const float delta[3] = {d.x * step, d.y * step, d.z * step};
        float p[3] = {origin.x, origin.y, origin.z};
        for (uint64_t i = 0; i < n; ++i) {
            const int32_t cx = floor_to_cell(p[0]);
            const int32_t cy = floor_to_cell(p[1]);
            const int32_t cz = floor_to_cell(p[2]);
            if (is_interior(cx, cy, cz)) {
                const uint8_t block = block_grid[cell_index(cx, cy, cz)];
                const int32_t value = find_value(block);
                if (value > 0) {
                    if (value > result.value) {
                        result.found = true;
                        result.position = CellPos{cx, cy, cz};
                        result.value = value;
                        result.block_type = block;
                    }
                    const float t = static_cast<float>(i) * step;
                    if (t < result.distance) {
                        result.distance = t;
                    }
                }
            }
            // Points are built by repeated addition, never as origin + i * step * d.
            const float next[3] = {p[0] + delta[0], p[1] + delta[1], p[2] + delta[2]};
            // The rest of the ray changes nothing once its point can no longer reach the interior,
            // or once the point stops moving (every later sample repeats this cell at a greater
            // distance). This bounds rays of huge sample counts.
            if ((next[0] == p[0] && next[1] == p[1] && next[2] == p[2]) ||
                axis_left_for_good(next[0], delta[0]) || axis_left_for_good(next[1], delta[1]) ||
                axis_left_for_good(next[2], delta[2])) {
                break;
            }
            p[0] = next[0];
            p[1] = next[1];
            p[2] = next[2];
        }
    }
    return result;
}

}  // namespace corvane
