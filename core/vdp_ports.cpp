// Video chip ports: data, control, status and HV counter for the 68000 and the Z80.
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "frame_loops.h"
#include "machine.h"
#include "vdp.h"

// Turns port accesses into changes of the shared vdp state. A control write builds an address and
// an access code over one or more steps, tracked by vdp.pending; a later data access uses the code
// to choose VRAM, CRAM or VSRAM, then advances the address. Data accesses and status reads reset
// vdp.pending, which drops a half-written command. The data handlers are reached through pointers
// chosen by mode and console model. vdp.fifo serves as a four-word write queue in mode 5, while
// its entry 0 is the Z80's read-ahead buffer in the older modes.
uint8_t vdp_hcount_h32[3420];
uint8_t vdp_hcount_h40[3420];

// Maps a clock within the line to the H counter byte, with one table for each line width. Both
// tables jump once and wrap through 0xFF, so the last entry leads into the first: the H32 table
// ends at 0x84 and restarts at 0x85, the H40 table ends at 0xA4 and restarts at 0xA5.
void vdp_build_hcount_tables(void)
{
    static bool built = false;  // the tables never change
    if (built) return;
    built = true;
    for (uint32_t c = 0; c < 3420; c++) {
        // The sum passes 0xFF and the cast wraps it. Clock 299 gives 0x93, clock 300 jumps to
        // 0xE9, and clock 3419 gives 0xE9 + 155 = 0x184, stored as 0x84.
        vdp_hcount_h32[c] = (uint8_t)(c < 300 ? 0x85 + c / 20 : 0xE9 + (c - 300) / 20);
    }
    // Clocks spent on each count from 0xE7 to 0xF7, which are uneven in this stretch. They add up
    // to 331, so the loop that uses them runs from clock 321 to 652, the start the last loop
    // subtracts; a changed length must keep that sum.
    static const uint8_t lengths[17] = {20, 20, 20, 18, 20, 20, 20, 19, 19, 20, 20, 20, 18, 20, 20, 20, 17};
    uint32_t c = 0;
    for (; c < 280; c++) vdp_hcount_h40[c] = (uint8_t)(0xA5 + c / 16);
    for (; c < 288; c++) vdp_hcount_h40[c] = 0xE4;
    for (; c < 304; c++) vdp_hcount_h40[c] = 0xE5;
    for (; c < 321; c++) vdp_hcount_h40[c] = 0xE6;
    for (uint32_t k = 0; k < 17; k++)
        for (uint32_t n = 0; n < lengths[k]; n++) vdp_hcount_h40[c++] = (uint8_t)(0xE7 + k);
    for (; c < 3420; c++) vdp_hcount_h40[c] = (uint8_t)(0xF8 + (c - 652) / 16);
}

// True while the 68000 is near enough to the start of the line for a change to be applied to the
// whole line. The signed difference stays right when the cycle counter wraps, and a time before
// the line start also counts as early.
static bool early_68k(void) { return (int32_t)(cpu68k_main_state.cycles - line_start_cycle) <= 860; }

static void debug_hook(uint32_t kind, uint32_t address, uint32_t value)
{
    if (debug_access_hook) debug_access_hook(kind, 2, address, value);
}

// Mirrors a byte into the sprite cache when the address falls inside the sprite attribute table;
// other addresses leave the cache alone.
static void sprite_cache_byte(uint32_t a, uint8_t byte)
{
    if ((a & vdp.sprite_table_mask) == vdp.sprite_table_base) vdp.sprite_cache[a & vdp.sprite_cache_mask] = byte;
}

// Marks the pattern dirty only when the byte really changes, so rewriting the same data causes no
// new pattern work.
static void vram_write_byte(uint32_t a, uint8_t byte)
{
    if (vdp.vram[a] != byte) {
        vdp.vram[a] = byte;
        vdp_mark_dirty(a);
    }
}

// Stores a host-order word at an even VRAM address.
static void vram_write_word(uint32_t a, uint32_t word)
{
    uint8_t lo = (uint8_t)word, hi = (uint8_t)(word >> 8);
    if (vdp.vram[a] != lo || vdp.vram[a + 1] != hi) {
        vdp.vram[a] = lo;
        vdp.vram[a + 1] = hi;
        vdp_mark_dirty(a);
    }
}

