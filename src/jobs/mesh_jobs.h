#pragma once
// Background region mesh jobs: each job meshes one region of its own world copy on a detached
// thread and appends the result to a queue shared with the instance that started it. Engine-free:
// the job threads work on plain data only, the caller turns results into engine values.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "world/mesh_data.h"
#include "world/world.h"

namespace corvane {

// What a finished job leaves in the queue.
struct MeshJobResult {
    MeshData render;
    MeshData collision;
    int64_t job_id = 0;
    int32_t region = 0;
};

// First-in, first-out queue of finished results under one mutex. The lock is held for a single
// append or removal only. When an append fails (the queue cannot grow) the queue is marked broken
// for good: from then on every push discards its result and every take returns nothing; results
// still inside are freed with the queue.
class MeshJobQueue {
public:
    // Appends at the back, or discards the result when the queue is broken. Never throws.
    void push(MeshJobResult&& result) noexcept;
    // Removes and returns the front result; nothing when the queue is empty or broken.
    std::optional<MeshJobResult> take() noexcept;

private:
    std::mutex mutex_;
    std::deque<MeshJobResult> results_;
    bool broken_ = false;
};

// What one job thread owns from its start to its end.
struct MeshJob {
    World world;
    std::shared_ptr<MeshJobQueue> mesh_job_results;
    int64_t job_id = 0;
    int32_t region = 0;
    int32_t player_team = 0;
};

// Body of a job: builds the render mesh, then the collision mesh on the job's world copy, appends
// one result to the job's queue and frees the copy and the queue handle before returning.
void run_mesh_job(MeshJob job);

// Copies world, takes one more handle on queue and runs the job on a new detached thread.
// The caller checks the region and allocates the id. Throws std::runtime_error
// "failed to spawn thread: os error <code>: <message>" when the thread cannot be started;
// the job is released by then and nothing is queued.
void start_mesh_job(const World& world, std::shared_ptr<MeshJobQueue> queue, int64_t job_id, int32_t region,
                    int32_t player_team);

// Blocks until every job thread started by start_mesh_job has released everything it owns.
// Called by the library's last deinitialization step so that no job thread outlives the library.
void wait_for_running_mesh_jobs();

// Number of job threads started and not yet ended.
std::size_t running_mesh_job_count();

// Starts a detached thread that runs the given job, or throws std::system_error. The default starts
// a std::thread; only tests replace it, to make starting fail or to hold jobs back. A replacement
// either throws or hands the job, now or later, to the starter it replaced: the job is counted as
// running from before the starter is called until its thread ends.
using MeshJobThreadStarter = void (*)(MeshJob&& job);

// Installs a thread starter and returns the one it replaces. For tests only; call it while no job
// is being started.
MeshJobThreadStarter set_mesh_job_thread_starter_for_testing(MeshJobThreadStarter starter);

}  // namespace corvane
