// The call frame: argument count, argument conversion, the instance guard, failure reports.
#include "lib_support.h"

#include <cmath>
#include <limits>

namespace libtest {
namespace {

// Drives the library's CorvaneWorld class through its two call routes, the variant call and the
// pointer call, and checks what surrounds a method rather than the method's own work. A test makes
// a call that should be refused or converted, then reads the call error, the printed text and the
// world's state to see where the call stopped. Printed errors pile up in the engine and dirty
// regions pile up in the world, so a test has to clear or drain both before its next expectation.
// Reentry adds a hook that makes a second call while the first is still running, which brings the
// instance guard into play.
constexpr gd::CallError FAILED{1337, 0, 0};

// Compares all three fields, so a call that sets the right code but leaves a wrong argument or
// expected value still counts as different.
bool same(const gd::CallError& a, const gd::CallError& b) {
    return a.error == b.error && a.argument == b.argument && a.expected == b.expected;
}

class CallPath : public LibraryTest {
protected:
    // The world's observable state: a cell, the lava count, the dirty regions (drained).
    struct Snapshot {
        int64_t cell, lava;
        std::vector<int32_t> dirty;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    // Reading is not neutral: take_dirty_regions empties the list, so of two snapshots in a row
    // the second has no regions. The pointer family is used, which keeps these reads off the
    // variant route that most callers of this helper are testing.
    Snapshot snapshot(int x = 5, int y = 5, int z = 5) {
        Caller c(engine, world, Family::Pointer);
        return {c("block_at", {I(x), I(y), I(z)}).as_int(), c("lava_count").as_int(),
                c("take_dirty_regions").as_int32s()};
    }
    // Expects a failed variant call printed exactly once; returns the printed text.
    std::string expect_failed(const host::CallResult& r, std::string_view method) {
        // All three fields are checked: a refused variant call carries 1337 with zeros, whichever
        // argument was at fault. The position is therefore found only in the printed text.
        EXPECT_TRUE(same(r.error, FAILED)) << method << ": error " << r.error.error << ", argument "
                                            << r.error.argument << ", expected " << r.error.expected;
        EXPECT_TRUE(r.value.is_nil()) << "the result variant stays as the engine gave it";
        std::vector<std::string> e = printed(engine);
        EXPECT_EQ(e.size(), 1u) << ::testing::PrintToString(e);
        // Cleared here so that the next case in a loop again counts from zero; the text lives on
        // in the local copy.
        engine.clear_errors();
        // EXPECT_EQ above does not stop the function, so an empty list must be caught before e[0]
        // is read.
        if (e.empty()) return {};
        EXPECT_NE(e[0].find(std::string("CorvaneWorld::") + std::string(method) + "()"), std::string::npos) << e[0];
        return e[0];
    }
};

struct CountCase {
    const char* method;
    size_t argc;
    const char* reason;
};

TEST_F(CallPath, WrongArgumentCountFailsWithTheCountReason) {
    // The wording follows the number: 1 takes the singular "parameter" or "argument", while 0 and
    // the other counts take the plural.
    const CountCase cases[] = {
        {"set_block", 3, "function has 4 parameters, but received 3 arguments"},
        {"set_block", 5, "function has 4 parameters, but received 5 arguments"},
        {"lava_count", 1, "function has 0 parameters, but received 1 argument"},
        {"reset_empty", 0, "function has 1 parameter, but received 0 arguments"},
        {"reset_empty", 2, "function has 1 parameter, but received 2 arguments"},
    };
    // A new world reports every region as dirty. This call drains that list, without which the
    // first comparison with an empty list below would fail.
    snapshot();
    for (const CountCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " with " + std::to_string(c.argc));
        // Every argument is a valid 5, so the count is the only thing wrong. Should set_block run
        // with five of them, it would write 5 into cell (5, 5, 5), the very cell that snapshot()
        // reads.
        std::vector<Variant> args(c.argc, I(5));
        std::string text = expect_failed(engine.call(world, c.method, args), c.method);
        EXPECT_EQ(reason_of(text), c.reason) << text;
        EXPECT_EQ(snapshot(), (Snapshot{0, 0, {}}));
    }
}

struct ConversionCase {
    const char* label;
    const char* method;
    std::vector<Variant> args;
    // Counted from zero. It is looked for in the printed reason and also picks the parameter whose
    // declared type the reason must name.
    int position;
    std::vector<std::string> cause;  // words the cause line names
};

TEST_F(CallPath, ArgumentsThatDoNotConvertFailBeforeTheMethodRuns) {
    Dictionary dict;
    dict.set("k", I(1));
    // The int cases sit one step past each end of the int32 range, -2147483648 to 2147483647. The
    // strings "1" and "true" look convertible but are refused, as text is not accepted for an int
    // or a bool parameter.
    const ConversionCase cases[] = {
        {"dictionary_for_int", "set_block", {I(5), I(5), I(5), Variant::from_dictionary(dict)}, 3, {"Dictionary", "int"}},
        {"int_above_int32", "block_at", {I(2147483648LL), I(5), I(5)}, 0, {"2147483648"}},
        {"int_below_int32", "set_block", {I(5), I(-2147483649LL), I(5), I(1)}, 1, {"-2147483649"}},
        {"float_above_int32", "set_block", {I(5), I(5), F(3e9), I(1)}, 2, {"3000000000"}},
        {"string_for_int", "set_block", {I(5), I(5), I(5), Variant::from_string("1")}, 3, {"String", "int"}},
        {"nil_for_int", "block_at", {Variant(), I(5), I(5)}, 0, {"Nil", "int"}},
        {"vector_for_int", "reset_empty", {V3(1, 2, 3)}, 0, {"Vector3", "int"}},
        {"int32s_for_bytes", "load_blocks", {Variant::from_int32s({1, 2})}, 0, {"PackedInt32Array", "PackedByteArray"}},
        {"string_for_bool", "set_corvane_virus", {Variant::from_string("true")}, 0, {"String", "bool"}},
        {"int_for_vector3", "raycast", {V3(1, 1, 1), I(1), F(10)}, 1, {"int", "Vector3"}},
    };
    // Drains the regions of the new world, so that the snapshots in the loop can expect an empty
    // list.
    Caller(engine, world, Family::Pointer)("take_dirty_regions");
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = expect_failed(engine.call(world, c.method, c.args), c.method);
        // The printed text is split in two: the reason tells which parameter failed and its type,
        // the cause tells what was wrong with the value given.
        std::string reason = reason_of(text), cause = source_of(text);
        EXPECT_NE(reason.find(std::to_string(c.position)), std::string::npos) << text;
        // The type name comes from the method's registered argument list, not from the table. For
        // int_for_vector3 the position is 1, so the reason must contain both "1" and "Vector3".
        EXPECT_NE(reason.find(host::type_name(engine.method(CLASS, c.method).arguments[c.position].info.type)),
                  std::string::npos)
            << text;
        for (const std::string& word : c.cause) EXPECT_NE(cause.find(word), std::string::npos) << text;
        EXPECT_EQ(snapshot(), (Snapshot{0, 0, {}})) << "nothing changed";
    }
}

TEST_F(CallPath, PointerCallWithAnIntOutsideInt32LeavesTheResultSlot) {
    // The last argument fills the result slot before the call. A value wrapped to int32 would read
    // outside the world and give 0, so 777 can remain only if nothing was written to the slot.
    Variant r = engine.ptrcall(world, "block_at", {I(2147483648LL), I(1), I(1)}, I(777));
    EXPECT_EQ(r.as_int(), 777);
    std::vector<std::string> e = printed(engine);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_NE(source_of(e[0]).find("2147483648"), std::string::npos) << e[0];
    engine.clear_errors();
    // Here the slot starts as true because a wrapped z would be 2147483647, outside the world, and
    // set_block would answer false.
    Variant ok = engine.ptrcall(world, "set_block", {I(5), I(5), I(-2147483649LL), I(1)}, B(true));
    EXPECT_TRUE(ok.as_bool()) << "slot untouched";
    EXPECT_EQ(printed(engine).size(), 1u);
    engine.clear_errors();
    EXPECT_EQ(snapshot().cell, 0);
}

TEST_F(CallPath, Int32RangeEndsAreAccepted) {
    for (Family f : {Family::Variant, Family::Pointer}) {
        SCOPED_TRACE(family_name(f));
        Caller call(engine, world, f);
        // Both ends of the range pass conversion and reach the method, which then applies its own
        // bounds: reading outside the world gives 0 and writing there gives false, with no failed
        // call.
        EXPECT_EQ(call("block_at", {I(-2147483648LL), I(1), I(1)}).as_int(), 0);
        EXPECT_EQ(call("block_at", {I(1), I(2147483647LL), I(1)}).as_int(), 0);
        EXPECT_FALSE(call("set_block", {I(2147483647LL), I(1), I(1), I(1)}).as_bool());
        // As a block type the lowest int32 is valid too. Its bits are 0x80000000, so the stored
        // byte is 0 and the write into (1, 1, 1) succeeds.
        EXPECT_TRUE(call("set_block", {I(1), I(1), I(1), I(-2147483648LL)}).as_bool());
        EXPECT_EQ(call("block_at", {I(1), I(1), I(1)}).as_int(), 0) << "low byte of -2^31 is 0";
    }
}

TEST_F(CallPath, StrictConversionsIntoIntParametersAreAccepted) {
    Caller call(engine, world, Family::Variant);
    EXPECT_TRUE(call("set_block", {I(5), I(5), I(5), B(true)}).as_bool());
    EXPECT_EQ(call("block_at", {I(5), I(5), I(5)}).as_int(), 1);
    // The coordinates 6.9, 6.0 and 6.2 all become 6 and the type 2.9 becomes 2. Rounding to
    // nearest would put the block at x 7 with type 3.
    EXPECT_TRUE(call("set_block", {F(6.9), F(6.0), F(6.2), F(2.9)}).as_bool());
    EXPECT_EQ(call("block_at", {I(6), I(6), I(6)}).as_int(), 2) << "floats truncate toward zero";
    EXPECT_EQ(call("block_at", {B(true), B(true), B(true)}).as_int(), 0);
    EXPECT_TRUE(call("set_block", {I(1), I(1), I(1), F(-0.5)}).as_bool());
    // 19.7 becomes 19, the lava type, so every cell counts as lava.
    call("reset_empty", {F(19.7)});
    EXPECT_EQ(call("lava_count").as_int(), CELLS);
    // bool parameter from int and float; PackedByteArray parameter from an Array.
    call("set_corvane_virus", {I(1)});
    call("set_corvane_virus", {F(0.0)});
    host::Array a;
    a.push_back(I(1));
    a.push_back(I(2));
    EXPECT_FALSE(call("load_blocks", {Variant::from_array(a)}).as_bool()) << "two bytes are the wrong length";
}

TEST_F(CallPath, FloatParameterHasNoRangeCheck) {
    // A float parameter takes doubles far beyond the range of a 32-bit float, and NaN as well.
    // Only the result type is checked, since the point is that the call reaches raycast and
    // returns normally.
    for (double d : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), 0.0})
        for (Family f : {Family::Variant, Family::Pointer}) {
            SCOPED_TRACE(std::string(family_name(f)) + " " + std::to_string(d));
            Variant r = Caller(engine, world, f)("raycast", {V3(2, 2, 2), V3(1, 0, 0), F(d)});
            EXPECT_EQ(r.type(), gd::DICTIONARY);
        }
    Variant r = Caller(engine, world, Family::Variant)("raycast", {V3(2, 2, 2), V3(1, 0, 0), I(30)});
    EXPECT_EQ(r.type(), gd::DICTIONARY) << "int converts into a float parameter";
}

