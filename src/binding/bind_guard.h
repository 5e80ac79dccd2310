#pragma once
// Re-entry guard of an instance: any number of shared holds, or one exclusive hold. A hold that
// conflicts fails at once (it never waits); the state is atomic so that a conflicting call from
// another thread is refused rather than racing.
#include <atomic>
#include <cstdint>
#include <string>

namespace corvane::binding {

inline constexpr const char* SHARED_CONFLICT_DETAIL = "cannot borrow while accessible mutable borrow exists";
inline constexpr const char* EXCLUSIVE_CONFLICT_DETAIL = "cannot borrow mutable while shared borrow exists";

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

// Holds the guard for one scope; raises the already-bound error (errors.h) when refused.
class SharedHold {
public:
    SharedHold(BindState& state, const char* qualified_class_name);
    ~SharedHold() { state_.release_shared(); }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;

private:
    BindState& state_;
};

class ExclusiveHold {
public:
    ExclusiveHold(BindState& state, const char* qualified_class_name);
    ~ExclusiveHold() { state_.release_exclusive(); }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    BindState& state_;
};

}  // namespace corvane::binding
