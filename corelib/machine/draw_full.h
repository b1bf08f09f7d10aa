// The full-frame renderer's layer drawers. Corners pack (column << 16) | row, in cells and
// tile rows; a start corner is inclusive, an end corner exclusive.
#pragma once

#include <cstdint>

#include "draw.h"

struct HighCache2Entry {
    uint32_t tile;         // name-table entry, x << 16, tile row << 27
    uint32_t line_offset;  // lines from the row's slot to the tile's top
};
extern HighCache2Entry HighCache2A[HIGH_CACHE2_ENTRIES + 1];
extern HighCache2Entry HighCache2B[HIGH_CACHE2_ENTRIES + 1];

void DrawLayerFull(int plane, HighCache2Entry *cache, uint32_t start, uint32_t end);
void DrawTilesFromCacheF(const HighCache2Entry *cache);
void DrawWindowFull(uint32_t start, uint32_t end, int prio);
void DrawAllSpritesFull(int prio, int max_x);
// One 8x8 tile at VRAM word address addr; 1 when all its rows are blank.
int TileXnormYnorm(uint8_t *d, uint32_t addr, int pal);
int TileXflipYnorm(uint8_t *d, uint32_t addr, int pal);
int TileXnormYflip(uint8_t *d, uint32_t addr, int pal);
int TileXflipYflip(uint8_t *d, uint32_t addr, int pal);
