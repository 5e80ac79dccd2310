#include "cave/fields.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "cave/cave.h"

namespace corvane::cave {
namespace {

// One axis of one octave: lattice coordinates and weights for every cell coordinate.
struct AxisWeights {
    std::vector<uint32_t> c0, c1;  // lattice coordinate and its wrapped successor
    std::vector<float> w0, w1;     // 1 - f and f
};

AxisWeights axis_weights(uint32_t size, uint32_t edge) {
    const uint32_t cell = size / edge;
    AxisWeights a;
    a.c0.resize(size);
    a.c1.resize(size);
    a.w0.resize(size);
    a.w1.resize(size);
    const float cell_f = static_cast<float>(cell);
    for (uint32_t v = 0; v < size; ++v) {
        const uint32_t c = v / cell;
        const float f = static_cast<float>(v % cell) / cell_f;
        a.c0[v] = c;
        a.c1[v] = c + 1 == edge ? 0 : c + 1;
        a.w0[v] = 1.0f - f;
        a.w1[v] = f;
    }
    return a;
}

// The eight corner values of one lattice cell along x, for one row of cells.
struct Corners {
    float l000, l100, l010, l001, l101, l011, l110, l111;
};

// acc = clamp01(acc + octave value) for the `width` cells of one lattice cell along a row.
// Each corner term is ((L * wx) * wy) * wz, summed in the fixed corner order. A compile-time
// width (WIDTH > 0) lets the compiler run the cells in parallel lanes, which changes no result:
// every lane does the same single-precision operations in the same order.
template <uint32_t WIDTH>
inline void octave_block(float* __restrict row, const Corners& c, const float* __restrict wx0,
                         const float* __restrict wx1, float wy0, float wy1,
                         float wz0, float wz1, uint32_t width) {
    const uint32_t count = WIDTH > 0 ? WIDTH : width;
    for (uint32_t i = 0; i < count; ++i) {
        const float t1 = ((c.l000 * wx0[i]) * wy0) * wz0;
        const float t2 = ((c.l100 * wx1[i]) * wy0) * wz0;
        const float t3 = ((c.l010 * wx0[i]) * wy1) * wz0;
        const float t4 = ((c.l001 * wx0[i]) * wy0) * wz1;
        const float t5 = ((c.l101 * wx1[i]) * wy0) * wz1;
        const float t6 = ((c.l011 * wx0[i]) * wy1) * wz1;
        const float t7 = ((c.l110 * wx1[i]) * wy1) * wz0;
        const float t8 = ((c.l111 * wx1[i]) * wy1) * wz1;
        const float sum = ((((((t1 + t2) + t3) + t4) + t5) + t6) + t7) + t8;
        row[i] = clamp01(row[i] + sum);
    }
}

template <uint32_t WIDTH>
void octave_cells(Field& acc, const std::vector<float>& lattice, uint32_t size, uint32_t e, const AxisWeights& ax) {
    const uint32_t cell = size / e;
    const size_t ee = static_cast<size_t>(e) * e;
    float* out = acc.data();
    for (uint32_t z = 0; z < size; ++z) {
        const float wz0 = ax.w0[z], wz1 = ax.w1[z];
        const size_t z0 = ax.c0[z] * ee, z1 = ax.c1[z] * ee;
        for (uint32_t y = 0; y < size; ++y) {
            const float wy0 = ax.w0[y], wy1 = ax.w1[y];
            const size_t y0 = ax.c0[y] * size_t{e}, y1 = ax.c1[y] * size_t{e};
            for (uint32_t cx = 0; cx < e; ++cx) {
                const uint32_t cx1 = cx + 1 == e ? 0 : cx + 1;
                const Corners c{lattice[cx + y0 + z0],  lattice[cx1 + y0 + z0], lattice[cx + y1 + z0],
                                lattice[cx + y0 + z1],  lattice[cx1 + y0 + z1], lattice[cx + y1 + z1],
                                lattice[cx1 + y1 + z0], lattice[cx1 + y1 + z1]};
                const uint32_t x = cx * cell;
                octave_block<WIDTH>(out + x, c, ax.w0.data() + x, ax.w1.data() + x, wy0, wy1, wz0, wz1, cell);
            }
            out += size;
        }
    }
}

// One octave with lattice edge e and amplitude amp: draws the lattice, then adds it to acc.
void add_octave(Field& acc, uint32_t size, uint32_t e, float amp, SubtractiveRandom& rng) {
    std::vector<float> lattice(static_cast<size_t>(e) * e * e);
    for (float& l : lattice) {
        const float f = rng.next_float();
        l = f * amp;
    }
    if (size == 0) return;
    const AxisWeights ax = axis_weights(size, e);  // the same tables serve y and depth
    switch (size / e) {
        case 4: octave_cells<4>(acc, lattice, size, e, ax); break;
        case 8: octave_cells<8>(acc, lattice, size, e, ax); break;
        case 16: octave_cells<16>(acc, lattice, size, e, ax); break;
        default: octave_cells<0>(acc, lattice, size, e, ax); break;
    }
}

}  // namespace

Field value_noise_field(uint64_t size, SubtractiveRandom& rng) {
    if (size % 16 != 0 || size > MAX_ADDRESSABLE_SIZE) {
        throw GenerationError("noise field size " + std::to_string(size) +
                              " is not supported: it must be a multiple of 16");
    }
    const auto n = static_cast<uint32_t>(size);
    Field acc(cube_cells(size), 0.0f);
    add_octave(acc, n, 4, 0.5f, rng);
    add_octave(acc, n, 8, 0.25f, rng);
    add_octave(acc, n, 16, 0.125f, rng);
    return acc;
}

Field depth_gradient_field(uint64_t size) {
    Field g(cube_cells(size));
    const size_t layer = static_cast<size_t>(size * size);
    const float size_f = static_cast<float>(size);
    for (uint64_t d = 0; d < size; ++d) {
        const float v = static_cast<float>(d) / size_f;
        std::fill_n(g.begin() + static_cast<std::ptrdiff_t>(d * layer), layer, v);
    }
    return g;
}

Field radial_depth_field(uint64_t size) {
    const float size_f = static_cast<float>(size);
    const float c = 0.5f * size_f;
    const size_t layer = static_cast<size_t>(size * size);
    // The column factor r, then every layer in order.
    std::vector<float> r(layer);
    for (uint64_t y = 0; y < size; ++y) {
        for (uint64_t x = 0; x < size; ++x) {
            const float ox = static_cast<float>(x) - c;
            const float oy = static_cast<float>(y) - c;
            const float sq = (ox * ox) + (oy * oy);
            const float dist = std::sqrt(sq);
            r[x + size * y] = (dist / size_f) * 0.3f;
        }
    }
    Field f(cube_cells(size));
    for (uint64_t d = 0; d < size; ++d) {
        const float depth = static_cast<float>(d);
        float* out = f.data() + d * layer;
        for (size_t i = 0; i < layer; ++i) {
            const float v = (depth * r[i]) / size_f;
            out[i] = clamp01(v);
        }
    }
    return f;
}

}  // namespace corvane::cave
