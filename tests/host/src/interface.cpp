// The interface functions the stand-in engine hands out through get_proc_address.
#include "internal.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace host::detail {

namespace {

// Implements the C functions an extension obtains by name: lookup_interface searches a static
// table, applies the configured gaps and returns an untyped function pointer. The functions open
// an Entry first, which locks the shared store and names the caller, then check their pointers and
// work on records kept in EngineState and the store. Failures take two roads: message() notes what
// the engine would print, and fault() notes a broken calling contract. Classes must be registered
// before their methods and before their subclasses, and unregistered in the opposite order.
constexpr int64_t SIZE_HASH = 3173160232;
constexpr int64_t RESIZE_HASH = 848867239;
constexpr int64_t ERR_INVALID_PARAMETER = 31;
constexpr int64_t ERR_INVALID_DATA = 30;
// Sixteen bytes hold the magic and the size and leave the user pointer with the 16-byte alignment
// that malloc gives on common 64-bit platforms.
constexpr size_t BLOCK_HEADER = 16;
constexpr uint64_t BLOCK_MAGIC = 0xB10C4EADB10C4EADull;

EngineState* state() { return engine_state(); }

std::string text_or(const char* s) { return s ? std::string(s) : std::string("(null)"); }

std::string name_text(const void* sn, const char* what) {
    // A bad name gives an empty string after name_in has looked at it, so callers can go on and
    // fail at their own lookup.
    NameRec* n = name_in(sn, what);
    return n ? n->text : std::string();
}

// UTF-8 decoding with the engine's replacement rule; returns false when bytes were replaced.
bool decode_utf8(const char* s, size_t n, std::string& out) {
    // Stops at the first zero byte or after n bytes. The output is cleared first, so s must not
    // point into it.
    bool ok = true;
    out.clear();
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0) break;
        // The lead byte gives the length: C3 means 2, E2 means 3 and F0 means 4. A stray
        // continuation byte such as 80 gives 0 and counts as invalid.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = len != 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        // One bad byte costs one replacement character, and decoding resumes at the very next
        // byte. For C3 28 the C3 is replaced and the 28 is then read as "(".
        if (!valid) {
            out += "\xEF\xBF\xBD";
            ok = false;
            ++i;
            continue;
        }
        out.append(s + i, len);
        i += len;
    }
    return ok;
}

size_t bounded_strlen(const char* s, int64_t size) {
    // A negative size means the text is zero-terminated. Otherwise the scan stops at a zero byte
    // or at size, so it does not read past a buffer without a terminator.
    if (size < 0) return std::strlen(s);
    size_t n = 0;
    while (n < static_cast<size_t>(size) && s[n]) ++n;
    return n;
}

// ---- 4.1 core, memory, printing

// The full version string, following the configuration as it is now.
const char* version_string(EngineState* s) {
    std::string now = s->config.engine_name + " " + s->config.version_tag();
    // The stored string is replaced just when the text differs, so a pointer handed out earlier
    // stays valid while the configuration is unchanged.
    if (now != s->version_string) s->version_string = now;
    return s->version_string.c_str();
}

void get_godot_version(VersionV1* r) {
    // The Entry has to come first, since everything after it reads shared state under its lock.
    // The same pattern opens the other interface functions.
    Entry e("get_godot_version");
    EngineState* s = state();
    if (!r || !s) return fault("get_godot_version: NULL record");
    r->major = s->config.major;
    r->minor = s->config.minor;
    r->patch = s->config.patch;
    r->string = version_string(s);
}

void get_godot_version2(VersionV2* r) {
    Entry e("get_godot_version2");
    EngineState* s = state();
    if (!r || !s) return fault("get_godot_version2: NULL record");
    const EngineConfig& c = s->config;
    r->major = c.major;
    r->minor = c.minor;
    r->patch = c.patch;
    // One byte per part: version 4.3.1 becomes 0x040301.
    r->hex = (c.major & 0xFF) << 16 | (c.minor & 0xFF) << 8 | (c.patch & 0xFF);
    // These pointers lead into the live configuration and hold until the test changes the string
    // in question.
    r->status = c.status.c_str();
    r->build = c.build.c_str();
    r->hash = c.hash.c_str();
    r->timestamp = c.timestamp;
    r->string = version_string(s);
}

// Puts a header before the block and lists the user pointer with its size and generation, which is
// how mem_free knows its own blocks and leaks() finds forgotten ones. A request for 0 bytes still
// gives a unique pointer, because the header is allocated anyway.
void* mem_alloc(size_t bytes) {
    Entry e("mem_alloc");
    uint8_t* p = static_cast<uint8_t*>(std::malloc(bytes + BLOCK_HEADER));
    if (!p) return nullptr;
    std::memcpy(p, &BLOCK_MAGIC, 8);
    std::memcpy(p + 8, &bytes, 8);
    void* user = p + BLOCK_HEADER;
    store().blocks[user] = {bytes, store().generation};
    return user;
}

void mem_free(void* p) {
    Entry e("mem_free");
    if (!p) {
        // A null pointer is an error the engine itself reports, so it becomes a message and not a
        // fault.
        if (state()) state()->message("Parameter \"p_ptr\" is null.");
        return;
    }
    auto it = store().blocks.find(p);
    // The pointer is looked up before its header is touched, so a foreign or already freed one is
    // reported without being read or freed.
    if (it == store().blocks.end()) return fault("mem_free: pointer not from mem_alloc (or freed twice)");
    store().blocks.erase(it);
    uint8_t* base = static_cast<uint8_t*>(p) - BLOCK_HEADER;
    // Clears the magic so that the freed block no longer looks like one from mem_alloc.
    std::memset(base, 0, 8);
    std::free(base);
}

void record_print(ErrorRecord::Kind kind, const char* desc, const char* msg, const char* fn,
                  const char* file, int32_t line, Bool notify) {
    EngineState* s = state();
    if (!s) return;
    // The message may be missing, since two of the three print functions pass none. The other
    // texts are required, but a null one is still recorded, as "(null)".
    if (!desc || !fn || !file) fault("print: NULL string argument");
    ErrorRecord r;
    r.kind = kind;
    r.description = text_or(desc);
    r.message = msg ? msg : "";
    r.function = text_or(fn);
    r.file = text_or(file);
    r.line = line;
    r.editor_notify = notify != 0;
    // Kept with each record so a test can check that errors from worker threads were carried over
    // to the main thread.
    r.on_main_thread = std::this_thread::get_id() == s->main_thread;
    if (std::getenv("CORVANE_HOST_ECHO")) {
        std::fprintf(stderr, "%s: %s\n   at: %s (%s:%d)\n", kind == ErrorRecord::Kind::Warning ? "WARNING" : "ERROR",
                     r.message.empty() ? r.description.c_str() : r.message.c_str(), r.function.c_str(),
                     r.file.c_str(), line);
    }
    s->errors.push_back(std::move(r));
}

