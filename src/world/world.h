#pragma once
// The block world: a 64^3 cell grid with its lava count, region dirty flags and behaviour flags,
// and every operation that reads or changes it. Engine-free.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "world/block_type.h"
#include "world/geometry.h"
#include "world/mesh_data.h"

namespace corvane {

inline constexpr int32_t WORLD_SIZE = 64;
inline constexpr int32_t REGION_SIZE = 16;
inline constexpr std::size_t CELL_COUNT = 262144;  // WORLD_SIZE^3
inline constexpr std::size_t REGION_COUNT = 64;    // (WORLD_SIZE / REGION_SIZE)^3

// Index of a cell with coordinates 0..63; x varies fastest.
constexpr std::size_t cell_index(int32_t x, int32_t y, int32_t z) {
    return static_cast<std::size_t>(x) + 64u * static_cast<std::size_t>(y) + 4096u * static_cast<std::size_t>(z);
}

// Region of a cell with coordinates 0..63.
constexpr int32_t region_index(int32_t x, int32_t y, int32_t z) {
    return x / REGION_SIZE + 4 * (y / REGION_SIZE) + 16 * (z / REGION_SIZE);
}

constexpr bool in_grid(int32_t v) { return v >= 0 && v < WORLD_SIZE; }
constexpr bool in_interior(int32_t v) { return v >= 1 && v <= WORLD_SIZE - 2; }
constexpr bool is_interior(int32_t x, int32_t y, int32_t z) {
    return in_interior(x) && in_interior(y) && in_interior(z);
}

// Marks the region of (x, y, z) and of each face neighbour inside the grid.
void mark_dirty_around(std::vector<uint8_t>& dirty_regions, int32_t x, int32_t y, int32_t z);

// Result of a ray cast that met a block.
struct RaycastHit {
    CellPos hit;                   // first non-empty interior cell on the ray
    std::optional<CellPos> place;  // last empty interior cell visited before it
    friend bool operator==(const RaycastHit&, const RaycastHit&) = default;
};

// Result of the pickaxe and of the construction gun.
struct ToolResult {
    std::optional<CellPos> hit;
    std::optional<CellPos> place;
    int32_t ore = 0;
    int32_t cash = 0;
    int32_t weight = 0;
    int32_t cost = 0;
    bool changed = false;
    uint8_t block_type = 0;
    friend bool operator==(const ToolResult&, const ToolResult&) = default;
};

// Result of a prospecting radar scan; position is meaningful only when found.
struct RadarResult {
    bool found = false;
    CellPos position;
    int32_t value = 0;
    float distance = 0.0f;
    uint8_t block_type = 0;
};

struct World {
    std::vector<uint8_t> block_grid = std::vector<uint8_t>(CELL_COUNT, 0);
    std::vector<uint8_t> dirty_regions = std::vector<uint8_t>(REGION_COUNT, 1);
    uint64_t lava_cell_count = 0;
    bool virus_enabled = false;
    bool lava_ignites_fuel = true;
    bool lava_hardens = true;
    bool lava_spreads_on_lava = false;

    // Cell access (interior only).
    uint8_t block_at(int32_t x, int32_t y, int32_t z) const;
    bool set_block(int32_t x, int32_t y, int32_t z, uint8_t block_type);
    void reset_empty(uint8_t fill_type);
    bool load_blocks(std::span<const uint8_t> blocks);
    std::vector<int32_t> take_dirty_regions();

    // Writes a cell of the grid that is known to lie inside it: lava-count rule, then dirty marking.
    // A write of the value already there changes nothing.
    void change_cell(int32_t x, int32_t y, int32_t z, uint8_t value);

    std::optional<RaycastHit> raycast(Vec3f origin, Vec3f direction, float max_distance) const;

    ToolResult use_pickaxe(Vec3f origin, Vec3f direction, bool mine_lava, uint32_t player_ore,
                           uint32_t player_ore_max, uint32_t player_weight, uint32_t player_weight_max);
    ToolResult use_construction_gun(Vec3f origin, Vec3f direction, uint8_t block_type, int32_t player_team,
                                    uint32_t player_ore, uint32_t player_ore_max, bool sandbox);

    std::vector<CellPos> detonate_at_cells(int32_t x, int32_t y, int32_t z, int32_t radius);
    uint64_t detonate_at(int32_t x, int32_t y, int32_t z, int32_t radius);

    RadarResult scan_prospecting_radar(Vec3f origin, std::span<const Vec3f> directions, float max_distance,
                                       float step) const;

    void do_lava_stuff();

    MeshData build_region_debug_mesh(int32_t region) const;
    MeshData build_region_collision_mesh(int32_t region, int32_t player_team) const;

    // Replaces every cell with a generated cave; throws when the generation fails, leaving the world as it was.
    bool generate_cave_map(bool include_lava, uint64_t ore_factor, int32_t seed);
};

}  // namespace corvane
