// Region meshes: finds the faces of a box slice by slice, merges equal faces greedily and
// appends them as quads. Render meshes show every visible face; collision meshes show where a
// cell that is solid for the player team meets one that the team can pass.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "world/texture_id.h"
#include "world/world.h"

namespace corvane {
namespace {

// Texture id by block and face (+x, -x, +y, -y, +z, -z); Basalt's sides hold the open texture.
constexpr std::array<std::array<uint8_t, 6>, 256> make_texture_table() {
    std::array<std::array<uint8_t, 6>, 256> t{};
    auto all = [&t](uint8_t block, uint8_t tex) { t[block] = {tex, tex, tex, tex, tex, tex}; };
    auto by_axis = [&t](uint8_t block, uint8_t x_sides, uint8_t top, uint8_t bottom, uint8_t z_sides) {
        t[block] = {x_sides, x_sides, top, bottom, z_sides, z_sides};
    };
    all(Soil, TEX_SOIL);
    all(Ore, TEX_ORE);
    all(Gold, TEX_GOLD);
    all(Gem, TEX_GEM);
    all(Rock, TEX_ROCK);
    by_axis(Timber, TEX_TIMBER_SIDE, TEX_TIMBER_END, TEX_TIMBER_END, TEX_TIMBER_SIDE);
    all(Explosive, TEX_EXPLOSIVE);
    by_axis(Foliage, TEX_FOLIAGE_SIDE, TEX_FOLIAGE_TOP, TEX_FUEL_TOP, TEX_FOLIAGE_SIDE);
    by_axis(Fuel, TEX_FUEL_SIDE_X, TEX_FUEL_TOP, TEX_FUEL_BOTTOM, TEX_FUEL_SIDE_Z);
    t[Team1Wall] = {TEX_TEAM1_WALL_POS_X, TEX_TEAM1_WALL_NEG_X, TEX_TEAM1_WALL_END,
                    TEX_TEAM1_WALL_END,   TEX_TEAM1_WALL_POS_Z, TEX_TEAM1_WALL_NEG_Z};
    t[Team2Wall] = {TEX_TEAM2_WALL_POS_X, TEX_TEAM2_WALL_NEG_X, TEX_TEAM2_WALL_END,
                    TEX_TEAM2_WALL_END,   TEX_TEAM2_WALL_POS_Z, TEX_TEAM2_WALL_NEG_Z};
    by_axis(Team1Panel, TEX_FUEL_SIDE_X, TEX_TEAM1_PANEL_TOP, TEX_TIMBER_END, TEX_FUEL_SIDE_Z);
    by_axis(Team2Panel, TEX_FUEL_SIDE_X, TEX_TEAM2_PANEL_TOP, TEX_TIMBER_END, TEX_FUEL_SIDE_Z);
    by_axis(Basalt, TEX_BASALT_SIDE_OPEN, TEX_BASALT_TOP, TEX_BASALT_SIDE_COVERED, TEX_BASALT_SIDE_OPEN);
    all(Team1Brick, TEX_TEAM1_BRICK);
    all(Team2Brick, TEX_TEAM2_BRICK);
    all(Indestructible, TEX_INDESTRUCTIBLE);
    all(Breakable, TEX_BREAKABLE);
    all(Lava, TEX_LAVA);
    all(Team1Gate, TEX_TEAM1_GATE);
    all(Team2Gate, TEX_TEAM2_GATE);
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

constexpr bool interior(int64_t v) {
    return v >= 1 && v <= WORLD_SIZE - 2;
}

constexpr bool is_gate(uint8_t v) {
    return v == Team1Gate || v == Team2Gate;
}

// The one gate that a team passes, or Empty when it passes none (Empty is passable anyway).
constexpr uint8_t own_gate(int32_t team) {
    return team == 1 ? Team1Gate : team == 2 ? Team2Gate : Empty;
}

constexpr bool passable(uint8_t v, uint8_t gate) {
    return v == Empty || v == gate;
}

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
        const auto b = static_cast<uint8_t>(v);
        c[v] = b == Empty ? CLASS_EMPTY : b == Lava ? CLASS_LAVA : is_gate(b) ? CLASS_GATE : CLASS_OTHER;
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

// Candidate flags of a cell value, used to pass over cells without faces eight at a time. A face
// of cell b towards n can show only when b has OWN_FACES and b or n has OPEN. Render: OWN_FACES
// for every block, OPEN for Empty, Lava and the gates. Collision: OWN_FACES for what is solid for
// the team, OPEN for what it passes (never both, so the test is exact there).
constexpr uint8_t OWN_FACES = 0x01;
constexpr uint8_t OPEN = 0x80;
using CandidateFlags = std::array<uint8_t, 256>;

constexpr CandidateFlags make_render_flags() {
    CandidateFlags t{};
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<uint8_t>(v);
        t[v] = static_cast<uint8_t>((b != Empty ? OWN_FACES : 0) | (CELL_CLASS[b] != CLASS_OTHER ? OPEN : 0));
    }
    return t;
}

constexpr CandidateFlags make_collision_flags(uint8_t gate) {
    CandidateFlags t{};
    for (int v = 0; v < 256; ++v) {
        t[v] = passable(static_cast<uint8_t>(v), gate) ? OPEN : OWN_FACES;
    }
    return t;
}

constexpr CandidateFlags RENDER_FLAGS = make_render_flags();
constexpr CandidateFlags COLLISION_FLAGS[3] = {make_collision_flags(Empty), make_collision_flags(Team1Gate),
                                               make_collision_flags(Team2Gate)};

const CandidateFlags& candidate_flags(MeshMode mode, int32_t team) {
    if (mode == MeshMode::Render) {
        return RENDER_FLAGS;
    }
    return COLLISION_FLAGS[team == 1 ? 1 : team == 2 ? 2 : 0];
}

// The cells of a box with a one-cell border on every side, x fastest, and their candidate flags.
// Cells outside the interior read as Empty, so the face rules need no bounds checks and the outer
// layer is never meshed; the copy is small enough to stay in the first-level cache.
class BoxCells {
public:
    // lo..hi must be a non-empty box inside the grid.
    BoxCells(const std::vector<uint8_t>& block_grid, const uint64_t lo[3], const uint64_t hi[3],
             const CandidateFlags& flags) {
        for (int a = 0; a < 3; ++a) {
            lo_[a] = static_cast<int64_t>(lo[a]);
            size_[a] = static_cast<std::size_t>(hi[a] - lo[a]);
        }
        stride_[0] = 1;
        stride_[1] = size_[0] + 2;
        stride_[2] = stride_[1] * (size_[1] + 2);
        const std::size_t total = stride_[2] * (size_[2] + 2);
        cells_.assign(total, Empty);
        flags_.assign(total, flags[Empty]);
        // Interior x range of the bordered box, in grid coordinates.
        const int64_t x_begin = std::max<int64_t>(lo_[0] - 1, 1);
        const int64_t x_end = std::min<int64_t>(lo_[0] + static_cast<int64_t>(size_[0]) + 1, WORLD_SIZE - 1);
        if (x_begin >= x_end) {
            return;
        }
        for (std::size_t lz = 0; lz < size_[2] + 2; ++lz) {
            const int64_t z = lo_[2] + static_cast<int64_t>(lz) - 1;
            for (std::size_t ly = 0; ly < size_[1] + 2; ++ly) {
                const int64_t y = lo_[1] + static_cast<int64_t>(ly) - 1;
                if (!interior(z) || !interior(y)) {
                    continue;
                }
                const uint8_t* src = &block_grid[cell_index(static_cast<int32_t>(x_begin), static_cast<int32_t>(y),
                                                            static_cast<int32_t>(z))];
                const std::size_t dst =
                    lz * stride_[2] + ly * stride_[1] + static_cast<std::size_t>(x_begin - lo_[0] + 1);
                for (std::size_t k = 0; k < static_cast<std::size_t>(x_end - x_begin); ++k) {
                    cells_[dst + k] = src[k];
                    flags_[dst + k] = flags[src[k]];
                }
            }
        }
    }

