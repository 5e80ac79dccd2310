// The test-side value API on top of the engine's value records.
#include "internal.h"

#include <cstring>

namespace host {

using namespace detail;

namespace {

// Builds the payload directly from the vector's elements. T must be the element type that `type`
// names, and nothing here checks it; each from_ function pairs the two by hand. The size passed is
// a count of elements, not bytes.
template <class T>
Variant packed_variant(int32_t type, const std::vector<T>& v) {
    abi::RawVariant raw{};
    raw.type = type;
    make_packed(raw.payload, type, v.data(), v.size());
    return Variant::adopt(raw);
}

// The type must match exactly and nothing is converted: as_float on an INT variant throws instead
// of widening the number.
void require(const Variant& v, int32_t type, const char* what) {
    if (v.type() != type)
        throw HarnessError(std::string(what) + " on a " + type_name(v.type()) + " variant: " + v.describe());
}

template <class T>
std::vector<T> packed_values(const Variant& v, int32_t type, const char* what) {
    require(v, type, what);
    Lock l(store().mu);
    PackedRec* p = packed_in(v.raw()->payload, type, what);
    // A missing record reads as an empty array. The copy is then skipped, since data() of an empty
    // vector may be null. Three int32_t elements copy 3 * 4 = 12 bytes.
    std::vector<T> out(p ? p->count() : 0);
    if (!out.empty()) std::memcpy(out.data(), p->data(), out.size() * sizeof(T));
    return out;
}

// Reads the value straight out of the payload bytes, so T must be trivially copyable and have the
// size the payload uses for that type. memcpy avoids any alignment or aliasing demand on the
// payload.
template <class T>
T pod(const Variant& v, int32_t type, const char* what) {
    require(v, type, what);
    T t;
    std::memcpy(&t, v.raw()->payload, sizeof t);
    return t;
}

}  // namespace

Variant::Variant() { variant_nil(&v_); }
Variant::Variant(const Variant& other) {
    Lock l(store().mu);
    variant_copy(&v_, &other.v_);
}
Variant::Variant(Variant&& other) noexcept {
    v_ = other.v_;
    // Ownership moved with the raw bits, so the source must become nil; otherwise both destructors
    // would release the same value.
    variant_nil(&other.v_);
}
Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // The copy is taken before the old value is destroyed, so `other` may live inside a
        // container that only this variant keeps alive.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}
Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        Lock l(store().mu);
        // The old value has to be released before its bits are overwritten, or its resources would
        // leak.
        variant_destroy(&v_);
        v_ = other.v_;
        variant_nil(&other.v_);
    }
    return *this;
}
Variant::~Variant() {
    // Nil owns nothing, so moved-from and empty variants are dropped without taking the lock.
    if (v_.type == abi::NIL) return;
    Lock l(store().mu);
    variant_destroy(&v_);
}

// Takes over `raw` without copying, so the caller must not destroy it afterwards. The fresh
// variant is nil, so overwriting it loses nothing.
Variant Variant::adopt(const abi::RawVariant& raw) {
    Variant v;
    v.v_ = raw;
    return v;
}

// A variant holding a copy of the value at `value` (the value's pointer-call form).
static Variant variant_of(int32_t type, const void* value) {
    // Left uninitialised, so variant_from_value has to write the type as well as the payload.
    abi::RawVariant raw;
    variant_from_value(type, &raw, value);
    return Variant::adopt(raw);
}
// The caller must pass the maker that belongs to `type`. The text is copied into a string first,
// so the view need not outlive the call.
static Variant text_variant(int32_t type, std::string_view s, void (*make)(void*, std::string)) {
    abi::RawVariant raw{};
    raw.type = type;
    make(raw.payload, std::string(s));
    return Variant::adopt(raw);
}

