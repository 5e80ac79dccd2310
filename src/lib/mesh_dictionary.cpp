#include "lib/mesh_dictionary.h"

#include <utility>
#include <vector>

#include "binding/packed_array.h"

namespace corvane_core {
namespace {

using namespace corvane::binding;

// One block copy of the list into a new packed array; the list's storage goes right after.
template <class Packed, class Element>
void move_list(Dictionary& dictionary, const char* key, std::vector<Element>& list) {
    const Packed array = Packed::copy_of(list);
    std::vector<Element>().swap(list);
    dictionary.set(key, array);
}

}  // namespace

Dictionary mesh_to_dictionary(corvane::MeshData&& mesh) {
    corvane::MeshData m = std::move(mesh);  // the caller's mesh is consumed either way
    Dictionary dictionary;
    move_list<PackedVector3Array>(dictionary, "vertices", m.vertices);
    move_list<PackedVector3Array>(dictionary, "normals", m.normals);
    move_list<PackedVector2Array>(dictionary, "uvs", m.uvs);
    move_list<PackedColorArray>(dictionary, "colors", m.colors);
    move_list<PackedColorArray>(dictionary, "shade_colors", m.shade_colors);
    move_list<PackedInt32Array>(dictionary, "texture_ids", m.texture_ids);
    move_list<PackedInt32Array>(dictionary, "indices", m.indices);
    return dictionary;
}

}  // namespace corvane_core
