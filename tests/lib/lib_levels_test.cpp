// Initialization levels: what each initialize/deinitialize call does, and the precision check.
#include "lib_support.h"

namespace libtest {
namespace {

// Drives the library through the engine's initialization levels and checks what is registered,
// printed and released at which step. Core registers the class and Scene checks the engine's
// precision. A call for Scene alone first catches up on the earlier steps, and the class goes away
// again only when Core is undone. The later tests use engines with unsuitable feature sets: Scene
// then prints one refusal, the class stays registered, and method calls fail without touching an
// engine value. Instances are released before the engine unloads.
TEST(Levels, FirstCallForSceneRunsTheEarlierStepsFirst) {
    Engine engine;
    ASSERT_TRUE(load_library(engine));
    EXPECT_EQ(engine.find_class(CLASS), nullptr);
    engine.initialize(gd::LEVEL_SCENE);
    const host::ClassRecord* c = engine.find_class(CLASS);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->methods.size(), 18u);
    EXPECT_TRUE(engine.errors().empty()) << ::testing::PrintToString(printed(engine));
    {
        Object w = engine.create(CLASS);
        EXPECT_EQ(Caller(engine, w, Family::Variant)("lava_count").as_int(), 0);
    }
    engine.unload();
    EXPECT_EQ(engine.registration_log(), std::vector<std::string>{CLASS});
    EXPECT_EQ(engine.unregistration_log(), std::vector<std::string>{CLASS});
    expect_clean_engine(engine);
}

TEST(Levels, EachStepRunsOnceWhenCalledInTurn) {
    Engine engine;
    ASSERT_TRUE(load_library(engine));
    engine.initialize(gd::LEVEL_CORE);
    EXPECT_NE(engine.find_class(CLASS), nullptr) << "the class belongs to the Core step";
    // The count is taken after Core, so the increase checked below must come from the later
    // levels.
    uint64_t feature_queries = engine.call_count("object_method_bind_ptrcall");
    engine.initialize(gd::LEVEL_SERVERS);
    engine.initialize(gd::LEVEL_SCENE);
    EXPECT_GT(engine.call_count("object_method_bind_ptrcall"), feature_queries) << "the Scene step asks OS";
    // The exact list also shows that the later levels did not register the class a second time.
    EXPECT_EQ(engine.registration_log(), std::vector<std::string>{CLASS});
    EXPECT_EQ(engine.find_class(CLASS)->methods.size(), 18u);
    EXPECT_TRUE(engine.messages().empty()) << ::testing::PrintToString(engine.messages());
    EXPECT_TRUE(engine.errors().empty()) << ::testing::PrintToString(printed(engine));
    engine.unload();
    expect_clean_engine(engine);
}

// Undoes the levels by hand in reverse order, to see which of them removes the class. The instance
// is freed in its own scope first, since its class must still be registered at that time.
TEST(Levels, DeinitializeUnregistersAtCoreAndReleasesEverything) {
    Engine engine;
    ASSERT_TRUE(load_library(engine));
    engine.initialize_levels(gd::LEVEL_EDITOR);  // an editor engine also calls level 3
    {
        Object w = engine.create(CLASS);
        Caller(engine, w, Family::Variant)("set_block", {I(3), I(3), I(3), I(19)});
    }
    engine.deinitialize(gd::LEVEL_EDITOR);
    engine.deinitialize(gd::LEVEL_SCENE);
    engine.deinitialize(gd::LEVEL_SERVERS);
    // Undoing Editor, Scene and Servers must leave the class in place.
    EXPECT_NE(engine.find_class(CLASS), nullptr);
    EXPECT_TRUE(engine.unregistration_log().empty());
    engine.deinitialize(gd::LEVEL_CORE);
    EXPECT_EQ(engine.find_class(CLASS), nullptr);
    EXPECT_EQ(engine.unregistration_log(), std::vector<std::string>{CLASS});
    EXPECT_TRUE(engine.errors().empty()) << ::testing::PrintToString(printed(engine));
    // After the Core step is undone the library holds no engine value and no engine memory.
    expect_clean_engine(engine);
    // Comes after the clean check on purpose: the release is thereby shown to be the work of
    // deinitialize, not of unloading.
    engine.unload();
}

// The label becomes the test name, features is what the engine claims to support, and expected has
// to occur somewhere in the printed refusal.
struct PrecisionCase {
    const char* label;
    std::set<std::string> features;
    const char* expected;  // text of the refusal
};

// An engine with the case's features and the library loaded into it.
class Precision : public ::testing::TestWithParam<PrecisionCase> {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can rely on a loaded
    // library.
    void SetUp() override { ASSERT_TRUE(load_library(engine)); }

