// The lava step and its virus mode.
#include "lib/corvane_world.h"

namespace corvane_core {

// PLACEHOLDER: not yet implemented; does nothing.
void CorvaneWorld::set_corvane_virus(bool /*enabled*/) {}

// PLACEHOLDER: not yet implemented; does nothing.
void CorvaneWorld::do_lava_stuff() {}

}  // namespace corvane_core
