// The I/O chip's registers, its port protocol timing and the controller devices.
#include "io_chip.h"

#include <cstdlib>
#include <cstring>

#include "draw.h"
#include "fm68k.h"
#include "lumo.h"
#include "lumo_bytes.h"
#include "vdp.h"

// Answers the game's accesses to the controller ports by combining three things: the lines the
// console drives, a phase counter per port, and timers compared with the 68000's present. Writes
// to a data port move the phase according to the device's protocol, and reads pass the resulting
// lines to the reader installed by LumoSetInputDevice. Pads come from latched_pads, which the
// frame loop refreshes once a frame, while the pointer positions are latched by LumoPortUpdate or
// by the mouse reader itself. The light guns also act through LumoPortTrigger, and the pack and
// unpack functions carry the registers, phases, timers and latched input through a save state.
int port_type[3] = {PORT_PAD_3BTN, PORT_PAD_3BTN, PORT_NONE};
PortReader port_readers[3] = {read_pad_3btn, read_pad_3btn, read_nothing};
int port_lightgun;
int port_xe1ap;
int32_t padTHTimeout[3];
int32_t padTHLatency[3];
int32_t padTLLatency[3];

namespace {

enum : uint32_t {
    NO_TIMEOUT = 0x70000000,     // far enough never to come within a frame
    TH_RELEASE_LOW = 25,         // a released TH line reads low this long
    MOUSE_TL_ANSWER = 100,       // the mouse answers a TR change in its protocol
    MOUSE_TL_ANSWER_IDLE = 25,   // ... and one at phase 0
    XE_1AP_CLOCK = 100,          // the XE-1AP moves on one phase this often while read
    CPU_CLOCK = 7670453,         // 68000 cycles a second
    XE_1AP_LINES_DEFAULT = 224,  // before the renderer has set the frame's lines
};

// When the XE-1AP's stick is next pulled toward its centre.
uint32_t recenter_time;

// The 68000's present in the frame.
uint32_t now(void) { return Lumo.m68k_cycles - (uint32_t)LumoCpuFM68k.cycles_left; }

// The signed difference keeps this right when the cycle count wraps: t = 5 is 21 cycles past
// 0xFFFFFFF0. It holds only while the two times are less than 2^31 cycles apart.
bool reached(uint32_t t, int32_t when) { return (int32_t)(t - (uint32_t)when) >= 0; }

int32_t time_at(uint32_t t, uint32_t later) { return (int32_t)(t + later); }

// The console reads the pads active low.
uint32_t pad_bits(int pad) { return ~(uint32_t)LumoIn.latched_pads[pad] & 0xFFFF; }

uint32_t bit(uint32_t v, int n) { return (v >> n) & 1; }

// Port 3 has no phase counter: it stays at 0.
int phase(int port) { return port < 2 ? Lumo.m.th_phase[port] : 0; }

// Port 3 is ignored because th_phase has entries for the first two ports only.
void set_phase(int port, int value)
{
    if (port < 2) Lumo.m.th_phase[port] = (uint8_t)value;
}

// b is active low. With TH low, A and Start move from bits 6-7 to bits 4-5 and bits 2-3 read 0: A
// alone held gives 0x23.
uint32_t pad_3btn(uint32_t b, uint32_t value)
{
    const uint32_t th = value & IO_TH;
    if (th) return (b & 0x3F) | th;         // Up, Down, Left, Right, B, C
    return (b & 0x03) | ((b >> 2) & 0x30);  // Up, Down, 0, 0, A, Start
}

int lines_of_frame(void) { return rendlines > 0 ? rendlines : (int)XE_1AP_LINES_DEFAULT; }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

uint32_t port_read(int p)
{
    const uint32_t t = now();
    // Bit 7 is no line of the port, so it is treated as driven and reads back from the data
    // register.
    const uint32_t ctl = LumoMem.ioports[IO_REG_CTRL1 + p] | 0x80;
    const uint32_t out = LumoMem.ioports[IO_REG_DATA1 + p] & ctl;
    // An expired phase goes back to 0 and its timer is moved far ahead, so it does not expire
    // again on every read.
    if (p != 2 && reached(t, padTHTimeout[p])) {
        Lumo.m.th_phase[p] = 0;
        padTHTimeout[p] = time_at(t, NO_TIMEOUT);
    }
    uint32_t in = 0x3F;
    // A TH line that was just released reads low until its time comes. Moving the timer up to the
    // present afterwards keeps it from falling 2^31 cycles behind, about 280 seconds, where the
    // comparison would turn round.
    if (reached(t, padTHLatency[p])) {
        padTHLatency[p] = (int32_t)t;
        in = 0x7F;
    }
    const uint32_t bits = port_readers[p](p, (in & ~ctl) | out);
    // Driven lines read back what the console wrote, and the others come from the device. With
    // only TH driven high, a three-button pad holding B reads 0x6F.
    return ((bits & ~ctl) | out) & 0xFF;
}

// Needs the register's old value to find the edges, so io_ports_write calls it before storing.
// Only ports 1 and 2 get here, which keeps the phase index in range.
void data_write(int p, uint32_t v)
{
    const uint32_t t = now();
    const uint32_t old = LumoMem.ioports[IO_REG_DATA1 + p];
    const uint32_t changed = old ^ v;
    const bool th_rises = !(old & IO_TH) && (v & IO_TH);
    if (reached(t, padTHTimeout[p])) Lumo.m.th_phase[p] = 0;
    padTHTimeout[p] = time_at(t, IO_PAD_TIMEOUT);

    uint8_t &ph = Lumo.m.th_phase[p];
    if (port_type[p] == PORT_TEAM_PLAYER) {
        // TH high restarts the sequence; while it is low, each write that changes TH or TR moves
        // on one nibble.
        if (v & IO_TH) ph = 0;
        else if (changed & (IO_TH | IO_TR)) ph++;
    } else if (port_type[0] == PORT_4WAY_PLAY) {
        // Port 2 selects the pad, port 1 counts its TH pulses.
        if (p == 1 && (changed & (IO_TH | IO_TR | IO_TL))) Lumo.m.th_phase[0] = 0;
        else if (p == 0 && th_rises) Lumo.m.th_phase[0]++;
    } else if (port_type[p] == PORT_MOUSE) {
        // Each TR edge is a request, and the reader shows TL inverted until the time set here.
        if (changed & IO_TR) {
            if (ph) {
                ph++;
                padTLLatency[p] = time_at(t, MOUSE_TL_ANSWER);
            } else {
                padTLLatency[p] = time_at(t, MOUSE_TL_ANSWER_IDLE);
            }
        }
        // Handled after TR, so a write that changes both lines ends at phase 1 or 0 whatever TR
        // did.
        if (changed & IO_TH) ph = (v & IO_TH) ? 0 : 1;
    } else if (port_type[p] == PORT_XE_1AP) {
        if (p == 0 && (old & IO_TH) && !(v & IO_TH)) {
            padTLLatency[0] = time_at(t, XE_1AP_CLOCK);
            ph = 0;
        }
    } else if (th_rises) {
        // Pads count rising TH edges; the six-button reader shows its extra buttons at phases 2
        // and 3.
        ph++;
    }
}

void control_write(int p, uint32_t v)
{
    const uint32_t old = LumoMem.ioports[IO_REG_CTRL1 + p];
    // The delay applies only when TH was driven low and becomes an input; a line that was high
    // stays high and needs no time to rise.
    if ((old & IO_TH) && !(v & IO_TH) && !(LumoMem.ioports[IO_REG_DATA1 + p] & IO_TH))
        padTHLatency[p] = time_at(now(), TH_RELEASE_LOW);
}

// A timer equal to the present already counts as reached: the next read of port 1 or 2 starts at
// phase 0, TH reads high and TL has answered.
void start_timers(int p, uint32_t t) { padTHTimeout[p] = padTHLatency[p] = padTLLatency[p] = (int32_t)t; }

// Takes r percent of the distance off and one step more while the distance is at least r, since
// the division rounds toward zero. With r = 10 and centre 160, 200 becomes 195, but 165 stays
// where it is.
int recenter(int pos, int centre, int r)
{
    const int d = pos - centre;
    pos -= r * d / 100;
    if (d >= r) pos -= 1;
    else if (d <= -r) pos += 1;
    return pos;
}

// Offsets of the I/O block.
enum : uint32_t {
    // These offsets are the saved format: 16 registers, phases, delays, 24 bytes of latencies,
    // pads, positions and 12 bytes of time-outs make up the 80 bytes.
    BLOCK_PORTS = 0x00,
    BLOCK_PHASE = 0x10,
    BLOCK_PAD_DELAY = 0x12,
    BLOCK_LATENCY = 0x14,  // TH then TL latency of each port
    BLOCK_PADS = 0x2C,
    BLOCK_POSITIONS = 0x34,
    BLOCK_TIMEOUT = 0x44,
    BLOCK_OLD_SHORT = 68,  // older blocks: no time-outs (72 bytes: only port 1's)
};

// The order is that of the saved block, so it must not change.
int16_t *const block_positions[4] = {&LumoIn.latched_x, &LumoIn.latched_y, &LumoIn.previous_x, &LumoIn.previous_y};

}  // namespace

