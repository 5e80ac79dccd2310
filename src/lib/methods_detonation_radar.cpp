// Detonation and the prospecting radar.
#include <cstdint>
#include <vector>

#include "lib/corvane_world.h"
#include "lib/engine_values.h"
#include "world/radar_fan.h"

namespace corvane_core {

using corvane::binding::PackedVector3Array;

Dictionary CorvaneWorld::detonate_at(int32_t x, int32_t y, int32_t z, int32_t radius) {
    const std::vector<corvane::CellPos> cells = world.detonate_at_cells(x, y, z, radius);
    std::vector<Vector3> corners;
    corners.reserve(cells.size());
    for (const corvane::CellPos& c : cells) corners.push_back(cell_corner(c));
    Dictionary d;
    // All three entries come from the same list, so they agree: no changed cells gives false, 0
    // and an empty array.
    d.set("changed", !cells.empty());
    d.set("changed_count", static_cast<int64_t>(static_cast<int32_t>(cells.size())));
    d.set("changed_cells", PackedVector3Array::copy_of(corners));
    return d;
}

// The look vector is first turned into a fan of directions, which the world then scans from the
// origin with the fixed range and step.
Dictionary CorvaneWorld::scan_prospecting_radar(Vector3 origin, Vector3 look_vector) const {
    const auto fan = corvane::radar_fan(to_vec3f(look_vector));
    const corvane::RadarResult r =
        world.scan_prospecting_radar(to_vec3f(origin), fan, corvane::RADAR_RANGE, corvane::RADAR_STEP);
    Dictionary d;
    d.set("found", r.found);
    d.set("value", static_cast<int64_t>(r.value));
    d.set("distance", r.distance);
    // Without a find these two keys are absent, so a script must test "found" before reading them;
    // "value" and "distance" are set either way. The position goes out as integers, unlike the
    // float corners of detonate_at.
    if (r.found) {
        d.set("position", cell_vector3i(r.position));
        d.set("block_type", static_cast<int64_t>(r.block_type));
    }
    return d;
}

}  // namespace corvane_core
