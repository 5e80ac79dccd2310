// Background mesh jobs.
#include "lib/corvane_world.h"

namespace corvane_core {

// PLACEHOLDER: not yet implemented; starts nothing and returns 0.
int64_t CorvaneWorld::start_region_mesh_job(int32_t /*region*/, int32_t /*player_team*/) { return 0; }

// PLACEHOLDER: not yet implemented; returns an empty dictionary.
Dictionary CorvaneWorld::take_region_mesh_job_result() { return Dictionary(); }

}  // namespace corvane_core
