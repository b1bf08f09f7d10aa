// Video chip: state, register side effects, interrupts, reset and the save block.
#include "vdp.h"

#include <cstddef>
#include <cstring>

#include "base/state_io.h"
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "frame_loops.h"
#include "machine.h"

// Turns register writes into the derived state that the renderers, ports and interrupt logic read:
// table addresses, scroll masks, line timing and the functions that draw. Writes, reset and most
// of a state load meet in vdp_write_register, which hands registers 1 and 12 to their own handlers
// because a change there can switch mode or width. All of it works on the one global vdp, together
// with the frame bitmap's viewport. A state load may hold the pattern cache first, then resets,
// then loads, and that order lets unchanged patterns stay converted.
VdpState vdp;

// Indexed by M1 * 8 + M3 * 4 + M4 * 2 + M2.
const VdpLineFunc vdp_bg_renderer_table[16] = {
    render_bg_tms_graphics1,  render_bg_tms_graphics2,     render_bg_mode4, render_bg_mode4,
    render_bg_tms_multicolor, render_bg_tms_multicolor_m2, render_bg_mode4, render_bg_mode4,
    render_bg_tms_text,       render_bg_tms_text_m2,       render_bg_mode4, render_bg_mode4,
    render_bg_tms_invalid,    render_bg_tms_invalid,       render_bg_mode4, render_bg_mode4,
};

// Indexed by register 11 bits 0-1.
static const uint8_t hscroll_masks[4] = {0x00, 0x07, 0xF8, 0xFF};
// This table and row_shifts share the index in register 16 bits 0-1. Masks 0x0F, 0x1F and 0x3F go
// with shifts 6, 7 and 8, so a row doubles in size along with its column count; index 2 keeps the
// narrow mask but has a shift of 0.
static const uint8_t column_masks[4] = {0x0F, 0x1F, 0x0F, 0x3F};
static const uint8_t row_shifts[4] = {6, 7, 0, 8};
// Indexed by register 16 bits 4-5.
static const uint16_t line_masks[4] = {255, 511, 767, 1023};
// By register 1 bits 3-2, NTSC then PAL.
static const uint16_t vcount_last_table[4][2] = {{218, 242}, {234, 258}, {218, 242}, {262, 266}};

// The signed difference keeps the test right when the counter wraps, and a clock before the start
// of the line counts as early.
static bool early_in_line(uint32_t cycles) { return (int32_t)(cycles - line_start_cycle) <= 860; }

// The Z80 has one maskable interrupt line, so levels 4 and 6 both become 1 and only level 0
// releases it.
static void irq_z80(int level) { z80_set_irq_line((uint8_t)(level != 0)); }

static void select_irq_outputs(void)
{
    if (model_is_md_family(console_model)) {
        vdp.irq_late = cpu68k_main_set_irq_level_late;
        vdp.irq_now = cpu68k_main_set_irq_level;
    } else {
        vdp.irq_late = irq_z80;
        vdp.irq_now = irq_z80;
    }
}

// vdp_reset must call this after clearing vdp, because the clearing also wipes the interrupt
// function pointers set here.
void vdp_init(void)
{
    vdp.frame_lines = pal_mode ? 313 : 262;
    select_irq_outputs();
}

// The index is register 1's Mode 5 bit plus twice its 240-line bit. With 0x0C in the register,
// (0x0C >> 2) & 3 is 3, which gives 262 on NTSC and 266 on PAL. Call it again after either bit
// changes.
void vdp_update_vcount_last(void) { vdp.vcount_last = vcount_last_table[(vdp.regs[1] >> 2) & 3][pal_mode ? 1 : 0]; }

void vdp_mark_all_dirty(int count)
{
    for (int p = 0; p < count; p++) {
        // A pattern goes on the list only when its row mask was still 0, as in vdp_mark_dirty.
        // Each pattern is thus listed at most once and the list cannot outgrow its 2048 entries.
        if (vdp.pattern_dirty[p] == 0) vdp.dirty_list[vdp.dirty_count++] = (uint16_t)p;
        vdp.pattern_dirty[p] = 0xFF;
    }
}

// Rows of each pattern whose four bytes differ between vram and next, added to the
// rows already waiting for conversion.
static void note_changed_rows(const uint8_t *vram, const uint8_t *waiting, const uint8_t *next, uint8_t *rows)
{
    for (uint32_t p = 0; p < 2048; p++) {
        const uint8_t *a = vram + 32 * p;
        const uint8_t *b = next + 32 * p;
        uint8_t bits = waiting[p];
        // Comparing the whole pattern first skips the row work for unchanged ones. A difference at
        // VRAM byte 42 falls in pattern 1, row (42 - 32) / 4 = 2, and sets bit 0x04, the same bit
        // vdp_mark_dirty would set.
        if (memcmp(a, b, 32) != 0) {
            for (uint32_t r = 0; r < 8; r++)
                if (memcmp(a + 4 * r, b + 4 * r, 4) != 0) bits = (uint8_t)(bits | (1u << r));
        }
        rows[p] = bits;
    }
}

