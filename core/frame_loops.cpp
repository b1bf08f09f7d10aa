// Frame runners of the three console families: the processors run in whole-line slices,
// the video chip's interrupts come at their points in the frame, and at the end every
// time counter moves back by the frame's length.
#include "frame_loops.h"

#include "cartridge/md_cart.h"
#include "cartridge/svp.h"
#include "cd_hw/megacd.h"
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "host.h"
#include "input_devices.h"
#include "io_chip.h"
#include "machine.h"
#include "sound_chips/pico_pcm.h"
#include "vdp.h"

uint8_t frame_pause_edge;

// The special-hardware flags of the cartridge in the slot.
uint8_t *cart_special_byte(void) { return &md_cart.special; }
uint8_t cart_special_flags(void) { return md_cart.special; }

void frame_single_field(void)
{
    if (vdp.interlaced && !core_config.interlaced_double_height) vdp.odd_field = 1;
}

double core_machine_frame_rate(void)
{
    if (!system_clock_hz || !vdp.frame_lines) return 0;
    return (double)system_clock_hz / (vdp.frame_lines * (double)MCLOCKS_PER_LINE);
}

void region_set_in_place(uint8_t version, int pal, int lines, int vcounter_jump)
{
    io_registers[0] = version;
    pal_mode = (uint8_t)(pal != 0);
    if (model_is_md_family(console_model))
        vdp.status = (uint16_t)((vdp.status & ~VDP_STATUS_PAL) | (pal ? VDP_STATUS_PAL : 0));
    vdp.frame_lines = (uint16_t)lines;
    vdp.vcount_last = (uint16_t)vcounter_jump;
}

static void clear_fifo_slots(void)
{
    for (uint32_t &t : vdp.fifo_slot_time) t = 0;
}

static void draw_border_line(int line)
{
    const FrameViewport &vp = frame_bitmap.viewport;
    render_blank_line(line, -vp.x, vp.w + 2 * vp.x);
}

// A blanking line lies in the drawn border when it is among the y lines after the
// picture or the y lines before the frame's end; a negative y draws none.
static bool is_border_line(int line, int first_blank)
{
    int32_t y = frame_bitmap.viewport.y;
    return line < first_blank + y || line >= (int)vdp.frame_lines - y;
}

void frame_update_viewport(void)
{
    FrameViewport &vp = frame_bitmap.viewport;
    int32_t h, y;
    bool borders = (core_config.overscan & 1) != 0;
    if (model_has_md_vdp(console_model)) {
        uint8_t interlace = (vdp.regs[12] & VDP_R12_INTERLACE) ? 1 : 0;
        uint8_t mode2 = (vdp.regs[12] & VDP_R12_DOUBLE_INTERLACE) == VDP_R12_DOUBLE_INTERLACE;
        // A switch between the two interlace modes keeps bit 1 set but still needs
        // the other renderer set.
        if (interlace == vdp.interlaced && mode2 == vdp.interlace_mode2) {
            vp.changed &= ~2;
        } else {
            vdp.interlaced = interlace;
            vp.changed = 5;
            vdp.interlace_mode2 = mode2;
            vdp.odd_field = interlace;
            if (vdp_mode5()) vdp_select_m5_renderers();
        }
        if (!vdp_mode5()) {
            h = 192;
            y = borders ? (pal_mode + 1) * 24 : 0;
        } else if (vdp.regs[1] & VDP_R1_V30) {
            h = 240;
            y = borders ? pal_mode * 24 : 0;
        } else {
            h = 224;
            y = borders ? pal_mode * 24 + 8 : 0;
        }
    } else {
        vp.changed &= ~2;
        // Mode 4 with M2 set has 224 lines with M1, 240 with M3.
        uint32_t m = (vdp.regs[0] & (VDP_R0_M4 | VDP_R0_M2)) | (vdp.regs[1] & (VDP_R1_M1 | VDP_R1_M3));
        h = m == (VDP_R0_M4 | VDP_R0_M2 | VDP_R1_M3) ? 240 : m == (VDP_R0_M4 | VDP_R0_M2 | VDP_R1_M1) ? 224 : 192;
        if (borders) y = (pal_mode * 48 + 240 - h) / 2;
        else if (console_model == MODEL_GAME_GEAR && !core_config.gg_extended_screen)
            y = (144 - h) / 2;  // negative: crops the picture to 144 lines
        else y = 0;
    }
    vp.h = h;
    vp.y = y;
    vp.w = vdp_h40() ? 320 : 256;
    if (vp.h != vp.old_h) {
        vp.changed |= 1;
        vp.old_h = vp.h;
    }
}

