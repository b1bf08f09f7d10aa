// The I/O chip: version, data, control and serial registers of the Mega Drive family,
// and the 8-bit consoles' I/O control, memory control, pad and Game Gear ports.
#include "io_chip.h"

#include <cstring>

#include "cartridge/sms_mappers.h"
#include "config.h"
#include "cpu_z80/z80.h"
#include "machine.h"
#include "sound_chips/sn76489.h"
#include "vdp.h"

// Keeps sixteen register bytes that the Mega Drive family and the 8-bit consoles lay out
// differently, and turns CPU accesses into reads and writes of the devices behind io_ports.
// io_wire_ports has to run before a device can answer; io_reset fills the bytes for the console
// model. After that io_read and io_write serve the Mega Drive layout, while the io_port and
// gg_port functions serve the 8-bit one.
uint8_t io_registers[16];
IoPort io_ports[3];

uint8_t io_gg_stereo(void) { return io_registers[6]; }

enum : uint8_t {
    IO_GG_STEREO = 6,
    IO_PAD_DD_BITS = 13,
    IO_MEMORY_CONTROL = 14,
    IO_CONTROL = 15,
};

static uint32_t port_read(int port, uint32_t reg)
{
    const IoPort &p = io_ports[port];
    return p.read ? (p.read(reg) & 0xFF) : 0x7F;
}

// A set mask bit is a pin the console drives: io_write passes the control register here, and
// io_read treats its set bits as outputs too.
static void port_write(int port, uint32_t data, uint32_t mask)
{
    const IoPort &p = io_ports[port];
    if (p.write) p.write(data & 0xFF, mask & 0xFF);
}

void io_wire_ports(void)
{
    input_assign_devices();
    io_ports[0] = input_port_handlers(0, input_state.system[0]);
    io_ports[1] = input_port_handlers(1, input_state.system[1]);
    // With null handlers port C reads 0x7F and drops its writes.
    io_ports[2] = IoPort{nullptr, nullptr};
}

// The version register follows the machine: its region and, on the Mega Drive family,
// whether a Mega CD is attached (bit 5 clear).
static uint8_t version_register(void)
{
    if (model_is_md_family(console_model)) return (uint8_t)(region_bits | (console_model == MODEL_MEGA_CD ? 0 : 0x20));
    return (uint8_t)((region_bits >> 1) | 0x80);
}

static void io_reset_md(void)
{
    static const uint8_t serial_reset[9] = {0xFF, 0, 0, 0xFF, 0, 0, 0xFB, 0, 0};
    io_registers[0] = version_register();
    for (int n = 1; n <= 6; n++) io_registers[n] = 0;
    for (int n = 0; n < 9; n++) io_registers[7 + n] = serial_reset[n];
}

static void io_reset_8bit(void)
{
    static const uint8_t gg_reset[6] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
    for (int n = 0; n < 16; n++) io_registers[n] = 0;
    io_registers[0] = version_register();
    for (int n = 0; n < 6; n++) io_registers[1 + n] = gg_reset[n];
    // io_port_read supplies bits 4 and 5 of the odd port from here, so bit 5 reads 0 on MODEL_PBC.
    io_registers[IO_PAD_DD_BITS] = console_model == MODEL_PBC ? 0x10 : 0x30;
    uint8_t memory = 0;
    if (model_is_sms_or_gg(console_model)) {
        const uint8_t bios = model_is_game_gear(console_model) ? BIOS_GAME_GEAR : BIOS_MASTER_SYSTEM;
        const bool bios_first = (core_config.bios & 1) && (bios_state & bios);
        memory = bios_first ? 0xE0 : 0xA8;
    }
    io_registers[IO_MEMORY_CONTROL] = memory;
    const bool early = console_model < MODEL_SMS;  // SG-1000 family and Mark III
    // 0xF5 has bits 1 and 3 clear, so io_port_read takes bits 6 and 7 of the odd port from control
    // bits 5 and 7, both 1.
    io_registers[IO_CONTROL] = early ? 0xF5 : 0xFF;
}

void io_reset(void)
{
    if (model_is_md_family(console_model)) io_reset_md();
    else io_reset_8bit();
    input_reset_devices();
}

uint32_t io_state_size(void) { return sizeof io_registers; }

uint32_t io_save_state(uint8_t *buffer)
{
    std::memcpy(buffer, io_registers, sizeof io_registers);
    return sizeof io_registers;
}

uint32_t io_load_state(const uint8_t *buffer, uint32_t length)
{
    if (!buffer || length < sizeof io_registers) return 0;
    std::memcpy(io_registers, buffer, sizeof io_registers);
    // A state of another region or of the console without its Mega CD does not
    // change the machine's own version register.
    io_registers[0] = version_register();
    return sizeof io_registers;
}

