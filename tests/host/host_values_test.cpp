// The stand-in engine's value semantics, checked through the interface functions an
// extension sees: a mistake here would make the library tests lie.
#include "corvane_host/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace host;
namespace gd = host::abi;
using gd::RawVariant;

// Signatures for the functions that the tests fetch by name. The name says nothing to the compiler
// about the type, so each alias must match the real function's parameters exactly. The getters
// return further function pointers.
struct Fns {
    using Copy = void (*)(void*, const void*);
    using Destroy = void (*)(void*);
    using Strict = gd::Bool (*)(int32_t, int32_t);
    using ToTypeGetter = void (*(*)(int32_t))(void*, void*);
    using DictIndex = void* (*)(void*, const void*);
    using PackedIndex = uint8_t* (*)(void*, gd::Int);
    using PackedIndexConst = const uint8_t* (*)(const void*, gd::Int);
    using Builtin = void (*)(void*, const void* const*, void*, int);
    using BuiltinGetter = Builtin (*)(int32_t, const void*, gd::Int);
    using PtrCtor = void (*)(void*, const void* const*);
    using PtrCtorGetter = PtrCtor (*)(int32_t, int32_t);
    using PtrDtorGetter = void (*(*)(int32_t))(void*);
    using VariantCall = void (*)(void*, const void*, const void* const*, gd::Int, void*, gd::CallError*);
};

// Runs an engine with no extension loaded. A test that provokes a fault on purpose has to clear it
// before it ends, or TearDown fails. Leaks are not checked here, only in the tests that ask for
// them.
class HostValues : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(engine.faults().empty()) << ::testing::PrintToString(engine.faults());
    }
    Engine engine;
};

TEST_F(HostValues, SizesAndPayloadLayoutMatchTheEngine) {
    EXPECT_EQ(sizeof(RawVariant), 24u);
    EXPECT_EQ(alignof(RawVariant), 8u);
    EXPECT_EQ(value_size(gd::STRING), 8u);
    EXPECT_EQ(value_size(gd::STRING_NAME), 8u);
    EXPECT_EQ(value_size(gd::DICTIONARY), 8u);
    EXPECT_EQ(value_size(gd::PACKED_BYTE_ARRAY), 16u);
    EXPECT_EQ(value_size(gd::PACKED_VECTOR3_ARRAY), 16u);
    // Three 4-byte floats, and nine of them for a basis.
    EXPECT_EQ(value_size(gd::VECTOR3), 12u);
    EXPECT_EQ(value_size(gd::BASIS), 36u);
    EXPECT_EQ(value_size(gd::BOOL), 1u);

    Variant i = Variant::from_int(-5);
    int64_t raw_i;
    // Reads at a fixed offset of 8 rather than through the payload member, so the position of the
    // payload is itself under test.
    std::memcpy(&raw_i, reinterpret_cast<const uint8_t*>(i.raw()) + 8, 8);
    EXPECT_EQ(i.raw()->type, gd::INT);
    EXPECT_EQ(raw_i, -5);
    Variant v = Variant::from_vector3(1.5f, -2.0f, 3.25f);
    float xyz[3];
    std::memcpy(xyz, reinterpret_cast<const uint8_t*>(v.raw()) + 8, 12);
    EXPECT_EQ(xyz[0], 1.5f);
    EXPECT_EQ(xyz[1], -2.0f);
    EXPECT_EQ(xyz[2], 3.25f);
    // The value pointer leads into the variant's own payload, not to a copy.
    EXPECT_EQ(v.value_ptr(), v.raw()->payload);
    Variant b = Variant::from_bool(true);
    EXPECT_EQ(b.raw()->payload[0], 1);
    Variant d = Variant::from_float(0.1);
    double raw_d;
    std::memcpy(&raw_d, d.raw()->payload, 8);
    // 0.1 would change if it passed through a 4-byte float, so equality shows that the full double
    // is stored.
    EXPECT_EQ(raw_d, 0.1);
}

