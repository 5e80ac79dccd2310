// Fuzz target over the engine call path: the built library is loaded into the stand-in engine
// and the input decodes into calls of random methods with random argument counts, variant
// types and values, through both call families, on one new instance per input.
//
// A shadow World (the block world linked directly) follows every call that succeeds, so each
// call's outcome is predicted before it is made: a wrong count, a value the engine does not
// strictly convert or an integer outside the 32-bit range must fail with code 1337 before the
// method runs (printed once, the world unchanged); every other call must succeed with the
// result the shadow gives. Freeing the instance at the end of each input, with mesh jobs
// possibly still running, must leave no engine value alive and no ABI misuse behind.
//
// Run it with -detect_leaks=0: job threads outlive the input that started them by design, and
// libFuzzer's per-input leak check then reports the memory they are still using. Native leaks
// are caught by LeakSanitizer's check at exit instead, after every job has ended.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane_host/engine.h"
#include "fuzz_values.h"
#include "fuzz_world_support.h"
#include "world/world.h"

namespace {

using corvane::CellPos;
using corvane::MeshData;
using corvane::Vec3f;
using corvane::World;
using fuzz::fail;
using host::Variant;
namespace gd = host::abi;

constexpr int MAX_CALLS = 24;
constexpr int MAX_JOBS_PER_INPUT = 4;
constexpr int64_t MAX_ORE_FACTOR = 2;
constexpr gd::CallError PRESET{77, 88, 99};

// Parameter kinds, with the role that decides how their values are drawn.
enum class P { Int, Coord, Region, Team, Byte, Amount, Radius, OreFactor, Float, Bool, Origin, Direction, Bytes };

int32_t engine_type(P p) {
    switch (p) {
        case P::Float: return gd::FLOAT;
        case P::Bool: return gd::BOOL;
        case P::Origin:
        case P::Direction: return gd::VECTOR3;
        case P::Bytes: return gd::PACKED_BYTE_ARRAY;
        default: return gd::INT;
    }
}

struct Method {
    const char* name;
    std::vector<P> params;
};

const Method METHODS[] = {
    {"reset_empty", {P::Byte}},
    {"load_blocks", {P::Bytes}},
    {"generate_cave_map", {P::Bool, P::OreFactor, P::Int}},
    {"set_corvane_virus", {P::Bool}},
    {"set_block", {P::Coord, P::Coord, P::Coord, P::Byte}},
    {"block_at", {P::Coord, P::Coord, P::Coord}},
    {"lava_count", {}},
    {"take_dirty_regions", {}},
    {"build_region_debug_mesh", {P::Region}},
    {"build_region_collision_mesh", {P::Region, P::Team}},
    {"start_region_mesh_job", {P::Region, P::Team}},
    {"take_region_mesh_job_result", {}},
    {"raycast", {P::Origin, P::Direction, P::Float}},
    {"scan_prospecting_radar", {P::Direction, P::Direction}},
    {"use_pickaxe", {P::Origin, P::Direction, P::Bool, P::Amount, P::Amount, P::Amount, P::Amount}},
    {"use_construction_gun", {P::Origin, P::Direction, P::Byte, P::Team, P::Amount, P::Amount, P::Bool}},
    {"detonate_at", {P::Coord, P::Coord, P::Coord, P::Radius}},
    {"do_lava_stuff", {}},
};
enum MethodId {
    RESET_EMPTY, LOAD_BLOCKS, GENERATE_CAVE_MAP, SET_CORVANE_VIRUS, SET_BLOCK, BLOCK_AT, LAVA_COUNT,
    TAKE_DIRTY_REGIONS, BUILD_DEBUG_MESH, BUILD_COLLISION_MESH, START_MESH_JOB, TAKE_MESH_JOB_RESULT,
    RAYCAST, SCAN_RADAR, USE_PICKAXE, USE_CONSTRUCTION_GUN, DETONATE_AT, DO_LAVA_STUFF, METHOD_COUNT
};
static_assert(std::size(METHODS) == METHOD_COUNT);

// ---- engine and per-process state ----

host::Engine* engine = nullptr;
host::LeakReport baseline;

// Call counts by method and outcome, printed at exit when CORVANE_FUZZ_STATS is set.
struct Counts {
    uint64_t succeeded = 0, failed_early = 0, pointer = 0;
};
Counts counts[METHOD_COUNT];
void print_counts() {
    for (int id = 0; id < METHOD_COUNT; ++id)
        std::fprintf(stderr, "%-28s ok %8llu  failed before running %8llu  pointer calls %8llu\n", METHODS[id].name,
                     static_cast<unsigned long long>(counts[id].succeeded),
                     static_cast<unsigned long long>(counts[id].failed_early),
                     static_cast<unsigned long long>(counts[id].pointer));
}

// ---- argument values ----

// The engine's strict conversions that the call path accepts for each parameter type.
bool converts(int32_t from, int32_t to) {
    if (from == to) return true;
    switch (to) {
        case gd::INT:
        case gd::FLOAT:
        case gd::BOOL: return from == gd::INT || from == gd::FLOAT || from == gd::BOOL;
        case gd::VECTOR3: return from == gd::VECTOR3I;
        case gd::PACKED_BYTE_ARRAY: return from == gd::ARRAY;
        default: return false;
    }
}

// The 64-bit integer the engine's converter makes of a value (x86-64 answer for NaN and range).
int64_t engine_int(const Variant& v) {
    switch (v.type()) {
        case gd::BOOL: return v.as_bool() ? 1 : 0;
        case gd::INT: return v.as_int();
        default: {
            const double d = v.as_float();
            if (std::isnan(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
                return std::numeric_limits<int64_t>::min();
            return static_cast<int64_t>(d);
        }
    }
}
double engine_float(const Variant& v) {
    switch (v.type()) {
        case gd::BOOL: return v.as_bool() ? 1.0 : 0.0;
        case gd::INT: return static_cast<double>(v.as_int());
        default: return v.as_float();
    }
}
bool engine_bool(const Variant& v) {
    switch (v.type()) {
        case gd::BOOL: return v.as_bool();
        case gd::INT: return v.as_int() != 0;
        default: return v.as_float() != 0.0;
    }
}
Vec3f engine_vector3(const Variant& v) {
    if (v.type() == gd::VECTOR3I) {
        const host::Vector3i i = v.as_vector3i();
        return Vec3f{static_cast<float>(i.x), static_cast<float>(i.y), static_cast<float>(i.z)};
    }
    const host::Vector3 f = v.as_vector3();
    return Vec3f{f.x, f.y, f.z};
}
bool in_int32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// An engine integer outside the 32-bit range.
int64_t wide_int(FuzzedDataProvider& in) {
    static constexpr int64_t WIDE[] = {int64_t{INT32_MAX} + 1, int64_t{INT32_MIN} - 1, INT64_MAX, INT64_MIN,
                                       4294967295, -4294967296};
    if (in.ConsumeBool()) return fuzz::pick(in, WIDE);
    const int64_t v = in.ConsumeIntegral<int64_t>();
    return in_int32(v) ? v + (v < 0 ? -(int64_t{1} << 32) : (int64_t{1} << 32)) : v;
}

// An integer in the role's range (any 32-bit value is in range; the roles lean to their edges).
int64_t int_value(FuzzedDataProvider& in, P role) {
    switch (role) {
        case P::Coord: return fuzz::edgy_int(in, -1, 64);
        case P::Region: return fuzz::edgy_int(in, -1, 64);
        case P::Team: return fuzz::edgy_int(in, -1, 3);
        case P::Byte: return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 21) : fuzz::edgy_int(in, -1, 300);
        case P::Amount: return fuzz::edgy_int(in, -5, 1100);
        case P::Radius: return fuzz::edgy_int(in, -3, 6);
        case P::OreFactor: return in.ConsumeIntegralInRange<int32_t>(-3, 3);
        default: return fuzz::edgy_int(in, -100, 100);
    }
}

double float_value(FuzzedDataProvider& in) {
    static constexpr double WIDE[] = {1e300, -1e300, 3.5e38, std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::denorm_min(), 1e-300, 2147483648.0, -0.0};
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: return fuzz::pick(in, WIDE);
        case 1: return std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
        default: return static_cast<double>(fuzz::distance_value(in));
    }
}

std::vector<uint8_t> byte_array(FuzzedDataProvider& in, const World& shadow) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: {
            static constexpr std::size_t WRONG[] = {0, 1, corvane::CELL_COUNT - 1, corvane::CELL_COUNT + 1};
            return std::vector<uint8_t>(fuzz::pick(in, WRONG), in.ConsumeIntegral<uint8_t>());
        }
        case 1: return in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 64));
        case 2: return std::vector<uint8_t>(corvane::CELL_COUNT, in.ConsumeIntegralInRange<uint8_t>(0, 21));
        default: {
            std::vector<uint8_t> b = shadow.block_grid;
            const int edits = in.ConsumeIntegralInRange<int>(0, 48);
            for (int e = 0; e < edits; ++e) {
                const uint8_t v = in.ConsumeBool() ? in.ConsumeIntegral<uint8_t>() : in.ConsumeIntegralInRange<uint8_t>(0, 21);
                b[in.ConsumeIntegralInRange<std::size_t>(0, corvane::CELL_COUNT - 1)] = v;
            }
            return b;
        }
    }
}

