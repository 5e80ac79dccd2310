#pragma once
// Registration of extension classes and their methods with the engine, and unregistration per
// initialization level.
#include <memory>
#include <source_location>

#include "binding/abi.h"
#include "binding/errors.h"
#include "binding/method_binding.h"
#include "binding/object.h"

namespace corvane::binding {

struct ClassDescription {
    const char* name;
    const char* parent;
    abi::InitializationLevel level;
    bool is_virtual;
    bool is_abstract;
    bool is_exposed;
    bool is_runtime;
    abi::ClassCreateInstance create;
    abi::ClassFreeInstance free;
    abi::ClassRecreateInstance recreate;
    abi::ClassGetVirtual get_virtual;
    abi::ClassReference reference;
    abi::ClassUnreference unreference;
};

// Registers the class and remembers it for unregistration at its level; then checks through
// classdb_get_class_tag that the engine knows it, printing an error that names it otherwise.
void register_class(const ClassDescription& description);

void register_method(const char* class_name, const MethodDescription& method);

// Unregisters, newest first, the classes registered at `level`.
void unregister_classes(abi::InitializationLevel level);

// Class callbacks for a class T whose instances are made by T's default constructor; T provides
// CLASS_NAME and PARENT_CLASS_NAME. No callback lets an error reach the engine.
template <class T>
struct ClassCallbacks {
    static abi::ObjectPtr create(void*, abi::Bool notify_postinitialize) noexcept {
        abi::ObjectPtr object = nullptr;
        try {
            object = construct_engine_object(T::PARENT_CLASS_NAME);
            auto instance = std::make_unique<Instance<T>>();
            attach_instance(object, T::CLASS_NAME, instance.get());
            instance.release();  // the engine frees it through `free`
            if (notify_postinitialize != 0) {
                send_postinitialize(object);
            }
        } catch (...) {
            report_caught_error(std::source_location::current());
        }
        return object;
    }

    static abi::InstancePtr recreate(void*, abi::ObjectPtr object) noexcept {
        try {
            auto instance = std::make_unique<Instance<T>>();
            attach_instance(object, T::CLASS_NAME, instance.get());
            return instance.release();
        } catch (...) {
            report_caught_error(std::source_location::current());
        }
        return nullptr;
    }

    static void free(void*, abi::InstancePtr instance) noexcept { delete static_cast<Instance<T>*>(instance); }

    // The class overrides no engine virtual method.
    static abi::ClassCallVirtual get_virtual(void*, abi::ConstStringNamePtr, uint32_t) noexcept { return nullptr; }

    static void reference(abi::InstancePtr) noexcept {}
    static void unreference(abi::InstancePtr) noexcept {}
};

}  // namespace corvane::binding
