/*
 * Fixes the binary contract between the library and the engine: every value that crosses the
 * boundary uses a type, record layout or function signature declared here. Control flows both
 * ways. The library calls the engine through the functions in the X-macro list, while the engine
 * calls back through the function pointers stored in the initialization, class and method records.
 * Engine values such as strings and variants stay opaque, so the library holds them in raw storage
 * of the sizes given near the end and passes only pointers. Enum values travel as plain int32_t or
 * uint32_t fields, which keeps the records independent of how a compiler sizes an enum.
 */
#pragma once
// Our own declarations of the engine's C extension interface (Godot 4.6, x86-64 Linux, single
// precision): the basic types, enums, records and the function types we call or implement.
// Field order, sizes and offsets follow the engine's ABI and are pinned by static asserts.
#include <cstddef>
#include <cstdint>

namespace corvane::binding::abi {

using Int = int64_t;
using Bool = uint8_t;

// Opaque pointers; the const/uninitialized flavours of the engine are documentation only.
using VariantPtr = void*;
using ConstVariantPtr = const void*;
using StringNamePtr = void*;
using ConstStringNamePtr = const void*;
using StringPtr = void*;
using ConstStringPtr = const void*;
using TypePtr = void*;
using ConstTypePtr = const void*;
using ObjectPtr = void*;
using MethodBindPtr = const void*;
using LibraryPtr = void*;
using InstancePtr = void*;

// The numbers are the engine's own type tags, so they must not be renumbered or reordered. They
// appear in PropertyInfo::type, come back from variant_get_type and select the per-type
// constructors, destructors and methods. VARIANT_MAX is not a type: it is one past the last tag,
// so 39 can size a table indexed by 0..38.
enum VariantType : int32_t {
    NIL = 0,
    BOOL = 1,
    INT = 2,
    FLOAT = 3,
    STRING = 4,
    VECTOR2 = 5,
    VECTOR2I = 6,
    RECT2 = 7,
    RECT2I = 8,
    VECTOR3 = 9,
    VECTOR3I = 10,
    TRANSFORM2D = 11,
    VECTOR4 = 12,
    VECTOR4I = 13,
    PLANE = 14,
    QUATERNION = 15,
    AABB = 16,
    BASIS = 17,
    TRANSFORM3D = 18,
    PROJECTION = 19,
    COLOR = 20,
    STRING_NAME = 21,
    NODE_PATH = 22,
    RID = 23,
    OBJECT = 24,
    CALLABLE = 25,
    SIGNAL = 26,
    DICTIONARY = 27,
    ARRAY = 28,
    PACKED_BYTE_ARRAY = 29,
    PACKED_INT32_ARRAY = 30,
    PACKED_INT64_ARRAY = 31,
    PACKED_FLOAT32_ARRAY = 32,
    PACKED_FLOAT64_ARRAY = 33,
    PACKED_STRING_ARRAY = 34,
    PACKED_VECTOR2_ARRAY = 35,
    PACKED_VECTOR3_ARRAY = 36,
    PACKED_COLOR_ARRAY = 37,
    PACKED_VECTOR4_ARRAY = 38,
    VARIANT_MAX = 39,
};

// These codes go into CallError::error. That field is a plain int32_t, so it can also carry a
// value outside this list, as fail_call does with FAILED_CALL_ERROR (1337).
enum CallErrorType : int32_t {
    CALL_OK = 0,
    CALL_ERROR_INVALID_METHOD = 1,
    CALL_ERROR_INVALID_ARGUMENT = 2,
    CALL_ERROR_TOO_MANY_ARGUMENTS = 3,
    CALL_ERROR_TOO_FEW_ARGUMENTS = 4,
    CALL_ERROR_INSTANCE_IS_NULL = 5,
    CALL_ERROR_METHOD_NOT_CONST = 6,
};

// The engine supplies this record for a variant call and the callee fills it in. A pointer call
// has no such record, which is why fail_call accepts a null pointer and then skips the write.
struct CallError {
    int32_t error;
    // With CALL_ERROR_INVALID_ARGUMENT this is the position of the bad argument, counted from 0,
    // and `expected` is the VariantType it should have had. fail_call sets both to 0, since its
    // code gives them no meaning.
    int32_t argument;
    int32_t expected;
};

// The engine brings the levels up in ascending order and takes them down in descending order,
// calling the library once per level each way. A class is registered at one level and must be
// unregistered when that same level goes down, which is why class_registration.cpp stores the
// level with the name.
enum InitializationLevel : int32_t {
    INIT_CORE = 0,
    INIT_SERVERS = 1,
    INIT_SCENE = 2,
    INIT_EDITOR = 3,
    INIT_MAX = 4,
};

using InitializeFn = void (*)(void* userdata, int32_t level);
using DeinitializeFn = void (*)(void* userdata, int32_t level);

// The library's entry point fills this in for the engine. The function pointers are called long
// after the entry point has returned, so they and whatever `userdata` points to must stay valid
// until the last deinitialize call.
struct Initialization {
    // The lowest level for which the engine needs to call this library, as an InitializationLevel
    // value. Four bytes of padding follow, because the next field is a pointer.
    int32_t minimum_initialization_level;
    void* userdata;
    InitializeFn initialize;
    DeinitializeFn deinitialize;
};

// Each value is a separate bit and they are combined with |. A const method with normal flags is 1
// | 4 = 5, and a static one is 1 | 32 = 33.
enum MethodFlags : uint32_t {
    METHOD_FLAG_NORMAL = 1,
    METHOD_FLAG_EDITOR = 2,
    METHOD_FLAG_CONST = 4,
    METHOD_FLAG_VIRTUAL = 8,
    METHOD_FLAG_VARARG = 16,
    METHOD_FLAG_STATIC = 32,
};

// Narrows the variant types INT and FLOAT, which hold 64-bit values, to the native type that a
// parameter or result has. An int32_t parameter is described as type INT with
// METADATA_INT_IS_INT32. The metadata does not change the variant type, so a callee still has to
// range-check an integer taken from a variant.
enum ArgumentMetadata : int32_t {
    METADATA_NONE = 0,
    METADATA_INT_IS_INT8 = 1,
    METADATA_INT_IS_INT16 = 2,
    METADATA_INT_IS_INT32 = 3,
    METADATA_INT_IS_INT64 = 4,
    METADATA_INT_IS_UINT8 = 5,
    METADATA_INT_IS_UINT16 = 6,
    METADATA_INT_IS_UINT32 = 7,
    METADATA_INT_IS_UINT64 = 8,
    METADATA_REAL_IS_FLOAT = 9,
    METADATA_REAL_IS_DOUBLE = 10,
    METADATA_INT_IS_CHAR16 = 11,
    METADATA_INT_IS_CHAR32 = 12,
};

// The usual property usage: storage + editor.
inline constexpr uint32_t PROPERTY_USAGE_DEFAULT = 6;

// Filled by get_godot_version. The three numbers take 12 bytes and the pointer needs 8-byte
// alignment, so `string` sits at 16 after 4 bytes of padding.
struct VersionV1 {
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
    const char* string;
};

// Filled by get_godot_version2. It does not extend VersionV1: offset 16 holds `status` here but
// `string` there, so each record may only be passed to its own function.
struct VersionV2 {
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
    // The version packed with one byte per number, so 4.6.0 is 0x040600 and two versions compare
    // as plain integers. It occupies the 4 bytes that are padding in VersionV1.
    uint32_t hex;
    const char* status;
    const char* build;
    const char* hash;
    uint64_t timestamp;
    const char* string;
};

// Start of the legacy 4.0 interface record, which 4.0 engines passed in place of get_proc_address.
struct LegacyInterfaceHead {
    // When the entry point's argument is really a function pointer, these bytes are machine code.
    // `major` and `minor` therefore have to match 4 and 0 before `string` is followed.
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
    const char* string;
};

using InterfaceFunctionPtr = void (*)();
using GetProcAddress = InterfaceFunctionPtr (*)(const char* name);

// Describes one argument, result or property. It owns nothing: the names and the hint string are
// pointers to engine values that must outlive the call receiving the record. In
// class_registration.cpp, PropertyRecord keeps them alive.
struct PropertyInfo {
    // A VariantType value; NIL describes the result of a method that returns nothing.
    int32_t type;
    StringNamePtr name;
    StringNamePtr class_name;
    // Says how `hint_string` is to be read; 0 means no hint. It is 4 bytes wide and followed by a
    // pointer, so 4 bytes of padding come next.
    uint32_t hint;
    StringPtr hint_string;
    uint32_t usage;
};

using MethodCall = void (*)(void* method_userdata, InstancePtr instance, const ConstVariantPtr* args, Int argc,
                            VariantPtr r_return, CallError* r_error);
using MethodPtrCall = void (*)(void* method_userdata, InstancePtr instance, const ConstTypePtr* args, TypePtr r_ret);

// Describes one method for registration, with two entry points to the same behaviour. `call_func`
// receives variants and can report a CallError, while `ptrcall_func` receives pointers to already
// typed values and has no error channel. Both get `method_userdata` back as their first argument.
struct ClassMethodInfo {
    StringNamePtr name;
    void* method_userdata;
    MethodCall call_func;
    MethodPtrCall ptrcall_func;
    uint32_t method_flags;
    // A single byte at offset 36, directly after the flags. Three bytes of padding bring
    // `return_value_info` to 40.
    Bool has_return_value;
    PropertyInfo* return_value_info;
    int32_t return_value_metadata;
    // The length of both `arguments_info` and `arguments_metadata`. The two arrays run in
    // parallel, so entry i of each describes argument i.
    uint32_t argument_count;
    PropertyInfo* arguments_info;
    int32_t* arguments_metadata;
    // Defaults belong to the last arguments: with 3 arguments and 1 default, only the third may be
    // left out.
    uint32_t default_argument_count;
    VariantPtr* default_arguments;
};

using ClassSet = Bool (*)(InstancePtr, ConstStringNamePtr name, ConstVariantPtr value);
using ClassGet = Bool (*)(InstancePtr, ConstStringNamePtr name, VariantPtr r_value);
using ClassGetPropertyList = const PropertyInfo* (*)(InstancePtr, uint32_t* r_count);
using ClassFreePropertyList = void (*)(InstancePtr, const PropertyInfo* list, uint32_t count);
using ClassPropertyCanRevert = Bool (*)(InstancePtr, ConstStringNamePtr name);
using ClassPropertyGetRevert = Bool (*)(InstancePtr, ConstStringNamePtr name, VariantPtr r_value);
using ClassValidateProperty = Bool (*)(InstancePtr, PropertyInfo* property);
using ClassNotification = void (*)(InstancePtr, int32_t what, Bool reversed);
using ClassToString = void (*)(InstancePtr, Bool* r_is_valid, StringPtr r_out);
using ClassReference = void (*)(InstancePtr);
using ClassUnreference = void (*)(InstancePtr);
using ClassCreateInstance = ObjectPtr (*)(void* class_userdata, Bool notify_postinitialize);
using ClassFreeInstance = void (*)(void* class_userdata, InstancePtr instance);
using ClassRecreateInstance = InstancePtr (*)(void* class_userdata, ObjectPtr object);
using ClassCallVirtual = void (*)(InstancePtr, const ConstTypePtr* args, TypePtr r_ret);
using ClassGetVirtual = ClassCallVirtual (*)(void* class_userdata, ConstStringNamePtr name, uint32_t hash);
using ClassGetVirtualCallData = void* (*)(void* class_userdata, ConstStringNamePtr name, uint32_t hash);
using ClassCallVirtualWithData = void (*)(InstancePtr, ConstStringNamePtr name, void* call_data,
                                          const ConstTypePtr* args, TypePtr r_ret);

// Class creation info version 4 (the engine's version 5 is the same record).
struct ClassCreationInfo4 {
    // The four flags fill bytes 0 to 3, and padding up to 8 aligns the pointers after them.
    // Value-initialize the whole record before filling it, as register_class does, so that each
    // callback left out is null rather than garbage.
    Bool is_virtual;
    Bool is_abstract;
    Bool is_exposed;
    Bool is_runtime;
    ConstStringPtr icon_path;
    ClassSet set_func;
    ClassGet get_func;
    // The engine hands the returned list back through `free_property_list_func`, so a class that
    // sets one of the two needs the other to release the memory.
    ClassGetPropertyList get_property_list_func;
    ClassFreePropertyList free_property_list_func;
    ClassPropertyCanRevert property_can_revert_func;
    ClassPropertyGetRevert property_get_revert_func;
    ClassValidateProperty validate_property_func;
    ClassNotification notification_func;
    ClassToString to_string_func;
    ClassReference reference_func;
    ClassUnreference unreference_func;
    // Creates both the engine object and the library's instance, and returns the object.
    // object_set_instance is the call that ties the two together.
    ClassCreateInstance create_instance_func;
    ClassFreeInstance free_instance_func;
    // Attaches a fresh library instance to an object that already exists, so unlike
    // `create_instance_func` it receives the object and returns the instance.
    ClassRecreateInstance recreate_instance_func;
    // Looks up the implementation of a virtual method by name and hash. A null result tells the
    // engine that the class does not override it.
    ClassGetVirtual get_virtual_func;
    // Alternative to `get_virtual_func`: the pointer it returns is passed to
    // `call_virtual_with_data_func` as `call_data`, so these two are set together.
    ClassGetVirtualCallData get_virtual_call_data_func;
    ClassCallVirtualWithData call_virtual_with_data_func;
    // Passed back to the callbacks that act on the class rather than on an instance, such as
    // create, free and the virtual lookups.
    void* class_userdata;
};

// Functions handed out by the engine's per-type lookups.
using VariantFromTypeConstructor = void (*)(VariantPtr r_variant, TypePtr value);
using TypeFromVariantConstructor = void (*)(TypePtr r_value, VariantPtr variant);
using PtrConstructor = void (*)(TypePtr r_base, const ConstTypePtr* args);
using PtrDestructor = void (*)(TypePtr base);
using PtrBuiltinMethod = void (*)(TypePtr base, const ConstTypePtr* args, TypePtr r_return, int argc);

// The version functions, looked up on their own before anything else (see lib/engine_version).
using GetGodotVersionFn = void (*)(VersionV1* r_version);
using GetGodotVersion2Fn = void (*)(VersionV2* r_version);

// Every other interface function the library uses, in lookup order: X(name looked up, function type).
// Each name gets its function type as abi::fn::name; binding/interface.h holds the looked-up table.
#define CORVANE_INTERFACE_FUNCTIONS(X)                                                                            \
    X(print_error, void(const char* description, const char* function, const char* file, int32_t line,            \
                        Bool editor_notify))                                                                      \
    X(variant_new_copy, void(VariantPtr dest, ConstVariantPtr src))                                               \
    X(variant_new_nil, void(VariantPtr dest))                                                                     \
    X(variant_destroy, void(VariantPtr self))                                                                     \
    X(variant_get_type, int32_t(ConstVariantPtr self))                                                            \
    X(variant_can_convert_strict, Bool(int32_t from, int32_t to))                                                 \
    X(get_variant_from_type_constructor, VariantFromTypeConstructor(int32_t type))                                \
    X(get_variant_to_type_constructor, TypeFromVariantConstructor(int32_t type))                                  \
    X(variant_get_ptr_constructor, PtrConstructor(int32_t type, int32_t index))                                   \
    X(variant_get_ptr_destructor, PtrDestructor(int32_t type))                                                    \
    X(variant_get_ptr_builtin_method, PtrBuiltinMethod(int32_t type, ConstStringNamePtr method, Int hash))        \
    X(string_name_new_with_utf8_chars, void(StringNamePtr dest, const char* utf8))                                \
    X(string_new_with_utf8_chars_and_len2, Int(StringPtr dest, const char* utf8, Int size_bytes))                 \
    X(packed_byte_array_operator_index, uint8_t*(TypePtr self, Int index))                                        \
    X(packed_byte_array_operator_index_const, const uint8_t*(ConstTypePtr self, Int index))                       \
    X(packed_int32_array_operator_index, int32_t*(TypePtr self, Int index))                                       \
    X(packed_vector2_array_operator_index, TypePtr(TypePtr self, Int index))                                      \
    X(packed_vector3_array_operator_index, TypePtr(TypePtr self, Int index))                                      \
    X(packed_color_array_operator_index, TypePtr(TypePtr self, Int index))                                        \
    X(dictionary_operator_index, VariantPtr(TypePtr dict, ConstVariantPtr key))                                   \
    X(global_get_singleton, ObjectPtr(ConstStringNamePtr name))                                                   \
    X(classdb_get_method_bind, MethodBindPtr(ConstStringNamePtr class_name, ConstStringNamePtr method, Int hash)) \
    X(object_method_bind_ptrcall, void(MethodBindPtr method, ObjectPtr object, const ConstTypePtr* args,          \
                                       TypePtr r_ret))                                                            \
    X(classdb_construct_object2, ObjectPtr(ConstStringNamePtr class_name))                                        \
    X(object_set_instance, void(ObjectPtr object, ConstStringNamePtr class_name, InstancePtr instance))           \
    X(classdb_register_extension_class4, void(LibraryPtr library, ConstStringNamePtr class_name,                  \
                                              ConstStringNamePtr parent_class_name,                               \
                                              const ClassCreationInfo4* info))                                    \
    X(classdb_register_extension_class_method, void(LibraryPtr library, ConstStringNamePtr class_name,            \
                                                    const ClassMethodInfo* info))                                 \
    X(classdb_unregister_extension_class, void(LibraryPtr library, ConstStringNamePtr class_name))                \
    X(classdb_get_class_tag, void*(ConstStringNamePtr class_name))

namespace fn {
// Makes a function type, not a pointer type, so a table declares its entries as fn::name*. For
// variant_destroy the line becomes `using variant_destroy = void(VariantPtr self);`. Commas within
// a signature do not split the macro argument because they are enclosed in parentheses.
#define CORVANE_FUNCTION_TYPE(name, type) using name = type;
CORVANE_INTERFACE_FUNCTIONS(CORVANE_FUNCTION_TYPE)
#undef CORVANE_FUNCTION_TYPE
}  // namespace fn

// Sizes of the engine values we hold (float_64 configuration).
inline constexpr std::size_t VARIANT_SIZE = 24;
// The engine types are not declared here, so no assert can check these sizes. A value too small
// would let the engine write past the end of our storage.
inline constexpr std::size_t STRING_SIZE = 8;
inline constexpr std::size_t STRING_NAME_SIZE = 8;
inline constexpr std::size_t DICTIONARY_SIZE = 8;
// Shared by all the packed array types, whatever their element type.
inline constexpr std::size_t PACKED_ARRAY_SIZE = 16;

// The aliases come first because the record offsets below depend on their widths.
static_assert(sizeof(Bool) == 1 && sizeof(Int) == 8);
static_assert(sizeof(VariantType) == 4 && sizeof(InitializationLevel) == 4 && sizeof(ArgumentMetadata) == 4);
// Three int32_t fields without padding; the alignment of 4 shows that no pointer has slipped in.
static_assert(sizeof(CallError) == 12 && alignof(CallError) == 4);
static_assert(offsetof(CallError, argument) == 4 && offsetof(CallError, expected) == 8);
// 4 bytes, 4 of padding and three pointers: 8 + 24 = 32.
static_assert(sizeof(Initialization) == 32);
static_assert(offsetof(Initialization, userdata) == 8 && offsetof(Initialization, initialize) == 16 &&
              offsetof(Initialization, deinitialize) == 24);
static_assert(sizeof(VersionV1) == 24 && offsetof(VersionV1, string) == 16);
// Four 32-bit numbers fill 16 bytes, then five 8-byte fields follow: 16 + 40 = 56.
static_assert(sizeof(VersionV2) == 56);
static_assert(offsetof(VersionV2, hex) == 12 && offsetof(VersionV2, status) == 16 && offsetof(VersionV2, build) == 24 &&
              offsetof(VersionV2, hash) == 32 && offsetof(VersionV2, timestamp) == 40 &&
              offsetof(VersionV2, string) == 48);
static_assert(sizeof(LegacyInterfaceHead) == 24 && offsetof(LegacyInterfaceHead, string) == 16);
// Each of the three 32-bit fields takes up 8 bytes with its padding, the last one at the tail, so
// six slots of 8 give 48. The tail counts because arguments are passed as an array of these
// records.
static_assert(sizeof(PropertyInfo) == 48);
static_assert(offsetof(PropertyInfo, name) == 8 && offsetof(PropertyInfo, class_name) == 16 &&
              offsetof(PropertyInfo, hint) == 24 && offsetof(PropertyInfo, hint_string) == 32 &&
              offsetof(PropertyInfo, usage) == 40);
// Eleven slots of 8 bytes. The flags share one with `has_return_value`, and the result's metadata
// shares one with `argument_count`.
static_assert(sizeof(ClassMethodInfo) == 88);
static_assert(offsetof(ClassMethodInfo, method_userdata) == 8 && offsetof(ClassMethodInfo, call_func) == 16 &&
              offsetof(ClassMethodInfo, ptrcall_func) == 24 && offsetof(ClassMethodInfo, method_flags) == 32 &&
              offsetof(ClassMethodInfo, has_return_value) == 36 &&
              offsetof(ClassMethodInfo, return_value_info) == 40 &&
              offsetof(ClassMethodInfo, return_value_metadata) == 48 &&
              offsetof(ClassMethodInfo, argument_count) == 52 && offsetof(ClassMethodInfo, arguments_info) == 56 &&
              offsetof(ClassMethodInfo, arguments_metadata) == 64 &&
              offsetof(ClassMethodInfo, default_argument_count) == 72 &&
              offsetof(ClassMethodInfo, default_arguments) == 80);
// 8 bytes for the flags and their padding plus 19 pointers: 8 + 152 = 160.
static_assert(sizeof(ClassCreationInfo4) == 160);
// Most callbacks are pointers of equal size, so swapping two would leave the total unchanged. Only
// the separate offsets catch that.
static_assert(offsetof(ClassCreationInfo4, is_abstract) == 1 && offsetof(ClassCreationInfo4, is_exposed) == 2 &&
              offsetof(ClassCreationInfo4, is_runtime) == 3 && offsetof(ClassCreationInfo4, icon_path) == 8 &&
              offsetof(ClassCreationInfo4, set_func) == 16 && offsetof(ClassCreationInfo4, get_func) == 24 &&
              offsetof(ClassCreationInfo4, get_property_list_func) == 32 &&
              offsetof(ClassCreationInfo4, free_property_list_func) == 40 &&
              offsetof(ClassCreationInfo4, property_can_revert_func) == 48 &&
              offsetof(ClassCreationInfo4, property_get_revert_func) == 56 &&
              offsetof(ClassCreationInfo4, validate_property_func) == 64 &&
              offsetof(ClassCreationInfo4, notification_func) == 72 &&
              offsetof(ClassCreationInfo4, to_string_func) == 80 &&
              offsetof(ClassCreationInfo4, reference_func) == 88 &&
              offsetof(ClassCreationInfo4, unreference_func) == 96 &&
              offsetof(ClassCreationInfo4, create_instance_func) == 104 &&
              offsetof(ClassCreationInfo4, free_instance_func) == 112 &&
              offsetof(ClassCreationInfo4, recreate_instance_func) == 120 &&
              offsetof(ClassCreationInfo4, get_virtual_func) == 128 &&
              offsetof(ClassCreationInfo4, get_virtual_call_data_func) == 136 &&
              offsetof(ClassCreationInfo4, call_virtual_with_data_func) == 144 &&
              offsetof(ClassCreationInfo4, class_userdata) == 152);

}  // namespace corvane::binding::abi
