#pragma once
// The call boundary's side of a failed method call: what it prints and what the engine receives.
#include <optional>
#include <stdexcept>
#include <string>

#include "binding/abi.h"

namespace corvane::binding {

// Call-error code reported to the engine for every failed variant call; none of the engine's own.
inline constexpr int32_t FAILED_CALL_ERROR = 1337;

// Names the call in failure reports: "Class::method()".
struct CallContext {
    const char* class_name;
    const char* method;
};

// A failure found by the call frame itself (argument count, argument decoding); printed by the
// call boundary, not when thrown.
class CallFailure : public std::runtime_error {
public:
    CallFailure(std::string reason, std::string cause = {})
        : std::runtime_error(reason), reason_(std::move(reason)), cause_(std::move(cause)) {}
    const std::string& reason() const { return reason_; }
    const std::string& cause() const { return cause_; }

private:
    std::string reason_;
    std::string cause_;
};

// The last failed call, kept for inspection; nothing in the library reads it back.
struct LastCallError {
    std::string class_name;
    std::string method;
    std::string reason;
    std::string cause;
};
std::optional<LastCallError> last_call_error();

// To be called from a catch-all handler at the call boundary: prints the failure once (unless the
// error was printed when raised), keeps it as the last call error, and for a variant call
// (`error` not null) writes 1337, 0, 0 into the engine's call-error record.
void fail_call(const CallContext& context, abi::CallError* error) noexcept;

}  // namespace corvane::binding
