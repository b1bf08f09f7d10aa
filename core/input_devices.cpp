// The emulated controllers: device assignment to the eight player slots and each
// device's line protocol as the I/O chip reads and writes it.
#include "input_devices.h"

#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "frame_loops.h"
#include "io_chip.h"
#include "machine.h"
#include "vdp.h"

// Answers console reads of the two controller ports from the host's button and axis values,
// stepping small state machines on the line changes the console writes. Slots 0-3 belong to port 0
// and slots 4-7 to port 1, so slot >> 2 gives the port. input_assign_devices fills the slots from
// the port kinds, input_reset_devices then initialises the protocol state of what it finds there,
// and input_port_handlers picks the matching read and write pair. input_update_line and
// input_end_frame age the timed state. Some reads advance state too, so an extra read shifts the
// protocol.
PadState input_pads[8];
TeamPlayerState input_team_player[2];

// Master Tap, per port.
static uint8_t tap_lines[2];
// Pad 0-3 within the port's group of four slots; it wraps through the mask in master_tap_write.
static uint8_t tap_index[2];
// EA 4-Way Play.
static uint8_t tap_select;
// Light guns.
static uint8_t gun_latch;
// Slot whose aim gun_update_line follows; the Justifier's TR line moves it between 4 and 5.
static uint8_t gun_slot;
// Mega Mouse.
static uint8_t mouse_lines;
static uint8_t mouse_step;
// Reads left during which the handshake bit still shows the inverted, not-ready level.
static uint8_t mouse_busy;
static uint8_t mouse_slot;
// Paddle, Sports Pad, XE-1AP and Activator, per port.
static uint8_t pad_lines[2];
// Reads since the last self-clocked flip; it counts only when region_bits bit 7 is clear.
static uint8_t pad_count[2];
static uint8_t sp_lines[2];
static uint8_t sp_count[2];
static uint8_t xe_lines[2];
static uint8_t xe_step[2];
// Reads left in the current step before it may advance; the handshake bit is derived from it.
static uint8_t xe_busy[2];
static uint8_t act_lines[2];
static uint8_t act_step[2];
// Graphic Board.
static uint8_t gb_lines;
static uint8_t gb_step;
static uint8_t gb_slot;
// Drawing tablet.
static uint8_t tablet_axis;
static uint8_t tablet_busy;

enum : uint32_t {
    LINE_TR = 0x20,
    LINE_TH = 0x40,
    TH_RELEASE_DELAY = 172,   // master clocks TH still reads low after it stops being driven
    SIX_BUTTON_TIMEOUT = 26,  // lines after the last TH rising edge
};

// Current time in the frame, from the CPU that drives the I/O ports: the 68000 on the Mega Drive
// family, the Z80 otherwise. Times kept in th_delay_until are on this clock.
static uint32_t input_now(void)
{
    return model_is_md_family(console_model) ? cpu68k_main_state.cycles : z80_state.cycles;
}

// Lines the console drives (mask bit set) take the new level and the others keep the old one. For
// example, old 0x60 with data 0 and mask 0x40 gives 0x20: TH falls and TR stays.
static uint8_t merge_lines(uint8_t old, uint32_t data, uint32_t mask)
{
    return (uint8_t)((old & ~mask) | (data & mask));
}

// Keeps the low eight bits of the axis, so a negative mouse movement comes out in two's
// complement: -3 gives 0xFD.
static uint32_t analog_byte(int slot, int axis) { return (uint32_t)input_state.analog[slot][axis] & 0xFF; }

// ------------------------------------------------------------ control pad

static uint32_t pad_read(int slot)
{
    const PadState &ps = input_pads[slot];
    const uint32_t p = input_state.pad[slot];
    // During the release delay the buttons still come from the TH-low set, although bit 6 of the
    // result already follows ps.th and reads high.
    const bool low = ps.th == 0 || input_now() < ps.th_delay_until;
    uint32_t cleared;
    if (!low) {
        // After the third rising edge (step 6) the direction bits are replaced by pad bits 8-11,
        // the extra buttons of a 6-button pad.
        cleared = ps.step == 6 ? ((p >> 8) & 0x0F) : (p & 0x0F);
        cleared |= p & (PAD_B | PAD_C);
    } else {
        // The low phases at steps 4 and 6 identify a 6-button pad: the low nibble reads 0 and then
        // 0xF. In the other steps bits 2 and 3 are pulled low, a mix that held directions cannot
        // be confused with while both opposites stay unpressed.
        if (ps.step == 4) cleared = 0x0F;
        else if (ps.step == 6) cleared = 0;
        else cleared = (p & 0x03) | 0x0C;
        // A and Start move down two places onto the lines that carry B and C while TH is high.
        cleared |= (p & (PAD_A | PAD_START)) >> 2;
    }
    return ((uint32_t)ps.th | 0x3F) & ~cleared;
}