uint32_t read_pad_3btn(int port, uint32_t value) { return pad_3btn(pad_bits(port), value); }

uint32_t read_pad_6btn(int port, uint32_t value)
{
    const uint32_t b = pad_bits(port);
    const uint32_t th = value & IO_TH;
    switch (phase(port)) {
    case 2:
        // Reached after two TH pulses, once TH is low again; with TH high the pad still answers
        // like a three-button one.
        if (!th) return (b >> 2) & 0x30;  // the low nibble 0 marks the 6-button pad
        break;
    case 3:
        if (th) return ((b >> 8) & 0x0F) | (b & 0x30) | th;  // Z, Y, X, Mode, B, C
        return ((b >> 2) & 0x30) | 0x0F;
    }
    return pad_3btn(b, value);
}

uint32_t read_pad_xe_1ap(int port, uint32_t value)
{
    const uint32_t b = pad_bits(port);
    const int k = phase(port);
    // Positions are scaled to 0-255 and sent as two nibbles in separate phases: x = 160 becomes
    // 127, so phase 5 gives 7 and phase 13 gives 15.
    const uint32_t x = (uint32_t)(LumoIn.latched_x * 255 / 320);
    const uint32_t y = (uint32_t)(LumoIn.latched_y * 255 / lines_of_frame());
    const uint32_t z = (uint32_t)clamp(LumoIn.analog_z + 128, 0, 255);
    uint32_t nibble = 0x0F;
    if (k & 1) {
        switch (k) {
        case 1: nibble = bit(b, 10) << 3 | bit(b, 9) << 2 | bit(b, 7) << 1 | bit(b, 11); break;
        case 3:
            // The bits are active low, so the AND reads as pressed when either of the two buttons
            // is held.
            nibble = (bit(b, 6) & bit(b, 14)) << 3 | (bit(b, 4) & bit(b, 12)) << 2 | bit(b, 5) << 1 | bit(b, 8);
            break;
        case 5: nibble = x >> 4; break;
        case 7: nibble = y >> 4; break;
        case 9:
        case 17: nibble = 0; break;
        case 11: nibble = z >> 4; break;
        case 13: nibble = x; break;
        case 15: nibble = y; break;
        case 19: nibble = z; break;
        case 23: nibble = bit(b, 6) << 3 | bit(b, 4) << 2 | bit(b, 14) << 1 | bit(b, 12); break;
        default: break;  // 21 and above 23
        }
    }
    // Bit 5 is low on the odd phases, which carry data, and bit 4 follows bit 1 of the phase, so
    // the game can follow the sequence.
    const uint32_t result = (nibble & 0x0F) | (value & IO_TH) | ((uint32_t)k & 2) << 3 | ((k & 1) ? 0 : 0x20);
    const uint32_t t = now();
    // The phase moves after the result is built, and by one step at most however long the game
    // waited, so no nibble is skipped.
    if (reached(t, padTLLatency[port])) {
        set_phase(port, k + 1);
        padTLLatency[port] = time_at(t, XE_1AP_CLOCK);
    }
    return result;
}