// The save block's VRAM follows the sprite cache.
enum : uint32_t { SAVE_VRAM = 1024 };

// The pattern cache across the reset of a state load: the converter it was made with and
// the rows to convert again, those that differ between the VRAM before the load and the
// loaded one, or were waiting.
static struct {
    // Set by vdp_hold_pattern_cache and cleared by the vdp_load_state that uses it; until then a
    // reset leaves VRAM in place.
    bool held;
    VdpPatternFunc converter;
    uint8_t rows[2048];
} cache_hold;

// Must run before the reset, which clears the dirty rows and replaces the converter pointer. It
// reads 64K from offset 1024 of next_block without a length check, so the caller has to pass a
// complete block.
void vdp_hold_pattern_cache(const uint8_t *next_block)
{
    cache_hold.held = true;
    cache_hold.converter = vdp.pattern_converter;
    note_changed_rows(vdp.vram, vdp.pattern_dirty, next_block + SAVE_VRAM, cache_hold.rows);
}

bool vdp_pattern_cache_held(void) { return cache_hold.held; }

void vdp_recompute_colors_m5(void)
{
    // Entries 0, 16, 32 and 48 are skipped because colour 0 of a palette is transparent. Entry 0
    // then receives the backdrop, which can be any of the 64 CRAM colours.
    for (int i = 1; i < 64; i++)
        if (i & 0x0F) render_update_color_m5(i, vdp.cram[i]);
    render_update_color_m5(0, vdp.cram[vdp.border & 0x3F]);
}

void vdp_recompute_colors_m4(void)
{
    for (int i = 0; i < 32; i++) render_update_color_m4(i, vdp.cram[i]);
    // The backdrop has its own entry, 0x40, and comes from the second palette: border 5 reads CRAM
    // entry 0x15.
    render_update_color_m4(0x40, vdp.cram[(vdp.border & 0x0F) | 0x10]);
}

// Derives the choice from registers 11 and 12 and interlace_mode2, so these must be up to date
// before the call. The converter is the same for every Mode 5 combination, and switching renderers
// here does not by itself call for converting patterns again.
void vdp_select_m5_renderers(void)
{
    bool column = (vdp.regs[11] & VDP_R11_COLUMN_VSCROLL) != 0;
    bool ste = (vdp.regs[12] & VDP_R12_SHADOW_HIGHLIGHT) != 0;
    if (vdp.interlace_mode2) {
        vdp.bg_renderer = column ? render_bg_m5_im2_vscroll : render_bg_m5_im2_fullscroll;
        vdp.sprite_renderer = ste ? render_sprites_m5_im2_ste : render_sprites_m5_im2;
        vdp.sprite_scanner = parse_sprites_m5_im2;
    } else {
        if (column)
            vdp.bg_renderer = core_config.enhanced_vscroll ? render_bg_m5_vscroll_enhanced : render_bg_m5_vscroll;
        else vdp.bg_renderer = render_bg_m5_fullscroll;
        vdp.sprite_renderer = ste ? render_sprites_m5_ste : render_sprites_m5;
        vdp.sprite_scanner = parse_sprites_m5;
    }
    vdp.pattern_converter = update_pattern_cache_m5;
}

// Applies a changed setting without waiting for a register write. It acts only when one of the two
// interchangeable renderers is installed, so other modes and interlace keep theirs.
void vdp_follow_enhanced_vscroll(void)
{
    if (vdp.bg_renderer == render_bg_m5_vscroll || vdp.bg_renderer == render_bg_m5_vscroll_enhanced)
        vdp.bg_renderer = core_config.enhanced_vscroll ? render_bg_m5_vscroll_enhanced : render_bg_m5_vscroll;
}

static void select_m4_renderers(void)
{
    vdp.bg_renderer = render_bg_mode4;
    vdp.sprite_renderer = render_sprites_m4;
    vdp.sprite_scanner = parse_sprites_m4;
    vdp.pattern_converter = update_pattern_cache_m4;
}