Variant vector_value(FuzzedDataProvider& in, P role, bool as_int_vector) {
    if (as_int_vector) {
        // Integer vectors convert to float vectors exactly; origins stay near the grid (far finite
        // origins walk cell by cell towards it, see fuzz_values.h).
        auto c = [&]() -> int32_t {
            if (role == P::Origin) return in.ConsumeIntegralInRange<int32_t>(-160, 224);
            return fuzz::edgy_int(in, -3, 3);
        };
        return Variant::from_vector3i({c(), c(), c()});
    }
    auto c = [&]() { return role == P::Origin ? fuzz::origin_component(in) : fuzz::direction_component(in); };
    const float x = c(), y = c(), z = c();
    return Variant::from_vector3(x, y, z);
}

// A value of some other type: what a script may pass by mistake.
Variant stray_value(FuzzedDataProvider& in, const World& shadow) {
    switch (in.ConsumeIntegralInRange<int>(0, 13)) {
        case 0: return Variant();
        case 1: return Variant::from_bool(in.ConsumeBool());
        case 2: return Variant::from_int(int_value(in, P::Int));
        case 3: return Variant::from_float(float_value(in));
        case 4: return Variant::from_string(in.ConsumeRandomLengthString(16));
        case 5: return Variant::from_string_name(in.ConsumeRandomLengthString(8));
        case 6: return Variant::from_vector2({fuzz::raw_float(in), fuzz::raw_float(in)});
        case 7: return vector_value(in, P::Direction, in.ConsumeBool());
        case 8: {
            host::Dictionary d;
            const int n = in.ConsumeIntegralInRange<int>(0, 3);
            for (int i = 0; i < n; ++i) d.set(in.ConsumeRandomLengthString(6), Variant::from_int(in.ConsumeIntegral<int8_t>()));
            return Variant::from_dictionary(d);
        }
        case 9: {
            host::Array a;
            const int n = in.ConsumeIntegralInRange<int>(0, 4);
            for (int i = 0; i < n; ++i) a.push_back(in.ConsumeBool() ? Variant::from_int(in.ConsumeIntegral<int16_t>()) : Variant());
            return Variant::from_array(a);
        }
        case 10: return Variant::from_bytes(byte_array(in, shadow));
        case 11: return Variant::from_int32s({in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>()});
        case 12: return Variant::from_color({fuzz::raw_float(in), 0.5f, 0.25f, 1.0f});
        default: return Variant::from_vector3s({{1, 2, 3}});
    }
}

