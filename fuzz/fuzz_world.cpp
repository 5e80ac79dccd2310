// Fuzz target over the block world: the input decodes into a bounded sequence of world
// operations with extreme arguments; after each one the world's invariants are checked against
// a snapshot taken before it.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz_values.h"
#include "fuzz_world_support.h"
#include "world/world.h"

namespace {

using namespace corvane;
using fuzz::fail;

constexpr int MAX_OPERATIONS = 32;
// Radar samples per ray above which the decoder keeps every ray moving (see radar_operation).
constexpr uint64_t RADAR_FREE_SAMPLES = 4096;
constexpr float RADAR_MIN_MOVE = 0.05f;

// The whole-grid scans of the checks run after every operation; they are kept out of the
// sanitizer and coverage instrumentation so that the checks do not dominate the run time.
#define FUZZ_PLAIN __attribute__((no_sanitize("address", "undefined", "coverage")))

FUZZ_PLAIN uint64_t count_lava(const World& w) {
    const uint8_t* g = w.block_grid.data();
    uint64_t n = 0;
    for (std::size_t i = 0; i < CELL_COUNT; ++i) n += g[i] == Lava;
    return n;
}

FUZZ_PLAIN std::vector<std::size_t> changed_cells(const uint8_t* a, const uint8_t* b) {
    std::vector<std::size_t> cells;
    for (std::size_t i = 0; i < CELL_COUNT; i += 64) {
        if (std::memcmp(a + i, b + i, 64) == 0) continue;
        for (std::size_t j = i; j < i + 64; ++j)
            if (a[j] != b[j]) cells.push_back(j);
    }
    return cells;
}

CellPos cell_of(std::size_t i) {
    return CellPos{static_cast<int32_t>(i % 64), static_cast<int32_t>((i / 64) % 64), static_cast<int32_t>(i / 4096)};
}

// The flags `dirty` plus every region that mark_dirty_around names for one of the cells.
FUZZ_PLAIN std::vector<uint8_t> dirty_after(const std::vector<uint8_t>& dirty, const std::vector<std::size_t>& cells) {
    std::vector<uint8_t> expected = dirty;
    std::size_t set = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), uint8_t{1}));
    for (std::size_t k = 0; k < cells.size() && set < REGION_COUNT; ++k) {
        const CellPos c = cell_of(cells[k]);
        mark_dirty_around(expected, c.x, c.y, c.z);
        if ((k & 63) == 63) set = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), uint8_t{1}));
    }
    return expected;
}

bool adjacent(const CellPos& a, const CellPos& b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z) == 1;
}

// What an operation may do to the world beyond the common rules.
enum class Writes { Nothing, Interior, Anything, ClearsDirty, SetsAllDirty };

// The world as it was before one operation, and the checks of what the operation left.
struct Snapshot {
    std::vector<uint8_t>& grid;
    std::vector<uint8_t> dirty;
    uint64_t lava;
    bool flags[4];

    // The grid copy reuses one buffer: large allocations are slow under AddressSanitizer.
    explicit Snapshot(const World& w)
        : grid(grid_buffer()), dirty(w.dirty_regions), lava(w.lava_cell_count),
          flags{w.virus_enabled, w.lava_ignites_fuel, w.lava_hardens, w.lava_spreads_on_lava} {
        grid = w.block_grid;
    }
    static std::vector<uint8_t>& grid_buffer() {
        static std::vector<uint8_t> buffer(CELL_COUNT);
        return buffer;
    }

    std::vector<std::size_t> changed(const World& w) const {
        if (std::memcmp(grid.data(), w.block_grid.data(), CELL_COUNT) == 0) return {};
        return changed_cells(grid.data(), w.block_grid.data());
    }

