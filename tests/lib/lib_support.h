// Shared pieces of the library tests: the library under test, a loaded-and-initialized
// fixture that checks for leaks and ABI misuse at the end, and both call families.
#pragma once

#include "corvane_host/engine.h"
#include "world/mesh_data.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace libtest {

namespace gd = host::abi;
using host::Dictionary;
using host::Engine;
using host::EngineConfig;
using host::Object;
using host::Variant;

inline constexpr const char* LIBRARY = CORVANE_LIB_PATH;
inline constexpr const char* CLASS = "CorvaneWorld";
inline constexpr int32_t CELLS = 262144;

inline Variant I(int64_t v) { return Variant::from_int(v); }
inline Variant F(double v) { return Variant::from_float(v); }
inline Variant B(bool v) { return Variant::from_bool(v); }
inline Variant V3(float x, float y, float z) { return Variant::from_vector3(x, y, z); }

std::vector<int32_t> all_regions();

// Cell (x, y, z) as the library hands it out: its corner as a Vector3, or as a Vector3i.
inline host::Vector3 corner(int x, int y, int z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// The keys of a returned Dictionary in insertion order; each must be an engine String.
std::vector<std::string> keys_of(const Variant& dictionary);

// Expects a Dictionary whose keys are exactly these, in this order, with these value types.
using KeyTypes = std::vector<std::pair<std::string, int32_t>>;
void expect_layout(const Variant& dictionary, const KeyTypes& layout);

// The mesh dictionary's keys and value types, in insertion order.
extern const KeyTypes MESH_LAYOUT;

// Expects a mesh dictionary holding exactly the lists of `mesh`, element for element.
void expect_mesh(const Variant& dictionary, const corvane::MeshData& mesh);

// A block array with every block type (and bytes beyond them) and about half of it Empty, so
// that its regions have faces of every kind.
std::vector<uint8_t> mixed_cells(uint32_t seed);


// Loads a private copy of the library (fresh statics per test), runs the entry and the
// initialize calls a test asks for.
bool load_library(Engine& engine);

// Checks that end every test with an engine: no ABI misuse seen, no value left alive.
void expect_clean_engine(const Engine& engine);

// The error texts the library printed since the last clear_errors().
std::vector<std::string> printed(const Engine& engine);

// The "Reason: " and "Source: " lines of a printed call failure.
std::string reason_of(const std::string& text);
std::string source_of(const std::string& text);

// A library loaded into a 4.6 engine, levels 0..2 initialized, one CorvaneWorld instance.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Engine engine;
    Object world;
};

enum class Family { Variant, Pointer };
inline const char* family_name(Family f) { return f == Family::Variant ? "variant" : "pointer"; }

// Calls a method through one family and expects it to succeed: a variant call with error 0
// and nothing printed.
class Caller {
public:
    Caller(Engine& engine, const Object& obj, Family family) : engine_(engine), obj_(obj), family_(family) {}
    Variant operator()(std::string_view method, const std::vector<Variant>& args = {}) const;
    Family family() const { return family_; }

private:
    Engine& engine_;
    const Object& obj_;
    Family family_;
};

class FamilyTest : public LibraryTest, public ::testing::WithParamInterface<Family> {
protected:
    Caller call() { return Caller(engine, world, GetParam()); }
};

inline std::string family_param_name(const ::testing::TestParamInfo<Family>& i) { return family_name(i.param); }

// Runs every test of a FamilyTest suite through both call families.
#define CORVANE_BOTH_FAMILIES(suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P(Families, suite,                                                           \
                             ::testing::Values(::libtest::Family::Variant, ::libtest::Family::Pointer), \
                             ::libtest::family_param_name)

// For a forked child (host::run_in_child): makes the operating system refuse every new thread
// of this process from now on, by a process limit of 0 (an unprivileged user first when running
// as root, whom the limit does not bind). Returns false when thread creation still works.
bool deny_new_threads();
// Lifts the limit again (the user stays unprivileged); returns false when threads still fail.
bool allow_new_threads();

// Takes job results (non-empty dictionaries) until `count` have come back or the time is up,
// polling with short sleeps while none is waiting.
std::vector<Dictionary> take_job_results(const Caller& call, size_t count,
                                         std::chrono::seconds patience = std::chrono::seconds(120));

}  // namespace libtest
