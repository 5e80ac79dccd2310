// The lava step and its virus mode.
#include "lib/corvane_world.h"

namespace corvane_core {

// Switches the rule of the next lava steps; changes no cell and marks nothing dirty.
void CorvaneWorld::set_corvane_virus(bool enabled) { world.virus_enabled = enabled; }

// One lava step over the whole grid; it marks its own dirty regions.
void CorvaneWorld::do_lava_stuff() { world.do_lava_stuff(); }

}  // namespace corvane_core
