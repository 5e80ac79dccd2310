#pragma once
// A refused engine (one whose values have other sizes than the library's, such as a
// double-precision build) must never see a method run: once start-up refuses it, every method
// call fails at the call boundary before it reads an argument or builds an engine value.
#include <atomic>
#include <string>

namespace corvane::binding {

extern std::atomic<bool> g_engine_refused;

// Start-up: refuses every later method call, for the rest of the process, giving `why`.
void refuse_engine(const std::string& why);

// One load of a flag: the price that every call pays in an engine that was accepted.
inline bool engine_refused() noexcept { return g_engine_refused.load(std::memory_order_acquire); }

// Throws the call failure of a method called after the engine was refused.
[[noreturn]] void throw_engine_refused();

}  // namespace corvane::binding
