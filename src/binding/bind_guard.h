#pragma once
// Re-entry guard of an instance: any number of shared holds, or one exclusive hold. A hold that
// conflicts fails at once (it never waits); the state is atomic so that a conflicting call from
// another thread is refused rather than racing.
#include <atomic>
#include <cstdint>
#include <string>

namespace corvane::binding {

// Detail texts of a refused hold, named by the hold already in place.
inline constexpr const char* EXCLUSIVE_HELD_DETAIL = "cannot borrow while accessible mutable borrow exists";
inline constexpr const char* SHARED_HELD_DETAIL = "cannot borrow mutable while shared borrow exists";

// The message of a refused hold.
std::string already_bound_message(const char* qualified_class_name, const char* detail);

class BindState {
public:
    // Null on success, else the detail text of the conflict.
    const char* try_shared();
    const char* try_exclusive();
    void release_shared();
    void release_exclusive();

    int32_t shared_count() const {
        const int32_t state = state_.load(std::memory_order_acquire);
        return state > 0 ? state : 0;
    }
    bool exclusive_held() const { return state_.load(std::memory_order_acquire) == EXCLUSIVE; }

private:
    static constexpr int32_t EXCLUSIVE = -1;
    std::atomic<int32_t> state_{0};  // -1: exclusive, n >= 0: n shared holds
};

// Raises the already-bound error (errors.h) for a refused hold.
[[noreturn]] void refuse_hold(const char* qualified_class_name, const char* detail);

// Holds the guard for one scope, shared or exclusive; raises the already-bound error when refused.
template <bool Exclusive>
class Hold {
public:
    Hold(BindState& state, const char* qualified_class_name) : state_(state) {
        if (const char* detail = Exclusive ? state_.try_exclusive() : state_.try_shared()) {
            refuse_hold(qualified_class_name, detail);
        }
    }
    ~Hold() {
        if constexpr (Exclusive) {
            state_.release_exclusive();
        } else {
            state_.release_shared();
        }
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    BindState& state_;
};

using SharedHold = Hold<false>;
using ExclusiveHold = Hold<true>;

}  // namespace corvane::binding
