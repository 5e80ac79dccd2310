// Runs the block world's cycle directly: fill, lava steps, dirty regions, meshes.
#include <cstdio>

#include "world/world.h"

// Carves a cavity in solid soil, seeds one lava cell, then meshes whatever regions are dirty after
// ten steps.
int main() {
    using namespace corvane;
    World world;
    world.reset_empty(Soil);
    // Clears 20 * 20 * 20 = 8000 cells, 20 to 39 on each axis.
    for (int32_t x = 20; x < 40; ++x)
        for (int32_t y = 20; y < 40; ++y)
            for (int32_t z = 20; z < 40; ++z) world.set_block(x, y, z, Empty);
    // Must follow the loop, which also covers this cell and would overwrite the lava with Empty.
    world.set_block(30, 39, 30, Lava);
    for (int step = 0; step < 10; ++step) world.do_lava_stuff();
    const auto dirty = world.take_dirty_regions();
    std::size_t quads = 0;
    for (const int32_t r : dirty) quads += world.build_region_debug_mesh(r).quad_count();
    std::printf("lava cells %llu, dirty regions %zu, render quads %zu\n",
                static_cast<unsigned long long>(world.lava_cell_count), dirty.size(), quads);
    return 0;
}
