// Internals of the stand-in engine: value records behind the engine's opaque values, the
// registry that validates every value pointer, and the engine state the interface serves.
#pragma once

#include "corvane_host/engine.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace host::detail {

using namespace host::abi;

constexpr uint64_t MAGIC = 0xC0A7E5E1F00DBA5Eull;
constexpr int32_t POISON_TYPE = 0x7FFFDEAD;
constexpr uint64_t POISON_PTR = 0xDEADDEADDEADDEADull;

enum class Kind : uint8_t { String, StringName, NodePath, Dictionary, Array, Packed, Boxed, Object };
const char* kind_name(Kind k);

struct Rec {
    uint64_t magic = MAGIC;
    Kind kind;
    const char* creator = "host";
    uint64_t generation = 0;
    bool internal = false;
    explicit Rec(Kind k);
    virtual ~Rec();
    Rec(const Rec&) = delete;
    Rec& operator=(const Rec&) = delete;
};

struct StringRec : Rec {
    std::string text;
    StringRec() : Rec(Kind::String) {}
};
struct NameRec : Rec {
    std::string text;
    bool is_static = false;
    NameRec() : Rec(Kind::StringName) {}
};
struct PathRec : Rec {
    std::string text;
    PathRec() : Rec(Kind::NodePath) {}
};

struct DictStorage {
    struct Entry {
        Variant key, value;
    };
    std::vector<std::unique_ptr<Entry>> entries;  // insertion order; slots never move
    Entry* find(const RawVariant* key);
};
struct DictRec : Rec {
    std::shared_ptr<DictStorage> storage;
    DictRec() : Rec(Kind::Dictionary) {}
};

struct ArrayRec : Rec {
    std::shared_ptr<std::vector<Variant>> storage;
    ArrayRec() : Rec(Kind::Array) {}
};

struct PackedBuf {
    std::vector<uint8_t> bytes;
};
struct PackedRec : Rec {
    int32_t type = 0;
    std::shared_ptr<PackedBuf> buf;  // shared between copies until one of them writes
    PackedRec() : Rec(Kind::Packed) {}
    size_t count() const;
    const uint8_t* data() const { return buf ? buf->bytes.data() : nullptr; }
    uint8_t* writable();  // copy-on-write
};
// The 16 bytes of a packed array value.
struct PackedSlot {
    PackedRec* rec;
    uint64_t check;
};
static_assert(sizeof(PackedSlot) == 16);

// Transform2D, AABB, Basis, Transform3D, Projection live behind a pointer inside a Variant.
struct BoxRec : Rec {
    int32_t type = 0;
    std::vector<uint8_t> bytes;
    BoxRec() : Rec(Kind::Boxed) {}
};

struct ObjRec : Rec {
    std::string engine_class;
    const ClassRecord* ext = nullptr;  // set by object_set_instance
    void* instance = nullptr;
    bool refcounted = false;
    bool singleton = false;
    int64_t refcount = 1;
    bool init_ref_pending = true;
    uint64_t id = 0;
    struct Binding {
        void* token;
        void* binding;
        BindingCallbacks callbacks;
    };
    std::vector<Binding> bindings;
    std::vector<Notification> notifications;
    ObjRec() : Rec(Kind::Object) {}
};

struct Store {
    std::recursive_mutex mu;
    std::unordered_set<const Rec*> live;
    std::unordered_map<const void*, std::pair<size_t, uint64_t>> blocks;  // size, generation
    std::vector<std::string> faults;
    uint64_t generation = 0;
    uint64_t next_object_id = 1;
};
Store& store();
using Lock = std::lock_guard<std::recursive_mutex>;

void fault(std::string text);

// The interface function running on this thread (creator tag of new records), and a depth
// counter that marks records the engine keeps for itself (excluded from leak reports).
const char*& current_function();
int& internal_depth();
struct InternalScope {
    InternalScope() { ++internal_depth(); }
    ~InternalScope() { --internal_depth(); }
};