void vdp_select_tms_bg(void)
{
    // Moves M1 from register 1 bit 4 to index bit 3, M3 from bit 3 to index bit 2, and M2 from
    // register 0 bit 1 to index bit 0. Register 1 = 0x10 with register 0 = 0x02 gives 9, the text
    // renderer with M2. The M4 bit is left at 0, so the Mode 4 entries are not reached from here.
    uint32_t index = ((vdp.regs[1] >> 1) & 8) | ((vdp.regs[1] >> 1) & 4) | ((vdp.regs[0] >> 1) & 1);
    vdp.bg_renderer = vdp_bg_renderer_table[index];
}

// What the width of the picture decides, one record per mode.
struct VdpWidthMode {
    uint16_t pixels;             // a line's pixels, also the sprite pixels a line may fetch
    uint8_t pixel_clocks;        // master clocks per pixel
    uint16_t window_mask;        // register 3's address bits
    uint16_t sprite_table_mask;  // register 5's address bits
    // One less than the table alignment that sprite_table_mask imposes: 0xFC00 aligns to 1024
    // bytes and pairs with 0x3FF.
    uint16_t sprite_cache_mask;
    const uint8_t *hcount_table;
    const uint16_t *fifo_slot_table;
    uint32_t fifo_slot_count;
    uint32_t vint_cycle;    // line clock of the frame interrupt
    uint32_t hblank_start;  // line clocks of the status register's HBLANK bit
    uint32_t hblank_end;
};

static const VdpWidthMode h40_mode = {320, 8, 0xF000, 0xFC00, 0x3FF, vdp_hcount_h40, vdp_slots_h40, 30, 788, 228, 872};
static const VdpWidthMode h32_mode = {256, 10, 0xF800, 0xFE00, 0x1FF, vdp_hcount_h32, vdp_slots_h32, 28, 770, 280, 860};

static const VdpWidthMode &width_mode(bool h40) { return h40 ? h40_mode : h32_mode; }

// Works the window and sprite table addresses out again from the stored registers, because the
// width decides which address bits count. Register 3 = 0x02 puts the window at 0x0800 in H32 but
// at 0 in H40. The viewport's width is left to the caller.
void vdp_set_width(int h40)
{
    const VdpWidthMode &m = width_mode(h40 != 0);
    vdp.window_base = (uint16_t)((vdp.regs[3] << 10) & m.window_mask);
    vdp.sprite_table_mask = m.sprite_table_mask;
    vdp.sprite_cache_mask = m.sprite_cache_mask;
    vdp.hcount_table = m.hcount_table;
    vdp.sprite_pixel_budget = m.pixels;
    vdp.vint_cycle = m.vint_cycle;
    vdp.fifo_slot_table = m.fifo_slot_table;
    vdp.fifo_slot_count = m.fifo_slot_count;
    vdp.hblank_start = m.hblank_start;
    vdp.hblank_end = m.hblank_end;
    // Uses the sprite_table_mask assigned above, so it has to come after it.
    vdp.sprite_table_base = (uint16_t)((vdp.regs[5] << 9) & vdp.sprite_table_mask);
    window_clip_setup();
}

// Redraw of the current line after a register change, when the change is early enough.
static void redraw_if_early(uint32_t cycles)
{
    if (vdp_line_active() && vdp_display_enabled() && early_in_line(cycles)) render_line_hooked(vdp.current_line);
}

static void relayout_tms_vram(int now_16k)
{
    static uint8_t copy[0x4000];
    // The move is a permutation of addresses, so writing in place would overwrite bytes not yet
    // read. Going to 16K, address bit 6 moves to bit 12 and bits 7-12 drop by one: 0x0040 goes to
    // 0x1000 and 0x0080 to 0x0040. The other direction is the exact inverse.
    memcpy(copy, vdp.vram, sizeof copy);
    for (uint32_t j = 0; j < 0x4000; j += 2) {
        uint32_t d = now_16k ? (((j >> 1) & 0xFC0) | ((j << 6) & 0x1000) | (j & 0x203F))
                             : (((j << 1) & 0x1F80) | ((j >> 6) & 0x40) | (j & 0x203F));
        vdp.vram[d] = copy[j];
        vdp.vram[d + 1] = copy[j + 1];
    }
}

static void relayout_mode_switch(int entering)
{
    uint8_t block[1024];
    for (uint32_t base = 0; base < 0x4000; base += 1024) {
        memcpy(block, vdp.vram + base, sizeof block);
        for (uint32_t s = 0; s < 1024; s += 2) {
            // Within each 1K block, entering Mode 5 moves address bit 9 to bit 1 and shifts bits
            // 1-8 up by one, so offset 0x200 goes to 2 and offset 2 to 4. Leaving undoes this. Bit
            // 0 stays, which is why bytes move in pairs.
            uint32_t d = entering ? (((2 * s) & 0x3FC) | ((s >> 8) & 2)) : (((s >> 1) & 0x1FE) | ((s & 2) << 8));
            vdp.vram[base + d] = block[s];
            vdp.vram[base + d + 1] = block[s + 1];
        }
    }
}

