// Methods that read and write cells directly.
#include <cstdint>

#include "lib/corvane_world.h"
#include "lib/engine_values.h"

namespace corvane_core {

// Only the low byte counts: 256 fills with 0 and -1 with 255.
void CorvaneWorld::reset_empty(int32_t fill_type) { world.reset_empty(low_byte(fill_type)); }

bool CorvaneWorld::load_blocks(const PackedByteArray& blocks) { return world.load_blocks(blocks.view()); }

// The coordinates are passed on unchanged; a block type of 257 becomes 1.
bool CorvaneWorld::set_block(int32_t x, int32_t y, int32_t z, int32_t block_type) {
    return world.set_block(x, y, z, low_byte(block_type));
}

int32_t CorvaneWorld::block_at(int32_t x, int32_t y, int32_t z) const { return world.block_at(x, y, z); }

int32_t CorvaneWorld::lava_count() const {
    // The low 32 bits are read as signed, so a count of 2147483648 would come out as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(world.lava_cell_count & 0xFFFFFFFFu));
}

PackedInt32Array CorvaneWorld::take_dirty_regions() { return PackedInt32Array::copy_of(world.take_dirty_regions()); }

}  // namespace corvane_core
