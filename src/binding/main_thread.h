#pragma once
// The engine's main thread: engine values are made and read there only.
#include <source_location>

namespace corvane::binding {

// Takes the calling thread as the engine's main thread.
void set_main_thread();
bool on_main_thread();

// Raises an error (see errors.h) when called off the main thread; `what` names the engine value.
void ensure_main_thread(const char* what, std::source_location where = std::source_location::current());

}  // namespace corvane::binding