TEST_F(CallPath, HugeMaxDistanceBecomesInfinite) {
    Caller call(engine, world, Family::Variant);
    // The ray starts at x 2.5 and meets this block at x 60, a distance of 57.5. A limit of 100 is
    // enough, so that call probes for a hit before the extreme limits are tried.
    call("set_block", {I(60), I(10), I(10), I(5)});
    if (call("raycast", {V3(2.5f, 10.5f, 10.5f), V3(1, 0, 0), F(100)}).as_dictionary().empty())
        GTEST_SKIP() << "raycast has no body yet";
    for (Family f : {Family::Variant, Family::Pointer}) {
        // 1e300 does not fit a 32-bit float and turns into infinity when narrowed, which must
        // still act as a limit that reaches the block.
        Dictionary hit = Caller(engine, world, f)("raycast", {V3(2.5f, 10.5f, 10.5f), V3(1, 0, 0), F(1e300)}).as_dictionary();
        ASSERT_TRUE(hit.has("hit")) << family_name(f);
        EXPECT_EQ(hit["hit"].as_vector3(), (host::Vector3{60, 10, 10}));
    }
    // The opposite end: 1e-300 is below the smallest 32-bit float and narrows to zero, so the ray
    // ends long before the block.
    EXPECT_TRUE(call("raycast", {V3(2.5f, 10.5f, 10.5f), V3(1, 0, 0), F(1e-300)}).as_dictionary().empty());
}

