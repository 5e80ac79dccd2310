#pragma once
// Texts of failed method calls. Engine-free.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::binding {

// "function has N parameter(s), but received M argument(s)".
std::string argument_count_reason(std::size_t expected, int64_t received);

// Reason of an argument that failed to decode: position from 0, name and engine type.
std::string parameter_reason(std::size_t index, std::string_view name, std::string_view type);

// Cause of an argument whose engine type does not convert strictly to the parameter type.
std::string type_mismatch_cause(std::string_view from, std::string_view to);

// Cause of an engine integer outside the signed 32-bit range.
std::string int32_range_cause(int64_t value);

// Reason of a call that failed on an error raised inside it (already printed when raised).
std::string raised_error_reason(std::string_view message);

// The printed failure: a line naming "Class::method()", the reason, and the cause when there is one.
std::string call_failure_text(std::string_view class_name, std::string_view method, std::string_view reason,
                              std::string_view cause);

}  // namespace corvane::binding