uint32_t read_pad_mouse(int port, uint32_t value)
{
    const int dx = LumoIn.latched_x - LumoIn.previous_x;
    // Taken the other way round from dx, so upward movement counts as positive.
    const int dy = LumoIn.previous_y - LumoIn.latched_y;
    uint32_t nibble;
    switch (phase(port)) {
    case 0: nibble = 0; break;
    case 1: nibble = 0x0B; break;
    case 2:
        // Phase 2 closes the last report and phase 3 takes the new position, so phases 4 to 9 all
        // describe the same movement. A game that stops before phase 2 gets that movement again
        // next time.
        LumoIn.previous_x = LumoIn.latched_x;
        LumoIn.previous_y = LumoIn.latched_y;
        nibble = 0x0F;
        break;
    case 3:
        LumoIn.latched_x = LumoIn.pointer_x;
        LumoIn.latched_y = LumoIn.pointer_y;
        nibble = 0x0F;
        break;
    case 4:  // signs and overflows
        nibble = (dy < 0 ? 2 : 0) | (dx < 0 ? 1 : 0) | (std::abs(dx) > 255 ? 4 : 0) | (std::abs(dy) > 255 ? 8 : 0);
        break;
    case 5: nibble = (LumoIn.latched_pads[port] >> 4) & 0x0F; break;  // B, C, A, Start
    // Not inverted: the mouse sends its buttons active high, unlike the pads.
    case 6: nibble = (uint32_t)dx >> 4; break;
    // The movement goes out as the low byte of its two's complement, high nibble first: dx = -3
    // gives 15, then 13, with the sign sent in phase 4.
    case 7: nibble = (uint32_t)dx; break;
    case 8: nibble = (uint32_t)dy >> 4; break;
    default: nibble = (uint32_t)dy; break;
    }
    // TL repeats TR as the acknowledgement; it is flipped below until the answer is due.
    uint32_t result = (nibble & 0x0F) | (value & IO_TH) | ((value >> 1) & IO_TL);
    const uint32_t t = now();
    if (reached(t, padTLLatency[port])) padTLLatency[port] = (int32_t)t;
    else result ^= IO_TL;  // the handshake has not answered yet
    return result;
}

