// start_region_mesh_job and take_region_mesh_job_result: ids, the result dictionary, results
// equal to the direct builders on the cells of the start call, instance lifetime, spawn failure.
#include "lib_support.h"

#include "world/world.h"

#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <set>

namespace libtest {
namespace {

// Exercises the background mesh jobs: a start call returns an id, and a later take call hands over
// one finished result, or an empty dictionary if none is ready. Results can arrive in any order,
// so the tests match them to their requests by job_id. The expected meshes come from the direct
// builders, either on the same instance or on a plain corvane::World that was given the same
// cells. The last part makes thread creation fail in a child process and checks that the instance
// recovers.
const KeyTypes JOB_KEYS = {
    {"job_id", gd::INT}, {"region", gd::INT}, {"render", gd::DICTIONARY}, {"collision", gd::DICTIONARY}};

// Keeps a reference world beside the instance under test. Cells loaded through load() reach both,
// but a later set_block on the instance does not reach the reference.
class MeshJobs : public FamilyTest {
protected:
    // Returns -1 if the method gave no integer, which stays distinct from 0, the answer for a
    // rejected region, and from real ids, which start at 1.
    int64_t start(int64_t region, int64_t team) {
        Variant id = call()("start_region_mesh_job", {I(region), I(team)});
        EXPECT_EQ(id.type(), gd::INT);
        return id.type() == gd::INT ? id.as_int() : -1;
    }
    // This takes a result and does not just peek: one that was waiting is lost to the test. Call
    // it only once the expected results have been collected.
    bool nothing_waiting() { return call()("take_region_mesh_job_result").as_dictionary().empty(); }
    // A failed ASSERT leaves only this helper. The calling test carries on, with the failure
    // recorded.
    void load(const std::vector<uint8_t>& cells) {
        ASSERT_TRUE(expected.load_blocks(cells));
        ASSERT_TRUE(call()("load_blocks", {Variant::from_bytes(cells)}).as_bool());
    }
    corvane::World expected;
};

TEST_P(MeshJobs, IdsCountFromOneAndRejectedRegionsUseNone) {
    EXPECT_TRUE(nothing_waiting()) << "a fresh instance has no result";
    EXPECT_EQ(start(0, 1), 1);
    EXPECT_EQ(start(64, 1), 0);
    EXPECT_EQ(start(1, 2), 2);
    EXPECT_EQ(start(-1, 1), 0);
    EXPECT_EQ(start(-2147483648LL, 1), 0);
    EXPECT_EQ(start(63, 1), 3);
    // Keyed by id because the order in which threads finish is not fixed. The rejected starts must
    // leave no gap: regions 0, 1 and 63 get ids 1, 2 and 3.
    std::map<int64_t, int64_t> region_of_id;
    for (const Dictionary& r : take_job_results(call(), 3)) {
        expect_layout(r.variant(), JOB_KEYS);
        EXPECT_TRUE(region_of_id.emplace(r["job_id"].as_int(), r["region"].as_int()).second) << "taken twice";
    }
    EXPECT_EQ(region_of_id, (std::map<int64_t, int64_t>{{1, 0}, {2, 1}, {3, 63}}));
    EXPECT_TRUE(nothing_waiting());
    // Taking results does not restart the numbering, so the next id is 4.
    EXPECT_EQ(start(2, 1), 4);
    take_job_results(call(), 1);
    EXPECT_TRUE(nothing_waiting());
}

TEST_P(MeshJobs, ResultHoldsTheMeshesOfTheCellsAtTheStartCall) {
    load(mixed_cells(3));
    // Built before the start call, these meshes record the cells that the job has to work from.
    const Variant render_then = call()("build_region_debug_mesh", {I(5)});
    const Variant collision_then = call()("build_region_collision_mesh", {I(5), I(1)});
    const int64_t lava_then = call()("lava_count").as_int();

    const int64_t id = start(5, 1);
    EXPECT_EQ(id, 1);
    // Starting changed nothing: the dirty regions of the load are still all there.
    EXPECT_EQ(call()("lava_count").as_int(), lava_then);
    EXPECT_EQ(call()("take_dirty_regions").as_int32s(), all_regions());
    // Later changes of region 5 (x and y 16..31, z 0..15) do not reach the running job.
    for (int x = 17; x < 31; ++x) call()("set_block", {I(x), I(20), I(2), I(x % 2 == 0 ? 0 : 19)});
    // The edits must really alter this region's mesh. Otherwise a job that read the cells too late
    // would give the same result and go unnoticed.
    ASSERT_NE(call()("build_region_debug_mesh", {I(5)}), render_then);

    std::vector<Dictionary> results = take_job_results(call(), 1);
    ASSERT_EQ(results.size(), 1u);
    const Dictionary& r = results[0];
    expect_layout(r.variant(), JOB_KEYS);
    EXPECT_EQ(r["job_id"].as_int(), id);
    EXPECT_EQ(r["region"].as_int(), 5);
    EXPECT_EQ(r["render"], render_then);
    EXPECT_EQ(r["collision"], collision_then);
    // The reference world never received the edits above, so it still holds the cells of the start
    // call.
    expect_mesh(r["render"], expected.build_region_debug_mesh(5));
    expect_mesh(r["collision"], expected.build_region_collision_mesh(5, 1));
    EXPECT_TRUE(nothing_waiting());
}

TEST_P(MeshJobs, AnyTeamIsAcceptedAndOthersPassNoGate) {
    load(mixed_cells(5));  // gates of both teams in every region
    const int64_t teams[] = {0, 3, 1, 2, -7};
    std::map<int64_t, int64_t> team_of_id;
    for (int64_t team : teams) team_of_id[start(9, team)] = team;
    for (const Dictionary& r : take_job_results(call(), std::size(teams))) {
        // at() throws for an id that was not handed out, where operator[] would quietly add an
        // entry with team 0.
        const int64_t team = team_of_id.at(r["job_id"].as_int());
        SCOPED_TRACE("team " + std::to_string(team));
        expect_mesh(r["collision"], expected.build_region_collision_mesh(9, static_cast<int32_t>(team)));
        expect_mesh(r["render"], expected.build_region_debug_mesh(9));
    }
    // Shows that the gates in this region make a difference to the collision mesh. If teams 0 and
    // 1 gave equal meshes, the comparisons above could not detect a wrong team.
    ASSERT_NE(expected.build_region_collision_mesh(9, 0), expected.build_region_collision_mesh(9, 1));
}

TEST_P(MeshJobs, ManyJobsAllRunAndEachResultComesBackOnce) {
    load(mixed_cells(9));
    std::map<int32_t, Variant> render;
    for (int32_t region = 0; region < 64; ++region) render[region] = call()("build_region_debug_mesh", {I(region)});
    // Three rounds over the 64 regions, so several jobs can be in flight for the same region.
    constexpr int JOBS = 192;
    for (int i = 0; i < JOBS; ++i) ASSERT_EQ(start(i % 64, 1 + i % 2), i + 1);
    std::set<int64_t> ids;
    for (const Dictionary& r : take_job_results(call(), JOBS)) {
        const int64_t id = r["job_id"].as_int();
        EXPECT_TRUE(ids.insert(id).second) << "job " << id << " came back twice";
        // Job i gets id i + 1, so the region follows from the id: id 130 was started with i = 129,
        // and 129 % 64 = 1.
        EXPECT_EQ(r["region"].as_int(), (id - 1) % 64);
        EXPECT_EQ(r["render"], render[static_cast<int32_t>((id - 1) % 64)]) << "job " << id;
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(JOBS));
    EXPECT_TRUE(nothing_waiting());
}

// The queue outlives the instance while jobs run; the library waits for them when it unloads,
// and the engine sees no value left behind (checked at the end of every test).
TEST_P(MeshJobs, FreeingTheInstanceWhileJobsRunLosesOnlyTheirResults) {
    load(mixed_cells(13));
    for (int i = 0; i < 64; ++i) start(i, 1);
    // Frees the instance without taking a single result, so jobs may still be queued or running at
    // this point.
    world.reset();
    Object next = engine.create(CLASS);
    Caller other(engine, next, GetParam());
    EXPECT_TRUE(other("take_region_mesh_job_result").as_dictionary().empty()) << "results stay with their queue";
    EXPECT_EQ(other("start_region_mesh_job", {I(0), I(1)}).as_int(), 1) << "ids count per instance";
    // Released before the error check, so that errors from freeing this second instance are seen
    // as well.
    next.reset();
    EXPECT_TRUE(engine.errors().empty()) << ::testing::PrintToString(printed(engine));
}

CORVANE_BOTH_FAMILIES(MeshJobs);

// Ways of making the operating system refuse a new thread in a forked child (no thread may have
// run in the process before, so that no cached thread stack can be reused).
enum class Refusal { ProcessLimit, AddressSpace };

// One test run: the call family to use and the way in which the thread is refused.
struct SpawnCase {
    Family family;
    Refusal refusal;
};

// The parameter here is a SpawnCase and not just a Family, which is why this fixture builds on
// LibraryTest and brings its own parameter interface.
class SpawnFailure : public LibraryTest, public ::testing::WithParamInterface<SpawnCase> {};

// Caps the address space so that the call fits but a thread stack does not.
bool cap_address_space(rlimit& old) {
    FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (!f || std::fscanf(f, "%lu", &pages) != 1) return false;
    std::fclose(f);
    // The old limit goes back to the caller, who has to restore it before threads can start again.
    getrlimit(RLIMIT_AS, &old);
    rlimit capped = old;
    // The first field of statm is the process size in pages, counted here as 4096 bytes, plus 6
    // MiB of headroom: 10000 pages give 40960000 + 6291456 = 47251456 bytes. Only the soft limit
    // is lowered, so it can be raised again without privileges.
    capped.rlim_cur = pages * 4096ul + (6ul << 20);
    return setrlimit(RLIMIT_AS, &capped) == 0;
}

// The failed start is printed once where it was raised, uses up its id, queues nothing, and leaves
// the instance usable.
TEST_P(SpawnFailure, FailedStartIsPrintedOnceAndUsesUpItsId) {
    const SpawnCase c = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (c.refusal == Refusal::AddressSpace) GTEST_SKIP() << "an address-space cap does not work under a sanitizer";
#endif
    // Drained before the child starts, so that any dirty region found there must come from the
    // failed start.
    Caller(engine, world, Family::Pointer)("take_dirty_regions");
    // A gtest failure recorded in the child would not reach the parent process, so the child
    // reports through its exit code: 0 for success, 50 for a refusal that could not be set up,
    // other codes for the check that failed.
    int code = host::run_in_child([&] {
        rlimit old{};
        if (c.refusal == Refusal::ProcessLimit ? !deny_new_threads() : !cap_address_space(old)) return 50;
        bool failed = false;
        if (c.family == Family::Variant) {
            host::CallResult r = engine.call(world, "start_region_mesh_job", {I(1), I(1)});
            failed = r.error.error == 1337 && r.error.argument == 0 && r.error.expected == 0 && r.value.is_nil();
        } else {
            // A pointer call returns no error record. The slot is preset to 777, and finding it
            // unchanged is the sign that the call failed.
            failed = engine.ptrcall(world, "start_region_mesh_job", {I(1), I(1)}, I(777)).as_int() == 777;
        }
        // The refusal is lifted before anything is checked, because the second start further down
        // needs a real thread.
        if (c.refusal == Refusal::ProcessLimit ? !allow_new_threads() : setrlimit(RLIMIT_AS, &old) != 0) return 51;
        if (!failed) return 1;
        std::vector<host::ErrorRecord> e = engine.errors();
        if (e.size() != 1) return 2;
        const std::string text = e[0].text();
        std::fprintf(stderr, "printed: %s (in %s)\n", text.c_str(), e[0].function.c_str());
        // The prefix is 24 characters long, so a text of 24 or fewer would lack the reason for the
        // failure.
        if (text.rfind("failed to spawn thread: ", 0) != 0 || text.size() <= 24) return 3;
        if (e[0].function.find("start_region_mesh_job") == std::string::npos) return 4;
        // Cleared so that the last check counts only errors printed after the recovery.
        engine.clear_errors();
        Caller call(engine, world, c.family);
        if (!call("take_region_mesh_job_result").as_dictionary().empty()) return 5;
        if (!call("take_dirty_regions").as_int32s().empty()) return 6;
        // The failed start used up id 1, so the first job that succeeds gets 2.
        if (call("start_region_mesh_job", {I(2), I(1)}).as_int() != 2) return 7;
        std::vector<Dictionary> results = take_job_results(call, 1);
        if (results.size() != 1 || results[0]["job_id"].as_int() != 2 || results[0]["region"].as_int() != 2) return 8;
        if (!call("take_region_mesh_job_result").as_dictionary().empty()) return 9;
        return engine.errors().empty() ? 0 : 10;
    });
    // Only 50 means that the test could not be carried out. A refusal that could not be lifted
    // (51) counts as a failure, as does an error printed after the recovery (10).
    if (code == 50) GTEST_SKIP() << "this system does not let the test refuse new threads";
    EXPECT_EQ(code, 0) << "1: not a failed call, 2: not printed once, 3: wrong text, 4: not printed where raised, "
                          "5: something queued, 6: the world changed, 7: id or guard not recovered, 8/9: results";
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnFailure,
                         ::testing::Values(SpawnCase{Family::Variant, Refusal::ProcessLimit},
                                           SpawnCase{Family::Pointer, Refusal::ProcessLimit},
                                           SpawnCase{Family::Variant, Refusal::AddressSpace}),
                         [](const ::testing::TestParamInfo<SpawnCase>& i) {
                             // The suffix combines both fields because neither is unique alone:
                             // two cases share a family and two share a refusal, while gtest needs
                             // distinct names.
                             return std::string(family_name(i.param.family)) +
                                    (i.param.refusal == Refusal::ProcessLimit ? "_process_limit" : "_address_space");
                         });

}  // namespace
}  // namespace libtest
