// Shared pieces of the library tests: the library under test, a loaded-and-initialized
// fixture that checks for leaks and ABI misuse at the end, and both call families.
#pragma once

#include "corvane_host/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace libtest {

namespace gd = host::abi;
using host::Dictionary;
using host::Engine;
using host::EngineConfig;
using host::Object;
using host::Variant;

inline constexpr const char* kLibrary = CORVANE_LIB_PATH;
inline constexpr const char* kClass = "CorvaneWorld";
inline constexpr int32_t kCells = 262144;

inline Variant I(int64_t v) { return Variant::from_int(v); }
inline Variant F(double v) { return Variant::from_float(v); }
inline Variant B(bool v) { return Variant::from_bool(v); }
inline Variant V3(float x, float y, float z) { return Variant::from_vector3(x, y, z); }

std::vector<int32_t> all_regions();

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

}  // namespace libtest
