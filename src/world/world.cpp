/*
 * Stores block changes in the grid while keeping two derived records true: the number of lava
 * cells and a dirty flag per region. Single writes pass from set_block through change_cell, while
 * reset_empty and load_blocks replace the whole grid and renew the count themselves. The flags
 * pile up until take_dirty_regions collects them.
 */
#include "world/world.h"

#include <algorithm>
#include <cstring>

namespace corvane {

// Neighbours count because a cell's faces depend on the cell next to it: a change at x = 16 also
// alters faces at x = 15, which belongs to the previous region.
void mark_dirty_around(std::vector<uint8_t>& dirty_regions, int32_t x, int32_t y, int32_t z) {
    const int32_t cells[7][3] = {{x, y, z},     {x - 1, y, z}, {x + 1, y, z}, {x, y - 1, z},
                                 {x, y + 1, z}, {x, y, z - 1}, {x, y, z + 1}};
    for (const auto& c : cells) {
        if (in_grid(c[0]) && in_grid(c[1]) && in_grid(c[2])) {
            dirty_regions[static_cast<std::size_t>(region_index(c[0], c[1], c[2]))] = 1;
        }
    }
}

uint8_t World::block_at(int32_t x, int32_t y, int32_t z) const {
    // The outer layer reads as 0 whatever the grid holds there.
    return is_interior(x, y, z) ? block_grid[cell_index(x, y, z)] : uint8_t{0};
}

void World::change_cell(int32_t x, int32_t y, int32_t z, uint8_t value) {
    uint8_t& cell = block_grid[cell_index(x, y, z)];
    const uint8_t old = cell;
    // Leaving early also keeps Lava written over Lava from being counted twice.
    if (old == value) {
        return;
    }
    cell = value;
    if (value == Lava) {
        ++lava_cell_count;
    } else if (old == Lava && lava_cell_count > 0) {
        --lava_cell_count;
    }
    mark_dirty_around(dirty_regions, x, y, z);
}

bool World::set_block(int32_t x, int32_t y, int32_t z, uint8_t block_type) {
    if (!is_interior(x, y, z)) {
        return false;
    }
    change_cell(x, y, z, block_type);
    return true;
}

void World::reset_empty(uint8_t fill_type) {
    std::fill(block_grid.begin(), block_grid.end(), fill_type);
    lava_cell_count = fill_type == Lava ? CELL_COUNT : 0;
    std::fill(dirty_regions.begin(), dirty_regions.end(), uint8_t{1});
}

bool World::load_blocks(std::span<const uint8_t> blocks) {
    if (blocks.size() != CELL_COUNT) {
        return false;
    }
    // Marking reads only the dirty flags, so regions are marked during the comparison pass,
    // in ascending cell order, before the grid is overwritten.
    uint64_t lava = 0;
    for (std::size_t i = 0; i < CELL_COUNT; ++i) {
        const uint8_t b = blocks[i];
        lava += b == Lava ? 1u : 0u;
        if (b != block_grid[i]) {
            // Undoes cell_index: i = 4161 gives x = 1, y = 1, z = 1.
            mark_dirty_around(dirty_regions, static_cast<int32_t>(i % 64), static_cast<int32_t>((i / 64) % 64),
                              static_cast<int32_t>(i / 4096));
        }
    }
    std::memcpy(block_grid.data(), blocks.data(), CELL_COUNT);
    lava_cell_count = lava;
    return true;
}

// Reading clears the flags, so a second call without changes in between returns an empty list.
std::vector<int32_t> World::take_dirty_regions() {
    std::vector<int32_t> regions;
    for (std::size_t r = 0; r < REGION_COUNT; ++r) {
        if (dirty_regions[r] != 0) {
            regions.push_back(static_cast<int32_t>(r));
            dirty_regions[r] = 0;
        }
    }
    return regions;
}

}  // namespace corvane
