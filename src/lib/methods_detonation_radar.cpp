// Detonation and the prospecting radar.
#include "lib/corvane_world.h"

namespace corvane_core {

// PLACEHOLDER: not yet implemented; returns an empty dictionary.
Dictionary CorvaneWorld::detonate_at(int32_t /*x*/, int32_t /*y*/, int32_t /*z*/, int32_t /*radius*/) {
    return Dictionary();
}

// PLACEHOLDER: not yet implemented; returns an empty dictionary.
Dictionary CorvaneWorld::scan_prospecting_radar(Vector3 /*origin*/, Vector3 /*look_vector*/) const {
    return Dictionary();
}

}  // namespace corvane_core