void print_error(const char* desc, const char* fn, const char* file, int32_t line, Bool notify) {
    Entry e("print_error");
    record_print(ErrorRecord::Kind::Error, desc, nullptr, fn, file, line, notify);
}
void print_error_with_message(const char* desc, const char* msg, const char* fn, const char* file,
                              int32_t line, Bool notify) {
    Entry e("print_error_with_message");
    record_print(ErrorRecord::Kind::ErrorWithMessage, desc, msg, fn, file, line, notify);
}
void print_warning(const char* desc, const char* fn, const char* file, int32_t line, Bool notify) {
    Entry e("print_warning");
    record_print(ErrorRecord::Kind::Warning, desc, nullptr, fn, file, line, notify);
}

// ---- 4.2 variant

void variant_new_copy(void* dst, const void* src) {
    Entry e("variant_new_copy");
    if (!dst) return fault("variant_new_copy: NULL destination");
    variant_copy(static_cast<RawVariant*>(dst), static_cast<const RawVariant*>(src));
}
void variant_new_nil(void* dst) {
    Entry e("variant_new_nil");
    // Destination slots may be uninitialized memory, so the constructors here write to them
    // without looking at the old content.
    if (!dst) return fault("variant_new_nil: NULL destination");
    variant_nil(static_cast<RawVariant*>(dst));
}
void variant_destroy_fn(void* self) {
    Entry e("variant_destroy");
    variant_destroy(static_cast<RawVariant*>(self));
}
int32_t variant_get_type(const void* self) {
    Entry e("variant_get_type");
    const RawVariant* v = static_cast<const RawVariant*>(self);
    // A broken Variant reports NIL, so the caller gets a defined type number in each case.
    if (!variant_valid(v, "variant_get_type")) return NIL;
    return v->type;
}
Bool variant_can_convert_strict(int32_t from, int32_t to) {
    Entry e("variant_can_convert_strict");
    return strict_convertible(from, to) ? 1 : 0;
}

// Changes the length in place; n must not be negative, which the callers check. Three elements of
// PACKED_INT32_ARRAY give 12 bytes, and added elements are zero.
void packed_resize(PackedRec* p, int64_t n) {
    size_t bytes = static_cast<size_t>(n) * packed_elem_size(p->type);
    // The buffer can be shared between arrays, so writable() is called before the resize to keep
    // the other holders from seeing it.
    if (!p->buf) p->buf = std::make_shared<PackedBuf>();
    else p->writable();
    p->buf->bytes.resize(bytes, 0);
    // An empty array has no buffer at all, the same state as one that was never filled.
    if (bytes == 0) p->buf.reset();
}

// Calls an engine method with variant arguments, checking them as the engine does.
void call_engine_method(const EngineMethod& m, ObjRec* self, const RawVariant* const* args, int64_t argc,
                        RawVariant* r_ret, CallError* r_error) {
    // The checks run in order: the count, then each argument until the first failure. The method
    // body runs when none failed; otherwise the result stays nil.
    CallError err{CALL_OK, 0, 0};
    variant_nil(r_ret);
    // The last field says what was expected. Object.notification needs 1 and takes 2, so no
    // arguments gives "too few, 1" and three give "too many, 2".
    if (argc < m.required) err = {CALL_ERROR_TOO_FEW_ARGUMENTS, 0, m.required};
    else if (argc > m.argc) err = {CALL_ERROR_TOO_MANY_ARGUMENTS, 0, m.argc};
    // A wrong count skips this loop, which also keeps i inside arg_types. On failure the error
    // holds the argument's index and the type it should have had.
    for (int64_t i = 0; err.error == CALL_OK && i < argc; ++i) {
        if (!variant_valid(args[i], "method call argument")) err = {CALL_ERROR_INVALID_ARGUMENT, int32_t(i), m.arg_types[i]};
        else if (!strict_convertible(args[i]->type, m.arg_types[i]))
            err = {CALL_ERROR_INVALID_ARGUMENT, int32_t(i), m.arg_types[i]};
    }
    if (err.error == CALL_OK) {
        // Each argument gets a 64-byte slot for its bare value, because the method body is written
        // for pointer calls. There are four slots, which limits the methods install_engine_methods
        // may add.
        alignas(8) uint8_t slots[4][64];
        const void* ptrs[4] = {};
        for (int i = 0; i < m.argc; ++i) {
            // Every declared parameter gets a built value, given or default, so that the cleanup
            // loop below can destroy them all alike.
            if (i < argc) variant_to_value(m.arg_types[i], slots[i], args[i]);
            else value_default(m.arg_types[i], slots[i]);  // the engine's default (false / 0)
            ptrs[i] = slots[i];
        }
        alignas(8) uint8_t ret[64];
        if (m.return_type != NIL) value_default(m.return_type, ret);
        m.ptrcall(self, ptrs, m.return_type != NIL ? ret : nullptr);
        if (m.return_type != NIL) {
            // The Variant is built from the bare result before that result is destroyed; in the
            // other order it would read a dead value.
            variant_from_value(m.return_type, r_ret, ret);
            value_destroy(m.return_type, ret);
        }
        for (int i = 0; i < m.argc; ++i) value_destroy(m.arg_types[i], slots[i]);
    }
    if (r_error) *r_error = err;
}

