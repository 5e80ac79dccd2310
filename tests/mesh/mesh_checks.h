#pragma once
// Shared checks for mesh tests: structural invariants of a MeshData and a readable view of its quads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <tuple>
#include <vector>

#include "world/mesh_data.h"

namespace corvane::testing {

inline Vec3f sub(Vec3f a, Vec3f b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3f cross(Vec3f a, Vec3f b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float dot(Vec3f a, Vec3f b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float axis_value(Vec3f v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Slice, row and column axis (0 = x, 1 = y, 2 = z) of each face direction.
inline constexpr int FACE_AXIS[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 0, 2}, {1, 0, 2}, {2, 0, 1}, {2, 0, 1}};

// Face direction of an axis-aligned unit normal, or -1.
inline int face_of_normal(Vec3f n) {
    const Vec3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        if (n == normals[f]) return f;
    }
    return -1;
}

// A quad seen as the rectangle of cell faces that it covers.
struct Rect {
    int face;
    int slice;  // cell coordinate on the face axis
    int row;    // first cell on the row axis
    int col;    // first cell on the column axis
    int rows;
    int cols;
    int tex;
    friend bool operator==(const Rect&, const Rect&) = default;
    friend auto operator<=>(const Rect&, const Rect&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Rect& r) {
        return os << "{face " << r.face << " s " << r.slice << " at " << r.row << "," << r.col << " size " << r.rows
                  << "x" << r.cols << " tex " << r.tex << "}";
    }
};

inline Rect rect_of_quad(const MeshData& m, std::size_t q) {
    const Vec3f* p = &m.vertices[4 * q];
    Rect r{};
    r.face = face_of_normal(m.normals[4 * q]);
    const int* ax = FACE_AXIS[r.face < 0 ? 0 : r.face];
    auto lo = [p](int a) {
        return std::min({axis_value(p[0], a), axis_value(p[1], a), axis_value(p[2], a), axis_value(p[3], a)});
    };
    auto hi = [p](int a) {
        return std::max({axis_value(p[0], a), axis_value(p[1], a), axis_value(p[2], a), axis_value(p[3], a)});
    };
    r.slice = static_cast<int>(lo(ax[0])) - (r.face % 2 == 0 ? 1 : 0);
    r.row = static_cast<int>(lo(ax[1]));
    r.col = static_cast<int>(lo(ax[2]));
    r.rows = static_cast<int>(hi(ax[1]) - lo(ax[1]));
    r.cols = static_cast<int>(hi(ax[2]) - lo(ax[2]));
    r.tex = m.texture_ids[4 * q];
    return r;
}

inline std::vector<Rect> rects(const MeshData& m) {
    std::vector<Rect> out;
    for (std::size_t q = 0; q < m.quad_count(); ++q) out.push_back(rect_of_quad(m, q));
    return out;
}

// Equal list lengths, six indices per quad in the fixed pattern, every index in range, one normal,
// colour, shade and texture per quad, a flat quad, and both triangles wound against the normal.
inline void expect_mesh_invariants(const MeshData& m) {
    const std::size_t v = m.vertices.size();
    ASSERT_EQ(v % 4, 0u);
    ASSERT_EQ(m.normals.size(), v);
    ASSERT_EQ(m.uvs.size(), v);
    ASSERT_EQ(m.colors.size(), v);
    ASSERT_EQ(m.shade_colors.size(), v);
    ASSERT_EQ(m.texture_ids.size(), v);
    ASSERT_EQ(m.indices.size(), v / 4 * 6);
    for (const int32_t i : m.indices) {
        ASSERT_GE(i, 0);
        ASSERT_LT(static_cast<std::size_t>(i), v);
    }
    for (std::size_t q = 0; q < v / 4; ++q) {
        const auto n = static_cast<int32_t>(4 * q);
        const std::vector<int32_t> idx(m.indices.begin() + static_cast<std::ptrdiff_t>(6 * q),
                                       m.indices.begin() + static_cast<std::ptrdiff_t>(6 * q + 6));
        ASSERT_EQ(idx, (std::vector<int32_t>{n, n + 2, n + 1, n, n + 3, n + 2})) << "quad " << q;
        const Vec3f normal = m.normals[4 * q];
        const int face = face_of_normal(normal);
        ASSERT_GE(face, 0) << "quad " << q;
        for (std::size_t k = 1; k < 4; ++k) {
            ASSERT_EQ(m.normals[4 * q + k], normal);
            ASSERT_EQ(m.colors[4 * q + k], m.colors[4 * q]);
            ASSERT_EQ(m.shade_colors[4 * q + k], m.shade_colors[4 * q]);
            ASSERT_EQ(m.texture_ids[4 * q + k], m.texture_ids[4 * q]);
            ASSERT_EQ(dot(sub(m.vertices[4 * q + k], m.vertices[4 * q]), normal), 0.0f) << "quad " << q;
        }
        for (int t = 0; t < 2; ++t) {
            const Vec3f a = m.vertices[static_cast<std::size_t>(idx[3 * t])];
            const Vec3f b = m.vertices[static_cast<std::size_t>(idx[3 * t + 1])];
            const Vec3f c = m.vertices[static_cast<std::size_t>(idx[3 * t + 2])];
            ASSERT_LT(dot(cross(sub(b, a), sub(c, a)), normal), 0.0f) << "quad " << q << " triangle " << t;
        }
    }
}

}  // namespace corvane::testing
