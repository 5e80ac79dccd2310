#pragma once
// An engine Dictionary with String keys, filled in insertion order.
#include <string_view>

#include "binding/opaque_value.h"
#include "binding/variant.h"

namespace corvane::binding {

class Dictionary : public OpaqueValue<abi::DICTIONARY, abi::DICTIONARY_SIZE> {
public:
    Dictionary();  // a new empty, untyped dictionary

    // Sets the value under an engine String key; a new key goes to the end of the order.
    void set(std::string_view key, const Variant& value);

    template <class T>
    void set(std::string_view key, const T& value) {
        set(key, Variant(value));
    }
};

}  // namespace corvane::binding