// Applies a console write to one pad. Only a driven rising edge of TH advances the 6-button
// sequence, by two each time, so step stays even: 0, 2, 4, 6, 8. At 8 it stops until
// input_update_line times it out, and reads there look like a 3-button pad's.
static void pad_write(int slot, uint32_t data, uint32_t mask, bool six)
{
    PadState &ps = input_pads[slot];
    if (mask & LINE_TH) {
        ps.th_delay_until = 0;
        if (six && ps.th == 0 && (data & LINE_TH) && ps.step <= 7) {
            ps.idle_lines = 0;
            ps.step = (uint8_t)(ps.step + 2);
        }
        ps.th = (uint8_t)(data & LINE_TH);
    } else {
        // TH is now an input and rises by itself. The delay starts only if it was low, so repeated
        // writes with TH undriven do not extend it. This path leaves the step alone.
        if (ps.th == 0) ps.th_delay_until = input_now() + TH_RELEASE_DELAY;
        ps.th = LINE_TH;
    }
}

// Puts the pad at TH high, step 0, and also rewinds the tap selection of its port, since the taps
// read through these same pads.
static void pad_reset(int slot)
{
    input_pads[slot] = PadState{LINE_TH, 0, 0, 0};
    tap_select = 0;
    tap_lines[slot >> 2] = 0;
    tap_index[slot >> 2] = 0;
}

static uint32_t pad_read_1(uint32_t) { return pad_read(0); }
static uint32_t pad_read_2(uint32_t) { return pad_read(4); }
static void pad_write_1(uint32_t d, uint32_t m) { pad_write(0, d, m, input_state.dev[0] == DEVICE_PAD6); }
static void pad_write_2(uint32_t d, uint32_t m) { pad_write(4, d, m, input_state.dev[4] == DEVICE_PAD6); }

// ------------------------------------------------------------ Master Tap

static void master_tap_write(int port, uint32_t data, uint32_t mask)
{
    const uint8_t v = merge_lines(tap_lines[port], data, mask);
    if ((tap_lines[port] & LINE_TH) && !(v & LINE_TH)) tap_index[port] = (uint8_t)((tap_index[port] + 1) & 3);
    tap_lines[port] = v;
}

static uint32_t master_tap_read_1(uint32_t) { return pad_read(tap_index[0]); }
static uint32_t master_tap_read_2(uint32_t) { return pad_read(4 + tap_index[1]); }
static void master_tap_write_1(uint32_t d, uint32_t m) { master_tap_write(0, d, m); }
static void master_tap_write_2(uint32_t d, uint32_t m) { master_tap_write(1, d, m); }

// ------------------------------------------------------------ Team Player

static void team_player_build_table(int port)
{
    TeamPlayerState &tp = input_team_player[port];
    tp.table_size = 0;
    for (int i = 0; i < 4; i++) {
        const uint8_t slot = (uint8_t)(port * 4 + i);
        const int nibbles = input_state.dev[slot] == DEVICE_PAD6 ? 3 : 2;
        for (int n = 0; n < nibbles; n++) {
            tp.table[tp.table_size][0] = slot;
            tp.table[tp.table_size][1] = (uint8_t)(n * 4);
            tp.table_size++;
        }
    }
}

// Rewinds the handshake only; the nibble table comes from input_assign_devices and survives a
// reset.
static void team_player_reset(int port)
{
    input_team_player[port].tp_lines = 0x60;
    input_team_player[port].tp_counter = 0;
}

// TH high holds the transfer at its start. While TH is low, a write that changes TH or TR moves on
// one nibble, and a write changing both still counts once.
static void team_player_write(int port, uint32_t data, uint32_t mask)
{
    TeamPlayerState &tp = input_team_player[port];
    const uint8_t v = merge_lines(tp.tp_lines, data, mask);
    if (v & LINE_TH) {
        tp.tp_counter = 0;
    } else if ((v ^ tp.tp_lines) & (LINE_TH | LINE_TR)) {
        // The counter stops one past the last entry, so it never leaves the table.
        if (tp.tp_counter < 8u + tp.table_size) tp.tp_counter++;
    }
    tp.tp_lines = v;
}

// Counter values 0-3 give a fixed header, 4-7 the device kind of each pad (DEVICE_NONE shows as
// 0xF), and from 8 on the table entries. With a 3-button pad first, 8 and 9 are its pad bits 0-3
// and 4-7, inverted, and 10 starts the next pad.
static uint32_t team_player_read(int port)
{
    const TeamPlayerState &tp = input_team_player[port];
    const uint32_t n = tp.tp_counter;
    uint32_t nib;
    if (n == 0) nib = 3;
    else if (n == 1) nib = 15;
    else if (n < 4) nib = 0;
    else if (n < 8) nib = input_state.dev[port * 4 + (n - 4)] & 0x0F;
    else if (n - 8 < tp.table_size) nib = ~((uint32_t)input_state.pad[tp.table[n - 8][0]] >> tp.table[n - 8][1]) & 0x0F;
    else nib = 0x0F;  // past the last pad: nothing pressed
    // TR is echoed on bit 4 as the acknowledge the console waits for.
    return nib | ((tp.tp_lines & LINE_TR) >> 1);
}