// The new value is stored first because the helpers called below read the mode and display bits
// from vdp.regs. On the 8-bit models the Mode 5 bit is dropped again before returning, so
// vdp_mode5 stays false there.
static void write_reg1(uint32_t data, uint32_t cycles)
{
    uint8_t old = vdp.regs[1];
    vdp.regs[1] = (uint8_t)data;
    uint8_t changed = old ^ (uint8_t)data;

    if ((changed & VDP_R1_VRAM_16K) && console_model == MODEL_SG1000) relayout_tms_vram((data & VDP_R1_VRAM_16K) != 0);

    if ((changed & VDP_R1_DISPLAY_ENABLE) && vdp_line_active()) {
        int32_t off = (int32_t)(cycles - line_start_cycle);
        bool enabling = (data & VDP_R1_DISPLAY_ENABLE) != 0;
        const VdpWidthMode &m = width_mode(vdp_h40());
        if (off <= 860) {
            // A display switched on this late leaves less time to fetch sprites, so this one
            // drawing gets a budget of 128 sprite pixels. The mode's normal budget is put back
            // straight after it.
            if (enabling && off > 360) vdp.sprite_pixel_budget = 128;
            render_line_hooked(vdp.current_line);
            vdp.sprite_pixel_budget = m.pixels;
        } else if (model_is_md_family(console_model)) {
            // Finds the pixel where the change becomes visible; pixels to its left keep the former
            // display state. In H40 a write at line clock 1660 gives (1660 - 860) / 8 + 16 = 116,
            // so switching off blanks pixels 116 to 319 and switching on blanks 0 to 115. At or
            // beyond the width the line is already finished.
            int32_t n = (off - 860) / m.pixel_clocks + 16;
            int32_t w = frame_bitmap.viewport.w;
            if (n < w) {
                if (enabling) {
                    render_line_hooked(vdp.current_line);
                    render_blank_line(vdp.current_line, 0, n);
                } else {
                    render_blank_line(vdp.current_line, n, w - n);
                }
            }
        }
    }

    if (vdp.v_irq_pending && (changed & VDP_R1_VINT_ENABLE)) {
        // Enabling raises the frame interrupt that was already waiting. Disabling withdraws it,
        // but falls back to level 4 when an enabled line interrupt is also pending.
        if (data & VDP_R1_VINT_ENABLE) vdp.irq_late(6);
        else vdp.irq_now((vdp.regs[0] & vdp.h_irq_pending) ? 4 : 0);
    }

    if (!model_is_md_family(console_model)) {
        // The 8-bit chips have no Mode 5.
        if (changed & VDP_R1_MODE5) vdp.regs[1] &= ~VDP_R1_MODE5;
        return;
    }

    if ((changed & VDP_R1_V30) && (data & VDP_R1_MODE5)) {
        vdp_update_vcount_last();
        frame_bitmap.viewport.changed |= 2;
    }

    if (changed & VDP_R1_MODE5) {
        int entering = (data & VDP_R1_MODE5) != 0;
        // The memory is rearranged before the new mode's converter sees it, and all patterns the
        // mode can reach are marked dirty at the end of the branch because their cached form no
        // longer fits.
        relayout_mode_switch(entering);
        if (entering) {
            vdp_select_m5_renderers();
            vdp_recompute_colors_m5();
            vdp_set_port_functions();
            vdp.hv_latch = 0;
            // Bit 16 keeps a held counter value of 0 distinct from 0, which means that no value is
            // held.
            if (vdp.regs[0] & VDP_R0_HV_LATCH) vdp.hv_latch = vdp_read_hv_counter(cycles) | 0x10000;
            vdp_mark_all_dirty(2048);
        } else {
            select_m4_renderers();
            vdp_recompute_colors_m4();
            vdp_set_port_functions();
            vdp.hv_latch = 0;
            vdp.hv_latch = vdp_read_hv_counter(cycles) | 0x10000;
            // Mode 4 reaches 16K of VRAM, which is 512 patterns of 32 bytes, against 2048 patterns
            // for the 64K of Mode 5.
            vdp_mark_all_dirty(512);
        }
        frame_bitmap.viewport.changed |= 2;
        vdp_update_vcount_last();
    }
}

