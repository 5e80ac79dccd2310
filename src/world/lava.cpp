#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "world/world.h"

namespace corvane {

namespace {

constexpr uint64_t LAVA_BYTES = 0x1313131313131313ull;  // Lava (19) in every byte
constexpr uint64_t LOW_7_BITS = 0x7F7F7F7F7F7F7F7Full;

// The top bit of each byte of the result is set exactly where that byte of w is Lava.
uint64_t lava_bytes(uint64_t w) {
    const uint64_t v = w ^ LAVA_BYTES;  // Lava bytes become zero
    return ~(((v & LOW_7_BITS) + LOW_7_BITS) | v | LOW_7_BITS);
}

// Memory position of byte k (counted from the least significant) of a word loaded with memcpy.
constexpr int32_t byte_in_memory(int32_t k) { return std::endian::native == std::endian::little ? k : 7 - k; }

// One lava step on a world: the changed mask, the flags read at the start, and the rules.
class LavaStep {
public:
    explicit LavaStep(World& world)
        : world_(world),
          grid_(world.block_grid.data()),
          changed_(CELL_COUNT, 0),
          virus_(world.virus_enabled),
          ignites_(world.lava_ignites_fuel),
          hardens_(world.lava_hardens),
          spreads_on_lava_(world.lava_spreads_on_lava) {}

    void run() {
        // Sources are the cells that hold Lava when the step begins: a rule only turns Empty or Fuel
        // into lava (and flags it at once), or turns the source it is applied to into Basalt, so a
        // lava cell that is unflagged when the scan reaches it held lava from the start. One pass
        // in memory order records them per (x, y) column as a bit set over z; the sources are then
        // visited in the scan order x, y, z (z innermost), reading the grid as it is at each visit.
        std::array<uint64_t, WORLD_SIZE * WORLD_SIZE> lava_z{};  // bit z of [x + 64 * y]
        for (int32_t z = 0; z < WORLD_SIZE; ++z) {
            for (int32_t y = 0; y < WORLD_SIZE; ++y) {
                const uint8_t* row = grid_ + cell_index(0, y, z);
                uint8_t any = 0;  // a loop the compiler turns into vector compares
                for (int32_t x = 0; x < WORLD_SIZE; ++x) {
                    any |= static_cast<uint8_t>(row[x] == Lava);
                }
                if (any == 0) {
                    continue;  // most rows hold no lava
                }
                for (int32_t w = 0; w < WORLD_SIZE / 8; ++w) {
                    uint64_t word;
                    std::memcpy(&word, row + 8 * w, sizeof word);
                    for (uint64_t hits = lava_bytes(word); hits != 0; hits &= hits - 1) {
                        const int32_t x = 8 * w + byte_in_memory(std::countr_zero(hits) / 8);
                        lava_z[static_cast<std::size_t>(x + WORLD_SIZE * y)] |= uint64_t{1} << z;
                    }
                }
            }
        }
        for (int32_t x = 0; x < WORLD_SIZE; ++x) {
            for (int32_t y = 0; y < WORLD_SIZE; ++y) {
                for (uint64_t bits = lava_z[static_cast<std::size_t>(x + WORLD_SIZE * y)]; bits != 0;
                     bits &= bits - 1) {
                    const int32_t z = std::countr_zero(bits);
                    const std::size_t i = cell_index(x, y, z);
                    if (grid_[i] == Lava && changed_[i] == 0) {
                        if (virus_) {
                            spread_virus(x, y, z);
                        } else {
                            act_normal(x, y, z);
                        }
                    }
                }
            }
        }
    }

private:
    uint8_t cell(int32_t x, int32_t y, int32_t z) const { return grid_[cell_index(x, y, z)]; }

    void convert(int32_t x, int32_t y, int32_t z, uint8_t value) {
        changed_[cell_index(x, y, z)] = 1;
        world_.change_cell(x, y, z, value);
    }

    // Converts an interior target holding `from` into lava; targets outside the interior are skipped.
    void turn_to_lava_if(int32_t x, int32_t y, int32_t z, uint8_t from) {
        if (is_interior(x, y, z) && cell(x, y, z) == from) {
            convert(x, y, z, Lava);
        }
    }

    void spread_virus(int32_t x, int32_t y, int32_t z) {
        turn_to_lava_if(x - 1, y, z, Empty);
        turn_to_lava_if(x + 1, y, z, Empty);
        turn_to_lava_if(x, y - 1, z, Empty);
        turn_to_lava_if(x, y + 1, z, Empty);
        turn_to_lava_if(x, y, z - 1, Empty);
        turn_to_lava_if(x, y, z + 1, Empty);
    }

    void act_normal(int32_t x, int32_t y, int32_t z) {
        if (ignites_) {
            // Never the cell below.
            turn_to_lava_if(x - 1, y, z, Fuel);
            turn_to_lava_if(x, y, z - 1, Fuel);
            turn_to_lava_if(x + 1, y, z, Fuel);
            turn_to_lava_if(x, y, z + 1, Fuel);
            turn_to_lava_if(x, y + 1, z, Fuel);
        }
        if (hardens_ && is_interior(x, y, z) && is_interior(x, y + 1, z) && cell(x, y + 1, z) == Basalt) {
            convert(x, y, z, Basalt);
        }
        // Moving down and spreading look only at the neighbours, so a source that has just hardened
        // still feeds the cells below and beside it.
        if (!is_interior(x, y - 1, z)) {
            return;
        }
        const uint8_t below = cell(x, y - 1, z);
        if (below == Empty) {
            convert(x, y - 1, z, Lava);
            return;
        }
        if (below == Lava && !spreads_on_lava_) {
            return;
        }
        turn_to_lava_if(x - 1, y, z, Empty);
        turn_to_lava_if(x, y, z - 1, Empty);
        turn_to_lava_if(x + 1, y, z, Empty);
        turn_to_lava_if(x, y, z + 1, Empty);
    }

    World& world_;
    uint8_t* grid_;
    std::vector<uint8_t> changed_;  // one flag per cell: changed by this step, no longer a source
    const bool virus_;
    const bool ignites_;
    const bool hardens_;
    const bool spreads_on_lava_;
};

}  // namespace

void World::do_lava_stuff() { LavaStep(*this).run(); }

}  // namespace corvane
