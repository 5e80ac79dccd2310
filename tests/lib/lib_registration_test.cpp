// What the engine's class database holds after the library registered CorvaneWorld.
#include "lib_support.h"

namespace libtest {
namespace {

// Holds the expected signature of the library's methods as a table and compares it with what the
// engine's class database recorded. The fixture loads the library, initializes it up to Scene and
// looks up the class record, which the tests then read. Besides the signatures they check the
// class flags and callbacks, the answer to virtual method lookups, and the two ways of getting an
// instance: created by the engine or attached to an existing object. Scripts depend on these
// names, types and their order, so a changed method needs its row changed too.
struct Param {
    const char* name;
    int32_t type;
    int32_t metadata;
};
// The expected record of one method. A method without a result has NIL as return_type and NONE as
// metadata.
struct Row {
    const char* name;
    std::vector<Param> params;
    int32_t return_type;
    int32_t return_metadata;
    bool is_const;
};

constexpr int32_t TYPE_INT = gd::INT, TYPE_FLOAT = gd::FLOAT, TYPE_BOOL = gd::BOOL, TYPE_VEC3 = gd::VECTOR3;
// Metadata narrows the engine's wide types: an INT argument marked I32 is a 32-bit integer for the
// library, and a FLOAT marked F32 is single precision.
constexpr int32_t I32 = gd::META_INT32, I64 = gd::META_INT64, F32 = gd::META_REAL_FLOAT, NONE = gd::META_NONE;

// Rows stand in registration order, because the comparison goes by index: a method registered at
// another place fails even if its signature is right. The table is built on the first call and
// shared afterwards.
const std::vector<Row>& method_table() {
    static const std::vector<Row> rows = {
        {"reset_empty", {{"fill_type", TYPE_INT, I32}}, gd::NIL, NONE, false},
        {"load_blocks", {{"blocks", gd::PACKED_BYTE_ARRAY, NONE}}, TYPE_BOOL, NONE, false},
        {"generate_cave_map", {{"include_lava", TYPE_BOOL, NONE}, {"ore_factor", TYPE_INT, I32}, {"seed", TYPE_INT, I32}}, TYPE_BOOL, NONE, false},
        {"set_corvane_virus", {{"enabled", TYPE_BOOL, NONE}}, gd::NIL, NONE, false},
        {"set_block", {{"x", TYPE_INT, I32}, {"y", TYPE_INT, I32}, {"z", TYPE_INT, I32}, {"block_type", TYPE_INT, I32}}, TYPE_BOOL, NONE, false},
        {"block_at", {{"x", TYPE_INT, I32}, {"y", TYPE_INT, I32}, {"z", TYPE_INT, I32}}, TYPE_INT, I32, true},
        {"lava_count", {}, TYPE_INT, I32, true},
        {"take_dirty_regions", {}, gd::PACKED_INT32_ARRAY, NONE, false},
        {"build_region_debug_mesh", {{"region", TYPE_INT, I32}}, gd::DICTIONARY, NONE, true},
        {"build_region_collision_mesh", {{"region", TYPE_INT, I32}, {"player_team", TYPE_INT, I32}}, gd::DICTIONARY, NONE, true},
        {"start_region_mesh_job", {{"region", TYPE_INT, I32}, {"player_team", TYPE_INT, I32}}, TYPE_INT, I64, false},
        {"take_region_mesh_job_result", {}, gd::DICTIONARY, NONE, false},
        {"raycast", {{"origin", TYPE_VEC3, NONE}, {"direction", TYPE_VEC3, NONE}, {"max_distance", TYPE_FLOAT, F32}}, gd::DICTIONARY, NONE, true},
        {"scan_prospecting_radar", {{"origin", TYPE_VEC3, NONE}, {"look_vector", TYPE_VEC3, NONE}}, gd::DICTIONARY, NONE, true},
        {"use_pickaxe",
         {{"origin", TYPE_VEC3, NONE}, {"direction", TYPE_VEC3, NONE}, {"mine_lava", TYPE_BOOL, NONE}, {"player_ore", TYPE_INT, I32},
          {"player_ore_max", TYPE_INT, I32}, {"player_weight", TYPE_INT, I32}, {"player_weight_max", TYPE_INT, I32}},
         gd::DICTIONARY, NONE, false},
        {"use_construction_gun",
         {{"origin", TYPE_VEC3, NONE}, {"direction", TYPE_VEC3, NONE}, {"block_type", TYPE_INT, I32}, {"player_team", TYPE_INT, I32},
          {"player_ore", TYPE_INT, I32}, {"player_ore_max", TYPE_INT, I32}, {"sandbox", TYPE_BOOL, NONE}},
         gd::DICTIONARY, NONE, false},
        {"detonate_at", {{"x", TYPE_INT, I32}, {"y", TYPE_INT, I32}, {"z", TYPE_INT, I32}, {"radius", TYPE_INT, I32}}, gd::DICTIONARY, NONE, false},
        {"do_lava_stuff", {}, gd::NIL, NONE, false},
    };
    return rows;
}

class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(load_library(engine));
        engine.initialize_levels(gd::LEVEL_SCENE);
        cls = engine.find_class(CLASS);
        // The tests dereference cls without checking it, so a missing class has to stop them here.
        ASSERT_NE(cls, nullptr);
    }
    // gtest also runs this after a failed test body, so the library is unloaded in that case too.
    // Objects made by a test must be gone by then, which their local scope ensures.
    void TearDown() override {
        engine.unload();
        expect_clean_engine(engine);
    }
    Engine engine;
    // Borrowed from the engine and not owned, so it must not be used after the unload in TearDown.
    const host::ClassRecord* cls = nullptr;
};

