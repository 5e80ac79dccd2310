#pragma once
// An engine Variant owned by the library, and the conversions between variants and native values.
#include <concepts>
#include <cstdint>

#include "binding/abi.h"
#include "binding/math_types.h"

namespace corvane::binding {

class String;
class Dictionary;

class Variant {
public:
    Variant();  // nil
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    ~Variant();

    explicit Variant(bool value);
    explicit Variant(int64_t value);
    explicit Variant(double value);
    explicit Variant(float value) : Variant(static_cast<double>(value)) {}
    // Every other integer becomes an engine int (64 bits).
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, int64_t>)
    explicit Variant(I value) : Variant(static_cast<int64_t>(value)) {}
    explicit Variant(const Vector3& value);
    explicit Variant(const Vector3i& value);

    // Any engine value with opaque storage (String, Dictionary, the packed arrays).
    template <class T>
        requires requires(const T& v) {
            T::VARIANT_TYPE;
            v.ptr();
        }
    explicit Variant(const T& value) : Variant(T::VARIANT_TYPE, const_cast<abi::TypePtr>(value.ptr())) {}

    abi::VariantType type() const;

    abi::VariantPtr ptr() { return storage_; }
    abi::ConstVariantPtr ptr() const { return storage_; }

    // Copies this variant into the live variant at `dest`, destroying what it held.
    void assign_to(abi::VariantPtr dest) const;

private:
    Variant(abi::VariantType type, abi::TypePtr value);

    alignas(8) unsigned char storage_[abi::VARIANT_SIZE];
    bool live_ = false;
};

// The type of an engine variant that the engine handed us.
abi::VariantType variant_type_of(abi::ConstVariantPtr variant);

// Converts an engine variant into a value of `target` with the engine's strict rule: the same
// type, or a type that variant_can_convert_strict accepts, converted by the engine's converter
// into the storage at `out` (uninitialized storage of the target type). Returns false, without
// touching `out`, when the engine does not convert the type strictly.
bool convert_variant_strict(abi::ConstVariantPtr variant, abi::VariantType target, abi::TypePtr out);

}  // namespace corvane::binding
