// generate_cave_map, set_corvane_virus and do_lava_stuff.
#include "lib_support.h"

#include "cave/cave.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace libtest {
namespace {

// Checks cave generation and the lava step by comparing worlds through the class's own methods.
// Generation is compared by way of the dirty list: drain it, write the cells again, and an empty
// list proves that nothing differed. Lava tests place a few cells by hand, run one step and read
// the neighbours, and the virus flag set beforehand selects the rule for that step. One test runs
// in a child process, where memory is capped, to see a generation fail and the world survive it.
constexpr int INDEX_OF(int x, int y, int z) { return x + 64 * y + 4096 * z; }

using CaveMethod = FamilyTest;

// Loading the same cells again marks no region: a drained instance whose next generation reports
// no dirty region holds exactly the cells of the previous one, the outer layer included.
TEST_P(CaveMethod, SameArgumentsGiveTheSameCells) {
    Caller call = this->call();
    struct Pair {
        const char* label;
        bool lava_a;
        int64_t ore_a, seed_a;
        bool lava_b;
        int64_t ore_b, seed_b;
    };
    // Each row names two argument sets that must give one world. Ore below zero counts as zero,
    // and a seed and its negative are equal. The last row covers the seed that has no int32
    // negative: -2147483648 must match 2147483647.
    const Pair same_worlds[] = {
        {"repeat", true, 2, 12345, true, 2, 12345},
        {"negative_ore_is_zero", true, -7, 99, true, 0, 99},
        {"lowest_ore_is_zero", false, -2147483648LL, 5, false, 0, 5},
        {"seed_sign_does_not_matter", false, 1, 77, false, 1, -77},
        {"int32_ends", true, 1, -2147483648LL, true, 1, 2147483647LL},
    };
    for (const Pair& p : same_worlds) {
        SCOPED_TRACE(p.label);
        EXPECT_TRUE(call("generate_cave_map", {B(p.lava_a), I(p.ore_a), I(p.seed_a)}).as_bool());
        // Drains what the first generation marked. Only then does the list read after the second
        // one speak for the difference between the two.
        call("take_dirty_regions");
        EXPECT_TRUE(call("generate_cave_map", {B(p.lava_b), I(p.ore_b), I(p.seed_b)}).as_bool());
        EXPECT_TRUE(call("take_dirty_regions").as_int32s().empty());
    }
    // The list was already read in the loop's last round; draining it again keeps the check below
    // independent of the table's last row.
    call("take_dirty_regions");
    EXPECT_TRUE(call("generate_cave_map", {B(true), I(2), I(12346)}).as_bool());
    EXPECT_FALSE(call("take_dirty_regions").as_int32s().empty()) << "another seed, another cave";
}

TEST_P(CaveMethod, LoadsTheGeneratorsCellsAndCountsTheirLava) {
    // The generator is called directly with the size, lava switch, ore and seed that the method
    // should pass on, which gives a reference for the cells.
    const std::vector<uint8_t> cave = corvane::cave::generate_world_blocks(64, true, 3, 4242);
    const auto lava = std::count(cave.begin(), cave.end(), uint8_t{19});
    // With no lava in the reference, the count comparison below could pass on an empty world.
    ASSERT_GT(lava, 0);
    Caller call = this->call();
    EXPECT_TRUE(call("generate_cave_map", {B(true), I(3), I(4242)}).as_bool());
    EXPECT_EQ(call("lava_count").as_int(), lava);
    EXPECT_EQ(call("take_dirty_regions").as_int32s(), all_regions());
    // Loading the reference over the generated world compares all cells at once, the outer layer
    // included, which block_at cannot read.
    EXPECT_TRUE(call("load_blocks", {Variant::from_bytes(cave)}).as_bool());
    EXPECT_TRUE(call("take_dirty_regions").as_int32s().empty()) << "the generated cells are the generator's";
    // y 62 is the last layer that block_at reads. The index is 30 + 3968 + 122880 = 126878.
    EXPECT_EQ(call("block_at", {I(30), I(62), I(30)}).as_int(), cave[INDEX_OF(30, 62, 30)]);
}

TEST_P(CaveMethod, KeepsVirusMode) {
    Caller call = this->call();
    call("set_corvane_virus", {B(true)});
    EXPECT_TRUE(call("generate_cave_map", {B(false), I(1), I(8)}).as_bool());
    // Virus mode shows in the next lava step: lava spreads upward into an Empty cell.
    call("reset_empty", {I(0)});
    call("set_block", {I(30), I(30), I(30), I(19)});
    call("do_lava_stuff");
    EXPECT_EQ(call("block_at", {I(30), I(31), I(30)}).as_int(), 19);
}

CORVANE_BOTH_FAMILIES(CaveMethod);

// A generation cut short fails the call, printed once, and loads nothing. Address space is capped
// in a child process so that the generator's grids cannot be allocated (a failing random draw is
// far too rare to reach on purpose; the same road is taken by any error the generation raises).
TEST_F(LibraryTest, FailedGenerationFailsTheCallAndKeepsTheWorld) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space cap does not work under a sanitizer";
#endif
    Caller call(engine, world, Family::Variant);
    // One lava cell and a drained list make a known state: after the failure the cell must read
    // 19, the count 1 and the list empty.
    call("set_block", {I(5), I(5), I(5), I(19)});
    call("take_dirty_regions");
    // The limit holds for a whole process, so it is set in a child. The lambda's return value
    // becomes the code that the parent checks.
    int code = host::run_in_child([&] {
        FILE* f = std::fopen("/proc/self/statm", "r");
        // The first number in statm is the total program size in pages, the amount that RLIMIT_AS
        // limits.
        unsigned long pages = 0;
        if (!f || std::fscanf(f, "%lu", &pages) != 1) return 10;
        std::fclose(f);
        rlimit old;
        getrlimit(RLIMIT_AS, &old);
        rlimit capped = old;
        // Leaves 1 MiB above the present size. With 100000 pages of 4096 bytes the cap is
        // 409600000 + 1048576 = 410648576 bytes. Only the soft limit is lowered, so the process
        // may raise it again.
        capped.rlim_cur = pages * 4096ul + (1ul << 20);
        if (setrlimit(RLIMIT_AS, &capped) != 0) return 11;
        host::CallResult r = engine.call(world, "generate_cave_map", {B(true), I(1), I(3)});
        // Restored before anything is checked, since the checks allocate memory and the second
        // generation below has to succeed.
        setrlimit(RLIMIT_AS, &old);
        if (r.error.error != 1337 || !r.value.is_nil()) return 1;
        if (printed(engine).size() != 1) return 2;
        engine.clear_errors();
        host::CallResult cell = engine.call(world, "block_at", {I(5), I(5), I(5)});
        host::CallResult lava = engine.call(world, "lava_count", {});
        host::CallResult dirty = engine.call(world, "take_dirty_regions", {});
        if (cell.value.as_int() != 19 || lava.value.as_int() != 1 || !dirty.value.as_int32s().empty()) return 3;
        // The same arguments now work, so the failed call has left neither a held guard nor a
        // broken instance behind.
        host::CallResult again = engine.call(world, "generate_cave_map", {B(true), I(1), I(3)});
        if (!again.ok() || !again.value.as_bool()) return 4;
        return 0;
    });
    // Two codes are not in the message: 10 means that statm could not be read, 11 that the limit
    // could not be set.
    EXPECT_EQ(code, 0) << "1: not a failed call, 2: not printed once, 3: the world changed, 4: not usable again";
}

