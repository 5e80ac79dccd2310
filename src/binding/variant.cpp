/*
 * Manages the lifetime of engine variants held in raw storage and converts between them and native
 * values. Construction from a native value goes through the type cache's converter for that type,
 * and copying and destruction go through the engine interface. Apart from the destructor, these
 * operations check for the main thread before they call the engine.
 */
#include "binding/variant.h"

#include "binding/interface.h"
#include "binding/main_thread.h"
#include "binding/type_cache.h"

namespace corvane::binding {

Variant::Variant() {
    ensure_main_thread("Variant");
    engine().variant_new_nil(storage_);
    live_ = true;
}

Variant::Variant(const Variant& other) {
    ensure_main_thread("Variant");
    engine().variant_new_copy(storage_, other.storage_);
    live_ = true;
}

Variant& Variant::operator=(const Variant& other) {
    // Assigning to itself must be skipped, because assign_to destroys the target before copying
    // and would then read destroyed storage.
    if (this != &other) {
        ensure_main_thread("Variant");
        other.assign_to(storage_);
    }
    return *this;
}

Variant::~Variant() {
    // Once the interface is no longer ready, the storage is dropped without an engine call.
    if (live_ && interface_ready()) {
        engine().variant_destroy(storage_);
    }
}

Variant::Variant(abi::VariantType type, abi::TypePtr value) {
    ensure_main_thread("Variant");
    // If the lookup raises an error, construction never completes, so the destructor does not run
    // on the unfilled storage.
    variant_from_type(type)(storage_, value);
    live_ = true;
}

namespace {
// One engine bool byte that lives until the end of the full expression that made it.
struct BoolByte {
    abi::Bool value;
    abi::TypePtr ptr() { return &value; }
};
}  // namespace

Variant::Variant(bool value) : Variant(abi::BOOL, BoolByte{static_cast<abi::Bool>(value ? 1 : 0)}.ptr()) {}

// The address of the by-value parameter stays valid until the delegated constructor has read it.
Variant::Variant(int64_t value) : Variant(abi::INT, &value) {}

Variant::Variant(double value) : Variant(abi::FLOAT, &value) {}

Variant::Variant(const Vector3& value) : Variant(abi::VECTOR3, const_cast<Vector3*>(&value)) {}

Variant::Variant(const Vector3i& value) : Variant(abi::VECTOR3I, const_cast<Vector3i*>(&value)) {}

abi::VariantType Variant::type() const { return variant_type_of(storage_); }

void Variant::assign_to(abi::VariantPtr dest) const {
    ensure_main_thread("Variant");
    // The target must already hold a live variant and must not be this one's storage.
    engine().variant_destroy(dest);
    engine().variant_new_copy(dest, storage_);
}

abi::VariantType variant_type_of(abi::ConstVariantPtr variant) {
    ensure_main_thread("Variant");
    return static_cast<abi::VariantType>(engine().variant_get_type(variant));
}

bool convert_variant_strict(abi::ConstVariantPtr variant, abi::VariantType target, abi::TypePtr out) {
    const abi::VariantType from = variant_type_of(variant);
    // An exact type match skips the engine's query; otherwise a refusal returns before anything is
    // written to out.
    if (from != target && engine().variant_can_convert_strict(from, target) == 0) {
        return false;
    }
    // The converter only reads the variant, although its signature takes a writable pointer.
    variant_to_type(target)(out, const_cast<abi::VariantPtr>(variant));
    return true;
}

}  // namespace corvane::binding