// Inverse of vram_write_word: the low byte of the host word lies at the even address. Callers
// clear bit 0 first.
static uint32_t vram_read_word(uint32_t a) { return vdp.vram[a] | ((uint32_t)vdp.vram[a + 1] << 8); }

static uint32_t swap16(uint32_t w) { return ((w >> 8) & 0xFF) | ((w & 0xFF) << 8); }

// Must run again whenever the mode or the console model changes, or the pointers keep serving the
// old one. Mode 5 ignores the model; in the other modes the model decides only the Z80 write
// handler.
void vdp_set_port_functions(void)
{
    if (vdp_mode5()) {
        vdp.write_data_68k = vdp_write_data_68k_m5;
        vdp.read_data_68k = vdp_read_data_68k_m5;
        vdp.write_data_z80 = vdp_write_data_z80_m5;
        vdp.read_data_z80 = vdp_read_data_z80_m5;
        return;
    }
    vdp.write_data_68k = vdp_write_data_68k_m4;
    vdp.read_data_68k = vdp_read_data_68k_m4;
    vdp.read_data_z80 = vdp_read_data_z80_m4;
    switch (console_model) {
    case MODEL_SG1000:
    case MODEL_SG1000_II:
    case MODEL_SG1000_II_RAM: vdp.write_data_z80 = vdp_write_data_sg; break;
    case MODEL_GAME_GEAR: vdp.write_data_z80 = vdp_write_data_gg; break;
    case MODEL_MARK3:
    case MODEL_SMS:
    case MODEL_SMS2:
    case MODEL_GG_SMS: vdp.write_data_z80 = vdp_write_data_sms; break;
    default: vdp.write_data_z80 = vdp_write_data_z80_m4; break;
    }
}

// Line catch-up ------------------------------------------------------------------

void vdp_line_catch_up(uint32_t cycles)
{
    if ((int32_t)(cycles - line_start_cycle) < (int32_t)VDP_LINE_CLOCKS) return;
    // Falls back to 262 lines while frame_lines is still zero, which also avoids a division by
    // zero.
    uint32_t n = (vdp.current_line + 1u) % (vdp.frame_lines ? vdp.frame_lines : 262);
    if ((int32_t)n >= frame_bitmap.viewport.h) return;
    // Frames that the frame loop skips (3-D glasses shutter closed) are not drawn.
    const uint8_t *special = cart_special_byte();
    if ((work_ram[0x1FFB] & 1) && special && (*special & 1)) return;
    vdp.current_line = (uint16_t)n;
    render_line_hooked((int)n);
}

// 68000 control and status ---------------------------------------------------------

void vdp_write_control_68k(uint32_t word)
{
    word &= 0xFFFF;
    if (vdp.pending == 0) {
        // While a DMA of kind 0 or 1 still has data to move, the word is only parked in
        // deferred_control, leaving address, code and pending as the transfer needs them. A second
        // parked word replaces the first.
        if (vdp.dma_remaining > 0 && vdp.dma_kind <= 1) {
            vdp.deferred_control = (int32_t)word;
            return;
        }
        // The upper two address bits come from the last second word, so a command whose second
        // word never arrives still uses the old ones.
        vdp.addr = (uint16_t)((word & 0x3FFF) | vdp.command_latch);
        vdp.code = (uint8_t)((vdp.code & 0x3C) | (word >> 14));
        // Top bits 10 mean a register write: 0x8F02 puts 2 in register 15. No second word follows,
        // so pending stays 0.
        if ((word & 0xC000) == 0x8000) vdp_write_register((word >> 8) & 0x1F, word & 0xFF, cpu68k_main_state.cycles);
        else vdp.pending = vdp_mode5() ? 1 : 0;
    } else {
        vdp.pending = 0;
        vdp.command_latch = (uint16_t)(word << 14);
        vdp.addr = (uint16_t)((vdp.addr & 0x3FFF) | vdp.command_latch);
        vdp.code = (uint8_t)((vdp.code & 0x03) | ((word >> 2) & 0x3C));
        if ((vdp.code & 0x20) && (vdp.regs[1] & VDP_R1_DMA_ENABLE)) vdp_dma_start(cpu68k_main_state.cycles, 1);
    }
    // True for VRAM codes such as 1, false for CRAM (3) and VSRAM (5). The code is final only
    // here, after either word has been merged in.
    vdp.fifo_two_slots = (vdp.code & 6) == 0;
}