void variant_call(void* self, const void* method, const void* const* args, Int argc, void* r_return,
                  CallError* r_error) {
    // Sends a call by the type of self: objects go to their extension methods first and the engine
    // methods second, packed arrays know size and resize, and everything else is an invalid
    // method. The return slot is set to nil before self is read, so the two must not be the same
    // Variant.
    Entry e("variant_call");
    RawVariant* ret = static_cast<RawVariant*>(r_return);
    if (!ret) return fault("variant_call: NULL r_return");
    variant_nil(ret);
    CallError err{CALL_OK, 0, 0};
    RawVariant* v = static_cast<RawVariant*>(self);
    std::string name = name_text(method, "variant_call");
    auto args_v = reinterpret_cast<const RawVariant* const*>(args);
    if (!variant_valid(v, "variant_call")) {
        err.error = CALL_ERROR_INSTANCE_IS_NULL;
    } else if (v->type == OBJECT) {
        void* p;
        std::memcpy(&p, v->payload, 8);
        ObjRec* o = p ? object_in(p, "variant_call") : nullptr;
        const EngineMethod* m = o && state() ? state()->find_method(o->engine_class, name) : nullptr;
        // Just the object's own extension class is searched. The engine lookup goes by
        // engine_class, the native class underneath.
        const MethodRecord* em = o && o->ext ? o->ext->method(name) : nullptr;
        // An extension method wins over an engine method of the same name. It gets the raw
        // argument list without any check of count or type.
        if (!o) err.error = CALL_ERROR_INSTANCE_IS_NULL;
        else if (em) em->call_func(em->userdata, o->instance, args, argc, ret, &err);
        else if (m) call_engine_method(*m, o, args_v, argc, ret, &err);
        else err.error = CALL_ERROR_INVALID_METHOD;
    } else if (is_packed(v->type) && (name == "size" || name == "resize")) {
        PackedRec* p = packed_in(v->payload, v->type, "variant_call");
        if (name == "size") {
            if (argc != 0) err = {CALL_ERROR_TOO_MANY_ARGUMENTS, 0, 0};
            else {
                // The count goes back as an INT Variant, and 0 is used if the array record could
                // not be found.
                int64_t n = p ? int64_t(p->count()) : 0;
                variant_from_value(INT, ret, &n);
            }
        } else if (argc != 1) {
            err = {argc < 1 ? CALL_ERROR_TOO_FEW_ARGUMENTS : CALL_ERROR_TOO_MANY_ARGUMENTS, 0, 1};
        } else if (!variant_valid(args_v[0], "variant_call") || !strict_convertible(args_v[0]->type, INT)) {
            err = {CALL_ERROR_INVALID_ARGUMENT, 0, INT};
        } else {
            int64_t n;
            variant_to_value(INT, &n, args_v[0]);
            // The call itself succeeds even when resize refuses: the outcome is the returned INT,
            // 0 for success or ERR_INVALID_PARAMETER for a negative size.
            int64_t code = 0;
            if (n < 0) code = ERR_INVALID_PARAMETER;
            else if (p) packed_resize(p, n);
            variant_from_value(INT, ret, &code);
        }
    } else {
        err.error = CALL_ERROR_INVALID_METHOD;
    }
    if (r_error) *r_error = err;
}

// The getter hands out a bare function pointer that has no room for a type number, so the type is
// fixed as a template argument and each type gets its own function.
template <int T>
void from_type(void* r_variant, void* value) {
    Entry e("variant_from_type_constructor");
    if (!r_variant || !value) return fault("variant from-type constructor: NULL pointer");
    variant_from_value(T, static_cast<RawVariant*>(r_variant), value);
}
template <int T>
void to_type(void* r_value, void* variant) {
    Entry e("variant_to_type_constructor");
    if (!r_value) return fault("variant to-type constructor: NULL destination");
    variant_to_value(T, r_value, static_cast<const RawVariant*>(variant));
}
template <int T>
void ctor_default(void* base, const void* const*) {
    Entry e("variant_ptr_constructor");
    if (!base) return fault("ptr constructor: NULL base");
    value_default(T, base);
}
template <int T>
void ctor_copy(void* base, const void* const* args) {
    Entry e("variant_ptr_constructor");
    if (!base || !args || !args[0]) return fault("ptr copy constructor: NULL pointer");
    value_copy(T, base, args[0]);
}
// Goes through a temporary Array Variant so that the element conversion in variant_to_value can be
// reused. The temporary is a value of its own and must be destroyed, or it would show up as a
// leak.
template <int T>
void ctor_from_array(void* base, const void* const* args) {
    Entry e("variant_ptr_constructor");
    if (!base || !args || !args[0]) return fault("ptr constructor from Array: NULL pointer");
    RawVariant tmp;
    variant_from_value(ARRAY, &tmp, args[0]);
    variant_to_value(T, base, &tmp);
    variant_destroy(&tmp);
}
void name_from_string(void* base, const void* const* args) {
    Entry e("variant_ptr_constructor");
    if (!base || !args || !args[0]) return fault("StringName from String: NULL pointer");
    StringRec* s = string_in(args[0], "StringName from String");
    // The base is filled even when the source String is bad, so the caller has a name it can
    // destroy.
    make_name(base, s ? s->text : "");
}
template <int T>
void dtor(void* base) {
    Entry e("variant_ptr_destructor");
    value_destroy(T, base);
}
template <int T>
void builtin_size(void* base, const void* const*, void* r_ret, int) {
    Entry e("builtin_method");
    PackedRec* p = packed_in(base, T, "size()");
    // The array is checked before the return slot, so with both wrong the array is looked at
    // first.
    if (!r_ret) return fault("size(): NULL r_return");
    int64_t n = p ? int64_t(p->count()) : 0;
    std::memcpy(r_ret, &n, 8);
}
template <int T>
void builtin_resize(void* base, const void* const* args, void* r_ret, int argc) {
    Entry e("builtin_method");
    PackedRec* p = packed_in(base, T, "resize()");
    // The size arrives as a pointer to a bare int64, not as a Variant, and argc must be exactly 1.
    if (argc != 1 || !args || !args[0]) return fault("resize(): expects one int64 argument");
    int64_t n;
    std::memcpy(&n, args[0], 8);
    int64_t code = 0;
    if (n < 0) code = ERR_INVALID_PARAMETER;
    else if (T == PACKED_STRING_ARRAY) code = ERR_INVALID_PARAMETER;  // string elements are not modelled
    else if (p) packed_resize(p, n);
    // The array has been resized by now; a missing return slot loses just the error code.
    if (!r_ret) return fault("resize(): NULL r_return");
    std::memcpy(r_ret, &code, 8);
}

using FromTypeFn = void (*)(void*, void*);
using CtorFn = void (*)(void*, const void* const*);
using DtorFn = void (*)(void*);
using BuiltinFn = void (*)(void*, const void* const*, void*, int);

// Expands to one function per type number in ascending order, so table[t] is the function for type
// t. The builders below do the same for the other families.
template <size_t... I>
constexpr std::array<FromTypeFn, VARIANT_MAX> from_table(std::index_sequence<I...>) { return {&from_type<int(I)>...}; }
template <size_t... I>
constexpr std::array<FromTypeFn, VARIANT_MAX> to_table(std::index_sequence<I...>) { return {&to_type<int(I)>...}; }
template <size_t... I>
constexpr std::array<CtorFn, VARIANT_MAX> default_table(std::index_sequence<I...>) { return {&ctor_default<int(I)>...}; }
template <size_t... I>
constexpr std::array<CtorFn, VARIANT_MAX> copy_table(std::index_sequence<I...>) { return {&ctor_copy<int(I)>...}; }
template <size_t... I>
constexpr std::array<CtorFn, VARIANT_MAX> from_array_table(std::index_sequence<I...>) { return {&ctor_from_array<int(I)>...}; }
template <size_t... I>
constexpr std::array<DtorFn, VARIANT_MAX> dtor_table(std::index_sequence<I...>) { return {&dtor<int(I)>...}; }
template <size_t... I>
constexpr std::array<BuiltinFn, VARIANT_MAX> size_table(std::index_sequence<I...>) { return {&builtin_size<int(I)>...}; }
template <size_t... I>
constexpr std::array<BuiltinFn, VARIANT_MAX> resize_table(std::index_sequence<I...>) { return {&builtin_resize<int(I)>...}; }

