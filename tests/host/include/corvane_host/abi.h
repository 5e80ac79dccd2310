// C-level records and enums of the engine's extension interface, as the stand-in engine
// sees them. Our own declarations: sizes and offsets follow the engine's x86_64 layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::abi {

using Int = int64_t;
using Bool = uint8_t;
using FnPtr = void (*)();
using GetProcAddress = FnPtr (*)(const char* name);

// Fixes the binary contract between an engine and an extension library as plain integers, structs
// and function pointers. The library's entry receives a lookup function, a library pointer and an
// InitRecord to fill; through looked-up functions the library then hands over a ClassCreationInfo4
// and ClassMethodInfo records, whose callbacks the engine calls later. Names, strings and variants
// cross as untyped pointers, so the compiler cannot catch a mix-up between them. Member order,
// widths and enum numbers are all part of the contract, and the static_asserts at the end stop the
// build when a checked size or offset drifts.
enum VariantType : int32_t {
    NIL = 0, BOOL, INT, FLOAT, STRING, VECTOR2, VECTOR2I, RECT2, RECT2I, VECTOR3, VECTOR3I,
    TRANSFORM2D, VECTOR4, VECTOR4I, PLANE, QUATERNION, AABB, BASIS, TRANSFORM3D, PROJECTION,
    COLOR, STRING_NAME, NODE_PATH, RID, OBJECT, CALLABLE, SIGNAL, DICTIONARY, ARRAY,
    // Numbering runs on from NIL = 0 without gaps, so the packed arrays take 29 to 38; a type
    // inserted earlier would shift every later tag.
    PACKED_BYTE_ARRAY, PACKED_INT32_ARRAY, PACKED_INT64_ARRAY, PACKED_FLOAT32_ARRAY,
    PACKED_FLOAT64_ARRAY, PACKED_STRING_ARRAY, PACKED_VECTOR2_ARRAY, PACKED_VECTOR3_ARRAY,
    PACKED_COLOR_ARRAY, PACKED_VECTOR4_ARRAY,
    // One past the last real type, 39 here, so it serves as a bound and is not itself a value
    // type.
    VARIANT_MAX
};

// Success is zero, so a zero-filled CallError already reads as CALL_OK.
enum CallErrorType : int32_t {
    CALL_OK = 0,
    CALL_ERROR_INVALID_METHOD = 1,
    CALL_ERROR_INVALID_ARGUMENT = 2,
    CALL_ERROR_TOO_MANY_ARGUMENTS = 3,
    CALL_ERROR_TOO_FEW_ARGUMENTS = 4,
    CALL_ERROR_INSTANCE_IS_NULL = 5,
    CALL_ERROR_METHOD_NOT_CONST = 6,
};

enum InitLevel : int32_t { LEVEL_CORE = 0, LEVEL_SERVERS = 1, LEVEL_SCENE = 2, LEVEL_EDITOR = 3 };

// Each flag is a separate bit and they combine with OR: a normal const method is 1 | 4 = 5.
enum MethodFlags : uint32_t {
    METHOD_FLAG_NORMAL = 1, METHOD_FLAG_EDITOR = 2, METHOD_FLAG_CONST = 4,
    METHOD_FLAG_VIRTUAL = 8, METHOD_FLAG_VARARG = 16, METHOD_FLAG_STATIC = 32,
};

// Narrows the meaning of a variant type without changing what travels: an INT argument marked
// META_INT32 still takes eight bytes in a pointer call.
enum Metadata : int32_t {
    META_NONE = 0, META_INT8, META_INT16, META_INT32, META_INT64, META_UINT8, META_UINT16,
    META_UINT32, META_UINT64, META_REAL_FLOAT, META_REAL_DOUBLE, META_CHAR16, META_CHAR32,
};

// For an invalid argument, argument is its index and expected the wanted VariantType; for a wrong
// argument count, expected holds the count.
struct CallError {
    int32_t error;
    int32_t argument;
    int32_t expected;
};

