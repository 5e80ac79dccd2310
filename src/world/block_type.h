#pragma once
#include <cstdint>

namespace corvane {

// Block type ids with rules; any other cell byte is stored unchanged and acts as a plain solid block.
enum BlockType : uint8_t {
    Empty = 0,
    Soil = 1,
    Ore = 2,
    Gold = 3,
    Gem = 4,
    Rock = 5,
    Timber = 6,
    Explosive = 7,
    Foliage = 8,
    Fuel = 9,
    Team1Wall = 10,
    Team2Wall = 11,
    Team1Panel = 12,
    Team2Panel = 13,
    Basalt = 14,
    Team1Brick = 15,
    Team2Brick = 16,
    Indestructible = 17,
    Breakable = 18,
    Lava = 19,
    Team1Gate = 20,
    Team2Gate = 21,
};

}  // namespace corvane
