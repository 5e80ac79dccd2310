#include "jobs/mesh_jobs.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace corvane {

void MeshJobQueue::push(MeshJobResult&& result) noexcept {
    std::lock_guard lock(mutex_);
    if (broken_) return;  // the caller frees the result after the lock is released
    try {
        results_.push_back(std::move(result));
    } catch (const std::bad_alloc&) {
        // push_back left the result untouched; it is freed by the caller outside the lock.
        broken_ = true;
    }
}

std::optional<MeshJobResult> MeshJobQueue::take() noexcept {
    std::lock_guard lock(mutex_);
    if (broken_ || results_.empty()) return std::nullopt;
    std::optional<MeshJobResult> front(std::move(results_.front()));
    results_.pop_front();
    return front;
}

void run_mesh_job(MeshJob job) {
    // Own the job here so that the copy and the handle are released before this returns,
    // whatever the caller does with the moved-from parameter.
    MeshJob owned = std::move(job);
    MeshJobResult result{
        owned.world.build_region_debug_mesh(owned.region),
        owned.world.build_region_collision_mesh(owned.region, owned.player_team),
        owned.job_id,
        owned.region,
    };
    if (owned.mesh_job_results) owned.mesh_job_results->push(std::move(result));
}

namespace {

// Running jobs, so that the library can wait for them before it is unloaded. The counter is
// raised before a thread is started and lowered as the thread's last action, under the mutex,
// with the notification still under it: a waiter cannot return while the job thread is still
// inside the condition variable. What remains after the unlock is the return path of the thread
// (a few instructions of this library and the thread facility's cleanup of a moved-from job).
std::atomic<std::size_t> running_jobs{0};
std::mutex running_mutex;
std::condition_variable running_ended;

void end_running_job() {
    std::lock_guard lock(running_mutex);
    running_jobs.fetch_sub(1);
    running_ended.notify_all();
}

void mesh_job_thread_main(MeshJob&& job) {
    try {
        run_mesh_job(std::move(job));
    } catch (const std::bad_alloc&) {
        // Out of memory while meshing: nobody is there to report to, the result is lost.
    }
    end_running_job();
}

void start_std_thread(MeshJob&& job) { std::thread(mesh_job_thread_main, std::move(job)).detach(); }

std::atomic<MeshJobThreadStarter> thread_starter{start_std_thread};

}  // namespace

void start_mesh_job(const World& world, std::shared_ptr<MeshJobQueue> queue, int64_t job_id, int32_t region,
                    int32_t player_team) {
    std::optional<std::error_code> spawn_error;
    std::exception_ptr other_error;
    {
        MeshJob job{world, std::move(queue), job_id, region, player_team};
        running_jobs.fetch_add(1);
        try {
            thread_starter.load()(std::move(job));
            return;
        } catch (const std::system_error& error) {
            spawn_error = error.code();
        } catch (...) {
            other_error = std::current_exception();
        }
    }
    // The job (its world copy and its queue handle) is released before the error goes out.
    end_running_job();
    if (other_error) std::rethrow_exception(other_error);
    throw std::runtime_error("failed to spawn thread: os error " + std::to_string(spawn_error->value()) + ": " +
                             spawn_error->message());
}

void wait_for_running_mesh_jobs() {
    std::unique_lock lock(running_mutex);
    running_ended.wait(lock, [] { return running_jobs.load() == 0; });
}

std::size_t running_mesh_job_count() { return running_jobs.load(); }

MeshJobThreadStarter set_mesh_job_thread_starter_for_testing(MeshJobThreadStarter starter) {
    return thread_starter.exchange(starter);
}

}  // namespace corvane
