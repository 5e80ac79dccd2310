#pragma once
// Conversions between the world's plain records and the engine values that the methods take and
// return. Engine values are made on the main thread only.
#include <cstdint>

#include "binding/math_types.h"
#include "world/geometry.h"

namespace corvane_core {

// Block types come in as integers; their low 8 bits are the cell byte.
inline uint8_t low_byte(int32_t value) { return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu); }

inline corvane::Vec3f to_vec3f(const corvane::binding::Vector3& v) { return {v.x, v.y, v.z}; }

// A cell goes out as its corner with the smallest coordinates.
inline corvane::binding::Vector3 cell_corner(const corvane::CellPos& c) {
    return {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)};
}

inline corvane::binding::Vector3i cell_vector3i(const corvane::CellPos& c) { return {c.x, c.y, c.z}; }

}  // namespace corvane_core
