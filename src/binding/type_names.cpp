/*
 * Turns a variant type number into its name through a table indexed by that number, so the order
 * of the entries must match the engine's numbering: 2 gives "int" and 9 gives "Vector3".
 */
#include "binding/type_names.h"

namespace corvane::binding {

const char* type_name(int32_t type) {
    static constexpr const char* NAMES[abi::VARIANT_MAX] = {
        "Nil",
        "bool",
        "int",
        "float",
        "String",
        "Vector2",
        "Vector2i",
        "Rect2",
        "Rect2i",
        "Vector3",
        "Vector3i",
        "Transform2D",
        "Vector4",
        "Vector4i",
        "Plane",
        "Quaternion",
        "AABB",
        "Basis",
        "Transform3D",
        "Projection",
        "Color",
        "StringName",
        "NodePath",
        "RID",
        "Object",
        "Callable",
        "Signal",
        "Dictionary",
        "Array",
        "PackedByteArray",
        "PackedInt32Array",
        "PackedInt64Array",
        "PackedFloat32Array",
        "PackedFloat64Array",
        "PackedStringArray",
        "PackedVector2Array",
        "PackedVector3Array",
        "PackedColorArray",
        "PackedVector4Array",
    };
    // The parameter is a plain integer, so a number outside the enum gets a printable fallback
    // instead of reading past the table.
    if (type < 0 || type >= abi::VARIANT_MAX) {
        return "unknown type";
    }
    return NAMES[type];
}

}  // namespace corvane::binding
