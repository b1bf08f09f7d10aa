// The Mega CD's graphics (rotation and scaling) ASIC and the 1M word RAM image views.
#pragma once

#include <cstdint>

struct GraphicsAsicState {
    int32_t cycles;  // time of the operation's next step
};

void gfx_init(void);
void gfx_reset(void);
// Runs a running operation up to a Mega CD time.
void gfx_update(int32_t time);
// $58-$67 written by the sub CPU (word index into the register file, 16-bit data).
void gfx_register_write(uint32_t word, uint32_t data);

// The 1M views: the sub CPU's dot image of its bank at $080000-$0BFFFF, and the main
// CPU's cell image of its bank at the upper half of its word RAM area.
uint32_t gfx_dot_image_read8(uint32_t address);
uint32_t gfx_dot_image_read16(uint32_t address);
void gfx_dot_image_write8(uint32_t address, uint32_t data);
void gfx_dot_image_write16(uint32_t address, uint32_t data);
uint32_t gfx_cell_image_read8(uint32_t address);
uint32_t gfx_cell_image_read16(uint32_t address);
void gfx_cell_image_write8(uint32_t address, uint32_t data);
void gfx_cell_image_write16(uint32_t address, uint32_t data);
uint32_t gfx_cell_image_zbank_read(uint32_t address);
void gfx_cell_image_zbank_write(uint32_t address, uint32_t data);
