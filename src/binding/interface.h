#pragma once
// The engine interface functions that the library uses (abi.h lists them), looked up once by
// name at start-up.
#include <string>
#include <vector>

#include "binding/abi.h"

namespace corvane::binding {

struct Interface {
    abi::LibraryPtr library = nullptr;

#define CORVANE_INTERFACE_MEMBER(name, type) abi::fn::name* name = nullptr;
    CORVANE_INTERFACE_FUNCTIONS(CORVANE_INTERFACE_MEMBER)
#undef CORVANE_INTERFACE_MEMBER
};

// The process-wide interface; every field is null until `initialize_interface` succeeds and
// again after `shutdown_interface`.
const Interface& engine();
bool interface_ready();

// Looks up every function by name. On success keeps the table and the library handle and
// returns an empty list; otherwise keeps nothing and returns the names that were missing.
std::vector<std::string> initialize_interface(abi::GetProcAddress get_proc_address, abi::LibraryPtr library);

// Forgets the table and every per-type function cached from the engine.
void shutdown_interface();

}  // namespace corvane::binding