uint32_t read_pad_menacer(int port, uint32_t)
{
    // Trigger (B), A, C and Start on bits 0-3, active high.
    const uint32_t w = LumoIn.latched_pads[port];
    // Each mask moves one or two buttons to their places: A alone held, 0x40 in the pad word,
    // gives 0x42.
    return ((w >> 4) & 0x09) | ((w >> 5) & 0x02) | ((w >> 3) & 0x04) | 0x40;
}

uint32_t read_pad_justifier(int port, uint32_t value)
{
    const uint32_t th = value & IO_TH;
    // The trigger and Start show only when none of TH, TR and TL is both high on the port and set
    // in the data register.
    if (value & LumoMem.ioports[IO_REG_DATA1 + port] & 0x70) return 0x30 | th;
    return ((pad_bits(port) >> 6) & 0x03) | 0x30 | th;
}

uint32_t read_pad_team(int port, uint32_t value)
{
    const uint32_t base = (value & IO_TH) | ((value >> 1) & IO_TL);  // TR echoed on TL
    const int k = phase(port);
    if (k == 0) return base | 0x03;
    if (k == 1) return base | 0x0F;
    // Phases 2 to 7 send a nibble of 0. From 8 on, each pad takes two phases, directions first:
    // phase 13 is the second nibble of pad 2, counting from 0.
    if (k < 8 || k > 15) return base;
    const uint32_t b = pad_bits((k - 8) >> 1);
    return base | ((k & 1) ? (b >> 4) & 0x0F : b & 0x0F);
}

uint32_t read_pad_4way(int port, uint32_t value)
{
    // Port 2's TL, TR and TH bits form the pad number: 0x20 in its data register selects pad 2,
    // and numbers above 3 select none.
    const uint32_t s = (LumoMem.ioports[IO_REG_DATA1 + 1] >> 4) & 7;
    if (port != 0 || s > 3) return value & IO_TH;
    return pad_3btn(pad_bits((int)s), value);
}

uint32_t read_nothing(int, uint32_t) { return 0xFF; }

uint32_t io_ports_read(uint32_t address)
{
    const uint32_t r = (address >> 1) & 0xF;
    if (r == IO_REG_VERSION) return Lumo.m.version;
    if (r < IO_REG_CTRL1) return port_read((int)r - IO_REG_DATA1);
    return LumoMem.ioports[r];
}