    // The common invariants; returns the changed cells for the operation's own checks.
    std::vector<std::size_t> check(const World& w, Writes writes) const {
        FUZZ_CHECK(w.block_grid.size() == CELL_COUNT);
        FUZZ_CHECK(w.dirty_regions.size() == REGION_COUNT);
        FUZZ_CHECK(w.lava_cell_count == count_lava(w));
        FUZZ_CHECK(w.virus_enabled == flags[0] && w.lava_ignites_fuel == flags[1] && w.lava_hardens == flags[2] &&
                   w.lava_spreads_on_lava == flags[3]);
        for (uint8_t d : w.dirty_regions) FUZZ_CHECK(d == 0 || d == 1);
        const std::vector<std::size_t> cells = changed(w);
        if (writes == Writes::Nothing) FUZZ_CHECK(cells.empty());
        if (writes == Writes::Interior || writes == Writes::Nothing) {
            for (std::size_t i : cells) {
                const CellPos c = cell_of(i);
                if (!is_interior(c.x, c.y, c.z)) fail("an outer-layer cell changed");
            }
        }
        // Dirty flags: exactly the earlier ones plus every region mark_dirty_around names for a
        // changed cell, except for the two operations that set or clear them wholesale.
        const std::vector<uint8_t> expected = dirty_after(dirty, cells);
        if (writes == Writes::SetsAllDirty) {
            for (uint8_t d : w.dirty_regions) FUZZ_CHECK(d == 1);
        } else if (writes == Writes::ClearsDirty) {
            for (uint8_t d : w.dirty_regions) FUZZ_CHECK(d == 0);
        } else if (expected != w.dirty_regions) {
            fail("dirty flags differ from those of the changed cells");
        }
        return cells;
    }
};

void check_mesh(const MeshData& m, int32_t region) {
    const std::size_t n = m.vertices.size();
    FUZZ_CHECK(m.normals.size() == n && m.uvs.size() == n && m.colors.size() == n && m.shade_colors.size() == n &&
               m.texture_ids.size() == n);
    FUZZ_CHECK(n % 4 == 0);
    FUZZ_CHECK(m.indices.size() == n / 4 * 6);
    if (static_cast<uint32_t>(region) >= REGION_COUNT) {
        FUZZ_CHECK(m.empty() && n == 0);
        return;
    }
    for (std::size_t q = 0; q < n / 4; ++q) {
        const int32_t b = static_cast<int32_t>(4 * q);
        const int32_t want[6] = {b, b + 2, b + 1, b, b + 3, b + 2};
        for (int k = 0; k < 6; ++k) FUZZ_CHECK(m.indices[6 * q + k] == want[k]);
    }
    for (int32_t i : m.indices) FUZZ_CHECK(i >= 0 && static_cast<std::size_t>(i) < n);
    for (int32_t t : m.texture_ids) FUZZ_CHECK(t >= 0 && t <= 255);
    // Every vertex lies on the region's box (faces sit on cell corners inside it).
    const float x0 = 16.0f * static_cast<float>(region % 4), y0 = 16.0f * static_cast<float>((region / 4) % 4),
                z0 = 16.0f * static_cast<float>(region / 16);
    for (const Vec3f& v : m.vertices) {
        FUZZ_CHECK(v.x >= x0 && v.x <= x0 + 16.0f && v.y >= y0 && v.y <= y0 + 16.0f && v.z >= z0 && v.z <= z0 + 16.0f);
    }
}

Vec3f origin(FuzzedDataProvider& in) {
    return Vec3f{fuzz::origin_component(in), fuzz::origin_component(in), fuzz::origin_component(in)};
}
Vec3f direction(FuzzedDataProvider& in) {
    return Vec3f{fuzz::direction_component(in), fuzz::direction_component(in), fuzz::direction_component(in)};
}
int32_t coordinate(FuzzedDataProvider& in) { return fuzz::edgy_int(in, -1, 64); }
uint8_t cell_byte(FuzzedDataProvider& in) {
    // Every byte value is possible; the ones with rules come up more often.
    return in.ConsumeBool() ? in.ConsumeIntegral<uint8_t>() : in.ConsumeIntegralInRange<uint8_t>(0, 21);
}
uint32_t amount(FuzzedDataProvider& in) {
    static constexpr uint32_t SPECIAL[] = {0, 1, 9, 10, 19, 20, 21, 45, 50, 99, 100, 1000, 0x7FFFFFFFu, 0xFFFFFFFFu};
    return in.ConsumeBool() ? fuzz::pick(in, SPECIAL) : in.ConsumeIntegral<uint32_t>();
}

