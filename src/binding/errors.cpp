/*
 * Routes errors to the engine's printer or to standard error and keeps a raised error from being
 * printed twice. raise_error prints first and throws a RaisedError, so report_caught_error, called
 * later from a catch handler, prints only exceptions of other types.
 */
#include "binding/errors.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "binding/interface.h"
#include "binding/main_thread.h"

namespace corvane::binding {
namespace {
std::atomic<bool> g_reporter_installed{false};
}

void install_error_reporter() { g_reporter_installed.store(true, std::memory_order_release); }

void uninstall_error_reporter() { g_reporter_installed.store(false, std::memory_order_release); }

void report_error(std::string_view message, const std::source_location& where) {
    // Copied because a string_view may lack the terminating null that both printers below need.
    const std::string text(message);
    if (g_reporter_installed.load(std::memory_order_acquire) && interface_ready() && on_main_thread()) {
        engine().print_error(text.c_str(), where.function_name(), where.file_name(),
                             static_cast<int32_t>(where.line()), 0);
        return;
    }
    std::fprintf(stderr, "ERROR: %s\n   at: %s (%s:%u)\n", text.c_str(), where.function_name(), where.file_name(),
                 static_cast<unsigned>(where.line()));
    std::fflush(stderr);
}

const char* report_caught_error(const std::source_location& where) {
    try {
        // Rethrows the exception being handled to sort it by type; with none in flight this would
        // terminate the process.
        throw;
    } catch (const RaisedError& e) {
        // This handler must stay ahead of std::exception, a base of RaisedError that would
        // otherwise catch it and print it again.
        return e.what();
    } catch (const std::exception& e) {
        report_error(e.what(), where);
        return e.what();
    } catch (...) {
        report_error("unknown error", where);
        return "unknown error";
    }
}

void raise_error(const std::string& message, std::source_location where) {
    report_error(message, where);
    throw RaisedError(message);
}

}  // namespace corvane::binding
