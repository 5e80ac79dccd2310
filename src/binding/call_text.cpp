/*
 * Builds the failure texts from plain values; call_failure_text joins a reason and an optional
 * cause produced by the other functions into the final report.
 */
#include "binding/call_text.h"

namespace corvane::binding {

std::string argument_count_reason(std::size_t expected, int64_t received) {
    std::string text = "function has " + std::to_string(expected) + " parameter";
    // Everything but 1 takes the plural, including 0: "0 parameters, but received 1 argument".
    if (expected != 1) {
        text += 's';
    }
    text += ", but received " + std::to_string(received) + " argument";
    if (received != 1) {
        text += 's';
    }
    return text;
}

std::string parameter_reason(std::size_t index, std::string_view name, std::string_view type) {
    return "parameter #" + std::to_string(index) + " (" + std::string(name) + ": " + std::string(type) +
           ") could not be converted";
}

std::string type_mismatch_cause(std::string_view from, std::string_view to) {
    return "the engine does not convert " + std::string(from) + " to " + std::string(to);
}

std::string int32_range_cause(int64_t value) {
    // The value arrives as int64_t so that an out-of-range number such as 2147483648 is printed
    // unchanged.
    return "integer " + std::to_string(value) + " is outside the int32 range -2147483648..2147483647";
}

std::string raised_error_reason(std::string_view message) { return "error raised in the call: " + std::string(message); }

std::string call_failure_text(std::string_view class_name, std::string_view method, std::string_view reason,
                              std::string_view cause) {
    std::string text = "call to " + std::string(class_name) + "::" + std::string(method) + "() failed\n    Reason: ";
    text += reason;
    // An empty cause means there is none, and the text then ends with the reason.
    if (!cause.empty()) {
        text += "\n  Source: ";
        text += cause;
    }
    return text;
}

}  // namespace corvane::binding
