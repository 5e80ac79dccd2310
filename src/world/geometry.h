#pragma once
// Plain float records laid out exactly like the engine's Vector3, Vector2 and Color, so that
// lists of them can be copied into engine packed arrays in one block.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace corvane {

struct Vec3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const Vec3f&, const Vec3f&) = default;
};

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Vec2f&, const Vec2f&) = default;
};

struct Color4f {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    friend bool operator==(const Color4f&, const Color4f&) = default;
};

static_assert(sizeof(Vec3f) == 12 && offsetof(Vec3f, x) == 0 && offsetof(Vec3f, y) == 4 && offsetof(Vec3f, z) == 8);
static_assert(sizeof(Vec2f) == 8 && offsetof(Vec2f, x) == 0 && offsetof(Vec2f, y) == 4);
static_assert(sizeof(Color4f) == 16 && offsetof(Color4f, r) == 0 && offsetof(Color4f, g) == 4 &&
              offsetof(Color4f, b) == 8 && offsetof(Color4f, a) == 12);
// Block copies into engine arrays need plain, padding-free records.
static_assert(std::is_standard_layout_v<Vec3f> && std::is_trivially_copyable_v<Vec3f>);
static_assert(std::is_standard_layout_v<Vec2f> && std::is_trivially_copyable_v<Vec2f>);
static_assert(std::is_standard_layout_v<Color4f> && std::is_trivially_copyable_v<Color4f>);

// A cell position; +y is up.
struct CellPos {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    friend bool operator==(const CellPos&, const CellPos&) = default;
};

}  // namespace corvane
