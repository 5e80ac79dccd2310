// Background mesh jobs: the start copies the world and hands it to a new thread; results are
// turned into engine values here, on the main thread, when the scripts take them.
#include <exception>
#include <optional>

#include "binding/errors.h"
#include "jobs/mesh_jobs.h"
#include "lib/corvane_world.h"
#include "lib/mesh_dictionary.h"

namespace corvane_core {

int64_t CorvaneWorld::start_region_mesh_job(int32_t region, int32_t player_team) {
    // Negative regions read as huge unsigned values: every region outside 0..63 starts nothing.
    if (static_cast<uint32_t>(region) >= corvane::REGION_COUNT) return 0;
    // The id is used up even when the thread cannot be started.
    const auto id = static_cast<int64_t>(next_job_id++);
    try {
        corvane::start_mesh_job(world, mesh_job_results, id, region, player_team);
    } catch (const std::exception& e) {
        // Printed here, once; the call boundary reports the failed call without printing again.
        corvane::binding::raise_error(e.what());
    }
    return id;
}

Dictionary CorvaneWorld::take_region_mesh_job_result() {
    std::optional<corvane::MeshJobResult> result = mesh_job_results->take();
    if (!result) return Dictionary();
    Dictionary render = mesh_to_dictionary(std::move(result->render));
    Dictionary collision = mesh_to_dictionary(std::move(result->collision));
    Dictionary d;
    d.set("job_id", result->job_id);
    d.set("region", static_cast<int64_t>(result->region));
    d.set("render", render);
    d.set("collision", collision);
    return d;
}

}  // namespace corvane_core
