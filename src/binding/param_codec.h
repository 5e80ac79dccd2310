#pragma once
// Conversion of method parameters and results between engine values and native values, for the
// two call families: variant calls (engine Variants) and pointer calls (native engine encoding:
// int as int64, float as double, bool as one byte, Vector3 as three floats, engine values as is).
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "binding/call_failure.h"
#include "binding/call_text.h"
#include "binding/dictionary.h"
#include "binding/math_types.h"
#include "binding/packed_array.h"
#include "binding/type_names.h"
#include "binding/variant.h"

namespace corvane::binding {

// Rounds an engine float to the nearest 32-bit float; beyond the 32-bit range it becomes
// infinite, NaN stays NaN.
float narrow_to_float(double value);

// Fails the argument when the engine integer lies outside int32.
int32_t checked_int32(int64_t value, std::size_t index, const char* name);

// Decodes a variant argument whose native form is a plain value of engine type `Type`.
template <abi::VariantType Type, class Raw>
Raw decode_plain_variant(abi::ConstVariantPtr variant, std::size_t index, const char* name) {
    Raw raw{};
    if (!convert_variant_strict(variant, Type, &raw)) {
        throw CallFailure(parameter_reason(index, name, type_name(Type)),
                          type_mismatch_cause(type_name(variant_type_of(variant)), type_name(Type)));
    }
    return raw;
}

template <class Raw>
Raw read_native(abi::ConstTypePtr slot) {
    Raw raw;
    std::memcpy(&raw, slot, sizeof(Raw));
    return raw;
}

template <class Raw>
void write_native(abi::TypePtr slot, const Raw& raw) {
    std::memcpy(slot, &raw, sizeof(Raw));
}

template <class T>
struct Param;

// A parameter passed as a plain value: the engine type `Type` read into `Raw` (from a variant by
// the strict rule, or from the pointer-call slot), then finished into the native form.
template <abi::VariantType Type, abi::ArgumentMetadata Metadata, class Raw, auto Finish>
struct PlainParam {
    static constexpr abi::VariantType TYPE = Type;
    static constexpr abi::ArgumentMetadata METADATA = Metadata;
    static auto from_variant(abi::ConstVariantPtr v, std::size_t index, const char* name) {
        return Finish(decode_plain_variant<Type, Raw>(v, index, name), index, name);
    }
    static auto from_native(abi::ConstTypePtr p, std::size_t index, const char* name) {
        return Finish(read_native<Raw>(p), index, name);
    }
};

inline float finish_float(double raw, std::size_t, const char*) { return narrow_to_float(raw); }
inline bool finish_bool(abi::Bool raw, std::size_t, const char*) { return raw != 0; }
inline Vector3 finish_vector3(Vector3 raw, std::size_t, const char*) { return raw; }

template <>
struct Param<int32_t> : PlainParam<abi::INT, abi::METADATA_INT_IS_INT32, int64_t, &checked_int32> {};
template <>
struct Param<float> : PlainParam<abi::FLOAT, abi::METADATA_REAL_IS_FLOAT, double, &finish_float> {};
template <>
struct Param<bool> : PlainParam<abi::BOOL, abi::METADATA_NONE, abi::Bool, &finish_bool> {};
template <>
struct Param<Vector3> : PlainParam<abi::VECTOR3, abi::METADATA_NONE, Vector3, &finish_vector3> {};

// The method receives its own reference to the array, released when the call ends.
template <>
struct Param<PackedByteArray> {
    static constexpr abi::VariantType TYPE = abi::PACKED_BYTE_ARRAY;
    static constexpr abi::ArgumentMetadata METADATA = abi::METADATA_NONE;
    static PackedByteArray from_variant(abi::ConstVariantPtr v, std::size_t index, const char* name) {
        PackedByteArray array = PackedByteArray::convert_from(v);
        if (!array.is_live()) {
            throw CallFailure(parameter_reason(index, name, type_name(TYPE)),
                              type_mismatch_cause(type_name(variant_type_of(v)), type_name(TYPE)));
        }
        return array;
    }
    static PackedByteArray from_native(abi::ConstTypePtr p, std::size_t, const char*) {
        return PackedByteArray::copy_at(p);
    }
};

template <class T>
struct Result;

template <>
struct Result<void> {
    static constexpr abi::VariantType TYPE = abi::NIL;
    static constexpr abi::ArgumentMetadata METADATA = abi::METADATA_NONE;
};

template <>
struct Result<bool> {
    static constexpr abi::VariantType TYPE = abi::BOOL;
    static constexpr abi::ArgumentMetadata METADATA = abi::METADATA_NONE;
    static Variant to_variant(bool value) { return Variant(value); }
    static void to_native(bool value, abi::TypePtr slot) { write_native<abi::Bool>(slot, value ? 1 : 0); }
};

template <class Int, abi::ArgumentMetadata Metadata>
struct IntResult {
    static constexpr abi::VariantType TYPE = abi::INT;
    static constexpr abi::ArgumentMetadata METADATA = Metadata;
    static Variant to_variant(Int value) { return Variant(static_cast<int64_t>(value)); }
    static void to_native(Int value, abi::TypePtr slot) { write_native<int64_t>(slot, static_cast<int64_t>(value)); }
};

template <>
struct Result<int32_t> : IntResult<int32_t, abi::METADATA_INT_IS_INT32> {};
template <>
struct Result<int64_t> : IntResult<int64_t, abi::METADATA_INT_IS_INT64> {};

// Engine values with opaque storage: a copy replaces the slot's old value.
template <class T>
struct OpaqueResult {
    static constexpr abi::VariantType TYPE = T::VARIANT_TYPE;
    static constexpr abi::ArgumentMetadata METADATA = abi::METADATA_NONE;
    static Variant to_variant(const T& value) { return Variant(value); }
    static void to_native(const T& value, abi::TypePtr slot) { value.store_into(slot); }
};

template <>
struct Result<Dictionary> : OpaqueResult<Dictionary> {};
template <>
struct Result<PackedInt32Array> : OpaqueResult<PackedInt32Array> {};

}  // namespace corvane::binding
