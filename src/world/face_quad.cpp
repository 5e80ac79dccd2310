// The one writer of mesh quads: positions, normals, texture coordinates, colours, shades and
// indices of the quad of one face rectangle.
#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "world/block_type.h"
#include "world/mesh_data.h"
#include "world/texture_id.h"

namespace corvane {
namespace {

constexpr Vec3f FACE_NORMALS[6] = {
    {1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f},  // +x, -x
    {0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f},  // +y, -y
    {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f},  // +z, -z
};

constexpr std::array<float, 6> FACE_SHADE = {0.6f, 0.6f, 0.8f, 0.2f, 0.4f, 0.4f};

constexpr Color4f LAVA_GLOW = {1.0f, 0.18f, 0.04f, 1.0f};
constexpr Color4f PLAIN_GREY = {0.32f, 0.34f, 0.38f, 1.0f};

// Orders of the texture coordinates of the corners P0..P3 of a quad of e rows and f columns;
// a name tells whether u spans the rows or the columns.
enum UvOrder : uint8_t {
    UV_ROWS_ON_U,               // (0,0) (e,0) (e,f) (0,f)
    UV_COLUMNS_ON_U,            // (0,0) (0,e) (f,e) (f,0)
    UV_COLUMNS_ON_U_V_FLIPPED,  // (0,e) (0,0) (f,0) (f,e)
    UV_COLUMNS_ON_U_TURNED,     // (f,e) (f,0) (0,0) (0,e)
    UV_LAVA_TOP,                // (0,e) (f,e) (f,0) (0,0)
    UV_LAVA_Z_SIDES,            // (e,f) (e,0) (0,0) (0,f)
};

void texture_uvs(UvOrder order, float e, float f, Vec2f* uv) {
    auto set = [uv](Vec2f a, Vec2f b, Vec2f c, Vec2f d) {
        uv[0] = a;
        uv[1] = b;
        uv[2] = c;
        uv[3] = d;
    };
    switch (order) {
        case UV_ROWS_ON_U: set({0, 0}, {e, 0}, {e, f}, {0, f}); break;
        case UV_COLUMNS_ON_U: set({0, 0}, {0, e}, {f, e}, {f, 0}); break;
        case UV_COLUMNS_ON_U_V_FLIPPED: set({0, e}, {0, 0}, {f, 0}, {f, e}); break;
        case UV_COLUMNS_ON_U_TURNED: set({f, e}, {f, 0}, {0, 0}, {0, e}); break;
        case UV_LAVA_TOP: set({0, e}, {f, e}, {f, 0}, {0, 0}); break;
        case UV_LAVA_Z_SIDES: set({e, f}, {e, 0}, {0, 0}, {0, f}); break;
    }
}

// What a texture id looks like on each face (+x, -x, +y, -y, +z, -z). Ids without a colour of
// their own take the block's fallback colour.
struct TextureLook {
    bool has_color = false;
    Color4f color;
    std::array<float, 6> shade = FACE_SHADE;
    std::array<UvOrder, 6> uv = {UV_ROWS_ON_U, UV_ROWS_ON_U, UV_ROWS_ON_U, UV_ROWS_ON_U, UV_ROWS_ON_U, UV_ROWS_ON_U};
};

constexpr std::array<TextureLook, 256> make_texture_looks() {
    std::array<TextureLook, 256> t{};
    auto color = [&t](std::initializer_list<TextureId> ids, Color4f c) {
        for (const TextureId id : ids) {
            t[id].has_color = true;
            t[id].color = c;
        }
    };
    auto uv = [&t](std::initializer_list<TextureId> ids, UvOrder o) {
        for (const TextureId id : ids) {
            t[id].uv = {o, o, o, o, o, o};
        }
    };
    color({TEX_SOIL}, {0.45f, 0.34f, 0.24f, 1.0f});
    color({TEX_ORE}, {0.62f, 0.62f, 0.68f, 1.0f});
    color({TEX_GOLD}, {0.95f, 0.70f, 0.18f, 1.0f});
    color({TEX_GEM}, {0.26f, 0.78f, 0.95f, 1.0f});
    color({TEX_ROCK}, {0.29f, 0.30f, 0.34f, 1.0f});
    color({TEX_FOLIAGE_SIDE, TEX_FOLIAGE_TOP}, {0.25f, 0.85f, 0.45f, 1.0f});
    color({TEX_TIMBER_SIDE, TEX_TIMBER_END}, {0.58f, 0.36f, 0.16f, 1.0f});
    color({TEX_EXPLOSIVE}, {0.82f, 0.12f, 0.10f, 1.0f});
    color({TEX_FUEL_BOTTOM}, {0.72f, 0.72f, 0.80f, 1.0f});
    color({TEX_TEAM1_BRICK}, {0.82f, 0.08f, 0.08f, 1.0f});
    color({TEX_TEAM2_BRICK}, {0.08f, 0.20f, 0.82f, 1.0f});
    color({TEX_LAVA}, LAVA_GLOW);
    color({TEX_BASALT_SIDE_OPEN}, {0.10f, 0.10f, 0.11f, 1.0f});
    color({TEX_BASALT_TOP}, {0.05f, 0.05f, 0.055f, 1.0f});
    color({TEX_BASALT_SIDE_COVERED}, {0.23f, 0.21f, 0.18f, 1.0f});
    color({TEX_TEAM1_GATE, TEX_TEAM2_GATE}, {1.0f, 1.0f, 1.0f, 1.0f});

    t[TEX_FUEL_BOTTOM].shade[static_cast<std::size_t>(FaceDirection::NegY)] = 1.5f;
    t[TEX_LAVA].shade = {1.2f, 1.2f, 1.2f, 1.2f, 1.2f, 1.2f};  // lava glows on every side

    uv({TEX_FOLIAGE_SIDE, TEX_BASALT_SIDE_OPEN}, UV_COLUMNS_ON_U_V_FLIPPED);
    uv({TEX_TIMBER_SIDE}, UV_COLUMNS_ON_U);
    uv({TEX_TEAM1_WALL_POS_X, TEX_TEAM2_WALL_POS_X, TEX_TEAM1_WALL_POS_Z, TEX_TEAM2_WALL_POS_Z, TEX_TEAM1_WALL_NEG_Z,
        TEX_TEAM2_WALL_NEG_Z, TEX_TEAM1_WALL_NEG_X, TEX_TEAM2_WALL_NEG_X},
       UV_COLUMNS_ON_U_TURNED);
    t[TEX_LAVA].uv = {UV_COLUMNS_ON_U_TURNED, UV_COLUMNS_ON_U_TURNED, UV_LAVA_TOP,
                      UV_COLUMNS_ON_U,        UV_LAVA_Z_SIDES,        UV_LAVA_Z_SIDES};
    return t;
}

constexpr auto TEXTURE_LOOKS = make_texture_looks();

// Corner positions P0..P3 of the quad on plane coordinate s (already offset for positive faces),
// spanning rows [c, ce) and columns [d, df).
void quad_positions(std::size_t face, float s, float c, float ce, float d, float df, Vec3f* p) {
    switch (face) {
        case 0: p[0] = {s, c, d}, p[1] = {s, ce, d}, p[2] = {s, ce, df}, p[3] = {s, c, df}; break;
        case 1: p[0] = {s, c, df}, p[1] = {s, ce, df}, p[2] = {s, ce, d}, p[3] = {s, c, d}; break;
        case 2: p[0] = {c, s, d}, p[1] = {c, s, df}, p[2] = {ce, s, df}, p[3] = {ce, s, d}; break;
        case 3: p[0] = {ce, s, df}, p[1] = {c, s, df}, p[2] = {c, s, d}, p[3] = {ce, s, d}; break;
        case 4: p[0] = {ce, d, s}, p[1] = {ce, df, s}, p[2] = {c, df, s}, p[3] = {c, d, s}; break;
        default: p[0] = {c, d, s}, p[1] = {c, df, s}, p[2] = {ce, df, s}, p[3] = {ce, d, s}; break;
    }
}

// Everything of a quad but its positions depends only on face, size, block and texture.
struct QuadStyle {
    Vec3f normal;
    Vec2f uv[4];
    Color4f color;
    Color4f shade;
    int32_t tex;
};

QuadStyle quad_style(std::size_t face, uint64_t e, uint64_t f, uint8_t block, uint8_t tex) {
    QuadStyle style{};
    style.normal = FACE_NORMALS[face];
    const TextureLook& look = TEXTURE_LOOKS[tex];
    texture_uvs(look.uv[face], static_cast<float>(e), static_cast<float>(f), style.uv);
    style.color = look.has_color ? look.color : block == Lava ? LAVA_GLOW : PLAIN_GREY;
    const float shade = look.shade[face];
    style.shade = {shade, shade, shade, 1.0f};
    style.tex = static_cast<int32_t>(tex);
    return style;
}

template <class T>
void make_room(std::vector<T>& list, std::size_t more) {
    const std::size_t needed = list.size() + more;
    if (needed > list.capacity()) {
        list.reserve(std::max(needed, 2 * list.capacity()));
    }
}

// Room for the given number of quads in every list, so that appending them never reallocates.
void make_room(MeshData& mesh, std::size_t quads) {
    make_room(mesh.vertices, 4 * quads);
    make_room(mesh.normals, 4 * quads);
    make_room(mesh.uvs, 4 * quads);
    make_room(mesh.colors, 4 * quads);
    make_room(mesh.shade_colors, 4 * quads);
    make_room(mesh.texture_ids, 4 * quads);
    make_room(mesh.indices, 6 * quads);
}

void append_quad(MeshData& mesh, const QuadStyle& style, std::size_t face, uint64_t s, uint64_t c, uint64_t d,
                 uint64_t e, uint64_t f) {
    const bool positive = face % 2 == 0;
    const float plane = static_cast<float>(positive ? s + 1 : s);
    const float cf = static_cast<float>(c);
    const float df = static_cast<float>(d);
    const float ce = cf + static_cast<float>(e);
    const float dff = df + static_cast<float>(f);
    Vec3f p[4];
    quad_positions(face, plane, cf, ce, df, dff, p);
    const auto n = static_cast<int32_t>(mesh.vertices.size());
    for (std::size_t k = 0; k < 4; ++k) {
        mesh.vertices.push_back(p[k]);
        mesh.normals.push_back(style.normal);
        mesh.uvs.push_back(style.uv[k]);
        mesh.colors.push_back(style.color);
        mesh.shade_colors.push_back(style.shade);
        mesh.texture_ids.push_back(style.tex);
    }
    for (const int32_t i : {n, n + 2, n + 1, n, n + 3, n + 2}) {
        mesh.indices.push_back(i);
    }
}

}  // namespace

void emit_face_quad(MeshData& mesh, FaceDirection face, uint64_t s, uint64_t c, uint64_t d, uint64_t e, uint64_t f,
                    uint8_t block, uint8_t tex, bool split) {
    const auto fi = static_cast<std::size_t>(face);
    if (fi >= 6) {
        return;  // not a face direction
    }
    if (split && (e >= 2 || f >= 2)) {
        // One unit quad per cell, row by row; all of them share everything but their position.
        const QuadStyle style = quad_style(fi, 1, 1, block, tex);
        make_room(mesh, static_cast<std::size_t>(e * f));
        for (uint64_t i = 0; i < e; ++i) {
            for (uint64_t j = 0; j < f; ++j) {
                append_quad(mesh, style, fi, s, c + i, d + j, 1, 1);
            }
        }
        return;
    }
    append_quad(mesh, quad_style(fi, e, f, block, tex), fi, s, c, d, e, f);
}

}  // namespace corvane
