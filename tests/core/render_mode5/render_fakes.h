// Test machine for the Mode 5 renderers: fake neighbours and scene helpers.
#pragma once

#include <cstdint>

// Mega Drive in Mode 5, display on, every option off; H40 when asked. Layout:
// plane A 0xC000, plane B 0xE000, window 0xD000, horizontal scroll 0xB800,
// sprite table 0xF000, planes 64 x 32 cells.
void render_test_machine(bool h40);
void render_test_reg(uint32_t reg, uint32_t value);
void render_test_vram_word(uint32_t addr, uint32_t value);
// Pattern p filled with one colour.
void render_test_solid_pattern(uint32_t p, uint32_t colour);
// Name-table entry of a plane (base address) at cell (column, row), 64-cell rows.
void render_test_cell(uint32_t base, uint32_t column, uint32_t row, uint32_t entry, uint32_t row_cells = 64);
// Sprite table entry k: position, size code (width-1 << 2 | height-1), link, attributes.
void render_test_sprite(uint32_t k, uint32_t x, uint32_t y, uint32_t size, uint32_t link, uint32_t attr);
// Draws one line (patterns converted first) and returns buffer 0's visible byte x.
void render_test_line(int line);
uint8_t render_test_pixel(int x);
