#include "jobs/mesh_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "failing_alloc.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A world of random cells of every block type, about half of them empty.
World sample_world(uint32_t seed) {
    std::vector<uint8_t> blocks(CELL_COUNT);
    uint32_t state = seed;
    for (uint8_t& cell : blocks) {
        state = state * 1664525u + 1013904223u;
        const uint32_t r = state >> 24;
        cell = r < 128 ? 0 : static_cast<uint8_t>(r % 22);
    }
    World world;
    EXPECT_TRUE(world.load_blocks(blocks));
    return world;
}

// A result that owns memory, so that a lost or leaked one shows under the address sanitizer.
MeshJobResult result_with_id(int64_t id) {
    MeshJobResult result;
    result.job_id = id;
    result.region = static_cast<int32_t>(id % 64);
    result.render.indices.assign(6, static_cast<int32_t>(id));
    result.collision.vertices.resize(4);
    return result;
}

std::vector<MeshJobResult> take_all(MeshJobQueue& queue) {
    std::vector<MeshJobResult> results;
    while (std::optional<MeshJobResult> result = queue.take()) results.push_back(std::move(*result));
    return results;
}

std::vector<int64_t> ids_of(const std::vector<MeshJobResult>& results) {
    std::vector<int64_t> ids;
    for (const MeshJobResult& result : results) ids.push_back(result.job_id);
    return ids;
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Test thread starters. They run on the test's main thread only (inside start_mesh_job).
MeshJobThreadStarter real_starter = nullptr;
std::vector<MeshJob> held_jobs;
int spawn_error_code = 0;
bool starter_takes_job = false;

void hold_job(MeshJob&& job) { held_jobs.push_back(std::move(job)); }

void fail_to_start(MeshJob&& job) {
    if (starter_takes_job) {
        MeshJob taken = std::move(job);  // like a thread facility that moved the job in before failing
    }
    throw std::system_error(spawn_error_code, std::generic_category());
}

// Every test leaves no job behind and the real thread starter in place.
class MeshJobsTest : public ::testing::Test {
protected:
    void install_starter(MeshJobThreadStarter starter) { real_starter = set_mesh_job_thread_starter_for_testing(starter); }
    void release_held_job(std::size_t index) { real_starter(std::move(held_jobs.at(index))); }

    void TearDown() override {
        for (std::size_t i = 0; i < held_jobs.size(); ++i) {
            if (held_jobs[i].mesh_job_results) release_held_job(i);
        }
        held_jobs.clear();
        if (real_starter != nullptr) set_mesh_job_thread_starter_for_testing(real_starter);
        real_starter = nullptr;
        wait_for_running_mesh_jobs();
    }
};

TEST(MeshJobQueue, TakesResultsInPushOrderThenNothing) {
    MeshJobQueue queue;
    EXPECT_FALSE(queue.take().has_value());

    for (int64_t id : {3, 1, 2}) queue.push(result_with_id(id));
    std::vector<MeshJobResult> results = take_all(queue);
    EXPECT_EQ(ids_of(results), (std::vector<int64_t>{3, 1, 2}));
    for (const MeshJobResult& result : results) {
        EXPECT_EQ(result.region, result.job_id % 64);
        EXPECT_EQ(result.render.indices, std::vector<int32_t>(6, static_cast<int32_t>(result.job_id)));
        EXPECT_EQ(result.collision.vertices.size(), 4u);
    }

    queue.push(result_with_id(7));
    std::optional<MeshJobResult> again = queue.take();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->job_id, 7);
    EXPECT_FALSE(queue.take().has_value());
}

TEST(MeshJobQueue, FailedAppendBreaksTheQueueForGood) {
    auto queue = std::make_shared<MeshJobQueue>();
    queue->push(result_with_id(1));
    queue->push(result_with_id(2));
    {
        MeshJobResult third = result_with_id(3);
        jobs_test::FailAllocationsOnThisThread out_of_memory;
        queue->push(std::move(third));  // cannot grow: marks the queue broken, returns normally
    }

    // Results queued before the failure are never returned; later ones are discarded.
    EXPECT_FALSE(queue->take().has_value());
    queue->push(result_with_id(4));
    EXPECT_FALSE(queue->take().has_value());

    // Jobs on a broken queue run to their end and leave nothing.
    const World world = sample_world(3);
    for (int64_t id = 5; id < 9; ++id) start_mesh_job(world, queue, id, 5, 1);
    wait_for_running_mesh_jobs();
    EXPECT_FALSE(queue->take().has_value());
    EXPECT_EQ(queue.use_count(), 1);
}

