#pragma once
// The engine interface functions that the library uses, looked up once by name at start-up.
#include <string>
#include <vector>

#include "binding/abi.h"

namespace corvane::binding {

struct Interface {
    abi::LibraryPtr library = nullptr;

    abi::PrintErrorFn print_error = nullptr;
    abi::VariantNewCopyFn variant_new_copy = nullptr;
    abi::VariantNewNilFn variant_new_nil = nullptr;
    abi::VariantDestroyFn variant_destroy = nullptr;
    abi::VariantGetTypeFn variant_get_type = nullptr;
    abi::VariantCanConvertStrictFn variant_can_convert_strict = nullptr;
    abi::GetVariantFromTypeConstructorFn get_variant_from_type_constructor = nullptr;
    abi::GetVariantToTypeConstructorFn get_variant_to_type_constructor = nullptr;
    abi::VariantGetPtrConstructorFn variant_get_ptr_constructor = nullptr;
    abi::VariantGetPtrDestructorFn variant_get_ptr_destructor = nullptr;
    abi::VariantGetPtrBuiltinMethodFn variant_get_ptr_builtin_method = nullptr;
    abi::StringNameNewWithUtf8CharsFn string_name_new_with_utf8_chars = nullptr;
    abi::StringNewWithUtf8CharsAndLen2Fn string_new_with_utf8_chars_and_len2 = nullptr;
    abi::PackedByteArrayOperatorIndexFn packed_byte_array_operator_index = nullptr;
    abi::PackedByteArrayOperatorIndexConstFn packed_byte_array_operator_index_const = nullptr;
    abi::PackedInt32ArrayOperatorIndexFn packed_int32_array_operator_index = nullptr;
    abi::PackedArrayOperatorIndexFn packed_vector2_array_operator_index = nullptr;
    abi::PackedArrayOperatorIndexFn packed_vector3_array_operator_index = nullptr;
    abi::PackedArrayOperatorIndexFn packed_color_array_operator_index = nullptr;
    abi::DictionaryOperatorIndexFn dictionary_operator_index = nullptr;
    abi::GlobalGetSingletonFn global_get_singleton = nullptr;
    abi::ClassdbGetMethodBindFn classdb_get_method_bind = nullptr;
    abi::ObjectMethodBindPtrcallFn object_method_bind_ptrcall = nullptr;
    abi::ClassdbConstructObject2Fn classdb_construct_object2 = nullptr;
    abi::ObjectSetInstanceFn object_set_instance = nullptr;
    abi::ClassdbRegisterExtensionClass4Fn classdb_register_extension_class4 = nullptr;
    abi::ClassdbRegisterExtensionClassMethodFn classdb_register_extension_class_method = nullptr;
    abi::ClassdbUnregisterExtensionClassFn classdb_unregister_extension_class = nullptr;
    abi::ClassdbGetClassTagFn classdb_get_class_tag = nullptr;
};

// The process-wide interface; every field is null until `initialize_interface` succeeds and
// again after `shutdown_interface`.
const Interface& engine();
bool interface_ready();

// Looks up every function by name. On success keeps the table and the library handle and
// returns an empty list; otherwise keeps nothing and returns the names that were missing.
std::vector<std::string> initialize_interface(abi::GetProcAddress get_proc_address, abi::LibraryPtr library);

// Forgets the table and every per-type function cached from the engine.
void shutdown_interface();

}  // namespace corvane::binding
