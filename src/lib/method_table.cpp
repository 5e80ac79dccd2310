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

template <std::size_t N>
using Names = std::array<const char*, N>;

constexpr Names<0> NO_PARAMETERS{};
constexpr Names<1> FILL_TYPE{"fill_type"};
constexpr Names<1> BLOCKS{"blocks"};
constexpr Names<3> CAVE{"include_lava", "ore_factor", "seed"};
constexpr Names<1> ENABLED{"enabled"};
constexpr Names<4> CELL_AND_TYPE{"x", "y", "z", "block_type"};
constexpr Names<3> CELL{"x", "y", "z"};
constexpr Names<1> REGION{"region"};
constexpr Names<2> REGION_AND_TEAM{"region", "player_team"};
constexpr Names<3> RAY{"origin", "direction", "max_distance"};
constexpr Names<2> RADAR{"origin", "look_vector"};
constexpr Names<7> PICKAXE{"origin",         "direction",     "mine_lava",        "player_ore",
                           "player_ore_max", "player_weight", "player_weight_max"};
constexpr Names<7> CONSTRUCTION_GUN{"origin",     "direction",      "block_type", "player_team",
                                    "player_ore", "player_ore_max", "sandbox"};
constexpr Names<4> DETONATION{"x", "y", "z", "radius"};

using W = CorvaneWorld;

constexpr MethodDescription METHODS[] = {
    bind_method<"reset_empty", &W::reset_empty, FILL_TYPE>(),
    bind_method<"load_blocks", &W::load_blocks, BLOCKS>(),
    bind_method<"generate_cave_map", &W::generate_cave_map, CAVE>(),
    bind_method<"set_corvane_virus", &W::set_corvane_virus, ENABLED>(),
    bind_method<"set_block", &W::set_block, CELL_AND_TYPE>(),
    bind_method<"block_at", &W::block_at, CELL>(),
    bind_method<"lava_count", &W::lava_count, NO_PARAMETERS>(),
    bind_method<"take_dirty_regions", &W::take_dirty_regions, NO_PARAMETERS>(),
    bind_method<"build_region_debug_mesh", &W::build_region_debug_mesh, REGION>(),
    bind_method<"build_region_collision_mesh", &W::build_region_collision_mesh, REGION_AND_TEAM>(),
    bind_method<"start_region_mesh_job", &W::start_region_mesh_job, REGION_AND_TEAM>(),
    bind_method<"take_region_mesh_job_result", &W::take_region_mesh_job_result, NO_PARAMETERS>(),
    bind_method<"raycast", &W::raycast, RAY>(),
    bind_method<"scan_prospecting_radar", &W::scan_prospecting_radar, RADAR>(),
    bind_method<"use_pickaxe", &W::use_pickaxe, PICKAXE>(),
    bind_method<"use_construction_gun", &W::use_construction_gun, CONSTRUCTION_GUN>(),
    bind_method<"detonate_at", &W::detonate_at, DETONATION>(),
    bind_method<"do_lava_stuff", &W::do_lava_stuff, NO_PARAMETERS>(),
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
