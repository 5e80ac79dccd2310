/*
 * Loads the library into a test engine, calls it through either call family and checks what comes
 * back. LibraryTest::SetUp loads, initializes and creates the world. A Caller then runs methods on
 * it and turns a newly printed engine error into a test failure. TearDown drops the world and
 * unloads before it looks for faults and leaks. The dictionary checks build on each other:
 * expect_mesh uses expect_layout, which uses keys_of. The engine's error list is shared by these
 * steps, so SetUp empties it before the test body starts.
 */
#include "lib_support.h"

#include <grp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <thread>

namespace libtest {

std::vector<int32_t> all_regions() {
    std::vector<int32_t> r;
    for (int32_t i = 0; i < 64; ++i) r.push_back(i);
    return r;
}

std::vector<std::string> keys_of(const Variant& dictionary) {
    // ASSERT macros need a void function, so the type is expected here and tested again for the
    // early return.
    EXPECT_EQ(dictionary.type(), gd::DICTIONARY) << dictionary;
    if (dictionary.type() != gd::DICTIONARY) return {};
    std::vector<std::string> out;
    for (const Variant& key : Dictionary(dictionary).keys()) {
        EXPECT_EQ(key.type(), gd::STRING) << "key " << key;
        // A key of another type still takes its place in the list, so the comparison in
        // expect_layout shows where it stood.
        out.push_back(key.type() == gd::STRING ? key.as_string() : key.describe());
    }
    return out;
}

void expect_layout(const Variant& dictionary, const KeyTypes& layout) {
    std::vector<std::string> want;
    for (const auto& [key, type] : layout) want.push_back(key);
    // Comparing vectors makes order and count matter as well as names. A mismatch ends only this
    // function: the caller carries on with its own checks.
    ASSERT_EQ(keys_of(dictionary), want);
    Dictionary d(dictionary);
    for (const auto& [key, type] : layout)
        EXPECT_EQ(d[key].type(), type) << "\"" << key << "\" is " << host::type_name(d[key].type());
}

const KeyTypes MESH_LAYOUT = {
    {"vertices", gd::PACKED_VECTOR3_ARRAY}, {"normals", gd::PACKED_VECTOR3_ARRAY},
    {"uvs", gd::PACKED_VECTOR2_ARRAY},      {"colors", gd::PACKED_COLOR_ARRAY},
    {"shade_colors", gd::PACKED_COLOR_ARRAY}, {"texture_ids", gd::PACKED_INT32_ARRAY},
    {"indices", gd::PACKED_INT32_ARRAY},
};

namespace {
// Compares raw bytes, so 0.0f and -0.0f differ while two NaNs with the same bits match. A and B
// may be different types of equal size, such as an engine vector and the mesh's own.
template <class A, class B>
::testing::AssertionResult same_elements(const char* key, const std::vector<A>& got, const std::vector<B>& want) {
    static_assert(sizeof(A) == sizeof(B));
    // Equal counts must be settled first, because the loop indexes both vectors by the size of
    // `got`.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << key << ": " << got.size() << " elements, expected " << want.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (std::memcmp(&got[i], &want[i], sizeof(A)) != 0)
            return ::testing::AssertionFailure() << key << ": element " << i << " differs";
    return ::testing::AssertionSuccess();
}
}  // namespace

void expect_mesh(const Variant& dictionary, const corvane::MeshData& mesh) {
    expect_layout(dictionary, MESH_LAYOUT);
    Dictionary d(dictionary);
    EXPECT_TRUE(same_elements("vertices", d["vertices"].as_vector3s(), mesh.vertices));
    EXPECT_TRUE(same_elements("normals", d["normals"].as_vector3s(), mesh.normals));
    EXPECT_TRUE(same_elements("uvs", d["uvs"].as_vector2s(), mesh.uvs));
    EXPECT_TRUE(same_elements("colors", d["colors"].as_colors(), mesh.colors));
    EXPECT_TRUE(same_elements("shade_colors", d["shade_colors"].as_colors(), mesh.shade_colors));
    EXPECT_TRUE(same_elements("texture_ids", d["texture_ids"].as_int32s(), mesh.texture_ids));
    EXPECT_TRUE(same_elements("indices", d["indices"].as_int32s(), mesh.indices));
}

std::vector<uint8_t> mixed_cells(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> cells(CELLS);
    for (uint8_t& c : cells) {
        // r runs from 0 to 47: 0 to 23 give 0, 24 to 45 give 0 to 21, and 46 and 47 give 246 and
        // 247. So 25 of the 48 values end up as 0.
        uint32_t r = rng() % 48;
        c = r < 24 ? 0 : r < 46 ? static_cast<uint8_t>(r - 24) : static_cast<uint8_t>(200 + r);
    }
    return cells;
}

std::vector<Dictionary> take_job_results(const Caller& call, size_t count, std::chrono::seconds patience) {
    std::vector<Dictionary> out;
    // The deadline is looked at only between polls, so a call that blocks is not cut short.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        Variant r = call("take_region_mesh_job_result");
        EXPECT_EQ(r.type(), gd::DICTIONARY);
        if (r.type() != gd::DICTIONARY) break;
        Dictionary d(r);
        if (d.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        out.push_back(d);
    }
    // On a timeout the shorter list is still returned, so check its size before indexing it.
    EXPECT_EQ(out.size(), count) << "job results that came back in time";
    return out;
}

namespace {
void* do_nothing(void*) { return nullptr; }

// Finds out by really starting a thread, and joins it so that the probe leaves none behind.
bool thread_starts() {
    pthread_t t;
    if (pthread_create(&t, nullptr, &do_nothing, nullptr) != 0) return false;
    pthread_join(t, nullptr);
    return true;
}
}  // namespace

bool deny_new_threads() {
    if (geteuid() == 0) {
        constexpr uid_t NOBODY = 65534;
        // Groups go first: once setuid has given up root, the process may no longer change them.
        if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) return false;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_NPROC, &limit) != 0) return false;
    // Only the soft limit drops. The hard limit stays, so allow_new_threads can raise the soft one
    // again without privileges.
    limit.rlim_cur = 0;
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) return false;
    return !thread_starts();
}

