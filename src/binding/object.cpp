/*
 * Wraps the engine's object functions, turning names into temporary StringName values and a null
 * answer into a raised error. An extension object is made in a fixed order, seen in
 * ClassCallbacks::create: construct the engine half, attach the instance, then send the
 * post-initialize notification if asked. The notification goes through a method bind that is
 * looked up on first use and kept until reset_object_cache.
 */
#include "binding/object.h"

#include <string>

#include "binding/engine_string.h"
#include "binding/errors.h"
#include "binding/interface.h"
#include "binding/main_thread.h"

namespace corvane::binding {
namespace {

constexpr abi::Int OBJECT_NOTIFICATION_HASH = 4023243586;
constexpr int64_t NOTIFICATION_POSTINITIALIZE = 0;

// Null means not looked up yet; a failed lookup throws before the assignment, so the next call
// tries again.
abi::MethodBindPtr g_notification = nullptr;

}  // namespace

abi::ObjectPtr engine_singleton(const char* name) {
    const StringName engine_name(name);
    abi::ObjectPtr object = engine().global_get_singleton(engine_name.ptr());
    if (object == nullptr) {
        raise_error(std::string("the engine has no singleton ") + name);
    }
    return object;
}

abi::MethodBindPtr engine_method_bind(const char* class_name, const char* method, abi::Int hash) {
    const StringName engine_class(class_name);
    const StringName engine_method(method);
    abi::MethodBindPtr bind = engine().classdb_get_method_bind(engine_class.ptr(), engine_method.ptr(), hash);
    if (bind == nullptr) {
        raise_error(std::string("the engine has no method ") + class_name + "." + method + " with hash " +
                    std::to_string(hash));
    }
    return bind;
}

void call_method_bind(abi::MethodBindPtr method, abi::ObjectPtr object, std::initializer_list<abi::ConstTypePtr> args,
                      abi::TypePtr result) {
    // The functions that build a StringName get this check from its constructor; this one builds
    // no engine value, so it checks for itself.
    ensure_main_thread("Object");
    // begin() of an empty initializer_list has an unspecified value, so a call without arguments
    // passes null instead.
    engine().object_method_bind_ptrcall(method, object, args.size() == 0 ? nullptr : args.begin(), result);
}

abi::ObjectPtr construct_engine_object(const char* class_name) {
    const StringName engine_class(class_name);
    abi::ObjectPtr object = engine().classdb_construct_object2(engine_class.ptr());
    if (object == nullptr) {
        raise_error(std::string("the engine could not construct an object of class ") + class_name);
    }
    return object;
}

void attach_instance(abi::ObjectPtr object, const char* extension_class, abi::InstancePtr instance) {
    const StringName engine_class(extension_class);
    engine().object_set_instance(object, engine_class.ptr(), instance);
}

void send_postinitialize(abi::ObjectPtr object) {
    if (g_notification == nullptr) {
        g_notification = engine_method_bind("Object", "notification", OBJECT_NOTIFICATION_HASH);
    }
    // A pointer call takes the address of each argument, so both values need named storage that
    // lasts until the call returns.
    const int64_t what = NOTIFICATION_POSTINITIALIZE;
    const abi::Bool reversed = 0;
    call_method_bind(g_notification, object, {&what, &reversed}, nullptr);
}

// Runs when the interface is set up and when it is shut down, so the next notification looks its
// bind up in the current engine table.
void reset_object_cache() { g_notification = nullptr; }

}  // namespace corvane::binding
