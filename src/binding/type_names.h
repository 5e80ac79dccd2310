#pragma once
// Engine names of the variant types, for messages.
#include "binding/abi.h"

namespace corvane::binding {

const char* type_name(int32_t type);

}  // namespace corvane::binding
