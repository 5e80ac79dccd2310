#pragma once
// Per-type functions of the engine (constructors, destructors, variant conversions, builtin
// methods), fetched on first use on the main thread and kept until the interface shuts down.
#include "binding/abi.h"

namespace corvane::binding {

enum class BuiltinMethod { Size, Resize };

// Each raises an error when the engine has no such function.
abi::PtrConstructor type_constructor(abi::VariantType type, int32_t index);
abi::VariantFromTypeConstructor variant_from_type(abi::VariantType type);
abi::TypeFromVariantConstructor variant_to_type(abi::VariantType type);
abi::PtrBuiltinMethod builtin_method(abi::VariantType type, BuiltinMethod method);

// Null for types that need no destruction.
abi::PtrDestructor type_destructor(abi::VariantType type);

void reset_type_cache();

}  // namespace corvane::binding
