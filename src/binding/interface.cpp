/*
 * Holds the table of engine functions that the binding calls through engine(). Start-up fills a
 * local table and publishes it only when no name is missing, so a failed attempt leaves the
 * previous state untouched. Start-up and shutdown both clear the caches of engine pointers, which
 * must not outlive the table they came from.
 */
#include "binding/interface.h"

#include "binding/object.h"
#include "binding/type_cache.h"

namespace corvane::binding {
namespace {

Interface g_interface;
bool g_ready = false;

template <class Fn>
void look_up(abi::GetProcAddress get_proc_address, const char* name, Fn& slot, std::vector<std::string>& missing) {
    abi::InterfaceFunctionPtr found = get_proc_address(name);
    if (found == nullptr) {
        // Records the miss and lets the lookups go on, so the caller gets the full list of missing
        // names.
        missing.emplace_back(name);
        return;
    }
    slot = reinterpret_cast<Fn>(found);
}

}  // namespace

const Interface& engine() { return g_interface; }

bool interface_ready() { return g_ready; }

std::vector<std::string> initialize_interface(abi::GetProcAddress get_proc_address, abi::LibraryPtr library) {
    Interface table;
    std::vector<std::string> missing;
#define CORVANE_LOOK_UP(name, type) look_up(get_proc_address, #name, table.name, missing);
    CORVANE_INTERFACE_FUNCTIONS(CORVANE_LOOK_UP)
#undef CORVANE_LOOK_UP
    if (!missing.empty()) {
        return missing;
    }
    table.library = library;
    g_interface = table;
    g_ready = true;
    reset_type_cache();
    reset_object_cache();
    return missing;
}

void shutdown_interface() {
    reset_type_cache();
    reset_object_cache();
    g_interface = Interface{};
    // From here on OpaqueValue destructors skip the engine's destructor.
    g_ready = false;
}

}  // namespace corvane::binding