static uint32_t team_player_read_1(uint32_t) { return team_player_read(0); }
static uint32_t team_player_read_2(uint32_t) { return team_player_read(1); }
static void team_player_write_1(uint32_t d, uint32_t m) { team_player_write(0, d, m); }
static void team_player_write_2(uint32_t d, uint32_t m) { team_player_write(1, d, m); }

// ------------------------------------------------------------ EA 4-Way Play

static uint32_t four_way_read_1(uint32_t) { return (tap_select & 4) ? 0x7C : pad_read(tap_select & 3); }

static void four_way_write_1(uint32_t d, uint32_t m)
{
    const int slot = tap_select & 3;
    pad_write(slot, d, m, input_state.dev[slot] == DEVICE_PAD6);
}

static uint32_t four_way_read_2(uint32_t) { return 0x7F; }

static void four_way_write_2(uint32_t d, uint32_t m)
{
    // Port 1 acts as the selector, accepted only when bits 0 and 1 are both driven low. Bits 4-6
    // form the value, and a line not driven counts as 1. With all seven lines driven, data 0x10
    // selects pad 1 and data 0x40 gives 4, the no-pad value.
    if ((m & 3) == 3 && (d & 3) == 0) tap_select = (uint8_t)((~(m & ~d) >> 4) & 7);
}

// ------------------------------------------------------------ Mega Mouse

static void mouse_reset(int slot)
{
    mouse_step = 0;
    mouse_busy = 0;
    mouse_slot = (uint8_t)slot;
    input_state.analog[slot][0] = 0;
    input_state.analog[slot][1] = 0;
    mouse_lines = 0x60;
}

// A falling TH starts a packet at step 1 and a rising TH returns to step 0. In between, each TR
// change moves to the next nibble, up to step 9, and marks the mouse busy for two reads. TH is
// tested last so that its edge wins when both lines change in one write.
static void mouse_write(uint32_t data, uint32_t mask)
{
    const uint8_t v = merge_lines(mouse_lines, data, mask);
    const uint8_t changed = v ^ mouse_lines;
    if ((changed & LINE_TR) && mouse_step >= 1 && mouse_step <= 8) {
        mouse_step++;
        mouse_busy = 2;
    }
    if (changed & LINE_TH) mouse_step = (mouse_lines & LINE_TH) ? 1 : 0;
    mouse_lines = v;
}

static uint32_t mouse_read(uint32_t)
{
    const int s = mouse_slot;
    const uint32_t x = analog_byte(s, 0), y = analog_byte(s, 1);
    uint32_t nib;
    switch (mouse_step) {
    case 0: nib = 0; break;
    case 1: nib = 0x0B; break;
    case 2:
    case 3: nib = 0x0F; break;
    // The signs come from the full 16-bit axes, X on bit 0 and Y on bit 1, while the later nibbles
    // carry only the low eight bits of each.
    case 4: nib = (input_state.analog[s][0] < 0 ? 1u : 0u) | (input_state.analog[s][1] < 0 ? 2u : 0u); break;
    case 5: nib = (input_state.pad[s] >> 4) & 0x0F; break;
    case 6: nib = x >> 4; break;
    case 7: nib = x & 0x0F; break;
    case 8: nib = y >> 4; break;
    case 9: nib = y & 0x0F; break;
    default: nib = 0; break;
    }
    // Bit 4 echoes TR once the nibble is ready. While busy it shows the opposite level, so a game
    // that polls for the match waits two reads after its TR change.
    uint32_t tl = (mouse_lines & LINE_TR) ? 1 : 0;
    if (mouse_busy) {
        tl ^= 1;
        mouse_busy--;
    }
    return nib | (tl << 4);
}

// ------------------------------------------------------------ light guns

static void gun_reset(int slot)
{
    // The aim starts at the middle of the picture, so the viewport size has to be set before this
    // runs.
    input_state.analog[slot][0] = (int16_t)(frame_bitmap.viewport.w / 2);
    input_state.analog[slot][1] = (int16_t)(frame_bitmap.viewport.h / 2);
    gun_latch = 0x40;
    gun_slot = 4;
}

// The H counter as the 68000 sees it for pixel pair p.
static uint32_t gun_h_counter(int32_t p)
{
    const bool h40 = vdp_h40();
    const int32_t period = h40 ? 210 : 171;
    const int32_t first = h40 ? 0xB7 : 0x94;  // entries before the jump
    const int32_t resume = h40 ? 0xE5 : 0xE9;
    int32_t i = p % period;
    if (i < 0) i += period;
    return (uint32_t)(i < first ? i : resume + (i - first));
}

