/*
 * Implements the guard as one atomic number moved by compare-and-swap, so checking for a conflict
 * and taking the hold are a single step.
 */
#include "binding/bind_guard.h"

#include "binding/errors.h"

namespace corvane::binding {

std::string already_bound_message(const char* qualified_class_name, const char* detail) {
    return std::string("instance of ") + qualified_class_name + " is already bound: " + detail;
}

const char* BindState::try_shared() {
    int32_t current = state_.load(std::memory_order_acquire);
    // A failed exchange reloads `current`, so each retry checks again for an exclusive hold.
    while (current != EXCLUSIVE) {
        if (state_.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel)) {
            return nullptr;
        }
    }
    return EXCLUSIVE_HELD_DETAIL;
}

const char* BindState::try_exclusive() {
    // Only a free guard (0) can be taken; on failure `current` holds the state that blocked it.
    int32_t current = 0;
    if (state_.compare_exchange_strong(current, EXCLUSIVE, std::memory_order_acq_rel)) {
        return nullptr;
    }
    return current == EXCLUSIVE ? EXCLUSIVE_HELD_DETAIL : SHARED_HELD_DETAIL;
}

// Call only after a successful try_shared, or the count drops to -1, which means exclusive.
void BindState::release_shared() { state_.fetch_sub(1, std::memory_order_acq_rel); }

void BindState::release_exclusive() { state_.store(0, std::memory_order_release); }

void refuse_hold(const char* qualified_class_name, const char* detail) {
    raise_error(already_bound_message(qualified_class_name, detail));
}

}  // namespace corvane::binding
