// Fake neighbours of the video chip and the test machine set-up.
#include "vdp_fakes.h"

#include <cstring>

#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "debugger_banks.h"
#include "machine.h"
#include "vdp.h"

VdpFakes fakes;
uint16_t test_bitmap[TEST_BITMAP_W * TEST_BITMAP_H];

void render_line_hooked(int line)
{
    fakes.lines_drawn.push_back(line);
    fakes.budgets.push_back(vdp.sprite_pixel_budget);
    // Sampled before the line is drawn, so the value is the one the renderer starts from.
    if (fakes.watch_addr >= 0) fakes.watched_values.push_back(vdp.vram[fakes.watch_addr & 0xFFFF]);
    render_line(line);
}

// Counts the call and leaves the bitmap alone, so a filtered row keeps its old pixels.
void md_ntsc_filter_line(const void *, const uint16_t *, const uint8_t *, int, int row)
{
    fakes.ntsc_md_calls++;
    fakes.ntsc_rows.push_back(row);
}
void sms_ntsc_filter_line(const void *, const uint16_t *, const uint8_t *, int, int row)
{
    fakes.ntsc_sms_calls++;
    fakes.ntsc_rows.push_back(row);
}
void *md_ntsc_table;
void *sms_ntsc_table;
void *svp_record;
// Hands out the field's own address, so a write through the pointer shows up in fakes.
uint8_t *cart_special_byte(void) { return &fakes.special_flags; }
uint32_t io_read(uint32_t reg) { return fakes.io_registers[reg & 15]; }
uint8_t megacd_boot_cartridge(void) { return fakes.boot_cartridge; }
// No cartridge slot or Mega CD memories to edit.
uint8_t *core_memory_bank(int, uint32_t *size)
{
    *size = 0;
    return nullptr;
}

int vdp_test_debug_hook(uint32_t kind, uint32_t size, uint32_t address, uint32_t value)
{
    (void)size;
    fakes.hook_kinds.push_back(kind);
    fakes.hook_addresses.push_back(address);
    fakes.hook_values.push_back(value);
    return 0;
}

void vdp_test_machine(uint8_t model, uint8_t pal)
{
    // The tables and the 68000 core are set up once per process; the rest is redone on each call.
    static bool tables_built = false;
    if (!tables_built) {
        render_init_tables();
        cpu68k_main_init(vdp_irq_ack_68k);
        tables_built = true;
    }
    fakes = VdpFakes();
    // The fresh record is all zeros, and a watch address of 0 would sample VRAM byte 0.
    fakes.watch_addr = -1;
    memset(&core_config, 0, sizeof core_config);
    console_model = model;
    pal_mode = pal;
    bios_state = 0;
    z80_bus_state = 0;
    svp_record = nullptr;
    debug_access_hook = nullptr;
    memset(work_ram, 0, sizeof work_ram);
    memset(&frame_bitmap, 0, sizeof frame_bitmap);
    // The bitmap's pixels are not cleared here; a test that looks for untouched pixels clears them
    // itself. Pitch is in bytes, two per pixel.
    frame_bitmap.data = test_bitmap;
    frame_bitmap.width = TEST_BITMAP_W;
    frame_bitmap.height = TEST_BITMAP_H;
    frame_bitmap.pitch = TEST_BITMAP_W * 2;
    line_start_cycle = 0;
    cpu68k_main_state.cycles = 0;
    cpu68k_main_state.ir = 0x4E71;  // NOP: status reads see the end of the instruction
    z80_state.cycles = 0;
    z80_state.irq_line = 0;
    render_reset();
    vdp_init();
    vdp_reset();
}

void vdp_test_md_mode5(uint8_t pal, bool h40)
{
    vdp_test_machine(MODEL_MEGA_DRIVE, pal);
    vdp_write_control_68k(0x8004);
    // Mode 5 comes on before registers 12 and 15 are written, because the chip ignores registers
    // above 10 outside Mode 5.
    vdp_write_control_68k(0x8144);
    vdp_write_control_68k(0x8C00 | (h40 ? 0x81 : 0x00));
    // Step the address by 2 after each access, so successive data words land side by side.
    vdp_write_control_68k(0x8F02);
    // Set by hand, so a test can draw single lines without running a frame first.
    frame_bitmap.viewport.h = 224;
    frame_bitmap.viewport.w = h40 ? 320 : 256;
    fakes.lines_drawn.clear();
}

CpuDebugHook debug_access_hook;

static void irq_late_rec(int level) { fakes.irq_calls.push_back({'L', level}); }
static void irq_now_rec(int level) { fakes.irq_calls.push_back({'N', level}); }
void vdp_test_record_irqs(void)
{
    // Both outputs append to one list, which keeps their relative order; the levels are recorded
    // and no longer reach the CPU.
    vdp.irq_late = irq_late_rec;
    vdp.irq_now = irq_now_rec;
}
