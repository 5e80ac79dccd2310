#pragma once
// The engine version check that runs first in extension_init.
#include <optional>
#include <string>

#include "binding/abi.h"

namespace corvane_core {

// The engine version the library is built against.
inline constexpr const char* BUILT_FOR_VERSION = "v4.6.stable.official";

// Nothing when the running engine is 4.6 or later; otherwise the refusal message, which names
// the version built for and the running one. A 4.0 engine (which passes its interface record in
// place of get_proc_address) and an engine that offers no version function are refused too.
std::optional<std::string> check_engine_version(corvane::binding::abi::GetProcAddress get_proc_address);

}  // namespace corvane_core