void check_ray_hit(const World& w, const RaycastHit& h) {
    FUZZ_CHECK(is_interior(h.hit.x, h.hit.y, h.hit.z));
    FUZZ_CHECK(w.block_at(h.hit.x, h.hit.y, h.hit.z) != Empty);
    if (h.place) {
        FUZZ_CHECK(is_interior(h.place->x, h.place->y, h.place->z));
        FUZZ_CHECK(w.block_at(h.place->x, h.place->y, h.place->z) == Empty);
        FUZZ_CHECK(adjacent(*h.place, h.hit));
    }
}

// Bytes for load_blocks: wrong lengths, or a full grid made from the current cells with a few
// edits, one fill byte, or a seeded mix of a small palette (the outer layer included).
const std::vector<uint8_t>& block_array(FuzzedDataProvider& in, const World& w) {
    static std::vector<uint8_t> b;
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: {
            static constexpr std::size_t WRONG[] = {0, 1, CELL_COUNT - 1, CELL_COUNT + 1, 4096};
            b.assign(fuzz::pick(in, WRONG), cell_byte(in));
            return b;
        }
        case 1: b.assign(CELL_COUNT, cell_byte(in)); return b;
        case 2:
        case 3: {
            b = w.block_grid;
            const int edits = in.ConsumeIntegralInRange<int>(0, 64);
            for (int e = 0; e < edits; ++e) b[in.ConsumeIntegralInRange<std::size_t>(0, CELL_COUNT - 1)] = cell_byte(in);
            return b;
        }
        default: {
            uint8_t palette[8];
            const int colours = in.ConsumeIntegralInRange<int>(1, 8);
            for (int c = 0; c < colours; ++c) palette[c] = cell_byte(in);
            uint64_t s = in.ConsumeIntegral<uint64_t>() | 1u;
            b.resize(CELL_COUNT);
            for (uint8_t& v : b) {
                s ^= s << 13;
                s ^= s >> 7;
                s ^= s << 17;
                v = palette[s % static_cast<uint64_t>(colours)];
            }
            return b;
        }
    }
}

// A box of one byte, written cell by cell through set_block (corners may lie outside the
// interior): builds the structures that the other operations react to.
void paint_box(FuzzedDataProvider& in, World& w) {
    const int32_t x = coordinate(in), y = coordinate(in), z = coordinate(in);
    const int32_t sx = in.ConsumeIntegralInRange<int32_t>(1, 12), sy = in.ConsumeIntegralInRange<int32_t>(1, 12),
                  sz = in.ConsumeIntegralInRange<int32_t>(1, 12);
    const uint8_t b = cell_byte(in);
    const Snapshot before(w);
    for (int64_t i = x; i < int64_t{x} + sx; ++i)
        for (int64_t j = y; j < int64_t{y} + sy; ++j)
            for (int64_t k = z; k < int64_t{z} + sz; ++k) {
                const bool inside = is_interior(static_cast<int32_t>(i), static_cast<int32_t>(j), static_cast<int32_t>(k));
                // Coordinates past the 32-bit range are skipped: they are not valid arguments.
                if (i > INT32_MAX || j > INT32_MAX || k > INT32_MAX) continue;
                const bool ok = w.set_block(static_cast<int32_t>(i), static_cast<int32_t>(j), static_cast<int32_t>(k), b);
                FUZZ_CHECK(ok == inside);
                if (inside) FUZZ_CHECK(w.block_at(static_cast<int32_t>(i), static_cast<int32_t>(j), static_cast<int32_t>(k)) == b);
            }
    before.check(w, Writes::Interior);
}

