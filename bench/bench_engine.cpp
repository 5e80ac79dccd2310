// The library as the engine sees it, loaded into the stand-in engine: the conversion of a full
// render mesh into its dictionary against a plain copy of the same bytes, the main thread's cost
// of starting a mesh job, the whole call cycle for all 64 regions through jobs, and both call
// families of a cheap method. Calls go straight to the registered entry points, so the figures
// hold the library's own work and the engine functions it calls, not the stand-in's wrappers.
//
// The conversion is also measured on its own: the mesh dictionary code is compiled into this
// program and bound to the same stand-in engine, so that one mesh can be converted repeatedly
// without a mesh job or the mesher around it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "binding/interface.h"
#include "binding/main_thread.h"
#include "corvane_host/engine.h"
#include "lib/mesh_dictionary.h"
#include "world/world.h"

namespace {

using Clock = std::chrono::steady_clock;
using host::Variant;

constexpr int CELLS = 262144;
constexpr int GATE_REGION = 21;  // x, y and z 16..31: all interior

// One engine with the library loaded and one CorvaneWorld instance, for the whole program.
struct Session {
    host::Engine engine;
    host::Object world;
    void* instance = nullptr;
};
Session* g_session = nullptr;

const host::MethodRecord& method(const char* name) { return g_session->engine.method("CorvaneWorld", name); }

// Pointer call with native arguments into a native result slot.
void ptrcall(const host::MethodRecord& m, const void* const* args, void* result) {
    m.ptrcall_func(m.userdata, g_session->instance, args, result);
}

Variant call(const char* name, const std::vector<Variant>& args = {}) {
    host::CallResult r = g_session->engine.call(g_session->world, name, args);
    if (!r.ok()) {
        std::fprintf(stderr, "bench_engine: %s failed\n", name);
        std::exit(1);
    }
    return r.value;
}

// Checkerboard of Team1Gate cells in one region, everything else Empty: every gate shows all six
// faces in the render mesh (the largest a region's render mesh gets), while the collision mesh
// of team 1, which passes its own gates, is empty.
std::vector<uint8_t> gate_checkerboard() {
    std::vector<uint8_t> cells(CELLS, 0);
    for (int z = 16; z < 32; ++z)
        for (int y = 16; y < 32; ++y)
            for (int x = 16; x < 32; ++x)
                if ((x + y + z) % 2 == 0) cells[x + 64 * y + 4096 * z] = 20;
    return cells;
}

void load_gate_checkerboard() {
    call("load_blocks", {Variant::from_bytes(gate_checkerboard())});
    call("take_dirty_regions");
}

void load_cave() {
    call("generate_cave_map", {Variant::from_bool(true), Variant::from_int(2), Variant::from_int(1)});
    call("take_dirty_regions");
}

// The same full render mesh, made by the world directly.
corvane::MeshData full_render_mesh() {
    corvane::World w;
    w.load_blocks(gate_checkerboard());
    return w.build_region_debug_mesh(GATE_REGION);
}

// Bytes of each of the seven lists of a mesh, in dictionary order.
std::vector<size_t> list_bytes(const corvane::MeshData& m) {
    return {m.vertices.size() * 12, m.normals.size() * 12,      m.uvs.size() * 8,        m.colors.size() * 16,
            m.shade_colors.size() * 16, m.texture_ids.size() * 4, m.indices.size() * 4};
}

size_t total(const std::vector<size_t>& v) {
    size_t n = 0;
    for (size_t b : v) n += b;
    return n;
}

void set_mesh_counters(benchmark::State& state, const corvane::MeshData& mesh) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total(list_bytes(mesh))));
    state.counters["quads"] = static_cast<double>(mesh.quad_count());
}

