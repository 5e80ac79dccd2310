#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "world/world.h"
#include "world_audit.h"

namespace corvane {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
const Vec3f CENTRE{10.5f, 10.5f, 10.5f};

std::optional<RaycastHit> hit_at(CellPos hit, std::optional<CellPos> place) { return RaycastHit{hit, place}; }

TEST(Raycast, RefusedLengthsAndDirections) {
    World w;
    w.set_block(10, 10, 10, Soil);  // the origin cell is solid: only a refusal gives no hit
    struct Case {
        Vec3f direction;
        float max_distance;
    };
    const Case cases[] = {
        {{1, 0, 0}, 0.0f}, {{1, 0, 0}, -1.0f}, {{1, 0, 0}, NaN}, {{1, 0, 0}, -INF},
        {{0, 0, 0}, 5.0f}, {{1e-8f, 0, 0}, 5.0f}, {{0, 1e-8f, -1e-8f}, 5.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.raycast(CENTRE, c.direction, c.max_distance), std::nullopt)
            << c.direction.x << "," << c.direction.y << "," << c.direction.z << " len " << c.max_distance;
    }
}

TEST(Raycast, OriginInsideBlockHitsItWithoutPlace) {
    World w;
    w.set_block(10, 10, 10, 200);  // any non-zero byte is solid
    const Vec3f dirs[] = {{1, 0, 0}, {0, -1, 0}, {0.3f, -0.2f, 0.9f}, {NaN, 0, 0}, {INF, 1, 0}, {1e20f, 0, 0}};
    for (const Vec3f& d : dirs) {
        EXPECT_EQ(w.raycast(CENTRE, d, 0.001f), hit_at({10, 10, 10}, std::nullopt));
    }
}

TEST(Raycast, CellEnteredExactlyAtMaxDistanceIsVisited) {
    World w;
    w.set_block(12, 10, 10, Rock);
    EXPECT_EQ(w.raycast(CENTRE, {1, 0, 0}, 1.5f), hit_at({12, 10, 10}, CellPos{11, 10, 10}));
    EXPECT_EQ(w.raycast(CENTRE, {1, 0, 0}, 1.49f), std::nullopt);
    // Length of the direction does not matter.
    EXPECT_EQ(w.raycast(CENTRE, {5, 0, 0}, 1.5f), hit_at({12, 10, 10}, CellPos{11, 10, 10}));
    EXPECT_EQ(w.raycast({11.5f, 10.5f, 10.5f}, {0, 0, 5}, 40.0f), std::nullopt);
}

TEST(Raycast, DiagonalTiesStepXBeforeY) {
    const CellPos order[] = {{10, 10, 10}, {11, 10, 10}, {11, 11, 10}, {12, 11, 10}, {12, 12, 10}, {13, 12, 10}};
    for (std::size_t k = 1; k < std::size(order); ++k) {
        World w;
        w.set_block(order[k].x, order[k].y, order[k].z, Soil);
        EXPECT_EQ(w.raycast(CENTRE, {1, 1, 0}, 20.0f), hit_at(order[k], order[k - 1])) << k;
    }
    // The cell that a y-first walk would enter is never visited.
    World w;
    w.set_block(10, 11, 10, Soil);
    EXPECT_EQ(w.raycast(CENTRE, {1, 1, 0}, 20.0f), std::nullopt);
    // With z the ties go to y before z.
    World v;
    v.set_block(10, 10, 11, Soil);
    EXPECT_EQ(v.raycast(CENTRE, {0, 1, 1}, 20.0f), std::nullopt);
    v.set_block(10, 11, 11, Soil);
    EXPECT_EQ(v.raycast(CENTRE, {0, 1, 1}, 20.0f), hit_at({10, 11, 11}, CellPos{10, 11, 10}));
}

TEST(Raycast, OuterLayerIsPassedOverAndNeverPlaced) {
    World w;
    w.reset_empty(Empty);
    testing::set_grid(w, 0, 10, 10, Rock);
    w.set_block(1, 10, 10, Rock);
    EXPECT_EQ(w.raycast({-3.5f, 10.5f, 10.5f}, {1, 0, 0}, 10.0f), hit_at({1, 10, 10}, std::nullopt));
    // From inside an outer cell towards the interior the first empty interior cell is the place.
    w.set_block(1, 10, 10, Empty);
    w.set_block(3, 10, 10, Rock);
    EXPECT_EQ(w.raycast({0.5f, 10.5f, 10.5f}, {1, 0, 0}, 10.0f), hit_at({3, 10, 10}, CellPos{2, 10, 10}));
    // Blocks lying only in the outer layer are never hit.
    testing::set_grid(w, 63, 10, 10, Rock);
    EXPECT_EQ(w.raycast({60.5f, 10.5f, 10.5f}, {1, 0, 0}, 10.0f), std::nullopt);
}

TEST(Raycast, NanDirectionTestsOnlyTheStartCell) {
    World w;
    w.set_block(11, 10, 10, Soil);
    EXPECT_EQ(w.raycast(CENTRE, {NaN, 0, 0}, 5.0f), std::nullopt);
    EXPECT_EQ(w.raycast(CENTRE, {1, NaN, 0}, 5.0f), std::nullopt);
    EXPECT_EQ(w.raycast(CENTRE, {1, 0, 0}, 5.0f), hit_at({11, 10, 10}, CellPos{10, 10, 10}));
    // An infinite length (overflowing squares) leaves only the start cell for a finite length.
    EXPECT_EQ(w.raycast(CENTRE, {1e20f, 0, 0}, 5.0f), std::nullopt);
}

// Inputs whose walks do not end by the walking rules alone, or only after billions of cells:
// every one must return promptly, and walks that do end keep their result.
TEST(Raycast, ExtremeInputsEndWithTheResultOfTheWalk) {
    World w;
    w.set_block(30, 10, 10, Rock);
    const auto none = std::optional<RaycastHit>{};
    const auto from_above = hit_at({30, 10, 10}, CellPos{31, 10, 10});
    const auto from_below = hit_at({30, 10, 10}, CellPos{29, 10, 10});
    struct Case {
        Vec3f origin, direction;
        float max_distance;
        std::optional<RaycastHit> expected;
    };
    const Case cases[] = {
        // Rays moving away from the grid, or parallel to it outside, never meet an interior cell.
        {{1e30f, 10.5f, 10.5f}, {1, 0, 0}, INF, none},
        {{-1e30f, 10.5f, 10.5f}, {-1, 0, 0}, INF, none},
        {{INF, 10.5f, 10.5f}, {1, 0, 0}, INF, none},
        {{-INF, 10.5f, 10.5f}, {-1, 1, 0}, 1e30f, none},
        {{10.5f, -1e30f, 10.5f}, {1, 0, 0}, INF, none},
        {{10.5f, 10.5f, INF}, {0.5f, 0.5f, 0}, INF, none},
        {{NaN, 10.5f, 10.5f}, {1, 0, 0}, INF, none},
        {{NaN, NaN, NaN}, {1, 1, 1}, INF, none},
        {{10.5f, 10.5f, 10.5f}, {NaN, 0, 0}, INF, none},
        {{10.5f, 10.5f, 10.5f}, {0.3f, 0.2f, 0.1f}, INF, none},
        {{10.5f, 10.5f, 10.5f}, {0, 0, 1}, 1e30f, none},
        {{10.5f, 10.5f, 10.5f}, {-1, 0, 0}, 1e30f, none},
        // A far origin moving towards the grid walks into it when the length allows it.
        {{1e30f, 10.5f, 10.5f}, {-1, 0, 0}, INF, from_above},
        {{1e30f, 10.5f, 10.5f}, {-1, 0, 0}, 1e30f, from_above},
        {{1e30f, 10.5f, 10.5f}, {-1, 0, 0}, 1e29f, none},
        {{INF, 10.5f, 10.5f}, {-1, 0, 0}, INF, from_above},
        {{INF, 10.5f, 10.5f}, {-1, 0, 0}, 1e30f, none},
        {{-1e30f, 10.5f, 10.5f}, {1, 0, 0}, INF, from_below},
        {{-INF, 10.5f, 10.5f}, {1, 0, 0}, INF, from_below},
        {{1e8f, 10.5f, 10.5f}, {-1, 0, 0}, INF, from_above},
        {{1e6f, 10.5f, 10.5f}, {-1, 0, 0}, 5e5f, none},
        // Boundary distances stop growing at 2^24 in single precision, so this length never cuts the walk.
        {{1e8f, 10.5f, 10.5f}, {-1, 0, 0}, 5e7f, from_above},
        {{1e30f, 20.5f, 10.5f}, {-1, 0, 0}, INF, none},  // misses the block
        // Infinite length: the zero-length unit direction walks on x downwards.
        {{40.5f, 10.5f, 10.5f}, {1e20f, 0, 0}, INF, from_above},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.raycast(c.origin, c.direction, c.max_distance), c.expected)
            << "origin " << c.origin.x << "," << c.origin.y << "," << c.origin.z << " dir " << c.direction.x << ","
            << c.direction.y << "," << c.direction.z << " len " << c.max_distance;
    }
}

TEST(Raycast, ReadsOnly) {
    World w;
    w.set_block(12, 10, 10, Lava);
    testing::ChangeAudit audit(w);
    EXPECT_TRUE(w.raycast(CENTRE, {1, 0, 0}, 5.0f).has_value());
    audit.verify();
    EXPECT_TRUE(audit.changed_cells().empty());
}

}  // namespace
}  // namespace corvane