// Runs once per line and acts when the beam reaches the line the selected gun aims at: it raises
// the level 2 interrupt if enabled and latches the HV counter at the aimed position.
static void gun_update_line(void)
{
    const int slot = gun_slot;
    if (slot > 7 || input_state.dev[slot] != DEVICE_LIGHTGUN) return;
    const int32_t line = input_state.analog[slot][1] + input_state.gun_y_offset;
    if ((int32_t)vdp.current_line != line) {
        // Bit 17 marks a latch that lasts only for the aimed line, so it is dropped on another
        // line. A latch marked with bit 16 is left in place here.
        if (vdp.hv_latch & 0x20000) vdp.hv_latch = 0;
        return;
    }
    // Aim above or below the picture gives no hit, and neither does a port whose control register
    // bit 7, the TH interrupt enable, is clear.
    if (line < 0 || line >= frame_bitmap.viewport.h || !(io_registers[5] & 0x80)) return;
    int32_t x = input_state.analog[slot][0];
    // The Menacer's X is scaled down before conversion: the middle, 160, becomes 144, or 152 on a
    // Mega CD.
    if (input_state.system[1] == PORT_MENACER) x = x * (console_model == MODEL_MEGA_CD ? 304 : 289) / 320;
    if (vdp.regs[11] & VDP_R11_EXT_INT_ENABLE) cpu68k_main_raise_irq_level(2);
    vdp.hv_latch = gun_h_counter(x / 2 + input_state.gun_x_offset) | ((uint32_t)line << 8) |
                   ((vdp.regs[0] & VDP_R0_HV_LATCH) ? 0x10000u : 0x20000u);
}

static uint32_t menacer_read(uint32_t)
{
    const uint32_t p = input_state.pad[4];
    // Pad bits 4, 6, 5 and 7 move to result bits 0-3. Unlike the pads, a pressed button reads as
    // 1.
    return ((p >> 4) & 1) | ((p >> 5) & 2) | ((p >> 3) & 4) | ((p >> 4) & 8) | 0x40;
}

static void justifier_write(uint32_t data, uint32_t mask)
{
    gun_latch = (uint8_t)(data & mask);
    // TR selects which of the two guns answers, and through gun_slot also whose aim
    // gun_update_line tracks. An undriven TR counts as low and selects slot 4.
    gun_slot = (data & mask & LINE_TR) ? 5 : 4;
}

static uint32_t justifier_read(uint32_t)
{
    if (gun_latch & LINE_TH) return 0x30;
    const uint32_t p = input_state.pad[gun_slot];
    return ((p & PAD_A) ? 0 : 1) | ((p & PAD_START) ? 0 : 2) | 0x70;
}

// Reports light by pulling TH (bit 6) low while the beam is near the aimed point, which works only
// if the console has TH set as an input. The beam's X is taken from the Z80's position within the
// line.
static uint32_t phaser_read(int port)
{
    const int slot = port * 4;
    const bool trigger = (input_state.pad[slot] & PAD_A) != 0;
    const bool th_input = (io_registers[15] & (port ? 0x08 : 0x02)) != 0;
    if (th_input && vdp.hcount_table) {
        const int32_t x = input_state.analog[slot][0];
        const int32_t dy = (int32_t)vdp.current_line - input_state.analog[slot][1];
        const int32_t h = vdp.hcount_table[(z80_state.cycles + 530) % MCLOCKS_PER_LINE];
        // The table's count is in pixel pairs, hence the doubling. The lit area reaches 60 pixels
        // to each side and 5 lines up and down.
        const int32_t dx = 2 * h - x;
        if (dy >= -5 && dy <= 5 && dx >= -60 && dx <= 60) {
            // Only every second lit read stores the H position, because bit 0 of gun_latch flips
            // on each one. The first lit read after a reset latches.
            if (!(gun_latch & 1)) vdp.hv_latch = ((uint32_t)(x / 2 + input_state.gun_x_offset) & 0xFF) | 0x10000u;
            gun_latch ^= 1;
            return trigger ? 0x2F : 0x3F;
        }
    }
    return trigger ? 0x6F : 0x7F;
}

static uint32_t phaser_read_1(uint32_t) { return phaser_read(0); }
static uint32_t phaser_read_2(uint32_t) { return phaser_read(1); }

// ------------------------------------------------------------ paddle

static void paddle_reset(int slot)
{
    input_state.analog[slot][0] = 128;
    pad_lines[slot >> 2] = 0x40;
    pad_count[slot >> 2] = 0;
}

// Returns the position in two nibbles chosen by TH: high nibble with bit 5 set, low nibble with
// bit 5 clear, so a game can tell them apart. Position 0x80 without the button reads 0x78 and then
// 0x50.
static uint32_t paddle_read(int port)
{
    const int slot = port * 4;
    // Every third read flips the nibble, so once running each half is seen for three reads in a
    // row.
    if (!(region_bits & 0x80) && ++pad_count[port] >= 3) {
        // The Japanese paddle has no TH from the console and clocks itself.
        pad_count[port] = 0;
        pad_lines[port] ^= LINE_TH;
    }
    const uint32_t x = analog_byte(slot, 0);
    const uint32_t button = (input_state.pad[slot] & 0x10) ? 0 : 0x10;
    if (pad_lines[port] & LINE_TH) return (x >> 4) | button | 0x60;
    return (x & 0x0F) | button | 0x40;
}