// Runs from 0 to VARIANT_MAX - 1, so the tables have an entry for NIL as well; the getters keep
// callers from reaching entries that make no sense.
constexpr auto SEQ = std::make_index_sequence<VARIANT_MAX>{};

// NIL is refused along with numbers out of range, because there is no bare value to convert to or
// from.
bool type_arg_ok(int32_t t) { return t > NIL && t < VARIANT_MAX; }

FromTypeFn get_variant_from_type_constructor(int32_t t) {
    Entry e("get_variant_from_type_constructor");
    if (!type_arg_ok(t)) {
        if (state()) state()->message("Index p_type = " + std::to_string(t) + " is out of bounds.");
        return nullptr;
    }
    static constexpr auto table = from_table(SEQ);
    return table[t];
}
FromTypeFn get_variant_to_type_constructor(int32_t t) {
    Entry e("get_variant_to_type_constructor");
    if (!type_arg_ok(t)) {
        if (state()) state()->message("Index p_type = " + std::to_string(t) + " is out of bounds.");
        return nullptr;
    }
    static constexpr auto table = to_table(SEQ);
    return table[t];
}
// The index picks the constructor: 0 is the default, 1 the copy, and 2 builds a StringName from a
// String or a packed array from an Array. Other pairs give a message and nullptr.
CtorFn variant_get_ptr_constructor(int32_t t, int32_t index) {
    Entry e("variant_get_ptr_constructor");
    static constexpr auto defaults = default_table(SEQ);
    static constexpr auto copies = copy_table(SEQ);
    static constexpr auto from_arrays = from_array_table(SEQ);
    if (t >= 0 && t < VARIANT_MAX) {
        if (index == 0) return defaults[t];
        if (index == 1 && t != NIL) return copies[t];
        if (index == 2 && t == STRING_NAME) return &name_from_string;
        if (index == 2 && is_packed(t)) return from_arrays[t];
    }
    if (state())
        state()->message("Index p_constructor = " + std::to_string(index) + " is out of bounds for type " +
                         std::to_string(t) + ".");
    return nullptr;
}
DtorFn variant_get_ptr_destructor(int32_t t) {
    Entry e("variant_get_ptr_destructor");
    static constexpr auto table = dtor_table(SEQ);
    // A null result is a normal answer here: types such as INT own nothing and need no destructor,
    // so no message is written.
    switch (t) {
        case STRING: case STRING_NAME: case NODE_PATH: case CALLABLE: case SIGNAL: case DICTIONARY: case ARRAY:
            return table[t];
        default: return is_packed(t) ? table[t] : nullptr;
    }
}
BuiltinFn variant_get_ptr_builtin_method(int32_t t, const void* method, Int hash) {
    Entry e("variant_get_ptr_builtin_method");
    std::string name = name_text(method, "variant_get_ptr_builtin_method");
    static constexpr auto sizes = size_table(SEQ);
    static constexpr auto resizes = resize_table(SEQ);
    if (is_packed(t) && (name == "size" || name == "resize")) {
        // The hash stands for the method's signature. A known name with a wrong hash is refused
        // with its own message, so it can be told apart from an unknown method.
        int64_t want = name == "size" ? SIZE_HASH : RESIZE_HASH;
        if (hash == want) return name == "size" ? sizes[t] : resizes[t];
        if (state()) state()->message("Error getting method " + name + ", hash mismatch.");
        return nullptr;
    }
    if (state()) state()->message(std::string("Builtin method ") + type_name(t) + "." + name + " not found.");
    return nullptr;
}

// ---- 4.3 strings and names

std::string latin1_to_utf8(const char* s) {
    std::string out;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c < 0x80) out += char(c);
        else {
            // Latin-1 codes from 80 up become two bytes holding the top two and the low six bits:
            // E9 becomes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void string_name_new_with_latin1_chars(void* dest, const char* cstr, Bool is_static) {
    Entry e("string_name_new_with_latin1_chars");
    if (!dest || !cstr) return fault("string_name_new_with_latin1_chars: NULL pointer");
    // The text is stored as UTF-8 whatever the input encoding. The static flag travels with the
    // record, and leaks() skips static names.
    make_name(dest, latin1_to_utf8(cstr), is_static != 0);
}
void string_name_new_with_utf8_chars(void* dest, const char* utf8) {
    Entry e("string_name_new_with_utf8_chars");
    if (!dest || !utf8) return fault("string_name_new_with_utf8_chars: NULL pointer");
    std::string text;
    if (!decode_utf8(utf8, std::strlen(utf8), text) && state())
        state()->message("Unicode parsing error, some characters were replaced with \xEF\xBF\xBD (U+FFFD)");
    // Bad bytes are reported but do not stop the name from being made; it holds the replacement
    // characters instead.
    make_name(dest, std::move(text));
}
// Shared by the three String constructors. A negative size means zero-terminated text, which is
// what the version without a length passes.
int64_t new_string(void* dest, const char* utf8, int64_t size) {
    if (!dest || !utf8) {
        fault("string_new_with_utf8_chars: NULL pointer");
        return ERR_INVALID_DATA;
    }
    std::string text;
    bool ok = decode_utf8(utf8, bounded_strlen(utf8, size), text);
    if (!ok && state()) state()->message("Unicode parsing error, some characters were replaced with \xEF\xBF\xBD (U+FFFD)");
    make_string(dest, std::move(text));
    // The String exists even when this returns ERR_INVALID_DATA for replaced bytes, so the caller
    // must still destroy it. With a null pointer nothing was built.
    return ok ? 0 : ERR_INVALID_DATA;
}
void string_new_with_utf8_chars(void* dest, const char* utf8) {
    Entry e("string_new_with_utf8_chars");
    new_string(dest, utf8, -1);
}
void string_new_with_utf8_chars_and_len(void* dest, const char* utf8, Int size) {
    Entry e("string_new_with_utf8_chars_and_len");
    new_string(dest, utf8, size);
}
Int string_new_with_utf8_chars_and_len2(void* dest, const char* utf8, Int size) {
    Entry e("string_new_with_utf8_chars_and_len2");
    // Unlike the two functions above, this one passes the error code on to the caller.
    return new_string(dest, utf8, size);
}
Int string_to_utf8_chars(const void* self, char* r_text, Int max_write) {
    Entry e("string_to_utf8_chars");
    StringRec* s = string_in(self, "string_to_utf8_chars");
    if (!s) return 0;
    // Copies at most max_write bytes and adds no terminating zero; the cut can fall inside a
    // character. For "hello" with max_write 3 it writes "hel" and returns 5, so a first call with
    // a null buffer gives the size needed.
    if (r_text && max_write > 0) std::memcpy(r_text, s->text.data(), std::min<size_t>(size_t(max_write), s->text.size()));
    return Int(s->text.size());
}

// ---- 4.4 packed arrays and Dictionary