TEST_F(Registration, ClassRecord) {
    EXPECT_EQ(cls->parent, "RefCounted");
    EXPECT_EQ(cls->library, engine.library_handle());
    // Has to be 4 for the info read below, which has the layout of ClassCreationInfo4.
    EXPECT_EQ(cls->api_version, 4);
    const gd::ClassCreationInfo4& i = cls->info;
    EXPECT_EQ(i.is_virtual, 0);
    EXPECT_EQ(i.is_abstract, 0);
    EXPECT_EQ(i.is_exposed, 1);
    EXPECT_EQ(i.is_runtime, 0) << "a tool class also runs in the editor";
    EXPECT_NE(i.create_instance_func, nullptr);
    EXPECT_NE(i.free_instance_func, nullptr);
    EXPECT_NE(i.recreate_instance_func, nullptr);
    EXPECT_NE(i.reference_func, nullptr);
    EXPECT_NE(i.unreference_func, nullptr);
    EXPECT_NE(i.get_virtual_func, nullptr);
    // No properties, no notification or to-string handling.
    EXPECT_EQ(i.set_func, nullptr);
    EXPECT_EQ(i.get_func, nullptr);
    EXPECT_EQ(i.get_property_list_func, nullptr);
    EXPECT_EQ(i.property_can_revert_func, nullptr);
    EXPECT_EQ(i.validate_property_func, nullptr);
    EXPECT_EQ(i.notification_func, nullptr);
    EXPECT_EQ(i.to_string_func, nullptr);
}

// The lookup has to answer null for names that look like virtual methods and also for reset_empty,
// which is an ordinary registered method. The result must not depend on the hash passed along.
TEST_F(Registration, NoVirtualMethodIsOverridden) {
    for (const char* name : {"_init", "_ready", "_process", "_notification", "_to_string", "_get", "reset_empty", ""}) {
        // Kept in a variable because the lookups below receive a pointer into it.
        Variant sn = Variant::from_string_name(name);
        for (uint32_t hash : {0u, 1u, 3218959716u})
            EXPECT_EQ(cls->info.get_virtual_func(cls->info.class_userdata, sn.raw()->payload, hash), nullptr) << name;
    }
}

