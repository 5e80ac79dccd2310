/*
 * Builds engine strings from UTF-8 text in raw storage, which counts as live, and so gets
 * destroyed, only once the engine's constructor has returned.
 */
#include "binding/engine_string.h"

namespace corvane::binding {

StringName::StringName() = default;

StringName::StringName(const char* utf8) : OpaqueValue(Uninitialized{}) {
    engine().string_name_new_with_utf8_chars(ptr(), utf8);
    mark_live();
}

String::String() = default;

String::String(std::string_view utf8) : OpaqueValue(Uninitialized{}) {
    // The explicit length means the view needs no terminating null.
    engine().string_new_with_utf8_chars_and_len2(ptr(), utf8.data(), static_cast<abi::Int>(utf8.size()));
    mark_live();
}

}  // namespace corvane::binding