// A value of the parameter's type, or of a type the engine strictly converts to it, that the
// call accepts.
Variant argument(FuzzedDataProvider& in, P role, const World& shadow) {
    switch (engine_type(role)) {
        case gd::INT:
            // Now and then an int parameter gets a float or a bool, which the engine converts.
            switch (in.ConsumeIntegralInRange<int>(0, 9)) {
                case 0: return Variant::from_float(static_cast<double>(int_value(in, role)) + (in.ConsumeBool() ? 0.75 : -0.5));
                case 1: return Variant::from_bool(in.ConsumeBool());
                default: return Variant::from_int(int_value(in, role));
            }
        case gd::FLOAT:
            if (in.ConsumeIntegralInRange<int>(0, 7) == 0) return Variant::from_int(in.ConsumeBool() ? int_value(in, P::Int) : wide_int(in));
            return Variant::from_float(float_value(in));
        case gd::BOOL:
            if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
                return in.ConsumeBool() ? Variant::from_int(in.ConsumeIntegralInRange<int>(-1, 2)) : Variant::from_float(float_value(in));
            }
            return Variant::from_bool(in.ConsumeBool());
        case gd::VECTOR3: return vector_value(in, role, in.ConsumeIntegralInRange<int>(0, 5) == 0);
        default: return Variant::from_bytes(byte_array(in, shadow));
    }
}