uint32_t vdp_read_status_68k(uint32_t cycles)
{
    uint32_t t = cycles + cpu68k_main_op_cycles();
    // The DMA flag is dropped lazily: nothing clears it when the transfer's time runs out, so each
    // status read checks the end cycle first.
    if ((vdp.status & VDP_STATUS_DMA) && vdp.dma_remaining == 0 && t >= vdp.dma_end_cycle)
        vdp.status &= ~VDP_STATUS_DMA;
    vdp.pending = 0;
    uint32_t value = vdp.status;
    // Reading clears these two flags in the stored status; the caller still gets them through the
    // copy taken just before.
    vdp.status &= ~(VDP_STATUS_SPRITE_OVERFLOW | VDP_STATUS_COLLISION);
    // fifo_next points at the oldest of the four entries and fifo_next + 3 at the newest. If the
    // newest slot time has passed the queue is empty; if even the oldest has not, it is full; in
    // between neither flag is set.
    if (t >= vdp.fifo_slot_time[(vdp.fifo_next + 3) & 3]) value |= VDP_STATUS_FIFO_EMPTY;
    else if (t < vdp.fifo_slot_time[vdp.fifo_next & 3]) value |= VDP_STATUS_FIFO_FULL;
    if (!vdp_display_enabled()) value |= VDP_STATUS_VBLANK;
    int32_t o = (int32_t)(t - line_start_cycle);
    if ((int32_t)vdp.current_line == frame_bitmap.viewport.h && o >= (int32_t)vdp.vint_cycle && !z80_state.irq_line)
        value |= VDP_STATUS_VINT;
    if (o >= (int32_t)vdp.hblank_start && o < (int32_t)vdp.hblank_end) value |= VDP_STATUS_HBLANK;
    return value & 0x3FF;
}

// Returns V in the high byte and H in the low byte. A latched value is returned whole in mode 5,
// while in other modes the latch freezes only H; zero means nothing is latched.
uint32_t vdp_read_hv_counter(uint32_t cycles)
{
    if (vdp.hv_latch && vdp_mode5()) return vdp.hv_latch & 0xFFFF;
    uint32_t h = vdp.hv_latch ? (vdp.hv_latch & 0xFF) : vdp.hcount_table[cycles % VDP_LINE_CLOCKS];
    int32_t lines = vdp.frame_lines ? vdp.frame_lines : 262;
    int32_t v = vdp.current_line;
    if ((int32_t)(cycles - line_start_cycle) > 3419) v = (v + 1) % lines;
    if (v > (int32_t)vdp.vcount_last) v -= lines;
    uint32_t uv = (uint32_t)v;
    if (vdp.interlaced) {
        uv <<= vdp.interlace_mode2 ? 1 : 0;
        uv = (uv & ~1u) | ((uv >> 8) & 1);
    }
    return ((uv & 0xFF) << 8) | h;
}

void vdp_write_test_register(uint32_t data) { (void)data; }

// Z80 control ports ------------------------------------------------------------------

void vdp_write_control_z80_m5(uint32_t byte)
{
    byte &= 0xFF;
    switch (vdp.pending & 3) {
    case 0:
        vdp.command_latch = (uint16_t)byte;
        vdp.pending = 1;
        return;
    case 1:
        vdp.addr = (uint16_t)((vdp.addr & 0xC000) | (vdp.command_latch & 0xFF) | ((byte << 8) & 0x3F00));
        vdp.code = (uint8_t)((vdp.code & 0x3C) | (byte >> 6));
        if ((vdp.code & 3) == 2) {
            vdp.pending = 0;
            vdp_write_register(byte & 0x1F, vdp.command_latch & 0xFF, z80_state.cycles);
            return;
        }
        if (vdp_mode5()) {
            vdp.pending = 2;
        } else {
            vdp.pending = 0;
            // A read command outside mode 5 fetches its first byte at once, because
            // vdp_read_data_z80_m4 returns the buffer and not the addressed byte.
            if ((vdp.code & 3) == 0) {
                vdp.fifo[0] = vdp.vram[vdp.addr & 0x3FFF];
                vdp.addr = (uint16_t)(vdp.addr + vdp.regs[15] + 1);
            }
        }
        return;
    case 2:
        vdp.command_latch = (uint16_t)byte;
        vdp.pending = 3;
        return;
    default:
        vdp.pending = 0;
        vdp.addr = (uint16_t)((vdp.addr & 0x3FFF) | (vdp.command_latch << 14));
        vdp.code = (uint8_t)((vdp.code & 3) | ((vdp.command_latch >> 2) & 0x3C));
        if ((vdp.code & 0x20) && (vdp.regs[1] & VDP_R1_DMA_ENABLE)) vdp_dma_start(z80_state.cycles, 0);
        return;
    }
}