static uint32_t paddle_read_1(uint32_t) { return paddle_read(0); }
static uint32_t paddle_read_2(uint32_t) { return paddle_read(1); }
static void paddle_write_1(uint32_t d, uint32_t m) { pad_lines[0] = merge_lines(pad_lines[0], d, m); }
static void paddle_write_2(uint32_t d, uint32_t m) { pad_lines[1] = merge_lines(pad_lines[1], d, m); }

// ------------------------------------------------------------ Sports Pad

static void sports_pad_reset(int slot)
{
    input_state.analog[slot][0] = 128;
    input_state.analog[slot][1] = 128;
    sp_lines[slot >> 2] = 0x40;
    sp_count[slot >> 2] = 0;
}

static void sports_pad_write(int port, uint32_t data, uint32_t mask)
{
    const uint8_t v = merge_lines(sp_lines[port], data, mask);
    // Both edges count, and nothing but a reset rewinds the count, so the nibble order depends on
    // the number of TH edges so far.
    if ((v ^ sp_lines[port]) & LINE_TH) sp_count[port]++;
    sp_lines[port] = v;
}

static uint32_t sports_pad_read(int port)
{
    const int slot = port * 4;
    const uint32_t x = analog_byte(slot, 0), y = analog_byte(slot, 1);
    static const uint8_t shift[4] = {0, 4, 0, 4};
    const uint32_t n = sp_count[port] & 3;
    // The order after a reset is X high, X low, Y high, Y low, beginning at the first TH edge (n =
    // 1); n = 0 is therefore the Y low nibble that ends a round.
    const uint32_t nib = ((n == 1 || n == 2) ? x : y) >> shift[n];
    return (nib & 0x0F) | (~(uint32_t)input_state.pad[slot] & 0x30) | 0x40;
}

static uint32_t sports_pad_read_1(uint32_t) { return sports_pad_read(0); }
static uint32_t sports_pad_read_2(uint32_t) { return sports_pad_read(1); }
static void sports_pad_write_1(uint32_t d, uint32_t m) { sports_pad_write(0, d, m); }
static void sports_pad_write_2(uint32_t d, uint32_t m) { sports_pad_write(1, d, m); }

// ------------------------------------------------------------ Graphic Board

static void graphic_board_reset(int slot)
{
    input_state.analog[slot][0] = 128;
    input_state.analog[slot][1] = 128;
    gb_lines = 0x7F;
    gb_step = 0;
    gb_slot = (uint8_t)slot;
}

static void graphic_board_write(uint32_t data, uint32_t mask)
{
    const uint8_t v = merge_lines(gb_lines, data, mask);
    const uint8_t changed = v ^ gb_lines;
    // A TR change restarts the packet and takes precedence over a TH edge in the same write;
    // otherwise each TH edge moves one nibble on.
    if (changed & LINE_TR) gb_step = 0;
    else if (changed & LINE_TH) gb_step++;
    gb_lines = v;
}

static uint32_t graphic_board_read(uint32_t)
{
    // TR high means idle. With TR low the packet is buttons at step 0, X at steps 3-4 and Y at
    // steps 5-6, high nibble first, with 0xF as filler. The step repeats every eight TH edges.
    if (gb_lines & LINE_TR) return 0x60;
    const uint32_t x = analog_byte(gb_slot, 0), y = analog_byte(gb_slot, 1);
    uint32_t nib;
    switch (gb_step & 7) {
    case 0: nib = ~(uint32_t)input_state.pad[gb_slot] & 0x0F; break;
    case 3: nib = x >> 4; break;
    case 4: nib = x & 0x0F; break;
    case 5: nib = y >> 4; break;
    case 6: nib = y & 0x0F; break;
    default: nib = 0x0F; break;
    }
    return (gb_lines & 0xE0) | nib;
}

// ------------------------------------------------------------ XE-1AP

static void xe1ap_reset(int slot)
{
    input_state.analog[slot][0] = 128;
    input_state.analog[slot][1] = 128;
    // The third axis lives in the following slot; the test keeps slot 7 from indexing past the
    // array.
    if (slot < 7) input_state.analog[slot + 1][0] = 128;
    xe_lines[slot >> 2] = 0x40;
    // Step 11 is the resting state: reads do not advance from it, so nothing is sent until TH
    // falls.
    xe_step[slot >> 2] = 11;
    xe_busy[slot >> 2] = 0;
}

static void xe1ap_write(int port, uint32_t data, uint32_t mask)
{
    const uint8_t v = merge_lines(xe_lines[port], data, mask);
    if ((xe_lines[port] & LINE_TH) && !(v & LINE_TH)) {
        xe_step[port] = 0;
        xe_busy[port] = 3;
    }
    xe_lines[port] = v;
}

