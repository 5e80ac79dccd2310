/*
 * Remembers one thread's id and compares callers with it, so that use of engine values on another
 * thread raises an error.
 */
#include "binding/main_thread.h"

#include <atomic>
#include <string>
#include <thread>

#include "binding/errors.h"

namespace corvane::binding {
namespace {
std::atomic<std::thread::id> g_main_thread{};
}

void set_main_thread() { g_main_thread.store(std::this_thread::get_id(), std::memory_order_release); }

// Until set_main_thread runs, the stored id is the default one, which matches no running thread,
// so this returns false everywhere.
bool on_main_thread() { return g_main_thread.load(std::memory_order_acquire) == std::this_thread::get_id(); }

void ensure_main_thread(const char* what, std::source_location where) {
    if (!on_main_thread()) {
        raise_error(std::string("engine value ") + what + " used off the engine's main thread", where);
    }
}

}  // namespace corvane::binding