// A small structure that the rules react to, written through set_block near a chosen cell:
// lava under basalt over an empty column, lava ringed by fuel, a line of charges in soil,
// gold and gems behind rock, gates between soil, or a lava pool on a rock floor.
void structure(FuzzedDataProvider& in, World& w) {
    struct Cell {
        int32_t dx, dy, dz;
        uint8_t b;
    };
    std::vector<Cell> cells;
    const int kind = in.ConsumeIntegralInRange<int>(0, 5);
    const int32_t n = in.ConsumeIntegralInRange<int32_t>(1, 8);
    switch (kind) {
        case 0:
            cells = {{0, 1, 0, Basalt}, {0, 0, 0, Lava}, {0, -1, 0, Lava}, {0, -2, 0, Empty}, {0, -3, 0, Rock}};
            break;
        case 1:
            cells = {{0, 0, 0, Lava}, {-1, 0, 0, Fuel}, {1, 0, 0, Fuel}, {0, 0, -1, Fuel}, {0, 0, 1, Fuel},
                     {0, 1, 0, Fuel}, {0, -1, 0, Fuel}};
            break;
        case 2:
            for (int32_t i = 0; i < n; ++i) {
                cells.push_back({i, 0, 0, Explosive});
                cells.push_back({i, 1, 0, Soil});
                cells.push_back({i, 0, 1, static_cast<uint8_t>(i % 2 ? Lava : Gold)});
            }
            break;
        case 3:
            for (int32_t i = 0; i < n; ++i) cells.push_back({i, 0, 0, static_cast<uint8_t>(i % 3 == 0 ? Gem : i % 3 == 1 ? Gold : Rock)});
            break;
        case 4:
            cells = {{0, 0, 0, Soil}, {1, 0, 0, Team1Gate}, {2, 0, 0, Soil}, {1, 1, 0, Team2Gate}, {1, -1, 0, Lava}};
            break;
        default:
            for (int32_t i = -n; i <= n; ++i)
                for (int32_t k = -n; k <= n; ++k) {
                    cells.push_back({i, -1, k, Rock});
                    if ((i + k) % 3 == 0) cells.push_back({i, 0, k, Lava});
                }
            break;
    }
    const int32_t x = in.ConsumeIntegralInRange<int32_t>(0, 63), y = in.ConsumeIntegralInRange<int32_t>(0, 63),
                  z = in.ConsumeIntegralInRange<int32_t>(0, 63);
    const Snapshot before(w);
    for (const Cell& c : cells) {
        const int32_t cx = x + c.dx, cy = y + c.dy, cz = z + c.dz;
        FUZZ_CHECK(w.set_block(cx, cy, cz, c.b) == is_interior(cx, cy, cz));
    }
    before.check(w, Writes::Interior);
}

void detonation(FuzzedDataProvider& in, World& w) {
    const int32_t x = coordinate(in), y = coordinate(in), z = coordinate(in);
    const int32_t radius = static_cast<int32_t>(fuzz::radius_within_budget(w, fuzz::edgy_int(in, -3, 8)));
    static World copy;
    copy = w;
    const Snapshot before(w);
    const bool was_charge = is_interior(x, y, z) && w.block_at(x, y, z) == Explosive;
    const std::vector<CellPos> list = w.detonate_at_cells(x, y, z, radius);
    const std::vector<std::size_t> cells = before.check(w, Writes::Interior);
    FUZZ_CHECK(list.empty() == !was_charge);
    if (was_charge) FUZZ_CHECK(list.front() == (CellPos{x, y, z}));
    // The list names every changed cell exactly once, and each of them is Empty now.
    FUZZ_CHECK(list.size() == cells.size());
    std::vector<std::size_t> listed;
    for (const CellPos& c : list) {
        FUZZ_CHECK(is_interior(c.x, c.y, c.z));
        FUZZ_CHECK(w.block_at(c.x, c.y, c.z) == Empty);
        listed.push_back(cell_index(c.x, c.y, c.z));
    }
    std::sort(listed.begin(), listed.end());
    FUZZ_CHECK(listed == cells);
    // The counting form does the same to the world.
    FUZZ_CHECK(copy.detonate_at(x, y, z, radius) == list.size());
    FUZZ_CHECK(copy.block_grid == w.block_grid && copy.dirty_regions == w.dirty_regions &&
               copy.lava_cell_count == w.lava_cell_count);
}

