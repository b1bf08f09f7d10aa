// Z80 state: initialisation, reset, the flag tables, interrupt and NMI
// acceptance, the saved block and register access.
#include <cstring>

#include "z80_internal.h"
#include "../base/state_io.h"

// Keeps the one Z80 record that the instruction handlers, the debugger and the saved block share,
// and moves it between its special states. Initialisation builds the flag tables and clears the
// record; reset then touches only the control registers. Interrupts and NMIs change the record
// directly: they leave HALT, push PC, add their cost to the cycle counter and jump. Saving and
// loading pass through one field list, so both directions agree on the layout.
Z80State z80_state;
Z80Bus z80_bus;
uint32_t z80_ea;
uint32_t z80_run_target;

uint8_t flags_sz[256];
uint8_t flags_sz_bit[256];
uint8_t flags_szp[256];
uint8_t flags_inc[256];
uint8_t flags_dec[256];
// Indexed by carry in, old accumulator value and result, so an ADC or SBC finds its flags without
// working out the operand again.
uint8_t flags_add[2][256][256];
uint8_t flags_sub[2][256][256];

static void z80_build_flag_tables(void)
{
    // Constant tables: built once for the program's life.
    static bool built;
    if (built) return;
    built = true;
    for (int c = 0; c < 2; c++) {
        for (int o = 0; o < 256; o++) {
            for (int n = 0; n < 256; n++) {
                uint8_t sz = (uint8_t)((n & (Z80_FLAG_S | Z80_FLAG_Y | Z80_FLAG_X)) | (n == 0 ? Z80_FLAG_Z : 0));

                // The operand is recovered from the result. With c = 0, o = 0x7F and n = 0x80 it
                // is 1: the low nibble fell from F to 0, so H is set; n is not below o, so C stays
                // clear; two positives gave a negative, so PV is set.
                int x = (n - o - c) & 0xFF;  // the addend
                uint8_t f = sz;
                if (c ? (n & 0x0F) <= (o & 0x0F) : (n & 0x0F) < (o & 0x0F)) f |= Z80_FLAG_H;
                // With a carry in, a result equal to the old value also means a wrap: o + 0xFF + 1
                // comes back to o, hence <= instead of <.
                if (c ? n <= o : n < o) f |= Z80_FLAG_C;
                if ((x ^ o ^ 0x80) & (x ^ n) & 0x80) f |= Z80_FLAG_PV;
                flags_add[c][o][n] = f;

                x = (o - n - c) & 0xFF;  // the subtrahend
                f = sz | Z80_FLAG_N;
                if (c ? (n & 0x0F) >= (o & 0x0F) : (n & 0x0F) > (o & 0x0F)) f |= Z80_FLAG_H;
                if (c ? n >= o : n > o) f |= Z80_FLAG_C;
                // Overflow needs operands of different sign and a result whose sign differs from
                // the old value: 0x80 - 1 = 0x7F sets it.
                if ((x ^ o) & (o ^ n) & 0x80) f |= Z80_FLAG_PV;
                flags_sub[c][o][n] = f;
            }
        }
    }
    for (int n = 0; n < 256; n++) {
        uint8_t sz = (uint8_t)((n & (Z80_FLAG_S | Z80_FLAG_Y | Z80_FLAG_X)) | (n == 0 ? Z80_FLAG_Z : 0));
        int bits = 0;
        for (int b = 0; b < 8; b++) bits += (n >> b) & 1;
        flags_sz[n] = sz;
        flags_sz_bit[n] = n == 0 ? (uint8_t)(sz | Z80_FLAG_PV) : sz;
        flags_szp[n] = (bits & 1) ? sz : (uint8_t)(sz | Z80_FLAG_PV);
        // C is absent here and in flags_dec because INC and DEC preserve it; the user of these
        // tables must merge the old carry. Only 0x7F + 1 gives 0x80, so the result alone shows
        // overflow.
        flags_inc[n] = (uint8_t)(sz | ((n & 0x0F) == 0 ? Z80_FLAG_H : 0) | (n == 0x80 ? Z80_FLAG_PV : 0));
        flags_dec[n] =
            (uint8_t)(sz | Z80_FLAG_N | ((n & 0x0F) == 0x0F ? Z80_FLAG_H : 0) | (n == 0x7F ? Z80_FLAG_PV : 0));
    }
}