bool allow_new_threads() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NPROC, &limit) != 0) return false;
    // Goes up to the hard limit, which may be higher than the soft limit that deny_new_threads
    // replaced.
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) return false;
    return thread_starts();
}

bool load_library(Engine& engine) { return engine.load(LIBRARY, "extension_init", /*fresh_copy=*/true); }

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

// Gives an empty string both for a missing marker and for an empty rest of line. A last line
// without a newline is taken to the end of the text.
static std::string line_after(const std::string& text, const std::string& marker) {
    size_t at = text.find(marker);
    if (at == std::string::npos) return {};
    at += marker.size();
    size_t end = text.find('\n', at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}
// The leading newline and exact indent tie the match to the start of a line, so the same word
// inside a message is not picked up.
std::string reason_of(const std::string& text) { return line_after(text, "\n    Reason: "); }
std::string source_of(const std::string& text) { return line_after(text, "\n  Source: "); }

void LibraryTest::SetUp() {
    // A fatal failure in SetUp makes GoogleTest skip the test body, but TearDown still runs.
    ASSERT_TRUE(load_library(engine)) << ::testing::PrintToString(engine.messages());
    engine.initialize_levels(gd::LEVEL_SCENE);
    world = engine.create(CLASS);
    ASSERT_TRUE(world);
    EXPECT_TRUE(engine.errors().empty()) << ::testing::PrintToString(printed(engine));
    engine.clear_errors();
}

void LibraryTest::TearDown() {
    // The world must go before the library that implements its class, and both before the leak
    // check, which would otherwise count them.
    world.reset();
    engine.unload();
    expect_clean_engine(engine);
}

Variant Caller::operator()(std::string_view method, const std::vector<Variant>& args) const {
    // Counting from here keeps errors left by earlier calls from being blamed on this one. For a
    // pointer call, which hands back no error code, this count is the only sign of failure.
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
