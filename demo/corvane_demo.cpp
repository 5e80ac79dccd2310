// The main job: loads the built library into the stand-in engine and runs the call cycle that a
// game script runs: generate a cave, a few lava steps, take the dirty regions, start a mesh job
// per region, then take results until every job has come back. Prints a short summary.
//
//   corvane_demo [path/to/libcorvane_core.so]
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "corvane_host/engine.h"

namespace {

using host::Variant;
using Clock = std::chrono::steady_clock;

// The index is the cell's byte value, so the order of the names is the mapping: entry 19 is Lava
// and 20 is Team1Gate. A name put in the middle would shift the label of each type after it.
constexpr const char* BLOCK_NAMES[] = {
    "Empty",      "Soil",       "Ore",        "Gold",       "Gem",       "Rock",           "Timber",    "Explosive",
    "Foliage",    "Fuel",       "Team1Wall",  "Team2Wall",  "Team1Panel", "Team2Panel",    "Basalt",    "Team1Brick",
    "Team2Brick", "Indestructible", "Breakable", "Lava",    "Team1Gate", "Team2Gate",
};
// Must match the number of entries in BLOCK_NAMES, since the summary uses it as the bound before
// indexing that table.
constexpr int KNOWN_TYPES = 22;
constexpr int LAVA_STEPS = 5;
constexpr bool INCLUDE_LAVA = true;
constexpr int64_t ORE_FACTOR = 2;
constexpr int64_t SEED = 1;
constexpr int64_t TEAM = 1;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A variant call that must succeed; prints the engine's error otherwise.
Variant call(host::Engine& engine, const host::Object& world, const char* method, const std::vector<Variant>& args = {}) {
    host::CallResult r = engine.call(world, method, args);
    if (!r.ok()) {
        // std::exit does not unwind main, so on this path the world handle is not released, the
        // engine is not unloaded and the closing error and leak checks do not run.
        std::fprintf(stderr, "corvane_demo: %s failed with call error %d\n", method, r.error.error);
        std::exit(1);
    }
    return r.value;
}

// Each quad has four vertices of its own, so a list of 24 vertices counts as 6 quads.
size_t quads_of(const Variant& mesh) { return host::Dictionary(mesh)["vertices"].packed_size() / 4; }

}  // namespace

