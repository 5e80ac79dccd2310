#include "lib_support.h"

namespace libtest {

std::vector<int32_t> all_regions() {
    std::vector<int32_t> r;
    for (int32_t i = 0; i < 64; ++i) r.push_back(i);
    return r;
}

bool load_library(Engine& engine) { return engine.load(kLibrary, "extension_init", /*fresh_copy=*/true); }

void expect_clean_engine(const Engine& engine) {
    EXPECT_TRUE(engine.faults().empty()) << ::testing::PrintToString(engine.faults());
    host::LeakReport leaks = engine.leaks();
    EXPECT_TRUE(leaks.clean()) << leaks.text();
}

std::vector<std::string> printed(const Engine& engine) {
    std::vector<std::string> out;
    for (const host::ErrorRecord& e : engine.errors()) out.push_back(e.text());
    return out;
}

static std::string line_after(const std::string& text, const std::string& marker) {
    size_t at = text.find(marker);
    if (at == std::string::npos) return {};
    at += marker.size();
    size_t end = text.find('\n', at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}
std::string reason_of(const std::string& text) { return line_after(text, "\n    Reason: "); }
std::string source_of(const std::string& text) { return line_after(text, "\n  Source: "); }

void LibraryTest::SetUp() {
    ASSERT_TRUE(load_library(engine)) << ::testing::PrintToString(engine.messages());
    engine.initialize_levels(gd::LEVEL_SCENE);
    world = engine.create(kClass);
    ASSERT_TRUE(world);
    EXPECT_TRUE(engine.errors().empty()) << ::testing::PrintToString(printed(engine));
    engine.clear_errors();
}

void LibraryTest::TearDown() {
    world.reset();
    engine.unload();
    expect_clean_engine(engine);
}

Variant Caller::operator()(std::string_view method, const std::vector<Variant>& args) const {
    size_t before = engine_.errors().size();
    Variant result;
    if (family_ == Family::Variant) {
        host::CallResult r = engine_.call(obj_, method, args);
        EXPECT_EQ(r.error.error, gd::CALL_OK) << method << " by variant call";
        result = r.value;
    } else {
        result = engine_.ptrcall(obj_, method, args);
    }
    EXPECT_EQ(engine_.errors().size(), before) << method << " printed: " << ::testing::PrintToString(printed(engine_));
    return result;
}

}  // namespace libtest
