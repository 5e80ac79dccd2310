#include "lib/levels.h"

#include <exception>
#include <source_location>
#include <string>

#include "binding/abi.h"
#include "binding/class_registration.h"
#include "binding/engine_refusal.h"
#include "binding/engine_string.h"
#include "binding/errors.h"
#include "binding/interface.h"
#include "binding/main_thread.h"
#include "binding/object.h"
#include "jobs/mesh_jobs.h"
#include "lib/corvane_world.h"

namespace corvane_core {
namespace {

namespace abi = corvane::binding::abi;
namespace binding = corvane::binding;

constexpr abi::Int IS_EDITOR_HINT_HASH = 36873697;
constexpr abi::Int HAS_FEATURE_HASH = 3927539163;

StartupRecord* g_startup = nullptr;

bool engine_is_editor() {
    const abi::ObjectPtr engine = binding::engine_singleton("Engine");
    const abi::MethodBindPtr method = binding::engine_method_bind("Engine", "is_editor_hint", IS_EDITOR_HINT_HASH);
    abi::Bool result = 0;
    binding::call_method_bind(method, engine, {}, &result);
    return result != 0;
}

bool os_has_feature(abi::ObjectPtr os, abi::MethodBindPtr has_feature, const char* tag) {
    const binding::String tag_name(tag);
    abi::Bool result = 0;
    binding::call_method_bind(has_feature, os, {tag_name.ptr()}, &result);
    return result != 0;
}

// The engine calls every level on its main thread. The Core step registers engine values, so it
// takes its calling thread as the main thread too: were extension_init called on another thread,
// registration would otherwise be refused before the Servers step fixes the thread.
void core_step(StartupRecord& record) {
    binding::set_main_thread();
    record.editor_hint = engine_is_editor();
    register_corvane_world();
}

// From here on engine values are checked against the thread that initializes the servers.
void servers_step() { binding::set_main_thread(); }

// Refused for good: in such an engine every value has other sizes than the library's, so no
// method may run from here on.
[[noreturn]] void refuse_for_good(const std::string& why) {
    binding::refuse_engine(why);
    binding::raise_error(why);
}

// The library needs single-precision floats: its vectors and colours are copied into engine
// arrays bytewise.
void scene_step() {
    const abi::ObjectPtr os = binding::engine_singleton("OS");
    const abi::MethodBindPtr has_feature = binding::engine_method_bind("OS", "has_feature", HAS_FEATURE_HASH);
    const bool single = os_has_feature(os, has_feature, "single");
    const bool is_double = os_has_feature(os, has_feature, "double");
    if (is_double && !single) {
        refuse_for_good("corvane_core needs a single-precision engine, but this engine is a double-precision "
                        "build; CorvaneWorld cannot work with it");
    }
    if (single == is_double) {
        refuse_for_good(std::string("invalid engine configuration: the engine reports the features \"single\" = ") +
                        (single ? "true" : "false") + " and \"double\" = " + (is_double ? "true" : "false"));
    }
}

void run_step(StartupRecord& record, int32_t level) {
    switch (level) {
        case abi::INIT_CORE:
            core_step(record);
            break;
        case abi::INIT_SERVERS:
            servers_step();
            break;
        case abi::INIT_SCENE:
            scene_step();
            break;
        default:
            break;  // no classes at the Editor level
    }
}

void unregister_level(int32_t level) noexcept {
    if (!binding::interface_ready()) {
        return;
    }
    try {
        binding::unregister_classes(static_cast<abi::InitializationLevel>(level));
    } catch (...) {
        binding::report_caught_error(std::source_location::current());
    }
}

// The Core level's deinitialization after its classes are unregistered.
void finish_core(StartupRecord* record) noexcept {
    if (record != nullptr) {
        record->core_step_done = false;
        delete record;
        g_startup = nullptr;
    }
    binding::uninstall_error_reporter();
    binding::shutdown_interface();
    // No job thread may outlive the library's code once the engine unloads it.
    corvane::wait_for_running_mesh_jobs();
}

}  // namespace

StartupRecord* create_startup_record() {
    g_startup = new StartupRecord{};
    return g_startup;
}

void initialize_level(void* userdata, int32_t level) noexcept {
    auto* record = static_cast<StartupRecord*>(userdata);
    if (record == nullptr || record != g_startup || level < abi::INIT_CORE || level >= abi::INIT_MAX) {
        return;
    }
    try {
        if (level == abi::INIT_CORE) {
            record->core_step_done = true;
        }
        if (level == abi::INIT_SCENE && !record->core_step_done) {
            record->core_step_done = true;
            record->core_ran_in_scene_call = true;
            run_step(*record, abi::INIT_CORE);
            run_step(*record, abi::INIT_SERVERS);
        }
        run_step(*record, level);
    } catch (...) {
        binding::report_caught_error(std::source_location::current());
    }
}

void deinitialize_level(void* userdata, int32_t level) noexcept {
    if (level < abi::INIT_CORE || level >= abi::INIT_MAX) {
        return;
    }
    auto* record = static_cast<StartupRecord*>(userdata);
    if (record != g_startup) {
        record = nullptr;  // a record already freed
    }
    const bool also_core = level == abi::INIT_SCENE && record != nullptr && record->core_ran_in_scene_call;
    unregister_level(level);
    if (also_core) {
        unregister_level(abi::INIT_CORE);
    }
    if (level == abi::INIT_CORE || also_core) {
        finish_core(record);
    }
}

}  // namespace corvane_core