TEST_F(HostValues, StrictConversionTableIsTheEngines) {
    // Gives the order of both the rows and the columns below. A new type needs an entry here, a
    // row, one more character in every row and a higher bound in both loops.
    const int32_t cols[] = {gd::NIL, gd::BOOL, gd::INT, gd::FLOAT, gd::STRING, gd::VECTOR3,
                            gd::VECTOR3I, gd::COLOR, gd::STRING_NAME, gd::OBJECT, gd::DICTIONARY,
                            gd::ARRAY, gd::PACKED_BYTE_ARRAY, gd::PACKED_INT32_ARRAY,
                            gd::PACKED_VECTOR2_ARRAY, gd::PACKED_VECTOR3_ARRAY, gd::PACKED_COLOR_ARRAY};
    // Character c of row r is 1 when type r converts to type c. The INT row has ones at 0 to 3 and
    // at 7, so INT converts to NIL, BOOL, INT, FLOAT and COLOR. The table is not symmetric: the
    // COLOR row has no one in the INT column.
    const char* rows[] = {
        "10000000010000000",  // NIL
        "11110000000000000",  // BOOL
        "11110001000000000",  // INT
        "11110000000000000",  // FLOAT
        "10001001100000000",  // STRING
        "10000110000000000",  // VECTOR3
        "10000110000000000",  // VECTOR3I
        "10000001000000000",  // COLOR
        "10001000100000000",  // STRING_NAME
        "10000000010000000",  // OBJECT
        "10000000001000000",  // DICTIONARY
        "10000000000111111",  // ARRAY
        "10000000000110000",  // PACKED_BYTE
        "10000000000101000",  // PACKED_INT32
        "10000000000100100",  // PACKED_VECTOR2
        "10000000000100010",  // PACKED_VECTOR3
        "10000000000100001",  // PACKED_COLOR
    };
    auto strict = engine.fn<Fns::Strict>("variant_can_convert_strict");
    ASSERT_NE(strict, nullptr);
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 17; ++c)
            EXPECT_EQ(strict(cols[r], cols[c]), rows[r][c] - '0')
                << type_name(cols[r]) << " -> " << type_name(cols[c]);
    // Outside the table: the engine's general rules.
    EXPECT_TRUE(strict(gd::STRING, gd::NODE_PATH));
    EXPECT_TRUE(strict(gd::NODE_PATH, gd::STRING));
    EXPECT_TRUE(strict(gd::OBJECT, gd::RID));
    EXPECT_TRUE(strict(gd::BASIS, gd::TRANSFORM3D));
    // Packed arrays convert to and from a plain ARRAY, but not directly into one another.
    EXPECT_FALSE(strict(gd::PACKED_BYTE_ARRAY, gd::PACKED_INT32_ARRAY));
    EXPECT_FALSE(strict(gd::FLOAT, gd::VECTOR3));
}

TEST_F(HostValues, ToTypeConstructorsCoerceLikeTheEngine) {
    auto getter = engine.fn<Fns::ToTypeGetter>("get_variant_to_type_constructor");
    auto to_int = getter(gd::INT);
    auto to_float = getter(gd::FLOAT);
    auto to_bool = getter(gd::BOOL);
    ASSERT_TRUE(to_int && to_float && to_bool);
    // NIL has no value to extract, so the getter has no constructor for it.
    EXPECT_EQ(getter(gd::NIL), nullptr);
    auto as_int = [&](Variant v) {
        // Starts at a value no case expects, so a constructor that writes nothing is noticed.
        int64_t out = 12345;
        to_int(&out, v.raw());
        return out;
    };
    const int64_t min64 = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(as_int(Variant()), 0);
    EXPECT_EQ(as_int(Variant::from_bool(true)), 1);
    EXPECT_EQ(as_int(Variant::from_bool(false)), 0);
    // Fractions are cut off towards zero, not rounded or floored: 3.7 gives 3 and -3.7 gives -3.
    EXPECT_EQ(as_int(Variant::from_float(3.7)), 3);
    EXPECT_EQ(as_int(Variant::from_float(-3.7)), -3);
    EXPECT_EQ(as_int(Variant::from_float(2.5)), 2);
    EXPECT_EQ(as_int(Variant::from_float(-0.5)), 0);
    // NaN and numbers beyond the int64 range give the smallest int64. A plain C++ cast of such
    // values is undefined, so this result has to be produced deliberately.
    EXPECT_EQ(as_int(Variant::from_float(std::nan(""))), min64);
    EXPECT_EQ(as_int(Variant::from_float(1e300)), min64);
    // Parsing takes the leading digits and drops the rest.
    EXPECT_EQ(as_int(Variant::from_string("42abc")), 42);
    EXPECT_EQ(as_int(Variant::from_dictionary(Dictionary())), 0);

    double f = -1;
    Variant seven = Variant::from_int(7);
    to_float(&f, seven.raw());
    EXPECT_EQ(f, 7.0);
    uint8_t b = 7;
    // 0.5 counts as true although it converts to the integer 0, so the bool conversion must not go
    // by way of int.
    Variant half = Variant::from_float(0.5);
    to_bool(&b, half.raw());
    EXPECT_EQ(b, 1);
    Variant empty = Variant::from_string("");
    to_bool(&b, empty.raw());
    EXPECT_EQ(b, 0);
}

