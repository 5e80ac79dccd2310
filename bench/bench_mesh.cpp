// Region meshes on a varied cave world: render and collision meshes of one typical region and of
// all 64, against a baseline that appends as many quads to the seven lists with no face logic.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "world/world.h"

namespace corvane {
namespace {

// Small fixed generator, so that the world is the same on every machine and library.
struct Lcg {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

void fill_ball(World& w, int cx, int cy, int cz, int radius, uint8_t value, bool only_solid) {
    for (int z = cz - radius; z <= cz + radius; ++z)
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x) {
                const int dx = x - cx, dy = y - cy, dz = z - cz;
                if (!in_grid(x) || !in_grid(y) || !in_grid(z) || dx * dx + dy * dy + dz * dz > radius * radius)
                    continue;
                uint8_t& cell = w.block_grid[cell_index(x, y, z)];
                if (!only_solid || cell != Empty) cell = value;
            }
}

// Soil with scattered ore, gold, rock balls and gates, cut by winding caves with lava pools on
// their floors under basalt crusts.
World cave_world() {
    World w;
    w.reset_empty(Soil);
    Lcg rng{20240611};
    for (int i = 0; i < 40; ++i)
        fill_ball(w, rng.below(64), rng.below(64), rng.below(64), 2 + rng.below(4), Rock, true);
    for (int i = 0; i < 300; ++i) fill_ball(w, rng.below(64), rng.below(64), rng.below(64), rng.below(2), Ore, true);
    for (int i = 0; i < 60; ++i) fill_ball(w, rng.below(64), rng.below(64), rng.below(64), rng.below(2), Gold, true);
    for (int walker = 0; walker < 14; ++walker) {
        int x = rng.below(64), y = rng.below(64), z = rng.below(64);
        for (int step = 0; step < 120; ++step) {
            fill_ball(w, x, y, z, 1 + rng.below(3), Empty, false);
            x = std::clamp(x + rng.below(5) - 2, 1, 62);
            y = std::clamp(y + rng.below(3) - 1, 1, 62);
            z = std::clamp(z + rng.below(5) - 2, 1, 62);
        }
    }
    // Lava on cave floors, with a basalt crust above some of it; gates in open cells.
    for (int i = 0; i < 4000; ++i) {
        const int x = 1 + rng.below(62), y = 2 + rng.below(60), z = 1 + rng.below(62);
        uint8_t& here = w.block_grid[cell_index(x, y, z)];
        const uint8_t below = w.block_grid[cell_index(x, y - 1, z)];
        if (here != Empty) continue;
        if (below != Empty && rng.below(4) == 0) {
            here = Lava;
            if (rng.below(3) == 0) w.block_grid[cell_index(x, y + 1, z)] = Basalt;
        } else if (rng.below(40) == 0) {
            here = rng.below(2) == 0 ? Team1Gate : Team2Gate;
        }
    }
    return w;
}

const World& bench_world() {
    static const World w = cave_world();
    return w;
}

// The region whose render mesh has the median number of quads.
int32_t typical_region() {
    static const int32_t region = [] {
        std::array<std::pair<std::size_t, int32_t>, REGION_COUNT> counts{};
        for (int32_t r = 0; r < static_cast<int32_t>(REGION_COUNT); ++r)
            counts[static_cast<std::size_t>(r)] = {bench_world().build_region_debug_mesh(r).quad_count(), r};
        std::sort(counts.begin(), counts.end());
        return counts[REGION_COUNT / 2].second;
    }();
    return region;
}

// The render mesh, or the collision mesh for team 1.
MeshData build(int32_t region, bool render) {
    return render ? bench_world().build_region_debug_mesh(region)
                  : bench_world().build_region_collision_mesh(region, 1);
}

std::vector<std::size_t> quad_counts(bool render) {
    std::vector<std::size_t> counts;
    for (int32_t r = 0; r < static_cast<int32_t>(REGION_COUNT); ++r) counts.push_back(build(r, render).quad_count());
    return counts;
}

// The least work the output needs: quads' worth of values pushed onto fresh lists.
MeshData baseline_mesh(std::size_t quads) {
    MeshData m;
    for (std::size_t q = 0; q < quads; ++q) {
        const float p = static_cast<float>(q & 63);
        const auto n = static_cast<int32_t>(4 * q);
        for (int k = 0; k < 4; ++k) {
            m.vertices.push_back({p, p + static_cast<float>(k & 1), p + static_cast<float>(k >> 1)});
            m.normals.push_back({0.0f, 1.0f, 0.0f});
            m.uvs.push_back({static_cast<float>(k & 1), static_cast<float>(k >> 1)});
            m.colors.push_back({0.45f, 0.34f, 0.24f, 1.0f});
            m.shade_colors.push_back({0.8f, 0.8f, 0.8f, 1.0f});
            m.texture_ids.push_back(1);
        }
        for (const int32_t i : {n, n + 2, n + 1, n, n + 3, n + 2}) m.indices.push_back(i);
    }
    return m;
}

void set_quads(benchmark::State& state, std::size_t quads_per_iteration) {
    state.counters["quads"] = static_cast<double>(quads_per_iteration);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * quads_per_iteration));
}

void BM_MeshRegion(benchmark::State& state, bool render) {
    const int32_t region = typical_region();
    std::size_t quads = 0;
    for (auto _ : state) {
        MeshData m = build(region, render);
        quads = m.quad_count();
        benchmark::DoNotOptimize(m.vertices.data());
    }
    state.counters["region"] = region;
    set_quads(state, quads);
}

void BM_MeshAllRegions(benchmark::State& state, bool render) {
    std::size_t quads = 0;
    for (auto _ : state) {
        quads = 0;
        for (int32_t r = 0; r < static_cast<int32_t>(REGION_COUNT); ++r) {
            MeshData m = build(r, render);
            quads += m.quad_count();
            benchmark::DoNotOptimize(m.vertices.data());
        }
    }
    set_quads(state, quads);
}

// Baselines with the quad counts of the typical region's mesh, or of each of the 64 regions' meshes.
void BM_BaselineRegion(benchmark::State& state, bool render) {
    const std::size_t quads = build(typical_region(), render).quad_count();
    for (auto _ : state) {
        MeshData m = baseline_mesh(quads);
        benchmark::DoNotOptimize(m.vertices.data());
    }
    set_quads(state, quads);
}

void BM_BaselineAllRegions(benchmark::State& state, bool render) {
    const std::vector<std::size_t> counts = quad_counts(render);
    std::size_t quads = 0;
    for (const std::size_t c : counts) quads += c;
    for (auto _ : state) {
        for (const std::size_t c : counts) {
            MeshData m = baseline_mesh(c);
            benchmark::DoNotOptimize(m.vertices.data());
        }
    }
    set_quads(state, quads);
}

BENCHMARK_CAPTURE(BM_MeshRegion, render, true);
BENCHMARK_CAPTURE(BM_BaselineRegion, render, true);
BENCHMARK_CAPTURE(BM_MeshRegion, collision, false);
BENCHMARK_CAPTURE(BM_BaselineRegion, collision, false);
BENCHMARK_CAPTURE(BM_MeshAllRegions, render, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BaselineAllRegions, render, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MeshAllRegions, collision, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BaselineAllRegions, collision, false)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

// Freed mesh lists go back to the heap's top; glibc would hand that memory to the kernel after
// every iteration and fault it in again on the next, which swamps the work being measured. A game
// that builds meshes all the time keeps a warm heap, so trimming is switched off here.
int main(int argc, char** argv) {
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
