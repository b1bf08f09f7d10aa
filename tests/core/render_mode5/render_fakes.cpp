// Fake neighbours of the video chip and scene helpers for the renderer tests.
#include "render_fakes.h"

#include <cstring>

#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "machine.h"
#include "vdp.h"

// Draws single Mode 5 lines from hand-built scenes, with stubs for the calls that lead out of the
// renderer. A scene starts with render_test_machine, which resets the shared global state, then
// sets registers and writes VRAM words directly. render_test_line renders into line_buffer, and
// render_test_pixel reads the result from there.
static uint16_t test_bitmap[720 * 576];

void render_line_hooked(int line) { render_line(line); }
void md_ntsc_filter_line(const void *, const uint16_t *, const uint8_t *, int, int) {}
void sms_ntsc_filter_line(const void *, const uint16_t *, const uint8_t *, int, int) {}
void *md_ntsc_table;
void *sms_ntsc_table;
void *svp_record;
static uint8_t special_flags;
uint8_t *cart_special_byte(void) { return &special_flags; }
uint32_t io_read(uint32_t) { return 0; }
uint8_t megacd_boot_cartridge(void) { return 0; }
CpuDebugHook debug_access_hook;

// Builds a control-port register write, so register 12 with 0x81 is sent as 0x8C81.
void render_test_reg(uint32_t reg, uint32_t value) { vdp_write_control_68k(0x8000 | (reg << 8) | (value & 0xFF)); }

void render_test_machine(bool h40)
{
    // The tables are built once per process and every later scene reuses them.
    static bool tables_built = false;
    if (!tables_built) {
        render_init_tables();
        cpu68k_main_init(vdp_irq_ack_68k);
        tables_built = true;
    }
    memset(&core_config, 0, sizeof core_config);
    console_model = MODEL_MEGA_DRIVE;
    pal_mode = 0;
    bios_state = 0;
    z80_bus_state = 0;
    svp_record = nullptr;
    debug_access_hook = nullptr;
    memset(&frame_bitmap, 0, sizeof frame_bitmap);
    frame_bitmap.data = test_bitmap;
    frame_bitmap.width = 720;
    frame_bitmap.height = 576;
    frame_bitmap.pitch = 720 * 2;
    line_start_cycle = 0;
    cpu68k_main_state.cycles = 0;
    cpu68k_main_state.ir = 0x4E71;
    z80_state.cycles = 0;
    render_reset();
    vdp_init();
    vdp_reset();
    render_test_reg(0, 0x04);
    render_test_reg(1, 0x44);
    render_test_reg(12, h40 ? 0x81 : 0x00);
    render_test_reg(15, 0x02);
    render_test_reg(2, 0x30);   // plane A 0xC000
    render_test_reg(3, 0x34);   // window 0xD000
    render_test_reg(4, 0x07);   // plane B 0xE000
    render_test_reg(5, 0x78);   // sprites 0xF000
    render_test_reg(13, 0x2E);  // horizontal scroll 0xB800
    render_test_reg(16, 0x01);  // 64 x 32 cells
    render_test_reg(17, 0x00);
    render_test_reg(18, 0x00);
    memset(vdp.vram, 0, sizeof vdp.vram);
    memset(vdp.vsram, 0, sizeof vdp.vsram);
    // Cleared along with VRAM, because the cache mirrors the sprite table and must not keep
    // sprites of an earlier scene.
    memset(vdp.sprite_cache, 0, sizeof vdp.sprite_cache);
    frame_bitmap.viewport.h = 224;
    frame_bitmap.viewport.w = h40 ? 320 : 256;
    vdp.status = 0;
}

void render_test_vram_word(uint32_t addr, uint32_t value)
{
    // Drops the odd bit and wraps at 64 KB: 0x1C001 becomes 0xC000.
    addr &= 0xFFFE;
    vdp.vram[addr] = (uint8_t)value;
    vdp.vram[addr + 1] = (uint8_t)(value >> 8);
    // These writes bypass the VDP ports, so words that land in the sprite table are copied to the
    // cache here.
    if ((addr & vdp.sprite_table_mask) == vdp.sprite_table_base) {
        vdp.sprite_cache[addr & vdp.sprite_cache_mask] = (uint8_t)value;
        vdp.sprite_cache[(addr & vdp.sprite_cache_mask) + 1] = (uint8_t)(value >> 8);
    }
}

void render_test_solid_pattern(uint32_t p, uint32_t colour)
{
    // Colour 5 gives 0x5555, four pixels per word; 16 words fill the 8 x 8 pattern.
    for (uint32_t i = 0; i < 32; i += 2) render_test_vram_word(p * 32 + i, (colour & 15) * 0x1111);
}

void render_test_cell(uint32_t base, uint32_t column, uint32_t row, uint32_t entry, uint32_t row_cells)
{
    render_test_vram_word(base + 2 * (row * row_cells + column), entry);
}

void render_test_sprite(uint32_t k, uint32_t x, uint32_t y, uint32_t size, uint32_t link, uint32_t attr)
{
    // Fixed to the table address render_test_machine sets in register 5; entry 2 is at 0xF010.
    uint32_t a = 0xF000 + 8 * k;
    render_test_vram_word(a, y);
    render_test_vram_word(a + 2, (size << 8) | link);
    render_test_vram_word(a + 4, attr);
    render_test_vram_word(a + 6, x);
}

void render_test_line(int line)
{
    // Direct VRAM writes mark no pattern as changed, so all 2048 (64 KB / 32 bytes) are marked
    // before drawing.
    vdp_mark_all_dirty(2048);
    render_line(line);
}

// Visible pixel 0 sits 32 bytes into the line buffer.
uint8_t render_test_pixel(int x) { return line_buffer[0][32 + x]; }