TEST_F(HostValues, DictionaryKeepsInsertionOrderAndSharesStorage) {
    auto index = engine.fn<Fns::DictIndex>("dictionary_operator_index");
    auto copy = engine.fn<Fns::Copy>("variant_new_copy");
    auto destroy = engine.fn<Fns::Destroy>("variant_destroy");
    Dictionary d;
    // Writes an entry the way an extension does: get the slot for a key, then fill it. With a null
    // value the slot stays as the lookup made it. A failing ASSERT here leaves only this lambda,
    // not the test.
    auto put = [&](const Variant& key, const Variant* value) {
        void* slot = index(const_cast<uint8_t*>(d.variant().raw()->payload), key.raw());
        ASSERT_NE(slot, nullptr);
        if (value) {
            // The slot already holds a live variant, and variant_new_copy builds a new one without
            // releasing the old. Destroying first keeps the old value from leaking.
            destroy(slot);
            copy(slot, value->raw());
        }
    };
    Variant one = Variant::from_int(1), two = Variant::from_int(2), ninety_nine = Variant::from_int(99);
    put(Variant::from_string("b"), &one);
    put(Variant::from_string("a"), &one);
    put(Variant::from_string("c"), &two);
    put(Variant::from_int(1), nullptr);  // a missing key is inserted even if never written
    put(Variant::from_string("b"), &ninety_nine);
    put(Variant::from_float(1.0), nullptr);
    // Seven lookups would be too many to expect here: six calls name five different keys. The
    // second "b" reuses its entry and keeps its first place, while the integer 1 and the float 1.0
    // are separate keys.
    EXPECT_EQ(d.size(), 5u);
    auto keys = d.keys();
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0], Variant::from_string("b"));
    EXPECT_EQ(keys[1], Variant::from_string("a"));
    EXPECT_EQ(keys[2], Variant::from_string("c"));
    EXPECT_EQ(keys[3], Variant::from_int(1));
    EXPECT_EQ(keys[4], Variant::from_float(1.0));
    EXPECT_EQ(d["b"].as_int(), 99);
    // The slot was created by the lookup alone and never written, so it reads as NIL.
    EXPECT_TRUE(d.get(Variant::from_int(1)).is_nil());
    // A StringName finds the String key with the same text.
    EXPECT_EQ(d.get(Variant::from_string_name("a")).as_int(), 1);
    EXPECT_FALSE(d.has(Variant::from_float(2.0)));

    // Copies share storage: a write through the copy shows in the original.
    auto ctor_getter = engine.fn<Fns::PtrCtorGetter>("variant_get_ptr_constructor");
    auto dtor_getter = engine.fn<Fns::PtrDtorGetter>("variant_get_ptr_destructor");
    // Raw storage of a dictionary's size and alignment. It holds nothing until the constructor
    // runs, and no C++ destructor will clean it up.
    alignas(8) uint8_t copy_slot[8];
    const void* args[] = {d.variant().raw()->payload};
    // Constructor 1 takes an existing dictionary and makes another handle to it.
    ctor_getter(gd::DICTIONARY, 1)(copy_slot, args);
    void* slot = index(copy_slot, Variant::from_string("z").raw());
    destroy(slot);
    copy(slot, two.raw());
    // Releases the copy by hand. The entry written through it lives on in the storage that d still
    // holds.
    dtor_getter(gd::DICTIONARY)(copy_slot);
    EXPECT_EQ(d["z"].as_int(), 2);
}

