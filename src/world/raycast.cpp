#include <cmath>
#include <limits>

#include "world/float_cell.h"
#include "world/world.h"

namespace corvane {

namespace {

constexpr float FLOAT_EPSILON = 1.1920929e-7f;  // 2^-23
constexpr float INF = std::numeric_limits<float>::infinity();

}  // namespace

// Walks the cells that the ray enters, in order, and returns the first non-empty interior cell
// with the last empty interior cell visited before it.
std::optional<RaycastHit> World::raycast(Vec3f origin, Vec3f direction, float max_distance) const {
    if (!(max_distance > 0.0f)) {
        return std::nullopt;
    }
    const float length =
        std::sqrt((direction.x * direction.x + direction.y * direction.y) + direction.z * direction.z);
    if (length <= FLOAT_EPSILON) {
        return std::nullopt;
    }
    const float o[3] = {origin.x, origin.y, origin.z};
    const float u[3] = {direction.x / length, direction.y / length, direction.z / length};

    int32_t cell[3];
    int32_t step[3];
    float boundary[3];  // distance from the origin to the next face on each axis
    float crossing[3];  // distance between two faces on each axis
    for (int a = 0; a < 3; ++a) {
        cell[a] = floor_to_cell(o[a]);
        step[a] = u[a] > 0.0f ? 1 : -1;
        if (std::fabs(u[a]) <= FLOAT_EPSILON) {
            boundary[a] = INF;
            crossing[a] = INF;
        } else {
            const float face = u[a] > 0.0f ? static_cast<float>(cell[a]) + 1.0f : static_cast<float>(cell[a]);
            boundary[a] = (face - o[a]) / u[a];
            crossing[a] = 1.0f / std::fabs(u[a]);
        }
    }

    std::optional<CellPos> place;
    for (;;) {
        if (is_interior(cell[0], cell[1], cell[2])) {
            const CellPos here{cell[0], cell[1], cell[2]};
            if (block_grid[cell_index(cell[0], cell[1], cell[2])] != Empty) {
                return RaycastHit{here, place};
            }
            place = here;
        }
        // A coordinate outside the interior that only moves further out (or not at all) on its axis
        // means no later cell can be interior. Stopping here also keeps the cell coordinates from
        // stepping past the 32-bit range.
        for (int a = 0; a < 3; ++a) {
            if ((cell[a] < 1 && step[a] < 0) || (cell[a] > WORLD_SIZE - 2 && step[a] > 0)) {
                return std::nullopt;
            }
        }
        int k;
        if (boundary[0] <= boundary[1] && boundary[0] <= boundary[2]) {
            k = 0;
        } else if (boundary[1] <= boundary[2]) {
            k = 1;
        } else {
            k = 2;
        }
        if (boundary[k] > max_distance) {
            return std::nullopt;
        }
        cell[k] += step[k];
        const float before = boundary[k];
        boundary[k] = before + crossing[k];
        if (std::isnan(before)) {
            return std::nullopt;
        }
        if (boundary[k] == before) {
            // The boundary distance no longer grows (too large for the crossing length to register,
            // or infinite): every later choice is this axis again, so the walk is a straight line
            // along it. Skip the cells before the interior; they are passed over anyway.
            const int p = (k + 1) % 3;
            const int q = (k + 2) % 3;
            if (!in_interior(cell[p]) || !in_interior(cell[q])) {
                return std::nullopt;
            }
            if (step[k] > 0 && cell[k] < 1) {
                cell[k] = 1;
            } else if (step[k] < 0 && cell[k] > WORLD_SIZE - 2) {
                cell[k] = WORLD_SIZE - 2;
            }
        }
    }
}

}  // namespace corvane
