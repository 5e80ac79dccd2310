#pragma once
// The mesh dictionary: the seven lists of a region mesh as engine packed arrays under String keys.
#include "binding/dictionary.h"
#include "world/mesh_data.h"

namespace corvane_core {

// Consumes the mesh: each list is block-copied into a packed array of the engine's element
// layout and released right after its copy. Keys, in insertion order: "vertices", "normals",
// "uvs", "colors", "shade_colors", "texture_ids", "indices"; an empty list gives an empty array.
// Main thread only.
corvane::binding::Dictionary mesh_to_dictionary(corvane::MeshData&& mesh);

}  // namespace corvane_core
