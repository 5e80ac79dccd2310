#pragma once
// Engine objects: singletons, method binds called by pointer call, construction of the engine
// half of an extension object and attaching the extension half to it. Main thread only; each
// raises an error (errors.h) when the engine refuses.
#include <initializer_list>

#include "binding/abi.h"

namespace corvane::binding {

abi::ObjectPtr engine_singleton(const char* name);

abi::MethodBindPtr engine_method_bind(const char* class_name, const char* method, abi::Int hash);

// Pointer call of an engine method; `result` is live storage of the return type, or null.
void call_method_bind(abi::MethodBindPtr method, abi::ObjectPtr object, std::initializer_list<abi::ConstTypePtr> args,
                      abi::TypePtr result);

// A new object of an engine class, without the post-initialize notification.
abi::ObjectPtr construct_engine_object(const char* class_name);

void attach_instance(abi::ObjectPtr object, const char* extension_class, abi::InstancePtr instance);

// Sends NOTIFICATION_POSTINITIALIZE (0) through Object.notification(0, false).
void send_postinitialize(abi::ObjectPtr object);

void reset_object_cache();

}  // namespace corvane::binding
