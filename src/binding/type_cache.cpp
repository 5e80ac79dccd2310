/*
 * Looks up the engine's per-type function pointers on demand and keeps them in one table indexed
 * by variant type. Each public getter first finds the type's entry, which rejects types out of
 * range, and then returns the stored pointer or asks the engine for it. The table has no lock, so
 * the getters and the reset must not run concurrently.
 */
#include "binding/type_cache.h"

#include <array>
#include <string>

#include "binding/engine_string.h"
#include "binding/errors.h"
#include "binding/interface.h"
#include "binding/type_names.h"

namespace corvane::binding {
namespace {

constexpr std::size_t TYPE_COUNT = abi::VARIANT_MAX;

// Hashes of the packed arrays' builtin methods; equal for every packed type we use.
constexpr abi::Int SIZE_HASH = 3173160232;
constexpr abi::Int RESIZE_HASH = 848867239;

struct TypeEntry {
    std::array<abi::PtrConstructor, 2> constructors{};
    abi::VariantFromTypeConstructor from_type = nullptr;
    abi::TypeFromVariantConstructor to_type = nullptr;
    abi::PtrBuiltinMethod size = nullptr;
    abi::PtrBuiltinMethod resize = nullptr;
    abi::PtrDestructor destructor = nullptr;
    // Tells a null destructor that the engine has already reported apart from one not yet asked
    // for.
    bool destructor_known = false;
};

std::array<TypeEntry, TYPE_COUNT> g_cache{};

TypeEntry& entry(abi::VariantType type) {
    // Nil is refused as well, so slot 0 of the table stays unused.
    if (type <= abi::NIL || type >= abi::VARIANT_MAX) {
        raise_error("no engine functions for variant type " + std::to_string(static_cast<int>(type)));
    }
    return g_cache[static_cast<std::size_t>(type)];
}

[[noreturn]] void missing(const char* what, abi::VariantType type) {
    raise_error(std::string("the engine has no ") + what + " for " + type_name(type));
}

// The function in `slot`, looked up on first use; one that the engine lacks is an error.
template <class Fn, class LookUp>
Fn cached(Fn& slot, LookUp look_up, const char* what, abi::VariantType type) {
    // A failed lookup leaves the slot null, so the next request asks the engine again before
    // raising the error.
    if (slot == nullptr) {
        slot = look_up();
        if (slot == nullptr) {
            missing(what, type);
        }
    }
    return slot;
}

}  // namespace

abi::PtrConstructor type_constructor(abi::VariantType type, int32_t index) {
    TypeEntry& e = entry(type);
    // Must come before the array access below, since an entry has just two constructor slots.
    if (index < 0 || index > 1) {
        missing("such constructor", type);
    }
    const auto look_up = [&] { return engine().variant_get_ptr_constructor(type, index); };
    return cached(e.constructors[static_cast<std::size_t>(index)], look_up, "constructor", type);
}

abi::VariantFromTypeConstructor variant_from_type(abi::VariantType type) {
    TypeEntry& e = entry(type);
    const auto look_up = [&] { return engine().get_variant_from_type_constructor(type); };
    return cached(e.from_type, look_up, "variant constructor", type);
}

abi::TypeFromVariantConstructor variant_to_type(abi::VariantType type) {
    TypeEntry& e = entry(type);
    const auto look_up = [&] { return engine().get_variant_to_type_constructor(type); };
    return cached(e.to_type, look_up, "conversion from a variant", type);
}

abi::PtrBuiltinMethod builtin_method(abi::VariantType type, BuiltinMethod method) {
    TypeEntry& e = entry(type);
    const bool is_size = method == BuiltinMethod::Size;
    // The StringName is built only on a cache miss and lives until the engine call returns, so a
    // hit costs no engine string.
    const auto look_up = [&] {
        const StringName name(is_size ? "size" : "resize");
        return engine().variant_get_ptr_builtin_method(type, name.ptr(), is_size ? SIZE_HASH : RESIZE_HASH);
    };
    return cached(is_size ? e.size : e.resize, look_up,
                  is_size ? "builtin method size()" : "builtin method resize()", type);
}

abi::PtrDestructor type_destructor(abi::VariantType type) {
    TypeEntry& e = entry(type);
    // Null is a valid answer here, so the flag decides whether to ask, and cached() is unsuitable
    // because it treats null as an error.
    if (!e.destructor_known) {
        e.destructor = engine().variant_get_ptr_destructor(type);
        e.destructor_known = true;
    }
    return e.destructor;
}

// Clears the destructor flags along with the pointers, so the next request for any function goes
// back to the engine.
void reset_type_cache() { g_cache = {}; }

}  // namespace corvane::binding
