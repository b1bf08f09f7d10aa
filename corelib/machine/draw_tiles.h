// The 8-pixel tile writers of the line renderer. A packed row holds pixel 0 in bits
// 15-12, 1-3 below it, 4 in bits 31-28 down to 7 in bits 19-16; colour 0 is transparent
// except for the AND writers. cover marks the pixels an accurate-priority sprite took.
#pragma once

#include <cstdint>

enum : int {
    TW_NORM,             // pal | c
    TW_NONSH,            // pal | c, unshadowed for c = 14
    TW_SH,               // c = 14 highlights, c = 15 shadows the pixel below
    TW_SH_MARKOP,        // c = 14, 15: the pixel is marked as under an operator
    TW_SH_ONLYOP_LP,     // only c = 14, 15 on marked pixels
    TW_AS,               // pal | c on free pixels
    TW_SH_AS,            // TW_SH on free pixels
    TW_SH_AS_ONLYOP_LP,  // TW_SH_ONLYOP_LP on free pixels
    TW_AS_ONLYMARK,      // nothing written; the pixels are taken
    TW_SH_AS_AND,        // every free pixel &= pal | c
    TW_AND,              // every pixel &= pal | c | 0xC0
};

void tile_write(int kind, uint8_t *d, uint32_t pack, int pal, bool flip, uint8_t *cover);
void TileNorm(uint8_t *d, uint32_t pack, int pal);
void TileFlip(uint8_t *d, uint32_t pack, int pal);
// The sprite table's entries in link order from entry 0 (VRAM word addresses): the walk
// ends at link 0 or when the link or the visit count reaches 80 (H40) or 64 (H32).
int sprite_table_walk(bool h40, uint32_t order[80]);
// Two VRAM words from word address addr: the first in bits 15-0.
uint32_t vram_row(uint32_t addr);
