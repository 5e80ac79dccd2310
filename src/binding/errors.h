#pragma once
// The process-wide error reporter and the error that the library raises inside a call.
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::binding {

// From now on errors on the main thread go through the engine's error printing; before, and on
// every other thread, they go to standard error.
void install_error_reporter();
void uninstall_error_reporter();

// Prints one error with its source location, once.
void report_error(std::string_view message, const std::source_location& where);

// For catch handlers: prints the error being handled at `where`, unless it was printed when
// raised, and returns its message (valid until the handler ends).
const char* report_caught_error(const std::source_location& where);

// An error that has already been printed by the reporter when it was raised.
class RaisedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prints `message` through the reporter, then throws it as a RaisedError.
[[noreturn]] void raise_error(const std::string& message,
                              std::source_location where = std::source_location::current());

}  // namespace corvane::binding
