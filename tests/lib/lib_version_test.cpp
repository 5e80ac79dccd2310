// Start-up: which engines the entry accepts, and what a refusal leaves behind.
#include "lib_support.h"

#include <cstring>

namespace libtest {
namespace {

using VersionApi = EngineConfig::VersionApi;

// `running` is read only in the refusal branch, so accepted cases leave it empty.
struct VersionCase {
    const char* label;
    EngineConfig config;
    bool accepted;
    const char* running;  // text naming the running version in a refusal
};

// Takes the config by value and returns the changed copy, so it can wrap
// EngineConfig::version(...) directly in the case table.
EngineConfig with_api(EngineConfig c, VersionApi api) {
    c.version_api = api;
    return c;
}
EngineConfig legacy() {
    EngineConfig c;
    c.legacy_4_0 = true;
    return c;
}

class EngineVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(EngineVersion, IsAcceptedOrRefusedWithoutTouchingTheRecord) {
    const VersionCase& c = GetParam();
    Engine engine(c.config);
    // Filling the record with a known byte before the load makes a write by a refused entry
    // visible, unless it writes that same value.
    engine.set_init_record_pattern(0xA5);
    // Must start before the load, because a refusal is printed to standard error while the entry
    // runs.
    host::StderrCapture capture;
    bool ok = load_library(engine);
    std::string err = capture.text();
    EXPECT_EQ(ok, c.accepted) << err;
    const gd::InitRecord& r = engine.init_record();
    if (c.accepted) {
        EXPECT_EQ(r.minimum_level, gd::LEVEL_SCENE);
        EXPECT_NE(r.initialize, nullptr);
        EXPECT_NE(r.deinitialize, nullptr);
        // Registration is checked only after the levels have run, because accepting the engine
        // fills the record but the class is looked up after initialization.
        engine.initialize_levels(gd::LEVEL_SCENE);
        EXPECT_NE(engine.find_class(CLASS), nullptr);
        EXPECT_TRUE(engine.errors().empty()) << ::testing::PrintToString(printed(engine));
        engine.unload();
    } else {
        uint8_t bytes[sizeof r];
        // Going through a byte copy checks the whole record, padding included, rather than field
        // by field.
        std::memcpy(bytes, &r, sizeof r);
        // ASSERT stops at the first changed byte instead of reporting up to one failure for each
        // byte of the record.
        for (uint8_t b : bytes) ASSERT_EQ(b, 0xA5) << "the refused entry wrote into the initialization record";
        EXPECT_NE(err.find("v4.6.stable.official"), std::string::npos) << err;
        EXPECT_NE(err.find(c.running), std::string::npos) << err;
        // The engine's error printing is not there yet: the refusal goes to standard error only.
        EXPECT_TRUE(engine.errors().empty());
        EXPECT_TRUE(engine.registration_log().empty());
    }
    expect_clean_engine(engine);
}

// The labels become test names, so they must be unique and use only letters, digits and
// underscores. The 4.5.9 case shows that a high patch number does not make up for a low minor one,
// and the last two show that either version function alone is enough for 4.6.
INSTANTIATE_TEST_SUITE_P(
    Engines, EngineVersion,
    ::testing::Values(
        VersionCase{"legacy_4_0", legacy(), false, "4.0"},
        VersionCase{"v4_5", EngineConfig::version(4, 5), false, "4.5"},
        VersionCase{"v4_5_9_only_v2", with_api(EngineConfig::version(4, 5, 9), VersionApi::OnlyV2), false, "4.5"},
        VersionCase{"v3_6", EngineConfig::version(3, 6), false, "3.6"},
        VersionCase{"v4_6", EngineConfig::version(4, 6), true, ""},
        VersionCase{"v4_6_1", EngineConfig::version(4, 6, 1), true, ""},
        VersionCase{"v4_7", EngineConfig::version(4, 7), true, ""},
        VersionCase{"v5_0", EngineConfig::version(5, 0), true, ""},
        VersionCase{"v4_6_only_v2", with_api(EngineConfig::version(4, 6), VersionApi::OnlyV2), true, ""},
        VersionCase{"v4_6_only_v1", with_api(EngineConfig::version(4, 6), VersionApi::OnlyV1), true, ""}),
    [](const ::testing::TestParamInfo<VersionCase>& i) { return std::string(i.param.label); });

TEST(EngineVersionFunctions, NeitherVersionFunctionRefuses) {
    Engine engine(with_api(EngineConfig{}, VersionApi::Neither));
    engine.set_init_record_pattern(0x5A);
    host::StderrCapture capture;
    EXPECT_FALSE(load_library(engine));
    std::string err = capture.text();
    EXPECT_FALSE(err.empty());
    // Four pattern bytes of 0x5A read as one integer, so this field was not written.
    EXPECT_EQ(engine.init_record().minimum_level, 0x5A5A5A5A);
    EXPECT_TRUE(engine.registration_log().empty());
    expect_clean_engine(engine);
}

TEST(EngineVersionFunctions, LegacyEngineIsNeverCalledThrough) {
    // The 4.0 record is data: a library that called it as a function would crash here.
    Engine engine(legacy());
    host::StderrCapture capture;
    EXPECT_FALSE(load_library(engine));
    capture.text();
    // No lookup at all means the entry recognized the old layout before asking the engine for any
    // function.
    EXPECT_TRUE(engine.lookups().empty());
}

// Every interface function the entry looks up is required: an engine missing any one of them
// (other than the version function that has a fallback) is refused, naming the function.
TEST(MissingInterfaceFunction, EachLookedUpFunctionIsRequired) {
    // The names come from a real load, so the test follows the library when it starts to need
    // another function.
    std::vector<std::string> names;
    {
        Engine probe;
        ASSERT_TRUE(load_library(probe));
        // Read before the levels are initialized, so the list holds only what the entry itself
        // looked up.
        for (const host::Lookup& l : probe.lookups())
            if (l.name != "get_godot_version" && l.name != "get_godot_version2") names.push_back(l.name);
        probe.initialize_levels(gd::LEVEL_SCENE);  // so that shutdown frees what the entry made
        probe.unload();
    }
    // With an empty list the loop below would pass without testing anything.
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        // Each name gets its own child process, so a crash on one missing function does not stop
        // the rest. GoogleTest failures recorded in a child would not reach the parent, so the
        // result travels as an exit code.
        int code = host::run_in_child([&] {
            EngineConfig c;
            c.missing_functions.insert(name);
            Engine engine(c);
            engine.set_init_record_pattern(0xA5);
            host::StderrCapture capture;
            bool ok = load_library(engine);
            std::string err = capture.text();
            // The checks run in order and the first that fails sets the code, so a 3 also means
            // that the engine was refused and minimum_level was left alone.
            if (ok) return 1;
            if (engine.init_record().minimum_level != int32_t(0xA5A5A5A5)) return 2;
            if (err.find(name) == std::string::npos) return 3;
            if (!engine.registration_log().empty()) return 4;
            return 0;
        });
        EXPECT_EQ(code, 0) << "engine without " << name
                           << " (1: accepted, 2: record touched, 3: name not in the message, 4: registered)";
    }
}

}  // namespace
}  // namespace libtest
