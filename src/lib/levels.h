#pragma once
// The initialization and deinitialization callbacks handed to the engine by extension_init.
#include <cstdint>

namespace corvane_core {

// Owned by the library from extension_init until the Core level is deinitialized.
struct StartupRecord {
    bool core_step_done = false;
    // The engine's first initialize call was for Scene, so the Core step ran inside it; the
    // engine will then not deinitialize Core either, and the Scene deinitialization does it.
    bool core_ran_in_scene_call = false;
    bool editor_hint = false;
};

// A new start-up record, remembered as the current one.
StartupRecord* create_startup_record();

void initialize_level(void* userdata, int32_t level) noexcept;
void deinitialize_level(void* userdata, int32_t level) noexcept;

}  // namespace corvane_core