TEST_F(HostValues, PackedArraysCopyOnWrite) {
    auto index = engine.fn<Fns::PackedIndex>("packed_byte_array_operator_index");
    auto index_const = engine.fn<Fns::PackedIndexConst>("packed_byte_array_operator_index_const");
    auto copy = engine.fn<Fns::Copy>("variant_new_copy");
    auto destroy = engine.fn<Fns::Destroy>("variant_destroy");
    Variant a = Variant::from_bytes({1, 2, 3});
    // Not yet a value: variant_new_copy fills it in, and Variant::adopt further down takes it over
    // so that it is released.
    RawVariant b;
    copy(&b, a.raw());
    // Reading shares the buffer; writing through the copy gives it its own.
    EXPECT_EQ(index_const(b.payload, 1), index_const(a.raw()->payload, 1));
    // The non-const lookup has to separate the buffers before it returns, because the write goes
    // through a bare pointer that the engine cannot observe.
    uint8_t* p = index(b.payload, 0);
    ASSERT_NE(p, nullptr);
    *p = 9;
    // Compares addresses, not contents: element 1 is 2 in both arrays, but now lies in two
    // buffers.
    EXPECT_NE(index_const(b.payload, 1), index_const(a.raw()->payload, 1));
    EXPECT_EQ(a.as_bytes(), (std::vector<uint8_t>{1, 2, 3}));
    Variant b_owned = Variant::adopt(b);
    EXPECT_EQ(b_owned.as_bytes(), (std::vector<uint8_t>{9, 2, 3}));
    // Index 3 is one past the last element. Neither this nor -1 counts as a fault, since the fault
    // count below is exactly 1.
    EXPECT_EQ(index(b_owned.raw()->payload, 3), nullptr);
    EXPECT_EQ(index(b_owned.raw()->payload, -1), nullptr);
    Variant empty = Variant::from_bytes({});
    EXPECT_EQ(index_const(empty.raw()->payload, 0), nullptr);
    // The wrong packed type is refused by the index function of another type.
    auto int_index = engine.fn<Fns::PackedIndex>("packed_int32_array_operator_index");
    EXPECT_EQ(int_index(a.raw()->payload, 0), nullptr);
    EXPECT_EQ(engine.faults().size(), 1u);
    // The fault was intended; left in place it would fail the check in TearDown.
    engine.clear_faults();
    (void)destroy;
}

TEST_F(HostValues, BuiltinSizeAndResizeNeedTheirHashes) {
    auto getter = engine.fn<Fns::BuiltinGetter>("variant_get_ptr_builtin_method");
    Variant size_name = Variant::from_string_name("size");
    Variant resize_name = Variant::from_string_name("resize");
    // The lookup needs type, name and hash to agree. A wrong hash gives a null pointer and a
    // message rather than a method with another signature.
    auto size = getter(gd::PACKED_INT32_ARRAY, size_name.raw()->payload, 3173160232);
    auto resize = getter(gd::PACKED_INT32_ARRAY, resize_name.raw()->payload, 848867239);
    ASSERT_TRUE(size && resize);
    EXPECT_EQ(getter(gd::PACKED_INT32_ARRAY, size_name.raw()->payload, 1234), nullptr);
    ASSERT_FALSE(engine.messages().empty());
    EXPECT_EQ(engine.messages().back(), "Error getting method size, hash mismatch.");
    // The same hash serves resize on another packed type.
    EXPECT_NE(getter(gd::PACKED_COLOR_ARRAY, resize_name.raw()->payload, 848867239), nullptr);

    Variant a = Variant::from_int32s({5, 6});
    // Shares the buffer with a, so the resize below must give a its own buffer and leave this one
    // at two elements.
    Variant shared = a;
    int64_t n = 4, result = -1;
    // Pointer calls take addresses of plain values, here an int64_t. The variant_call further down
    // takes addresses of whole variants instead.
    const void* args[] = {&n};
    resize(a.raw()->payload, args, &result, 1);
    // The result started at -1, so 0 was really written by resize. It is the success code, not the
    // new size.
    EXPECT_EQ(result, 0);
    size(a.raw()->payload, nullptr, &result, 0);
    EXPECT_EQ(result, 4);
    // Growing from 2 to 4 keeps the old elements and fills the new ones with zeros.
    EXPECT_EQ(a.as_int32s(), (std::vector<int32_t>{5, 6, 0, 0}));
    EXPECT_EQ(shared.as_int32s(), (std::vector<int32_t>{5, 6}));

    // By name through variant_call: resizes the variant's own copy only.
    auto call = engine.fn<Fns::VariantCall>("variant_call");
    Variant copy = shared;
    Variant one = Variant::from_int(1);
    const void* vargs[] = {one.raw()};
    // Left unset on purpose: the call constructs its result here, and adopt then takes ownership
    // of it.
    RawVariant ret;
    gd::CallError err{};
    call(copy.raw(), resize_name.raw()->payload, vargs, 1, &ret, &err);
    EXPECT_EQ(err.error, gd::CALL_OK);
    EXPECT_EQ(Variant::adopt(ret).as_int(), 0);
    EXPECT_EQ(copy.as_int32s(), (std::vector<int32_t>{5}));
    EXPECT_EQ(shared.as_int32s(), (std::vector<int32_t>{5, 6}));
}

