#include "binding/engine_refusal.h"

#include "binding/call_failure.h"

namespace corvane::binding {

std::atomic<bool> g_engine_refused{false};

namespace {

// Written once at start-up, before the flag is set; read only after the flag is seen set.
std::string g_refusal_reason;

}  // namespace

void refuse_engine(const std::string& why) {
    if (g_engine_refused.load(std::memory_order_acquire)) {
        return;  // the first refusal stays the reason
    }
    g_refusal_reason = "corvane_core refused this engine at start-up: " + why;
    g_engine_refused.store(true, std::memory_order_release);
}

void throw_engine_refused() { throw CallFailure(g_refusal_reason); }

}  // namespace corvane::binding
