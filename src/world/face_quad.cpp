// The one writer of mesh quads: positions, normals, texture coordinates, colours, shades and
// indices of the quad of one face rectangle.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "world/block_type.h"
#include "world/mesh_data.h"

namespace corvane {
namespace {

constexpr Vec3f FACE_NORMALS[6] = {
    {1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f},  // +x, -x
    {0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f},  // +y, -y
    {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f},  // +z, -z
};

constexpr float FACE_SHADE[6] = {0.6f, 0.6f, 0.8f, 0.2f, 0.4f, 0.4f};

Color4f texture_color(uint8_t tex, uint8_t block) {
    switch (tex) {
        case 1: return {0.45f, 0.34f, 0.24f, 1.0f};
        case 2: return {0.62f, 0.62f, 0.68f, 1.0f};
        case 3: return {0.95f, 0.70f, 0.18f, 1.0f};
        case 4: return {0.26f, 0.78f, 0.95f, 1.0f};
        case 5: return {0.29f, 0.30f, 0.34f, 1.0f};
        case 6:
        case 7: return {0.25f, 0.85f, 0.45f, 1.0f};
        case 8:
        case 9: return {0.58f, 0.36f, 0.16f, 1.0f};
        case 10: return {0.82f, 0.12f, 0.10f, 1.0f};
        case 11: return {0.72f, 0.72f, 0.80f, 1.0f};
        case 28: return {0.82f, 0.08f, 0.08f, 1.0f};
        case 29: return {0.08f, 0.20f, 0.82f, 1.0f};
        case 32: return {1.0f, 0.18f, 0.04f, 1.0f};
        case 33: return {0.10f, 0.10f, 0.11f, 1.0f};
        case 34: return {0.05f, 0.05f, 0.055f, 1.0f};
        case 35: return {0.23f, 0.21f, 0.18f, 1.0f};
        case 38:
        case 39: return {1.0f, 1.0f, 1.0f, 1.0f};
        default: return block == Lava ? Color4f{1.0f, 0.18f, 0.04f, 1.0f} : Color4f{0.32f, 0.34f, 0.38f, 1.0f};
    }
}

float texture_shade(uint8_t tex, std::size_t face) {
    if (tex == 32) {
        return 1.2f;  // lava glows on every side
    }
    if (tex == 11 && face == static_cast<std::size_t>(FaceDirection::NegY)) {
        return 1.5f;
    }
    return FACE_SHADE[face];
}

// Texture coordinates of P0..P3 for a quad of e rows and f columns.
void texture_uvs(uint8_t tex, std::size_t face, float e, float f, Vec2f* uv) {
    auto set = [uv](Vec2f a, Vec2f b, Vec2f c, Vec2f d) {
        uv[0] = a;
        uv[1] = b;
        uv[2] = c;
        uv[3] = d;
    };
    if (tex == 6 || tex == 33) {
        set({0, e}, {0, 0}, {f, 0}, {f, e});
    } else if (tex == 8) {
        set({0, 0}, {0, e}, {f, e}, {f, 0});
    } else if ((tex >= 16 && tex <= 23) || (tex == 32 && face <= 1)) {
        set({f, e}, {f, 0}, {0, 0}, {0, e});
    } else if (tex == 32 && face == 2) {
        set({0, e}, {f, e}, {f, 0}, {0, 0});
    } else if (tex == 32 && face == 3) {
        set({0, 0}, {0, e}, {f, e}, {f, 0});
    } else if (tex == 32) {
        set({e, f}, {e, 0}, {0, 0}, {0, f});
    } else {
        set({0, 0}, {e, 0}, {e, f}, {0, f});
    }
}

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
    texture_uvs(tex, face, static_cast<float>(e), static_cast<float>(f), style.uv);
    style.color = texture_color(tex, block);
    const float shade = texture_shade(tex, face);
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