using InitCallback = void (*)(void* userdata, int32_t level);

// The library's entry fills this in, and userdata comes back as the first argument of both
// callbacks. Four padding bytes after minimum_level put userdata at offset 8.
struct InitRecord {
    int32_t minimum_level;
    void* userdata;
    InitCallback initialize;
    InitCallback deinitialize;
};

using EntryFn = Bool (*)(GetProcAddress get_proc_address, void* library, InitRecord* r_init);

struct VersionV1 {
    uint32_t major, minor, patch;
    const char* string;
};

// The hex word sits where VersionV1 has padding, so both records have their first pointer at 16,
// but here that is status and string moves to 48. One cannot be read as the other.
struct VersionV2 {
    uint32_t major, minor, patch, hex;
    const char* status;
    const char* build;
    const char* hash;
    uint64_t timestamp;
    const char* string;
};

// The record a 4.0 engine passed where later engines pass get_proc_address.
struct Legacy40Interface {
    // This is data, so the pointer to it must not be called as a function; major and minor at
    // offsets 0 and 4 are what identify it.
    uint32_t major, minor, patch;
    const char* string;
};

// Passed in arrays with a stride of 48 bytes: usage ends at 44 and four padding bytes keep the
// next element's pointers aligned.
struct PropertyInfo {
    int32_t type;
    void* name;        // StringName*
    void* class_name;  // StringName*
    uint32_t hint;
    void* hint_string;  // String*
    uint32_t usage;
};

using MethodCallFn = void (*)(void* method_userdata, void* instance, const void* const* args,
                              Int argc, void* r_return, CallError* r_error);
using MethodPtrcallFn = void (*)(void* method_userdata, void* instance, const void* const* args,
                                 void* r_ret);

struct ClassMethodInfo {
    void* name;  // StringName*
    void* method_userdata;
    MethodCallFn call_func;
    MethodPtrcallFn ptrcall_func;
    uint32_t method_flags;
    // One byte followed by three of padding, which brings return_value_info to offset 40.
    Bool has_return_value;
    PropertyInfo* return_value_info;
    int32_t return_value_metadata;
    uint32_t argument_count;
    PropertyInfo* arguments_info;
    // Runs parallel to arguments_info: entry k of both arrays describes argument k, and
    // argument_count is the length of each.
    int32_t* arguments_metadata;
    uint32_t default_argument_count;
    void** default_arguments;  // Variant* array
};

using CallVirtualFn = void (*)(void* instance, const void* const* args, void* r_ret);

// A table of callbacks in which position alone tells the engine which is which. Many neighbours
// share a signature, so swapping two can still compile and would send calls to the wrong function.
struct ClassCreationInfo4 {
    Bool is_virtual;
    Bool is_abstract;
    Bool is_exposed;
    Bool is_runtime;
    const void* icon_path;
    Bool (*set_func)(void* inst, const void* name, const void* value);
    Bool (*get_func)(void* inst, const void* name, void* r_value);
    const PropertyInfo* (*get_property_list_func)(void* inst, uint32_t* r_count);
    void (*free_property_list_func)(void* inst, const PropertyInfo* list, uint32_t count);
    Bool (*property_can_revert_func)(void* inst, const void* name);
    Bool (*property_get_revert_func)(void* inst, const void* name, void* r_value);
    Bool (*validate_property_func)(void* inst, PropertyInfo* property);
    void (*notification_func)(void* inst, int32_t what, Bool reversed);
    void (*to_string_func)(void* inst, Bool* r_is_valid, void* r_out);
    void (*reference_func)(void* inst);
    void (*unreference_func)(void* inst);
    void* (*create_instance_func)(void* class_userdata, Bool notify_postinitialize);
    void (*free_instance_func)(void* class_userdata, void* inst);
    void* (*recreate_instance_func)(void* class_userdata, void* object);
    CallVirtualFn (*get_virtual_func)(void* class_userdata, const void* name, uint32_t hash);
    void* (*get_virtual_call_data_func)(void* class_userdata, const void* name, uint32_t hash);
    void (*call_virtual_with_data_func)(void* inst, const void* name, void* call_data,
                                        const void* const* args, void* r_ret);
    // Handed back as the first argument to the create, free, recreate and virtual lookup
    // callbacks; the others start with the instance instead.
    void* class_userdata;
};
using ClassCreationInfo5 = ClassCreationInfo4;