TEST_F(MeshJobsTest, ResultsEqualTheBuildersOnTheWorldAsItWasAtTheStart) {
    World world = sample_world(7);
    const World at_start = world;
    auto queue = std::make_shared<MeshJobQueue>();

    struct Job {
        int32_t region;
        int32_t team;
    };
    std::vector<Job> jobs;
    for (int32_t region : {0, 5, 21, 42, 63}) {
        for (int32_t team : {0, 1, 2, 3}) jobs.push_back({region, team});
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        world = at_start;
        start_mesh_job(world, queue, static_cast<int64_t>(i + 1), jobs[i].region, jobs[i].team);
        world.reset_empty(static_cast<uint8_t>(1 + i % 3));  // changes after the start never reach the job
    }
    wait_for_running_mesh_jobs();
    EXPECT_EQ(queue.use_count(), 1);

    std::vector<MeshJobResult> results = take_all(*queue);
    ASSERT_EQ(results.size(), jobs.size());
    std::sort(results.begin(), results.end(),
              [](const MeshJobResult& a, const MeshJobResult& b) { return a.job_id < b.job_id; });
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE("region " + std::to_string(jobs[i].region) + " team " + std::to_string(jobs[i].team));
        EXPECT_EQ(results[i].job_id, static_cast<int64_t>(i + 1));
        EXPECT_EQ(results[i].region, jobs[i].region);
        EXPECT_FALSE(results[i].render.empty());
        EXPECT_EQ(results[i].render, at_start.build_region_debug_mesh(jobs[i].region));
        EXPECT_EQ(results[i].collision, at_start.build_region_collision_mesh(jobs[i].region, jobs[i].team));
    }
    // The comparison means something only if the changed world meshes differently.
    EXPECT_NE(world.build_region_debug_mesh(5), at_start.build_region_debug_mesh(5));
    EXPECT_NE(at_start.build_region_collision_mesh(5, 1), at_start.build_region_collision_mesh(5, 0));
}

TEST_F(MeshJobsTest, ResultsComeOutInTheOrderTheJobsFinished) {
    const World world = sample_world(11);
    auto queue = std::make_shared<MeshJobQueue>();
    install_starter(hold_job);
    for (int64_t id = 1; id <= 4; ++id) start_mesh_job(world, queue, id, static_cast<int32_t>(9 + id), 2);
    EXPECT_EQ(running_mesh_job_count(), 4u);
    EXPECT_FALSE(queue->take().has_value());

    // Let the held jobs run one at a time: job 3 finishes first, then 1, 4 and 2.
    std::size_t still_held = held_jobs.size();
    for (std::size_t index : {2u, 0u, 3u, 1u}) {
        release_held_job(index);
        --still_held;
        ASSERT_TRUE(eventually([&] { return running_mesh_job_count() == still_held; }));
    }

    std::vector<MeshJobResult> results = take_all(*queue);
    EXPECT_EQ(ids_of(results), (std::vector<int64_t>{3, 1, 4, 2}));
    for (const MeshJobResult& result : results) EXPECT_EQ(result.region, 9 + result.job_id);
}

TEST_F(MeshJobsTest, QueueOutlivesTheHandleOfItsCreator) {
    const World world = sample_world(13);
    auto queue = std::make_shared<MeshJobQueue>();
    std::weak_ptr<MeshJobQueue> watch = queue;
    for (int32_t region = 0; region < 64; ++region) start_mesh_job(world, queue, region + 1, region, 1);
    queue.reset();  // the instance goes away while its jobs run

    wait_for_running_mesh_jobs();
    EXPECT_TRUE(watch.expired());  // freed by the last job, with every result in it
}

TEST_F(MeshJobsTest, FailedSpawnReleasesTheJobAndReportsTheOsError) {
    const World world = sample_world(17);
    auto queue = std::make_shared<MeshJobQueue>();
    install_starter(fail_to_start);

    struct Case {
        int code;
        bool takes_job;
    };
    int64_t id = 1;
    for (Case c : {Case{EAGAIN, true}, Case{ENOMEM, false}, Case{EPERM, true}}) {
        SCOPED_TRACE("error " + std::to_string(c.code));
        spawn_error_code = c.code;
        starter_takes_job = c.takes_job;
        std::string text;
        try {
            start_mesh_job(world, queue, id++, 5, 1);
            ADD_FAILURE() << "start succeeded";
        } catch (const std::runtime_error& error) {
            text = error.what();
        }
        EXPECT_TRUE(text.starts_with("failed to spawn thread: ")) << text;
        EXPECT_EQ(text, "failed to spawn thread: os error " + std::to_string(c.code) + ": " +
                            std::generic_category().message(c.code));
        EXPECT_EQ(queue.use_count(), 1);
        EXPECT_EQ(running_mesh_job_count(), 0u);
        EXPECT_FALSE(queue->take().has_value());
    }

    // Starting works again once threads can be had.
    set_mesh_job_thread_starter_for_testing(real_starter);
    start_mesh_job(world, queue, id, 5, 1);
    wait_for_running_mesh_jobs();
    std::vector<MeshJobResult> results = take_all(*queue);
    EXPECT_EQ(ids_of(results), std::vector<int64_t>{id});
}

TEST_F(MeshJobsTest, WaitReturnsOnlyAfterEveryJobEnded) {
    wait_for_running_mesh_jobs();  // nothing running: returns at once

    const World world = sample_world(19);
    auto queue = std::make_shared<MeshJobQueue>();
    for (int64_t id = 1; id <= 32; ++id) start_mesh_job(world, queue, id, static_cast<int32_t>(id % 64), 1);
    wait_for_running_mesh_jobs();
    EXPECT_EQ(running_mesh_job_count(), 0u);
    EXPECT_EQ(queue.use_count(), 1);  // every job gave its handle back before it counted as ended
    EXPECT_EQ(take_all(*queue).size(), 32u);

    // A job that has not run yet keeps the waiter waiting.
    install_starter(hold_job);
    start_mesh_job(world, queue, 33, 6, 2);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        wait_for_running_mesh_jobs();
        returned = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned.load());
    release_held_job(0);
    waiter.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(queue.use_count(), 1);
    EXPECT_EQ(ids_of(take_all(*queue)), std::vector<int64_t>{33});
}

}  // namespace
}  // namespace corvane
