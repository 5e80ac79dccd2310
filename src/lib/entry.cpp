// The library's one exported function, named as entry_symbol in corvane_core.gdextension.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "binding/abi.h"
#include "binding/errors.h"
#include "binding/interface.h"
#include "binding/main_thread.h"
#include "lib/engine_version.h"
#include "lib/levels.h"

namespace abi = corvane::binding::abi;

namespace {

// The engine's error printing is not available yet.
void print_startup_error(const std::string& message) {
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    std::fflush(stderr);
}

// The order matters: the version check comes before initialize_interface, which needs a real
// get_proc_address. The engine's record is written last, so a refusal or an exception leaves it
// untouched.
abi::Bool start(abi::GetProcAddress get_proc_address, abi::LibraryPtr library, abi::Initialization* r_initialization) {
    if (r_initialization == nullptr) {
        print_startup_error("corvane_core: the engine passed no initialization record; not loading.");
        return 0;
    }
    if (auto refusal = corvane_core::check_engine_version(get_proc_address)) {
        print_startup_error(*refusal);
        return 0;
    }
    const std::vector<std::string> missing = corvane::binding::initialize_interface(get_proc_address, library);
    // All missing names go into one message, so a single run shows the whole gap.
    if (!missing.empty()) {
        std::string message = "corvane_core: the engine lacks interface functions the library needs:";
        for (const std::string& name : missing) {
            message += " " + name;
        }
        print_startup_error(message + "; not loading.");
        return 0;
    }
    corvane::binding::set_main_thread();
    corvane::binding::install_error_reporter();
    corvane_core::StartupRecord* record = corvane_core::create_startup_record();

    // With Scene as the minimum, the engine's first call may be for Scene; initialize_level then
    // runs the Core and Servers steps inside it.
    r_initialization->minimum_initialization_level = abi::INIT_SCENE;
    // The engine hands this pointer back to both callbacks. initialize_level does nothing unless
    // it is the record remembered by create_startup_record.
    r_initialization->userdata = record;
    r_initialization->initialize = &corvane_core::initialize_level;
    r_initialization->deinitialize = &corvane_core::deinitialize_level;
    return 1;
}

}  // namespace

// C linkage keeps the name unmangled and default visibility exports it, so the engine can find it
// by name.
extern "C" __attribute__((visibility("default"))) abi::Bool extension_init(abi::GetProcAddress get_proc_address,
                                                                            abi::LibraryPtr library,
                                                                            abi::Initialization* r_initialization) {
    // No exception may cross into the engine through this C entry, so each one ends here as a
    // printed message and a 0.
    try {
        return start(get_proc_address, library, r_initialization);
    } catch (const std::exception& e) {
        print_startup_error(std::string("corvane_core: start-up failed: ") + e.what());
    } catch (...) {
        print_startup_error("corvane_core: start-up failed");
    }
    // Reached only after an exception, whether or not start had already installed the reporter.
    corvane::binding::uninstall_error_reporter();
    corvane::binding::shutdown_interface();
    return 0;
}