template <int T>
uint8_t* packed_index(void* self, Int i) {
    Entry e("packed_array_operator_index");
    PackedRec* p = packed_in(self, T, "packed array operator_index");
    // The negative test must come before the cast, since a negative index would turn into a huge
    // unsigned number. An index out of range gives nullptr without a message.
    if (!p || i < 0 || size_t(i) >= p->count()) return nullptr;
    // The caller may write through this pointer, so writable() is used here where the const
    // version below reads with data(). A later resize can move the buffer and leave the pointer
    // dangling.
    return p->writable() + size_t(i) * packed_elem_size(T);
}
template <int T>
const uint8_t* packed_index_const(const void* self, Int i) {
    Entry e("packed_array_operator_index_const");
    PackedRec* p = packed_in(self, T, "packed array operator_index_const");
    if (!p || i < 0 || size_t(i) >= p->count()) return nullptr;
    // Reading through data() leaves a shared buffer shared, so looking at an element does not cost
    // a copy.
    return p->data() + size_t(i) * packed_elem_size(T);
}

void* dictionary_operator_index(void* dict, const void* key) {
    Entry e("dictionary_operator_index");
    // Looks the key up and inserts it if missing, so even a read through this function can grow
    // the dictionary. The returned pointer leads to the stored value itself.
    DictRec* d = dict_in(dict, "dictionary_operator_index");
    const RawVariant* k = static_cast<const RawVariant*>(key);
    if (!d || !variant_valid(k, "dictionary_operator_index key")) return nullptr;
    if (auto* entry = d->storage->find(k)) return entry->value.raw();
    RawVariant copy;
    variant_copy(&copy, k);
    // Entries are allocated one by one, so the value pointers given out earlier stay valid when
    // the list grows.
    d->storage->entries.push_back(std::make_unique<DictStorage::Entry>());
    // The dictionary owns its own copy of the key, and the caller may destroy the original. The
    // new value starts out as a default Variant.
    d->storage->entries.back()->key = Variant::adopt(copy);
    return d->storage->entries.back()->value.raw();
}
const void* dictionary_operator_index_const(const void* dict, const void* key) {
    Entry e("dictionary_operator_index_const");
    DictRec* d = dict_in(dict, "dictionary_operator_index_const");
    const RawVariant* k = static_cast<const RawVariant*>(key);
    if (!d || !variant_valid(k, "dictionary_operator_index_const key")) return nullptr;
    if (auto* entry = d->storage->find(k)) return entry->value.raw();
    // A const lookup cannot insert, so the caller has to know that the key exists.
    fault("dictionary_operator_index_const with a missing key (the engine aborts here)");
    return nullptr;
}

// ---- 4.5 objects and class database

void* global_get_singleton(const void* name) {
    Entry e("global_get_singleton");
    EngineState* s = state();
    std::string n = name_text(name, "global_get_singleton");
    if (!s) return nullptr;
    // The same object is returned each time and belongs to the engine; the caller gets no
    // reference to release.
    if (n == "Engine") return s->engine_singleton;
    if (n == "OS") return s->os_singleton;
    s->message("Failed to retrieve non-existent singleton '" + n + "'.");
    return nullptr;
}

// Registered extension classes are built by their own create function, which calls back into the
// interface while this call still holds the lock. The engine classes listed below become plain
// records, and other names, including the singleton classes Engine and OS, are refused.
void* construct(const void* name, bool postinitialize, const char* fn) {
    EngineState* s = state();
    std::string n = name_text(name, fn);
    if (!s) return nullptr;
    if (ClassRecord* c = s->find_class(n)) {
        if (!c->info.create_instance_func || c->info.is_abstract || c->info.is_virtual) {
            s->message("Class '" + n + "' or its base class cannot be instantiated.");
            return nullptr;
        }
        // The create function is told whether to send the post-initialize notification; none is
        // sent here for an extension class.
        void* o = c->info.create_instance_func(c->info.class_userdata, postinitialize ? 1 : 0);
        return o;
    }
    if (n == "Object" || n == "RefCounted" || n == "Resource" || n == "Node" || n == "Node3D") {
        // Refcounting follows the class tree: a Resource inherits from RefCounted and gets it, a
        // Node does not.
        ObjRec* o = new_object(n, s->inherits(n, "RefCounted"));
        if (postinitialize) object_notify(o, 0, false);
        return o;
    }
    s->message("Class '" + n + "' or its base class cannot be instantiated.");
    return nullptr;
}
void* classdb_construct_object(const void* name) {
    Entry e("classdb_construct_object");
    return construct(name, true, "classdb_construct_object");
}
void* classdb_construct_object2(const void* name) {
    Entry e("classdb_construct_object2");
    // Passes false, so no notification 0 is sent and the caller has to send it once its instance
    // is attached.
    return construct(name, false, "classdb_construct_object2");
}

// Ties the extension's instance to an engine object. From then on the object reports the extension
// class as its own, and notifications, reference changes and deletion reach the instance.
void object_set_instance(void* obj, const void* ext_class, void* inst) {
    Entry e("object_set_instance");
    EngineState* s = state();
    ObjRec* o = object_in(obj, "object_set_instance");
    std::string n = name_text(ext_class, "object_set_instance");
    if (!o || !s) return;
    ClassRecord* c = s->find_class(n);
    if (!c) return s->message("object_set_instance: '" + n + "' is not a registered extension class.");
    // Replacing an instance would leave the first one without anyone to free it, so a second
    // attempt is refused.
    if (o->ext) return fault("object_set_instance: the object already has an extension instance");
    // The object's native class must be an ancestor of the extension class: a class derived from
    // Node3D fits a Node3D object but not a Resource.
    if (!s->inherits(n, o->engine_class))
        return fault("object_set_instance: a " + o->engine_class + " object cannot hold a " + n + " instance");
    o->ext = c;
    o->instance = inst;
}

void object_set_instance_binding(void* obj, void* token, void* binding, const BindingCallbacks* cbs) {
    Entry e("object_set_instance_binding");
    ObjRec* o = object_in(obj, "object_set_instance_binding");
    if (!o) return;
    if (!cbs) return fault("object_set_instance_binding: NULL callbacks");
    // Setting works just on an object without any binding; otherwise the existing one is kept and
    // a message is written.
    if (!o->bindings.empty()) {
        if (state()) state()->message("Condition \"_instance_bindings != nullptr\" is true.");
        return;
    }
    // The callbacks are copied, so the caller's structure need not outlive the call. object_delete
    // uses the copy to free the binding.
    o->bindings.push_back({token, binding, *cbs});
}

void* object_get_instance_binding(void* obj, void* token, const BindingCallbacks* cbs) {
    Entry e("object_get_instance_binding");
    ObjRec* o = object_in(obj, "object_get_instance_binding");
    if (!o) return nullptr;
    // A binding is made once per token, and later calls return the same pointer. Different tokens
    // can each have their own on one object.
    for (auto& b : o->bindings)
        if (b.token == token) return b.binding;
    // Without a create callback the call is a pure query that answers nullptr for a missing
    // binding.
    if (!cbs || !cbs->create_callback) return nullptr;
    void* b = cbs->create_callback(token, obj);
    o->bindings.push_back({token, b, *cbs});
    return b;
}

