#pragma once
// Engine value types passed by value: laid out exactly as the engine's single-precision build.
#include <cstddef>
#include <cstdint>

namespace corvane::binding {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Vector3i {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

static_assert(sizeof(Vector2) == 8 && offsetof(Vector2, y) == 4);
static_assert(sizeof(Vector3) == 12 && offsetof(Vector3, y) == 4 && offsetof(Vector3, z) == 8);
static_assert(sizeof(Vector3i) == 12 && offsetof(Vector3i, y) == 4 && offsetof(Vector3i, z) == 8);
static_assert(sizeof(Color) == 16 && offsetof(Color, g) == 4 && offsetof(Color, b) == 8 && offsetof(Color, a) == 12);

}  // namespace corvane::binding