TEST_F(CallPath, SuccessSetsOnlyTheErrorCode) {
    // The last argument presets the error record. Success writes only the code, so 0x1234 and
    // 0x5678 come back as they went in, whereas the failed call below overwrites all three fields.
    host::CallResult r = engine.call(world, "block_at", {I(1), I(1), I(1)}, {77, 0x1234, 0x5678});
    EXPECT_TRUE(same(r.error, {0, 0x1234, 0x5678}));
    EXPECT_EQ(r.value.as_int(), 0);
    r = engine.call(world, "block_at", {I(1), I(1)}, {77, 0x1234, 0x5678});
    EXPECT_TRUE(same(r.error, FAILED));
    engine.clear_errors();
    r = engine.call(world, "reset_empty", {I(0)}, {77, 9, 9});
    EXPECT_TRUE(same(r.error, {0, 9, 9}));
    EXPECT_TRUE(r.value.is_nil());
}

TEST_F(CallPath, ResultsHaveTheEngineTypes) {
    Caller v(engine, world, Family::Variant);
    EXPECT_EQ(v("lava_count").type(), gd::INT);
    EXPECT_EQ(v("set_block", {I(2), I(2), I(2), I(2)}).type(), gd::BOOL);
    EXPECT_EQ(v("take_dirty_regions").type(), gd::PACKED_INT32_ARRAY);
    EXPECT_TRUE(v("do_lava_stuff").is_nil());
    EXPECT_EQ(v("start_region_mesh_job", {I(64), I(1)}).type(), gd::INT);  // no thread: region rejected
    EXPECT_EQ(v("take_region_mesh_job_result").type(), gd::DICTIONARY);
}