    // Static, because it runs while the engine member is being constructed. The features must be
    // in place before SetUp loads the library.
    static EngineConfig with_features() {
        EngineConfig config;
        config.features = GetParam().features;
        return config;
    }
    Engine engine{with_features()};
};

TEST_P(Precision, AnythingButSingleIsRefusedAtScene) {
    engine.initialize(gd::LEVEL_CORE);
    engine.initialize(gd::LEVEL_SERVERS);
    // Core and Servers do not complain yet, so the single error expected below must come from
    // Scene.
    EXPECT_TRUE(engine.errors().empty());
    engine.initialize(gd::LEVEL_SCENE);
    std::vector<std::string> errors = printed(engine);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(GetParam().expected), std::string::npos) << errors[0];
    EXPECT_TRUE(engine.errors()[0].on_main_thread);
    // The Core step of the same run has registered the class already.
    EXPECT_NE(engine.find_class(CLASS), nullptr);
    engine.unload();
    // Still the one refusal: unloading a refused library must not print anything more.
    EXPECT_EQ(engine.errors().size(), 1u);
    expect_clean_engine(engine);
}

// In a refused engine values have other sizes (a double build's Vector3 is 24 bytes, its Variant
// 40): no method may run, decode an argument or write a result there.
TEST_P(Precision, RefusedEngineRefusesEveryMethodCall) {
    engine.initialize_levels(gd::LEVEL_SCENE);
    ASSERT_EQ(engine.errors().size(), 1u) << "the refusal";
    {
        Object w = engine.create(CLASS);  // instances touch no engine value
        ASSERT_TRUE(w);
        Dictionary marked;
        marked.set("untouched", B(true));
        // The calls cover dictionary, packed array, bool and int results, and argument lists from
        // none to seven, so that both decoding and writing would show.
        struct RefusedCall {
            const char* method;
            std::vector<Variant> args;
            Variant slot;  // the pointer call's result slot beforehand
        };
        const std::vector<RefusedCall> calls = {
            {"raycast", {V3(0.5f, 30.5f, 30.5f), V3(1, 0, 0), F(20)}, Variant::from_dictionary(marked)},
            {"use_pickaxe", {V3(0.5f, 30.5f, 30.5f), V3(1, 0, 0), B(false), I(0), I(9), I(0), I(9)},
             Variant::from_dictionary(marked)},
            {"build_region_debug_mesh", {I(21)}, Variant::from_dictionary(marked)},
            {"take_dirty_regions", {}, Variant::from_int32s({-7})},
            {"set_block", {I(5), I(5), I(5), I(1)}, B(false)},
            {"block_at", {I(5), I(5), I(5)}, I(77)},
        };
        // Snapshot of how often the library has called each engine function. The arguments and
        // slots already exist by now, so the loop is measured without them.
        const std::map<std::string, uint64_t> before = engine.call_counts();
        for (const RefusedCall& c : calls) {
            for (Family family : {Family::Variant, Family::Pointer}) {
                SCOPED_TRACE(std::string(c.method) + ", " + family_name(family) + " call");
                // With the list emptied first, exactly one error per call can be demanded.
                engine.clear_errors();
                if (family == Family::Variant) {
                    host::CallResult r = engine.call(w, c.method, c.args, {7, 8, 9});
                    EXPECT_EQ(r.error.error, 1337);
                    EXPECT_EQ(r.error.argument, 0);
                    EXPECT_EQ(r.error.expected, 0);
                    EXPECT_TRUE(r.value.is_nil()) << "the result variant stays as the engine gave it";
                } else {
                    // The preset slot must come back unchanged. An empty or zero result written by
                    // the library would differ from it.
                    EXPECT_EQ(engine.ptrcall(w, c.method, c.args, c.slot), c.slot);
                }
                const std::vector<std::string> errors = printed(engine);
                ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
                EXPECT_NE(errors[0].find(std::string(CLASS) + "::" + c.method + "()"), std::string::npos) << errors[0];
                EXPECT_NE(reason_of(errors[0]).find("refused this engine"), std::string::npos) << errors[0];
                // The printed reason repeats the cause found at Scene, so the user sees it with
                // the failing call too.
                EXPECT_NE(reason_of(errors[0]).find(GetParam().expected), std::string::npos) << errors[0];
            }
        }
        std::map<std::string, uint64_t> after = engine.call_counts();
        // Printing the error is the one engine call that a refusal may make. It is taken out of
        // both maps, and the remaining counts must be equal.
        after.erase("print_error");
        std::map<std::string, uint64_t> expected = before;
        expected.erase("print_error");
        EXPECT_EQ(after, expected) << "a refused call reads no argument and builds or writes no engine value";
        // A dictionary variant refers to shared contents, so a key written through one of the
        // slots would show up here.
        EXPECT_EQ(marked.string_keys(), std::vector<std::string>{"untouched"});
    }
    engine.unload();
    expect_clean_engine(engine);
}

// A lone double feature is named in the refusal. Claiming both precisions, or neither, is reported
// as an invalid configuration instead.
INSTANTIATE_TEST_SUITE_P(
    Features, Precision,
    ::testing::Values(PrecisionCase{"double", {"double", "template", "linux", "64"}, "double"},
                      PrecisionCase{"both", {"single", "double"}, "invalid engine configuration"},
                      PrecisionCase{"neither", {"template", "debug"}, "invalid engine configuration"}),
    [](const ::testing::TestParamInfo<PrecisionCase>& i) { return std::string(i.param.label); });

}  // namespace
}  // namespace libtest
