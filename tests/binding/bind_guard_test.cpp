// The instance guard: shared holds coexist, an exclusive hold is alone, conflicts fail at once.
#include <gtest/gtest.h>

#include <string>

#include "binding/bind_guard.h"
#include "binding/errors.h"

namespace corvane::binding {
namespace {

constexpr const char* CLASS = "corvane_core::CorvaneWorld";

// The message of the refused hold, or "" when the hold was granted (and released again).
template <class HoldType>
std::string refusal_of(BindState& state) {
    try {
        // A refused hold throws from its constructor. A granted one is released at the end of the
        // try block, so the probe leaves the state as it found it.
        HoldType hold(state, CLASS);
    } catch (const RaisedError& e) {
        return e.what();
    }
    return {};
}

TEST(BindGuard, SharedHoldsCoexistAndBlockExclusive) {
    BindState state;
    {
        SharedHold first(state, CLASS);
        SharedHold second(state, CLASS);
        EXPECT_EQ(state.shared_count(), 2);
        // Even the state's own holder is refused: conflicts depend on the counts, not on who asks,
        // and the refusal comes as an exception rather than a wait.
        EXPECT_EQ(refusal_of<ExclusiveHold>(state),
                  "instance of corvane_core::CorvaneWorld is already bound: "
                  "cannot borrow mutable while shared borrow exists");
        // The failed attempt must leave the count at 2, or the two releases at the end of the
        // scope would not bring it back to 0.
        EXPECT_EQ(state.shared_count(), 2);
    }
    EXPECT_EQ(state.shared_count(), 0);
    EXPECT_EQ(refusal_of<ExclusiveHold>(state), "");
}

TEST(BindGuard, ExclusiveHoldBlocksEveryOtherHold) {
    BindState state;
    {
        ExclusiveHold hold(state, CLASS);
        const std::string expected =
            "instance of corvane_core::CorvaneWorld is already bound: "
            "cannot borrow while accessible mutable borrow exists";
        // Shared and exclusive attempts get the same text here, because the message describes the
        // hold in the way.
        EXPECT_EQ(refusal_of<SharedHold>(state), expected);
        EXPECT_EQ(refusal_of<ExclusiveHold>(state), expected);
        EXPECT_TRUE(state.exclusive_held());
    }
    EXPECT_FALSE(state.exclusive_held());
    EXPECT_EQ(refusal_of<SharedHold>(state), "");
}

TEST(BindGuard, ReleasedWhenTheScopeUnwinds) {
    BindState state;
    try {
        ExclusiveHold hold(state, CLASS);
        throw std::runtime_error("inside the method");
    } catch (const std::runtime_error&) {
    }
    // Unwinding destroyed the hold before the handler ran, so the instance is usable again after a
    // throwing method.
    EXPECT_FALSE(state.exclusive_held());
    EXPECT_EQ(refusal_of<ExclusiveHold>(state), "");
}

}  // namespace
}  // namespace corvane::binding