// The first byte changes the low half of the address at once, without waiting for the second.
// Address bits 8-13 keep their old value until then.
void vdp_write_control_sms(uint32_t byte)
{
    byte &= 0xFF;
    if (vdp.pending == 0) {
        vdp.command_latch = (uint16_t)byte;
        vdp.pending = 1;
        vdp.addr = (uint16_t)((vdp.addr & 0x3F00) | byte);
        return;
    }
    vdp_write_control_sms_command(byte);
}

void vdp_write_control_sms_command(uint32_t byte)
{
    byte &= 0xFF;
    vdp.pending = 0;
    vdp.code = (uint8_t)(byte >> 6);
    vdp.addr = (uint16_t)(((byte << 8) | (vdp.command_latch & 0xFF)) & 0x3FFF);
    // Code 0 fills the read buffer and steps on. After a command for 0x1000, the first data read
    // returns the byte from 0x1000 while loading the one from 0x1001.
    if (vdp.code == 0) {
        vdp.fifo[0] = vdp.vram[vdp.addr];
        vdp.addr = (uint16_t)((vdp.addr + 1) & 0x3FFF);
        return;
    }
    if (vdp.code != 2) return;
    // The old values are kept because the rest of the function is needed only if this write flips
    // a mode bit; other register writes stop at the test below.
    uint8_t old0 = vdp.regs[0], old1 = vdp.regs[1];
    vdp_write_register(byte & 0x0F, vdp.command_latch & 0xFF, z80_state.cycles);
    if (!(((old0 ^ vdp.regs[0]) & (VDP_R0_M4 | VDP_R0_M2)) || ((old1 ^ vdp.regs[1]) & (VDP_R1_M1 | VDP_R1_M3)))) return;

    if (console_model > MODEL_SMS) {
        bool m4m2 = (vdp.regs[0] & (VDP_R0_M4 | VDP_R0_M2)) == (VDP_R0_M4 | VDP_R0_M2);
        int32_t lines = 192;
        if (m4m2 && (vdp.regs[1] & VDP_R1_M3)) {
            lines = 240;
            vdp.vcount_last = pal_mode ? 266 : 262;
        } else if (m4m2 && (vdp.regs[1] & VDP_R1_M1)) {
            lines = 224;
            vdp.vcount_last = pal_mode ? 258 : 234;
        } else {
            vdp.vcount_last = pal_mode ? 242 : 218;
        }
        // Only flags the new height; the viewport itself is not resized here, so the frame in
        // progress keeps its size.
        if (lines != frame_bitmap.viewport.h) frame_bitmap.viewport.changed |= 2;
    }
    // Packs the mode bits into a table index from 0 to 15: bits 4 and 3 of register 1 become bits
    // 3 and 2, and bits 2 and 1 of register 0 become bits 1 and 0. Registers 0x06 and 0x10 give 8
    // + 3 = 11.
    uint32_t index = ((vdp.regs[1] >> 1) & 8) | ((vdp.regs[1] >> 1) & 4) | ((vdp.regs[0] >> 1) & 3);
    vdp.bg_renderer = vdp_bg_renderer_table[index];
    if ((old0 ^ vdp.regs[0]) & VDP_R0_M4) {
        if (vdp.regs[0] & VDP_R0_M4) {
            vdp.sprite_scanner = parse_sprites_m4;
            vdp.sprite_renderer = render_sprites_m4;
            // Every pattern is marked because the dirty list may have been thrown away when mode 4
            // was last turned off.
            vdp_mark_all_dirty(512);
        } else {
            vdp.sprite_scanner = parse_sprites_tms;
            vdp.sprite_renderer = render_sprites_tms;
            // The flags are cleared through the list, so this must come before the count is
            // zeroed. Turning mode 4 back on marks everything again, so no change is lost.
            for (uint32_t i = 0; i < vdp.dirty_count; i++) vdp.pattern_dirty[vdp.dirty_list[i] & 0x7FF] = 0;
            vdp.dirty_count = 0;
        }
        vdp_recompute_colors_m4();
    }
}

