#pragma once
// The one class the library registers with the engine. An instance owns its block world; the
// engine owns the instance (the class derives from RefCounted) and frees it with its last
// reference. The instance keeps no handle on its engine object.
//
// Every registered method is a member function here and is listed once in the method table
// (method_table.cpp), which drives registration and both call families. Each body lives in the
// methods_*.cpp file of its topic.
#include <cstdint>
#include <memory>

#include "binding/dictionary.h"
#include "binding/math_types.h"
#include "binding/packed_array.h"
#include "jobs/mesh_jobs.h"
#include "world/world.h"

namespace corvane_core {

using corvane::binding::Dictionary;
using corvane::binding::PackedByteArray;
using corvane::binding::PackedInt32Array;
using corvane::binding::Vector3;

class CorvaneWorld {
public:
    static constexpr const char* CLASS_NAME = "CorvaneWorld";
    static constexpr const char* PARENT_CLASS_NAME = "RefCounted";
    static constexpr const char* QUALIFIED_NAME = "corvane_core::CorvaneWorld";

    // Cells (methods_cells.cpp).
    void reset_empty(int32_t fill_type);
    bool load_blocks(const PackedByteArray& blocks);
    bool set_block(int32_t x, int32_t y, int32_t z, int32_t block_type);
    int32_t block_at(int32_t x, int32_t y, int32_t z) const;
    int32_t lava_count() const;
    PackedInt32Array take_dirty_regions();

    // Cave generation (methods_cave.cpp).
    bool generate_cave_map(bool include_lava, int32_t ore_factor, int32_t seed);

    // Lava step and virus mode (methods_lava.cpp).
    void set_corvane_virus(bool enabled);
    void do_lava_stuff();

    // Region meshes (methods_mesh.cpp).
    Dictionary build_region_debug_mesh(int32_t region) const;
    Dictionary build_region_collision_mesh(int32_t region, int32_t player_team) const;

    // Background mesh jobs (methods_jobs.cpp).
    int64_t start_region_mesh_job(int32_t region, int32_t player_team);
    Dictionary take_region_mesh_job_result();

    // Rays and tools (methods_tools.cpp).
    Dictionary raycast(Vector3 origin, Vector3 direction, float max_distance) const;
    Dictionary use_pickaxe(Vector3 origin, Vector3 direction, bool mine_lava, int32_t player_ore,
                           int32_t player_ore_max, int32_t player_weight, int32_t player_weight_max);
    Dictionary use_construction_gun(Vector3 origin, Vector3 direction, int32_t block_type, int32_t player_team,
                                    int32_t player_ore, int32_t player_ore_max, bool sandbox);

    // Detonation and the prospecting radar (methods_detonation_radar.cpp).
    Dictionary detonate_at(int32_t x, int32_t y, int32_t z, int32_t radius);
    Dictionary scan_prospecting_radar(Vector3 origin, Vector3 look_vector) const;

    // The instance record. Job threads hold handles of their own on the queue, so it outlives the
    // instance while a job still runs; each job works on its own copy of the world.
    corvane::World world;
    std::shared_ptr<corvane::MeshJobQueue> mesh_job_results = std::make_shared<corvane::MeshJobQueue>();
    uint64_t next_job_id = 1;  // id of the next mesh job; 0 never names a job
};

// Registers the class, then its methods in table order, then its constants (none).
void register_corvane_world();

}  // namespace corvane_core