TEST_F(HostValues, LeaksAndMisuseAreRecorded) {
    using NewString = void (*)(void*, const char*);
    auto new_string = engine.fn<NewString>("string_new_with_utf8_chars");
    auto dtor = engine.fn<Fns::PtrDtorGetter>("variant_get_ptr_destructor")(gd::STRING);
    ASSERT_TRUE(new_string && dtor);
    EXPECT_EQ(engine.fn<Fns::PtrDtorGetter>("variant_get_ptr_destructor")(gd::INT), nullptr);
    // The string is built in raw bytes, so nothing releases it automatically and the leak report
    // must find it.
    alignas(8) uint8_t s[8];
    new_string(s, "kept");
    LeakReport leaks = engine.leaks();
    EXPECT_EQ(leaks.values, 1u);
    ASSERT_EQ(leaks.details.size(), 1u);
    // The report names the function that created the leftover value, which helps to trace a leak.
    EXPECT_NE(leaks.details[0].find("string_new_with_utf8_chars"), std::string::npos);
    dtor(s);
    EXPECT_TRUE(engine.leaks().clean());
    // The engine notes the second destroy as a fault and carries on, so the test can examine it.
    dtor(s);  // a second destroy of the same value
    ASSERT_EQ(engine.faults().size(), 1u);
    EXPECT_NE(engine.faults()[0].find("destroyed String"), std::string::npos);
    engine.clear_faults();

    // Unknown and configured-missing interface functions answer NULL with the engine's message.
    EXPECT_EQ(Engine::get_proc_address()("no_such_function"), nullptr);
    EXPECT_EQ(engine.messages().back(), "Attempt to get non-existent interface function: 'no_such_function'.");
    // Hides a function by name, so that an extension's handling of a missing function can be tried
    // out. The static lookup follows this engine's configuration.
    engine.config().missing_functions.insert("variant_new_nil");
    EXPECT_EQ(Engine::get_proc_address()("variant_new_nil"), nullptr);
}

TEST_F(HostValues, RefCountedObjectsDieWithTheirLastReference) {
    using Construct = void* (*)(const void*);
    auto construct = engine.fn<Construct>("classdb_construct_object2");
    // The name variant is a temporary that lasts until the end of this statement, long enough for
    // the call.
    void* raw = construct(Variant::from_string_name("RefCounted").raw()->payload);
    ASSERT_NE(raw, nullptr);
    {
        // The handle takes over the new object, and the count is 1 rather than 2.
        Object a = Object::take(raw);
        EXPECT_EQ(a.reference_count(), 1);
        EXPECT_TRUE(a.notifications().empty());  // construct_object2 sends no POSTINITIALIZE
        Object b = a;
        Variant v = Variant::from_object(a.ptr());
        // Two handles and one variant each hold a reference. All three end with this block, and
        // the last one frees the object, which the clean leak report confirms.
        EXPECT_EQ(a.reference_count(), 3);
    }
    EXPECT_TRUE(engine.leaks().clean()) << engine.leaks().text();
}

TEST_F(HostValues, VersionFunctionsFollowTheConfiguration) {
    // Replaces the whole configuration, so any earlier settings would be lost.
    engine.config() = EngineConfig::version(4, 6);
    using V2 = void (*)(gd::VersionV2*);
    auto v2 = engine.fn<V2>("get_godot_version2");
    ASSERT_NE(v2, nullptr);
    gd::VersionV2 r{};
    v2(&r);
    EXPECT_EQ(r.major, 4u);
    EXPECT_EQ(r.minor, 6u);
    // One byte each for major, minor and patch: 4.6.0 gives 0x040600, and patch 2 below gives
    // 0x040602.
    EXPECT_EQ(r.hex, 0x040600u);
    EXPECT_STREQ(r.status, "stable");
    EXPECT_STREQ(r.build, "official");
    // A patch of 0 is left out of the text: "v4.6.stable" here, but "v4.6.2.beta" once the patch
    // is 2.
    EXPECT_NE(std::string(r.string).find("v4.6.stable.official"), std::string::npos);
    engine.config().patch = 2;
    engine.config().status = "beta";
    // Uses the pointer fetched earlier: the function reads the configuration on each call, so
    // changes show without another lookup.
    v2(&r);
    EXPECT_EQ(r.hex, 0x040602u);
    EXPECT_NE(std::string(r.string).find("v4.6.2.beta.official"), std::string::npos);
    // From here the lookup offers only the older version function, as an extension would meet it
    // on an engine without the newer one.
    engine.config().version_api = EngineConfig::VersionApi::OnlyV1;
    EXPECT_EQ(Engine::get_proc_address()("get_godot_version2"), nullptr);
    EXPECT_NE(Engine::get_proc_address()("get_godot_version"), nullptr);
}

}  // namespace