// Sends a packet paced by the reads themselves. High nibbles of X, Y and the third axis come at
// steps 2, 3 and 5, low nibbles at 6, 7 and 9, so X = 0x5A gives 5 at step 2 and 0xA at step 6.
// Bit 4 is the step's parity.
static uint32_t xe1ap_read(int port)
{
    const int slot = port * 4;
    const uint32_t p = input_state.pad[slot];
    const uint32_t x = analog_byte(slot, 0), y = analog_byte(slot, 1), z = analog_byte(slot + 1, 0);
    const uint32_t step = xe_step[port];
    uint32_t nib = 0, b4 = 0;
    switch (step) {
    case 0: nib = ~p >> 10; break;
    case 1:
        // Two pairs of buttons share lines: pad bit 8 joins bit 6 and bit 9 joins bit 7, so
        // pressing either one pulls the line low.
        nib = ~(((p >> 4) & 0x0F) | (((p >> 8) & 3) << 2));
        b4 = 1;
        break;
    case 2: nib = x >> 4; break;
    case 6: nib = x; break;
    case 3:
        nib = y >> 4;
        b4 = 1;
        break;
    case 7:
        nib = y;
        b4 = 1;
        break;
    case 4:
    case 8: nib = 0; break;
    case 5:
        nib = z >> 4;
        b4 = 1;
        break;
    case 9:
        nib = z;
        b4 = 1;
        break;
    case 10: nib = 0x0F; break;
    case 11:
        nib = ~p >> 6;
        b4 = 1;
        break;
    default:
        nib = 0x0F;
        b4 = step & 1;
        break;
    }
    uint32_t b5 = 0;
    // A step lasts four reads, with bit 5 going 1, 1, 0, 0. The fourth read starts the next step,
    // whose nibble appears on the read after it.
    if (xe_busy[port]) {
        b5 = xe_busy[port] != 1;
        xe_busy[port]--;
    } else if (step <= 10) {
        xe_busy[port] = 3;
        xe_step[port]++;
    }
    return (nib & 0x0F) | (b4 << 4) | (b5 << 5);
}

static uint32_t xe1ap_read_1(uint32_t) { return xe1ap_read(0); }
static uint32_t xe1ap_read_2(uint32_t) { return xe1ap_read(1); }
static void xe1ap_write_1(uint32_t d, uint32_t m) { xe1ap_write(0, d, m); }
static void xe1ap_write_2(uint32_t d, uint32_t m) { xe1ap_write(1, d, m); }

// ------------------------------------------------------------ Activator

static void activator_reset(int slot)
{
    act_lines[slot >> 2] = 0x40;
    act_step[slot >> 2] = 0;
}

static void activator_write(int port, uint32_t data, uint32_t mask)
{
    const uint8_t v = merge_lines(act_lines[port], data, mask);
    const uint8_t changed = v ^ act_lines[port];
    if (changed & LINE_TH) act_step[port] = 0;
    else if ((changed & 1) && act_step[port] <= 3) act_step[port]++;
    act_lines[port] = v;
}

static uint32_t activator_read(int port)
{
    const uint32_t step = act_step[port];
    uint32_t nib = 0;
    if (step == 0) nib = 1;
    else if (step <= 4) nib = ~((uint32_t)input_state.pad[port * 4] >> (4 * (step - 1))) & 0x0F;
    return ((act_lines[port] & 1) << 1) | (nib << 2);
}

static uint32_t activator_read_1(uint32_t) { return activator_read(0); }
static uint32_t activator_read_2(uint32_t) { return activator_read(1); }
static void activator_write_1(uint32_t d, uint32_t m) { activator_write(0, d, m); }
static void activator_write_2(uint32_t d, uint32_t m) { activator_write(1, d, m); }

// ------------------------------------------------------------ Smash Controller

static uint32_t smash_read(int port)
{
    static const uint8_t order[9][2] = {
        {1, 0x49}, {6, 0x4D}, {7, 0x42}, {2, 0x46}, {8, 0x43}, {4, 0x47}, {5, 0x4A}, {3, 0x4E}, {0, 0x4B},
    };
    const uint32_t p = input_state.pad[port * 4];
    for (const auto &e : order)
        if (p & (1u << e[0])) return e[1];
    return 0x4F;
}

static uint32_t smash_read_1(uint32_t) { return smash_read(0); }
static uint32_t smash_read_2(uint32_t) { return smash_read(1); }

// ------------------------------------------------------------ drawing tablet

static void tablet_reset(void)
{
    input_state.analog[0][0] = 128;
    input_state.analog[0][1] = 128;
    tablet_axis = 1;
    tablet_busy = 1;
}

void cart_tablet_select_axis(uint8_t data)
{
    // Data bit 0 clear selects Y and set selects X.
    tablet_axis = (uint8_t)(~data & 1);
    tablet_busy = 1;
}

// The first read after a reset or an axis selection has bit 15 set as busy, and that read clears
// it, so a polling loop ends on its second pass. Bit 8 is low while the button is held.
uint32_t cart_tablet_read(void)
{
    const uint32_t w = analog_byte(0, tablet_axis ? 1 : 0);
    const uint32_t v = w | ((input_state.pad[0] & 0x10) ? 0 : 0x100u) | (tablet_busy ? 0x8000u : 0);
    tablet_busy = 0;
    return v;
}