// Record lookup from a value slot; a dangling, destroyed or foreign pointer is a fault.
Rec* find_rec(const void* p);
StringRec* string_in(const void* slot, const char* what);
NameRec* name_in(const void* slot, const char* what);
PathRec* path_in(const void* slot, const char* what);
DictRec* dict_in(const void* slot, const char* what);
ArrayRec* array_in(const void* slot, const char* what);
// type -1 accepts any packed type.
PackedRec* packed_in(const void* slot, int32_t type, const char* what);

// Values outside a Variant ("T*" slots of the pointer-call encoding).
void value_default(int32_t type, void* slot);
void value_copy(int32_t type, void* dst, const void* src);
void value_destroy(int32_t type, void* slot);

// Variants.
bool variant_valid(const RawVariant* v, const char* what);
void variant_nil(RawVariant* v);
void variant_copy(RawVariant* dst, const RawVariant* src);
void variant_destroy(RawVariant* v);
void variant_from_value(int32_t type, RawVariant* dst, const void* value);
// Constructs a value of `type` from the variant by the engine's coercion rules.
void variant_to_value(int32_t type, void* out, const RawVariant* src);
void* variant_value_ptr(RawVariant* v);
bool variant_equal(const RawVariant* a, const RawVariant* b);
std::string variant_describe(const RawVariant* v);
bool strict_convertible(int32_t from, int32_t to);

// Constructors used by the host API.
void make_string(void* slot, std::string text);
void make_name(void* slot, std::string text, bool is_static = false);
void make_path(void* slot, std::string text);
void make_dictionary(void* slot);
void make_array(void* slot);
void make_packed(void* slot, int32_t type, const void* data, size_t count);
const std::string* text_of(const RawVariant* v);  // String, StringName, NodePath
size_t packed_elem_size(int32_t type);

// Objects.
ObjRec* object_in(const void* obj, const char* what);
ObjRec* new_object(std::string engine_class, bool refcounted);
void object_reference(ObjRec* o);
void object_unreference(ObjRec* o);  // frees at zero
void object_notify(ObjRec* o, int32_t what, bool reversed);

// Engine-side state that the interface functions serve.
struct EngineMethod {
    std::string class_name, name;
    int64_t hash;
    bool is_const;
    int argc;  // declared parameters
    int required;
    std::vector<int32_t> arg_types;
    int32_t return_type;  // NIL for void
    void (*ptrcall)(ObjRec* self, const void* const* args, void* r_ret);
};

struct EngineState {
    EngineConfig config;
    std::thread::id main_thread;
    uint64_t generation = 0;
    void* dl = nullptr;
    std::string loaded_path, temp_copy;
    char library_token = 0;  // &library_token is the per-library handle
    InitRecord init_record{};
    uint8_t init_pattern = 0;
    bool entry_ok = false;
    std::vector<int32_t> levels;  // initialized levels, in the order they were initialized
    Legacy40Interface legacy{};
    std::string legacy_string;
    std::string version_string;  // refreshed by the version functions

    std::vector<std::unique_ptr<ClassRecord>> classes;
    std::vector<std::string> registration_log, unregistration_log;
    std::vector<ErrorRecord> errors;
    std::vector<std::string> messages;
    std::vector<Lookup> lookups;
    std::unordered_map<std::string, uint64_t> call_counts;
    std::vector<InterfaceCall> off_thread;
    std::function<void(std::string_view)> hook;
    bool in_hook = false;
    std::vector<std::unique_ptr<EngineMethod>> methods;
    ObjRec* engine_singleton = nullptr;
    ObjRec* os_singleton = nullptr;

    ClassRecord* find_class(std::string_view name);
    const EngineMethod* find_method(std::string_view cls, std::string_view name) const;
    bool is_engine_class(std::string_view name) const;
    bool inherits(std::string_view cls, std::string_view base) const;
    void message(std::string text);
};
EngineState* engine_state();  // null when no Engine exists
void set_engine_state(EngineState* s);
void install_engine_methods(EngineState& s);

// Every interface function opens with one: takes the engine lock, counts the call, records
// off-main-thread use and runs the test's hook.
class Entry {
public:
    explicit Entry(const char* name);
    ~Entry();

private:
    std::lock_guard<std::recursive_mutex> lock_;
    const char* previous_;
};

FnPtr lookup_interface(const char* name);

}  // namespace host::detail
