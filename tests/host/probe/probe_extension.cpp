// A tiny extension library for the stand-in engine's own tests: registers one class whose
// methods record exactly what the engine hands them.
#include "corvane_host/abi.h"
#include "probe_record.h"

#include <cstring>

using namespace host::abi;

namespace {

// Registers one class, Probe, with one method, echo, and copies what the engine passes to its
// callbacks into the exported probe_record. The entry fills the shared api table with engine
// functions and hands back initialize and deinitialize; the later callbacks reach the engine
// through that table, so the entry has to run first. Echo answers 42 to a pointer call and 43 to a
// variant call, so the result alone tells which path ran.
struct Api {
    GetProcAddress gpa;
    void* library;
    void (*variant_destroy)(void*);
    void (*variant_from_int)(void*, void*);
    void (*name_new)(void*, const char*);
    void (*name_destroy)(void*);
    void (*string_new)(void*, const char*);
    void (*string_destroy)(void*);
    void* (*construct)(const void*);
    void (*set_instance)(void*, const void*, void*);
    void* (*get_method_bind)(const void*, const void*, Int);
    void (*ptrcall)(const void*, void*, const void* const*, void*);
    void (*register_class)(void*, const void*, const void*, const ClassCreationInfo4*);
    void (*register_method)(void*, const void*, const ClassMethodInfo*);
    void (*unregister_class)(void*, const void*);
    void (*packed_size)(void*, const void* const*, void*, int);
} api;

}  // namespace

extern "C" {
// C linkage keeps the symbol name unmangled and default visibility exports it, so dlsym can find
// it by its plain name.
__attribute__((visibility("default"))) ProbeRecord probe_record;

}