// mesh_to_dictionary alone: a fresh copy of the mesh per iteration (untimed) is consumed by it;
// the dictionary is dropped untimed too.
void BM_MeshToDictionary_FullRenderMesh(benchmark::State& state) {
    const corvane::MeshData mesh = full_render_mesh();
    for (auto _ : state) {
        corvane::MeshData copy = mesh;
        const Clock::time_point t = Clock::now();
        const corvane::binding::Dictionary d = corvane_core::mesh_to_dictionary(std::move(copy));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t).count());
        benchmark::DoNotOptimize(d.ptr());
    }
    set_mesh_counters(state, mesh);
}
BENCHMARK(BM_MeshToDictionary_FullRenderMesh)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A take of a finished job: converts its full render mesh (and its empty collision mesh) into
// dictionaries. Timed per take; the start of each job and the wait for it are not.
void BM_TakeJobResult_FullRenderMesh(benchmark::State& state) {
    load_gate_checkerboard();
    const host::MethodRecord& start = method("start_region_mesh_job");
    const host::MethodRecord& take = method("take_region_mesh_job_result");
    int64_t region = GATE_REGION, team = 1, id = 0;
    const void* start_args[2] = {&region, &team};
    for (auto _ : state) {
        ptrcall(start, start_args, &id);
        for (;;) {
            Variant slot = Variant::default_of(host::abi::DICTIONARY);
            const Clock::time_point t = Clock::now();
            ptrcall(take, nullptr, slot.value_ptr());
            const Clock::time_point end = Clock::now();
            if (!host::Dictionary(slot).empty()) {
                state.SetIterationTime(std::chrono::duration<double>(end - t).count());
                break;
            }
            std::this_thread::yield();
        }
    }
    set_mesh_counters(state, full_render_mesh());
}
BENCHMARK(BM_TakeJobResult_FullRenderMesh)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same mesh through build_region_debug_mesh: the region mesher plus the conversion.
void BM_BuildRegionDebugMesh_FullRenderMesh(benchmark::State& state) {
    load_gate_checkerboard();
    const host::MethodRecord& build = method("build_region_debug_mesh");
    int64_t region = GATE_REGION;
    const void* args[1] = {&region};
    Variant slot = Variant::default_of(host::abi::DICTIONARY);
    for (auto _ : state) ptrcall(build, args, slot.value_ptr());
    set_mesh_counters(state, full_render_mesh());
}
BENCHMARK(BM_BuildRegionDebugMesh_FullRenderMesh)->Unit(benchmark::kMicrosecond);

// Baselines, one plain memcpy per list of the same sizes. Arg 0: into buffers that exist already.
// Arg 1: the conversion's memory pattern without the engine: a fresh copy of the source lists per
// iteration (untimed), then, timed, seven new buffers, one memcpy into each and the source lists
// freed; the new buffers are freed untimed. Arg 2: the same with each new buffer zero-filled
// first, as the stand-in engine's resize does. Args 1 and 2 pay what the allocator and the
// operating system charge for new memory (on this machine, page faults), as the conversion does.
void BM_Memcpy_FullRenderMeshBytes(benchmark::State& state) {
    const corvane::MeshData mesh = full_render_mesh();
    const std::vector<size_t> sizes = list_bytes(mesh);
    std::vector<std::vector<unsigned char>> from, to;
    for (size_t n : sizes) {
        from.emplace_back(n, 1);
        to.emplace_back(n, 0);
    }
    const bool like_conversion = state.range(0) != 0;
    const bool zero_fill = state.range(0) == 2;
    for (auto _ : state) {
        if (!like_conversion) {
            for (size_t i = 0; i < sizes.size(); ++i) std::memcpy(to[i].data(), from[i].data(), sizes[i]);
            benchmark::ClobberMemory();
            continue;
        }
        std::vector<std::vector<unsigned char>> source = from;
        std::vector<std::unique_ptr<unsigned char[]>> copies;
        copies.reserve(sizes.size());
        const Clock::time_point t = Clock::now();
        for (size_t i = 0; i < sizes.size(); ++i) {
            copies.emplace_back(new unsigned char[sizes[i]]);
            if (zero_fill) std::memset(copies.back().get(), 0, sizes[i]);
            std::memcpy(copies.back().get(), source[i].data(), sizes[i]);
            std::vector<unsigned char>().swap(source[i]);
        }
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t).count());
    }
    state.SetLabel(!like_conversion ? "into existing buffers"
                   : zero_fill      ? "new zero-filled buffers, sources freed"
                                    : "new buffers, sources freed");
    set_mesh_counters(state, mesh);
}
BENCHMARK(BM_Memcpy_FullRenderMeshBytes)->Unit(benchmark::kMicrosecond)->Arg(0);
BENCHMARK(BM_Memcpy_FullRenderMeshBytes)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(2)->UseManualTime();

// Waits for and takes every result still due, untimed.
void drain(int64_t due) {
    for (int64_t taken = 0; taken < due;) {
        if (host::Dictionary(call("take_region_mesh_job_result")).empty()) std::this_thread::yield();
        else ++taken;
    }
}

