// The stand-in engine's loader, object model and both call encodings, seen from a probe
// extension that records what it receives.
#include "corvane_host/engine.h"
#include "probe/probe_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace host;
namespace gd = host::abi;

// Loads the probe extension afresh for each test and gives access to the record it fills in. A
// test's own objects are gone before TearDown, so whatever is still alive there counts as a leak.
class ProbeEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT leaves SetUp at once and skips the test body, so no test runs with a
        // null record. TearDown still runs.
        ASSERT_TRUE(engine.load(CORVANE_HOST_PROBE, "probe_init", true)) << ::testing::PrintToString(engine.messages());
        // Looked up in the loaded library, so it needs a successful load first and must not be
        // used after unload.
        record = static_cast<ProbeRecord*>(engine.symbol("probe_record"));
        ASSERT_NE(record, nullptr);
        engine.initialize_levels(gd::LEVEL_SCENE);
    }
    void TearDown() override {
        // Unloading comes before the checks so that faults and leftovers from the extension's own
        // shutdown are counted too.
        engine.unload();
        EXPECT_TRUE(engine.faults().empty()) << ::testing::PrintToString(engine.faults());
        EXPECT_TRUE(engine.leaks().clean()) << engine.leaks().text();
    }
    Engine engine;
    ProbeRecord* record = nullptr;
};

TEST_F(ProbeEngine, RegistrationIsRecorded) {
    const ClassRecord* c = engine.find_class("Probe");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent, "RefCounted");
    EXPECT_EQ(c->api_version, 5);
    EXPECT_TRUE(c->exposed);
    // The size checks are ASSERTs because the lines after them index into the vectors.
    ASSERT_EQ(c->methods.size(), 1u);
    const MethodRecord& m = c->methods[0];
    EXPECT_EQ(m.name, "echo");
    ASSERT_EQ(m.arguments.size(), 5u);
    EXPECT_EQ(m.arguments[1].info.name, "f");
    EXPECT_EQ(m.arguments[1].info.type, gd::FLOAT);
    EXPECT_EQ(m.arguments[1].metadata, gd::META_REAL_FLOAT);
    EXPECT_EQ(m.arguments[0].info.usage, 6u);
    EXPECT_EQ(m.return_metadata, gd::META_INT64);
}

TEST_F(ProbeEngine, InstancesFollowTheRefCountedLifecycle) {
    {
        Object o = engine.create("Probe");
        ASSERT_TRUE(o);
        EXPECT_EQ(record->creates, 1);
        // The first reference is the engine's init_ref: one reference and one unreference.
        EXPECT_EQ(record->references, 1);
        EXPECT_EQ(record->unreferences, 1);
        EXPECT_EQ(o.reference_count(), 1);
        ASSERT_EQ(record->notification_count, 1);
        EXPECT_EQ(record->notifications[0], 0);
        // A second handle to the same object adds a reference but creates nothing. Both handles
        // end with this block, and only the last one frees the object.
        Object copy = o;
        EXPECT_EQ(record->references, 2);
    }
    EXPECT_EQ(record->frees, 1);
    // The one notification from creation plus the two sent on destruction.
    ASSERT_EQ(record->notification_count, 3);
    EXPECT_EQ(record->notifications[1], 1);  // PREDELETE
    EXPECT_EQ(record->notifications[2], 3);  // PREDELETE_CLEANUP
}

TEST_F(ProbeEngine, PointerCallUsesTheEngineEncoding) {
    Object o = engine.create("Probe");
    Variant r = engine.ptrcall(o, "echo", {Variant::from_int(-3), Variant::from_float(0.25), Variant::from_bool(true),
                                           Variant::from_vector3(1, 2, 3), Variant::from_bytes({1, 2, 3, 4})});
    // The pointer call answers 42 and the variant call 43, so the result also tells which of the
    // two paths ran.
    EXPECT_EQ(r.as_int(), 42);
    EXPECT_EQ(record->i, -3);
    // 0.25 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(record->f, 0.25);
    EXPECT_EQ(record->b, 1);
    EXPECT_EQ(record->v[0], 1.0f);
    EXPECT_EQ(record->v[2], 3.0f);
    EXPECT_EQ(record->bytes_size, 4);
    EXPECT_EQ(record->return_slot_before, 0) << "the return slot arrives as the type's default";
    // The extra last argument presets the return slot, which the probe reads before writing its
    // result.
    engine.ptrcall(o, "echo", {Variant::from_int(0), Variant::from_float(0), Variant::from_bool(false),
                               Variant::from_vector3(0, 0, 0), Variant::from_bytes({})},
                   Variant::from_int(99));
    EXPECT_EQ(record->return_slot_before, 99);
    // GDScript would not take a pointer call with a mismatched argument type.
    EXPECT_THROW(engine.ptrcall(o, "echo", {Variant::from_float(1), Variant::from_float(0), Variant::from_bool(false),
                                            Variant::from_vector3(0, 0, 0), Variant::from_bytes({})}),
                 HarnessError);
}

TEST_F(ProbeEngine, VariantCallPassesTheCallersArgumentsOnly) {
    Object o = engine.create("Probe");
    // echo declares five arguments but gets two here. The count must arrive as 2, neither padded
    // nor refused by the engine.
    CallResult r = engine.call(o, "echo", {Variant::from_int(1), Variant::from_float(2)});
    EXPECT_EQ(record->calls, 1);
    EXPECT_EQ(record->argc, 2);
    EXPECT_EQ(record->error_before[0], 0);
    EXPECT_EQ(record->error_before[1], 0);
    EXPECT_EQ(record->error_before[2], 0);
    EXPECT_EQ(record->return_type_before, gd::NIL) << "r_return arrives as a live NIL";
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.value.as_int(), 43);
}

TEST(HostLoader, MissingLibraryOrEntryIsReported) {
    // Works without the fixture, whose SetUp demands a successful load. Both failures use one
    // engine, and the last message belongs to the second.
    Engine engine;
    EXPECT_FALSE(engine.load("/nonexistent/libnothing.so"));
    EXPECT_FALSE(engine.load(CORVANE_HOST_PROBE, "no_entry"));
    ASSERT_FALSE(engine.messages().empty());
    EXPECT_NE(engine.messages().back().find("GDExtension entry point 'no_entry' not found"), std::string::npos);
    EXPECT_FALSE(engine.loaded());
}

}  // namespace
