// The Mega CD's graphics (rotation and scaling) ASIC and the 1M word RAM image views.
// Positions inside word RAM are byte offsets into the 2M layout.
#pragma once

#include <cstdint>

struct GraphicsAsicState {
    int32_t cycles;        // Mega CD time the operation has reached
    int32_t line_cost;     // units per image-buffer line
    uint32_t dot_mask;     // 0x7FFFF for a 256 x 256 map, 0x7FFFFF for 4096 x 4096 (11 fraction bits)
    uint32_t trace_pos;    // the next trace vector
    uint32_t map;          // the stamp map
    uint8_t stamp_shift;   // 15 for 16 x 16 stamps, 16 for 32 x 32
    uint8_t map_shift;     // log2 of stamps per map row
    uint16_t column_step;  // from a cell row's last pixel to the same row of the next cell
    uint32_t line_start;   // pixel position of the current line's first pixel
};

enum : uint32_t {
    GFX_STATE_SIZE = 28,
    GFX_PIXELS = 0x80000,  // pixel positions in 2M word RAM
};

// Register words and bits of the ASIC ($58-$67 of the sub CPU).
enum : uint32_t {
    MCD_REG_GFX_MAP = 0x2D,     // $5A stamp map base, 4-byte units
    MCD_REG_GFX_CELLS = 0x2E,   // $5C image buffer height in cells - 1
    MCD_REG_GFX_BUFFER = 0x2F,  // $5E image buffer start, 4-byte units
    MCD_REG_GFX_OFFSET = 0x30,  // $61 pixel offset
    MCD_REG_GFX_WIDTH = 0x31,   // $62 width in pixels
    MCD_REG_GFX_LINES = 0x32,   // $65 lines left
    MCD_REG_GFX_TRACE = 0x33,   // $66 trace vector base, 4-byte units
    MCD_GFX_RPT = 1,            // $59 bits
    MCD_GFX_SMS = 2,
    MCD_GFX_STS = 4,
};

void gfx_init(void);
void gfx_reset(void);
// Sets up an operation from the value written to $66 at a sub-CPU time.
void gfx_start(uint32_t value, int32_t time);
// Runs a running operation up to a Mega CD time.
void gfx_update(int32_t time);
// $58-$67 written by the sub CPU (word index into the register file, 16-bit data).
void gfx_register_write(uint32_t word, uint32_t data);

uint32_t gfx_save_state(uint8_t *buffer);
// The fields are brought into the range gfx_start can set. Returns GFX_STATE_SIZE, or 0
// with nothing changed when length is short of it.
uint32_t gfx_load_state(const uint8_t *buffer, uint32_t length);

// Result of a pixel byte write by priority mode: old byte, new byte.
uint8_t gfx_priority(uint32_t mode, uint32_t old_byte, uint32_t new_byte);
// The cell-image table: byte offset in a 1M bank of the 4-byte group k of the cell view.
uint32_t gfx_cell_offset(uint32_t k);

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