    std::size_t size(int axis) const { return size_[axis]; }
    std::ptrdiff_t stride(int axis) const { return static_cast<std::ptrdiff_t>(stride_[axis]); }
    uint64_t origin(int axis) const { return static_cast<uint64_t>(lo_[axis]); }
    // Offset of the box's first cell; the border lies before it.
    std::size_t first() const { return stride_[0] + stride_[1] + stride_[2]; }
    const uint8_t* cells() const { return cells_.data(); }
    const uint8_t* flags() const { return flags_.data(); }

private:
    int64_t lo_[3]{};
    std::size_t size_[3]{};
    std::size_t stride_[3]{};
    std::vector<uint8_t> cells_;
    std::vector<uint8_t> flags_;
};

// A merged rectangle of equal faces on one slice: its first row and column and its size.
struct FaceRect {
    uint64_t slice;
    uint64_t row;
    uint64_t column;
    uint64_t rows;
    uint64_t columns;
};

// Block, texture id and splitting of the quad of a rectangle.
struct QuadLook {
    uint8_t block;
    uint8_t tex;
    bool split;
};

// The quad writer's s, c, d, e, f are the rectangle's slice, row, column, rows and columns.
void emit_rect(MeshData& mesh, FaceDirection face, const FaceRect& rect, const QuadLook& look) {
    emit_face_quad(mesh, face, rect.slice, rect.row, rect.column, rect.rows, rect.columns, look.block, look.tex,
                   look.split);
}

// Face code of a cell with value b and neighbour value n across the face, and the look of the
// quad of a merged rectangle of equal codes, by mode.
struct RenderRule {
    const std::array<uint16_t, 256>& codes;
    bool side_face;     // Basalt's sides depend on the cell above
    std::ptrdiff_t up;  // offset of the cell above