static void write_reg12(uint32_t data, uint32_t cycles)
{
    (void)cycles;
    uint8_t old = vdp.regs[12];
    vdp.regs[12] = (uint8_t)data;
    uint8_t changed = old ^ (uint8_t)data;
    if (changed & VDP_R12_SHADOW_HIGHLIGHT) {
        vdp_recompute_colors_m5();
        vdp_select_m5_renderers();
    }
    // The interlace fields are not changed here; the write only flags the viewport.
    if (changed & VDP_R12_DOUBLE_INTERLACE) frame_bitmap.viewport.changed |= 2;
    if (changed & VDP_R12_H40) {
        int h40 = data & VDP_R12_H40;
        vdp_set_width(h40);
        int32_t width = width_mode(h40 != 0).pixels;
        if (!vdp_line_active()) {
            frame_bitmap.viewport.w = width;
        } else if (vdp.current_line <= 2) {
            frame_bitmap.viewport.w = width;
            for (int line = 0; line <= vdp.current_line; line++) render_line_hooked(line);
        } else {
            frame_bitmap.viewport.changed |= 2;
        }
    }
}

void vdp_write_register(uint32_t reg, uint32_t data, uint32_t cycles)
{
    reg &= 0x1F;
    data &= 0xFF;
    // Registers above 10 exist only in Mode 5. A sequence that sets them must therefore write
    // register 1 with the Mode 5 bit first.
    if (reg > 10 && !vdp_mode5()) return;
    uint8_t old = vdp.regs[reg];

    switch (reg) {
    case 0: {
        vdp.regs[0] = (uint8_t)data;
        uint8_t changed = old ^ (uint8_t)data;
        if (vdp.h_irq_pending && (changed & VDP_R0_HINT_ENABLE)) {
            // A pending and enabled frame interrupt outranks the line interrupt, so level 6 stays
            // whatever happens to the line enable bit.
            if (vdp.regs[1] & vdp.v_irq_pending) vdp.irq_now(6);
            else if (data & VDP_R0_HINT_ENABLE) vdp.irq_late(4);
            else vdp.irq_now(0);
        }
        if (model_is_md_family(console_model)) {
            if (changed & VDP_R0_FULL_COLOUR) {
                if (vdp_mode5()) vdp_recompute_colors_m5();
                else vdp_recompute_colors_m4();
            }
            if ((changed & VDP_R0_HV_LATCH) && vdp_mode5()) {
                vdp.hv_latch = 0;
                if (data & VDP_R0_HV_LATCH) vdp.hv_latch = vdp_read_hv_counter(cycles) | 0x10000;
            }
        }
        return;
    }
    case 1: write_reg1(data, cycles); return;
    case 2:
        vdp.regs[2] = (uint8_t)data;
        vdp.plane_a_base = (uint16_t)((data << 10) & 0xE000);
        redraw_if_early(cycles);
        return;
    case 3:
        vdp.regs[3] = (uint8_t)data;
        vdp.window_base = (uint16_t)((data << 10) & width_mode(vdp_h40()).window_mask);
        redraw_if_early(cycles);
        return;
    case 4:
        vdp.regs[4] = (uint8_t)data;
        // The cast to 16 bits leaves only data bits 0-2 in effect: 0x07 and 0x0F both give 0xE000.
        vdp.plane_b_base = (uint16_t)(data << 13);
        redraw_if_early(cycles);
        return;
    case 5:
        vdp.regs[5] = (uint8_t)data;
        vdp.sprite_table_base = (uint16_t)((data << 9) & vdp.sprite_table_mask);
        // Only the sprite list is parsed again from the new table; the current line is not
        // redrawn.
        if (vdp_line_active() && vdp_display_enabled() && early_in_line(cycles)) vdp.sprite_scanner(vdp.current_line);
        return;
    case 7: {
        vdp.regs[7] = (uint8_t)data;
        uint8_t index = data & 0x3F;
        if (index != vdp.border) {
            vdp.border = index;
            if (vdp_mode5()) render_update_color_m5(0, vdp.cram[index]);
            else render_update_color_m4(0x40, vdp.cram[(data & 0x0F) | 0x10]);
            // Only the colour changed, so the line is sent out again without being rendered. The
            // display enable bit is not tested, since the backdrop also shows while the display is
            // off.
            if (vdp_line_active() && early_in_line(cycles)) render_output_line(vdp.current_line);
        }
        return;
    }
    case 8: {
        uint32_t t = model_is_md_family(console_model) ? cycles : cycles + 15;
        // A write that falls past the line's 3420 clocks belongs to a later line. The catch-up
        // runs before the new value is stored, so the lines it handles still use the old scroll.
        if ((int32_t)(t - line_start_cycle) > 3419) vdp_line_catch_up(t);
        vdp.regs[8] = (uint8_t)data;
        return;
    }
    case 11:
        vdp.regs[11] = (uint8_t)data;
        vdp.hscroll_line_mask = hscroll_masks[data & 3];
        vdp_select_m5_renderers();
        return;
    case 12: write_reg12(data, cycles); return;
    case 13:
        vdp.regs[13] = (uint8_t)data;
        vdp.hscroll_base = (uint16_t)(data << 10);
        return;
    case 16:
        vdp.regs[16] = (uint8_t)data;
        vdp.plane_column_mask = column_masks[data & 3];
        vdp.plane_row_shift = row_shifts[data & 3];
        vdp.plane_line_mask = line_masks[(data >> 4) & 3];
        return;
    case 17:
        vdp.regs[17] = (uint8_t)data;
        window_clip_setup();
        return;
    default: vdp.regs[reg] = (uint8_t)data; return;
    }
}