void io_ports_write(uint32_t address, uint32_t value)
{
    const uint32_t r = (address >> 1) & 0xF;
    const uint32_t v = value & 0xFF;
    if (r == IO_REG_DATA1 || r == IO_REG_DATA1 + 1) data_write((int)(r - IO_REG_DATA1), v);
    else if (r == IO_REG_CTRL1 || r == IO_REG_CTRL1 + 1) control_write((int)(r - IO_REG_CTRL1), v);
    // Stored last, because the handlers above compare the new value with the one still in the
    // register.
    LumoMem.ioports[r] = (uint8_t)v;
}

void LumoSetInputDevice(int port, int kind)
{
    static const PortReader by_kind[] = {read_nothing,       read_pad_3btn,  read_pad_6btn,
                                         read_pad_xe_1ap,    read_pad_mouse, read_pad_menacer,
                                         read_pad_justifier, read_pad_team,  read_pad_4way};
    if (port < 0 || port > 2) return;
    PortReader reader = (kind >= 0 && kind <= PORT_4WAY_PLAY) ? by_kind[kind] : read_nothing;
    // The team player on port 1 uses port 2 as well. The test is made only when port 2 is being
    // set, so port 1 has to be set first.
    if (port == 1 && port_type[0] == PORT_TEAM_PLAYER) reader = read_nothing;
    port_readers[port] = reader;
    const int bit_of_port = 1 << port;
    if (kind == PORT_MENACER || kind == PORT_JUSTIFIER) port_lightgun |= bit_of_port;
    else port_lightgun &= ~bit_of_port;
    if (kind == PORT_XE_1AP) port_xe1ap |= bit_of_port;
    else port_xe1ap &= ~bit_of_port;
    port_type[port] = kind;
    start_timers(port, now());
}

// The phases are not cleared here; the expired time-outs bring them to 0 at the next access to the
// data port.
void io_ports_reset(void)
{
    const uint32_t t = now();
    for (int p = 0; p < 3; p++) start_timers(p, t);
}

void LumoPortUpdate(void)
{
    // With neither device present the positions are left alone, since the mouse reader keeps its
    // own movement in the same fields.
    if (!(port_lightgun | port_xe1ap)) return;
    const int dx = LumoIn.pointer_x - LumoIn.previous_x;
    const int dy = LumoIn.pointer_y - LumoIn.previous_y;
    int x = LumoIn.latched_x + dx;
    int y = LumoIn.latched_y + dy;
    LumoIn.previous_x = LumoIn.pointer_x;
    LumoIn.previous_y = LumoIn.pointer_y;
    const int lines = lines_of_frame();

    const uint32_t t = now();
    if (!port_xe1ap || !LumoIn.recenter_axes || dx || dy) {
        // The delay is in tenths of a second: 5 gives 3835226 cycles. The product is 64 bits wide
        // because it passes 31 bits from a delay of 280. Any movement starts the wait again.
        recenter_time = t + (uint32_t)((int64_t)LumoIn.recenter_delay * CPU_CLOCK / 10);
    } else if (reached(t, (int32_t)recenter_time)) {
        const int r = LumoIn.recenter_percent;
        if (LumoIn.recenter_axes & 1) x = recenter(x, 160, r);
        if (LumoIn.recenter_axes & 2) y = recenter(y, lines / 2, r);
        // The time stays in the past from here on, so the stick is pulled again at every update
        // until the pointer moves.
        recenter_time = t;
    }
    LumoIn.latched_x = (int16_t)clamp(x, 0, 320);
    LumoIn.latched_y = (int16_t)clamp(y, 0, lines);
}

void LumoPortTrigger(void)
{
    if (!port_lightgun) return;
    const int line = Lumo.m.scanline;
    if (line != LumoIn.latched_y + LumoIn.gun_offset_y) return;
    // The interrupt enable of either port's control register will do.
    if (!((LumoMem.ioports[IO_REG_CTRL1] | LumoMem.ioports[IO_REG_CTRL1 + 1]) & IO_CTRL_TH_INT)) return;
    int x = LumoIn.latched_x + LumoIn.gun_offset_x;
    if (port_type[1] == PORT_JUSTIFIER) {
        if (LumoMem.ioports[IO_REG_DATA1 + 1] & (IO_TL | IO_TR)) return;  // neither gun selected
        x += 0x42;
    } else {
        x += 0x88;
    }
    LumoVideoTriggerTH(x, line);
}