// The pointer is compared with the known methods before anything is read through it, so a wrong
// one leads to a fault. A result other than null also proves that an engine state exists, which
// the callers rely on.
const EngineMethod* method_bind_in(const void* mb, const char* what) {
    EngineState* s = state();
    if (s)
        for (auto& m : s->methods)
            if (m.get() == mb) return m.get();
    fault(std::string(what) + ": not a method bind");
    return nullptr;
}

void object_method_bind_call(const void* mb, void* obj, const void* const* args, Int argc, void* r_ret,
                             CallError* r_error) {
    Entry e("object_method_bind_call");
    RawVariant* ret = static_cast<RawVariant*>(r_ret);
    if (!ret) return fault("object_method_bind_call: NULL r_ret");
    // The result is nil from the start, so each early return leaves a valid Variant for the caller
    // to destroy.
    variant_nil(ret);
    const EngineMethod* m = method_bind_in(mb, "object_method_bind_call");
    ObjRec* o = object_in(obj, "object_method_bind_call");
    if (!m || !o) {
        if (r_error) *r_error = {CALL_ERROR_INSTANCE_IS_NULL, 0, 0};
        return;
    }
    // The check uses the extension class when there is one, since it inherits from the native
    // class and so accepts the same engine methods and possibly more.
    if (!state()->inherits(o->ext ? o->ext->name : o->engine_class, m->class_name))
        return fault("object_method_bind_call: " + m->class_name + "." + m->name + " called on a " + o->engine_class);
    call_engine_method(*m, o, reinterpret_cast<const RawVariant* const*>(args), argc, ret, r_error);
}

void object_method_bind_ptrcall(const void* mb, void* obj, const void* const* args, void* r_ret) {
    Entry e("object_method_bind_ptrcall");
    // A pointer call cannot return an error, so every problem found here ends as a fault and the
    // method body does not run.
    const EngineMethod* m = method_bind_in(mb, "object_method_bind_ptrcall");
    ObjRec* o = object_in(obj, "object_method_bind_ptrcall");
    if (!m || !o) return;
    if (!state()->inherits(o->ext ? o->ext->name : o->engine_class, m->class_name))
        return fault("object_method_bind_ptrcall: " + m->class_name + "." + m->name + " called on a " + o->engine_class);
    if (m->argc > 0 && !args) return fault("object_method_bind_ptrcall: NULL argument array for " + m->name);
    for (int i = 0; i < m->argc; ++i)
        if (!args[i]) return fault("object_method_bind_ptrcall: NULL argument slot for " + m->name);
    // String slots are followed by the method body, so they must hold live Strings before it
    // starts.
    for (int i = 0; i < m->argc; ++i)
        if (m->arg_types[i] == STRING && !string_in(args[i], m->name.c_str())) return;
    // Methods without a result may be given a null slot; for the others the body writes through it
    // without looking.
    if (m->return_type != NIL && !r_ret) return fault("object_method_bind_ptrcall: NULL return slot for " + m->name);
    m->ptrcall(o, args, r_ret);
}

void* classdb_get_method_bind(const void* cls, const void* method, Int hash) {
    Entry e("classdb_get_method_bind");
    EngineState* s = state();
    std::string c = name_text(cls, "classdb_get_method_bind");
    std::string n = name_text(method, "classdb_get_method_bind");
    if (!s) return nullptr;
    const EngineMethod* m = nullptr;
    // The class may be a descendant of the declaring one: "Node" with "notification" finds the
    // method of Object.
    for (auto& x : s->methods)
        if (x->name == n && s->inherits(c, x->class_name)) m = x.get();
    if (!m) {
        s->message("Method '" + c + "." + n + "' not found.");
        return nullptr;
    }
    // A known method with another hash is refused, so an extension built for a different signature
    // fails at lookup and not during a call.
    if (m->hash != hash) {
        s->message("Method '" + c + "." + n +
                   "' has changed and no compatibility fallback has been provided. Please open an issue.");
        return nullptr;
    }
    return const_cast<EngineMethod*>(m);
}

