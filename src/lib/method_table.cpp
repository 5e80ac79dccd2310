// The registered methods of CorvaneWorld, in registration order. This table alone decides each
// method's name, parameter names, engine types and metadata (deduced from the member function),
// const flag and result, and it supplies both call entries of every method.
#include <array>

#include "binding/class_registration.h"
#include "binding/method_binding.h"
#include "lib/corvane_world.h"

namespace corvane_core {
namespace {

using corvane::binding::bind_method;
using corvane::binding::MethodDescription;

using W = CorvaneWorld;

// One row per method: its engine name, the member function, then its parameter names.
constexpr MethodDescription METHODS[] = {
    bind_method<"reset_empty", &W::reset_empty, "fill_type">(),
    bind_method<"load_blocks", &W::load_blocks, "blocks">(),
    bind_method<"generate_cave_map", &W::generate_cave_map, "include_lava", "ore_factor", "seed">(),
    bind_method<"set_corvane_virus", &W::set_corvane_virus, "enabled">(),
    bind_method<"set_block", &W::set_block, "x", "y", "z", "block_type">(),
    bind_method<"block_at", &W::block_at, "x", "y", "z">(),
    bind_method<"lava_count", &W::lava_count>(),
    bind_method<"take_dirty_regions", &W::take_dirty_regions>(),
    bind_method<"build_region_debug_mesh", &W::build_region_debug_mesh, "region">(),
    bind_method<"build_region_collision_mesh", &W::build_region_collision_mesh, "region", "player_team">(),
    bind_method<"start_region_mesh_job", &W::start_region_mesh_job, "region", "player_team">(),
    bind_method<"take_region_mesh_job_result", &W::take_region_mesh_job_result>(),
    bind_method<"raycast", &W::raycast, "origin", "direction", "max_distance">(),
    bind_method<"scan_prospecting_radar", &W::scan_prospecting_radar, "origin", "look_vector">(),
    bind_method<"use_pickaxe", &W::use_pickaxe, "origin", "direction", "mine_lava", "player_ore", "player_ore_max",
                "player_weight", "player_weight_max">(),
    bind_method<"use_construction_gun", &W::use_construction_gun, "origin", "direction", "block_type", "player_team",
                "player_ore", "player_ore_max", "sandbox">(),
    bind_method<"detonate_at", &W::detonate_at, "x", "y", "z", "radius">(),
    bind_method<"do_lava_stuff", &W::do_lava_stuff>(),
};
static_assert(std::size(METHODS) == 18);

void register_methods() {
    for (const MethodDescription& method : METHODS) {
        corvane::binding::register_method(W::CLASS_NAME, method);
    }
}

// The class has no integer constants.
void register_constants() {}

}  // namespace

void register_corvane_world() {
    using Callbacks = corvane::binding::ClassCallbacks<W>;
    corvane::binding::register_class({
        .name = W::CLASS_NAME,
        .parent = W::PARENT_CLASS_NAME,
        .level = corvane::binding::abi::INIT_CORE,
        .is_virtual = false,
        .is_abstract = false,
        .is_exposed = true,
        .is_runtime = false,  // a tool class: it also runs inside the editor
        .create = &Callbacks::create,
        .free = &Callbacks::free,
        .recreate = &Callbacks::recreate,
        .get_virtual = &Callbacks::get_virtual,
        .reference = &Callbacks::reference,
        .unreference = &Callbacks::unreference,
    });
    register_methods();
    register_constants();
}

}  // namespace corvane_core
