// Engine values of the stand-in engine, as seen from test code: RAII Variant, Dictionary and
// Array with the engine's semantics (Variant 24 bytes, Dictionary/Array shared storage,
// packed arrays copy-on-write). The storage is exactly what the interface functions hand to
// an extension, so a test can pass raw() / payload() pointers straight to library entries.
#pragma once

#include "corvane_host/abi.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using abi::VariantType;

struct Vector2 {
    float x = 0, y = 0;
    friend bool operator==(const Vector2&, const Vector2&) = default;
};
struct Vector3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vector3&, const Vector3&) = default;
};
struct Vector3i {
    int32_t x = 0, y = 0, z = 0;
    friend bool operator==(const Vector3i&, const Vector3i&) = default;
};
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};
static_assert(sizeof(Vector3) == 12 && sizeof(Vector3i) == 12 && sizeof(Color) == 16);

// The engine's name of a variant type ("int", "Dictionary", "PackedByteArray", ...).
const char* type_name(int32_t type);
// Bytes of a value of the type outside a Variant (pointer-call slot size); 0 for NIL.
size_t value_size(int32_t type);
// True for the ten packed array types.
bool is_packed(int32_t type);

class Dictionary;
class Array;

class Variant {
public:
    Variant();  // NIL
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    static Variant from_bool(bool v);
    static Variant from_int(int64_t v);
    static Variant from_float(double v);
    static Variant from_string(std::string_view utf8);
    static Variant from_string_name(std::string_view utf8);
    static Variant from_node_path(std::string_view utf8);
    static Variant from_vector2(Vector2 v);
    static Variant from_vector3(Vector3 v);
    static Variant from_vector3(float x, float y, float z) { return from_vector3(Vector3{x, y, z}); }
    static Variant from_vector3i(Vector3i v);
    static Variant from_color(Color v);
    static Variant from_dictionary(const Dictionary& d);
    static Variant from_array(const Array& a);
    static Variant from_bytes(const std::vector<uint8_t>& v);
    static Variant from_int32s(const std::vector<int32_t>& v);
    static Variant from_int64s(const std::vector<int64_t>& v);
    static Variant from_float32s(const std::vector<float>& v);
    static Variant from_vector2s(const std::vector<Vector2>& v);
    static Variant from_vector3s(const std::vector<Vector3>& v);
    static Variant from_colors(const std::vector<Color>& v);
    // An OBJECT variant; a RefCounted object gains a reference.
    static Variant from_object(void* object);
    // The default value of a type, as the engine makes it (Color (0,0,0,1), identity Basis, ...).
    static Variant default_of(int32_t type);
    // Takes ownership of a raw variant constructed by the engine or a library.
    static Variant adopt(const abi::RawVariant& raw);

    int32_t type() const { return v_.type; }
    bool is_nil() const { return v_.type == abi::NIL; }

    // Typed reads; a read of the wrong type throws HarnessError.
    bool as_bool() const;
    int64_t as_int() const;
    double as_float() const;
    std::string as_string() const;  // String, StringName or NodePath
    Vector2 as_vector2() const;
    Vector3 as_vector3() const;
    Vector3i as_vector3i() const;
    Color as_color() const;
    Dictionary as_dictionary() const;
    Array as_array() const;
    std::vector<uint8_t> as_bytes() const;
    std::vector<int32_t> as_int32s() const;
    std::vector<int64_t> as_int64s() const;
    std::vector<float> as_float32s() const;
    std::vector<Vector2> as_vector2s() const;
    std::vector<Vector3> as_vector3s() const;
    std::vector<Color> as_colors() const;
    void* as_object() const;
    size_t packed_size() const;  // element count of a packed array

    abi::RawVariant* raw() { return &v_; }
    const abi::RawVariant* raw() const { return &v_; }
    // The value itself as a pointer call sees it (int64, double, 1-byte bool, 12-byte Vector3,
    // the engine's String/Dictionary/packed value, or a pointer into a boxed Basis/Transform).
    void* value_ptr();
    const void* value_ptr() const;

    std::string describe() const;
    friend bool operator==(const Variant& a, const Variant& b);
    friend std::ostream& operator<<(std::ostream& os, const Variant& v) { return os << v.describe(); }

private:
    abi::RawVariant v_;
};

// Reference semantics, as the engine's Dictionary: copies share one storage.
class Dictionary {
public:
    Dictionary();
    explicit Dictionary(const Variant& dictionary_variant);  // shares the variant's storage

    size_t size() const;
    bool empty() const { return size() == 0; }
    std::vector<Variant> keys() const;            // insertion order
    std::vector<std::string> string_keys() const;  // keys as text, insertion order
    bool has(const Variant& key) const;
    bool has(std::string_view key) const { return has(Variant::from_string(key)); }
    Variant get(const Variant& key) const;  // NIL when missing
    Variant operator[](std::string_view key) const { return get(Variant::from_string(key)); }
    void set(const Variant& key, const Variant& value);
    void set(std::string_view key, const Variant& value) { set(Variant::from_string(key), value); }
    bool same_storage(const Dictionary& other) const;
    const Variant& variant() const { return v_; }

private:
    Variant v_;
};

// Reference semantics, as the engine's Array.
class Array {
public:
    Array();
    explicit Array(const Variant& array_variant);
    size_t size() const;
    Variant at(size_t i) const;
    void push_back(const Variant& v);
    const Variant& variant() const { return v_; }

private:
    Variant v_;
};

}  // namespace host