// A counter moves back by the frame's length; one that stood still before the frame's
// end (a processor held in reset or waiting) starts the next frame at 0 instead of
// wrapping around.
static uint32_t rebased(uint32_t cycles, uint32_t frame_length)
{
    return cycles > frame_length ? cycles - frame_length : 0;
}

static void note_width_change(void)
{
    FrameViewport &vp = frame_bitmap.viewport;
    if (vp.w != vp.old_w) {
        vp.changed |= 1;
        vp.old_w = vp.w;
    }
}

// Mega Drive family ---------------------------------------------------------------

// The main 68000 (with the sub 68000 on the Mega CD), then the Z80 and the SVP, to the
// end of the current line.
static void run_md_line(bool mcd, uint32_t end)
{
    if (mcd) megacd_run(end);
    else cpu68k_main_execute_until(end);
    if (z80_bus_state == Z80_RUNNING) z80_execute_until(end);
    if (!mcd && svp_record) svp_dsp_run(800);
}

static void run_frame_md_family(int skip, bool mcd)
{
    FrameViewport &vp = frame_bitmap.viewport;
    line_start_cycle = 0;
    clear_fifo_slots();
    cram_dots_pending = 0;  // a write between frames belongs to no line
    if (vp.changed & 2) frame_update_viewport();

    // First blanking line.
    int first = vp.h;
    int lines = vdp.frame_lines;
    if (vp.y != 0) draw_border_line(first);
    vdp.status =
        (uint16_t)((vdp.status & ~(VDP_STATUS_FIFO_FULL | VDP_STATUS_ODD_FIELD | VDP_STATUS_DMA)) | VDP_STATUS_VBLANK);
    if (vdp.interlaced) {
        vdp.odd_field ^= 1;
        vdp.status = (uint16_t)((vdp.status & ~VDP_STATUS_ODD_FIELD) | ((vdp.odd_field & 1) << 4));
    }
    if (vdp.dma_remaining) vdp_dma_update(0);
    input_update_line();
    if (vdp.h_int_counter == 0) {
        vdp.h_irq_pending = VDP_HINT_PENDING;
        if (vdp.regs[0] & VDP_R0_HINT_ENABLE) cpu68k_main_raise_irq_level(4);
    }
    input_update();

    // Frame interrupt; none on the first frame after a video-chip reset of a
    // 192-line display, whose current line already is the first blanking line.
    if (vdp.current_line != first) {
        vdp.current_line = (uint16_t)first;
        cpu68k_main_execute_until(vdp.vint_cycle);
        if (z80_bus_state == Z80_RUNNING) z80_execute_until(vdp.vint_cycle);
        vdp.status |= VDP_STATUS_VINT;
        vdp.v_irq_pending = VDP_VINT_PENDING;
        if (vdp.regs[1] & VDP_R1_VINT_ENABLE) cpu68k_main_set_irq_level(6);
        z80_set_irq_line(1);
    }
    run_md_line(mcd, MCLOCKS_PER_LINE);
    z80_set_irq_line(0);
    line_start_cycle = MCLOCKS_PER_LINE;

    for (int line = first + 1; line < lines - 1; line++) {
        vdp.current_line = (uint16_t)line;
        if (is_border_line(line, first)) draw_border_line(line);
        input_update_line();
        run_md_line(mcd, line_start_cycle + MCLOCKS_PER_LINE);
        line_start_cycle += MCLOCKS_PER_LINE;
    }

    // Last line: the line counter is loaded and line 0's sprites are prepared.
    vdp.current_line = (uint16_t)(lines - 1);
    if (vp.y != 0) draw_border_line(lines - 1);
    vdp.h_int_counter = vdp.regs[10];
    vdp.status &= ~VDP_STATUS_VBLANK;
    if (vdp.dma_remaining) vdp_dma_update(line_start_cycle);
    if (vdp_display_enabled()) vdp.sprite_scanner(-1);
    input_update_line();
    run_md_line(mcd, line_start_cycle + MCLOCKS_PER_LINE);
    line_start_cycle += MCLOCKS_PER_LINE;

    for (int line = 0; line < vp.h; line++) {
        vdp.current_line = (uint16_t)line;
        if (vdp.dma_remaining) vdp_dma_update(line_start_cycle);
        if (!skip) render_line_hooked(line);
        input_update_line();
        if (vdp.h_int_counter == 0) {
            vdp.h_int_counter = vdp.regs[10];
            vdp.h_irq_pending = VDP_HINT_PENDING;
            if (vdp.regs[0] & VDP_R0_HINT_ENABLE) cpu68k_main_raise_irq_level(4);
        } else {
            vdp.h_int_counter--;
        }
        run_md_line(mcd, line_start_cycle + MCLOCKS_PER_LINE);
        if (cram_dots_pending) render_cram_dots(line, !skip);
        line_start_cycle += MCLOCKS_PER_LINE;
    }

    note_width_change();
    if (mcd) megacd_end_frame(line_start_cycle);
    input_end_frame(line_start_cycle);
    z80_state.cycles = rebased(z80_state.cycles, line_start_cycle);
    cpu68k_main_state.cycles = rebased(cpu68k_main_state.cycles, line_start_cycle);
    cpu68k_main_state.refresh_deadline -= line_start_cycle;
    vdp.dma_end_cycle = 0;
}