// Unlike vdp_write_control_sms, the first byte is only latched and the address stays as it was.
// Codes 2 and 3 both write a register, numbered by the low three bits.
void vdp_write_control_tms(uint32_t byte)
{
    byte &= 0xFF;
    if (vdp.pending == 0) {
        vdp.command_latch = (uint16_t)byte;
        vdp.pending = 1;
        return;
    }
    vdp.code = (uint8_t)(byte >> 6);
    vdp.pending = 0;
    vdp.addr = (uint16_t)(((byte << 8) | (vdp.command_latch & 0xFF)) & 0x3FFF);
    if (vdp.code == 0) {
        vdp.fifo[0] = vdp.vram[vdp.addr];
        vdp.addr = (uint16_t)((vdp.addr + 1) & 0x3FFF);
    } else if (vdp.code >= 2) {
        uint32_t r = byte & 7;
        vdp_write_register(r, vdp.command_latch & 0xFF, z80_state.cycles);
        if (r <= 1) vdp_select_tms_bg();
    }
}

uint32_t vdp_read_status_z80(uint32_t cycles)
{
    if ((vdp.status & VDP_STATUS_DMA) && vdp.dma_remaining == 0 && cycles >= vdp.dma_end_cycle)
        vdp.status &= ~VDP_STATUS_DMA;
    uint32_t extra = 0;
    if ((int32_t)(cycles - line_start_cycle) > 3419) {
        // The first line below the picture has ended while the CPU was still running, so its
        // interrupt flag goes straight into this result. Advancing current_line keeps a second
        // read from reporting it again.
        if ((int32_t)vdp.current_line == frame_bitmap.viewport.h) {
            vdp.current_line++;
            extra = VDP_STATUS_VINT;
        } else {
            vdp_line_catch_up(cycles);
        }
    }
    vdp.pending = 0;
    uint32_t value = vdp.status | extra;
    vdp.status &= VDP_STATUS_FIFTH_SPRITE;
    if (model_is_md_family(console_model))
        value |= (!vdp_display_enabled() ? VDP_STATUS_VBLANK : 0) |
                 ((cycles % VDP_LINE_CLOCKS) < 588 ? VDP_STATUS_HBLANK : 0);
    else if (vdp.regs[0] & VDP_R0_M4) value |= VDP_STATUS_FIFTH_SPRITE;

    // The collision flag may have been set for the whole line when it was drawn. If the beam has
    // not reached the recorded position yet, the flag is removed from this result and put back in
    // the stored status for a later read.
    if ((value & VDP_STATUS_COLLISION) && (vdp.collision_position >> 8) == (vdp.current_line & 0xFF)) {
        bool hidden;
        if (model_is_md_family(console_model)) {
            hidden = (cycles % VDP_LINE_CLOCKS) <= 104;
        } else {
            uint32_t hc = vdp.hcount_table[(cycles + 545) % VDP_LINE_CLOCKS];
            hidden = hc < (vdp.collision_position & 0xFF) || hc > 0xF3;
        }
        if (hidden) {
            value &= ~(uint32_t)VDP_STATUS_COLLISION;
            vdp.status |= VDP_STATUS_COLLISION;
        }
    }
    // Reading the status acknowledges both the frame and the line interrupt, so the Z80's
    // interrupt line must drop with them.
    vdp.v_irq_pending = 0;
    vdp.h_irq_pending = 0;
    z80_set_irq_line(0);
    return value & 0xFF;
}

// Data ports ----------------------------------------------------------------------

