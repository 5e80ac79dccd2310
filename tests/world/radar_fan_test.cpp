// The radar's fan of 49 ray directions.
#include "world/radar_fan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using corvane::Vec3f;
using corvane::radar_fan;

void expect_near4(const Vec3f& got, const Vec3f& want, const char* label) {
    EXPECT_NEAR(got.x, want.x, 5e-5) << label;
    EXPECT_NEAR(got.y, want.y, 5e-5) << label;
    EXPECT_NEAR(got.z, want.z, 5e-5) << label;
}

// Three steps of pi/128 are about 0.0736 rad. Ray 0 has x equal to the sine, about 0.0736, but y
// shrunk by the other turn's cosine to about 0.0734. That gap of 0.0002 pins the order of the
// turns, so the 5e-5 tolerance must stay well below it.
TEST(RadarFan, RaysTurnAboutXThenYInRowOrder) {
    const auto fan = radar_fan({0, 0, -1});
    expect_near4(fan[0], {0.0736f, -0.0734f, -0.9946f}, "ray 0: i = j = -3");
    expect_near4(fan[3], {0.0f, -0.0736f, -0.9973f}, "ray 3: i = -3, j = 0");
    expect_near4(fan[21], {0.0736f, 0.0f, -0.9973f}, "ray 21: i = 0, j = -3");
    expect_near4(fan[48], {-0.0736f, 0.0734f, -0.9946f}, "ray 48: i = j = 3");
    EXPECT_EQ(fan[24], (Vec3f{0, 0, -1})) << "ray 24 is the look direction itself";
    for (size_t k = 0; k < fan.size(); ++k) {
        const Vec3f& v = fan[k];
        EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1.0f, 1e-6f) << "ray " << k << " is a unit vector";
    }
    // One step of pi/128 about y between neighbouring rays of a row.
    const float step = std::acos(fan[24].x * fan[25].x + fan[24].y * fan[25].y + fan[24].z * fan[25].z);
    // acos is steep near 1, so rounding in the dot product is magnified, hence the looser
    // tolerance.
    EXPECT_NEAR(step, 3.14159265f / 128.0f, 1e-4f);
}

TEST(RadarFan, LookVectorIsNormalisedAndTinyOnesLookAlongMinusZ) {
    const auto straight = radar_fan({0, 0, -1});
    // The largest of the tiny vectors has squared length 2e-8, so this case and the 1e-6 one below
    // bracket the threshold.
    for (Vec3f look : {Vec3f{0, 0, 0}, Vec3f{0.0001f, 0, 0}, Vec3f{0, 0, -5}, Vec3f{0, 1e-4f, 1e-4f}}) {
        SCOPED_TRACE(::testing::Message() << "look (" << look.x << ", " << look.y << ", " << look.z << ")");
        EXPECT_EQ(radar_fan(look), straight);
    }
    const auto sideways = radar_fan({0.001f, 0, 0});  // squared length 1e-6, above the epsilon
    EXPECT_EQ(sideways[24], (Vec3f{1, 0, 0}));
    const auto scaled = radar_fan({3, 4, 0});
    EXPECT_EQ(scaled[24], (Vec3f{0.6f, 0.8f, 0.0f}));
}

TEST(RadarFan, NaNLookVectorGivesNaNRays) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto fan = radar_fan({nan, 0, -1});
    // One NaN component spoils the length and so all three results; it must not fall back to minus
    // z.
    EXPECT_TRUE(std::isnan(fan[24].x) && std::isnan(fan[24].y) && std::isnan(fan[24].z));
    EXPECT_TRUE(std::isnan(fan[0].z));
}

}  // namespace
