#include "binding/interface.h"

#include "binding/object.h"
#include "binding/type_cache.h"

namespace corvane::binding {
namespace {

Interface g_interface;
bool g_ready = false;

template <class Fn>
void look_up(abi::GetProcAddress get_proc_address, const char* name, Fn& slot, std::vector<std::string>& missing) {
    abi::InterfaceFunctionPtr found = get_proc_address(name);
    if (found == nullptr) {
        missing.emplace_back(name);
        return;
    }
    slot = reinterpret_cast<Fn>(found);
}

}  // namespace

const Interface& engine() { return g_interface; }

bool interface_ready() { return g_ready; }

std::vector<std::string> initialize_interface(abi::GetProcAddress get_proc_address, abi::LibraryPtr library) {
    Interface table;
    std::vector<std::string> missing;
#define CORVANE_LOOK_UP(name) look_up(get_proc_address, #name, table.name, missing)
    CORVANE_LOOK_UP(print_error);
    CORVANE_LOOK_UP(variant_new_copy);
    CORVANE_LOOK_UP(variant_new_nil);
    CORVANE_LOOK_UP(variant_destroy);
    CORVANE_LOOK_UP(variant_get_type);
    CORVANE_LOOK_UP(variant_can_convert_strict);
    CORVANE_LOOK_UP(get_variant_from_type_constructor);
    CORVANE_LOOK_UP(get_variant_to_type_constructor);
    CORVANE_LOOK_UP(variant_get_ptr_constructor);
    CORVANE_LOOK_UP(variant_get_ptr_destructor);
    CORVANE_LOOK_UP(variant_get_ptr_builtin_method);
    CORVANE_LOOK_UP(string_name_new_with_utf8_chars);
    CORVANE_LOOK_UP(string_new_with_utf8_chars_and_len2);
    CORVANE_LOOK_UP(packed_byte_array_operator_index);
    CORVANE_LOOK_UP(packed_byte_array_operator_index_const);
    CORVANE_LOOK_UP(packed_int32_array_operator_index);
    CORVANE_LOOK_UP(packed_vector2_array_operator_index);
    CORVANE_LOOK_UP(packed_vector3_array_operator_index);
    CORVANE_LOOK_UP(packed_color_array_operator_index);
    CORVANE_LOOK_UP(dictionary_operator_index);
    CORVANE_LOOK_UP(global_get_singleton);
    CORVANE_LOOK_UP(classdb_get_method_bind);
    CORVANE_LOOK_UP(object_method_bind_ptrcall);
    CORVANE_LOOK_UP(classdb_construct_object2);
    CORVANE_LOOK_UP(object_set_instance);
    CORVANE_LOOK_UP(classdb_register_extension_class4);
    CORVANE_LOOK_UP(classdb_register_extension_class_method);
    CORVANE_LOOK_UP(classdb_unregister_extension_class);
    CORVANE_LOOK_UP(classdb_get_class_tag);
#undef CORVANE_LOOK_UP
    if (!missing.empty()) {
        return missing;
    }
    table.library = library;
    g_interface = table;
    g_ready = true;
    reset_type_cache();
    reset_object_cache();
    return missing;
}

void shutdown_interface() {
    reset_type_cache();
    reset_object_cache();
    g_interface = Interface{};
    g_ready = false;
}

}  // namespace corvane::binding