int main(int argc, char** argv) {
    const std::string library = argc > 1 ? argv[1] : CORVANE_LIB_PATH;
    host::Engine engine;
    if (!engine.load(library)) {
        std::fprintf(stderr, "corvane_demo: could not load %s\n", library.c_str());
        for (const std::string& m : engine.messages()) std::fprintf(stderr, "  %s\n", m.c_str());
        return 1;
    }
    engine.initialize_levels(host::abi::LEVEL_SCENE);
    // Collects failures that should not stop the run: the summary is still printed and the checks
    // after unload still happen. Failures that leave nothing to go on with return 1 at once.
    int status = 0;
    {
        // Lives in this inner block so that the handle is gone before the engine is unloaded and
        // asked for leaks below.
        host::Object world = engine.create("CorvaneWorld");
        if (!world) {
            std::fprintf(stderr, "corvane_demo: the engine could not create a CorvaneWorld\n");
            return 1;
        }
        auto I = [](int64_t v) { return Variant::from_int(v); };

        // 1. A seeded cave.
        Clock::time_point t = Clock::now();
        const bool generated =
            call(engine, world, "generate_cave_map", {Variant::from_bool(INCLUDE_LAVA), I(ORE_FACTOR), I(SEED)}).as_bool();
        const double generate_ms = ms_since(t);
        if (!generated) {
            std::fprintf(stderr, "corvane_demo: generate_cave_map returned false\n");
            return 1;
        }

        // Interior cells by type, read one by one through pointer calls.
        t = Clock::now();
        std::array<uint64_t, 256> by_type{};
        int64_t xyz[3];
        // Points at the elements of xyz, which are also the loop counters, so each step of the
        // loops changes the arguments without rebuilding this array.
        const void* args[3] = {&xyz[0], &xyz[1], &xyz[2]};
        // Coordinates 1 to 62 leave out the outermost layer of the 64-cell grid, which gives 62 *
        // 62 * 62 = 238328 cells.
        for (xyz[0] = 1; xyz[0] <= 62; ++xyz[0])
            for (xyz[1] = 1; xyz[1] <= 62; ++xyz[1])
                for (xyz[2] = 1; xyz[2] <= 62; ++xyz[2]) {
                    int64_t type = 0;
                    engine.ptrcall_raw(world, "block_at", args, &type);
                    // The cast keeps the index within the 256 counters whatever the call returns;
                    // a result of -1 would be counted under 255.
                    ++by_type[static_cast<uint8_t>(type)];
                }
        const double count_ms = ms_since(t);
        const int64_t lava_before = call(engine, world, "lava_count").as_int();

        // 2. Lava steps.
        t = Clock::now();
        for (int step = 0; step < LAVA_STEPS; ++step) call(engine, world, "do_lava_stuff");
        const double lava_ms = ms_since(t);
        const int64_t lava_after = call(engine, world, "lava_count").as_int();

        // 3. Dirty regions, one mesh job each.
        t = Clock::now();
        // Taken after the lava steps, so the jobs started from this list mesh the grid as those
        // steps left it.
        const std::vector<int32_t> dirty = call(engine, world, "take_dirty_regions").as_int32s();
        std::vector<int64_t> ids;
        // Only the number of ids is used later: the loop below expects results numbered 1 to
        // ids.size(), in any order, which relies on this world having started no job before.
        for (int32_t region : dirty) ids.push_back(call(engine, world, "start_region_mesh_job", {I(region), I(TEAM)}).as_int());
        const double start_ms = ms_since(t);

        // 4. Results until every started job has come back, polling with short sleeps.
        t = Clock::now();
        size_t taken = 0, render_quads = 0, collision_quads = 0, polls = 0;
        // One slot more than there are jobs, because ids start at 1: 64 jobs need indices 1 to 64,
        // and slot 0 stays unused.
        std::vector<bool> seen(ids.size() + 1, false);
        while (taken < ids.size()) {
            host::Dictionary result(call(engine, world, "take_region_mesh_job_result"));
            // An empty dictionary means that no result is ready yet, not that the call failed.
            if (result.empty()) {
                ++polls;
                // The limit of 120 seconds runs from the start of this phase, not from the last
                // result, and is tested only when a poll comes back empty.
                if (ms_since(t) > 120000.0) {
                    std::fprintf(stderr, "corvane_demo: %zu of %zu job results never came back\n", ids.size() - taken,
                                 ids.size());
                    return 1;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const int64_t id = result["job_id"].as_int();
            // The range tests must come before seen[id], as they keep the index inside the vector.
            // A repeated or unknown id marks the run as failed but does not count as taken, so the
            // loop goes on waiting for the real ones.
            if (id < 1 || id > static_cast<int64_t>(ids.size()) || seen[id]) {
                std::fprintf(stderr, "corvane_demo: unexpected job result %lld\n", static_cast<long long>(id));
                status = 1;
                continue;
            }
            seen[id] = true;
            ++taken;
            render_quads += quads_of(result["render"]);
            collision_quads += quads_of(result["collision"]);
        }
        const double take_ms = ms_since(t);
        // One take beyond the expected number: a result here means that more came back than jobs
        // were started, which fails the run once the summary is out.
        const bool drained = host::Dictionary(call(engine, world, "take_region_mesh_job_result")).empty();

        std::printf("corvane_demo: cave (lava %s, ore factor %lld, seed %lld)\n", INCLUDE_LAVA ? "on" : "off",
                    static_cast<long long>(ORE_FACTOR), static_cast<long long>(SEED));
        std::printf("interior cells by type:\n");
        for (int type = 0; type < 256; ++type) {
            if (by_type[type] == 0) continue;
            // Values from KNOWN_TYPES upwards have no name and are printed as plain byte numbers.
            if (type < KNOWN_TYPES) std::printf("  %-15s %7llu\n", BLOCK_NAMES[type], static_cast<unsigned long long>(by_type[type]));
            else std::printf("  byte %-10d %7llu\n", type, static_cast<unsigned long long>(by_type[type]));
        }
        std::printf("lava cells: %lld after generation, %lld after %d lava steps\n", static_cast<long long>(lava_before),
                    static_cast<long long>(lava_after), LAVA_STEPS);
        std::printf("mesh jobs: %zu dirty regions, %zu results taken, queue %s\n", dirty.size(), taken,
                    drained ? "empty" : "NOT empty");
        std::printf("quads: render %zu, collision (team %lld) %zu\n", render_quads, static_cast<long long>(TEAM),
                    collision_quads);
        std::printf("time: generate %.1f ms, read cells %.1f ms, lava steps %.1f ms, start jobs %.2f ms, "
                    "take results %.1f ms (%zu empty polls)\n",
                    generate_ms, count_ms, lava_ms, start_ms, take_ms, polls);
        if (!drained) status = 1;
    }
    // Copied before the unload, so the list covers loading and the calls above. Leaks are read
    // only after it, when whatever is still held counts as left over.
    const std::vector<host::ErrorRecord> errors = engine.errors();
    engine.unload();
    for (const host::ErrorRecord& e : errors) std::fprintf(stderr, "engine error: %s\n", e.text().c_str());
    const host::LeakReport leaks = engine.leaks();
    if (!leaks.clean()) std::fprintf(stderr, "engine values left: %s\n", leaks.text().c_str());
    if (!engine.faults().empty()) std::fprintf(stderr, "engine saw %zu faults\n", engine.faults().size());
    return status != 0 || !errors.empty() || !leaks.clean() || !engine.faults().empty() ? 1 : 0;
}