// A value the call refuses for an int parameter (out of range, or a float that converts to
// such an integer), or a stray value of any type for any parameter.
Variant refused_argument(FuzzedDataProvider& in, P role, const World& shadow) {
    if (engine_type(role) == gd::INT && in.ConsumeBool()) {
        if (in.ConsumeBool()) return Variant::from_int(wide_int(in));
        static constexpr double FAR[] = {2147483648.0, -2147483649.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(), 9.3e18};
        return Variant::from_float(fuzz::pick(in, FAR));
    }
    return stray_value(in, shadow);
}

// ---- comparisons ----

struct InputState {
    explicit InputState(World& w) : shadow(w) {}
    World& shadow;
    int64_t next_job_id = 1;
    int jobs_started = 0;
    bool cave_generated = false;
    std::map<int64_t, std::pair<int32_t, std::pair<MeshData, MeshData>>> jobs;  // id -> region, meshes at start
    std::set<int64_t> taken;
};

Variant cell_vector(const CellPos& c) {
    return Variant::from_vector3(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z));
}

template <class A, class B>
bool same_bytes(const std::vector<A>& a, const std::vector<B>& b) {
    static_assert(sizeof(A) == sizeof(B));
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(A)) == 0);
}

void check_mesh_dictionary(const Variant& v, const MeshData& want) {
    FUZZ_CHECK(v.type() == gd::DICTIONARY);
    const host::Dictionary d = v.as_dictionary();
    static const std::vector<std::string> KEYS = {"vertices", "normals", "uvs", "colors", "shade_colors", "texture_ids", "indices"};
    FUZZ_CHECK(d.string_keys() == KEYS);
    const std::vector<host::Vector3> vertices = d["vertices"].as_vector3s();
    const std::vector<int32_t> indices = d["indices"].as_int32s();
    const std::size_t n = vertices.size();
    FUZZ_CHECK(d["normals"].packed_size() == n && d["uvs"].packed_size() == n && d["colors"].packed_size() == n &&
               d["shade_colors"].packed_size() == n && d["texture_ids"].packed_size() == n);
    FUZZ_CHECK(n % 4 == 0 && indices.size() == n / 4 * 6);
    for (int32_t i : indices) FUZZ_CHECK(i >= 0 && static_cast<std::size_t>(i) < n);
    FUZZ_CHECK(same_bytes(vertices, want.vertices));
    FUZZ_CHECK(same_bytes(d["normals"].as_vector3s(), want.normals));
    FUZZ_CHECK(same_bytes(d["uvs"].as_vector2s(), want.uvs));
    FUZZ_CHECK(same_bytes(d["colors"].as_colors(), want.colors));
    FUZZ_CHECK(same_bytes(d["shade_colors"].as_colors(), want.shade_colors));
    FUZZ_CHECK(d["texture_ids"].as_int32s() == want.texture_ids);
    FUZZ_CHECK(indices == want.indices);
}

void check_tool_dictionary(const Variant& v, const corvane::ToolResult& r) {
    host::Dictionary want;
    want.set("changed", Variant::from_bool(r.changed));
    want.set("block_type", Variant::from_int(r.block_type));
    want.set("ore", Variant::from_int(r.ore));
    want.set("cash", Variant::from_int(r.cash));
    want.set("weight", Variant::from_int(r.weight));
    want.set("cost", Variant::from_int(r.cost));
    if (r.hit) want.set("hit", cell_vector(*r.hit));
    if (r.place) want.set("place", cell_vector(*r.place));
    FUZZ_CHECK(v.type() == gd::DICTIONARY);
    const host::Dictionary d = v.as_dictionary();
    FUZZ_CHECK(d.string_keys() == want.string_keys());
    for (const std::string& k : want.string_keys()) FUZZ_CHECK(d[k] == want[k]);
}

