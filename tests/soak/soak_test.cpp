// Soak test of the background mesh jobs through the stand-in engine: thousands of jobs on
// several instances at once, takes interleaved with starts, instances freed while their jobs
// still run. Every result must come back at most once, with an id its instance handed out,
// and nothing may be left alive at the end (the engine's value accounting here, native memory
// under LeakSanitizer).
//
// CORVANE_SOAK_JOBS sets the number of jobs (default 5000, 2000 under ThreadSanitizer, where
// every thread start is expensive), CORVANE_SOAK_SEED the seed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "corvane_host/engine.h"

namespace {

using host::Engine;
using host::Object;
using host::Variant;
namespace gd = host::abi;

constexpr const char* LIBRARY = CORVANE_LIB_PATH;
constexpr int INSTANCES = 6;
constexpr int MAX_OUTSTANDING = 48;  // jobs started and not yet taken, per instance
#if defined(__SANITIZE_THREAD__)
constexpr uint64_t DEFAULT_JOBS = 2000;
#else
constexpr uint64_t DEFAULT_JOBS = 5000;
#endif

uint64_t env_or(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// Deterministic draws for one seed.
class Random {
public:
    explicit Random(uint64_t seed) : engine_(seed) {}
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }

private:
    std::mt19937_64 engine_;
};

// One CorvaneWorld instance and what the test knows about its jobs.
struct Instance {
    Object obj;
    int64_t last_id = 0;
    std::map<int64_t, int32_t> started;  // id -> region
    std::set<int64_t> taken;
    size_t outstanding() const { return started.size() - taken.size(); }
};

class MeshJobSoak : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.load(LIBRARY, "extension_init", /*fresh_copy=*/true));
        engine.initialize_levels(gd::LEVEL_SCENE);
    }

    host::CallResult call(const Object& obj, const char* method, const std::vector<Variant>& args) {
        host::CallResult r = engine.call(obj, method, args);
        EXPECT_EQ(r.error.error, gd::CALL_OK) << method;
        return r;
    }

    // A sparse world that differs per instance, so that job meshes are neither empty nor huge.
    void fill(const Object& obj, Random& rnd) {
        std::vector<uint8_t> blocks(262144, 0);
        for (size_t i = 0; i < blocks.size(); ++i) {
            const size_t y = (i / 64) % 64;
            if (y < 20) blocks[i] = static_cast<uint8_t>(1 + rnd.below(5));
            else if (rnd.below(64) == 0) blocks[i] = static_cast<uint8_t>(1 + rnd.below(21));
        }
        ASSERT_TRUE(call(obj, "load_blocks", {Variant::from_bytes(blocks)}).value.as_bool());
    }

    void start(Instance& in, Random& rnd) {
        const int32_t region = static_cast<int32_t>(rnd.below(64));
        const int32_t team = static_cast<int32_t>(rnd.below(4));
        const int64_t id = call(in.obj, "start_region_mesh_job", {Variant::from_int(region), Variant::from_int(team)})
                               .value.as_int();
        ASSERT_EQ(id, in.last_id + 1) << "ids are handed out in order, one per accepted job";
        in.last_id = id;
        in.started[id] = region;
        ++jobs_started;
    }

    // Takes one result, if one is waiting; returns whether one came.
    bool take(Instance& in) {
        const host::Dictionary d = call(in.obj, "take_region_mesh_job_result", {}).value.as_dictionary();
        if (d.empty()) return false;
        const int64_t id = d["job_id"].as_int();
        const auto it = in.started.find(id);
        EXPECT_NE(it, in.started.end()) << "job " << id << " was never started on this instance";
        EXPECT_TRUE(in.taken.insert(id).second) << "job " << id << " came back twice";
        if (it != in.started.end()) {
            EXPECT_EQ(d["region"].as_int(), it->second);
        }
        const host::Dictionary render = d["render"].as_dictionary();
        EXPECT_EQ(render["indices"].packed_size() * 2, render["vertices"].packed_size() * 3);
        ++results_taken;
        return true;
    }

    Engine engine;
    uint64_t jobs_started = 0, results_taken = 0, freed_mid_flight = 0, results_dropped = 0;
};

TEST_F(MeshJobSoak, ResultsComeBackAtMostOnceAndFreedInstancesLeakNothing) {
    const uint64_t total = env_or("CORVANE_SOAK_JOBS", DEFAULT_JOBS);
    Random rnd(env_or("CORVANE_SOAK_SEED", 20260101));
    const auto t0 = std::chrono::steady_clock::now();

    std::vector<std::unique_ptr<Instance>> live;
    auto fresh = [&] {
        auto in = std::make_unique<Instance>();
        in->obj = engine.create("CorvaneWorld");
        fill(in->obj, rnd);
        return in;
    };
    for (int i = 0; i < INSTANCES; ++i) live.push_back(fresh());

    while (jobs_started < total) {
        Instance& in = *live[rnd.below(INSTANCES)];
        const uint32_t action = rnd.below(64);
        if (action == 0) {
            // Free an instance, jobs and all, and put a new instance in its place.
            auto& slot = live[rnd.below(INSTANCES)];
            // Jobs started right before the free are still running when it happens.
            for (uint32_t k = rnd.below(4); k > 0 && jobs_started < total; --k) start(*slot, rnd);
            if (slot->outstanding() > 0) ++freed_mid_flight;
            results_dropped += slot->outstanding();
            slot = fresh();
        } else if (action < 3) {
            // Change the world under running jobs.
            call(in.obj, "set_block",
                 {Variant::from_int(1 + rnd.below(62)), Variant::from_int(1 + rnd.below(62)),
                  Variant::from_int(1 + rnd.below(62)), Variant::from_int(rnd.below(22))});
        } else if (action < 30 || in.outstanding() >= MAX_OUTSTANDING) {
            take(in);
        } else {
            start(in, rnd);
        }
        if (HasFatalFailure()) return;
    }

    // Drain half of the instances completely (every job must come back exactly once), and free
    // the other half at once, whatever is still running.
    for (int i = 0; i < INSTANCES; ++i) {
        Instance& in = *live[i];
        if (i % 2 == 1) {
            if (in.outstanding() > 0) ++freed_mid_flight;
            results_dropped += in.outstanding();
            live[i].reset();
            continue;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (in.outstanding() > 0 && std::chrono::steady_clock::now() < deadline) {
            if (!take(in)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(in.outstanding(), 0u) << "every job of a live instance comes back";
        EXPECT_TRUE(call(in.obj, "take_region_mesh_job_result", {}).value.as_dictionary().empty());
    }
    live.clear();

    // Unloading waits for the jobs still running; then nothing may be left.
    engine.unload();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("soak: %llu jobs started, %llu results taken, %llu instances freed with results outstanding "
                "(%llu results dropped), %.1f s\n",
                static_cast<unsigned long long>(jobs_started), static_cast<unsigned long long>(results_taken),
                static_cast<unsigned long long>(freed_mid_flight), static_cast<unsigned long long>(results_dropped),
                seconds);
    EXPECT_GT(freed_mid_flight, 0u);
    EXPECT_TRUE(engine.faults().empty()) << ::testing::PrintToString(engine.faults());
    const host::LeakReport leaks = engine.leaks();
    EXPECT_TRUE(leaks.clean()) << leaks.text();
    EXPECT_TRUE(engine.errors().empty());
}

}  // namespace