struct BindingCallbacks {
    void* (*create_callback)(void* token, void* object);
    void (*free_callback)(void* token, void* object, void* binding);
    Bool (*reference_callback)(void* token, void* binding, Bool is_reference);
};

// A Variant's storage: 4-byte type tag at 0, 16 bytes of payload at 8.
struct alignas(8) RawVariant {
    // Selects how payload is read: for INT the tag is 2 and the payload's first eight bytes are
    // the int64.
    int32_t type;
    int32_t pad;
    uint8_t payload[16];
};

// Three 32-bit fields without padding, so the whole record can be copied as 12 bytes.
static_assert(sizeof(CallError) == 12 && alignof(CallError) == 4);
static_assert(sizeof(InitRecord) == 32 && offsetof(InitRecord, userdata) == 8 &&
              offsetof(InitRecord, initialize) == 16 && offsetof(InitRecord, deinitialize) == 24);
static_assert(sizeof(VersionV1) == 24 && offsetof(VersionV1, string) == 16);
static_assert(sizeof(VersionV2) == 56 && offsetof(VersionV2, hex) == 12 &&
              offsetof(VersionV2, status) == 16 && offsetof(VersionV2, build) == 24 &&
              offsetof(VersionV2, hash) == 32 && offsetof(VersionV2, timestamp) == 40 &&
              offsetof(VersionV2, string) == 48);
static_assert(sizeof(PropertyInfo) == 48 && offsetof(PropertyInfo, name) == 8 &&
              offsetof(PropertyInfo, class_name) == 16 && offsetof(PropertyInfo, hint) == 24 &&
              offsetof(PropertyInfo, hint_string) == 32 && offsetof(PropertyInfo, usage) == 40);
static_assert(sizeof(ClassMethodInfo) == 88 && offsetof(ClassMethodInfo, method_flags) == 32 &&
              offsetof(ClassMethodInfo, has_return_value) == 36 &&
              offsetof(ClassMethodInfo, return_value_info) == 40 &&
              offsetof(ClassMethodInfo, return_value_metadata) == 48 &&
              offsetof(ClassMethodInfo, argument_count) == 52 &&
              offsetof(ClassMethodInfo, arguments_info) == 56 &&
              offsetof(ClassMethodInfo, arguments_metadata) == 64 &&
              offsetof(ClassMethodInfo, default_argument_count) == 72 &&
              offsetof(ClassMethodInfo, default_arguments) == 80);
// Four flag bytes are padded to 8, then 19 pointers follow: 8 + 19 * 8 = 160.
static_assert(sizeof(ClassCreationInfo4) == 160 && offsetof(ClassCreationInfo4, icon_path) == 8 &&
              offsetof(ClassCreationInfo4, notification_func) == 72 &&
              offsetof(ClassCreationInfo4, reference_func) == 88 &&
              offsetof(ClassCreationInfo4, create_instance_func) == 104 &&
              offsetof(ClassCreationInfo4, free_instance_func) == 112 &&
              offsetof(ClassCreationInfo4, get_virtual_func) == 128 &&
              offsetof(ClassCreationInfo4, class_userdata) == 152);
static_assert(sizeof(BindingCallbacks) == 24);
// The size would be 24 even without alignas(8), but the struct would then only be 4-aligned and an
// int64 or pointer in payload could be misaligned.
static_assert(sizeof(RawVariant) == 24 && offsetof(RawVariant, payload) == 8);

}  // namespace host::abi