bool valid_identifier(const std::string& n) {
    // ASCII letters, digits and underscore are accepted, with no digit in front: "Probe2" passes,
    // "2Probe" and the empty string do not.
    if (n.empty() || (n[0] >= '0' && n[0] <= '9')) return false;
    for (char ch : n)
        if (!(ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) return false;
    return true;
}

bool library_ok(void* lib, const char* what) {
    EngineState* s = state();
    // The handle is an address inside the current EngineState, so one kept from an earlier Engine
    // does not match unless the memory is reused.
    if (s && lib == &s->library_token) return true;
    fault(std::string(what) + ": not the library handle the entry received");
    return false;
}

// Shared by both registration functions; version selects the name used in reports and how exposure
// is decided. The checks run before the record is made, so a refused class leaves no trace in the
// class list or the log.
void register_class(int version, void* lib, const void* cls, const void* parent, const ClassCreationInfo4* info) {
    const char* what = version == 4 ? "classdb_register_extension_class4" : "classdb_register_extension_class5";
    EngineState* s = state();
    std::string n = name_text(cls, what);
    std::string p = name_text(parent, what);
    if (!s || !library_ok(lib, what)) return;
    if (!info) return fault(std::string(what) + ": NULL creation info");
    if (!valid_identifier(n)) return s->message("Class name '" + n + "' is not a valid identifier.");
    if (s->find_class(n) || s->is_engine_class(n)) return s->message("Class '" + n + "' already exists.");
    // A parent must already be known, so base classes have to be registered before the classes
    // derived from them.
    if (!s->is_engine_class(p) && !s->find_class(p))
        return s->message("Attempt to register extension class '" + n + "', which inherits from unknown class '" + p + "'.");
    if (!info->is_virtual && !info->is_abstract && !info->create_instance_func)
        return s->message("Extension class '" + n + "' is instantiable but has no create_instance_func.");
    // Required of abstract classes too, even though no create function is asked of them.
    if (!info->free_instance_func) return s->message("Extension class '" + n + "' has no free_instance_func.");
    auto c = std::make_unique<ClassRecord>();
    c->name = n;
    c->parent = p;
    c->library = lib;
    c->api_version = version;
    // The creation info is copied, so the extension's structure may go out of scope after the
    // call. The functions and userdata it points to must stay alive.
    c->info = *info;
    // For version 4 the exposure field is not consulted and the class counts as exposed.
    c->exposed = version == 4 ? true : info->is_exposed != 0;
    s->classes.push_back(std::move(c));
    s->registration_log.push_back(n);
}
void classdb_register_extension_class4(void* lib, const void* cls, const void* parent, const ClassCreationInfo4* info) {
    Entry e("classdb_register_extension_class4");
    register_class(4, lib, cls, parent, info);
}
void classdb_register_extension_class5(void* lib, const void* cls, const void* parent, const ClassCreationInfo5* info) {
    Entry e("classdb_register_extension_class5");
    register_class(5, lib, cls, parent, info);
}

// Copies the texts behind the pointers, so the extension may destroy its names and hint string
// right after registering. Where says which value is meant in a fault.
bool copy_property(const PropertyInfo* pi, PropertyRecord& out, const std::string& where) {
    const char* what = "classdb_register_extension_class_method";
    if (!pi) {
        fault(std::string(what) + ": NULL PropertyInfo (" + where + ")");
        return false;
    }
    out.type = pi->type;
    NameRec* n = name_in(pi->name, what);
    NameRec* c = name_in(pi->class_name, what);
    StringRec* h = string_in(pi->hint_string, what);
    // An unused class name or hint must still point to a live, empty value; a null pointer is not
    // a way to leave it out.
    if (!n || !c || !h) {
        fault(std::string(what) + ": PropertyInfo of " + where + " must point to live name, class name and hint string");
        return false;
    }
    out.name = n->text;
    out.class_name = c->text;
    out.hint = pi->hint;
    out.hint_string = h->text;
    out.usage = pi->usage;
    return true;
}

void classdb_register_extension_class_method(void* lib, const void* cls, const ClassMethodInfo* mi) {
    Entry e("classdb_register_extension_class_method");
    const char* what = "classdb_register_extension_class_method";
    EngineState* s = state();
    std::string cn = name_text(cls, what);
    if (!s || !library_ok(lib, what)) return;
    if (!mi) return fault(std::string(what) + ": NULL method info");
    ClassRecord* c = s->find_class(cn);
    if (!c) return s->message("Class '" + cn + "' is not registered; cannot bind a method to it.");
    // The record is built up locally and added at the very end, so a registration that fails
    // halfway leaves the class as it was.
    MethodRecord m;
    m.class_name = cn;
    m.name = name_text(mi->name, what);
    m.userdata = mi->method_userdata;
    m.call_func = mi->call_func;
    m.ptrcall_func = mi->ptrcall_func;
    m.flags = mi->method_flags;
    m.has_return = mi->has_return_value != 0;
    if (m.has_return && !copy_property(mi->return_value_info, m.return_info, m.name + " return value")) return;
    m.return_metadata = mi->return_value_metadata;
    // Null arrays are fine for a method without arguments, and are not read then.
    if (mi->argument_count && (!mi->arguments_info || !mi->arguments_metadata))
        return fault(std::string(what) + ": " + m.name + " has arguments but NULL info or metadata arrays");
    for (uint32_t i = 0; i < mi->argument_count; ++i) {
        ArgumentRecord a;
        if (!copy_property(&mi->arguments_info[i], a.info, m.name + " argument " + std::to_string(i))) return;
        a.metadata = mi->arguments_metadata[i];
        m.arguments.push_back(std::move(a));
    }
    // More defaults than arguments could not be matched to parameters, so the whole method is
    // refused.
    if (mi->default_argument_count > mi->argument_count)
        return fault(std::string(what) + ": more default arguments than arguments for " + m.name);
    for (uint32_t i = 0; i < mi->default_argument_count; ++i) {
        if (!mi->default_arguments || !mi->default_arguments[i])
            return fault(std::string(what) + ": NULL default argument for " + m.name);
        // The copies belong to the host and live as long as the class record, so they are made as
        // internal values that leaks() does not count.
        InternalScope internal;
        RawVariant copy;
        variant_copy(&copy, static_cast<const RawVariant*>(mi->default_arguments[i]));
        m.defaults.push_back(Variant::adopt(copy));
    }
    if (!m.call_func) return s->message("Method '" + cn + "::" + m.name + "' has no call function.");
    // Names must be unique within one class; a class and its parent may both register the same
    // name.
    if (c->method(m.name)) return s->message("Method '" + cn + "::" + m.name + "' already exists.");
    c->methods.push_back(std::move(m));
}

// Marks a class as gone after checking that no registered class derives from it.
void classdb_unregister_extension_class(void* lib, const void* cls) {
    Entry e("classdb_unregister_extension_class");
    const char* what = "classdb_unregister_extension_class";
    EngineState* s = state();
    std::string n = name_text(cls, what);
    if (!s || !library_ok(lib, what)) return;
    ClassRecord* c = s->find_class(n);
    if (!c) return s->message("Attempt to unregister unexisting extension class '" + n + "'.");
    // Children have to go first. A class that was already unregistered no longer blocks its
    // parent.
    for (auto& other : s->classes)
        if (!other->unregistered && other->parent == n)
            return s->message("Attempt to unregister extension class '" + n + "' while its child '" + other->name +
                              "' is still registered.");
    // A live instance is reported once each but does not stop the unregistration.
    for (const Rec* r : store().live)
        if (r->kind == Kind::Object && static_cast<const ObjRec*>(r)->ext == c)
            fault(what + std::string(": '") + n + "' unregistered while an instance is alive");
    // The record is flagged and not erased, because live objects may still point to it through
    // ext.
    c->unregistered = true;
    s->unregistration_log.push_back(n);
}

void* classdb_get_class_tag(const void* cls) {
    Entry e("classdb_get_class_tag");
    EngineState* s = state();
    std::string n = name_text(cls, "classdb_get_class_tag");
    if (!s) return nullptr;
    // The content of these bytes does not matter: a tag is the address of one of them, so equal
    // classes give equal pointers across calls and engines.
    static char tags[8];
    static const char* const names[8] = {"Object", "RefCounted", "Resource", "Node", "Node3D", "Engine", "OS", ""};
    while (ClassRecord* c = s->find_class(n)) n = c->parent;  // an extension class answers its native tag
    // After the walk above n is a native name: an extension class derived from Node ends as "Node"
    // and gets the address of tags[3]. An unknown name gives nullptr.
    for (int i = 0; i < 7; ++i)
        if (n == names[i]) return &tags[i];
    return nullptr;
}

struct NamedFn {
    const char* name;
    FnPtr fn;
};

// Function pointers of any signature fit into FnPtr this way, but the receiver must cast back to
// the exact original type before calling.
template <class F>
FnPtr as_fn(F f) {
    return reinterpret_cast<FnPtr>(f);
}

const std::vector<NamedFn>& interface_table() {
    // Built on the first lookup and kept for the rest of the process. A name here must belong to a
    // function with the signature the extension expects, since the cast in as_fn hides a mismatch
    // from the compiler.
    static const std::vector<NamedFn> table = {
        {"get_godot_version", as_fn(&get_godot_version)},
        {"get_godot_version2", as_fn(&get_godot_version2)},
        {"mem_alloc", as_fn(&mem_alloc)},
        {"mem_free", as_fn(&mem_free)},
        {"print_error", as_fn(&print_error)},
        {"print_error_with_message", as_fn(&print_error_with_message)},
        {"print_warning", as_fn(&print_warning)},
        {"variant_new_copy", as_fn(&variant_new_copy)},
        {"variant_new_nil", as_fn(&variant_new_nil)},
        {"variant_destroy", as_fn(&variant_destroy_fn)},
        {"variant_get_type", as_fn(&variant_get_type)},
        {"variant_call", as_fn(&variant_call)},
        {"variant_can_convert_strict", as_fn(&variant_can_convert_strict)},
        {"get_variant_from_type_constructor", as_fn(&get_variant_from_type_constructor)},
        {"get_variant_to_type_constructor", as_fn(&get_variant_to_type_constructor)},
        {"variant_get_ptr_constructor", as_fn(&variant_get_ptr_constructor)},
        {"variant_get_ptr_destructor", as_fn(&variant_get_ptr_destructor)},
        {"variant_get_ptr_builtin_method", as_fn(&variant_get_ptr_builtin_method)},
        {"string_name_new_with_latin1_chars", as_fn(&string_name_new_with_latin1_chars)},
        {"string_name_new_with_utf8_chars", as_fn(&string_name_new_with_utf8_chars)},
        {"string_new_with_utf8_chars", as_fn(&string_new_with_utf8_chars)},
        {"string_new_with_utf8_chars_and_len", as_fn(&string_new_with_utf8_chars_and_len)},
        {"string_new_with_utf8_chars_and_len2", as_fn(&string_new_with_utf8_chars_and_len2)},
        {"string_to_utf8_chars", as_fn(&string_to_utf8_chars)},
        {"packed_byte_array_operator_index", as_fn(&packed_index<PACKED_BYTE_ARRAY>)},
        {"packed_byte_array_operator_index_const", as_fn(&packed_index_const<PACKED_BYTE_ARRAY>)},
        {"packed_int32_array_operator_index", as_fn(&packed_index<PACKED_INT32_ARRAY>)},
        {"packed_int32_array_operator_index_const", as_fn(&packed_index_const<PACKED_INT32_ARRAY>)},
        {"packed_int64_array_operator_index", as_fn(&packed_index<PACKED_INT64_ARRAY>)},
        {"packed_int64_array_operator_index_const", as_fn(&packed_index_const<PACKED_INT64_ARRAY>)},
        {"packed_float32_array_operator_index", as_fn(&packed_index<PACKED_FLOAT32_ARRAY>)},
        {"packed_float32_array_operator_index_const", as_fn(&packed_index_const<PACKED_FLOAT32_ARRAY>)},
        {"packed_float64_array_operator_index", as_fn(&packed_index<PACKED_FLOAT64_ARRAY>)},
        {"packed_float64_array_operator_index_const", as_fn(&packed_index_const<PACKED_FLOAT64_ARRAY>)},
        {"packed_vector2_array_operator_index", as_fn(&packed_index<PACKED_VECTOR2_ARRAY>)},
        {"packed_vector2_array_operator_index_const", as_fn(&packed_index_const<PACKED_VECTOR2_ARRAY>)},
        {"packed_vector3_array_operator_index", as_fn(&packed_index<PACKED_VECTOR3_ARRAY>)},
        {"packed_vector3_array_operator_index_const", as_fn(&packed_index_const<PACKED_VECTOR3_ARRAY>)},
        {"packed_color_array_operator_index", as_fn(&packed_index<PACKED_COLOR_ARRAY>)},
        {"packed_color_array_operator_index_const", as_fn(&packed_index_const<PACKED_COLOR_ARRAY>)},
        {"packed_vector4_array_operator_index", as_fn(&packed_index<PACKED_VECTOR4_ARRAY>)},
        {"packed_vector4_array_operator_index_const", as_fn(&packed_index_const<PACKED_VECTOR4_ARRAY>)},
        {"dictionary_operator_index", as_fn(&dictionary_operator_index)},
        {"dictionary_operator_index_const", as_fn(&dictionary_operator_index_const)},
        {"global_get_singleton", as_fn(&global_get_singleton)},
        {"classdb_construct_object", as_fn(&classdb_construct_object)},
        {"classdb_construct_object2", as_fn(&classdb_construct_object2)},
        {"object_set_instance", as_fn(&object_set_instance)},
        {"object_set_instance_binding", as_fn(&object_set_instance_binding)},
        {"object_get_instance_binding", as_fn(&object_get_instance_binding)},
        {"object_method_bind_call", as_fn(&object_method_bind_call)},
        {"object_method_bind_ptrcall", as_fn(&object_method_bind_ptrcall)},
        {"classdb_get_method_bind", as_fn(&classdb_get_method_bind)},
        {"classdb_register_extension_class4", as_fn(&classdb_register_extension_class4)},
        {"classdb_register_extension_class5", as_fn(&classdb_register_extension_class5)},
        {"classdb_register_extension_class_method", as_fn(&classdb_register_extension_class_method)},
        {"classdb_unregister_extension_class", as_fn(&classdb_unregister_extension_class)},
        {"classdb_get_class_tag", as_fn(&classdb_get_class_tag)},
    };
    return table;
}

}  // namespace