Variant Variant::from_bool(bool b) {
    // Stored through a single byte, the same width as_bool reads back.
    uint8_t x = b;
    return variant_of(abi::BOOL, &x);
}
Variant Variant::from_int(int64_t i) { return variant_of(abi::INT, &i); }
Variant Variant::from_float(double d) { return variant_of(abi::FLOAT, &d); }
Variant Variant::from_string(std::string_view s) { return text_variant(abi::STRING, s, &make_string); }
Variant Variant::from_string_name(std::string_view s) {
    return text_variant(abi::STRING_NAME, s, [](void* slot, std::string t) { make_name(slot, std::move(t)); });
}
Variant Variant::from_node_path(std::string_view s) { return text_variant(abi::NODE_PATH, s, &make_path); }
Variant Variant::from_vector2(Vector2 x) { return variant_of(abi::VECTOR2, &x); }
Variant Variant::from_vector3(Vector3 x) { return variant_of(abi::VECTOR3, &x); }
Variant Variant::from_vector3i(Vector3i x) { return variant_of(abi::VECTOR3I, &x); }
Variant Variant::from_color(Color x) { return variant_of(abi::COLOR, &x); }
Variant Variant::from_dictionary(const Dictionary& d) { return d.variant(); }
Variant Variant::from_array(const Array& a) { return a.variant(); }
Variant Variant::from_bytes(const std::vector<uint8_t>& v) { return packed_variant(abi::PACKED_BYTE_ARRAY, v); }
Variant Variant::from_int32s(const std::vector<int32_t>& v) { return packed_variant(abi::PACKED_INT32_ARRAY, v); }
Variant Variant::from_int64s(const std::vector<int64_t>& v) { return packed_variant(abi::PACKED_INT64_ARRAY, v); }
Variant Variant::from_float32s(const std::vector<float>& v) { return packed_variant(abi::PACKED_FLOAT32_ARRAY, v); }
Variant Variant::from_vector2s(const std::vector<Vector2>& v) { return packed_variant(abi::PACKED_VECTOR2_ARRAY, v); }
Variant Variant::from_vector3s(const std::vector<Vector3>& v) { return packed_variant(abi::PACKED_VECTOR3_ARRAY, v); }
Variant Variant::from_colors(const std::vector<Color>& v) { return packed_variant(abi::PACKED_COLOR_ARRAY, v); }
Variant Variant::from_object(void* object) {
    Lock l(store().mu);
    Variant v;
    // The value form of an object is a slot holding the pointer, hence the address of the
    // parameter; as_object reads the same pointer back.
    variant_from_value(abi::OBJECT, &v.v_, &object);
    return v;
}
Variant Variant::default_of(int32_t type) {
    Lock l(store().mu);
    Variant v;
    // NIL and numbers outside the known types give a nil variant; VARIANT_MAX itself is already
    // outside.
    if (type <= abi::NIL || type >= abi::VARIANT_MAX) return v;
    // Scratch space for the default value, which must fit in 64 bytes for every type. The variant
    // takes its own copy, so the scratch value is destroyed separately.
    alignas(8) uint8_t buf[64];
    value_default(type, buf);
    variant_from_value(type, &v.v_, buf);
    value_destroy(type, buf);
    return v;
}

bool Variant::as_bool() const { return pod<uint8_t>(*this, abi::BOOL, "as_bool") != 0; }
int64_t Variant::as_int() const { return pod<int64_t>(*this, abi::INT, "as_int"); }
double Variant::as_float() const { return pod<double>(*this, abi::FLOAT, "as_float"); }
std::string Variant::as_string() const {
    Lock l(store().mu);
    // text_of decides which types count as text, so this getter does not go through require.
    const std::string* t = text_of(&v_);
    if (!t) throw HarnessError(std::string("as_string on a ") + type_name(v_.type) + " variant");
    return *t;
}
Vector2 Variant::as_vector2() const { return pod<Vector2>(*this, abi::VECTOR2, "as_vector2"); }
Vector3 Variant::as_vector3() const { return pod<Vector3>(*this, abi::VECTOR3, "as_vector3"); }
Vector3i Variant::as_vector3i() const { return pod<Vector3i>(*this, abi::VECTOR3I, "as_vector3i"); }
Color Variant::as_color() const { return pod<Color>(*this, abi::COLOR, "as_color"); }
Dictionary Variant::as_dictionary() const {
    require(*this, abi::DICTIONARY, "as_dictionary");
    return Dictionary(*this);
}
Array Variant::as_array() const {
    require(*this, abi::ARRAY, "as_array");
    return Array(*this);
}
std::vector<uint8_t> Variant::as_bytes() const { return packed_values<uint8_t>(*this, abi::PACKED_BYTE_ARRAY, "as_bytes"); }
std::vector<int32_t> Variant::as_int32s() const { return packed_values<int32_t>(*this, abi::PACKED_INT32_ARRAY, "as_int32s"); }
std::vector<int64_t> Variant::as_int64s() const { return packed_values<int64_t>(*this, abi::PACKED_INT64_ARRAY, "as_int64s"); }
std::vector<float> Variant::as_float32s() const { return packed_values<float>(*this, abi::PACKED_FLOAT32_ARRAY, "as_float32s"); }
std::vector<Vector2> Variant::as_vector2s() const { return packed_values<Vector2>(*this, abi::PACKED_VECTOR2_ARRAY, "as_vector2s"); }
std::vector<Vector3> Variant::as_vector3s() const { return packed_values<Vector3>(*this, abi::PACKED_VECTOR3_ARRAY, "as_vector3s"); }
std::vector<Color> Variant::as_colors() const { return packed_values<Color>(*this, abi::PACKED_COLOR_ARRAY, "as_colors"); }
void* Variant::as_object() const { return pod<void*>(*this, abi::OBJECT, "as_object"); }
// Works for every packed type because it needs only the element count, and gives 0 when there is
// no record.
size_t Variant::packed_size() const {
    if (!is_packed(v_.type)) throw HarnessError("packed_size on a " + std::string(type_name(v_.type)));
    Lock l(store().mu);
    PackedRec* p = packed_in(v_.payload, v_.type, "packed_size");
    return p ? p->count() : 0;
}

