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

// Slice, row and column axis (0 = x, 1 = y, 2 = z) of each face direction.
struct FaceAxes {
    int slice;
    int row;
    int column;
};
constexpr FaceAxes FACE_AXES[6] = {{0, 1, 2}, {0, 1, 2}, {1, 0, 2}, {1, 0, 2}, {2, 0, 1}, {2, 0, 1}};

constexpr bool interior(uint64_t v) { return v >= 1 && v <= 62; }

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

// The render rule depends only on whether each of the two values is Empty, Lava, a gate or
// anything else; the fill looks the class up instead of branching on it.
enum CellClass : uint8_t { CLASS_EMPTY, CLASS_LAVA, CLASS_GATE, CLASS_OTHER };

constexpr std::array<uint8_t, 256> make_cell_classes() {
    std::array<uint8_t, 256> c{};
    for (int v = 0; v < 256; ++v) {
        c[v] = v == Empty ? CLASS_EMPTY : v == Lava ? CLASS_LAVA : is_gate(static_cast<uint8_t>(v)) ? CLASS_GATE : CLASS_OTHER;
    }
    return c;
}

constexpr auto CELL_CLASS = make_cell_classes();

// All bits set where a cell of class b (index b * 4 + n) shows its face towards one of class n.
constexpr std::array<uint16_t, 16> make_visibility() {
    constexpr uint8_t sample[4] = {Empty, Lava, Team1Gate, Soil};
    std::array<uint16_t, 16> t{};
    for (int b = 1; b < 4; ++b) {
        for (int n = 0; n < 4; ++n) {
            t[b * 4 + n] = render_visible(sample[b], sample[n]) ? 0xffff : 0;
        }
    }
    return t;
}

constexpr auto VISIBLE = make_visibility();

// Render face code (block * 256 + texture id) by face and block; 0 for Empty.
constexpr std::array<std::array<uint16_t, 256>, 6> make_render_codes() {
    std::array<std::array<uint16_t, 256>, 6> t{};
    for (int f = 0; f < 6; ++f) {
        for (int b = 1; b < 256; ++b) {
            t[f][b] = static_cast<uint16_t>(b * 256 + TEXTURES[b][f]);
        }
    }
    return t;
}

constexpr auto RENDER_CODES = make_render_codes();

// The cells of a box with a one-cell border on every side, x fastest. Cells outside the
// interior read as Empty, so the face rules need no bounds checks and the outer layer is never
// meshed; the copy is small enough to stay in the first-level cache whatever the axis order.
class BoxCells {
public:
    // lo..hi must be a non-empty box inside the grid.
    BoxCells(const std::vector<uint8_t>& block_grid, const uint64_t lo[3], const uint64_t hi[3]) {
        for (int a = 0; a < 3; ++a) {
            lo_[a] = static_cast<int64_t>(lo[a]);
            size_[a] = static_cast<std::size_t>(hi[a] - lo[a]);
        }
        stride_[0] = 1;
        stride_[1] = size_[0] + 2;
        stride_[2] = stride_[1] * (size_[1] + 2);
        cells_.assign(stride_[2] * (size_[2] + 2), Empty);
        // Interior x range of the bordered box, in grid coordinates.
        const int64_t x_begin = std::max<int64_t>(lo_[0] - 1, 1);
        const int64_t x_end = std::min<int64_t>(lo_[0] + static_cast<int64_t>(size_[0]) + 1, WORLD_SIZE - 1);
        for (std::size_t lz = 0; lz < size_[2] + 2; ++lz) {
            const int64_t z = lo_[2] + static_cast<int64_t>(lz) - 1;
            for (std::size_t ly = 0; ly < size_[1] + 2; ++ly) {
                const int64_t y = lo_[1] + static_cast<int64_t>(ly) - 1;
                if (!interior(static_cast<uint64_t>(z)) || !interior(static_cast<uint64_t>(y)) || x_begin >= x_end) {
                    continue;
                }
                const uint8_t* src = &block_grid[cell_index(static_cast<int32_t>(x_begin), static_cast<int32_t>(y),
                                                            static_cast<int32_t>(z))];
                uint8_t* dst = &cells_[lz * stride_[2] + ly * stride_[1] + static_cast<std::size_t>(x_begin - (lo_[0] - 1))];
                std::copy(src, src + (x_end - x_begin), dst);
            }
        }
    }

    std::size_t size(int axis) const { return size_[axis]; }
    std::size_t stride(int axis) const { return stride_[axis]; }
    // Offset of a cell given by its position inside the box (0 = the box's first cell).
    std::size_t offset(std::size_t x, std::size_t y, std::size_t z) const {
        return (x + 1) * stride_[0] + (y + 1) * stride_[1] + (z + 1) * stride_[2];
    }
    const uint8_t* data() const { return cells_.data(); }
    uint64_t origin(int axis) const { return static_cast<uint64_t>(lo_[axis]); }

private:
    int64_t lo_[3]{};
    std::size_t size_[3]{};
    std::size_t stride_[3]{};
    std::vector<uint8_t> cells_;
};

// Face code of a cell with value b and neighbour value n across the face, by mode.
struct RenderRule {
    const std::array<uint16_t, 256>& codes;
    bool side_face;      // Basalt's sides depend on the cell above
    std::ptrdiff_t up;   // offset of the cell above
    uint16_t operator()(const uint8_t* cell, uint8_t b, uint8_t n) const {
        uint16_t code = codes[b] & VISIBLE[CELL_CLASS[b] * 4 + CELL_CLASS[n]];
        if (b == Basalt && side_face && code != 0 && cell[up] != Empty) {
            // A covered side; the cell above the top interior layer reads as Empty.
            code = static_cast<uint16_t>(Basalt * 256 + BASALT_SIDE_COVERED);
        }
        return code;
    }
};