    uint16_t code(const uint8_t* cell, uint8_t b, uint8_t n) const {
        uint16_t code = codes[b] & VISIBLE[CELL_CLASS[b] * 4 + CELL_CLASS[n]];
        if (b == Basalt && side_face && code != 0 && cell[up] != Empty) {
            // A covered side; the cell above the top interior layer reads as Empty.
            code = static_cast<uint16_t>(Basalt * 256 + TEX_BASALT_SIDE_COVERED);
        }
        return code;
    }
    QuadLook look(FaceDirection, uint16_t k) const {
        return {static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k & 0xff), true};
    }
};

// A team passes Empty and its own gate; every other value is solid for it. A face shows where a
// solid cell meets a passable one.
struct CollisionRule {
    uint8_t gate;

    uint16_t code(const uint8_t*, uint8_t b, uint8_t n) const {
        const bool shows = !passable(b, gate) && passable(n, gate);
        return shows ? b : 0;
    }
    QuadLook look(FaceDirection face, uint16_t k) const {
        const auto block = static_cast<uint8_t>(k);
        return {block, TEXTURES[block][static_cast<std::size_t>(face)], false};
    }
};

constexpr uint64_t BYTE_HIGH = 0x8080808080808080ull;

// Up to eight bytes as a word, byte k in bits 8k..8k+7, missing bytes 0.
inline uint64_t load_bytes(const uint8_t* p, std::size_t count) {
    uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (count == 8) {
            std::memcpy(&w, p, 8);
            return w;
        }
    }
    for (std::size_t k = 0; k < count; ++k) {
        w |= static_cast<uint64_t>(p[k]) << (8 * k);
    }
    return w;
}

// Bit k set where the high bit of byte k is set.
constexpr uint64_t byte_bits(uint64_t high_bits) {
    return ((high_bits >> 7) * 0x0102040810204080ull) >> 56;
}

// One bit per cell of a line of count (<= 64) consecutive cells whose face towards the cell at
// +across may show, from their candidate flags.
inline uint64_t line_candidates(const uint8_t* flags, std::ptrdiff_t across, std::size_t count) {
    uint64_t bits = 0;
    for (std::size_t k = 0; k < count; k += 8) {
        const std::size_t n = std::min<std::size_t>(8, count - k);
        const uint64_t own = load_bytes(flags + k, n);
        const uint64_t other = load_bytes(flags + k + across, n);
        bits |= byte_bits((own << 7) & (own | other) & BYTE_HIGH) << k;
    }
    return bits;
}

