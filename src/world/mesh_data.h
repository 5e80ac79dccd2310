#pragma once
// Region meshes: the seven lists of one mesh and the writer of face quads.
#include <cstdint>
#include <vector>

#include "world/geometry.h"

namespace corvane {

// Four vertices and six indices per quad; every list element has the engine's element layout.
struct MeshData {
    std::vector<Vec3f> vertices;
    std::vector<Vec3f> normals;
    std::vector<Vec2f> uvs;
    std::vector<Color4f> colors;
    std::vector<Color4f> shade_colors;
    std::vector<int32_t> texture_ids;
    std::vector<int32_t> indices;

    std::size_t quad_count() const { return vertices.size() / 4; }
    bool empty() const { return vertices.empty() && indices.empty(); }
    friend bool operator==(const MeshData&, const MeshData&) = default;
};

// Face directions of a cell, in the order the mesher builds them.
enum class FaceDirection : uint8_t {
    PosX = 0,
    NegX = 1,
    PosY = 2,
    NegY = 3,
    PosZ = 4,
    NegZ = 5,
};

// Appends the quad of an e x f rectangle of faces (rows x columns) on slice s, or one unit
// quad per cell when split is set.
void emit_face_quad(MeshData& mesh, FaceDirection face, uint64_t s, uint64_t c, uint64_t d, uint64_t e,
                    uint64_t f, uint8_t block, uint8_t tex, bool split);

enum class MeshMode : uint8_t { Render, Collision };

// The half-open box of cells [x0,x1) x [y0,y1) x [z0,z1).
struct CellBox {
    uint64_t x0, y0, z0;
    uint64_t x1, y1, z1;
};

// Finds the faces of one direction inside box, merges equal faces greedily and appends them to
// mesh.
void mesh_region_faces(const std::vector<uint8_t>& block_grid, MeshData& mesh, FaceDirection face, const CellBox& box,
                       MeshMode mode, int32_t team);

}  // namespace corvane