// The lock covers only the lookup; the caller uses the returned pointer without it.
void* Variant::value_ptr() {
    Lock l(store().mu);
    return variant_value_ptr(&v_);
}
const void* Variant::value_ptr() const { return const_cast<Variant*>(this)->value_ptr(); }

std::string Variant::describe() const {
    Lock l(store().mu);
    return std::string(type_name(v_.type)) + " " + variant_describe(&v_);
}

bool operator==(const Variant& a, const Variant& b) {
    Lock l(store().mu);
    // Types are compared first, so INT 1 and FLOAT 1.0 are unequal.
    return a.v_.type == b.v_.type && variant_equal(&a.v_, &b.v_);
}

Dictionary::Dictionary() {
    abi::RawVariant raw{};
    raw.type = abi::DICTIONARY;
    make_dictionary(raw.payload);
    v_ = Variant::adopt(raw);
}
Dictionary::Dictionary(const Variant& v) : v_(v) { require(v, abi::DICTIONARY, "Dictionary"); }

// The reference is good only while the lock is held and the dictionary lives, so every caller
// locks first. It is mutable even from a const variant, which is how set changes entries.
static DictStorage& storage_of(const Variant& v) {
    DictRec* d = dict_in(v.raw()->payload, "Dictionary");
    if (!d) throw HarnessError("Dictionary with a bad value");
    return *d->storage;
}

size_t Dictionary::size() const {
    Lock l(store().mu);
    return storage_of(v_).entries.size();
}
std::vector<Variant> Dictionary::keys() const {
    Lock l(store().mu);
    std::vector<Variant> out;
    // Copying a key locks the store again while it is already held, so the mutex must allow nested
    // locking by one thread.
    for (auto& e : storage_of(v_).entries) out.push_back(e->key);
    return out;
}
std::vector<std::string> Dictionary::string_keys() const {
    Lock l(store().mu);
    std::vector<std::string> out;
    for (auto& e : storage_of(v_).entries) {
        const std::string* t = text_of(e->key.raw());
        // Keys that are not text appear as their description, so the list has one string per
        // entry.
        out.push_back(t ? *t : variant_describe(e->key.raw()));
    }
    return out;
}
bool Dictionary::has(const Variant& key) const {
    Lock l(store().mu);
    return storage_of(v_).find(key.raw()) != nullptr;
}
Variant Dictionary::get(const Variant& key) const {
    Lock l(store().mu);
    auto* e = storage_of(v_).find(key.raw());
    // A missing key and a stored nil look the same here; has tells them apart.
    return e ? e->value : Variant();
}
void Dictionary::set(const Variant& key, const Variant& value) {
    Lock l(store().mu);
    DictStorage& s = storage_of(v_);
    if (auto* e = s.find(key.raw())) {
        // An existing key keeps its place: setting a, b and then a again leaves the order a, b.
        e->value = value;
        return;
    }
    s.entries.push_back(std::make_unique<DictStorage::Entry>(DictStorage::Entry{key, value}));
}
bool Dictionary::same_storage(const Dictionary& other) const {
    Lock l(store().mu);
    // Compares identity, not contents: equal entries in separate storage give false.
    return &storage_of(v_) == &storage_of(other.v_);
}

Array::Array() {
    abi::RawVariant raw{};
    raw.type = abi::ARRAY;
    make_array(raw.payload);
    v_ = Variant::adopt(raw);
}
Array::Array(const Variant& v) : v_(v) { require(v, abi::ARRAY, "Array"); }

// Follows the same rule as storage_of: hold the lock for as long as the reference is used.
static std::vector<Variant>& elements_of(const Variant& v) {
    ArrayRec* a = array_in(v.raw()->payload, "Array");
    if (!a) throw HarnessError("Array with a bad value");
    return *a->storage;
}
size_t Array::size() const {
    Lock l(store().mu);
    return elements_of(v_).size();
}
Variant Array::at(size_t i) const {
    Lock l(store().mu);
    // An index equal to the size or beyond throws std::out_of_range, not HarnessError. The element
    // is copied out while the lock is held.
    return elements_of(v_).at(i);
}
void Array::push_back(const Variant& v) {
    Lock l(store().mu);
    // The element goes into the storage the record points to, so any other array on that storage
    // sees it too.
    elements_of(v_).push_back(v);
}

}  // namespace host
