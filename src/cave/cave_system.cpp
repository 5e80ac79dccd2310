#include "cave/cave_system.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cave/carving.h"
#include "cave/cave_common.h"
#include "cave/deposits.h"
#include "cave/fields.h"
#include "cave/random.h"

namespace corvane::cave {
namespace {

// Layers 0..16 of the surface field are overwritten by a fixed ramp, so sizes need 17 layers.
constexpr uint64_t SURFACE_RAMP_LAYERS = 17;
// Layers 0..8 are opened where no surface walker passed.
constexpr uint64_t SURFACE_MASK_LAYERS = 9;

void add_walk(CaveStats& stats, const WalkOutcome& walk) {
    ++stats.walkers;
    stats.walker_iterations += walk.iterations;
    stats.balls += walk.balls;
    stats.ball_cells += walk.cells_written;
}

// Surface noise with a fixed ramp over its top 17 layers (0 above depth 3, then depth / 16),
// blended 9:1 with the depth gradient.
Field surface_field(uint64_t n, const Field& gradient, SubtractiveRandom& rng) {
    Field s = value_noise_field(n, rng);
    const size_t layer = static_cast<size_t>(n * n);
    for (uint64_t d = 0; d < SURFACE_RAMP_LAYERS; ++d) {
        const float ramp = static_cast<float>(d) * 0.0625f;
        const float v = d < 3 ? 0.0f : std::min(ramp, 1.0f);
        std::fill_n(s.begin() + static_cast<std::ptrdiff_t>(d * layer), layer, v);
    }
    for (size_t i = 0; i < s.size(); ++i) {
        const float g = gradient[i] * 0.9f;
        const float v = s[i] * 0.1f;
        s[i] = clamp01(g + v);
    }
    return s;
}

// Tunnel noise blended with the depth gradient by the call's weight w.
Field tunnel_field(uint64_t n, float w, const Field& gradient, SubtractiveRandom& rng) {
    Field t = value_noise_field(n, rng);
    const float keep = 1.0f - w;
    for (size_t i = 0; i < t.size(); ++i) {
        const float g = gradient[i] * w;
        const float v = t[i] * keep;
        t[i] = clamp01(g + v);
    }
    return t;
}

}  // namespace

void check_cave_size(uint64_t size) {
    if (size < SURFACE_RAMP_LAYERS) {
        throw GenerationError("cave size " + std::to_string(size) + " is too small: at least 17 layers are needed");
    }
    if (size % 16 != 0 || size < 32) {
        throw GenerationError("cave size " + std::to_string(size) +
                              " is not supported: sizes must be multiples of 16 from 32 up");
    }
    if (size > MAX_ADDRESSABLE_SIZE) {
        throw GenerationError("cave size " + std::to_string(size) + " is too large to address");
    }
}

std::vector<uint8_t> generate_cave_system(uint64_t size, bool include_lava, uint64_t ore_factor, int32_t seed,
                                          CaveStats& stats) {
    check_cave_size(size);
    const uint64_t n = size;
    const auto n32 = static_cast<int32_t>(n);

    // The random source; its first draw is the weight that blends tunnel noise with depth.
    SubtractiveRandom rng(seed);
    const float w = rng.next_float();

    // Fill with soil, then lay ore with walkers that follow the ore noise.
    std::vector<uint8_t> grid(cube_cells(n), SOIL);
    {
        const Field ore_field = value_noise_field(n, rng);
        for (uint64_t i = 0; i < ore_factor; ++i) {
            add_walk(stats, random_walk_carve(grid, ore_field, n, 1, ORE, false, rng));
        }
    }

    // Gold veins, then gems.
    for (int i = 0; i < GOLD_VEINS; ++i) {
        place_gold_vein(grid, n, rng);
    }
    for (int i = 0; i < GEMS; ++i) {
        place_gem(grid, n, rng);
    }

    // Open the surface: walkers mark what stays closed in the top layers; the rest becomes empty.
    const Field gradient = depth_gradient_field(n);
    {
        const Field surface = surface_field(n, gradient, rng);
        std::vector<uint8_t> mask(cube_cells(n), 0);
        const int32_t count = rng.next_range(n32, 3 * n32);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t step = rng.next_range(2, 3);
            add_walk(stats, random_walk_carve(mask, surface, n, step, 1, false, rng));
        }
        const size_t top = static_cast<size_t>(SURFACE_MASK_LAYERS * n * n);
        for (size_t i = 0; i < top; ++i) {
            if (mask[i] == 0) grid[i] = EMPTY;
        }
    }

    // Carve tunnels along the blend of tunnel noise and depth.
    {
        const Field tunnels = tunnel_field(n, w, gradient, rng);
        const int32_t count = rng.next_range(n32 / 8, n32 / 2);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t step = rng.next_range(1, 2);
            add_walk(stats, random_walk_carve(grid, tunnels, n, step, EMPTY, false, rng));
        }
    }

    // Carve radial tunnels, held inside the grid.
    {
        const Field radial = radial_depth_field(n);
        const int32_t count = rng.next_range(n32 / 8, n32 / 2);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t step = rng.next_range(1, 2);
            add_walk(stats, random_walk_carve(grid, radial, n, step, EMPTY, true, rng));
        }
    }

    // Rock spheres, then lava sources under a rock cap.
    stats.ball_cells += place_rock_spheres(grid, n, rng);
    if (include_lava) place_lava_sources(grid, n, rng);
    return grid;
}

std::vector<uint8_t> generate_cave_system(uint64_t size, bool include_lava, uint64_t ore_factor, int32_t seed) {
    CaveStats stats;
    return generate_cave_system(size, include_lava, ore_factor, seed, stats);
}

std::vector<uint8_t> generate_world_blocks(uint64_t size, bool include_lava, uint64_t ore_factor, int32_t seed) {
    const std::vector<uint8_t> grid = generate_cave_system(size, include_lava, ore_factor, seed);
    // Cave (x, y, d) goes to world (x, size - 1 - d, y): whole x rows move at once.
    const size_t n = static_cast<size_t>(size);
    std::vector<uint8_t> out(grid.size());
    for (size_t d = 0; d < n; ++d) {
        for (size_t y = 0; y < n; ++y) {
            std::memcpy(out.data() + n * (n - 1 - d) + n * n * y, grid.data() + n * y + n * n * d, n);
        }
    }
    return out;
}

}  // namespace corvane::cave