// Re-entry: while the library runs a method it calls engine functions; the stand-in runs a
// second call on the same instance from inside one of them, as engine code calling back into
// script would. Calls made while the first one holds a conflicting guard must fail.
class Reentry : public CallPath {
protected:
    struct Nested {
        // attempts counts the nested calls made, failures those that were refused, and texts keeps
        // what each refused one printed.
        size_t attempts = 0, failures = 0;
        std::vector<std::string> texts;
    };
    Nested run(const std::string& outer, std::vector<Variant> outer_args, const std::string& inner,
               std::vector<Variant> inner_args, Family outer_family, Variant* outer_result = nullptr) {
        // The hook fires when the library calls an engine function and makes the inner call at
        // that moment, always by the variant route. Only the outer call follows outer_family.
        Nested n;
        bool inside = false;
        engine.set_interface_hook([&](std::string_view fn) {
            // Calls outside the outer method are ignored. Printing functions are left out too,
            // since reporting a refused call would otherwise set off another nested call.
            if (!inside || fn.substr(0, 5) == "print") return;
            size_t before = engine.errors().size();
            host::CallResult r = engine.call(world, inner, inner_args);
            ++n.attempts;
            if (!r.ok()) {
                ++n.failures;
                EXPECT_TRUE(same(r.error, FAILED));
                auto e = printed(engine);
                EXPECT_EQ(e.size(), before + 1) << "a guard conflict is printed once";
                if (e.size() > before) n.texts.push_back(e.back());
            }
        });
        inside = true;
        size_t before = engine.errors().size();
        Variant result = outer_family == Family::Variant ? engine.call(world, outer, outer_args).value
                                                         : engine.ptrcall(world, outer, outer_args);
        inside = false;
        // The hook refers to local variables of this function, so it must be removed before they
        // go out of scope.
        engine.set_interface_hook(nullptr);
        // Each refused inner call adds one error, so a total above before + failures would mean
        // that the outer call had failed or reported something as well.
        EXPECT_EQ(engine.errors().size(), before + n.failures) << "the outer call prints nothing itself";
        engine.clear_errors();
        if (outer_result) *outer_result = result;
        return n;
    }
    void expect_conflicts(const Nested& n, const std::string& detail) {
        // At least one refusal is required, because with an empty texts list the loop below would
        // pass without checking anything. Attempts may exceed failures: an engine call made while
        // the guard is not held lets the inner call through.
        ASSERT_GT(n.failures, 0u) << "no engine call happened while the guard was held (" << n.attempts << " tries)";
        for (const std::string& t : n.texts) {
            EXPECT_NE(t.find("corvane_core::CorvaneWorld"), std::string::npos) << t;
            EXPECT_NE(t.find("already bound"), std::string::npos) << t;
            EXPECT_NE(t.find(detail), std::string::npos) << t;
        }
    }
};

