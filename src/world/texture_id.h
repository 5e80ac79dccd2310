#pragma once
// Texture ids of block faces, named after the block and faces that show them. A mesh carries them
// per vertex; the face quad writer gives each its colour, shade and texture-coordinate order.
#include <cstdint>

namespace corvane {

enum TextureId : uint8_t {
    TEX_SOIL = 1,
    TEX_ORE = 2,
    TEX_GOLD = 3,
    TEX_GEM = 4,
    TEX_ROCK = 5,
    TEX_FOLIAGE_SIDE = 6,
    TEX_FOLIAGE_TOP = 7,
    TEX_TIMBER_SIDE = 8,
    TEX_TIMBER_END = 9,  // Timber's top and bottom, and the panels' bottom
    TEX_EXPLOSIVE = 10,
    TEX_FUEL_BOTTOM = 11,
    TEX_TEAM1_WALL_END = 14,  // top and bottom
    TEX_TEAM2_WALL_END = 15,
    TEX_TEAM1_WALL_POS_X = 16,
    TEX_TEAM2_WALL_POS_X = 17,
    TEX_TEAM1_WALL_POS_Z = 18,
    TEX_TEAM2_WALL_POS_Z = 19,
    TEX_TEAM1_WALL_NEG_Z = 20,
    TEX_TEAM2_WALL_NEG_Z = 21,
    TEX_TEAM1_WALL_NEG_X = 22,
    TEX_TEAM2_WALL_NEG_X = 23,
    TEX_FUEL_TOP = 25,     // also Foliage's bottom
    TEX_FUEL_SIDE_X = 26,  // the x sides of Fuel and of the panels
    TEX_FUEL_SIDE_Z = 27,  // the z sides of Fuel and of the panels
    TEX_TEAM1_BRICK = 28,
    TEX_TEAM2_BRICK = 29,
    TEX_INDESTRUCTIBLE = 30,
    TEX_BREAKABLE = 31,
    TEX_LAVA = 32,
    TEX_BASALT_SIDE_OPEN = 33,     // a Basalt side with nothing on top
    TEX_BASALT_TOP = 34,
    TEX_BASALT_SIDE_COVERED = 35,  // a Basalt side under another block, and Basalt's bottom
    TEX_TEAM1_PANEL_TOP = 36,
    TEX_TEAM2_PANEL_TOP = 37,
    TEX_TEAM1_GATE = 38,
    TEX_TEAM2_GATE = 39,
};

}  // namespace corvane