// ------------------------------------------------------------ J-Cart

void jcart_write_select(uint32_t, uint32_t data)
{
    const uint8_t th = (uint8_t)((data & 1) * LINE_TH);
    for (int slot = 5; slot <= 6; slot++) {
        PadState &ps = input_pads[slot];
        if (input_state.dev[slot] == DEVICE_PAD6 && ps.th == 0 && th && ps.step <= 7) {
            ps.idle_lines = 0;
            ps.step = (uint8_t)(ps.step + 2);
        }
        ps.th = th;
        ps.th_delay_until = 0;
    }
}

// Pad 5 goes to bits 0-6 including its TH level, and pad 6 to bits 8-13 without it.
uint32_t jcart_read_pads(void) { return (pad_read(5) & 0x7F) | ((pad_read(6) & 0x3F) << 8); }

// ------------------------------------------------------------ assignment and per-frame work

static uint8_t auto_pad_type(void)
{
    if (!model_is_md_family(detected_model)) return DEVICE_PAD_MS;
    return (rom_header_info.peripherals & 2) ? DEVICE_PAD6 : DEVICE_PAD3;
}

static uint8_t player_pad_type(int player, uint8_t automatic)
{
    // Setting 3 means automatic. Players can number past eight, for instance two Team Players plus
    // the cartridge pads, and those beyond the array also get the automatic type.
    const uint8_t t = player < 8 ? core_config.pad_type[player] : 3;
    return t == 3 ? automatic : t;
}

static uint8_t multitap_pad_type(int player, uint8_t automatic)
{
    // Taps take only 3-button or 6-button pads; the mask turns DEVICE_PAD_MS (2) into DEVICE_PAD3
    // (0).
    return (uint8_t)(player_pad_type(player, automatic) & 1);
}

// Rebuilds the slots from the port kinds and the cartridge flags. Player numbers run on across the
// ports and a skipped port uses none, so with port 0 empty a pad on port 1 takes player 0's
// setting. It sets kinds only; input_reset_devices has to follow to initialise their state.
void input_assign_devices(void)
{
    for (int i = 0; i < 8; i++) {
        input_state.dev[i] = DEVICE_NONE;
        input_state.pad[i] = 0;
    }
    const uint8_t *special = cart_special_byte();
    const uint8_t flags = special ? *special : 0;
    if (console_model == MODEL_PICO) {
        input_state.dev[0] = DEVICE_PICO;
        return;
    }
    if (!model_is_md_family(console_model) && (flags & 2)) {
        input_state.dev[0] = DEVICE_TABLET;
        return;
    }
    // Indexed by port kind. Kinds with a case of their own below hold DEVICE_NONE.
    static const uint8_t single_dev[15] = {
        DEVICE_NONE,          DEVICE_NONE,      DEVICE_MOUSE,    DEVICE_LIGHTGUN, DEVICE_LIGHTGUN,
        DEVICE_XE1AP,         DEVICE_ACTIVATOR, DEVICE_LIGHTGUN, DEVICE_PADDLE,   DEVICE_SPORTS_PAD,
        DEVICE_GRAPHIC_BOARD, DEVICE_SMASH,     DEVICE_NONE,     DEVICE_NONE,     DEVICE_NONE,
    };
    const uint8_t automatic = auto_pad_type();
    int player = 0;
    for (int port = 0; port < 2; port++) {
        const uint8_t kind = input_state.system[port];
        const int first = port * 4;
        // The upper bound also keeps the index into single_dev within its 15 entries.
        if (kind > PORT_4WAY_PLAY || kind == PORT_NONE) continue;
        if (port == 0 && (kind == PORT_MENACER || kind == PORT_JUSTIFIER)) continue;
        if (port == 1 && kind == PORT_4WAY_PLAY) continue;  // the selector side of port 1's tap
        switch (kind) {
        case PORT_PAD: input_state.dev[first] = player_pad_type(player++, automatic); break;
        case PORT_MASTER_TAP:
            for (int i = 0; i < 4; i++) input_state.dev[first + i] = DEVICE_PAD_MS;
            player += 4;
            break;
        case PORT_TEAM_PLAYER:
        case PORT_4WAY_PLAY:
            for (int i = 0; i < 4; i++) input_state.dev[first + i] = multitap_pad_type(player++, automatic);
            // Built after the loop because the table's length depends on the pad types just
            // assigned.
            if (kind == PORT_TEAM_PLAYER) team_player_build_table(port);
            break;
        case PORT_JUSTIFIER:
            input_state.dev[4] = input_state.dev[5] = DEVICE_LIGHTGUN;
            player++;
            break;
        default:
            input_state.dev[first] = single_dev[kind];
            player++;
            break;
        }
    }
    // The cartridge's own pads come last, so they replace whatever port 1 placed in slots 5 and 6.
    if (model_is_md_family(console_model) && (flags & 4)) {
        input_state.dev[5] = multitap_pad_type(player++, automatic);
        input_state.dev[6] = multitap_pad_type(player++, automatic);
    }
}

