/*
 * Sets off charges in prepared worlds and checks which cells a blast empties and in which order.
 * Expected results are lists or counts worked out by hand, or come from model_blast, a plain
 * recursive version that runs on a bare copy of the grid. detonate_at_cells returns the emptied
 * cells in order, detonate_at their number. A ChangeAudit is built after the setup writes and
 * verified after the blast, so that it covers the blast's changes alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/world.h"
#include "world_audit.h"

namespace corvane {
namespace {

using testing::ChangeAudit;

// Straightforward model of a detonation for small radii: full offset ranges, nested calls.
void model_blast(std::vector<uint8_t>& grid, CellPos c, int32_t r, std::vector<CellPos>& out) {
    // The charge is cleared before the scan. Otherwise a neighbouring charge would find this one
    // still Explosive, and the two calls would set each other off without end. It also makes
    // offset (0, 0, 0) find Empty, so the centre is listed once.
    grid[cell_index(c.x, c.y, c.z)] = Empty;
    out.push_back(c);
    for (int32_t dx = -r; dx <= r; ++dx)
        for (int32_t dy = -r; dy <= r; ++dy)
            for (int32_t dz = -r; dz <= r; ++dz) {
                const CellPos t{c.x + dx, c.y + dy, c.z + dz};
                // The interior test has to come before the index is computed, since a blast near
                // the edge reaches coordinates outside the grid. The sphere includes its surface:
                // with r = 2, offset (2, 0, 0) gives 4 > 4, which is false, so that cell is hit.
                if (!is_interior(t.x, t.y, t.z) || dx * dx + dy * dy + dz * dz > r * r) continue;
                uint8_t& b = grid[cell_index(t.x, t.y, t.z)];
                const bool destroyed = b == Soil || b == Ore || b == Rock || b == Timber || b == Foliage ||
                                       b == Fuel || b == Basalt || b == Team1Brick || b == Team2Brick ||
                                       b == Breakable || b == Lava || b == Team1Gate || b == Team2Gate;
                if (destroyed) {
                    b = Empty;
                    out.push_back(t);
                } else if (b == Explosive) {
                    model_blast(grid, t, r, out);
                }
            }
}

CellPos plus(CellPos c, int32_t dx, int32_t dy, int32_t dz) { return {c.x + dx, c.y + dy, c.z + dz}; }

TEST(Detonation, ZeroOrNegativeRadiusRemovesOnlyTheCharge) {
    // INT32_MIN is included because it cannot be negated and its square overflows int32_t, so the
    // sign of a radius matters before any such arithmetic.
    for (const int32_t radius : {0, -5, INT32_MIN}) {
        World w;
        w.reset_empty(Soil);
        w.set_block(15, 15, 15, Explosive);
        w.set_block(16, 15, 15, Lava);
        ChangeAudit audit(w);
        EXPECT_EQ(w.detonate_at_cells(15, 15, 15, radius), (std::vector<CellPos>{{15, 15, 15}}));
        EXPECT_EQ(w.block_at(15, 15, 15), Empty);
        EXPECT_EQ(w.lava_cell_count, 1u);
        // Regions are 16 cells wide, four to an axis. Cell 15 is the last one of region 0 on all
        // three axes, so emptying it also marks the regions that begin at 16 beside it: 1, 4 and
        // 16.
        EXPECT_EQ(testing::regions_of(w.dirty_regions), (std::vector<int32_t>{0, 1, 4, 16}));
        audit.verify();
    }
}

TEST(Detonation, NothingHappensWithoutAnInteriorCharge) {
    World w;
    w.reset_empty(Explosive);  // the outer layer holds charges too
    w.set_block(5, 5, 5, Soil);
    // The first position is an interior cell without a charge. The next four hold charges but lie
    // on the outer layer, and the last five are outside the grid.
    const int32_t positions[][3] = {{5, 5, 5},  {0, 5, 5},  {63, 5, 5},  {5, 0, 5},         {5, 5, 63},
                                    {-1, 5, 5}, {64, 5, 5}, {5, 5, 200}, {INT32_MIN, 5, 5}, {5, INT32_MAX, 5}};
    for (const auto& p : positions) {
        ChangeAudit audit(w);
        EXPECT_TRUE(w.detonate_at_cells(p[0], p[1], p[2], 3).empty());
        EXPECT_EQ(w.detonate_at(p[0], p[1], p[2], 3), 0u);
        audit.verify();
        EXPECT_TRUE(audit.changed_cells().empty());
    }
}

TEST(Detonation, RadiusOneOrderAndSphereSurface) {
    World w;
    w.reset_empty(Soil);
    const CellPos c{20, 20, 20};
    w.set_block(c.x, c.y, c.z, Explosive);
    ChangeAudit audit(w);
    // The centre comes first, then the offsets with dx changing slowest and dz fastest, each
    // rising from -1 to 1.
    const std::vector<CellPos> expected = {c,
                                           plus(c, -1, 0, 0),
                                           plus(c, 0, -1, 0),
                                           plus(c, 0, 0, -1),
                                           plus(c, 0, 0, 1),
                                           plus(c, 0, 1, 0),
                                           plus(c, 1, 0, 0)};
    EXPECT_EQ(w.detonate_at_cells(c.x, c.y, c.z, 1), expected);
    EXPECT_EQ(w.block_at(21, 21, 20), Soil);  // edge neighbour, squared distance 2
    EXPECT_EQ(w.block_at(21, 21, 21), Soil);  // corner neighbour, squared distance 3
    audit.verify();

    World v;
    v.reset_empty(Soil);
    v.set_block(c.x, c.y, c.z, Explosive);
    EXPECT_EQ(v.detonate_at(c.x, c.y, c.z, 2), 33u);  // 1 + 6 + 12 + 8 + 6
    EXPECT_EQ(v.block_at(22, 20, 20), Empty);
    EXPECT_EQ(v.block_at(21, 21, 21), Empty);
    EXPECT_EQ(v.block_at(22, 21, 20), Soil);  // squared distance 5
}

TEST(Detonation, DestroyedAndKeptTypes) {
    for (int t = 0; t < 256; ++t) {
        if (t == Explosive) continue;
        const uint8_t type = static_cast<uint8_t>(t);
        World w;
        w.set_block(30, 30, 30, Explosive);
        w.set_block(31, 30, 30, type);
        ChangeAudit audit(w);
        // Bit t is set when type t is destroyed: 1, 2, 5, 6, 8, 9, 14, 15, 16 and 18 to 21,
        // thirteen in all, as many as model_blast lists. The test t <= 21 comes first because
        // shifting a 32-bit value by 32 or more is undefined.
        const bool destroyed = t <= 21 && ((0x3DC366u >> t) & 1u) != 0;
        EXPECT_EQ(w.detonate_at(30, 30, 30, 1), destroyed ? 2u : 1u) << t;
        EXPECT_EQ(w.block_at(31, 30, 30), destroyed ? uint8_t{Empty} : type) << t;
        audit.verify();
    }
}

TEST(Detonation, OuterLayerIsNeverChangedNorSetOff) {
    World w;
    w.reset_empty(Soil);
    // Both cells are within radius 3 of the charge at (1, 5, 5), at squared distances 1 and 2, so
    // only the interior rule can spare them.
    testing::set_grid(w, 0, 5, 5, Explosive);
    testing::set_grid(w, 0, 6, 5, Lava);
    w.set_block(1, 5, 5, Explosive);
    ChangeAudit audit(w);
    const std::vector<CellPos> cells = w.detonate_at_cells(1, 5, 5, 3);
    for (const CellPos& c : cells) EXPECT_TRUE(is_interior(c.x, c.y, c.z)) << c;
    EXPECT_EQ(w.block_grid[cell_index(0, 5, 5)], Explosive);
    EXPECT_EQ(w.block_grid[cell_index(0, 6, 5)], Lava);
    audit.verify();
}

TEST(Detonation, ChainedChargeFollowsItsOffsetDepthFirst) {
    World w;
    w.reset_empty(Soil);
    const CellPos a{10, 10, 10};
    const CellPos b{11, 10, 10};  // reached by a's last offset (1, 0, 0)
    const CellPos c{10, 9, 10};   // reached by a's offset (0, -1, 0)
    w.set_block(a.x, a.y, a.z, Explosive);
    w.set_block(b.x, b.y, b.z, Explosive);
    w.set_block(c.x, c.y, c.z, Explosive);
    ChangeAudit audit(w);
    // Sixteen cells in all. Handling chained charges from a queue would list the rest of a's cells
    // before c's blast and fail here.
    const std::vector<CellPos> expected = {
        a, plus(a, -1, 0, 0),
        // c, then its own blast; (-1,0,0) of c is new, its (0,1,0) finds a Empty
        c, plus(c, -1, 0, 0), plus(c, 0, -1, 0), plus(c, 0, 0, -1), plus(c, 0, 0, 1), plus(c, 1, 0, 0),
        // back in a's blast: (0,0,-1), (0,0,1), (0,1,0), then b
        plus(a, 0, 0, -1), plus(a, 0, 0, 1), plus(a, 0, 1, 0),
        // b's blast reaches beyond a's sphere; (0,-1,0) of b was already destroyed by c
        b, plus(b, 0, 0, -1), plus(b, 0, 0, 1), plus(b, 0, 1, 0), plus(b, 1, 0, 0)};
    EXPECT_EQ(w.detonate_at_cells(a.x, a.y, a.z, 1), expected);
    audit.verify();
}

TEST(Detonation, MatchesNestedModelOnRandomWorlds) {
    const uint8_t palette[] = {Empty, Soil, Ore, Gold, Gem, Rock, Lava, Team1Wall, Indestructible, Fuel, Basalt,
                               200, Team1Gate};
    // Charges per thousand cells by radius: dense enough for long chains, sparse enough for the
    // model's nesting depth.
    const uint32_t charges_per_mille[] = {300, 320, 90, 25};
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        testing::CellRandom rng(seed);
        const int32_t r = static_cast<int32_t>(seed % 4);
        std::vector<uint8_t> bytes(CELL_COUNT);
        for (uint8_t& b : bytes) {
            b = rng.below(1000) < charges_per_mille[r] ? uint8_t{Explosive} : palette[rng.below(std::size(palette))];
        }
        World w;
        w.load_blocks(bytes);
        const CellPos start{static_cast<int32_t>(1 + rng.below(62)), static_cast<int32_t>(1 + rng.below(62)),
                            static_cast<int32_t>(1 + rng.below(62))};
        w.set_block(start.x, start.y, start.z, Explosive);

        std::vector<uint8_t> model_grid = w.block_grid;
        std::vector<CellPos> model_cells;
        model_blast(model_grid, start, r, model_cells);

        ChangeAudit audit(w);
        EXPECT_EQ(w.detonate_at_cells(start.x, start.y, start.z, r), model_cells) << "seed " << seed;
        EXPECT_EQ(w.block_grid, model_grid) << "seed " << seed;
        audit.verify();
    }
}

TEST(Detonation, MatchesNestedModelForLargeRadii) {
    testing::CellRandom rng(7);
    std::vector<uint8_t> bytes(CELL_COUNT);
    const uint8_t palette[] = {Empty, Soil, Gem, Lava, Rock, Team2Wall};
    for (uint8_t& b : bytes) b = rng.below(40000) == 0 ? uint8_t{Explosive} : palette[rng.below(std::size(palette))];
    // 61 is the largest offset on one axis between two interior cells (62 - 1), so the radii
    // around it test the point where a scan range can span a whole axis. Even 70 does not reach
    // everything: opposite corners are at squared distance 3 * 61 * 61 = 11163, and 70 * 70 is
    // 4900.
    for (const int32_t r : {5, 30, 60, 61, 62, 70}) {
        World w;
        w.load_blocks(bytes);
        w.set_block(50, 12, 3, Explosive);
        std::vector<uint8_t> model_grid = w.block_grid;
        std::vector<CellPos> model_cells;
        model_blast(model_grid, {50, 12, 3}, r, model_cells);
        ChangeAudit audit(w);
        EXPECT_EQ(w.detonate_at_cells(50, 12, 3, r), model_cells) << "radius " << r;
        EXPECT_EQ(w.block_grid, model_grid) << "radius " << r;
        audit.verify();
    }
}

TEST(Detonation, HugeRadiusEqualsRadius106) {
    // A few charges only: every chained blast of a huge radius scans the whole interior.
    testing::CellRandom rng(99);
    std::vector<uint8_t> bytes(CELL_COUNT);
    const uint8_t palette[] = {Empty, Soil, Gold, Lava, Team2Wall};
    for (uint8_t& b : bytes) b = rng.below(20000) == 0 ? uint8_t{Explosive} : palette[rng.below(std::size(palette))];
    World base;
    base.load_blocks(bytes);
    base.set_block(31, 2, 60, Explosive);

    World ref = base;
    // 106 is the smallest radius that reaches the whole interior from any cell in it: 105 * 105 =
    // 11025 falls short of the 11163 between opposite corners, 106 * 106 = 11236 does not. Larger
    // radii must give the same blast, although the square of 1000000 no longer fits int32_t.
    const std::vector<CellPos> expected = ref.detonate_at_cells(31, 2, 60, 106);
    for (const int32_t radius : {1000000, INT32_MAX}) {
        World w = base;
        ChangeAudit audit(w);
        EXPECT_EQ(w.detonate_at_cells(31, 2, 60, radius), expected) << radius;
        EXPECT_EQ(w.block_grid, ref.block_grid);
        audit.verify();
    }
    World w = base;
    EXPECT_EQ(w.detonate_at(31, 2, 60, 1000000), expected.size());
    EXPECT_EQ(w.block_grid, ref.block_grid);
    EXPECT_EQ(w.lava_cell_count, ref.lava_cell_count);
}

TEST(Detonation, LongChainsNeedNoCallStack) {
    // A line of 62 charges, set off from one end, goes off charge after charge.
    World line;
    for (int32_t x = 1; x <= 62; ++x) line.set_block(x, 30, 30, Explosive);
    // Each blast reaches the next charge at x + 1, while the one at x - 1 is already Empty, so the
    // cells come in rising x.
    std::vector<CellPos> expected;
    for (int32_t x = 1; x <= 62; ++x) expected.push_back({x, 30, 30});
    EXPECT_EQ(line.detonate_at_cells(1, 30, 30, 1), expected);

    // Every interior cell a charge: one chain, 62^3 open blasts deep at most.
    World full;
    // This fills the outer layer as well, yet only the 62 * 62 * 62 = 238328 interior charges may
    // go off. model_blast is no use here, as it nests one call per open blast.
    full.reset_empty(Explosive);
    ChangeAudit audit(full);
    const std::vector<CellPos> cells = full.detonate_at_cells(1, 1, 1, 1);
    EXPECT_EQ(cells.size(), 238328u);
    EXPECT_EQ(cells.front(), (CellPos{1, 1, 1}));
    audit.verify();
}

TEST(Detonation, DestroyedLavaLowersTheCount) {
    World w;
    w.reset_empty(Lava);
    w.set_block(30, 30, 30, Explosive);
    ChangeAudit audit(w);
    EXPECT_EQ(w.detonate_at(30, 30, 30, 2), 33u);
    // The count includes lava in the outer layer. It starts at 64 * 64 * 64 = 262144, the charge
    // replaces one lava cell, and the blast removes 32 more.
    EXPECT_EQ(w.lava_cell_count, 262144u - 33u);
    audit.verify();
}

}  // namespace
}  // namespace corvane
