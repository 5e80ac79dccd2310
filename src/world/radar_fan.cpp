#include "world/radar_fan.h"

#include <cmath>

namespace corvane {
namespace {

// Row-major 3x3 matrix, as the engine's Basis stores its rows.
struct Rows {
    Vec3f r[3];
};

float dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3f column(const Rows& m, int c) {
    return c == 0 ? Vec3f{m.r[0].x, m.r[1].x, m.r[2].x}
                  : c == 1 ? Vec3f{m.r[0].y, m.r[1].y, m.r[2].y} : Vec3f{m.r[0].z, m.r[1].z, m.r[2].z};
}

Rows multiply(const Rows& a, const Rows& b) {
    Rows m;
    for (int i = 0; i < 3; ++i) {
        m.r[i] = {dot(a.r[i], column(b, 0)), dot(a.r[i], column(b, 1)), dot(a.r[i], column(b, 2))};
    }
    return m;
}

Vec3f transform(const Rows& m, const Vec3f& v) { return {dot(m.r[0], v), dot(m.r[1], v), dot(m.r[2], v)}; }

// Multiples of pi/128 in single precision: the step count times pi first, then times 1/128.
float fan_angle(int steps) { return (static_cast<float>(steps) * 3.1415927f) * 0.0078125f; }

// Right-handed rotations about the x and the y axis, with the sine and cosine of the 32-bit angle.
Rows rotation_about_x(float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    return {{{1.0f, 0.0f, 0.0f}, {0.0f, c, -s}, {0.0f, s, c}}};
}

Rows rotation_about_y(float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    return {{{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}}};
}

Vec3f look_direction(const Vec3f& look) {
    const float squared = (look.x * look.x + look.y * look.y) + look.z * look.z;
    // A NaN component fails the comparison and stays NaN through the division.
    if (squared <= 1.1920929e-7f) {
        return {0.0f, 0.0f, -1.0f};
    }
    const float length = std::sqrt(squared);
    return {look.x / length, look.y / length, look.z / length};
}

}  // namespace

std::array<Vec3f, RADAR_FAN_SIZE> radar_fan(Vec3f look_vector) {
    const Vec3f d = look_direction(look_vector);
    std::array<Vec3f, RADAR_FAN_SIZE> fan;
    std::size_t next = 0;
    for (int i = -RADAR_FAN_HALF_STEPS; i <= RADAR_FAN_HALF_STEPS; ++i) {
        const Rows about_x = rotation_about_x(fan_angle(i));
        for (int j = -RADAR_FAN_HALF_STEPS; j <= RADAR_FAN_HALF_STEPS; ++j) {
            const Rows m = multiply(about_x, rotation_about_y(fan_angle(j)));
            fan[next++] = transform(m, d);
        }
    }
    return fan;
}

}  // namespace corvane