// Brings each assigned device to the start of its protocol. A Team Player is reset per port as
// well, since its handshake is separate from the state of its pads.
void input_reset_devices(void)
{
    for (int slot = 0; slot < 8; slot++) {
        switch (input_state.dev[slot]) {
        case DEVICE_PAD3:
        case DEVICE_PAD6:
        case DEVICE_PAD_MS: pad_reset(slot); break;
        case DEVICE_MOUSE: mouse_reset(slot); break;
        case DEVICE_LIGHTGUN: gun_reset(slot); break;
        case DEVICE_PADDLE: paddle_reset(slot); break;
        case DEVICE_SPORTS_PAD: sports_pad_reset(slot); break;
        case DEVICE_GRAPHIC_BOARD: graphic_board_reset(slot); break;
        case DEVICE_TABLET: tablet_reset(); break;
        case DEVICE_XE1AP: xe1ap_reset(slot); break;
        case DEVICE_ACTIVATOR: activator_reset(slot); break;
        default: break;
        }
    }
    for (int port = 0; port < 2; port++)
        if (input_state.system[port] == PORT_TEAM_PLAYER) team_player_reset(port);
}

void input_update_line(void)
{
    for (int slot = 0; slot < 8; slot++) {
        if (input_state.dev[slot] != DEVICE_PAD6) continue;
        PadState &ps = input_pads[slot];
        // A rising TH edge zeroes idle_lines; after 26 counted lines without one, the next call
        // returns the pad to step 0. A game that polls once per frame thus starts each poll from
        // the beginning of the sequence.
        if (ps.idle_lines >= SIX_BUTTON_TIMEOUT) {
            ps.step = 0;
            ps.idle_lines = 0;
        } else {
            ps.idle_lines++;
        }
    }
    if (model_is_md_family(console_model)) gun_update_line();
}

// Moves pending TH release times onto the next frame's clock. With a frame length of 1000, a
// release at 1060 becomes 60, while one at 900 has passed and becomes 0, which pad_read treats as
// no delay. Device kinds above DEVICE_PAD6 are skipped, as they start no such delay.
void input_end_frame(uint32_t frame_length)
{
    for (int slot = 0; slot < 8; slot++) {
        if (input_state.dev[slot] > DEVICE_PAD6) continue;
        PadState &ps = input_pads[slot];
        ps.th_delay_until = ps.th_delay_until > frame_length ? ps.th_delay_until - frame_length : 0;
    }
}

// The pad case looks at input_state.dev, so the devices must be assigned before the handlers are
// fetched. The mouse and the Graphic Board have one state and one handler pair whichever port they
// are on.
IoPort input_port_handlers(int port, uint8_t kind)
{
    const bool two = port != 0;
    switch (kind) {
    case PORT_PAD: {
        const bool ms = input_state.dev[two ? 4 : 0] == DEVICE_PAD_MS;
        IoPort p{two ? pad_read_2 : pad_read_1, two ? pad_write_2 : pad_write_1};
        // Without a write handler the pad stays at the TH-high level from pad_reset, so its reads
        // always give directions and the two buttons.
        if (ms) p.write = nullptr;
        return p;
    }
    case PORT_MOUSE: return IoPort{mouse_read, mouse_write};
    case PORT_MENACER: return two ? IoPort{menacer_read, nullptr} : IoPort{nullptr, nullptr};
    case PORT_JUSTIFIER: return two ? IoPort{justifier_read, justifier_write} : IoPort{nullptr, nullptr};
    case PORT_XE1AP: return two ? IoPort{xe1ap_read_2, xe1ap_write_2} : IoPort{xe1ap_read_1, xe1ap_write_1};
    case PORT_ACTIVATOR:
        return two ? IoPort{activator_read_2, activator_write_2} : IoPort{activator_read_1, activator_write_1};
    case PORT_PHASER: return IoPort{two ? phaser_read_2 : phaser_read_1, nullptr};
    case PORT_PADDLE: return two ? IoPort{paddle_read_2, paddle_write_2} : IoPort{paddle_read_1, paddle_write_1};
    case PORT_SPORTS_PAD:
        return two ? IoPort{sports_pad_read_2, sports_pad_write_2} : IoPort{sports_pad_read_1, sports_pad_write_1};
    case PORT_GRAPHIC_BOARD: return IoPort{graphic_board_read, graphic_board_write};
    case PORT_SMASH: return IoPort{two ? smash_read_2 : smash_read_1, nullptr};
    case PORT_MASTER_TAP:
        return two ? IoPort{master_tap_read_2, master_tap_write_2} : IoPort{master_tap_read_1, master_tap_write_1};
    case PORT_TEAM_PLAYER:
        return two ? IoPort{team_player_read_2, team_player_write_2} : IoPort{team_player_read_1, team_player_write_1};
    case PORT_4WAY_PLAY:
        return two ? IoPort{four_way_read_2, four_way_write_2} : IoPort{four_way_read_1, four_way_write_1};
    default: return IoPort{nullptr, nullptr};
    }
}
