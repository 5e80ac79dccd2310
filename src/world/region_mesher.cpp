// Region meshes: finds the faces of a box slice by slice, merges equal faces greedily and
// appends them as quads. Render meshes show every visible face; collision meshes show where a
// cell that is solid for the player team meets one that the team can pass.
#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "world/world.h"

namespace corvane {
namespace {

constexpr uint8_t BASALT_SIDE_OPEN = 33;     // Basalt side with nothing on top
constexpr uint8_t BASALT_SIDE_COVERED = 35;  // Basalt side under another block

// Texture id by block and face (+x, -x, +y, -y, +z, -z); Basalt's sides hold the open texture.
constexpr std::array<std::array<uint8_t, 6>, 256> make_texture_table() {
    std::array<std::array<uint8_t, 6>, 256> t{};
    auto all = [&t](uint8_t block, uint8_t tex) { t[block] = {tex, tex, tex, tex, tex, tex}; };
    all(Soil, 1);
    all(Ore, 2);
    all(Gold, 3);
    all(Gem, 4);
    all(Rock, 5);
    t[Timber] = {8, 8, 9, 9, 8, 8};
    all(Explosive, 10);
    t[Foliage] = {6, 6, 7, 25, 6, 6};
    t[Fuel] = {26, 26, 25, 11, 27, 27};
    t[Team1Wall] = {16, 22, 14, 14, 18, 20};
    t[Team2Wall] = {17, 23, 15, 15, 19, 21};
    t[Team1Panel] = {26, 26, 36, 9, 27, 27};
    t[Team2Panel] = {26, 26, 37, 9, 27, 27};
    t[Basalt] = {BASALT_SIDE_OPEN, BASALT_SIDE_OPEN, 34, 35, BASALT_SIDE_OPEN, BASALT_SIDE_OPEN};
    all(Team1Brick, 28);
    all(Team2Brick, 29);
    all(Indestructible, 30);
    all(Breakable, 31);
    all(Lava, 32);
    all(Team1Gate, 38);
    all(Team2Gate, 39);
    return t;
}

constexpr auto TEXTURES = make_texture_table();

constexpr uint64_t CELL_STRIDE[3] = {1, 64, 4096};  // cell_index step along x, y, z

// Slice, row and column axis (0 = x, 1 = y, 2 = z) of each face direction.
struct FaceAxes {
    int slice;
    int row;
    int column;
};
constexpr FaceAxes FACE_AXES[6] = {{0, 1, 2}, {0, 1, 2}, {1, 0, 2}, {1, 0, 2}, {2, 0, 1}, {2, 0, 1}};

constexpr bool interior(uint64_t v) { return v >= 1 && v <= 62; }

constexpr bool passable(uint8_t v, int32_t team) {
    return v == Empty || (v == Team1Gate && team == 1) || (v == Team2Gate && team == 2);
}

constexpr bool is_gate(uint8_t v) { return v == Team1Gate || v == Team2Gate; }

// Whether the face of non-empty cell b towards a neighbour of value n shows in the render mesh.
constexpr bool render_visible(uint8_t b, uint8_t n) {
    if (n == Empty) {
        return true;
    }
    if (is_gate(b)) {
        return false;
    }
    if (b == Lava) {
        return n != Lava;
    }
    return n == Lava || is_gate(n);
}

}  // namespace

void mesh_region_faces(const std::vector<uint8_t>& block_grid, MeshData& mesh, FaceDirection face, uint64_t x0,
                       uint64_t y0, uint64_t z0, uint64_t x1, uint64_t y1, uint64_t z1, MeshMode mode,
                       int32_t team) {
    if (block_grid.size() < CELL_COUNT) {
        return;
    }
    const auto fi = static_cast<std::size_t>(face);
    if (fi >= 6) {
        return;
    }
    const FaceAxes axes = FACE_AXES[fi];
    // Cells beyond the grid are never meshed, so the box is cut to the grid; this changes no
    // face and keeps the mask small whatever box comes in.
    const uint64_t lo[3] = {x0, y0, z0};
    const uint64_t hi[3] = {std::min<uint64_t>(x1, WORLD_SIZE), std::min<uint64_t>(y1, WORLD_SIZE),
                            std::min<uint64_t>(z1, WORLD_SIZE)};
    const uint64_t s0 = lo[axes.slice], s1 = hi[axes.slice];
    const uint64_t r0 = lo[axes.row], r1 = hi[axes.row];
    const uint64_t c0 = lo[axes.column], c1 = hi[axes.column];
    if (s1 <= s0 || r1 <= r0 || c1 <= c0) {
        return;
    }
    const std::size_t rows = static_cast<std::size_t>(r1 - r0);
    const std::size_t columns = static_cast<std::size_t>(c1 - c0);

    // Interior part of the row and column ranges; the mask stays 0 elsewhere.
    const std::size_t i_begin = static_cast<std::size_t>(std::max<uint64_t>(r0, 1) - r0);
    const std::size_t i_end = static_cast<std::size_t>(std::clamp<uint64_t>(r1, r0, 63) - r0);
    const std::size_t j_begin = static_cast<std::size_t>(std::max<uint64_t>(c0, 1) - c0);
    const std::size_t j_end = static_cast<std::size_t>(std::clamp<uint64_t>(c1, c0, 63) - c0);

    const uint64_t slice_stride = CELL_STRIDE[axes.slice];
    const uint64_t row_stride = CELL_STRIDE[axes.row];
    const uint64_t column_stride = CELL_STRIDE[axes.column];
    const bool positive = fi % 2 == 0;
    const bool render = mode == MeshMode::Render;
    // Basalt sides depend on the cell above; y is the row axis on the x faces, the column axis on the z faces.
    const bool side_face = axes.slice != 1;
    const uint8_t* grid = block_grid.data();

    std::vector<uint16_t> mask(rows * columns);
    for (uint64_t s = s0; s < s1; ++s) {
        std::fill(mask.begin(), mask.end(), uint16_t{0});
        if (!interior(s)) {
            continue;  // the whole slice lies in the outer layer or beyond
        }
        const uint64_t ns = positive ? s + 1 : s - 1;
        const bool neighbour_interior = interior(ns);

        // Fill the mask.
        for (std::size_t i = i_begin; i < i_end; ++i) {
            const uint64_t r = r0 + i;
            uint16_t* mask_row = &mask[i * columns];
            const uint64_t row_base = s * slice_stride + r * row_stride;
            for (std::size_t j = j_begin; j < j_end; ++j) {
                const uint64_t c = c0 + j;
                const uint64_t p = row_base + c * column_stride;
                const uint8_t b = grid[p];
                if (b == Empty) {
                    continue;
                }
                const uint8_t n = neighbour_interior ? grid[positive ? p + slice_stride : p - slice_stride] : 0;
                if (render) {
                    if (!render_visible(b, n)) {
                        continue;
                    }
                    uint8_t tex = TEXTURES[b][fi];
                    if (b == Basalt && side_face) {
                        const uint64_t y = axes.row == 1 ? r : c;
                        tex = (y == 62 || grid[p + 64] == Empty) ? BASALT_SIDE_OPEN : BASALT_SIDE_COVERED;
                    }
                    mask_row[j] = static_cast<uint16_t>(b * 256 + tex);
                } else if (!passable(b, team) && passable(n, team)) {
                    mask_row[j] = b;
                }
            }
        }

        // Merge equal faces: widest run first, then as many full rows below as match.
        for (std::size_t i = 0; i < rows; ++i) {
            uint16_t* mask_row = &mask[i * columns];
            std::size_t j = 0;
            while (j < columns) {
                const uint16_t k = mask_row[j];
                if (k == 0) {
                    ++j;
                    continue;
                }
                std::size_t w = 1;
                while (j + w < columns && mask_row[j + w] == k) {
                    ++w;
                }
                std::size_t h = 1;
                while (i + h < rows) {
                    const uint16_t* below = &mask[(i + h) * columns + j];
                    if (!std::all_of(below, below + w, [k](uint16_t v) { return v == k; })) {
                        break;
                    }
                    ++h;
                }
                if (render) {
                    emit_face_quad(mesh, face, s, r0 + i, c0 + j, h, w, static_cast<uint8_t>(k >> 8),
                                   static_cast<uint8_t>(k & 0xff), true);
                } else {
                    const auto block = static_cast<uint8_t>(k);
                    emit_face_quad(mesh, face, s, r0 + i, c0 + j, h, w, block, TEXTURES[block][fi], false);
                }
                for (std::size_t y = 0; y < h; ++y) {
                    std::fill_n(&mask[(i + y) * columns + j], w, uint16_t{0});
                }
                j += w;
            }
        }
    }
}

namespace {

MeshData build_region_mesh(const std::vector<uint8_t>& block_grid, int32_t region, MeshMode mode, int32_t team) {
    MeshData mesh;
    const auto r = static_cast<uint32_t>(region);
    if (r >= REGION_COUNT) {
        return mesh;
    }
    const uint64_t x0 = 16u * (r % 4);
    const uint64_t y0 = 16u * ((r / 4) % 4);
    const uint64_t z0 = 16u * (r / 16);
    for (uint8_t f = 0; f < 6; ++f) {
        mesh_region_faces(block_grid, mesh, static_cast<FaceDirection>(f), x0, y0, z0, x0 + REGION_SIZE,
                          y0 + REGION_SIZE, z0 + REGION_SIZE, mode, team);
    }
    return mesh;
}

}  // namespace

MeshData World::build_region_debug_mesh(int32_t region) const {
    return build_region_mesh(block_grid, region, MeshMode::Render, 0);
}

MeshData World::build_region_collision_mesh(int32_t region, int32_t player_team) const {
    return build_region_mesh(block_grid, region, MeshMode::Collision, player_team);
}

}  // namespace corvane
