/*
 * Checks, with exact numbers, what emit_face_quad appends to a MeshData for one rectangle of cell
 * faces: four vertices with their normal, texture coordinates, colour, shade and texture id, plus
 * six indices. Tests of a single quad get a fresh mesh at a fixed place from one_quad and compare
 * its lists with expected values. Tests of splitting and index offsets call emit_face_quad
 * directly, because they need the split flag or several quads in one mesh. Structure shared by all
 * quads is left to expect_mesh_invariants.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh_checks.h"
#include "world/mesh_data.h"

namespace corvane {
namespace {

using testing::expect_mesh_invariants;
using testing::Rect;
using testing::rects;

// Face numbers 0 to 5 stand for +x, -x, +y, -y, +z, -z, as in the tables below. The cast checks no
// range.
FaceDirection face_at(int f) {
    return static_cast<FaceDirection>(f);
}

// Slice 10, row 20 and column 30 differ from each other, and so do the 2 rows and 3 columns, so a
// value that lands on the wrong axis changes the vertices.
MeshData one_quad(int face, uint8_t block, uint8_t tex, uint64_t e = 2, uint64_t f = 3) {
    MeshData m;
    emit_face_quad(m, face_at(face), 10, 20, 30, e, f, block, tex, false);
    return m;
}

TEST(FaceQuad, RectangleOnPlusXHasEveryValue) {
    const MeshData m = one_quad(0, 1, 1);
    // The +x face lies on the far side of cell 10, hence x = 11. The rows run along y from 20 to
    // 22, the columns along z from 30 to 33.
    EXPECT_EQ(m.vertices, (std::vector<Vec3f>{{11, 20, 30}, {11, 22, 30}, {11, 22, 33}, {11, 20, 33}}));
    EXPECT_EQ(m.normals, std::vector<Vec3f>(4, Vec3f{1, 0, 0}));
    EXPECT_EQ(m.uvs, (std::vector<Vec2f>{{0, 0}, {2, 0}, {2, 3}, {0, 3}}));
    EXPECT_EQ(m.colors, std::vector<Color4f>(4, Color4f{0.45f, 0.34f, 0.24f, 1.0f}));
    EXPECT_EQ(m.shade_colors, std::vector<Color4f>(4, Color4f{0.6f, 0.6f, 0.6f, 1.0f}));
    EXPECT_EQ(m.texture_ids, (std::vector<int32_t>{1, 1, 1, 1}));
    // Both triangles are wound against the normal: for 0, 2, 1 the edges (0, 2, 3) and (0, 2, 0)
    // have the cross product (-6, 0, 0).
    EXPECT_EQ(m.indices, (std::vector<int32_t>{0, 2, 1, 0, 3, 2}));
}

TEST(FaceQuad, PositionsNormalsAndShadesOfEveryFace) {
    struct Case {
        int face;
        std::vector<Vec3f> vertices;
        Vec3f normal;
        float shade;
    };
    // Slice 10 becomes coordinate 11 on the positive faces 0, 2 and 4 and stays 10 on the negative
    // faces 1, 3 and 5.
    const Case cases[] = {
        {0, {{11, 20, 30}, {11, 22, 30}, {11, 22, 33}, {11, 20, 33}}, {1, 0, 0}, 0.6f},
        {1, {{10, 20, 33}, {10, 22, 33}, {10, 22, 30}, {10, 20, 30}}, {-1, 0, 0}, 0.6f},
        {2, {{20, 11, 30}, {20, 11, 33}, {22, 11, 33}, {22, 11, 30}}, {0, 1, 0}, 0.8f},
        {3, {{22, 10, 33}, {20, 10, 33}, {20, 10, 30}, {22, 10, 30}}, {0, -1, 0}, 0.2f},
        {4, {{22, 30, 11}, {22, 33, 11}, {20, 33, 11}, {20, 30, 11}}, {0, 0, 1}, 0.4f},
        {5, {{20, 30, 10}, {20, 33, 10}, {22, 33, 10}, {22, 30, 10}}, {0, 0, -1}, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const MeshData m = one_quad(c.face, 5, 5);
        EXPECT_EQ(m.vertices, c.vertices);
        EXPECT_EQ(m.normals, std::vector<Vec3f>(4, c.normal));
        // One vertex is enough here, as the invariants below require the other three to have the
        // same shade.
        EXPECT_EQ(m.shade_colors[0], (Color4f{c.shade, c.shade, c.shade, 1.0f}));
        // Zero normal components are +0.0, never -0.0.
        for (const float v : {m.normals[0].x, m.normals[0].y, m.normals[0].z}) {
            // -0.0f == 0.0f is true, so the comparison of normals above cannot tell the two apart;
            // only the sign bit can.
            if (v == 0.0f) {
                EXPECT_FALSE(std::signbit(v));
            }
        }
        expect_mesh_invariants(m);
    }
}

TEST(FaceQuad, TextureCoordinatesByTextureAndFace) {
    // Two rows by three columns, so that swapped axes show.
    using Uvs = std::vector<Vec2f>;
    const Uvs plain{{0, 0}, {2, 0}, {2, 3}, {0, 3}};
    const Uvs flipped{{3, 2}, {3, 0}, {0, 0}, {0, 2}};
    struct Case {
        uint8_t tex;
        std::vector<int> faces;
        Uvs uvs;
    };
    // Texture 32 needs its own row per face group because the vertices start along different
    // edges. Its spans follow the edges: on face 2 the first edge is 3 cells long and u goes from
    // 0 to 3, on face 0 it is 2 long and v goes from 2 to 0. Ids 15 and 24 are plain while 16 and
    // 23 are flipped.
    const Case cases[] = {
        {6, {0, 1, 2, 3, 4, 5}, {{0, 2}, {0, 0}, {3, 0}, {3, 2}}},
        {33, {0, 1, 2, 3, 4, 5}, {{0, 2}, {0, 0}, {3, 0}, {3, 2}}},
        {8, {0, 1, 2, 3, 4, 5}, {{0, 0}, {0, 2}, {3, 2}, {3, 0}}},
        {16, {0, 3, 5}, flipped},
        {23, {1, 2, 4}, flipped},
        {32, {0, 1}, flipped},
        {32, {2}, {{0, 2}, {3, 2}, {3, 0}, {0, 0}}},
        {32, {3}, {{0, 0}, {0, 2}, {3, 2}, {3, 0}}},
        {32, {4, 5}, {{2, 3}, {2, 0}, {0, 0}, {0, 3}}},
        {0, {0, 3}, plain},
        {5, {2, 5}, plain},
        {7, {0, 1, 2, 3, 4, 5}, plain},
        {9, {1}, plain},
        {15, {4}, plain},
        {24, {0, 1, 2, 3, 4, 5}, plain},
        {31, {3}, plain},
        {34, {2}, plain},
        {255, {5}, plain},
    };
    for (const Case& c : cases) {
        for (const int face : c.faces) {
            SCOPED_TRACE(::testing::Message() << "tex " << int{c.tex} << " face " << face);
            EXPECT_EQ(one_quad(face, 1, c.tex).uvs, c.uvs);
        }
    }
}

// A texture with its own colour wins over the block: 32 gives the same colour on blocks 1 and 5,
// and 39 stays white on block 19. For the other ids block 19 gives the lava colour and the other
// blocks listed give grey.
TEST(FaceQuad, ColoursByTextureWithLavaFallback) {
    struct Case {
        uint8_t tex;
        uint8_t block;
        Color4f color;
    };
    const Case cases[] = {
        {1, 1, {0.45f, 0.34f, 0.24f, 1}},
        {2, 1, {0.62f, 0.62f, 0.68f, 1}},
        {3, 1, {0.95f, 0.70f, 0.18f, 1}},
        {4, 1, {0.26f, 0.78f, 0.95f, 1}},
        {5, 1, {0.29f, 0.30f, 0.34f, 1}},
        {6, 1, {0.25f, 0.85f, 0.45f, 1}},
        {7, 1, {0.25f, 0.85f, 0.45f, 1}},
        {8, 1, {0.58f, 0.36f, 0.16f, 1}},
        {9, 1, {0.58f, 0.36f, 0.16f, 1}},
        {10, 1, {0.82f, 0.12f, 0.10f, 1}},
        {11, 1, {0.72f, 0.72f, 0.80f, 1}},
        {28, 1, {0.82f, 0.08f, 0.08f, 1}},
        {29, 1, {0.08f, 0.20f, 0.82f, 1}},
        {32, 1, {1.0f, 0.18f, 0.04f, 1}},
        {32, 5, {1.0f, 0.18f, 0.04f, 1}},
        {33, 1, {0.10f, 0.10f, 0.11f, 1}},
        {34, 1, {0.05f, 0.05f, 0.055f, 1}},
        {35, 1, {0.23f, 0.21f, 0.18f, 1}},
        {38, 1, {1, 1, 1, 1}},
        {39, 19, {1, 1, 1, 1}},
        // Ids without a colour of their own fall back on the block.
        {0, 19, {1.0f, 0.18f, 0.04f, 1}},
        {0, 1, {0.32f, 0.34f, 0.38f, 1}},
        {12, 200, {0.32f, 0.34f, 0.38f, 1}},
        {27, 19, {1.0f, 0.18f, 0.04f, 1}},
        {30, 0, {0.32f, 0.34f, 0.38f, 1}},
        {36, 1, {0.32f, 0.34f, 0.38f, 1}},
        {37, 19, {1.0f, 0.18f, 0.04f, 1}},
        {40, 1, {0.32f, 0.34f, 0.38f, 1}},
        {255, 19, {1.0f, 0.18f, 0.04f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tex " << int{c.tex} << " block " << int{c.block});
        EXPECT_EQ(one_quad(2, c.block, c.tex).colors, std::vector<Color4f>(4, c.color));
    }
}

TEST(FaceQuad, ShadeExceptionsForLavaAndUndersideTexture) {
    const float by_face[6] = {0.6f, 0.6f, 0.8f, 0.2f, 0.4f, 0.4f};
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        EXPECT_EQ(one_quad(face, 19, 32).shade_colors[0], (Color4f{1.2f, 1.2f, 1.2f, 1}));
        // Texture 11 departs from the face shade only on the -y face, where 1.5 replaces 0.2.
        const float s11 = face == 3 ? 1.5f : by_face[face];
        EXPECT_EQ(one_quad(face, 9, 11).shade_colors, std::vector<Color4f>(4, Color4f{s11, s11, s11, 1}));
    }
}

TEST(FaceQuad, SplitAppendsUnitQuadsRowByRow) {
    MeshData m;
    emit_face_quad(m, FaceDirection::PosX, 10, 20, 30, 2, 3, 1, 1, true);
    expect_mesh_invariants(m);
    EXPECT_EQ(rects(m), (std::vector<Rect>{{0, 10, 20, 30, 1, 1, 1},
                                           {0, 10, 20, 31, 1, 1, 1},
                                           {0, 10, 20, 32, 1, 1, 1},
                                           {0, 10, 21, 30, 1, 1, 1},
                                           {0, 10, 21, 31, 1, 1, 1},
                                           {0, 10, 21, 32, 1, 1, 1}}));
    // Each unit quad brings four vertices and six indices, so quad 2 starts at indices[12] with
    // vertex 8.
    for (int q = 0; q < 6; ++q) EXPECT_EQ(m.indices[static_cast<size_t>(6 * q)], 4 * q);
    // Coordinates restart in every unit quad instead of running up to 2 or 3 across the rectangle.
    for (const Vec2f uv : m.uvs) {
        EXPECT_TRUE(uv.x == 0 || uv.x == 1);
        EXPECT_TRUE(uv.y == 0 || uv.y == 1);
    }
    // A split rectangle is exactly the unit quads emitted one by one.
    MeshData singles;
    // Rows must be the outer loop here, since the comparison below covers the order of the quads
    // too.
    for (uint64_t i = 0; i < 2; ++i)
        for (uint64_t j = 0; j < 3; ++j)
            emit_face_quad(singles, FaceDirection::PosX, 10, 20 + i, 30 + j, 1, 1, 1, 1, false);
    EXPECT_EQ(m, singles);
}

TEST(FaceQuad, SplitOfSingleOrEmptyRectangle) {
    MeshData one;
    emit_face_quad(one, FaceDirection::NegZ, 3, 4, 5, 1, 1, 2, 2, true);
    EXPECT_EQ(one.quad_count(), 1u);
    MeshData plain;
    emit_face_quad(plain, FaceDirection::NegZ, 3, 4, 5, 1, 1, 2, 2, false);
    EXPECT_EQ(one, plain);

    MeshData none;
    // Zero rows leave nothing to emit, even with three columns.
    emit_face_quad(none, FaceDirection::PosY, 3, 4, 5, 0, 3, 2, 2, true);
    EXPECT_TRUE(none.empty());
    expect_mesh_invariants(none);
}

TEST(FaceQuad, IndicesCountFromVerticesAlreadyThere) {
    MeshData m;
    for (int k = 0; k < 3; ++k) emit_face_quad(m, face_at(k), 1, 2, 3, 1, 1, 1, 1, false);
    emit_face_quad(m, FaceDirection::NegY, 7, 8, 9, 4, 2, 14, 35, false);
    // The three quads before it own vertices 0 to 11, so the fixed pattern 0, 2, 1, 0, 3, 2 is
    // shifted by 12.
    EXPECT_EQ(std::vector<int32_t>(m.indices.end() - 6, m.indices.end()),
              (std::vector<int32_t>{12, 14, 13, 12, 15, 14}));
    expect_mesh_invariants(m);
}

}  // namespace
}  // namespace corvane