using LavaMethods = FamilyTest;

TEST_P(LavaMethods, StepWithoutLavaChangesNothing) {
    Caller call = this->call();
    call("reset_empty", {I(9)});  // Fuel everywhere, nothing to light it
    call("take_dirty_regions");
    call("do_lava_stuff");
    EXPECT_TRUE(call("take_dirty_regions").as_int32s().empty());
    EXPECT_EQ(call("lava_count").as_int(), 0);
}

TEST_P(LavaMethods, VirusModeSwitchesTheRuleOfTheNextSteps) {
    Caller call = this->call();
    // Virus mode fills all six neighbours in one step, so the count becomes 1 + 6 = 7. Lava laid
    // during the step does not spread again within it.
    call("set_block", {I(10), I(20), I(10), I(19)});
    call("take_dirty_regions");
    EXPECT_TRUE(call("set_corvane_virus", {B(true)}).is_nil());
    EXPECT_TRUE(call("take_dirty_regions").as_int32s().empty()) << "switching marks no region";
    EXPECT_TRUE(call("do_lava_stuff").is_nil());
    for (auto [x, y, z] : {std::array{9, 20, 10}, {11, 20, 10}, {10, 19, 10}, {10, 21, 10}, {10, 20, 9}, {10, 20, 11}})
        EXPECT_EQ(call("block_at", {I(x), I(y), I(z)}).as_int(), 19) << x << " " << y << " " << z;
    EXPECT_EQ(call("lava_count").as_int(), 7);

    // The world is reset because seven lava cells remain, and the list is drained after the setup
    // so that it shows the step alone.
    call("set_corvane_virus", {B(false)});
    call("reset_empty", {I(0)});
    call("set_block", {I(10), I(20), I(10), I(19)});
    call("take_dirty_regions");
    call("do_lava_stuff");
    EXPECT_EQ(call("block_at", {I(10), I(19), I(10)}).as_int(), 19) << "normal rule: lava drops";
    EXPECT_EQ(call("block_at", {I(10), I(21), I(10)}).as_int(), 0) << "and never rises";
    EXPECT_EQ(call("block_at", {I(9), I(20), I(10)}).as_int(), 0);
    // The source stays and one cell is added below it. With free space below, lava does not spread
    // sideways.
    EXPECT_EQ(call("lava_count").as_int(), 2);
    // Regions are 16 cells wide and numbered x + 4y + 16z. Both y 20 and y 19 lie in region (0, 1,
    // 0), number 4, and away from its border, so no neighbour is marked.
    EXPECT_EQ(call("take_dirty_regions").as_int32s(), (std::vector<int32_t>{4}));
}

TEST_P(LavaMethods, NormalStepIgnitesHardensAndSpreads) {
    Caller call = this->call();
    call("reset_empty", {I(0)});
    call("set_block", {I(20), I(20), I(20), I(19)});
    call("set_block", {I(20), I(21), I(20), I(14)});  // Basalt above
    // Rock blocks the way down, so lava spreads to the sides, unlike in the test above.
    call("set_block", {I(20), I(19), I(20), I(5)});   // Rock below
    call("set_block", {I(19), I(20), I(20), I(9)});   // Fuel beside
    call("do_lava_stuff");
    EXPECT_EQ(call("block_at", {I(20), I(20), I(20)}).as_int(), 14);
    for (auto [x, z] : {std::array{19, 20}, {21, 20}, {20, 19}, {20, 21}})
        EXPECT_EQ(call("block_at", {I(x), I(20), I(z)}).as_int(), 19) << x << " " << z;
    // The source has turned into Basalt and no longer counts. The four are the lit Fuel cell and
    // the three empty sides.
    EXPECT_EQ(call("lava_count").as_int(), 4);
}

CORVANE_BOTH_FAMILIES(LavaMethods);

}  // namespace
}  // namespace libtest