// Radar results are checked for consistency with the world; the fan of rays is the library's.
void check_radar_dictionary(const Variant& v, const World& w) {
    FUZZ_CHECK(v.type() == gd::DICTIONARY);
    const host::Dictionary d = v.as_dictionary();
    const bool found = d["found"].as_bool();
    const std::vector<std::string> keys = d.string_keys();
    if (!found) {
        FUZZ_CHECK(keys == (std::vector<std::string>{"found", "value", "distance"}));
        FUZZ_CHECK(d["value"].as_int() == 0 && d["distance"].as_float() == 30.0);
        return;
    }
    FUZZ_CHECK(keys == (std::vector<std::string>{"found", "value", "distance", "position", "block_type"}));
    const host::Vector3i p = d["position"].as_vector3i();
    const int64_t b = d["block_type"].as_int();
    FUZZ_CHECK(corvane::is_interior(p.x, p.y, p.z) && w.block_at(p.x, p.y, p.z) == b);
    FUZZ_CHECK((b == corvane::Gem && d["value"].as_int() == 1000) || (b == corvane::Gold && d["value"].as_int() == 200));
    const double dist = d["distance"].as_float();
    FUZZ_CHECK(dist >= 0.0 && dist < 30.0);
}

// ---- one call ----

// A value no successful call returns, for the result slot of a pointer call.
std::optional<Variant> result_marker(int id) {
    switch (id) {
        case BLOCK_AT:
        case LAVA_COUNT:
        case START_MESH_JOB: return Variant::from_int(-123456789);
        case TAKE_DIRTY_REGIONS: return Variant::from_int32s({-7});
        case LOAD_BLOCKS:
        case GENERATE_CAVE_MAP:
        case SET_BLOCK:
        case RESET_EMPTY:
        case SET_CORVANE_VIRUS:
        case DO_LAVA_STUFF: return std::nullopt;
        default: {
            host::Dictionary d;
            d.set("marker", Variant::from_int(1));
            return Variant::from_dictionary(d);
        }
    }
}

host::CallResult variant_call(const host::Object& obj, const char* name, const std::vector<Variant>& args) {
    return engine->call(obj, name, args, PRESET);
}

// Checks the instance against the shadow without changing either in a way the other does not
// follow: the lava count, a few cells, and (when asked) the dirty regions, drained on both.
void check_state(const host::Object& obj, InputState& st, const std::vector<CellPos>& cells, bool dirty) {
    host::CallResult lava = variant_call(obj, "lava_count", {});
    FUZZ_CHECK(lava.ok() && lava.value.as_int() == static_cast<int64_t>(st.shadow.lava_cell_count));
    for (const CellPos& c : cells) {
        host::CallResult b = variant_call(obj, "block_at", {Variant::from_int(c.x), Variant::from_int(c.y), Variant::from_int(c.z)});
        FUZZ_CHECK(b.ok() && b.value.as_int() == st.shadow.block_at(c.x, c.y, c.z));
    }
    if (dirty) {
        host::CallResult r = variant_call(obj, "take_dirty_regions", {});
        FUZZ_CHECK(r.ok() && r.value.as_int32s() == st.shadow.take_dirty_regions());
    }
}