void z80_core_init(void *context, Z80IrqAck irq_ack)
{
    z80_build_flag_tables();
    memset(&z80_state, 0, sizeof z80_state);
    z80_state.af = 0x0040;
    z80_state.context = context;
    z80_state.irq_ack = irq_ack;
    z80_cycle_tables_install();
}

// SP, the general pairs, the cycle counter, both input lines and the host links survive a reset.
void z80_core_reset(void)
{
    z80_state.pc = 0;
    z80_state.wz = 0;
    z80_state.i = 0;
    z80_state.r = 0;
    z80_state.r2 = 0;
    z80_state.iff1 = z80_state.iff2 = 0;
    z80_state.halt = 0;
    z80_state.im = 0;
    z80_state.after_ei = 0;
}

void z80_set_irq_line(uint8_t level) { z80_state.irq_line = level; }

// PC stays on the HALT opcode while halted. Stepping past it before the push makes a HALT at
// 0x1234 return to 0x1235 instead of halting again.
static void z80_leave_halt(void)
{
    if (z80_state.halt) {
        z80_state.pc = (z80_state.pc + 1) & 0xFFFF;
        z80_state.halt = 0;
    }
}

// Accepts unconditionally: iff1, after_ei and the line level are not looked at here, so the caller
// must have tested them.
void z80_take_interrupt(void)
{
    Z80State &s = z80_state;
    z80_leave_halt();
    s.iff1 = s.iff2 = 0;
    if (s.im == 1) {
        z80_push(s.pc);
        s.pc = s.wz = 0x0038;
        s.cycles += cycles_op[0xFF] + cycles_ex[0xFF];
        return;
    }
    // Mode 1 has returned by now and never calls the acknowledge callback. Without a callback all
    // bits read 1, which in mode 0 ends in the default case with target 0x38.
    uint32_t v = s.irq_ack ? s.irq_ack(0) : 0xFFFFFFFFu;
    if (s.im == 2) {
        z80_push(s.pc);
        s.pc = s.wz = z80_read16(((uint32_t)s.i << 8) | (v & 0xFF));
        s.cycles += cycles_op[0xCD] + cycles_ex[0xFF];
        return;
    }
    // Mode 0: the acknowledge value carries the instruction on the data bus.
    switch ((v >> 16) & 0xFF) {
    case 0xC3:
        s.pc = s.wz = v & 0xFFFF;
        s.cycles += cycles_op[0xC3] + cycles_ex[0xFF];
        break;
    case 0xCD:
        z80_push(s.pc);
        s.pc = s.wz = v & 0xFFFF;
        s.cycles += cycles_op[0xCD] + cycles_ex[0xFF];
        break;
    default:
        z80_push(s.pc);
        s.pc = s.wz = v & 0x38;
        s.cycles += cycles_op[0xFF] + cycles_ex[0xFF];
        break;
    }
}

// Edge triggered: only a change from zero to nonzero is taken, so the line must drop before
// another NMI. iff2 is left alone, letting RETN restore the earlier interrupt enable.
void z80_set_nmi_line(uint8_t level)
{
    Z80State &s = z80_state;
    if (s.nmi_line == 0 && level != 0) {
        z80_leave_halt();
        s.sp = (s.sp - 2) & 0xFFFF;
        s.iff1 = 0;
        z80_write16(s.sp, s.pc);
        s.cycles += 11 * Z80_MCLOCKS_PER_TSTATE;
        s.pc = s.wz = 0x0066;
    }
    s.nmi_line = level;
}

uint32_t z80_state_size(void) { return Z80_STATE_SIZE; }

// The block in stored order; the context and callback slots hold host addresses and
// are stored as zeros.
static uint32_t Z80State::*const kStatePairs[13] = {
    &Z80State::pc, &Z80State::sp, &Z80State::af,  &Z80State::bc,  &Z80State::de,  &Z80State::hl, &Z80State::ix,
    &Z80State::iy, &Z80State::wz, &Z80State::af2, &Z80State::bc2, &Z80State::de2, &Z80State::hl2};

// The order of these calls is the stored format; moving or adding a field makes existing blocks
// load wrongly.
static void z80_state_fields(StateIO &io, Z80State &s)
{
    for (uint32_t Z80State::*pair : kStatePairs) state_le32(io, s.*pair);
    uint8_t *bytes[12] = {&s.r, &s.r2,       &s.iff1,      &s.iff2,     &s.halt,     &s.im,
                          &s.i, &s.nmi_line, &s.reserved0, &s.irq_line, &s.after_ei, &s.reserved1};
    for (uint8_t *byte : bytes) state_u8(io, *byte);
    state_le32(io, s.cycles);
    state_le32(io, s.reserved2);
    state_zeros(io, 16);
}