TEST_F(Registration, MethodsMatchTheTableRowByRow) {
    const auto& table = method_table();
    // Both sides are indexed with the same r below, so a different length has to end the test
    // before the loop.
    ASSERT_EQ(cls->methods.size(), table.size());
    for (size_t r = 0; r < table.size(); ++r) {
        const Row& want = table[r];
        const host::MethodRecord& m = cls->methods[r];
        SCOPED_TRACE(std::string("method #") + std::to_string(r) + " " + want.name);
        EXPECT_EQ(m.name, want.name);
        // The flags are bits: 1 for a normal method, plus 4 if it is const, which makes 5.
        EXPECT_EQ(m.flags, want.is_const ? 5u : 1u);
        EXPECT_NE(m.call_func, nullptr);
        EXPECT_NE(m.ptrcall_func, nullptr);
        EXPECT_TRUE(m.has_return) << "every method describes its return value, nil for none";
        EXPECT_EQ(m.return_info.type, want.return_type);
        EXPECT_EQ(m.return_metadata, want.return_metadata);
        EXPECT_EQ(m.return_info.class_name, "");
        // Without default values a caller has to pass the full argument list.
        EXPECT_TRUE(m.defaults.empty());
        // Guards the index into m.arguments. A mismatch ends the whole test, so later rows are not
        // compared.
        ASSERT_EQ(m.arguments.size(), want.params.size());
        for (size_t a = 0; a < want.params.size(); ++a) {
            const host::ArgumentRecord& got = m.arguments[a];
            EXPECT_EQ(got.info.name, want.params[a].name) << "argument " << a;
            EXPECT_EQ(got.info.type, want.params[a].type) << "argument " << a;
            EXPECT_EQ(got.metadata, want.params[a].metadata) << "argument " << a;
            // An empty class name is expected because no parameter in the table is an object type.
            EXPECT_EQ(got.info.class_name, "") << "argument " << a;
            EXPECT_EQ(got.info.hint, 0u) << "argument " << a;
        }
    }
}

TEST_F(Registration, CreatedInstancesGetPostinitializeOnlyWhenAsked) {
    {
        Object notified = engine.create(CLASS, /*notify=*/true);
        ASSERT_TRUE(notified);
        EXPECT_NE(notified.instance(), nullptr);
        EXPECT_EQ(notified.class_name(), CLASS);
        // Exactly one notification, number 0 and not reversed. The quiet object below must have
        // received none.
        EXPECT_EQ(notified.notifications(), (std::vector<host::Notification>{{0, false}}));
        Object quiet = engine.create(CLASS, /*notify=*/false);
        EXPECT_TRUE(quiet.notifications().empty());
        // Two live objects must not share one library instance, or they would share a world.
        EXPECT_NE(quiet.instance(), notified.instance());
    }
    EXPECT_TRUE(engine.errors().empty()) << ::testing::PrintToString(printed(engine));
}

TEST_F(Registration, RecreateAttachesANewInstanceToAGivenObject) {
    using Construct = void* (*)(const void*);
    // Asks for the engine function by name, as the library would, to get a bare object with no
    // library instance attached.
    auto construct = engine.fn<Construct>("classdb_construct_object2");
    // The temporary Variant lives until the end of this statement, so its payload stays valid
    // during the call.
    void* obj = construct(Variant::from_string_name("RefCounted").raw()->payload);
    ASSERT_NE(obj, nullptr);
    void* inst = cls->info.recreate_instance_func(cls->info.class_userdata, obj);
    ASSERT_NE(inst, nullptr);
    // Takes over the raw object, so that it is released at the end of the test, before the library
    // unloads.
    Object held = Object::take(obj);
    EXPECT_EQ(held.instance(), inst);
    // The object was built as a plain RefCounted. Attaching the instance is what makes it report
    // the library's class.
    EXPECT_EQ(held.class_name(), CLASS);
    // A real method call shows that the attached instance works and starts without lava.
    EXPECT_EQ(Caller(engine, held, Family::Pointer)("lava_count").as_int(), 0);
}

}  // namespace
}  // namespace libtest