FnPtr lookup_interface(const char* name) {
    // Lookups pass through an Entry as well, so they are counted as "get_proc_address" and can
    // trigger the hook.
    Entry e("get_proc_address");
    EngineState* s = state();
    if (!name) {
        fault("get_proc_address: NULL name");
        return nullptr;
    }
    FnPtr found = nullptr;
    // Names are compared by content, exactly and with case.
    for (const NamedFn& f : interface_table())
        if (std::strcmp(f.name, name) == 0) found = f.fn;
    if (s) {
        const EngineConfig& c = s->config;
        bool version1 = std::strcmp(name, "get_godot_version") == 0;
        bool version2 = std::strcmp(name, "get_godot_version2") == 0;
        using VA = EngineConfig::VersionApi;
        // The configuration can hide a function that exists: OnlyV2 hides get_godot_version,
        // OnlyV1 hides get_godot_version2, Neither hides both, and missing_functions hides any
        // listed name. This lets a test act as an engine without them.
        if ((version1 && (c.version_api == VA::OnlyV2 || c.version_api == VA::Neither)) ||
            (version2 && (c.version_api == VA::OnlyV1 || c.version_api == VA::Neither)) ||
            c.missing_functions.count(name))
            found = nullptr;
        // Each lookup made while an engine exists is logged with its outcome after hiding, so a
        // hidden function shows up as not found.
        s->lookups.push_back({name, found != nullptr});
        if (!found) s->message(std::string("Attempt to get non-existent interface function: '") + name + "'.");
    }
    return found;
}

}  // namespace host::detail