namespace {

// The cast checks nothing, so F must match the real signature of the named function exactly.
template <class F>
F get(const char* name) {
    return reinterpret_cast<F>(api.gpa(name));
}

// Keeps an engine StringName in eight aligned bytes, built by name_new and released by
// name_destroy at the end of the scope.
struct Name {
    alignas(8) uint8_t v[8];
    explicit Name(const char* s) { api.name_new(v, s); }
    ~Name() { api.name_destroy(v); }
};
struct Str {
    alignas(8) uint8_t v[8];
    explicit Str(const char* s) { api.string_new(v, s); }
    ~Str() { api.string_destroy(v); }
};

// Reads the arguments in their registered order and at pointer-call widths: eight bytes for the
// int and the float despite their narrower metadata, one for the bool, twelve for the Vector3.
void record_args(const void* const* args) {
    std::memcpy(&probe_record.i, args[0], 8);
    std::memcpy(&probe_record.f, args[1], 8);
    probe_record.b = *static_cast<const uint8_t*>(args[2]);
    std::memcpy(probe_record.v, args[3], 12);
    // The array's bytes are not copied, only its size is asked; that built-in method takes no
    // arguments, hence the null list and the count of 0.
    api.packed_size(const_cast<void*>(args[4]), nullptr, &probe_record.bytes_size, 0);
}

void echo_ptrcall(void*, void*, const void* const* args, void* r_ret) {
    ++probe_record.ptrcalls;
    record_args(args);
    // The slot's initial content must be saved before the answer overwrites it.
    std::memcpy(&probe_record.return_slot_before, r_ret, 8);
    int64_t answer = 42;
    std::memcpy(r_ret, &answer, 8);
}

void echo_call(void*, void*, const void* const* args, Int argc, void* r_return, CallError* r_error) {
    ++probe_record.calls;
    probe_record.argc = argc;
    // The error record and the return type are captured as they arrived, before the lines below
    // replace them.
    std::memcpy(probe_record.error_before, r_error, 12);
    probe_record.return_type_before = static_cast<const RawVariant*>(r_return)->type;
    r_error->error = 0;
    int64_t answer = 43;
    // r_return arrives as a live variant, so its old value is destroyed before a new one is
    // constructed in the same storage; otherwise anything it owned would leak.
    api.variant_destroy(r_return);
    api.variant_from_int(r_return, &answer);
    (void)args;
}

void ref(void*) { ++probe_record.references; }
void unref(void*) { ++probe_record.unreferences; }
void notify(void*, int32_t what, Bool) {
    // Keeps the first eight notifications; later ones are dropped and the count stays at 8.
    if (probe_record.notification_count < 8) probe_record.notifications[probe_record.notification_count++] = what;
}

// Only the address matters: it is the instance pointer given to every Probe object, so they have
// no state of their own.
int instance_token;

void* create(void*, Bool notify_post) {
    ++probe_record.creates;
    Name parent("RefCounted"), cls("Probe");
    void* obj = api.construct(parent.v);
    // Attached before the notification below is sent, so that the object already has its extension
    // instance when it arrives.
    api.set_instance(obj, cls.v, &instance_token);
    if (notify_post) {
        Name object("Object"), method("notification");
        void* mb = api.get_method_bind(object.v, method.v, 4023243586);
        int64_t what = 0;
        uint8_t reversed = 0;
        // A pointer call takes pointers to the values, with the int widened to 64 bits and the
        // bool held in one byte.
        const void* args[] = {&what, &reversed};
        api.ptrcall(mb, obj, args, nullptr);
    }
    return obj;
}
// Just counts, since the instance is a static variable and there is nothing to release.
void free_instance(void*, void*) { ++probe_record.frees; }

void initialize(void*, int32_t level) {
    if (level != LEVEL_CORE) return;
    Name cls("Probe"), parent("RefCounted");
    // Zero-filled, so each callback not set below stays null.
    ClassCreationInfo4 info{};
    info.is_exposed = 1;
    info.notification_func = &notify;
    info.reference_func = &ref;
    info.unreference_func = &unref;
    info.create_instance_func = &create;
    info.free_instance_func = &free_instance;
    // The class goes first because the method registration at the end refers to it by name.
    api.register_class(api.library, cls.v, parent.v, &info);

    Name method("echo"), empty("");
    // Each element is constructed in place, so no Name is copied; a bytewise copy would have its
    // engine value destroyed twice.
    Name arg_names[] = {Name("i"), Name("f"), Name("b"), Name("v"), Name("bytes")};
    Str hint("");
    const int32_t types[] = {INT, FLOAT, BOOL, VECTOR3, PACKED_BYTE_ARRAY};
    PropertyInfo args[5];
    int32_t meta[5] = {META_INT32, META_REAL_FLOAT, 0, 0, 0};
    // Lines up with types and meta by index: k = 0 gives an INT named "i" with META_INT32. The
    // records borrow pointers to locals, which are valid only until this function returns.
    for (int k = 0; k < 5; ++k) args[k] = {types[k], arg_names[k].v, empty.v, 0, hint.v, 6};
    PropertyInfo ret{INT, empty.v, empty.v, 0, hint.v, 6};
    ClassMethodInfo mi{};
    mi.name = method.v;
    mi.call_func = &echo_call;
    mi.ptrcall_func = &echo_ptrcall;
    mi.method_flags = METHOD_FLAG_NORMAL;
    mi.has_return_value = 1;
    mi.return_value_info = &ret;
    mi.return_value_metadata = META_INT64;
    mi.argument_count = 5;
    mi.arguments_info = args;
    mi.arguments_metadata = meta;
    api.register_method(api.library, cls.v, &mi);
}

void deinitialize(void*, int32_t level) {
    if (level != LEVEL_CORE) return;
    Name cls("Probe");
    api.unregister_class(api.library, cls.v);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) Bool probe_init(GetProcAddress gpa, void* library, InitRecord* r) {
    api.gpa = gpa;
    api.library = library;
    api.variant_destroy = get<void (*)(void*)>("variant_destroy");
    // A two-step lookup: the function found by name takes a type tag and returns the constructor
    // for that type, here int64 to Variant. The destructors below are found in the same way.
    auto from_type = get<void (*(*)(int32_t))(void*, void*)>("get_variant_from_type_constructor");
    api.variant_from_int = from_type(INT);
    api.name_new = get<void (*)(void*, const char*)>("string_name_new_with_utf8_chars");
    api.string_new = get<void (*)(void*, const char*)>("string_new_with_utf8_chars");
    auto dtor = get<void (*(*)(int32_t))(void*)>("variant_get_ptr_destructor");
    api.name_destroy = dtor(STRING_NAME);
    api.string_destroy = dtor(STRING);
    api.construct = get<void* (*)(const void*)>("classdb_construct_object2");
    api.set_instance = get<void (*)(void*, const void*, void*)>("object_set_instance");
    api.get_method_bind = get<void* (*)(const void*, const void*, Int)>("classdb_get_method_bind");
    api.ptrcall = get<void (*)(const void*, void*, const void* const*, void*)>("object_method_bind_ptrcall");
    api.register_class = get<void (*)(void*, const void*, const void*, const ClassCreationInfo4*)>(
        "classdb_register_extension_class5");
    api.register_method = get<void (*)(void*, const void*, const ClassMethodInfo*)>("classdb_register_extension_class_method");
    api.unregister_class = get<void (*)(void*, const void*)>("classdb_unregister_extension_class");
    auto builtin = get<void (*(*)(int32_t, const void*, Int))(void*, const void* const*, void*, int)>(
        "variant_get_ptr_builtin_method");
    {
        // Needs name_new and name_destroy to be set already; the inner scope releases the name
        // once the method has been looked up.
        Name size("size");
        api.packed_size = builtin(PACKED_BYTE_ARRAY, size.v, 3173160232);
    }
    r->minimum_level = LEVEL_SCENE;
    r->userdata = nullptr;
    r->initialize = &initialize;
    r->deinitialize = &deinitialize;
    // A nonzero result tells the engine that the entry succeeded.
    return 1;
}