uint32_t io_read(uint32_t reg)
{
    reg &= 0x0F;
    if (reg >= 1 && reg <= 3) {
        // Control bits set to 1 return the latched data, clear ones the device, and bit 7 is
        // forced to the latch. With control 0x40, data 0x40 and device 0x3F, c is 0xC0 and the
        // result 0x7F.
        const uint32_t c = io_registers[reg + 3] | 0x80u;
        const uint32_t dev = port_read((int)reg - 1, reg);
        return ((io_registers[reg] & c) | (dev & ~c)) & 0xFF;
    }
    return io_registers[reg];
}

void io_write(uint32_t reg, uint32_t data)
{
    reg &= 0x0F;
    data &= 0xFF;
    switch (reg) {
    case 0:
    case 8:
    case 11:
    case 14: return;
    case 1:
    case 2:
    case 3:
        io_registers[reg] = (uint8_t)data;
        port_write((int)reg - 1, data, io_registers[reg + 3]);
        return;
    case 4:
    case 5:
    case 6:
        // Only a changed direction reaches the device, which then gets the latched data again
        // under the new mask.
        if (io_registers[reg] == data) return;
        io_registers[reg] = (uint8_t)data;
        port_write((int)reg - 4, io_registers[reg - 3], data);
        return;
    case 9:
    case 12:
    case 15: io_registers[reg] = (uint8_t)(data & 0xF8); return;
    default: io_registers[reg] = (uint8_t)data; return;
    }
}

uint32_t io_port_read(uint32_t port)
{
    const uint32_t ctl = io_registers[IO_CONTROL];
    const uint32_t a = port_read(0, 1);
    const uint32_t b = port_read(1, 2);
    uint32_t v;
    if ((port & 1) == 0) {
        v = (a & 0x3F) | ((b & 0x03) << 6);
        // A clear direction bit makes the pin an output, so its level from the control's high half
        // replaces the device's.
        if (!(ctl & 0x01)) v = (v & ~0x20u) | ((ctl >> 4) & 1) << 5;
    } else {
        v = ((b >> 2) & 0x0F) | (io_registers[IO_PAD_DD_BITS] & 0x30) | (a & 0x40) | ((b & 0x40) << 1);
        if (!(ctl & 0x08)) v = (v & ~0x80u) | (ctl & 0x80);
        if (!(ctl & 0x02)) v = (v & ~0x40u) | ((ctl >> 5) & 1) << 6;
        if (!(ctl & 0x04)) v = (v & ~0x08u) | ((ctl >> 6) & 1) << 3;
    }
    return v & 0xFF;
}

void io_port_control_write(uint32_t port, uint32_t data, uint32_t time)
{
    data &= 0xFF;
    if (port == 0) {
        io_registers[IO_MEMORY_CONTROL] = (uint8_t)data;
        // The register keeps the byte as written, the cartridge code gets its complement: 0xA8
        // arrives as 0x57.
        eightbit_cart_memory_control((uint8_t)~data);
        return;
    }
    // Direction bits are 0 for output here, the reverse of the Mega Drive mask, hence the
    // inversion. Data 0x20 gives port A level 0x40 and mask 0x60.
    port_write(0, (data << 1) & 0x60, (~data << 5) & 0x60);
    port_write(1, (data >> 1) & 0x60, (~data << 3) & 0x60);
    // Compared with the old control byte, so this must precede the store below. Going from 0x0F to
    // 0x2F gives 0x20 and latches; bit 16 keeps the latch non-zero even for a table value of 0.
    const uint32_t rising = data & ~(uint32_t)io_registers[IO_CONTROL] & 0xA0;
    if (rising && vdp.hcount_table) vdp.hv_latch = vdp.hcount_table[time % MCLOCKS_PER_LINE] | 0x10000u;
    io_registers[IO_CONTROL] = (uint8_t)(region_bits == REGION_JAPAN ? (data & 0x0F) : data);
}

uint32_t gg_port_read(uint32_t port)
{
    if (console_model != MODEL_GAME_GEAR) return 0xFF;
    switch (port) {
    // Start is active low in bit 7.
    case 0: return (input_state.pad[0] & PAD_START) ? (io_registers[0] & 0x7Fu) : io_registers[0];
    case 1: return (io_registers[2] & 0x7Fu) | io_registers[1];
    case 2:
    case 3:
    case 4:
    case 5: return io_registers[port];
    default: return 0xFF;
    }
}

void gg_port_write(uint32_t port, uint32_t data)
{
    if (console_model != MODEL_GAME_GEAR) return;
    data &= 0xFF;
    switch (port) {
    case 1:
    case 2:
    case 3: io_registers[port] = (uint8_t)data; break;
    case 5: io_registers[5] = (uint8_t)(data & 0xF8); break;
    case IO_GG_STEREO:
        io_registers[IO_GG_STEREO] = (uint8_t)data;
        sn76489_configure(z80_state.cycles, core_config.psg_preamp, (uint8_t)data);
        break;
    default: break;
    }
}
