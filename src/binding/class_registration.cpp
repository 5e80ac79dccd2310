/*
 * Turns the library's class and method descriptions into the engine's registration records and
 * remembers each class so that it can be removed later. A class must be registered before its
 * methods. The records point to names held in locals, which stay alive until the engine call
 * returns.
 */
#include "binding/class_registration.h"

#include <string>
#include <vector>

#include "binding/engine_string.h"
#include "binding/interface.h"

namespace corvane::binding {
namespace {

// Keeps its own copy of the name, so unregistering does not depend on the description.
struct RegisteredClass {
    std::string name;
    abi::InitializationLevel level;
};

// Touched on the main thread only, during initialization and deinitialization.
std::vector<RegisteredClass> g_registered;

// Owns the names and strings that a PropertyInfo points to while it is handed to the engine.
struct PropertyRecord {
    StringName name;
    StringName class_name;
    String hint_string;

    PropertyRecord(const char* property_name) : name(property_name) {}

    // The result points into this object, so the record must neither move nor die while the info
    // is in use.
    abi::PropertyInfo info(abi::VariantType type) {
        return abi::PropertyInfo{type, name.ptr(), class_name.ptr(), 0, hint_string.ptr(), abi::PROPERTY_USAGE_DEFAULT};
    }
};

}  // namespace

void register_class(const ClassDescription& d) {
    abi::ClassCreationInfo4 info{};
    info.is_virtual = d.is_virtual ? 1 : 0;
    info.is_abstract = d.is_abstract ? 1 : 0;
    info.is_exposed = d.is_exposed ? 1 : 0;
    info.is_runtime = d.is_runtime ? 1 : 0;
    info.reference_func = d.reference;
    info.unreference_func = d.unreference;
    info.create_instance_func = d.create;
    info.free_instance_func = d.free;
    info.recreate_instance_func = d.recreate;
    info.get_virtual_func = d.get_virtual;

    const StringName name(d.name);
    const StringName parent(d.parent);
    // Grows the list first, so that the vector cannot fail to grow once the engine has the class.
    g_registered.reserve(g_registered.size() + 1);
    engine().classdb_register_extension_class4(engine().library, name.ptr(), parent.ptr(), &info);
    g_registered.push_back({d.name, d.level});

    // Registration returns no status, so a missing class tag is the sign of failure. The entry
    // stays in the list either way.
    if (engine().classdb_get_class_tag(name.ptr()) == nullptr) {
        report_error(std::string("the engine does not know class ") + d.name + " after registering it",
                     std::source_location::current());
    }
}

void register_method(const char* class_name, const MethodDescription& m) {
    const std::size_t count = m.parameter_names.size();
    std::vector<PropertyRecord> records;
    // One extra place for the result. Without the reservation, a reallocation would move the
    // records and leave the pointers in `arguments` dangling.
    records.reserve(count + 1);
    std::vector<abi::PropertyInfo> arguments;
    arguments.reserve(count);
    std::vector<int32_t> metadata;
    metadata.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        records.emplace_back(m.parameter_names[i]);
        arguments.push_back(records.back().info(m.parameter_types[i]));
        metadata.push_back(m.parameter_metadata[i]);
    }
    // A method without a result still describes one, with the nil type.
    records.emplace_back("");
    abi::PropertyInfo return_info = records.back().info(m.return_type);

    const StringName engine_class(class_name);
    StringName method_name(m.name);
    abi::ClassMethodInfo info{};
    info.name = method_name.ptr();
    info.method_userdata = nullptr;
    info.call_func = m.call;
    info.ptrcall_func = m.ptrcall;
    info.method_flags = m.flags;
    // Set even for a method without a result, whose return_info then has type NIL.
    info.has_return_value = 1;
    info.return_value_info = &return_info;
    info.return_value_metadata = m.return_metadata;
    info.argument_count = static_cast<uint32_t>(count);
    info.arguments_info = count == 0 ? nullptr : arguments.data();
    info.arguments_metadata = count == 0 ? nullptr : metadata.data();
    info.default_argument_count = 0;
    info.default_arguments = nullptr;
    engine().classdb_register_extension_class_method(engine().library, engine_class.ptr(), &info);
}

void unregister_classes(abi::InitializationLevel level) {
    // Goes backwards so that a class registered after its parent is removed before it.
    for (auto it = g_registered.rbegin(); it != g_registered.rend();) {
        if (it->level != level) {
            ++it;
            continue;
        }
        const StringName name(it->name.c_str());
        engine().classdb_unregister_extension_class(engine().library, name.ptr());
        // Erases the current entry and continues with the one before it. With A, B, C and `it` at
        // C, next(it).base() points to C, and the rebuilt iterator then refers to B.
        it = std::vector<RegisteredClass>::reverse_iterator(g_registered.erase(std::next(it).base()));
    }
}

}  // namespace corvane::binding
