#pragma once
// Engine String and StringName values made from UTF-8 text.
#include <string_view>

#include "binding/opaque_value.h"

namespace corvane::binding {

class StringName : public OpaqueValue<abi::STRING_NAME, abi::STRING_NAME_SIZE> {
public:
    StringName();  // the empty name
    explicit StringName(const char* utf8);
};

class String : public OpaqueValue<abi::STRING, abi::STRING_SIZE> {
public:
    String();  // the empty string
    explicit String(std::string_view utf8);
};

}  // namespace corvane::binding
