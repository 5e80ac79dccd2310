// Engine values: records, validation, copy/destroy, variant conversions.
#include "internal.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

namespace host::detail {

namespace {

// Sorts type tags by how a value is stored and owned. Nil holds nothing, Pod bytes lie inline,
// Boxed bytes lie inline in a plain slot but behind a BoxRec in a Variant, Object holds a pointer,
// and the rest hold a pointer to a record that the slot owns.
enum class Cat { Nil, Pod, Boxed, String, Name, Path, Dict, Array, Packed, Object };

// Any tag without a case of its own falls through to Pod, even one outside the valid range. Code
// handling an untrusted tag must therefore call valid_type first, as variant_valid does.
Cat cat(int32_t t) {
    switch (t) {
        case NIL: return Cat::Nil;
        case TRANSFORM2D: case AABB: case BASIS: case TRANSFORM3D: case PROJECTION: return Cat::Boxed;
        case STRING: return Cat::String;
        case STRING_NAME: return Cat::Name;
        case NODE_PATH: return Cat::Path;
        case DICTIONARY: return Cat::Dict;
        case ARRAY: return Cat::Array;
        case OBJECT: return Cat::Object;
        default: return is_packed(t) ? Cat::Packed : Cat::Pod;
    }
}

bool valid_type(int32_t t) { return t >= 0 && t < VARIANT_MAX; }

// Fills whole 8-byte words with the marker that bad_value looks for, so a later use of the slot is
// reported as use of a destroyed value. A tail shorter than 8 bytes is left as it was.
void poison(void* slot, size_t bytes) {
    for (size_t i = 0; i + 8 <= bytes; i += 8) std::memcpy(static_cast<uint8_t*>(slot) + i, &POISON_PTR, 8);
}

// Clears the full value and then sets only the floats that are not zero by default. A colour
// becomes opaque black (0, 0, 0, 1), and the matrix types and the quaternion become identities.
void default_bytes(int32_t t, void* slot) {
    std::memset(slot, 0, value_size(t));
    float* f = static_cast<float*>(slot);
    switch (t) {
        case COLOR: f[3] = 1; break;
        case QUATERNION: f[3] = 1; break;
        case TRANSFORM2D: f[0] = 1; f[3] = 1; break;                 // columns x, y, origin
        case BASIS: f[0] = 1; f[4] = 1; f[8] = 1; break;             // rows
        case TRANSFORM3D: f[0] = 1; f[4] = 1; f[8] = 1; break;       // basis, then origin
        case PROJECTION: f[0] = 1; f[5] = 1; f[10] = 1; f[15] = 1; break;
        default: break;
    }
}

std::string ptr_text(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// Builds the message after a lookup has failed. The tests run from most to least specific: null
// slot, poisoned slot, live record of another kind, and finally an unknown pointer printed as it
// stands.
std::string bad_value(const char* what, const char* expected, const void* slot) {
    uint64_t raw = 0;
    if (slot) std::memcpy(&raw, slot, 8);
    std::string s = std::string(what) + ": ";
    if (!slot) return s + "NULL pointer where a " + expected + " was expected";
    // This must come before the registry lookup, because the marker is no live record and would
    // otherwise be reported as an arbitrary bad pointer.
    if (raw == POISON_PTR) return s + "destroyed " + expected + " used";
    Rec* r = find_rec(reinterpret_cast<const void*>(raw));
    if (r) return s + "a " + kind_name(r->kind) + " was passed where a " + expected + " was expected";
    return s + "not a live " + expected + " (slot holds " + ptr_text(reinterpret_cast<const void*>(raw)) + ")";
}

// Common path behind string_in, name_in and the other typed lookups. It reports a fault and
// returns null unless the slot points to a live record of the wanted kind. R and kind must belong
// together, since the cast at the end relies on the kind test alone.
template <class R>
R* rec_in(const void* slot, Kind kind, const char* expected, const char* what) {
    if (!slot) {
        fault(bad_value(what, expected, slot));
        return nullptr;
    }
    const void* p;
    // The slot is raw caller memory with no declared type, so the pointer is copied out by bytes
    // instead of being read through a cast.
    std::memcpy(&p, slot, sizeof p);
    Rec* r = find_rec(p);
    // The kind field is read only once find_rec has confirmed the address, so a dangling pointer
    // leads to a fault and not to a read of freed memory.
    if (!r || r->kind != kind) {
        fault(bad_value(what, expected, slot));
        return nullptr;
    }
    return static_cast<R*>(r);
}

// Writes the record pointer into the first 8 bytes of the slot. Taking it as a Rec pointer keeps
// the stored address equal to the one the Rec constructor registered. Whatever the slot held
// before is overwritten, not released.
void put(void* slot, const Rec* r) { std::memcpy(slot, &r, sizeof r); }

// Reads a decimal prefix: blanks and tabs are skipped, one sign is accepted, and reading stops at
// the first character that is not a digit. "  -12px" gives -12, while text with no leading number
// gives 0.
int64_t parse_int(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
    return neg ? -v : v;
}

// Keeps floats distinguishable from integers in text. 3.0 prints as "3" and gets ".0" added, while
// 1e20 prints as "1e+20" and is left alone because it already contains an "e". NaN and infinities
// are handled first, as they would otherwise gain the suffix too.
std::string float_text(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", d);
    std::string s = buf;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Component layout of the vector-like types that convert between float and int forms.
struct Comps {
    // Number of 4-byte components. A rectangle counts as four: two for position and two for size.
    int n;
    bool is_int;
};
// Fills c and returns true only for the types listed; for others c stays unset and must not be
// read.
bool vec_comps(int32_t t, Comps& c) {
    switch (t) {
        case VECTOR2: c = {2, false}; return true;
        case VECTOR2I: c = {2, true}; return true;
        case VECTOR3: c = {3, false}; return true;
        case VECTOR3I: c = {3, true}; return true;
        case VECTOR4: c = {4, false}; return true;
        case VECTOR4I: c = {4, true}; return true;
        case RECT2: c = {4, false}; return true;
        case RECT2I: c = {4, true}; return true;
        default: return false;
    }
}
// Maps each float form to its integer form and back. The -1 for other types equals no valid tag,
// so comparing the result with a source type simply fails.
int32_t vec_partner(int32_t t) {
    switch (t) {
        case VECTOR2: return VECTOR2I; case VECTOR2I: return VECTOR2;
        case VECTOR3: return VECTOR3I; case VECTOR3I: return VECTOR3;
        case VECTOR4: return VECTOR4I; case VECTOR4I: return VECTOR4;
        case RECT2: return RECT2I; case RECT2I: return RECT2;
        default: return -1;
    }
}

// Names the Variant type an element takes when it leaves or enters a packed array. Narrow integers
// and floats share the wide INT and FLOAT types, so packed_element and store_packed_element must
// convert the width themselves.
int32_t packed_element_variant(int32_t t) {
    switch (t) {
        case PACKED_BYTE_ARRAY: case PACKED_INT32_ARRAY: case PACKED_INT64_ARRAY: return INT;
        case PACKED_FLOAT32_ARRAY: case PACKED_FLOAT64_ARRAY: return FLOAT;
        case PACKED_STRING_ARRAY: return STRING;
        case PACKED_VECTOR2_ARRAY: return VECTOR2;
        case PACKED_VECTOR3_ARRAY: return VECTOR3;
        case PACKED_COLOR_ARRAY: return COLOR;
        case PACKED_VECTOR4_ARRAY: return VECTOR4;
        default: return NIL;
    }
}

// Reads one element at p, which need not be aligned. Bytes are unsigned, so 0xC8 becomes 200, and
// 32-bit elements are widened to the 64-bit payload of a Variant.
Variant packed_element(int32_t t, const uint8_t* p) {
    switch (t) {
        case PACKED_BYTE_ARRAY: return Variant::from_int(*p);
        case PACKED_INT32_ARRAY: { int32_t v; std::memcpy(&v, p, 4); return Variant::from_int(v); }
        case PACKED_INT64_ARRAY: { int64_t v; std::memcpy(&v, p, 8); return Variant::from_int(v); }
        case PACKED_FLOAT32_ARRAY: { float v; std::memcpy(&v, p, 4); return Variant::from_float(v); }
        case PACKED_FLOAT64_ARRAY: { double v; std::memcpy(&v, p, 8); return Variant::from_float(v); }
        // The remaining element types are stored in the array exactly as in a plain value slot, so
        // p can be handed on as the source value.
        default: {
            RawVariant raw{};
            variant_from_value(packed_element_variant(t), &raw, p);
            return Variant::adopt(raw);
        }
    }
}

// The reverse of packed_element: the Variant is first coerced by variant_to_value and then
// narrowed. Narrowing to a byte keeps the low 8 bits, so 300 is stored as 44. The 64-bit elements
// need no narrowing and are written straight into p.
void store_packed_element(int32_t t, uint8_t* p, const RawVariant* v) {
    switch (t) {
        case PACKED_BYTE_ARRAY: { int64_t i; variant_to_value(INT, &i, v); *p = uint8_t(i); break; }
        case PACKED_INT32_ARRAY: { int64_t i; variant_to_value(INT, &i, v); int32_t n = int32_t(i); std::memcpy(p, &n, 4); break; }
        case PACKED_INT64_ARRAY: variant_to_value(INT, p, v); break;
        case PACKED_FLOAT32_ARRAY: { double d; variant_to_value(FLOAT, &d, v); float f = float(d); std::memcpy(p, &f, 4); break; }
        case PACKED_FLOAT64_ARRAY: variant_to_value(FLOAT, p, v); break;
        default: variant_to_value(packed_element_variant(t), p, v); break;
    }
}

// Decides truth for sources that variant_to_value does not handle itself when converting to bool.
// Empty text and empty containers count as zero, and so does a record whose lookup fails, which
// has then already been reported.
bool is_zero(const RawVariant* v) {
    switch (cat(v->type)) {
        case Cat::Nil: return true;
        // Compares raw bytes, not numbers: Vector2(0, 0) is zero, but a component holding -0.0 has
        // its sign bit set and makes the value non-zero.
        case Cat::Pod: {
            size_t n = value_size(v->type);
            for (size_t i = 0; i < n; ++i)
                if (v->payload[i]) return false;
            return true;
        }
        // Boxed values count as non-zero whatever they contain, so an all-zero AABB still converts
        // to true.
        case Cat::Boxed: return false;
        case Cat::String: case Cat::Name: case Cat::Path: {
            const std::string* t = text_of(v);
            return !t || t->empty();
        }
        case Cat::Dict: { DictRec* d = dict_in(v->payload, "variant"); return !d || d->storage->entries.empty(); }
        case Cat::Array: { ArrayRec* a = array_in(v->payload, "variant"); return !a || a->storage->empty(); }
        case Cat::Packed: { PackedRec* p = packed_in(v->payload, v->type, "variant"); return !p || p->count() == 0; }
        case Cat::Object: { void* o; std::memcpy(&o, v->payload, 8); return o == nullptr; }
    }
    return true;
}

}  // namespace

const char* kind_name(Kind k) {
    switch (k) {
        case Kind::String: return "String";
        case Kind::StringName: return "StringName";
        case Kind::NodePath: return "NodePath";
        case Kind::Dictionary: return "Dictionary";
        case Kind::Array: return "Array";
        case Kind::Packed: return "packed array";
        case Kind::Boxed: return "boxed value";
        case Kind::Object: return "Object";
    }
    return "?";
}

Store& store() {
    static Store* s = new Store;  // outlives every static destructor of a loaded library
    return *s;
}

// Only records the text and returns, so execution goes on in the caller, which has to supply its
// own fallback value. The mutex is recursive, so this may be called while the store lock is
// already held. The environment variable additionally echoes each fault to stderr.
void fault(std::string text) {
    Store& s = store();
    Lock l(s.mu);
    if (std::getenv("CORVANE_HOST_ECHO")) std::fprintf(stderr, "HOST FAULT: %s\n", text.c_str());
    s.faults.push_back(std::move(text));
}

// Returns a reference so that callers can set and restore the name. Each thread has its own,
// starting as null, which is why users of it carry a fallback label.
const char*& current_function() {
    thread_local const char* f = nullptr;
    return f;
}
int& internal_depth() {
    thread_local int d = 0;
    return d;
}

// Registers the record as live and stamps it with its origin. The creator stays "host" when no
// interface function is running on this thread. From here on find_rec accepts the address.
Rec::Rec(Kind k) : kind(k) {
    Store& s = store();
    Lock l(s.mu);
    if (current_function()) creator = current_function();
    generation = s.generation;
    internal = internal_depth() > 0;
    s.live.insert(this);
}

// Leaves the registry before the memory is released, so later lookups of this address fail.
// Deleting through a Rec pointer works because the destructor is virtual.
Rec::~Rec() {
    Store& s = store();
    Lock l(s.mu);
    s.live.erase(this);
    magic = 0;
}

// Uses p only as a key and does not dereference it, so any bit pattern may be passed. The
// const_cast is needed because the set stores const pointers, although the records themselves are
// mutable.
Rec* find_rec(const void* p) {
    if (!p) return nullptr;
    Store& s = store();
    Lock l(s.mu);
    auto it = s.live.find(static_cast<const Rec*>(p));
    return it == s.live.end() ? nullptr : const_cast<Rec*>(*it);
}

StringRec* string_in(const void* slot, const char* what) { return rec_in<StringRec>(slot, Kind::String, "String", what); }
NameRec* name_in(const void* slot, const char* what) { return rec_in<NameRec>(slot, Kind::StringName, "StringName", what); }
PathRec* path_in(const void* slot, const char* what) { return rec_in<PathRec>(slot, Kind::NodePath, "NodePath", what); }
DictRec* dict_in(const void* slot, const char* what) { return rec_in<DictRec>(slot, Kind::Dictionary, "Dictionary", what); }
ArrayRec* array_in(const void* slot, const char* what) { return rec_in<ArrayRec>(slot, Kind::Array, "Array", what); }

// Adds two checks to the common lookup: the second word of the slot must match the first, and the
// element type must be the one asked for. A negative type skips the latter check.
PackedRec* packed_in(const void* slot, int32_t type, const char* what) {
    const char* expected = type >= 0 ? type_name(type) : "packed array";
    PackedRec* r = rec_in<PackedRec>(slot, Kind::Packed, expected, what);
    if (!r) return nullptr;
    PackedSlot ps;
    std::memcpy(&ps, slot, sizeof ps);
    // make_packed stores the bitwise complement of the record pointer here; a record at 0x1000
    // needs 0xFFFFFFFFFFFFEFFF. A slot of which only the first 8 bytes were copied, or whose
    // second word was overwritten, is caught this way.
    if (ps.check != ~reinterpret_cast<uint64_t>(ps.rec)) {
        fault(std::string(what) + ": damaged " + expected + " value (second word overwritten)");
        return nullptr;
    }
    if (type >= 0 && r->type != type) {
        fault(std::string(what) + ": a " + type_name(r->type) + " was passed where a " + expected + " was expected");
        return nullptr;
    }
    return r;
}

// The buffer holds bytes, so the length is derived: 24 bytes of Vector3 elements are 2 elements.
// An empty array may have no buffer at all.
size_t PackedRec::count() const { return buf ? buf->bytes.size() / packed_elem_size(type) : 0; }

// Call this before changing elements. If another record shares the buffer, this one gets its own
// copy first, so the others keep their contents. Pointers taken earlier from data() may then refer
// to the old buffer. Returns null if there is no buffer.
uint8_t* PackedRec::writable() {
    if (!buf) return nullptr;
    if (buf.use_count() > 1) buf = std::make_shared<PackedBuf>(*buf);
    return buf->bytes.data();
}

// Linear search in insertion order. Keys must be valid Variants, since the text pointers are
// dereferenced unchecked. The returned pointer stays usable while that entry exists, even if the
// vector grows, because entries are allocated one by one.
DictStorage::Entry* DictStorage::find(const RawVariant* key) {
    for (auto& e : entries) {
        const RawVariant* k = e->key.raw();
        // String and StringName keys with equal text are the same key. All other keys must also
        // match in type, so int 1 and float 1.0 are separate entries.
        bool textual = (k->type == STRING || k->type == STRING_NAME) &&
                       (key->type == STRING || key->type == STRING_NAME);
        if (textual) {
            if (*text_of(k) == *text_of(key)) return e.get();
        } else if (k->type == key->type && variant_equal(k, key)) {
            return e.get();
        }
    }
    return nullptr;
}

// A string element takes 8 bytes, the size of a record pointer. The default is 1 and not 0 because
// PackedRec::count divides by this result.
size_t packed_elem_size(int32_t t) {
    switch (t) {
        case PACKED_BYTE_ARRAY: return 1;
        case PACKED_INT32_ARRAY: case PACKED_FLOAT32_ARRAY: return 4;
        case PACKED_INT64_ARRAY: case PACKED_FLOAT64_ARRAY: case PACKED_STRING_ARRAY:
        case PACKED_VECTOR2_ARRAY: return 8;
        case PACKED_VECTOR3_ARRAY: return 12;
        case PACKED_COLOR_ARRAY: case PACKED_VECTOR4_ARRAY: return 16;
        default: return 1;
    }
}

// Like the other make functions, this creates a record owned by the slot and overwrites the slot
// without looking at it. The slot must be uninitialised or already destroyed, and value_destroy
// must release it later.
void make_string(void* slot, std::string text) {
    auto* r = new StringRec;
    r->text = std::move(text);
    put(slot, r);
}
// A name marked static may be used and copied like any other, but value_destroy reports a fault
// when it is asked to destroy one. Copies made by value_copy do not inherit the mark.
void make_name(void* slot, std::string text, bool is_static) {
    auto* r = new NameRec;
    r->text = std::move(text);
    r->is_static = is_static;
    put(slot, r);
}
void make_path(void* slot, std::string text) {
    auto* r = new PathRec;
    r->text = std::move(text);
    put(slot, r);
}
// The storage is created at once, even for an empty dictionary, because other code dereferences it
// without a null test.
void make_dictionary(void* slot) {
    auto* r = new DictRec;
    r->storage = std::make_shared<DictStorage>();
    put(slot, r);
}
void make_array(void* slot) {
    auto* r = new ArrayRec;
    r->storage = std::make_shared<std::vector<Variant>>();
    put(slot, r);
}
// The count is in elements, not bytes: 3 Vector3 elements take 36 bytes. Null data with a non-zero
// count gives zeroed elements, and a count of 0 leaves the buffer null.
void make_packed(void* slot, int32_t type, const void* data, size_t count) {
    auto* r = new PackedRec;
    r->type = type;
    if (count) {
        r->buf = std::make_shared<PackedBuf>();
        const uint8_t* b = static_cast<const uint8_t*>(data);
        if (b) r->buf->bytes.assign(b, b + count * packed_elem_size(type));
        else r->buf->bytes.assign(count * packed_elem_size(type), 0);
    }
    PackedSlot ps{r, ~reinterpret_cast<uint64_t>(r)};
    std::memcpy(slot, &ps, sizeof ps);
}

// Returns the text inside the live record, not a copy, so it is valid only until the record
// changes or dies. Null means either a non-textual type, which is silent, or a bad record, which
// is also reported.
const std::string* text_of(const RawVariant* v) {
    switch (v->type) {
        case STRING: { auto* r = string_in(v->payload, "variant"); return r ? &r->text : nullptr; }
        case STRING_NAME: { auto* r = name_in(v->payload, "variant"); return r ? &r->text : nullptr; }
        case NODE_PATH: { auto* r = path_in(v->payload, "variant"); return r ? &r->text : nullptr; }
        default: return nullptr;
    }
}

// Gives a raw slot a complete value that can later be destroyed. Textual and container types get a
// fresh record each time, objects become null, and Nil writes nothing.
void value_default(int32_t t, void* slot) {
    switch (cat(t)) {
        case Cat::Nil: break;
        case Cat::Pod: case Cat::Boxed: default_bytes(t, slot); break;
        case Cat::String: make_string(slot, ""); break;
        case Cat::Name: make_name(slot, ""); break;
        case Cat::Path: make_path(slot, ""); break;
        case Cat::Dict: make_dictionary(slot); break;
        case Cat::Array: make_array(slot); break;
        case Cat::Packed: make_packed(slot, t, nullptr, 0); break;
        case Cat::Object: std::memset(slot, 0, 8); break;
    }
}

// Copies a plain value slot into dst, which is overwritten without being destroyed. A bad source
// is reported, and dst still gets an empty value of the right type, so the caller can destroy it
// normally. Object slots are copied as bare pointers with no reference taken, unlike in
// variant_copy.
void value_copy(int32_t t, void* dst, const void* src) {
    const char* what = current_function() ? current_function() : "copy";
    switch (cat(t)) {
        case Cat::Nil: break;
        case Cat::Pod: case Cat::Boxed: case Cat::Object: std::memcpy(dst, src, value_size(t)); break;
        case Cat::String: { auto* r = string_in(src, what); make_string(dst, r ? r->text : ""); break; }
        case Cat::Name: { auto* r = name_in(src, what); make_name(dst, r ? r->text : ""); break; }
        case Cat::Path: { auto* r = path_in(src, what); make_path(dst, r ? r->text : ""); break; }
        // The copy gets its own record but shares the storage, so a change through one dictionary
        // shows in the other. Arrays below work the same way.
        case Cat::Dict: {
            auto* r = dict_in(src, what);
            auto* n = new DictRec;
            n->storage = r ? r->storage : std::make_shared<DictStorage>();
            put(dst, n);
            break;
        }
        case Cat::Array: {
            auto* r = array_in(src, what);
            auto* n = new ArrayRec;
            n->storage = r ? r->storage : std::make_shared<std::vector<Variant>>();
            put(dst, n);
            break;
        }
        // Builds an empty array first so that dst has a valid check word, then attaches the source
        // buffer to the new record.
        case Cat::Packed: {
            auto* r = packed_in(src, t, what);
            make_packed(dst, t, nullptr, 0);
            if (r) {
                PackedSlot ps;
                std::memcpy(&ps, dst, sizeof ps);
                ps.rec->buf = r->buf;  // shared until a write
            }
            break;
        }
    }
}

// The lookup comes first, so destroying a slot twice yields a fault and not a double delete. Pod,
// Boxed and Object slots own nothing here and are left untouched.
void value_destroy(int32_t t, void* slot) {
    const char* what = current_function() ? current_function() : "destroy";
    Rec* r = nullptr;
    switch (cat(t)) {
        case Cat::String: r = string_in(slot, what); break;
        case Cat::Name: r = name_in(slot, what); break;
        case Cat::Path: r = path_in(slot, what); break;
        case Cat::Dict: r = dict_in(slot, what); break;
        case Cat::Array: r = array_in(slot, what); break;
        case Cat::Packed: r = packed_in(slot, t, what); break;
        default: return;  // nothing to destroy
    }
    if (!r) return;
    // Destroying a static name is reported, yet the record is still deleted. The test must precede
    // the delete because it reads the record.
    if (r->kind == Kind::StringName && static_cast<NameRec*>(r)->is_static)
        fault(std::string(what) + ": a static StringName was destroyed");
    delete r;
    // A packed slot is 16 bytes wide and must lose its check word too; the other record slots have
    // only 8 bytes, and writing more would damage what follows them.
    poison(slot, cat(t) == Cat::Packed ? 16 : 8);
}

// Confirms that v can be read according to its tag, reporting a fault under the name in what if
// not. The other Variant functions rely on this before they dereference payload pointers.
bool variant_valid(const RawVariant* v, const char* what) {
    if (!v) {
        fault(std::string(what) + ": NULL Variant pointer");
        return false;
    }
    // The range test must precede cat, which would treat an unknown tag as plain bytes and accept
    // it. The poison tag gets its own message so that use after destruction is recognisable.
    if (!valid_type(v->type)) {
        if (v->type == POISON_TYPE) fault(std::string(what) + ": destroyed Variant used");
        else fault(std::string(what) + ": not a Variant (type tag " + std::to_string(v->type) + ")");
        return false;
    }
    switch (cat(v->type)) {
        case Cat::Nil: case Cat::Pod: return true;
        case Cat::Boxed: {
            const void* p;
            std::memcpy(&p, v->payload, 8);
            Rec* r = find_rec(p);
            if (!r || r->kind != Kind::Boxed) {
                fault(std::string(what) + ": Variant with a dangling " + type_name(v->type));
                return false;
            }
            return true;
        }
        case Cat::String: return string_in(v->payload, what) != nullptr;
        case Cat::Name: return name_in(v->payload, what) != nullptr;
        case Cat::Path: return path_in(v->payload, what) != nullptr;
        case Cat::Dict: return dict_in(v->payload, what) != nullptr;
        case Cat::Array: return array_in(v->payload, what) != nullptr;
        case Cat::Packed: return packed_in(v->payload, v->type, what) != nullptr;
        // A null object is a valid Variant; only a non-null pointer has to belong to a live
        // object.
        case Cat::Object: {
            const void* p;
            std::memcpy(&p, v->payload, 8);
            if (p && !object_in(p, what)) return false;
            return true;
        }
    }
    return false;
}

void variant_nil(RawVariant* v) { std::memset(v, 0, sizeof *v); }

// Overwrites dst without destroying its old value, and gives Nil if the source is invalid. The two
// must be different Variants, because dst is cleared before src is read.
void variant_copy(RawVariant* dst, const RawVariant* src) {
    const char* what = current_function() ? current_function() : "variant copy";
    if (!variant_valid(src, what)) {
        variant_nil(dst);
        return;
    }
    variant_nil(dst);
    dst->type = src->type;
    switch (cat(src->type)) {
        case Cat::Nil: break;
        case Cat::Pod: std::memcpy(dst->payload, src->payload, 16); break;
        // Each Variant owns its box, so the bytes are duplicated. Sharing the record would let
        // both Variants delete it.
        case Cat::Boxed: {
            BoxRec* b;
            std::memcpy(&b, src->payload, 8);
            auto* n = new BoxRec;
            n->type = b->type;
            n->bytes = b->bytes;
            put(dst->payload, n);
            break;
        }
        // Copies both words, the pointer and the object id, and takes one reference per Variant,
        // which variant_destroy gives back.
        case Cat::Object: {
            std::memcpy(dst->payload, src->payload, 16);
            void* p;
            std::memcpy(&p, src->payload, 8);
            if (p) object_reference(static_cast<ObjRec*>(p));
            break;
        }
        default: value_copy(src->type, dst->payload, src->payload); break;
    }
}

// Releases what the Variant owns, then poisons the tag and both payload words. A second call fails
// in variant_valid and changes nothing, so no record is deleted twice and no reference is dropped
// twice.
void variant_destroy(RawVariant* v) {
    const char* what = current_function() ? current_function() : "variant destroy";
    if (!variant_valid(v, what)) return;
    switch (cat(v->type)) {
        case Cat::Nil: case Cat::Pod: break;
        case Cat::Boxed: {
            BoxRec* b;
            std::memcpy(&b, v->payload, 8);
            delete b;
            break;
        }
        case Cat::Object: {
            void* p;
            std::memcpy(&p, v->payload, 8);
            if (p) object_unreference(static_cast<ObjRec*>(p));
            break;
        }
        default: value_destroy(v->type, v->payload); break;
    }
    v->type = POISON_TYPE;
    poison(v->payload, 16);
}

// Wraps a plain value slot of type t. The value is copied, so the caller still owns the original.
// It must not lie inside dst, which is cleared first.
void variant_from_value(int32_t t, RawVariant* dst, const void* value) {
    variant_nil(dst);
    dst->type = t;
    switch (cat(t)) {
        case Cat::Nil: break;
        case Cat::Pod: std::memcpy(dst->payload, value, value_size(t)); break;
        case Cat::Boxed: {
            auto* n = new BoxRec;
            n->type = t;
            const uint8_t* b = static_cast<const uint8_t*>(value);
            n->bytes.assign(b, b + value_size(t));
            put(dst->payload, n);
            break;
        }
        // A pointer to a dead object is reported and becomes a null object. A live one is
        // referenced, and its id goes into the second payload word.
        case Cat::Object: {
            void* p;
            std::memcpy(&p, value, 8);
            ObjRec* o = p ? object_in(p, current_function() ? current_function() : "variant from object") : nullptr;
            put(dst->payload, o);
            if (o) {
                std::memcpy(dst->payload + 8, &o->id, 8);
                object_reference(o);
            }
            break;
        }
        default: value_copy(t, dst->payload, value); break;
    }
}

// Gives the address where the value's bytes really are, so writes through it change the Variant in
// place. For boxed types that is inside the record, and the pointer dies with it. The Variant must
// already be valid.
void* variant_value_ptr(RawVariant* v) {
    if (cat(v->type) == Cat::Boxed) {
        BoxRec* b;
        std::memcpy(&b, v->payload, 8);
        return b->bytes.data();
    }
    return v->payload;
}

// Leaves a complete value of type t in out on each path, falling back to a default when the source
// is invalid or has no conversion. As out is overwritten unread, it must not hold a live value;
// the caller owns the result.
void variant_to_value(int32_t t, void* out, const RawVariant* src) {
    const char* what = current_function() ? current_function() : "variant conversion";
    if (!variant_valid(src, what)) {
        value_default(t, out);
        return;
    }
    const int32_t s = src->type;
    const uint8_t* pl = src->payload;
    switch (t) {
        // Writes a single byte of 0 or 1. Any float other than zero is true, including NaN,
        // because NaN compares unequal to 0.0.
        case BOOL: {
            uint8_t b = 0;
            if (s == BOOL) b = pl[0] ? 1 : 0;
            else if (s == INT) { int64_t i; std::memcpy(&i, pl, 8); b = i != 0; }
            else if (s == FLOAT) { double d; std::memcpy(&d, pl, 8); b = d != 0.0; }
            else b = !is_zero(src);
            *static_cast<uint8_t*>(out) = b;
            return;
        }
        // Floats are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. The bounds are 2^63 and
        // -2^63: the upper one does not fit and is excluded, the lower one fits and is allowed.
        // Casting a value outside them would be undefined. A String goes through parse_int, and
        // other types give 0.
        case INT: {
            int64_t i = 0;
            if (s == BOOL) i = pl[0] ? 1 : 0;
            else if (s == INT) std::memcpy(&i, pl, 8);
            else if (s == FLOAT) {
                double d;
                std::memcpy(&d, pl, 8);
                // x86_64 answer for NaN and out-of-range values.
                if (std::isnan(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
                    i = std::numeric_limits<int64_t>::min();
                else
                    i = static_cast<int64_t>(d);
            } else if (s == STRING) i = parse_int(*text_of(src));
            std::memcpy(out, &i, 8);
            return;
        }
        // For a String, strtod takes the longest numeric prefix, so "2.5m" gives 2.5 and text with
        // no number gives 0. Large integers may lose low digits, since a double has 53 bits of
        // precision.
        case FLOAT: {
            double d = 0;
            if (s == BOOL) d = pl[0] ? 1 : 0;
            else if (s == INT) { int64_t i; std::memcpy(&i, pl, 8); d = double(i); }
            else if (s == FLOAT) std::memcpy(&d, pl, 8);
            else if (s == STRING) d = std::strtod(text_of(src)->c_str(), nullptr);
            std::memcpy(out, &d, 8);
            return;
        }
        // Textual sources pass their text on unchanged, whichever of the three types is wanted.
        // Nil turns into "<null>" except for a NodePath, which becomes empty. Types without a rule
        // here give empty text.
        case STRING: case STRING_NAME: case NODE_PATH: {
            std::string text;
            if (const std::string* tx = text_of(src)) text = *tx;
            else if (s == INT) { int64_t i; std::memcpy(&i, pl, 8); text = std::to_string(i); }
            else if (s == FLOAT) { double d; std::memcpy(&d, pl, 8); text = float_text(d); }
            else if (s == BOOL) text = pl[0] ? "true" : "false";
            else if (s == NIL) text = "<null>";
            if (t == STRING) make_string(out, text);
            else if (t == STRING_NAME) make_name(out, text);
            else make_path(out, s == NIL ? std::string() : text);
            return;
        }
        case DICTIONARY:
            if (s == DICTIONARY) value_copy(t, out, pl);
            else make_dictionary(out);
            return;
        case ARRAY:
            if (s == ARRAY) value_copy(t, out, pl);
            else {
                make_array(out);
                if (is_packed(s)) {
                    ArrayRec* a = array_in(out, what);
                    PackedRec* p = packed_in(pl, s, what);
                    for (size_t i = 0; p && i < p->count() && s != PACKED_STRING_ARRAY; ++i)
                        a->storage->push_back(packed_element(s, p->data() + i * packed_elem_size(s)));
                }
            }
            return;
        // Hands out the bare pointer and takes no reference, so the caller must not release one
        // for it. Any other source type gives null.
        case OBJECT: {
            void* p = nullptr;
            if (s == OBJECT) std::memcpy(&p, pl, 8);
            std::memcpy(out, &p, 8);
            return;
        }
        // Starts from opaque black, which remains the result when the source has no usable colour.
        case COLOR: {
            if (s == COLOR) { std::memcpy(out, pl, 16); return; }
            default_bytes(COLOR, out);
            float* c = static_cast<float*>(out);
            if (s == INT) {
                int64_t i;
                std::memcpy(&i, pl, 8);
                // The low 32 bits are read as red, green, blue, alpha from the top byte down:
                // 0xFF8000FF gives red 1, green about 0.502, blue 0 and alpha 1.
                uint32_t h = uint32_t(i);
                c[0] = float((h >> 24) & 0xFF) / 255.0f;
                c[1] = float((h >> 16) & 0xFF) / 255.0f;
                c[2] = float((h >> 8) & 0xFF) / 255.0f;
                c[3] = float(h & 0xFF) / 255.0f;
            } else if (s == STRING) {
                // Works on a copy so that the leading "#" can be dropped. Two hex digits make one
                // component: "#ff8000" fills three and keeps the default alpha of 1, while eight
                // digits set alpha as well. Any other length leaves the default.
                std::string h = *text_of(src);
                if (!h.empty() && h[0] == '#') h.erase(0, 1);
                if (h.size() == 6 || h.size() == 8) {
                    for (size_t k = 0; k < h.size() / 2; ++k)
                        c[k] = float(std::strtol(h.substr(2 * k, 2).c_str(), nullptr, 16)) / 255.0f;
                }
            }
            return;
        }
        default: break;
    }
    if (is_packed(t)) {
        if (s == t) value_copy(t, out, pl);
        else if (s == ARRAY && t != PACKED_STRING_ARRAY) {
            ArrayRec* a = array_in(pl, what);
            size_t n = a ? a->storage->size() : 0;
            // Allocates all n elements zeroed, then fills them one by one with coerced values. The
            // buffer is brand new and shared with nobody, so it can be written directly without
            // writable(). With n of 0 there is no buffer, and the loop does not run.
            make_packed(out, t, nullptr, n);
            PackedRec* p = packed_in(out, t, what);
            for (size_t i = 0; i < n; ++i)
                store_packed_element(t, p->buf->bytes.data() + i * packed_elem_size(t), (*a->storage)[i].raw());
        } else make_packed(out, t, nullptr, 0);
        return;
    }
    // Only inline and boxed types get this far, and both can be copied as bytes. The const_cast
    // merely satisfies the signature of variant_value_ptr; the source is only read.
    if (s == t) {
        std::memcpy(out, variant_value_ptr(const_cast<RawVariant*>(src)), value_size(t));
        return;
    }
    Comps c;
    // Converts between float and integer forms component by component, each 4 bytes wide.
    // Vector2(1.9, -1.9) becomes Vector2i(1, -1), as the cast drops the fraction.
    if (vec_comps(t, c) && vec_partner(t) == s) {
        for (int k = 0; k < c.n; ++k) {
            if (c.is_int) {
                float f;
                std::memcpy(&f, pl + 4 * k, 4);
                int32_t i = static_cast<int32_t>(f);
                std::memcpy(static_cast<uint8_t*>(out) + 4 * k, &i, 4);
            } else {
                int32_t i;
                std::memcpy(&i, pl + 4 * k, 4);
                float f = float(i);
                std::memcpy(static_cast<uint8_t*>(out) + 4 * k, &f, 4);
            }
        }
        return;
    }
    value_default(t, out);
}

// Compares by value, descending into containers. Types must match, except that String and
// StringName compare by text; int 1 and float 1.0 are unequal. Both arguments should be valid,
// since text and boxes are dereferenced unchecked.
bool variant_equal(const RawVariant* a, const RawVariant* b) {
    if (a->type != b->type) {
        bool textual = (a->type == STRING || a->type == STRING_NAME) && (b->type == STRING || b->type == STRING_NAME);
        return textual && *text_of(a) == *text_of(b);
    }
    switch (cat(a->type)) {
        case Cat::Nil: return true;
        case Cat::Pod:
            // Floats are compared as numbers, so 0.0 equals -0.0, and NaN is made equal to NaN so
            // that a NaN key or element can match itself. The other inline types are compared byte
            // by byte.
            if (a->type == FLOAT) {
                double x, y;
                std::memcpy(&x, a->payload, 8);
                std::memcpy(&y, b->payload, 8);
                return x == y || (std::isnan(x) && std::isnan(y));
            }
            return std::memcmp(a->payload, b->payload, value_size(a->type)) == 0;
        case Cat::Boxed: {
            BoxRec *x, *y;
            std::memcpy(&x, a->payload, 8);
            std::memcpy(&y, b->payload, 8);
            return x->bytes == y->bytes;
        }
        case Cat::String: case Cat::Name: case Cat::Path: return *text_of(a) == *text_of(b);
        case Cat::Object: return std::memcmp(a->payload, b->payload, 8) == 0;
        // Insertion order does not matter. Shared storage is equal at once; otherwise the sizes
        // must agree before each key of x is looked up in y, or an extra entry in y would go
        // unnoticed.
        case Cat::Dict: {
            DictRec* x = dict_in(a->payload, "compare");
            DictRec* y = dict_in(b->payload, "compare");
            if (!x || !y) return false;
            if (x->storage == y->storage) return true;
            if (x->storage->entries.size() != y->storage->entries.size()) return false;
            for (auto& e : x->storage->entries) {
                DictStorage::Entry* o = y->storage->find(e->key.raw());
                if (!o || !variant_equal(e->value.raw(), o->value.raw())) return false;
            }
            return true;
        }
        case Cat::Array: {
            ArrayRec* x = array_in(a->payload, "compare");
            ArrayRec* y = array_in(b->payload, "compare");
            if (!x || !y) return false;
            if (x->storage->size() != y->storage->size()) return false;
            for (size_t i = 0; i < x->storage->size(); ++i)
                if (!variant_equal((*x->storage)[i].raw(), (*y->storage)[i].raw())) return false;
            return true;
        }
        case Cat::Packed: {
            PackedRec* x = packed_in(a->payload, a->type, "compare");
            PackedRec* y = packed_in(b->payload, b->type, "compare");
            if (!x || !y) return false;
            size_t n = x->count() * packed_elem_size(a->type);
            // The counts are compared first so that memcmp does not read past a shorter y. Empty
            // arrays skip memcmp altogether because their data pointer may be null.
            return x->count() == y->count() && (n == 0 || std::memcmp(x->data(), y->data(), n) == 0);
        }
    }
    return false;
}

// Produces readable text, calling itself for container contents. Quotes mark a String, &"..." a
// StringName and ^"..." a NodePath. Only the tag is checked up front; cases that look up a record
// report a bad one as a fault and print a placeholder.
std::string variant_describe(const RawVariant* v) {
    if (!valid_type(v->type)) return "<invalid variant>";
    std::ostringstream os;
    const uint8_t* pl = v->payload;
    // Reads the k-th 4-byte component of the payload as a float; i32 does the same for integers.
    auto f = [&](int k) { float x; std::memcpy(&x, pl + 4 * k, 4); return x; };
    auto i32 = [&](int k) { int32_t x; std::memcpy(&x, pl + 4 * k, 4); return x; };
    switch (v->type) {
        case NIL: return "<null>";
        case BOOL: return pl[0] ? "true" : "false";
        case INT: { int64_t i; std::memcpy(&i, pl, 8); return std::to_string(i); }
        case FLOAT: { double d; std::memcpy(&d, pl, 8); return float_text(d); }
        case STRING: { const std::string* t = text_of(v); return t ? "\"" + *t + "\"" : "<bad String>"; }
        case STRING_NAME: { const std::string* t = text_of(v); return t ? "&\"" + *t + "\"" : "<bad StringName>"; }
        case NODE_PATH: { const std::string* t = text_of(v); return t ? "^\"" + *t + "\"" : "<bad NodePath>"; }
        case VECTOR2: os << "(" << f(0) << ", " << f(1) << ")"; return os.str();
        case VECTOR3: os << "(" << f(0) << ", " << f(1) << ", " << f(2) << ")"; return os.str();
        case VECTOR3I: os << "(" << i32(0) << ", " << i32(1) << ", " << i32(2) << ")"; return os.str();
        case COLOR: os << "(" << f(0) << ", " << f(1) << ", " << f(2) << ", " << f(3) << ")"; return os.str();
        case DICTIONARY: {
            DictRec* d = dict_in(pl, "describe");
            if (!d) return "<bad Dictionary>";
            os << "{ ";
            bool first = true;
            for (auto& e : d->storage->entries) {
                os << (first ? "" : ", ") << variant_describe(e->key.raw()) << ": " << variant_describe(e->value.raw());
                first = false;
            }
            os << " }";
            return os.str();
        }
        case ARRAY: {
            ArrayRec* a = array_in(pl, "describe");
            if (!a) return "<bad Array>";
            os << "[";
            for (size_t i = 0; i < a->storage->size(); ++i)
                os << (i ? ", " : "") << variant_describe((*a->storage)[i].raw());
            os << "]";
            return os.str();
        }
        case OBJECT: {
            void* p;
            std::memcpy(&p, pl, 8);
            if (!p) return "<Object#null>";
            ObjRec* o = object_in(p, "describe");
            if (!o) return "<Freed Object>";
            // An object with an extension class shows that class's name instead of its engine
            // class.
            os << "<" << (o->ext ? o->ext->name : o->engine_class) << "#" << o->id << ">";
            return os.str();
        }
        default:
            if (is_packed(v->type)) {
                PackedRec* p = packed_in(pl, v->type, "describe");
                if (!p) return "<bad packed array>";
                os << type_name(v->type) << "(" << p->count() << " elements";
                if (v->type == PACKED_BYTE_ARRAY || v->type == PACKED_INT32_ARRAY) {
                    os << ":";
                    // Prints at most 16 elements: 20 bytes show the first 16 followed by " ...",
                    // while the count printed earlier still says 20.
                    size_t n = std::min<size_t>(p->count(), 16);
                    for (size_t i = 0; i < n; ++i) {
                        if (v->type == PACKED_BYTE_ARRAY) os << " " << int(p->data()[i]);
                        else { int32_t x; std::memcpy(&x, p->data() + 4 * i, 4); os << " " << x; }
                    }
                    if (p->count() > n) os << " ...";
                }
                os << ")";
                return os.str();
            }
            return std::string(type_name(v->type)) + "(...)";
    }
}

// Judges by type tags alone and is stricter than variant_to_value: a String is refused for an int
// here, although the conversion there would parse it. Each case lists the accepted sources, and
// identical types have already been accepted above.
bool strict_convertible(int32_t from, int32_t to) {
    if (!valid_type(from) || !valid_type(to)) return false;
    // A target of NIL accepts any source.
    if (from == to || to == NIL) return true;
    // Nil stands for a null object and fits no other type, apart from the NIL target already
    // handled.
    if (from == NIL) return to == OBJECT;
    auto any = [&](std::initializer_list<int32_t> l) {
        for (int32_t x : l)
            if (x == from) return true;
        return false;
    };
    switch (to) {
        case BOOL: case INT: case FLOAT: return any({BOOL, INT, FLOAT});
        case STRING: return any({STRING_NAME, NODE_PATH});
        case STRING_NAME: case NODE_PATH: return from == STRING;
        case COLOR: return any({STRING, INT});
        case VECTOR2: case VECTOR2I: case VECTOR3: case VECTOR3I: case VECTOR4: case VECTOR4I:
        case RECT2: case RECT2I: return from == vec_partner(to);
        case RID: return from == OBJECT;
        case QUATERNION: return from == BASIS;
        case BASIS: return from == QUATERNION;
        case TRANSFORM3D: return any({TRANSFORM2D, QUATERNION, BASIS, PROJECTION});
        case TRANSFORM2D: return from == TRANSFORM3D;
        case PROJECTION: return from == TRANSFORM3D;
        case ARRAY: return is_packed(from);
        // Any packed target accepts a plain Array but not another packed type; targets that are
        // neither packed nor listed accept nothing but themselves.
        default: return is_packed(to) && from == ARRAY;
    }
}

}  // namespace host::detail

namespace host {

// The tag is the index, so the names must follow the order of the type constants. The strings are
// static, so the result stays valid and is not to be freed.
const char* type_name(int32_t t) {
    static const char* const names[] = {
        "Nil", "bool", "int", "float", "String", "Vector2", "Vector2i", "Rect2", "Rect2i",
        "Vector3", "Vector3i", "Transform2D", "Vector4", "Vector4i", "Plane", "Quaternion", "AABB",
        "Basis", "Transform3D", "Projection", "Color", "StringName", "NodePath", "RID", "Object",
        "Callable", "Signal", "Dictionary", "Array", "PackedByteArray", "PackedInt32Array",
        "PackedInt64Array", "PackedFloat32Array", "PackedFloat64Array", "PackedStringArray",
        "PackedVector2Array", "PackedVector3Array", "PackedColorArray", "PackedVector4Array"};
    return t >= 0 && t < abi::VARIANT_MAX ? names[t] : "<invalid type>";
}

// Size in bytes of a value in a plain slot, not of a whole Variant. The types larger than the
// 16-byte payload, such as Basis with 36, are the ones cat calls Boxed. The assertion catches a
// missing or extra entry but not a wrong order. An invalid tag gives 0.
size_t value_size(int32_t t) {
    static const uint8_t sizes[] = {0, 1, 8, 8, 8, 8, 8, 16, 16, 12, 12, 24, 16, 16, 16, 16, 24,
                                    36, 48, 64, 16, 8, 8, 8, 8, 16, 16, 8, 8, 16, 16, 16, 16,
                                    16, 16, 16, 16, 16, 16};
    static_assert(sizeof(sizes) == abi::VARIANT_MAX);
    return t >= 0 && t < abi::VARIANT_MAX ? sizes[t] : 0;
}

// Relies on the packed tags being consecutive from the byte array to the Vector4 array; a packed
// type numbered outside that range would be treated as plain bytes by cat.
bool is_packed(int32_t t) { return t >= abi::PACKED_BYTE_ARRAY && t <= abi::PACKED_VECTOR4_ARRAY; }

}  // namespace host