// A team passes Empty and its own gate; every other value is solid for it. A face shows where a
// solid cell meets a passable one.
struct CollisionRule {
    uint8_t own_gate;  // the one gate that the team passes, or Empty when it passes none
    uint16_t operator()(const uint8_t*, uint8_t b, uint8_t n) const {
        const bool shows = (b != own_gate) & ((n == Empty) | (n == own_gate));
        return static_cast<uint16_t>(b * static_cast<uint16_t>(shows));
    }
};

// Fills one mask row from cells step apart; returns non-zero when the row holds a face.
template <class Rule>
uint16_t fill_row(const uint8_t* cell, std::ptrdiff_t across, std::size_t step, std::size_t columns, uint16_t* out,
                  const Rule& rule) {
    uint16_t any = 0;
    for (std::size_t j = 0; j < columns; ++j, cell += step) {
        const uint16_t code = rule(cell, cell[0], cell[across]);
        out[j] = code;
        any |= code;
    }
    return any;
}

// Meshes the faces of one direction of the whole box held by cells.
void mesh_box_faces(const BoxCells& cells, MeshData& mesh, FaceDirection face, MeshMode mode, int32_t team) {
    const auto fi = static_cast<std::size_t>(face);
    const FaceAxes axes = FACE_AXES[fi];
    const std::size_t slices = cells.size(axes.slice);
    const std::size_t rows = cells.size(axes.row);
    const std::size_t columns = cells.size(axes.column);
    const uint64_t s0 = cells.origin(axes.slice);
    const uint64_t r0 = cells.origin(axes.row);
    const uint64_t c0 = cells.origin(axes.column);
    const std::size_t slice_stride = cells.stride(axes.slice);
    const std::size_t column_stride = cells.stride(axes.column);
    const bool positive = fi % 2 == 0;
    const bool render = mode == MeshMode::Render;
    const std::ptrdiff_t across =
        positive ? static_cast<std::ptrdiff_t>(slice_stride) : -static_cast<std::ptrdiff_t>(slice_stride);
    const RenderRule render_rule{RENDER_CODES[fi], axes.slice != 1, static_cast<std::ptrdiff_t>(cells.stride(1))};
    const CollisionRule collision_rule{team == 1 ? Team1Gate : team == 2 ? Team2Gate : Empty};
    std::size_t first[3] = {0, 0, 0};

    std::vector<uint16_t> mask(rows * columns);
    for (std::size_t ls = 0; ls < slices; ++ls) {
        std::fill(mask.begin(), mask.end(), uint16_t{0});
        uint64_t rows_with_faces = 0;  // bit i set when row i holds a face; rows <= 64 after the cut

        // Fill the mask.
        for (std::size_t i = 0; i < rows; ++i) {
            first[axes.slice] = ls;
            first[axes.row] = i;
            first[axes.column] = 0;
            const uint8_t* cell = cells.data() + cells.offset(first[0], first[1], first[2]);
            uint16_t* mask_row = &mask[i * columns];
            const uint16_t any = render ? fill_row(cell, across, column_stride, columns, mask_row, render_rule)
                                        : fill_row(cell, across, column_stride, columns, mask_row, collision_rule);
            rows_with_faces |= static_cast<uint64_t>(any != 0) << i;
        }

        // Merge equal faces: widest run first, then as many full rows below as match.
        const uint64_t s = s0 + ls;
        for (std::size_t i = 0; i < rows; ++i) {
            if ((rows_with_faces >> i & 1) == 0) {
                continue;  // the row has no faces
            }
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

// The box cut to the grid; false when nothing of it lies inside. Cells beyond the grid are never
// meshed, so the cut changes no face and keeps the buffers small whatever box comes in.
bool cut_box(const uint64_t lo_in[3], const uint64_t hi_in[3], uint64_t lo[3], uint64_t hi[3]) {
    for (int a = 0; a < 3; ++a) {
        lo[a] = lo_in[a];
        hi[a] = std::min<uint64_t>(hi_in[a], WORLD_SIZE);
        if (hi[a] <= lo[a]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void mesh_region_faces(const std::vector<uint8_t>& block_grid, MeshData& mesh, FaceDirection face, uint64_t x0,
                       uint64_t y0, uint64_t z0, uint64_t x1, uint64_t y1, uint64_t z1, MeshMode mode,
                       int32_t team) {
    const uint64_t lo_in[3] = {x0, y0, z0};
    const uint64_t hi_in[3] = {x1, y1, z1};
    uint64_t lo[3], hi[3];
    if (block_grid.size() < CELL_COUNT || static_cast<std::size_t>(face) >= 6 || !cut_box(lo_in, hi_in, lo, hi)) {
        return;
    }
    mesh_box_faces(BoxCells(block_grid, lo, hi), mesh, face, mode, team);
}

namespace {

MeshData build_region_mesh(const std::vector<uint8_t>& block_grid, int32_t region, MeshMode mode, int32_t team) {
    MeshData mesh;
    const auto r = static_cast<uint32_t>(region);
    if (r >= REGION_COUNT || block_grid.size() < CELL_COUNT) {
        return mesh;
    }
    const uint64_t lo[3] = {16u * (r % 4), 16u * ((r / 4) % 4), 16u * (r / 16)};
    const uint64_t hi[3] = {lo[0] + REGION_SIZE, lo[1] + REGION_SIZE, lo[2] + REGION_SIZE};
    // One copy of the region serves all six directions.
    const BoxCells cells(block_grid, lo, hi);
    for (uint8_t f = 0; f < 6; ++f) {
        mesh_box_faces(cells, mesh, static_cast<FaceDirection>(f), mode, team);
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
