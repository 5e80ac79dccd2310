// Cave generation for the world's size: the walkers' balls dominate the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cave/cave.h"
#include "cave/carving.h"
#include "cave/cave_system.h"

namespace {

using namespace corvane;

// generate_world_blocks(64, true, ore_factor, 12345); ball-cell writes are counted in a separate
// counted run, so the timed calls are the plain entry point.
void BM_GenerateWorldBlocks(benchmark::State& state) {
    const auto ore_factor = static_cast<uint64_t>(state.range(0));
    cave::CaveStats stats;
    cave::generate_cave_system(64, true, ore_factor, 12345, stats);
    for (auto _ : state) {
        auto blocks = cave::generate_world_blocks(64, true, ore_factor, 12345);
        benchmark::DoNotOptimize(blocks.data());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ball_cells"] = static_cast<double>(stats.ball_cells);
    state.counters["ball_cells_per_s"] =
        benchmark::Counter(static_cast<double>(stats.ball_cells) * iterations, benchmark::Counter::kIsRate);
    state.counters["walker_iterations"] = static_cast<double>(stats.walker_iterations);
}
BENCHMARK(BM_GenerateWorldBlocks)->Arg(20)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

// The walkers' balls alone (radius step + 1: 2 to 4) at centres spread over a 64^3 grid,
// a quarter of them clipped by a face.
void BM_CarveSphere(benchmark::State& state) {
    const auto radius = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> grid(64 * 64 * 64, 1);
    uint64_t cells = 0;
    uint32_t i = 0;
    for (auto _ : state) {
        const auto x = static_cast<int32_t>((i * 37u) % 64), y = static_cast<int32_t>((i * 11u) % 64);
        const auto d = static_cast<int32_t>((i * 5u) % 64);
        cells += cave::carve_sphere(grid, x, y, d, 64, radius, static_cast<uint8_t>(i & 1));
        ++i;
    }
    benchmark::DoNotOptimize(grid.data());
    state.counters["ball_cells_per_s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CarveSphere)->Arg(2)->Arg(3)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