int vdp_irq_ack_68k(int level)
{
    (void)level;
    // The choice rests on the pending and enable bits, not on the level passed in. With both
    // interrupts waiting, the first acknowledge clears the frame interrupt and lowers the level to
    // 4, and the second clears the line interrupt and lowers it to 0.
    if (vdp.regs[1] & vdp.v_irq_pending) {
        vdp.status &= ~VDP_STATUS_VINT;
        vdp.v_irq_pending = 0;
        cpu68k_main_set_irq_level((vdp.regs[0] & vdp.h_irq_pending) ? 4 : 0);
    } else {
        vdp.h_irq_pending = 0;
        cpu68k_main_set_irq_level(0);
    }
    return -1;
}

// The registers as the Master System and Game Gear BIOS leave them when it starts the
// cartridge: Mode 4 with the display off and frame interrupts on, the name and sprite
// tables at the top of VRAM, sprite patterns from the lower half ($0000).
static const uint8_t bios_left_regs[11] = {0x36, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0x00, 0x00, 0xFF};

static bool bios_runs(uint8_t bios) { return (core_config.bios & 1) && (bios_state & bios); }

static void start_as_bios_left(void)
{
    for (uint32_t r = 0; r < sizeof bios_left_regs; r++) vdp_write_register(r, bios_left_regs[r], 0);
    // The register writes above do not install a Mode 4 renderer on their own, so it is chosen
    // here, replacing the TMS set that vdp_reset may have installed.
    select_m4_renderers();
    vdp_mark_all_dirty(512);
}

void vdp_reset(void)
{
    if (cache_hold.held) {
        // The state load that follows replaces the whole VRAM.
        static_assert(offsetof(VdpState, cram) == offsetof(VdpState, vram) + sizeof vdp.vram, "VRAM between");
        // Two separate clears step over vram, which lies between regs and cram in VdpState. A
        // field placed between them would escape both.
        memset(vdp.regs, 0, sizeof vdp.regs);
        memset(vdp.cram, 0, sizeof vdp - offsetof(VdpState, cram));
    } else {
        memset(&vdp, 0, sizeof vdp);
    }
    picture_from_machine();
    vdp_build_hcount_tables();
    vdp_init();
    // A negative value means that nothing is held; the 0 left by the clearing would count as a
    // real value.
    vdp.deferred_control = -1;
    vdp.fifo_two_slots = 1;
    vdp.plane_row_shift = 6;
    vdp.plane_column_mask = 0x0F;
    vdp.plane_line_mask = 255;
    vdp.status = model_is_md_family(console_model) ? (pal_mode ? VDP_STATUS_PAL : 0) : 0;
    // Equal to the viewport height set below, so vdp_line_active is false and the register writes
    // later in this reset draw nothing.
    vdp.current_line = 192;
    vdp.hv_latch = 0x10000;
    vdp.h_int_counter = 255;
    vdp.regs[10] = 0xFF;
    vdp_set_width(0);
    vdp_update_vcount_last();

    FrameViewport &vp = frame_bitmap.viewport;
    vp.w = vp.old_w = 256;
    vp.h = vp.old_h = 192;
    vp.x = (core_config.overscan & 2) ? 14 : 0;
    vp.y = (core_config.overscan & 1) ? 24 * (pal_mode + 1) : 0;
    if (console_model == MODEL_GAME_GEAR && !core_config.gg_extended_screen) {
        // Negative borders crop the 256 by 192 picture to the handheld's screen: 256 - 2 x 48 =
        // 160 wide and 192 - 2 x 24 = 144 high.
        vp.x = (core_config.overscan & 2) ? 14 : -48;
        vp.y = (core_config.overscan & 1) ? 24 * pal_mode + 24 : -24;
    }

    // Every model starts outside Mode 5.
    vdp.pattern_converter = update_pattern_cache_m4;
    if (model_has_md_vdp(console_model)) {
        select_m4_renderers();
    } else {
        vdp.sprite_renderer = render_sprites_tms;
        vdp.sprite_scanner = parse_sprites_tms;
        vdp_select_tms_bg();
    }
    vdp_set_port_functions();

    switch (console_model) {
    case MODEL_SMS:
    case MODEL_SMS2:
        if (!bios_runs(BIOS_MASTER_SYSTEM)) start_as_bios_left();
        break;
    case MODEL_GAME_GEAR:
    case MODEL_GG_SMS:
        if (!bios_runs(BIOS_GAME_GEAR)) start_as_bios_left();
        else
            for (uint32_t r = 2; r <= 6; r++) vdp_write_register(r, 0xFF, 0);
        break;
    case MODEL_MEGA_DRIVE:
    case MODEL_MEGA_CD:
        if ((core_config.bios & 1) && !(bios_state & BIOS_MD_BOOT_ROM)) {
            vdp_write_register(0, 0x04, 0);
            // Sets the Mode 5 bit, without which the writes to registers 12 and 15 below would be
            // ignored. Register 12 then selects H40, and since no line is active the viewport
            // becomes 320 wide at once.
            vdp_write_register(1, 0x04, 0);
            vdp_write_register(12, 0x81, 0);
            vdp_write_register(15, 0x02, 0);
        }
        break;
    default: break;
    }
    // When Mode 5 was entered above, write_reg1 has already worked out its colours.
    if (!vdp_mode5()) vdp_recompute_colors_m4();
}