uint32_t io_ports_state_size(void) { return IO_PORTS_STATE_SIZE; }

uint32_t io_ports_pack(uint8_t *buffer)
{
    std::memcpy(buffer + BLOCK_PORTS, LumoMem.ioports, sizeof LumoMem.ioports);
    buffer[BLOCK_PHASE] = Lumo.m.th_phase[0];
    buffer[BLOCK_PHASE + 1] = Lumo.m.th_phase[1];
    buffer[BLOCK_PAD_DELAY] = Lumo.m.pad_delay[0];
    buffer[BLOCK_PAD_DELAY + 1] = Lumo.m.pad_delay[1];
    for (int p = 0; p < 3; p++) {
        put32(buffer + BLOCK_LATENCY + 8 * p, (uint32_t)padTHLatency[p]);
        put32(buffer + BLOCK_LATENCY + 8 * p + 4, (uint32_t)padTLLatency[p]);
        put32(buffer + BLOCK_TIMEOUT + 4 * p, (uint32_t)padTHTimeout[p]);
    }
    for (int i = 0; i < 4; i++) {
        put16(buffer + BLOCK_PADS + 2 * i, LumoIn.latched_pads[i]);
        put32(buffer + BLOCK_POSITIONS + 4 * i, (uint32_t)(int32_t)*block_positions[i]);
    }
    return IO_PORTS_STATE_SIZE;
}

uint32_t io_ports_unpack(const uint8_t *buffer, uint32_t length)
{
    // Checked before anything is changed, so a refused block leaves the state as it was.
    if (!buffer || length < sizeof LumoMem.ioports) return 0;
    if (length > IO_PORTS_STATE_SIZE) length = IO_PORTS_STATE_SIZE;
    // Fields the block does not hold whole keep their values; timers it lacks start now.
    auto holds = [length](uint32_t offset, uint32_t size) { return offset + size <= length; };
    const uint32_t t = now();
    std::memcpy(LumoMem.ioports, buffer + BLOCK_PORTS, sizeof LumoMem.ioports);
    if (holds(BLOCK_PHASE, 2)) {
        Lumo.m.th_phase[0] = buffer[BLOCK_PHASE];
        Lumo.m.th_phase[1] = buffer[BLOCK_PHASE + 1];
    }
    if (holds(BLOCK_PAD_DELAY, 2)) {
        Lumo.m.pad_delay[0] = buffer[BLOCK_PAD_DELAY];
        Lumo.m.pad_delay[1] = buffer[BLOCK_PAD_DELAY + 1];
    }
    for (int p = 0; p < 3; p++) {
        const uint32_t th = BLOCK_LATENCY + 8 * p, tl = th + 4;
        padTHLatency[p] = holds(th, 4) ? (int32_t)get32(buffer + th) : (int32_t)t;
        padTLLatency[p] = holds(tl, 4) ? (int32_t)get32(buffer + tl) : (int32_t)t;
    }
    for (int i = 0; i < 4; i++) {
        if (holds(BLOCK_PADS + 2 * i, 2)) LumoIn.latched_pads[i] = (uint16_t)get16(buffer + BLOCK_PADS + 2 * i);
        if (holds(BLOCK_POSITIONS + 4 * i, 4)) *block_positions[i] = (int16_t)get16(buffer + BLOCK_POSITIONS + 4 * i);
    }
    // Older blocks counted the time-outs in lines: rebuild what they lack from those.
    for (int p = 0; p < 3; p++) {
        const uint32_t at = BLOCK_TIMEOUT + 4 * p;
        if (holds(at, 4)) {
            padTHTimeout[p] = (int32_t)get32(buffer + at);
            continue;
        }
        const int delay_of = (length <= BLOCK_OLD_SHORT && p == 2) ? 1 : p;
        // One line is 488 cycles and the time-out 25 lines, so a stored count of 25 expires now,
        // 30 expires 2440 cycles from now, and a smaller count has already expired.
        padTHTimeout[p] = time_at(t, Lumo.m.pad_delay[delay_of] * 488u - IO_PAD_TIMEOUT);
    }
    return length;
}