void core_run_frame_md(int skip) { run_frame_md_family(skip, false); }

void core_run_frame_mcd(int skip) { run_frame_md_family(skip, true); }

// 8-bit consoles and the Power Base Converter --------------------------------------------

// Line interrupt; one that falls with the Z80 exactly at a line start is taken one
// instruction later.
static void raise_line_irq_8bit(void)
{
    vdp.h_irq_pending = VDP_HINT_PENDING;
    if (vdp.regs[0] & VDP_R0_HINT_ENABLE) {
        if (z80_state.cycles % MCLOCKS_PER_LINE == 0) z80_execute_until(z80_state.cycles + 1);
        z80_set_irq_line(1);
    }
}

// The 3-D glasses' shutter is closed: bit 0 of work RAM $1FFB in a 3-D game.
static bool shutter_closed(void) { return (work_ram[0x1FFB] & 1) && (*cart_special_byte() & 1); }

void core_run_frame_8bit(int skip)
{
    FrameViewport &vp = frame_bitmap.viewport;
    bool pbc = console_model == MODEL_PBC;
    bool tms_chip = !model_has_md_vdp(console_model);
    line_start_cycle = 0;
    clear_fifo_slots();
    if (vp.changed & 2) frame_update_viewport();
    int first = vp.h;
    int lines = vdp.frame_lines;
    vdp.current_line = (uint16_t)first;
    if (vp.y > 0) draw_border_line(first);

    if (pbc) {
        vdp.status = (uint16_t)((vdp.status & ~(0xFF00 | VDP_STATUS_ODD_FIELD | VDP_STATUS_DMA)) | VDP_STATUS_VBLANK);
        if (vdp.interlaced) {
            vdp.odd_field ^= 1;
            vdp.status = (uint16_t)((vdp.status & ~VDP_STATUS_ODD_FIELD) | ((vdp.odd_field & 1) << 4));
        }
        if (vdp.dma_remaining) vdp_dma_update(0);
    }
    input_update_line();
    if (vdp.h_int_counter == 0) raise_line_irq_8bit();
    input_update();
    z80_execute_until(MCLOCKS_PER_LINE);
    // The frame interrupt comes at the end of the first blanking line; reading the
    // status port takes it back.
    if (vdp.current_line == first) {
        vdp.status |= VDP_STATUS_VINT;
        vdp.v_irq_pending = VDP_VINT_PENDING;
        if (vdp.regs[1] & VDP_R1_VINT_ENABLE) z80_set_irq_line(1);
    }
    line_start_cycle = MCLOCKS_PER_LINE;

    for (int line = first + 1; line < lines - 1; line++) {
        vdp.current_line = (uint16_t)line;
        if (is_border_line(line, first)) {
            // Sprites that reach into the top border.
            if (tms_chip && line >= lines - 15) {
                if (vdp_display_enabled()) vdp.sprite_renderer((line - lines) & 1);
                vdp.sprite_scanner(line - lines);
            }
            draw_border_line(line);
        }
        input_update_line();
        z80_execute_until(line_start_cycle + MCLOCKS_PER_LINE);
        line_start_cycle += MCLOCKS_PER_LINE;
    }

    // Last line.
    vdp.current_line = (uint16_t)(lines - 1);
    if (vp.y > 0) {
        if (tms_chip && vdp_display_enabled()) vdp.sprite_renderer(1);
        draw_border_line(lines - 1);
    }
    vdp.h_int_counter = vdp.regs[10];
    if (console_model == MODEL_GAME_GEAR) {
        if (shutter_closed()) skip = 1;
        vdp.sprite_scanner(-1);
    } else {
        bool start = (input_state.pad[0] & PAD_START) != 0;
        if (start && !frame_pause_edge) {
            z80_set_nmi_line(1);
            z80_set_nmi_line(0);
        }
        frame_pause_edge = start;
        if (shutter_closed()) skip = 1;
        if (pbc) {
            vdp.status &= ~VDP_STATUS_VBLANK;
            if (vdp.dma_remaining) vdp_dma_update(line_start_cycle);
            if (vdp_display_enabled()) vdp.sprite_scanner(-1);
        } else {
            vdp.sprite_scanner(-1);
        }
    }
    input_update_line();
    z80_execute_until(line_start_cycle + MCLOCKS_PER_LINE);
    vdp.sms_vscroll = vdp.regs[9];
    line_start_cycle += MCLOCKS_PER_LINE;

    for (int line = 0; line < vp.h; line++) {
        if (vdp.dma_remaining) vdp_dma_update(line_start_cycle);
        // A line the video chip already drew ahead of time is not drawn twice.
        if (vdp.current_line != line) {
            vdp.current_line = (uint16_t)line;
            if (!skip) render_line_hooked(line);
        }
        input_update_line();
        if (vdp.h_int_counter == 0) {
            vdp.h_int_counter = vdp.regs[10];
            raise_line_irq_8bit();
        } else {
            vdp.h_int_counter--;
        }
        z80_execute_until(line_start_cycle + MCLOCKS_PER_LINE);
        line_start_cycle += MCLOCKS_PER_LINE;
    }

    note_width_change();
    input_end_frame(line_start_cycle);
    z80_state.cycles = rebased(z80_state.cycles, line_start_cycle);
}

// Line drawing ---------------------------------------------------------------------

void render_line_hooked(int line)
{
    pico_pcm_line(line);
    if (shell_deinterlacing() && vdp.interlaced && core_config.interlaced_double_height && game_running &&
        !lib32x_active() && model_is_md_family(console_model)) {
        // The other field's line first.
        uint8_t odd = vdp.odd_field;
        uint16_t status = vdp.status;
        vdp.odd_field ^= 1;
        if (vdp_display_enabled()) vdp.sprite_scanner(line - 1);
        render_line(line);
        vdp.odd_field = odd;
        vdp.status = status;
        if (vdp_display_enabled()) vdp.sprite_scanner(line - 1);
    }
    render_line(line);
}
