#include "binding/call_failure.h"

#include <exception>
#include <source_location>

#include "binding/call_text.h"
#include "binding/errors.h"
#include "binding/main_thread.h"

namespace corvane::binding {
namespace {

// Touched on the main thread only.
std::optional<LastCallError> g_last_error;

struct Outcome {
    std::string reason;
    std::string cause;
    bool printed = false;
};

Outcome classify(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CallFailure& f) {
        return {f.reason(), f.cause(), false};
    } catch (...) {
        // Raised by code that does not report its errors itself: printed here, once.
        return {raised_error_reason(report_caught_error(std::source_location::current())), {}, true};
    }
}

}  // namespace

std::optional<LastCallError> last_call_error() { return g_last_error; }

void fail_call(const CallContext& context, abi::CallError* error) noexcept {
    if (error != nullptr) {
        error->error = FAILED_CALL_ERROR;
        error->argument = 0;
        error->expected = 0;
    }
    try {
        const Outcome outcome = classify(std::current_exception());
        if (!outcome.printed) {
            report_error(call_failure_text(context.class_name, context.method, outcome.reason, outcome.cause),
                         std::source_location::current());
        }
        if (on_main_thread()) {
            g_last_error = LastCallError{context.class_name, context.method, outcome.reason, outcome.cause};
        }
    } catch (...) {
        // Out of memory while reporting: the engine still gets the error code.
    }
}

}  // namespace corvane::binding