// Out of the VRAM writes' way: CRAM is written seldom.
[[gnu::noinline]] static void write_cram_m5(uint32_t a, uint32_t word)
{
    // Packs three 3-bit fields into nine bits, dropping the unused ones: 0x0EEE becomes 0x1FF.
    uint16_t colour = (uint16_t)(((word >> 3) & 0x1C0) | ((word >> 2) & 0x38) | ((word >> 1) & 7));
    uint32_t e = (a >> 1) & 0x3F;
    // With the display off a line of the picture shows the backdrop, and each write its
    // colour where the beam is; the line is drawn again at its end.
    bool dot = !vdp_display_enabled() && !(vdp.status & VDP_STATUS_VBLANK) && vdp_line_active();
    // Noted before the equality test below, since a write of the same colour still shows at the
    // beam.
    if (dot) render_note_cram_dot(vdp_write_cycle(), e, colour);
    if (vdp.cram[e] != colour) {
        vdp.cram[e] = colour;
        // Entry 0 of each group of sixteen is never shown as itself, so it updates the palette
        // only when it is the border colour, which is output colour 0.
        if (a & 0x1E) render_update_color_m5((int)e, colour);
        if (e == vdp.border) render_update_color_m5(0, colour);
        // An early enough change recolours the current line from its already drawn pixels. A later
        // one shows from the next line on.
        if (!dot && vdp_line_active() && early_68k() && (vdp_display_enabled() || e == vdp.border))
            render_output_line(vdp.current_line);
    }
    debug_hook(CPU_DEBUG_CRAM_WRITE, a, colour);
}

void vdp_write_data_m5(uint32_t word)
{
    word &= 0xFFFF;
    // The word enters the queue whatever the code is, because reads take their undriven bits from
    // it.
    vdp.fifo[vdp.fifo_next & 3] = (uint16_t)word;
    vdp.fifo_next = (vdp.fifo_next + 1) & 3;
    uint32_t a = vdp.addr;
    switch (vdp.code & 0x0F) {
    case 1: {
        // An odd address swaps the bytes and writes the even word: 0x1234 sent to 0x0101 leaves
        // 0x12 at vram[0x100] and 0x34 at vram[0x101].
        uint32_t w = (a & 1) ? swap16(word) : word;
        uint32_t even = a & 0xFFFE;
        if ((even & vdp.sprite_table_mask) == vdp.sprite_table_base) {
            uint32_t c = even & vdp.sprite_cache_mask;
            vdp.sprite_cache[c] = (uint8_t)w;
            vdp.sprite_cache[c + 1] = (uint8_t)(w >> 8);
        }
        vram_write_word(even, w);
        debug_hook(CPU_DEBUG_VRAM_WRITE, a, word);
        break;
    }
    case 3: write_cram_m5(a, word); break;
    case 5:
        vdp.vsram[(a & 0x7E) >> 1] = (uint16_t)word;
        // Column scroll values are read while the line is drawn, so the line is rendered again in
        // full, not just recoloured.
        if ((vdp.regs[11] & VDP_R11_COLUMN_VSCROLL) && vdp_line_active() && vdp_display_enabled() && early_68k())
            render_line_hooked(vdp.current_line);
        debug_hook(CPU_DEBUG_VSRAM_WRITE, a, word);
        break;
    default: break;
    }
    vdp.addr = (uint16_t)(vdp.addr + vdp.regs[15]);
}

void vdp_write_data_68k_m5(uint32_t word)
{
    vdp.pending = 0;
    // Waits for a queue slot only while the picture is being shown; in vertical blank or with the
    // display off the write goes straight through.
    if (!(vdp.status & VDP_STATUS_VBLANK) && vdp_display_enabled()) vdp_fifo_wait();
    vdp_write_data_m5(word);
    // The fill starts after the triggering word has been stored and the address has advanced, so
    // this must stay behind vdp_write_data_m5.
    if (vdp.dma_fill_pending) vdp_start_fill(cpu68k_main_state.cycles, 1);
}

