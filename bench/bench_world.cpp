// Benchmarks of the block world's operations: the lava step against the least work a step can do,
// a full-interior detonation and a radar scan of the class's 49 rays.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <cmath>
#include <vector>

#include "world/world.h"

namespace corvane {
namespace {

// Deterministic cell filler (xorshift64).
struct Filler {
    uint64_t s;
    uint32_t below(uint32_t n) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s % n);
    }
};

// A cave-like world without lava: half empty, the rest soil, rock, ore, some fuel and basalt.
World world_without_lava() {
    const uint8_t palette[] = {Empty, Empty, Empty, Empty, Soil, Soil, Rock, Ore, Fuel, Basalt};
    Filler f{12345};
    std::vector<uint8_t> bytes(CELL_COUNT);
    for (uint8_t& b : bytes) b = palette[f.below(std::size(palette))];
    World w;
    w.load_blocks(bytes);
    return w;
}

World world_with_lava(uint32_t cells) {
    World w = world_without_lava();
    Filler f{777};
    while (w.lava_cell_count < cells) {
        w.set_block(static_cast<int32_t>(1 + f.below(62)), static_cast<int32_t>(1 + f.below(62)),
                    static_cast<int32_t>(1 + f.below(62)), Lava);
    }
    return w;
}

// The least work of a lava step: read the whole grid once and zero-fill a mask of one byte per cell.
void BM_LavaBaseline(benchmark::State& state) {
    const World w = world_without_lava();
    for (auto _ : state) {
        std::vector<uint8_t> mask(CELL_COUNT, 0);
        uint64_t sum = 0;
        for (std::size_t i = 0; i < CELL_COUNT; i += 8) {
            uint64_t word;
            std::memcpy(&word, w.block_grid.data() + i, sizeof word);
            sum += word;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(mask.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LavaBaseline);

void BM_LavaStepNoLava(benchmark::State& state) {
    World w = world_without_lava();
    for (auto _ : state) {
        w.do_lava_stuff();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LavaStepNoLava);

void BM_LavaStepLava2000(benchmark::State& state) {
    const World start = world_with_lava(2000);
    World w = start;
    for (auto _ : state) {
        state.PauseTiming();
        w = start;  // every step starts from the same 2,000 lava cells
        state.ResumeTiming();
        w.do_lava_stuff();
        benchmark::ClobberMemory();
    }
    state.counters["lava_after"] = static_cast<double>(w.lava_cell_count);
}
BENCHMARK(BM_LavaStepLava2000);

void BM_DetonateRadius106AllSoil(benchmark::State& state) {
    World start;
    start.reset_empty(Soil);
    start.set_block(31, 31, 31, Explosive);
    World w = start;
    std::size_t cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w = start;
        state.ResumeTiming();
        cells = w.detonate_at_cells(31, 31, 31, 106).size();
        benchmark::DoNotOptimize(cells);
    }
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_DetonateRadius106AllSoil)->Unit(benchmark::kMillisecond);

// 49 unit rays of a 7 x 7 fan around -z, range 30, step 0.5, over a world with scattered gold.
void BM_Radar49Rays(benchmark::State& state) {
    World w = world_without_lava();
    Filler f{99};
    for (int i = 0; i < 200; ++i) {
        w.set_block(static_cast<int32_t>(1 + f.below(62)), static_cast<int32_t>(1 + f.below(62)),
                    static_cast<int32_t>(1 + f.below(62)), Gold);
    }
    std::vector<Vec3f> rays;
    for (int i = -3; i <= 3; ++i) {
        for (int j = -3; j <= 3; ++j) {
            const float x = 0.0736f * static_cast<float>(j) / 3.0f;
            const float y = -0.0736f * static_cast<float>(i) / 3.0f;
            const float n = std::sqrt(x * x + y * y + 1.0f);
            rays.push_back(Vec3f{x / n, y / n, -1.0f / n});
        }
    }
    const Vec3f origin{32.5f, 32.5f, 40.5f};
    for (auto _ : state) {
        const RadarResult r = w.scan_prospecting_radar(origin, rays, 30.0f, 0.5f);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Radar49Rays);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