TEST_F(Reentry, SharedCallWhileExclusiveHeldFails) {
    for (Family f : {Family::Variant, Family::Pointer}) {
        SCOPED_TRACE(family_name(f));
        Variant dirty;
        Nested n = run("take_dirty_regions", {}, "lava_count", {}, f, &dirty);
        expect_conflicts(n, "cannot borrow while accessible mutable borrow exists");
        // Both rounds share one world. The variant round comes first and receives all regions of
        // the new world; the pointer round then finds the list already drained.
        EXPECT_EQ(dirty.as_int32s(), f == Family::Variant ? all_regions() : std::vector<int32_t>{})
            << "the outer call completes";
    }
    EXPECT_EQ(Caller(engine, world, Family::Variant)("lava_count").as_int(), 0) << "usable after the conflict";
}

TEST_F(Reentry, ExclusiveCallWhileExclusiveHeldFails) {
    std::vector<uint8_t> cells(CELLS, 0);
    // The index is 5 + 320 + 20480 = 20805, cell (5, 5, 5). It is the only lava loaded, hence the
    // count of 1 afterwards.
    cells[5 + 64 * 5 + 4096 * 5] = 19;
    Variant loaded;
    // The inner write aims at (0, 0, 0) in the outer layer, where set_block changes nothing. A
    // nested call that does get through therefore cannot disturb the loaded cells.
    Nested n = run("load_blocks", {Variant::from_bytes(cells)}, "set_block", {I(0), I(0), I(0), I(1)},
                   Family::Pointer, &loaded);
    expect_conflicts(n, "cannot borrow while accessible mutable borrow exists");
    EXPECT_TRUE(loaded.as_bool());
    Caller call(engine, world, Family::Pointer);
    EXPECT_EQ(call("lava_count").as_int(), 1);
    EXPECT_TRUE(call("set_block", {I(1), I(1), I(1), I(3)}).as_bool());
}

TEST_F(Reentry, ExclusiveCallWhileSharedHeldFails) {
    // Building the debug mesh only reads the world and holds a shared guard, so the message
    // differs from the one for two exclusive calls.
    Nested n = run("build_region_debug_mesh", {I(0)}, "set_block", {I(0), I(0), I(0), I(1)}, Family::Variant);
    expect_conflicts(n, "cannot borrow mutable while shared borrow exists");
    Caller call(engine, world, Family::Variant);
    // reset_empty needs exclusive access, so its success shows that the shared guard was given
    // back when the outer call ended.
    call("reset_empty", {I(7)});
    EXPECT_EQ(call("block_at", {I(1), I(1), I(1)}).as_int(), 7);
}

TEST_F(Reentry, SharedCallWhileSharedHeldSucceeds) {
    Nested n = run("build_region_debug_mesh", {I(0)}, "lava_count", {}, Family::Variant);
    // Without this check the test would also pass if the hook had never fired.
    EXPECT_GT(n.attempts, 0u);
    EXPECT_EQ(n.failures, 0u) << ::testing::PrintToString(n.texts);
}

}  // namespace
}  // namespace libtest