uint32_t vdp_read_data_68k_m5(void)
{
    vdp.pending = 0;
    uint32_t a = vdp.addr;
    uint32_t value = 0;
    // The oldest queue entry supplies the bits that VSRAM and CRAM do not hold.
    uint32_t latch = vdp.fifo[vdp.fifo_next & 3];
    switch (vdp.code & 0x1F) {
    case 0:
        value = vram_read_word(a & 0xFFFE);
        debug_hook(CPU_DEBUG_VRAM_READ, a, value);
        break;
    case 4: {
        // VSRAM has 40 usable entries for reads; addresses from 0x50 up read entry 0.
        uint32_t e = ((a & 0x7E) >= 0x50) ? 0 : (a & 0x7E) >> 1;
        value = (vdp.vsram[e] & 0x07FF) | (latch & 0xF800);
        debug_hook(CPU_DEBUG_VSRAM_READ, a, value);
        break;
    }
    case 8: {
        uint32_t c = vdp.cram[(a & 0x7E) >> 1];
        // Undoes the packing of write_cram_m5: 0x1FF spreads back to 0x0EEE, and mask 0xF111 fills
        // the gaps from the queue.
        value = ((c & 0x1C0) << 3) | ((c & 0x38) << 2) | ((c & 7) << 1) | (latch & 0xF111);
        debug_hook(CPU_DEBUG_CRAM_READ, a, value);
        break;
    }
    case 0x0C:
        value = vdp.vram[a & 0xFFFF] | (latch & 0xFF00);
        debug_hook(CPU_DEBUG_VRAM_READ, a, value);
        break;
    default: break;
    }
    vdp.addr = (uint16_t)(vdp.addr + vdp.regs[15]);
    return value;
}

void vdp_write_data_z80_m5(uint32_t byte)
{
    byte &= 0xFF;
    vdp.pending = 0;
    vdp.fifo[vdp.fifo_next & 3] = (uint16_t)(byte << 8);
    vdp.fifo_next = (vdp.fifo_next + 1) & 3;
    uint32_t a = vdp.addr;
    switch (vdp.code & 0x0F) {
    case 3: {
        uint32_t e = (a >> 1) & 0x3F;
        uint32_t c = vdp.cram[e];
        if (a & 1) c = (c & 0x3F) | (((byte >> 1) & 7) << 6);
        else c = (c & 0x1C0) | (((byte >> 5) & 7) << 3) | ((byte >> 1) & 7);
        // Updates the palette like write_cram_m5, but does not redraw the current line.
        if (vdp.cram[e] != c) {
            vdp.cram[e] = (uint16_t)c;
            if (a & 0x1E) render_update_color_m5((int)e, c);
            if (e == vdp.border) render_update_color_m5(0, c);
        }
        break;
    }
    case 5: {
        uint32_t e = (a >> 1) & 0x3F;
        if (a & 1) vdp.vsram[e] = (uint16_t)((vdp.vsram[e] & 0x00FF) | (byte << 8));
        else vdp.vsram[e] = (uint16_t)((vdp.vsram[e] & 0xFF00) | byte);
        break;
    }
    case 1:
        sprite_cache_byte(a ^ 1, (uint8_t)byte);
        vram_write_byte(a, (uint8_t)byte);
        break;
    default: break;
    }
    vdp.addr = (uint16_t)(vdp.addr + vdp.regs[15]);
    if (vdp.dma_fill_pending) vdp_start_fill(z80_state.cycles, 0);
}

uint32_t vdp_read_data_z80_m5(void)
{
    vdp.pending = 0;
    uint32_t a = vdp.addr;
    uint32_t value = 0;
    switch (vdp.code & 0x0F) {
    case 4: {
        uint32_t w = vdp.vsram[(a >> 1) & 0x3F];
        value = (a & 1) ? (w >> 8) : (w & 0xFF);
        break;
    }
    case 8: {
        uint32_t c = vdp.cram[(a >> 1) & 0x3F];
        value = (a & 1) ? (((c >> 6) & 7) << 1) : ((((c >> 3) & 7) << 5) | ((c & 7) << 1));
        break;
    }
    case 0: value = vdp.vram[a]; break;
    default: break;
    }
    vdp.addr = (uint16_t)(vdp.addr + vdp.regs[15]);
    return value & 0xFF;
}

static void cram_write_m4(uint32_t e, uint32_t value)
{
    e &= 0x1F;
    if (vdp.cram[e] == value) return;
    vdp.cram[e] = (uint16_t)value;
    render_update_color_m4((int)e, value);
    // The backdrop always comes from the second group of sixteen and has its own output colour,
    // 0x40, which must follow its CRAM entry.
    if (e == ((vdp.border & 0x0F) | 0x10u)) render_update_color_m4(0x40, value);
}