void radar(FuzzedDataProvider& in, const World& w) {
    Vec3f o = origin(in);
    const float max_distance = fuzz::distance_value(in);
    const float step = fuzz::distance_value(in);
    std::vector<Vec3f> dirs(in.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (Vec3f& d : dirs) d = direction(in);
    // Many samples per ray (a tiny step, an infinite range) are fine as long as every ray keeps
    // moving: then it leaves the grid within a few thousand samples. Only for such scans the
    // decoder brings far finite origins near and lifts per-sample moves below RADAR_MIN_MOVE.
    const float quotient = std::ceil(max_distance / step);
    const bool many = max_distance > 0.0f && step > 0.0f && !(quotient <= static_cast<float>(RADAR_FREE_SAMPLES));
    if (many) {
        for (float* c : {&o.x, &o.y, &o.z})
            if (std::isfinite(*c)) *c = std::clamp(*c, -160.0f, 224.0f);
        for (Vec3f& d : dirs)
            for (float* c : {&d.x, &d.y, &d.z}) {
                const float move = *c * step;
                if (std::isfinite(move) && move != 0.0f && std::fabs(move) < RADAR_MIN_MOVE)
                    *c = std::copysign(RADAR_MIN_MOVE / step, *c);
            }
    }
    const Snapshot before(w);
    const RadarResult r = w.scan_prospecting_radar(o, dirs, max_distance, step);
    before.check(w, Writes::Nothing);
    if (r.found) {
        FUZZ_CHECK(is_interior(r.position.x, r.position.y, r.position.z));
        const uint8_t b = w.block_at(r.position.x, r.position.y, r.position.z);
        FUZZ_CHECK(b == r.block_type);
        FUZZ_CHECK((b == Gem && r.value == 1000) || (b == Gold && r.value == 200));
        FUZZ_CHECK(r.distance >= 0.0f && !(r.distance > max_distance));
    } else {
        FUZZ_CHECK(r.value == 0 && r.block_type == 0);
        FUZZ_CHECK(std::memcmp(&r.distance, &max_distance, sizeof(float)) == 0);
    }
}

void lava_step(FuzzedDataProvider& in, World& w) {
    w.virus_enabled = in.ConsumeBool();
    const Snapshot before(w);
    w.do_lava_stuff();
    for (std::size_t i : before.check(w, Writes::Interior)) {
        const uint8_t a = before.grid[i], b = w.block_grid[i];
        if (w.virus_enabled) {
            FUZZ_CHECK(a == Empty && b == Lava);
        } else {
            FUZZ_CHECK(((a == Empty || a == Fuel) && b == Lava) || (a == Lava && b == Basalt));
        }
    }
}

void one_operation(FuzzedDataProvider& in, World& w) {
    // Half of the operations start on drained dirty flags, where a missing mark shows.
    if (in.ConsumeBool()) w.take_dirty_regions();
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
        case 0: {
            const int32_t x = coordinate(in), y = coordinate(in), z = coordinate(in);
            const uint8_t b = cell_byte(in);
            const Snapshot before(w);
            const bool ok = w.set_block(x, y, z, b);
            FUZZ_CHECK(ok == is_interior(x, y, z));
            if (ok) FUZZ_CHECK(w.block_at(x, y, z) == b);
            FUZZ_CHECK(before.check(w, Writes::Interior).size() <= 1);
            break;
        }
        case 1: paint_box(in, w); break;
        case 14:
        case 15: structure(in, w); break;
        case 2: {
            const uint8_t b = cell_byte(in);
            const Snapshot before(w);
            w.reset_empty(b);
            before.check(w, Writes::SetsAllDirty);
            FUZZ_CHECK(std::all_of(w.block_grid.begin(), w.block_grid.end(), [&](uint8_t c) { return c == b; }));
            break;
        }
        case 3: {
            const std::vector<uint8_t>& bytes = block_array(in, w);
            const Snapshot before(w);
            const bool ok = w.load_blocks(bytes);
            FUZZ_CHECK(ok == (bytes.size() == CELL_COUNT));
            if (ok) FUZZ_CHECK(w.block_grid == bytes);
            before.check(w, ok ? Writes::Anything : Writes::Nothing);
            break;
        }
        case 4: {
            const Vec3f o = origin(in), d = direction(in);
            const float max_distance = fuzz::distance_value(in);
            const Snapshot before(w);
            const std::optional<RaycastHit> h = w.raycast(o, d, max_distance);
            before.check(w, Writes::Nothing);
            if (h) {
                FUZZ_CHECK(max_distance > 0.0f);
                check_ray_hit(w, *h);
            }
            break;
        }
        case 5: {
            const Vec3f o = origin(in), d = direction(in);
            const bool mine_lava = in.ConsumeBool();
            const uint32_t ore = amount(in), ore_max = amount(in), weight = amount(in), weight_max = amount(in);
            const std::optional<RaycastHit> aim = w.raycast(o, d, 2.0f);
            const Snapshot before(w);
            const ToolResult r = w.use_pickaxe(o, d, mine_lava, ore, ore_max, weight, weight_max);
            const std::vector<std::size_t> cells = before.check(w, Writes::Interior);
            FUZZ_CHECK(r.hit.has_value() == aim.has_value());
            FUZZ_CHECK(r.cost == 0 && r.ore >= 0 && r.ore <= 20);
            FUZZ_CHECK(r.cash == 0 || r.cash == 100 || r.cash == 1000);
            FUZZ_CHECK(r.weight == 0 || r.weight == 1);
            FUZZ_CHECK(cells.size() == (r.changed ? 1u : 0u));
            if (aim) {
                FUZZ_CHECK(*r.hit == aim->hit && r.place == aim->place);
                FUZZ_CHECK(r.block_type == before.grid[cell_index(aim->hit.x, aim->hit.y, aim->hit.z)]);
                if (r.changed) FUZZ_CHECK(cells[0] == cell_index(r.hit->x, r.hit->y, r.hit->z) && w.block_at(r.hit->x, r.hit->y, r.hit->z) == Empty);
            } else {
                FUZZ_CHECK(r == ToolResult{});
            }
            break;
        }
        case 6: {
            const Vec3f o = origin(in), d = direction(in);
            const uint8_t b = cell_byte(in);
            const int32_t team = fuzz::edgy_int(in, -1, 3);
            const uint32_t ore = amount(in), ore_max = amount(in);
            const bool sandbox = in.ConsumeBool();
            const std::optional<RaycastHit> aim = w.raycast(o, d, 6.0f);
            const Snapshot before(w);
            const ToolResult r = w.use_construction_gun(o, d, b, team, ore, ore_max, sandbox);
            const std::vector<std::size_t> cells = before.check(w, Writes::Interior);
            FUZZ_CHECK(r.ore == 0 && r.cash == 0 && r.weight == 0);
            FUZZ_CHECK(cells.size() <= 1);
            if (!r.changed) FUZZ_CHECK(cells.empty());
            if (aim) {
                FUZZ_CHECK(*r.hit == aim->hit && r.place == aim->place && r.block_type == b);
                FUZZ_CHECK(r.cost >= 0 && r.cost <= 1000);
                if (r.changed) {
                    FUZZ_CHECK(r.place.has_value() && static_cast<uint32_t>(r.cost) <= ore);
                    FUZZ_CHECK(w.block_at(r.place->x, r.place->y, r.place->z) == b);
                    FUZZ_CHECK(cells.size() == (b == Empty ? 0u : 1u));
                }
            } else {
                FUZZ_CHECK(r == ToolResult{});
            }
            break;
        }
        case 7: detonation(in, w); break;
        case 8: radar(in, w); break;
        case 9: lava_step(in, w); break;
        case 10:
        case 11: {
            const int32_t region = fuzz::edgy_int(in, -1, 64);
            const bool collision = in.ConsumeBool();
            const int32_t team = fuzz::edgy_int(in, -1, 3);
            const Snapshot before(w);
            const MeshData m = collision ? w.build_region_collision_mesh(region, team) : w.build_region_debug_mesh(region);
            before.check(w, Writes::Nothing);
            check_mesh(m, region);
            break;
        }
        case 12: {
            const Snapshot before(w);
            const std::vector<int32_t> regions = w.take_dirty_regions();
            before.check(w, Writes::ClearsDirty);
            std::vector<int32_t> expected;
            for (std::size_t r = 0; r < REGION_COUNT; ++r)
                if (before.dirty[r]) expected.push_back(static_cast<int32_t>(r));
            FUZZ_CHECK(regions == expected);
            break;
        }
        default: {
            // Cell reads anywhere.
            const int32_t x = coordinate(in), y = coordinate(in), z = coordinate(in);
            const uint8_t b = w.block_at(x, y, z);
            FUZZ_CHECK(is_interior(x, y, z) ? b == w.block_grid[cell_index(x, y, z)] : b == 0);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // One world, brought back to the state of a new one for every input.
    static World w;
    fuzz::reset_to_new(w);
    for (int op = 0; op < MAX_OPERATIONS && in.remaining_bytes() > 0; ++op) one_operation(in, w);
    return 0;
}