void one_call(FuzzedDataProvider& in, const host::Object& obj, InputState& st) {
    const int id = in.ConsumeIntegralInRange<int>(0, METHOD_COUNT - 1);
    const Method& m = METHODS[id];
    const std::size_t n = m.params.size();
    // Most calls are well formed; one in eight has a wrong count, one in eight a refused argument.
    // (Rare paths take the top value: once the input runs dry every draw gives its minimum.)
    const int shape = in.ConsumeIntegralInRange<int>(0, 7);
    std::size_t argc = n;
    if (shape == 7) {
        argc = in.ConsumeIntegralInRange<std::size_t>(0, 8);
        if (argc == n) argc = n + 1;
    }
    std::size_t refused = argc;  // index of the refused argument, if any
    if (shape == 6 && argc > 0) refused = in.ConsumeIntegralInRange<std::size_t>(0, argc - 1);
    std::vector<Variant> args;
    for (std::size_t i = 0; i < argc; ++i) {
        const P role = i < n ? m.params[i] : P::Int;
        args.push_back(i == refused ? refused_argument(in, role, st.shadow) : argument(in, role, st.shadow));
    }

    // Predict: does the call fail before the method runs?
    bool early_failure = argc != n;
    for (std::size_t i = 0; i < argc && !early_failure; ++i) {
        const int32_t want = engine_type(m.params[i]);
        if (!converts(args[i].type(), want)) early_failure = true;
        else if (want == gd::INT && !in_int32(engine_int(args[i]))) early_failure = true;
    }

    // Bounded work: clamp what is only slow (cave ore factor, detonation radius in a world full of
    // charges, the number of jobs) by rewriting the argument before the call.
    if (!early_failure) {
        if (id == GENERATE_CAVE_MAP) {
            if (st.cave_generated || in.ConsumeIntegralInRange<int>(0, 15) != 15) return;  // rare, at most one per input
            st.cave_generated = true;
            if (engine_int(args[1]) > MAX_ORE_FACTOR) args[1] = Variant::from_int(MAX_ORE_FACTOR);
        }
        if (id == START_MESH_JOB && st.jobs_started >= MAX_JOBS_PER_INPUT) args[0] = Variant::from_int(64);
        if (id == DETONATE_AT) {
            const int64_t r = engine_int(args[3]);
            const int64_t bounded = fuzz::radius_within_budget(st.shadow, r);
            if (bounded != r) args[3] = Variant::from_int(bounded);
        }
    }

    // Cells the early-failure check samples: those the arguments name, and two fixed ones.
    std::vector<CellPos> sample = {{5, 5, 5}, {62, 1, 33}};
    if (argc >= 3 && (id == SET_BLOCK || id == BLOCK_AT || id == DETONATE_AT)) {
        auto coord = [&](std::size_t i) {
            return converts(args[i].type(), gd::INT) ? static_cast<int32_t>(std::clamp<int64_t>(engine_int(args[i]), 1, 62)) : 7;
        };
        sample.push_back({coord(0), coord(1), coord(2)});
    }

    // One call in four goes through the pointer family when the arguments allow it: the engine
    // hands each argument over in its declared type, converted as a typed script call would.
    bool pointer = argc == n && in.ConsumeIntegralInRange<int>(0, 3) == 3;
    for (std::size_t i = 0; i < argc && pointer; ++i) pointer = converts(args[i].type(), engine_type(m.params[i]));
    if (pointer) {
        for (std::size_t i = 0; i < argc; ++i) {
            Variant& a = args[i];
            switch (engine_type(m.params[i])) {
                case gd::INT: a = Variant::from_int(engine_int(a)); break;
                case gd::FLOAT: a = Variant::from_float(engine_float(a)); break;
                case gd::BOOL: a = Variant::from_bool(engine_bool(a)); break;
                case gd::VECTOR3: {
                    const Vec3f v = engine_vector3(a);
                    a = Variant::from_vector3(v.x, v.y, v.z);
                    break;
                }
                default:
                    if (a.type() == gd::ARRAY) a = Variant::from_bytes(std::vector<uint8_t>(host::Array(a).size()));
                    break;
            }
        }
    }

    engine->clear_errors();
    host::CallResult r;
    if (pointer) {
        // A pointer call reports a failure only by printing it; a marker in the result slot shows
        // whether the call wrote there.
        const std::optional<Variant> marker = result_marker(id);
        r.value = engine->ptrcall(obj, m.name, args, marker);
        r.error.error = engine->errors().empty() ? 0 : 1337;
        if (r.error.error != 0 && marker) FUZZ_CHECK(r.value == *marker);
    } else {
        r = variant_call(obj, m.name, args);
        if (r.ok()) FUZZ_CHECK(r.error.argument == PRESET.argument && r.error.expected == PRESET.expected);
    }
    FUZZ_CHECK(engine->faults().empty());
    const std::size_t printed = engine->errors().size();

    counts[id].pointer += pointer;
    (early_failure ? counts[id].failed_early : counts[id].succeeded) += 1;
    if (early_failure) {
        FUZZ_CHECK(r.error.error == 1337);
        if (!pointer) FUZZ_CHECK(r.error.argument == 0 && r.error.expected == 0 && r.value.is_nil());
        FUZZ_CHECK(printed == 1);
        engine->clear_errors();
        check_state(obj, st, sample, true);
        return;
    }
    if (id == GENERATE_CAVE_MAP && r.error.error == 1337) {
        // The one failure inside a method: a generation that fails leaves the world as it was.
        FUZZ_CHECK(printed == 1);
        engine->clear_errors();
        check_state(obj, st, sample, true);
        return;
    }
    if (r.error.error != 0 || printed != 0) {
        for (const host::ErrorRecord& e : engine->errors()) std::fprintf(stderr, "printed: %s\n", e.text().c_str());
        fail("a call with valid arguments failed");
    }

    World& w = st.shadow;
    auto I = [&](std::size_t i) { return static_cast<int32_t>(engine_int(args[i])); };
    auto F = [&](std::size_t i) { return static_cast<float>(engine_float(args[i])); };
    auto B = [&](std::size_t i) { return engine_bool(args[i]); };
    auto V = [&](std::size_t i) { return engine_vector3(args[i]); };
    auto U = [&](std::size_t i) { return static_cast<uint32_t>(std::max(I(i), 0)); };
    auto byte = [&](std::size_t i) { return static_cast<uint8_t>(I(i) & 0xFF); };

    switch (id) {
        case RESET_EMPTY: w.reset_empty(byte(0)); break;
        case LOAD_BLOCKS: {
            std::vector<uint8_t> bytes;
            if (args[0].type() == gd::PACKED_BYTE_ARRAY) bytes = args[0].as_bytes();
            else bytes.resize(host::Array(args[0]).size());
            FUZZ_CHECK(r.value.as_bool() == w.load_blocks(bytes));
            break;
        }
        case GENERATE_CAVE_MAP:
            FUZZ_CHECK(r.value.as_bool());
            FUZZ_CHECK(w.generate_cave_map(B(0), static_cast<uint64_t>(std::max(I(1), 0)), I(2)));
            break;
        case SET_CORVANE_VIRUS: w.virus_enabled = B(0); break;
        case SET_BLOCK: FUZZ_CHECK(r.value.as_bool() == w.set_block(I(0), I(1), I(2), byte(3))); break;
        case BLOCK_AT: FUZZ_CHECK(r.value.as_int() == w.block_at(I(0), I(1), I(2))); break;
        case LAVA_COUNT: FUZZ_CHECK(r.value.as_int() == static_cast<int64_t>(w.lava_cell_count)); break;
        case TAKE_DIRTY_REGIONS: FUZZ_CHECK(r.value.as_int32s() == w.take_dirty_regions()); break;
        case BUILD_DEBUG_MESH: check_mesh_dictionary(r.value, w.build_region_debug_mesh(I(0))); break;
        case BUILD_COLLISION_MESH: check_mesh_dictionary(r.value, w.build_region_collision_mesh(I(0), I(1))); break;
        case START_MESH_JOB: {
            const int32_t region = I(0);
            if (static_cast<uint32_t>(region) >= corvane::REGION_COUNT) {
                FUZZ_CHECK(r.value.as_int() == 0);
                break;
            }
            FUZZ_CHECK(r.value.as_int() == st.next_job_id);
            st.jobs[st.next_job_id] = {region, {w.build_region_debug_mesh(region), w.build_region_collision_mesh(region, I(1))}};
            ++st.next_job_id;
            ++st.jobs_started;
            break;
        }
        case TAKE_MESH_JOB_RESULT: {
            const host::Dictionary d = r.value.as_dictionary();
            if (d.empty()) break;
            FUZZ_CHECK(d.string_keys() == (std::vector<std::string>{"job_id", "region", "render", "collision"}));
            const int64_t job = d["job_id"].as_int();
            const auto it = st.jobs.find(job);
            FUZZ_CHECK(it != st.jobs.end());
            FUZZ_CHECK(st.taken.insert(job).second);  // each result comes back at most once
            FUZZ_CHECK(d["region"].as_int() == it->second.first);
            check_mesh_dictionary(d["render"], it->second.second.first);
            check_mesh_dictionary(d["collision"], it->second.second.second);
            break;
        }
        case RAYCAST: {
            const std::optional<corvane::RaycastHit> h = w.raycast(V(0), V(1), F(2));
            const host::Dictionary d = r.value.as_dictionary();
            if (!h) {
                FUZZ_CHECK(d.empty());
                break;
            }
            FUZZ_CHECK(d.string_keys() == (h->place ? std::vector<std::string>{"hit", "place"} : std::vector<std::string>{"hit"}));
            FUZZ_CHECK(d["hit"] == cell_vector(h->hit));
            if (h->place) FUZZ_CHECK(d["place"] == cell_vector(*h->place));
            break;
        }
        case SCAN_RADAR: check_radar_dictionary(r.value, w); break;
        case USE_PICKAXE:
            check_tool_dictionary(r.value, w.use_pickaxe(V(0), V(1), B(2), U(3), U(4), U(5), U(6)));
            break;
        case USE_CONSTRUCTION_GUN:
            check_tool_dictionary(r.value, w.use_construction_gun(V(0), V(1), byte(2), I(3), U(4), U(5), B(6)));
            break;
        case DETONATE_AT: {
            const std::vector<CellPos> cells = w.detonate_at_cells(I(0), I(1), I(2), I(3));
            const host::Dictionary d = r.value.as_dictionary();
            FUZZ_CHECK(d.string_keys() == (std::vector<std::string>{"changed", "changed_count", "changed_cells"}));
            FUZZ_CHECK(d["changed"].as_bool() == !cells.empty());
            FUZZ_CHECK(d["changed_count"].as_int() == static_cast<int64_t>(cells.size()));
            const std::vector<host::Vector3> got = d["changed_cells"].as_vector3s();
            FUZZ_CHECK(got.size() == cells.size());
            for (std::size_t i = 0; i < cells.size(); ++i) FUZZ_CHECK(Variant::from_vector3(got[i]) == cell_vector(cells[i]));
            break;
        }
        case DO_LAVA_STUFF: w.do_lava_stuff(); break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine = new host::Engine();
    if (!engine->load(CORVANE_LIB_PATH)) fail("the library did not load");
    engine->initialize_levels(gd::LEVEL_SCENE);
    // Warm up: one call of every method fills the library's lazy caches of engine helpers, so
    // that later inputs can be held to the live-value count measured here.
    {
        host::Object obj = engine->create("CorvaneWorld");
        World shadow;
        InputState st(shadow);
        const std::vector<uint8_t> none;
        for (int id = 0; id < METHOD_COUNT; ++id) {
            std::vector<Variant> args;
            for (P p : METHODS[id].params) {
                switch (engine_type(p)) {
                    case gd::INT: args.push_back(Variant::from_int(p == P::Region ? 3 : 1)); break;
                    case gd::FLOAT: args.push_back(Variant::from_float(1.0)); break;
                    case gd::BOOL: args.push_back(Variant::from_bool(false)); break;
                    case gd::VECTOR3: args.push_back(Variant::from_vector3(1.5f, 1.5f, 1.5f)); break;
                    default: args.push_back(Variant::from_bytes(none)); break;
                }
            }
            if (id == GENERATE_CAVE_MAP) continue;
            engine->call(obj, METHODS[id].name, args);
        }
        std::vector<Variant> wrong = {Variant::from_string("x")};
        engine->call(obj, "block_at", wrong);
        engine->call(obj, "set_block", {Variant::from_int(int64_t{1} << 40), Variant(), Variant(), Variant()});
    }
    engine->clear_errors();
    baseline = engine->leaks();
    if (std::getenv("CORVANE_FUZZ_STATS")) std::atexit(print_counts);
    // At the end of the run the library is deinitialized, which waits for the mesh jobs still
    // running; it stays loaded, so that the leak check at exit sees what its data still holds.
    std::atexit([] { engine->deinitialize_all(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    static World shadow;
    fuzz::reset_to_new(shadow);
    {
        InputState st(shadow);
        host::Object obj = engine->create("CorvaneWorld");
        FUZZ_CHECK(obj);
        for (int c = 0; c < MAX_CALLS && in.remaining_bytes() >= 4; ++c) one_call(in, obj, st);
        check_state(obj, st, {{1, 1, 1}, {31, 32, 33}, {62, 62, 62}}, true);
        // Freed here, possibly with jobs still running: their results go with the queue.
    }
    engine->clear_errors();
    FUZZ_CHECK(engine->faults().empty());
    const host::LeakReport now = engine->leaks();
    if (now.values != baseline.values || now.memory_blocks != baseline.memory_blocks) {
        std::fprintf(stderr, "engine values alive: %s\n", now.text().c_str());
        fail("engine values leaked");
    }
    return 0;
}