void vdp_write_data_68k_m4(uint32_t word)
{
    word &= 0xFFFF;
    vdp.pending = 0;
    if (!(vdp.status & VDP_STATUS_VBLANK) && vdp_display_enabled()) vdp_fifo_wait();
    vdp.fifo[vdp.fifo_next & 3] = (uint16_t)word;
    uint32_t a = vdp.addr;
    if (vdp.code & 2) {
        // Packs the word to nine bits by moving bits 9-11 down next to bits 0-5: 0x0E3F becomes
        // 0x1FF.
        cram_write_m4(a, (word & 0x3F) | ((word >> 3) & 0x1C0));
    } else {
        vram_write_word(a & 0x3FFE, (a & 1) ? swap16(word) : word);
    }
    vdp.addr = (uint16_t)(vdp.addr + vdp.regs[15] + 1);
}

uint32_t vdp_read_data_68k_m4(void)
{
    vdp.pending = 0;
    uint32_t value = vram_read_word(vdp.addr & 0x3FFE);
    vdp.addr = (uint16_t)(vdp.addr + vdp.regs[15] + 1);
    return value;
}

void vdp_write_data_z80_m4(uint32_t byte)
{
    byte &= 0xFF;
    vdp.pending = 0;
    if (vdp.code & 2) cram_write_m4(vdp.addr, byte);
    else vram_write_byte(vdp.addr & 0x3FFF, (uint8_t)byte);
    vdp.addr = (uint16_t)(vdp.addr + vdp.regs[15] + 1);
}

void vdp_write_data_sms(uint32_t byte)
{
    byte &= 0xFF;
    vdp.pending = 0;
    if ((vdp.code & 3) == 3) {
        cram_write_m4(vdp.addr, byte);
    } else {
        // Must come before the store, so that a line already due is drawn with the old VRAM
        // contents.
        vdp_line_catch_up(z80_state.cycles);
        vram_write_byte(vdp.addr & 0x3FFF, (uint8_t)byte);
    }
    // Writes share the read buffer, so the next data read returns this byte first.
    vdp.fifo[0] = (uint16_t)byte;
    vdp.addr = (uint16_t)((vdp.addr + 1) & 0x3FFF);
}

void vdp_write_data_gg(uint32_t byte)
{
    byte &= 0xFF;
    vdp.pending = 0;
    if ((vdp.code & 3) == 3) {
        if (!(vdp.addr & 1)) {
            // A colour takes two bytes: the even one waits here and CRAM changes only at the odd
            // one. Sending 0x34 to address 0 and 0x12 to address 1 stores 0x234 in entry 0.
            vdp.deferred_control = (int32_t)byte;
            vdp.fifo[0] = (uint16_t)byte;
        } else {
            uint32_t value = ((byte << 8) | ((uint32_t)vdp.deferred_control & 0xFF)) & 0xFFF;
            cram_write_m4(vdp.addr >> 1, value);
            vdp.fifo[0] = (uint16_t)value;
        }
    } else {
        vdp_line_catch_up(z80_state.cycles);
        vram_write_byte(vdp.addr & 0x3FFF, (uint8_t)byte);
        vdp.fifo[0] = (uint16_t)byte;
    }
    vdp.addr = (uint16_t)((vdp.addr + 1) & 0x3FFF);
}

void vdp_write_data_sg(uint32_t byte)
{
    vdp.pending = 0;
    vdp.vram[vdp.addr & 0x3FFF] = (uint8_t)byte;
    vdp.addr = (uint16_t)((vdp.addr + 1) & 0x3FFF);
}

// Returns the byte fetched earlier and fetches the next, so a read command has to fill the buffer
// before the first read.
uint32_t vdp_read_data_z80_m4(void)
{
    vdp.pending = 0;
    uint32_t value = vdp.fifo[0] & 0xFF;
    vdp.fifo[0] = vdp.vram[vdp.addr & 0x3FFF];
    vdp.addr = (uint16_t)(vdp.addr + vdp.regs[15] + 1);
    return value;
}