// Save block ------------------------------------------------------------------

// The block in stored order: the memories, then the registers and the port's and the
// DMA's fields. A load passes over the registers in the walk and replays them itself.
static void vdp_memory_fields(StateIO &io)
{
    state_bytes(io, vdp.sprite_cache, sizeof vdp.sprite_cache);
    state_bytes(io, vdp.vram, sizeof vdp.vram);
    for (uint16_t &word : vdp.cram) state_le16(io, word);
    for (uint16_t &word : vdp.vsram) state_le16(io, word);
}

// Saving and loading walk the same list, which keeps both in one order. These fields take 70 bytes
// after the 66816 of the memories (1024 + 65536 + 128 + 128), and together they make
// VDP_SAVE_SIZE, 66886. Adding or widening a field changes the format.
static void vdp_register_fields(StateIO &io)
{
    state_saved_only(io, vdp.regs, sizeof vdp.regs);
    state_le16(io, vdp.addr);
    state_le16(io, vdp.command_latch);
    state_u8(io, vdp.code);
    state_u8(io, vdp.pending);
    state_le16(io, vdp.status);
    state_le32(io, vdp.dma_fill_pending);
    state_le32(io, vdp.fifo_next);
    for (uint16_t &word : vdp.fifo) state_le16(io, word);
    state_u8(io, vdp.h_int_counter);
    state_u8(io, vdp.h_irq_pending);
    state_u8(io, vdp.v_irq_pending);
    state_le32(io, vdp.dma_remaining);
    state_u8(io, vdp.dma_kind);
    state_le16(io, vdp.dma_source);
    state_le32(io, vdp.deferred_control);
}

uint32_t vdp_state_size(void) { return VDP_SAVE_SIZE; }

uint32_t vdp_save_state(uint8_t *buffer)
{
    StateIO io = state_writer(buffer);
    vdp_memory_fields(io);
    vdp_register_fields(io);
    return io.pos;
}

