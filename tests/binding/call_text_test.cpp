// Engine-free parts of the call frame: failure texts and argument narrowing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "binding/call_failure.h"
#include "binding/call_text.h"
#include "binding/param_codec.h"

namespace corvane::binding {
namespace {

// The two nouns are inflected independently, each by its own number: {1, 2} mixes "1 parameter"
// with "2 arguments". Zero takes the plural.
TEST(ArgumentCountReason, PluralUnlessOne) {
    struct Case {
        std::size_t expected;
        int64_t received;
        const char* text;
    };
    const Case cases[] = {
        {4, 3, "function has 4 parameters, but received 3 arguments"},
        {4, 5, "function has 4 parameters, but received 5 arguments"},
        {0, 1, "function has 0 parameters, but received 1 argument"},
        {1, 0, "function has 1 parameter, but received 0 arguments"},
        {1, 2, "function has 1 parameter, but received 2 arguments"},
        {7, 1, "function has 7 parameters, but received 1 argument"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(argument_count_reason(c.expected, c.received), c.text);
    }
}

TEST(CallFailureText, ReasonAndOptionalSourceLines) {
    // An empty cause leaves out the whole Source line, with no trailing newline after the reason.
    EXPECT_EQ(call_failure_text("CorvaneWorld", "set_block", "function has 4 parameters, but received 3 arguments", ""),
              "call to CorvaneWorld::set_block() failed\n"
              "    Reason: function has 4 parameters, but received 3 arguments");
    // Parameter positions count from 0, and 2147483648 is one above the int32 maximum.
    EXPECT_EQ(call_failure_text("CorvaneWorld", "block_at", parameter_reason(0, "x", "int"), int32_range_cause(2147483648)),
              "call to CorvaneWorld::block_at() failed\n"
              "    Reason: parameter #0 (x: int) could not be converted\n"
              "  Source: integer 2147483648 is outside the int32 range -2147483648..2147483647");
}

TEST(CheckedInt32, AcceptsTheFullRangeAndNamesTheValueOutside) {
    // Both limits are inclusive; the loop below tries the first value beyond each of them and the
    // most negative int64.
    EXPECT_EQ(checked_int32(-2147483648LL, 0, "x"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(checked_int32(2147483647LL, 0, "x"), std::numeric_limits<int32_t>::max());
    for (const int64_t outside : {int64_t{2147483648LL}, int64_t{-2147483649LL}, std::numeric_limits<int64_t>::min()}) {
        try {
            checked_int32(outside, 2, "z");
            // Reached only when nothing was thrown; without it, a value accepted by mistake would
            // pass the test silently.
            ADD_FAILURE() << outside << " was accepted";
        } catch (const CallFailure& failure) {
            EXPECT_EQ(failure.reason(), "parameter #2 (z: int) could not be converted");
            // Looks for the number alone, so the rest of the cause may be reworded without
            // breaking this test.
            EXPECT_NE(failure.cause().find(std::to_string(outside)), std::string::npos) << failure.cause();
        }
    }
}

TEST(NarrowToFloat, RoundsToNearestAndOverflowsToInfinity) {
    constexpr float max = std::numeric_limits<float>::max();
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(narrow_to_float(0.1), 0.1f);
    EXPECT_EQ(narrow_to_float(1e300), inf);
    EXPECT_EQ(narrow_to_float(-1e300), -inf);
    EXPECT_EQ(narrow_to_float(static_cast<double>(max)), max);
    // Below the halfway point to the next power of two the value still rounds down to the largest float.
    EXPECT_EQ(narrow_to_float(static_cast<double>(max) + 0x1p102), max);
    // The largest float is 2^128 - 2^104, so the next step would be 2^128 and the halfway point
    // lies 2^103 above the maximum. This exact tie rounds to even, which is 2^128 and therefore
    // infinity. Adding 2^102 is just a quarter step and falls back to the maximum.
    EXPECT_EQ(narrow_to_float(static_cast<double>(max) + 0x1p103), inf);
    EXPECT_EQ(narrow_to_float(-(static_cast<double>(max) + 0x1p102)), -max);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(narrow_to_float(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(narrow_to_float(std::numeric_limits<double>::infinity()), inf);
}

}  // namespace
}  // namespace corvane::binding