uint32_t z80_save_state(uint8_t *buffer)
{
    StateIO io = state_writer(buffer);
    z80_state_fields(io, z80_state);
    return io.pos;
}

// A null or short buffer returns 0 with the record unchanged. The current context and callback
// stay in place, since the field list skips over their slots.
uint32_t z80_load_state(const uint8_t *buffer, uint32_t length)
{
    if (!buffer || length < Z80_STATE_SIZE) return 0;
    Z80State &s = z80_state;
    StateIO io = state_reader(buffer);
    z80_state_fields(io, s);
    // A pair beyond 16 bits would index past the page table.
    for (uint32_t Z80State::*pair : kStatePairs) s.*pair &= 0xFFFF;
    // Register reads OR r2 in whole, so any other bit would leak into R's low seven.
    s.r2 &= 0x80;
    s.iff1 = s.iff1 != 0;
    s.iff2 = s.iff2 != 0;
    s.halt = s.halt != 0;
    s.after_ei = s.after_ei != 0;
    s.reserved0 = s.reserved1 = 0;
    s.reserved2 = 0;
    return io.pos;
}

uint32_t z80_read_register(int index)
{
    const Z80State &s = z80_state;
    switch (index) {
    case Z80_REG_PC: return s.pc;
    case Z80_REG_SP: return s.sp;
    case Z80_REG_AF: return s.af;
    case Z80_REG_BC: return s.bc;
    case Z80_REG_DE: return s.de;
    case Z80_REG_HL: return s.hl;
    case Z80_REG_IX: return s.ix;
    case Z80_REG_IY: return s.iy;
    case Z80_REG_WZ: return s.wz;
    case Z80_REG_AF2: return s.af2;
    case Z80_REG_BC2: return s.bc2;
    case Z80_REG_DE2: return s.de2;
    case Z80_REG_HL2: return s.hl2;
    case Z80_REG_I: return s.i;
    // The counter's own bit 7 is dropped: r = 0x80 with r2 = 0 reads as 0x00.
    case Z80_REG_R: return (uint32_t)((s.r & 0x7F) | s.r2);
    case Z80_REG_IM: return s.im;
    case Z80_REG_IFF1: return s.iff1;
    case Z80_REG_IFF2: return s.iff2;
    case Z80_REG_HALT: return s.halt;
    default: return 0;
    }
}

void z80_write_register(int index, uint32_t value)
{
    Z80State &s = z80_state;
    uint32_t w = value & 0xFFFF;
    switch (index) {
    case Z80_REG_PC: s.pc = w; break;
    case Z80_REG_SP: s.sp = w; break;
    case Z80_REG_AF: s.af = w; break;
    case Z80_REG_BC: s.bc = w; break;
    case Z80_REG_DE: s.de = w; break;
    case Z80_REG_HL: s.hl = w; break;
    case Z80_REG_IX: s.ix = w; break;
    case Z80_REG_IY: s.iy = w; break;
    case Z80_REG_WZ: s.wz = w; break;
    case Z80_REG_AF2: s.af2 = w; break;
    case Z80_REG_BC2: s.bc2 = w; break;
    case Z80_REG_DE2: s.de2 = w; break;
    case Z80_REG_HL2: s.hl2 = w; break;
    case Z80_REG_I: s.i = (uint8_t)value; break;
    case Z80_REG_R:
        s.r = (uint8_t)value;
        s.r2 = (uint8_t)(value & 0x80);
        break;
    case Z80_REG_IM: s.im = (uint8_t)(value <= 2 ? value : 0); break;
    case Z80_REG_IFF1: s.iff1 = value != 0; break;
    case Z80_REG_IFF2: s.iff2 = value != 0; break;
    case Z80_REG_HALT: s.halt = value != 0; break;
    default: break;
    }
}

// Until the links are put back, mode 0 and mode 2 interrupts see the all-ones vector.
Z80HostLinks z80_host_links_take(void)
{
    Z80HostLinks links = {z80_state.context, z80_state.irq_ack};
    z80_state.context = nullptr;
    z80_state.irq_ack = nullptr;
    return links;
}

void z80_host_links_put(Z80HostLinks links)
{
    z80_state.context = links.context;
    z80_state.irq_ack = links.irq_ack;
}
