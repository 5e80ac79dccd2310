#pragma once
// Base of the engine values whose insides are engine-private (strings, names, dictionaries,
// packed arrays): storage of the engine's size, built and destroyed by the engine's functions
// for that type. Copies go through the engine's copy constructor (a reference-count bump);
// there is no cheaper move, since the engine's storage may not be relocated bytewise.
#include <cstddef>

#include "binding/abi.h"
#include "binding/interface.h"
#include "binding/main_thread.h"
#include "binding/type_cache.h"
#include "binding/type_names.h"
#include "binding/variant.h"

namespace corvane::binding {

template <abi::VariantType Type, std::size_t Size>
class OpaqueValue {
public:
    static constexpr abi::VariantType VARIANT_TYPE = Type;

    OpaqueValue(const OpaqueValue& other) : OpaqueValue(Uninitialized{}) { copy_from_raw(other.storage_); }

    OpaqueValue& operator=(const OpaqueValue& other) {
        if (this != &other) {
            ensure_main_thread(type_name(Type));
            const abi::PtrConstructor copy = type_constructor(Type, 1);
            destroy();
            const abi::ConstTypePtr args[1] = {other.storage_};
            copy(storage_, args);
            live_ = true;
        }
        return *this;
    }

    ~OpaqueValue() { destroy(); }

    abi::TypePtr ptr() { return storage_; }
    abi::ConstTypePtr ptr() const { return storage_; }

    // False only for a value whose construction from a variant was refused (see convert_from).
    bool is_live() const { return live_; }

    // Replaces the live engine value of this type at `slot` (e.g. a pointer-call result) with a copy.
    void store_into(abi::TypePtr slot) const {
        ensure_main_thread(type_name(Type));
        const abi::PtrConstructor copy = type_constructor(Type, 1);
        if (abi::PtrDestructor destructor = type_destructor(Type)) {
            destructor(slot);
        }
        const abi::ConstTypePtr args[1] = {storage_};
        copy(slot, args);
    }

protected:
    struct Uninitialized {};

    // Default-constructed engine value.
    OpaqueValue() : OpaqueValue(Uninitialized{}) {
        type_constructor(Type, 0)(storage_, nullptr);
        live_ = true;
    }

    // Storage only, after the main-thread check; the derived constructor constructs the value
    // and calls mark_live(). Until then the destructor leaves the storage alone.
    explicit OpaqueValue(Uninitialized) { ensure_main_thread(type_name(Type)); }

    void mark_live() { live_ = true; }

    // Constructs from an engine variant by the strict rule; leaves the value not live when refused.
    void convert_from_variant(abi::ConstVariantPtr variant) {
        if (convert_variant_strict(variant, Type, storage_)) {
            live_ = true;
        }
    }

    // Copy-constructs from an engine value of this type that lies at `source`.
    void copy_from_raw(abi::ConstTypePtr source) {
        const abi::ConstTypePtr args[1] = {source};
        type_constructor(Type, 1)(storage_, args);
        live_ = true;
    }

private:
    void destroy() noexcept {
        if (!live_) {
            return;
        }
        live_ = false;
        if (!interface_ready()) {
            return;  // the engine is gone; nothing can be released any more
        }
        if (abi::PtrDestructor destructor = type_destructor(Type)) {
            destructor(storage_);
        }
    }

    alignas(8) unsigned char storage_[Size];
    bool live_ = false;
};

}  // namespace corvane::binding