// Meshes the faces of one direction of the whole box held by cells.
template <class Rule>
void mesh_box_faces(const BoxCells& box, MeshData& mesh, FaceDirection face, const Rule& rule) {
    const auto fi = static_cast<std::size_t>(face);
    const FaceAxes axes = FACE_AXES[fi];
    const std::size_t slices = box.size(axes.slice);
    const std::size_t rows = box.size(axes.row);
    const std::size_t columns = box.size(axes.column);
    const uint64_t s0 = box.origin(axes.slice);
    const uint64_t r0 = box.origin(axes.row);
    const uint64_t c0 = box.origin(axes.column);
    const std::ptrdiff_t slice_stride = box.stride(axes.slice);
    const std::ptrdiff_t row_stride = box.stride(axes.row);
    const std::ptrdiff_t column_stride = box.stride(axes.column);
    const std::ptrdiff_t across = fi % 2 == 0 ? slice_stride : -slice_stride;
    const auto offset = [&](std::size_t s, std::size_t i, std::size_t j) {
        return static_cast<std::ptrdiff_t>(box.first()) + static_cast<std::ptrdiff_t>(s) * slice_stride +
               static_cast<std::ptrdiff_t>(i) * row_stride + static_cast<std::ptrdiff_t>(j) * column_stride;
    };
    // x, contiguous in the box copy, is the slice axis of the x faces and the row axis of the others.
    const bool x_slices = axes.slice == 0;

    // For the x faces: per slice and row, the columns whose cells may show a face.
    std::vector<uint64_t> x_candidates;
    if (x_slices) {
        x_candidates.assign(slices * rows, 0);
        for (std::size_t i = 0; i < rows; ++i) {
            for (std::size_t j = 0; j < columns; ++j) {
                for (uint64_t bits = line_candidates(box.flags() + offset(0, i, j), across, slices); bits != 0;
                     bits &= bits - 1) {
                    x_candidates[static_cast<std::size_t>(std::countr_zero(bits)) * rows + i] |= uint64_t{1} << j;
                }
            }
        }
    }

    std::vector<uint16_t> mask(rows * columns);
    std::array<uint64_t, WORLD_SIZE> faces_in_row{};  // bit j of entry i: mask entry (i, j) holds a face
    for (std::size_t ls = 0; ls < slices; ++ls) {
        std::fill(mask.begin(), mask.end(), uint16_t{0});
        std::fill_n(faces_in_row.begin(), rows, uint64_t{0});
        auto fill = [&](std::size_t i, std::size_t j) {
            const uint8_t* cell = box.cells() + offset(ls, i, j);
            const uint16_t code = rule.code(cell, cell[0], cell[across]);
            mask[i * columns + j] = code;
            faces_in_row[i] |= static_cast<uint64_t>(code != 0) << j;
        };

        // Fill the mask; only cells that may show a face are looked at, the rest stay 0.
        if (x_slices) {
            for (std::size_t i = 0; i < rows; ++i) {
                for (uint64_t bits = x_candidates[ls * rows + i]; bits != 0; bits &= bits - 1) {
                    fill(i, static_cast<std::size_t>(std::countr_zero(bits)));
                }
            }
        } else {
            for (std::size_t j = 0; j < columns; ++j) {
                for (uint64_t bits = line_candidates(box.flags() + offset(ls, 0, j), across, rows); bits != 0;
                     bits &= bits - 1) {
                    fill(static_cast<std::size_t>(std::countr_zero(bits)), j);
                }
            }
        }

        // Merge equal faces row by row, by ascending column: widest run first, then as many full
        // rows below as match. Merged entries are cleared, so every face is emitted once.
        const uint64_t s = s0 + ls;
        for (std::size_t i = 0; i < rows; ++i) {
            const uint16_t* mask_row = &mask[i * columns];
            while (faces_in_row[i] != 0) {
                const auto j = static_cast<std::size_t>(std::countr_zero(faces_in_row[i]));
                const uint16_t k = mask_row[j];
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
                emit_rect(mesh, face, FaceRect{s, r0 + i, c0 + j, h, w}, rule.look(face, k));
                const uint64_t span = (w == 64 ? ~uint64_t{0} : (uint64_t{1} << w) - 1) << j;
                for (std::size_t y = i; y < i + h; ++y) {
                    std::fill_n(&mask[y * columns + j], w, uint16_t{0});
                    faces_in_row[y] &= ~span;
                }
            }
        }
    }
}

void mesh_box_faces(const BoxCells& box, MeshData& mesh, FaceDirection face, MeshMode mode, int32_t team) {
    const auto fi = static_cast<std::size_t>(face);
    if (mode == MeshMode::Render) {
        mesh_box_faces(box, mesh, face, RenderRule{RENDER_CODES[fi], FACE_AXES[fi].slice != 1, box.stride(1)});
    } else {
        mesh_box_faces(box, mesh, face, CollisionRule{own_gate(team)});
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

void mesh_region_faces(const std::vector<uint8_t>& block_grid, MeshData& mesh, FaceDirection face, const CellBox& box,
                       MeshMode mode, int32_t team) {
    const uint64_t lo_in[3] = {box.x0, box.y0, box.z0};
    const uint64_t hi_in[3] = {box.x1, box.y1, box.z1};
    uint64_t lo[3], hi[3];
    if (block_grid.size() < CELL_COUNT || static_cast<std::size_t>(face) >= 6 || !cut_box(lo_in, hi_in, lo, hi)) {
        return;
    }
    mesh_box_faces(BoxCells(block_grid, lo, hi, candidate_flags(mode, team)), mesh, face, mode, team);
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
    const BoxCells box(block_grid, lo, hi, candidate_flags(mode, team));
    for (uint8_t f = 0; f < 6; ++f) {
        mesh_box_faces(box, mesh, static_cast<FaceDirection>(f), mode, team);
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