// The start call alone, on the main thread: the world copy and the thread start. Results are
// taken, untimed, every 64 starts.
void BM_StartRegionMeshJob(benchmark::State& state) {
    load_cave();
    const host::MethodRecord& start = method("start_region_mesh_job");
    int64_t region = 0, team = 1, id = 0, due = 0;
    const void* args[2] = {&region, &team};
    for (auto _ : state) {
        region = due % 64;
        const Clock::time_point t = Clock::now();
        ptrcall(start, args, &id);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t).count());
        if (++due == 64) {
            drain(due);
            due = 0;
        }
    }
    drain(due);
}
BENCHMARK(BM_StartRegionMeshJob)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The call cycle of a game script for a whole cave: all 64 regions through jobs (start each,
// take every result, polling), against the same meshes built at once on the main thread.
void BM_CycleAllRegions_Jobs(benchmark::State& state) {
    load_cave();
    const host::MethodRecord& start = method("start_region_mesh_job");
    const host::MethodRecord& take = method("take_region_mesh_job_result");
    int64_t region = 0, team = 1, id = 0;
    const void* args[2] = {&region, &team};
    for (auto _ : state) {
        for (region = 0; region < 64; ++region) ptrcall(start, args, &id);
        for (int taken = 0; taken < 64;) {
            Variant slot = Variant::default_of(host::abi::DICTIONARY);
            ptrcall(take, nullptr, slot.value_ptr());
            if (host::Dictionary(slot).empty()) std::this_thread::yield();
            else ++taken;
        }
    }
    state.counters["threads"] = static_cast<double>(std::thread::hardware_concurrency());
}
BENCHMARK(BM_CycleAllRegions_Jobs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CycleAllRegions_AtOnce(benchmark::State& state) {
    load_cave();
    const host::MethodRecord& render = method("build_region_debug_mesh");
    const host::MethodRecord& collision = method("build_region_collision_mesh");
    int64_t region = 0, team = 1;
    const void* args[2] = {&region, &team};
    Variant a = Variant::default_of(host::abi::DICTIONARY), b = Variant::default_of(host::abi::DICTIONARY);
    for (auto _ : state) {
        for (region = 0; region < 64; ++region) {
            ptrcall(render, args, a.value_ptr());
            ptrcall(collision, args, b.value_ptr());
        }
    }
}
BENCHMARK(BM_CycleAllRegions_AtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// block_at through both call families, straight into the registered entry points.
void BM_BlockAt_VariantCall(benchmark::State& state) {
    load_cave();
    const host::MethodRecord& m = method("block_at");
    const Variant x = Variant::from_int(30), y = Variant::from_int(40), z = Variant::from_int(20);
    const void* args[3] = {x.raw(), y.raw(), z.raw()};
    Variant result;
    host::abi::CallError error{};
    for (auto _ : state) {
        m.call_func(m.userdata, g_session->instance, args, 3, result.raw(), &error);
        benchmark::DoNotOptimize(result.raw());
    }
    if (error.error != 0) state.SkipWithError("block_at failed");
}
BENCHMARK(BM_BlockAt_VariantCall);

void BM_BlockAt_PointerCall(benchmark::State& state) {
    load_cave();
    const host::MethodRecord& m = method("block_at");
    int64_t x = 30, y = 40, z = 20, cell = 0;
    const void* args[3] = {&x, &y, &z};
    for (auto _ : state) {
        ptrcall(m, args, &cell);
        benchmark::DoNotOptimize(cell);
    }
}
BENCHMARK(BM_BlockAt_PointerCall);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    auto session = std::make_unique<Session>();
    g_session = session.get();
    const char* library = std::getenv("CORVANE_LIBRARY") ? std::getenv("CORVANE_LIBRARY") : CORVANE_LIB_PATH;
    if (!session->engine.load(library)) {
        std::fprintf(stderr, "bench_engine: could not load %s\n", library);
        return 1;
    }
    session->engine.initialize_levels(host::abi::LEVEL_SCENE);
    session->world = session->engine.create("CorvaneWorld");
    session->instance = session->world.instance();
    // The conversion code compiled into this program talks to the same engine.
    if (!corvane::binding::initialize_interface(host::Engine::get_proc_address(), session->engine.library_handle())
             .empty()) {
        std::fprintf(stderr, "bench_engine: the engine lacks interface functions\n");
        return 1;
    }
    corvane::binding::set_main_thread();
    benchmark::RunSpecifiedBenchmarks();
    corvane::binding::shutdown_interface();
    benchmark::Shutdown();
    const size_t errors = session->engine.errors().size();
    session->world.reset();
    session->engine.unload();
    if (errors != 0 || !session->engine.leaks().clean() || !session->engine.faults().empty()) {
        std::fprintf(stderr, "bench_engine: %zu engine errors, leaks: %s, %zu faults\n", errors,
                     session->engine.leaks().text().c_str(), session->engine.faults().size());
        return 1;
    }
    return 0;
}