// Loads the memories, replays the registers for their side effects, then overwrites what the
// replay disturbed with the stored port and DMA fields. Those are cut to their valid ranges before
// renderers, colours and the dirty list are rebuilt from them.
uint32_t vdp_load_state(const uint8_t *buffer, uint32_t length)
{
    if (!buffer || length < VDP_SAVE_SIZE) return 0;
    // The pattern cache holds the converted VRAM except for the rows marked dirty: with
    // the same converter after the load only rows that differ need converting again.
    // A state load's reset holds the cache with the rows to convert again (see vdp.h).
    static uint8_t own_rows[2048];
    VdpPatternFunc converter_before = vdp.pattern_converter;
    const uint8_t *rows = own_rows;
    if (cache_hold.held) {
        converter_before = cache_hold.converter;
        rows = cache_hold.rows;
        cache_hold.held = false;
    } else {
        // Has to run before the memories are read, while vdp.vram still holds the contents the
        // cache was made from.
        note_changed_rows(vdp.vram, vdp.pattern_dirty, buffer + SAVE_VRAM, own_rows);
    }
    StateIO io = state_reader(buffer);
    vdp_memory_fields(io);
    // A damaged block must not raise interrupts or replay pending work while the
    // registers are replayed; these fields are restored below.
    vdp.h_irq_pending = 0;
    vdp.v_irq_pending = 0;
    vdp.dma_remaining = 0;
    vdp.pending = 0;

    const uint8_t *saved = buffer + io.pos;
    if (model_is_md_family(console_model)) {
        // Presets the Mode 5 bit to its saved value, so the replay of register 1 sees no mode
        // change and does not rearrange the VRAM just loaded. It also lets registers above 10
        // through when the saved mode is Mode 5.
        vdp.regs[1] = (uint8_t)((vdp.regs[1] & ~VDP_R1_MODE5) | (saved[1] & VDP_R1_MODE5));
        for (uint32_t i = 0; i < 32; i++) vdp_write_register(i, saved[i], 0);
    } else if (model_has_mode4(console_model)) {
        for (uint32_t i = 0; i < 16; i++) {
            // The command takes its data from the latch, and 0x80 marks a register write. The
            // saved latch returns with vdp_register_fields below.
            vdp.command_latch = saved[i];
            vdp_write_control_sms_command(0x80 | i);
        }
    } else {
        // Copied instead of written, because on the SG-1000 a change of register 1 bit 7 would
        // rearrange the loaded VRAM. The derived addresses are therefore set by hand.
        memcpy(vdp.regs, saved, 8);
        vdp.plane_a_base = (uint16_t)((vdp.regs[2] << 10) & 0xE000);
        vdp.window_base = (uint16_t)((vdp.regs[3] << 10) & 0xF800);
        vdp.plane_b_base = (uint16_t)(vdp.regs[4] << 13);
        vdp.sprite_table_base = (uint16_t)((vdp.regs[5] << 9) & vdp.sprite_table_mask);
        vdp.border = vdp.regs[7] & 0x3F;
        vdp_select_tms_bg();
    }

    vdp_register_fields(io);
    vdp.code &= 0x3F;
    vdp.pending &= 3;
    vdp.status &= 0xFF;
    vdp.dma_fill_pending = vdp.dma_fill_pending ? 1 : 0;
    vdp.fifo_next &= 3;
    // Each flag may hold only its own enable bit, since the interrupt tests AND it with the
    // register.
    vdp.h_irq_pending &= 0x10;
    vdp.v_irq_pending &= 0x20;
    if (vdp.dma_remaining > 0x10000) vdp.dma_remaining = 0x10000;
    vdp.dma_kind &= 3;
    if (vdp.deferred_control < 0) vdp.deferred_control = -1;
    else vdp.deferred_control &= 0xFFFF;
    vdp.dma_end_cycle = vdp.dma_fill_pending ? 0xFFFFFFFFu : 0;
    // Codes 0 to 2 count as video memory, where a word needs two access slots; CRAM writes (3) and
    // VSRAM writes (5) need one.
    vdp.fifo_two_slots = (vdp.code & 0x0F) < 3;
    // The PAL bit follows the machine as now configured, not the one that made the save.
    if (model_is_md_family(console_model))
        vdp.status = (uint16_t)((vdp.status & ~VDP_STATUS_PAL) | (pal_mode ? VDP_STATUS_PAL : 0));

    // The dirty list is rebuilt for the patterns the loaded mode can reach.
    memset(vdp.pattern_dirty, 0, sizeof vdp.pattern_dirty);
    vdp.dirty_count = 0;
    int reachable;

    if (vdp_mode5()) {
        vdp.interlaced = (vdp.regs[12] & VDP_R12_INTERLACE) != 0;
        // Set before vdp_select_m5_renderers, which picks the interlace renderers by it.
        vdp.interlace_mode2 = (vdp.regs[12] & VDP_R12_DOUBLE_INTERLACE) == VDP_R12_DOUBLE_INTERLACE;
        vdp_recompute_colors_m5();
        vdp_select_m5_renderers();
        vdp_set_port_functions();
        if (!(vdp.regs[0] & VDP_R0_HV_LATCH)) vdp.hv_latch = 0;
        vdp_update_vcount_last();
        frame_bitmap.viewport.changed |= 2;
        reachable = 2048;
    } else {
        if (model_is_md_family(console_model)) select_m4_renderers();
        vdp_set_port_functions();
        vdp_recompute_colors_m4();
        reachable = 512;
    }
    // The cache can be kept only if the same converter filled it. With another one, or none yet,
    // every reachable pattern is converted again.
    if (converter_before && vdp.pattern_converter == converter_before) {
        for (int p = 0; p < reachable; p++) {
            if (!rows[p]) continue;
            vdp.dirty_list[vdp.dirty_count++] = (uint16_t)p;
            vdp.pattern_dirty[p] = rows[p];
        }
    } else {
        vdp_mark_all_dirty(reachable);
    }
    return VDP_SAVE_SIZE;
}
