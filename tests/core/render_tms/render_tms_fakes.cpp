// Fake neighbours of the video chip for the renderer tests.
#include "render_tms_fakes.h"

#include <cstring>

#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "machine.h"
#include "vdp.h"

// Stands in for the rest of the console so that the video chip code links and runs alone: stubs
// return fixed values, and helpers drive the chip. Call rt_machine first, since rt_reg picks its
// port protocol from the model set there; rt_draw then fills the line buffer that rt_px reads.
static uint16_t bitmap[RT_BITMAP_W * RT_BITMAP_H];
static uint8_t special_flags;

void render_line_hooked(int line) { render_line(line); }
void md_ntsc_filter_line(const void *, const uint16_t *, const uint8_t *, int, int) {}
void sms_ntsc_filter_line(const void *, const uint16_t *, const uint8_t *, int, int) {}
void *md_ntsc_table;
void *sms_ntsc_table;
void *svp_record;
uint8_t *cart_special_byte(void) { return &special_flags; }
uint32_t io_read(uint32_t) { return 0xFF; }
uint8_t megacd_boot_cartridge(void) { return 0; }
CpuDebugHook debug_access_hook;

void rt_machine(uint8_t model, uint8_t overscan)
{
    // Static, so the tables are built once per process and shared by later machines.
    static bool tables_built = false;
    if (!tables_built) {
        render_init_tables();
        cpu68k_main_init(vdp_irq_ack_68k);
        tables_built = true;
    }
    memset(&core_config, 0, sizeof core_config);
    core_config.overscan = overscan;
    console_model = model;
    pal_mode = 0;
    bios_state = 0;
    z80_bus_state = 0;
    debug_access_hook = nullptr;
    memset(&frame_bitmap, 0, sizeof frame_bitmap);
    frame_bitmap.data = bitmap;
    frame_bitmap.width = RT_BITMAP_W;
    frame_bitmap.height = RT_BITMAP_H;
    // Pitch counts bytes, two per 16-bit pixel: 720 * 2 = 1440.
    frame_bitmap.pitch = RT_BITMAP_W * 2;
    line_start_cycle = 0;
    z80_state.cycles = 0;
    render_reset();
    vdp_init();
    vdp_reset();
}

void rt_reg(uint32_t reg, uint32_t value)
{
    bool sg = console_model >= MODEL_SG1000 && console_model <= MODEL_SG1000_II_RAM;
    if (sg) {
        // The value goes first, then 0x80 with the register number: register 7 = 0xF4 is sent as
        // 0xF4, 0x87.
        vdp_write_control_tms(value & 0xFF);
        vdp_write_control_tms(0x80 | (reg & 7));
    } else {
        vdp_write_control_sms(value & 0xFF);
        vdp_write_control_sms(0x80 | (reg & 0x0F));
    }
}

void rt_draw(int line)
{
    vdp.current_line = (uint16_t)line;
    render_line(line);
}

// Visible pixel 0 sits at byte 32, after a left margin.
uint8_t rt_px(int x) { return line_buffer[0][32 + x]; }
