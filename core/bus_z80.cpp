// Z80 memory and port handlers: the Mega Drive's sound-CPU map with its bank window
// into the 68000's address space, and the port decode of every 8-bit model.
#include "bus.h"

#include "bus_vdp.h"
#include "cartridge/md_cart.h"
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "io_chip.h"
#include "machine.h"
#include "sound_chips/sn76489.h"
#include "sound_chips/soundchips.h"
#include "vdp.h"

namespace {

uint32_t now(void) { return z80_state.cycles; }

uint8_t fm_status(uint32_t time, uint32_t address) { return fm_read ? (uint8_t)fm_read(time, address) : 0xFF; }

void fm_data(uint32_t time, uint32_t address, uint32_t data) { soundchips_fm_write(time, address, data & 0xFF); }

bool fm_unit_present(void) { return (core_config.ym2413_mode & 1) != 0; }

bool io_chip_disabled(void) { return (io_registers[14] & 4) != 0; }

// One byte of a 68000 bank without a window handler (host-order words).
uint8_t bank_byte(uint32_t address)
{
    const uint16_t *base = cpu68k_main_state.memory_map[(address >> 16) & 0xFF].base;
    if (!base) return 0xFF;
    return (uint8_t)byte_of(base[(address & 0xFFFF) >> 1], address);
}

void bank_store(uint32_t address, uint8_t data)
{
    uint16_t *base = cpu68k_main_state.memory_map[(address >> 16) & 0xFF].base;
    if (!base) return;
    uint16_t &w = base[(address & 0xFFFF) >> 1];
    w = (address & 1) ? (uint16_t)((w & 0xFF00) | data) : (uint16_t)((w & 0x00FF) | (data << 8));
}

// The 8-bit consoles' open bus: the first Master System shows the last byte of the IN
// instruction; every other model reads 0xFF.
uint8_t open_bus_8bit(void)
{
    if (console_model != MODEL_SMS) return 0xFF;
    uint32_t a = (z80_state.pc - 1) & 0xFFFF;
    const uint8_t *page = z80_bus.read_pages[a >> 10];
    return page ? page[a & 0x3FF] : 0xFF;
}

uint8_t hv_counter_byte(uint32_t port, uint32_t time)
{
    uint32_t hv = vdp_read_hv_counter(time);
    return (port & 1) ? (uint8_t)hv : (uint8_t)(hv >> 8);
}

uint8_t vdp_port_read(uint32_t port)
{
    if (port & 1) return (uint8_t)vdp_read_status_z80(now());
    return (uint8_t)vdp.read_data_z80();
}

// $80-$BF writes: data on even ports, control on odd ones through the model's routine.
void vdp_port_write(uint32_t port, uint8_t data, void (*control)(uint32_t))
{
    if (port & 1) control(data);
    else vdp.write_data_z80(data);
}

bool is_pad_port(uint32_t port) { return port == 0xC0 || port == 0xC1 || port == 0xDC || port == 0xDD; }

// The models after the SG-1000 decode their ports by address bits 7 and 6: $40-$7F read
// the V and H counters and write the PSG, $80-$BF reach the video chip. What answers in
// $00-$3F (Low) and $C0-$FF (High) is the model's own.
typedef uint8_t (*PortRead)(uint32_t port);
typedef void (*PortWrite)(uint32_t port, uint8_t data);

template <PortRead Low, PortRead High> inline uint8_t read_port_8bit(uint32_t port, uint32_t counter_time)
{
    port &= 0xFF;
    switch (port & 0xC0) {
    case 0x00: return Low(port);
    case 0x40: return hv_counter_byte(port, counter_time);
    case 0x80: return vdp_port_read(port);
    default: return High(port);
    }
}

template <PortWrite Low, PortWrite High>
inline void write_port_8bit(uint32_t port, uint8_t data, void (*control)(uint32_t))
{
    port &= 0xFF;
    switch (port & 0xC0) {
    case 0x00: Low(port, data); return;
    case 0x40: bus_psg_write(now(), data); return;
    case 0x80: vdp_port_write(port, data, control); return;
    default: High(port, data); return;
    }
}

uint8_t port_open_bus(uint32_t) { return open_bus_8bit(); }
void port_ignore(uint32_t, uint8_t) {}

void psg_switch(bool on) { sn76489_configure(now(), core_config.psg_preamp, on ? 0xFF : 0x00); }

}  // namespace

void bus_lockup_z80(void)
{
    if (core_config.no_lock_ups) return;
    z80_state.cycles = 0xFFFFFFFFu;
    z80_bus_state = 0;
}

void z80_window_wait(void)
{
    // A DMA from the 68000's bus holds the bus: the Z80 waits for its end.
    if (z80_state.cycles < vdp.dma_end_cycle && vdp.dma_kind < 2) {
        z80_state.cycles = vdp.dma_end_cycle + 45;
        if (vdp.dma_remaining) z80_bus_state |= Z80_DMA_WAIT;
        return;
    }
    z80_state.cycles += 45;
}

// Bank-window handlers ------------------------------------------------------------------

uint32_t zbank_read_lockup(uint32_t address)
{
    bus_lockup_z80();
    return 0xFF;
}

void zbank_write_lockup(uint32_t address, uint32_t data) { bus_lockup_z80(); }

uint32_t zbank_read_ctrl_io(uint32_t address)
{
    CtrlIoPage page = ctrl_io_page(address, true);
    if (page == CTRL_IO_LOCKUP) {
        bus_lockup_z80();
        return 0xFF;
    }
    if (page == CTRL_IO_BOOT_ROM) return (address & 1) ? (boot_rom_status() | 0xFE) & 0xFF : 0xFF;
    int value = ctrl_io_read8(page, address);
    return value >= 0 ? (uint32_t)value : 0xFF;
}

void zbank_write_ctrl_io(uint32_t address, uint32_t data)
{
    CtrlIoPage page = ctrl_io_page(address, true);
    if (page == CTRL_IO_LOCKUP) bus_lockup_z80();
    else ctrl_io_write8(page, address, data, now());
}

namespace {

// The Z80's side of the video chip's ports, through its bank window: undriven lines
// read 1.
struct Z80WindowSide {
    static uint32_t time(void) { return now(); }
    static uint32_t open_byte(uint32_t) { return 0xFF; }
    static void lockup(void) { bus_lockup_z80(); }
};

}  // namespace

uint32_t zbank_read_vdp(uint32_t address) { return vdp_bus_read8<Z80WindowSide>(address); }

void zbank_write_vdp(uint32_t address, uint32_t data) { vdp_bus_write8<Z80WindowSide>(address, data); }

// Mega Drive sound-CPU map ------------------------------------------------------------------

uint8_t z80_md_read_memory(uint32_t address)
{
    address &= 0xFFFF;
    switch (address >> 13) {
    case 0:
    case 1: return z80_ram[address & 0x1FFF];
    case 2: return fm_status(now(), address & 3);
    case 3:
        if ((address >> 8) == 0x7F) {
            z80_window_wait();
            return (uint8_t)zbank_read_vdp(address);
        }
        return 0xFF;
    default: {
        z80_window_wait();
        uint32_t a = (z80_bank | (address & 0x7FFF)) & 0xFFFFFF;
        const Z80BankHandler &h = z80_bank_map[a >> 16];
        return h.read ? (uint8_t)h.read(a) : bank_byte(a);
    }
    }
}

void z80_md_write_memory(uint32_t address, uint8_t data)
{
    address &= 0xFFFF;
    switch (address >> 13) {
    case 0:
    case 1: z80_ram[address & 0x1FFF] = data; return;
    case 2: fm_data(now(), address & 3, data); return;
    case 3:
        if ((address >> 8) == 0x7F) {
            z80_window_wait();
            zbank_write_vdp(address, data);
        } else if ((address >> 8) == 0x60) {
            z80_bank_write(data & 1);
        }
        return;
    default: {
        z80_window_wait();
        uint32_t a = (z80_bank | (address & 0x7FFF)) & 0xFFFFFF;
        const Z80BankHandler &h = z80_bank_map[a >> 16];
        if (h.write) h.write(a, data);
        else bank_store(a, data);
        return;
    }
    }
}

uint8_t z80_md_read_port(uint32_t port) { return 0xFF; }
void z80_md_write_port(uint32_t port, uint8_t data) {}

// SG-1000 ---------------------------------------------------------------------------------

uint8_t z80_sg_read_port(uint32_t port)
{
    port &= 0xFF;
    switch (port & 0xC1) {
    case 0x80:
    case 0x81: return vdp_port_read(port);
    case 0xC0:
    case 0xC1: return (uint8_t)io_port_read(port & 1);
    default: return open_bus_8bit();
    }
}

void z80_sg_write_port(uint32_t port, uint8_t data)
{
    port &= 0xFF;
    switch (port & 0xC1) {
    case 0x40:
    case 0x41:
        bus_psg_write(now(), data);
        // The discrete PSG holds the bus for 32 T-states.
        z80_state.cycles += 32 * Z80_MCLOCKS_PER_TSTATE;
        return;
    case 0x80:
    case 0x81: vdp_port_write(port, data, vdp_write_control_tms); return;
    default: return;
    }
}

// Mark III ------------------------------------------------------------------------------

namespace {

uint8_t m3_read_high(uint32_t port)
{
    if (fm_unit_present() && !(port & 4)) return fm_status(now(), port);
    return (uint8_t)io_port_read(port & 1);
}

void m3_write_high(uint32_t port, uint8_t data)
{
    if (!fm_unit_present() || (port & 4)) return;
    fm_data(now(), port, data);
    // Audio control: bit 0 set hands the output to the FM unit alone.
    if (port & 2) psg_switch(!(data & 1));
}

}  // namespace

uint8_t z80_m3_read_port(uint32_t port) { return read_port_8bit<port_open_bus, m3_read_high>(port, now()); }

void z80_m3_write_port(uint32_t port, uint8_t data)
{
    write_port_8bit<port_ignore, m3_write_high>(port, data, vdp_write_control_sms);
}

// Master System -------------------------------------------------------------------------

namespace {

uint8_t sms_read_high(uint32_t port)
{
    if (region_bits == REGION_JAPAN) {
        if (port == 0xF2) return io_registers[6] & 3;
        if (is_pad_port(port) && !io_chip_disabled()) return (uint8_t)io_port_read(port & 1);
        return open_bus_8bit();
    } else {
        uint8_t v = 0xFF;
        if (!(port & 4) && fm_unit_present()) v = fm_status(now(), port);
        if (io_chip_disabled()) return v;
        return v & (uint8_t)io_port_read(port & 1);
    }
}

void sms_write_low(uint32_t port, uint8_t data)
{
    // The Japanese console decodes the I/O ports fully.
    if (region_bits == REGION_JAPAN && port != 0x3E && port != 0x3F) return;
    io_port_control_write(port & 1, data, now() + 530);
}

void sms_write_high(uint32_t port, uint8_t data)
{
    if (!fm_unit_present()) return;
    if (region_bits != REGION_JAPAN) {
        if (!(port & 4)) fm_data(now(), port, data);
        return;
    }
    if (port == 0xF0 || port == 0xF1) {
        fm_data(now(), port, data);
    } else if (port == 0xF2) {
        // FM control: values 1 and 2 mute the PSG, 0 and 3 keep it.
        uint32_t mode = data & 3;
        psg_switch(mode == 0 || mode == 3);
        fm_data(now(), 2, data);
        io_registers[6] = data;
    }
}

}  // namespace

uint8_t z80_sms_read_port(uint32_t port) { return read_port_8bit<port_open_bus, sms_read_high>(port, now()); }

void z80_sms_write_port(uint32_t port, uint8_t data)
{
    write_port_8bit<sms_write_low, sms_write_high>(port, data, vdp_write_control_sms);
}

// Game Gear -------------------------------------------------------------------------------

namespace {

uint8_t gg_read_low(uint32_t port)
{
    if (console_model == MODEL_GAME_GEAR && port <= 0x06) return (uint8_t)gg_port_read(port);
    return 0xFF;
}

uint8_t gg_read_high(uint32_t port)
{
    if (is_pad_port(port)) return (uint8_t)io_port_read(port & 1);
    return 0xFF;
}

void gg_write_low(uint32_t port, uint8_t data)
{
    if (port <= 0x06) {
        if (console_model == MODEL_GAME_GEAR) gg_port_write(port, data);
    } else if (port == 0x3E || port == 0x3F) {
        io_port_control_write(port & 1, data, now() + 530);
    }
}

}  // namespace

uint8_t z80_gg_read_port(uint32_t port) { return read_port_8bit<gg_read_low, gg_read_high>(port, now()); }

void z80_gg_write_port(uint32_t port, uint8_t data)
{
    write_port_8bit<gg_write_low, port_ignore>(port, data, vdp_write_control_sms);
}

// Power Base Converter ----------------------------------------------------------------------

namespace {

uint8_t pbc_read_high(uint32_t port)
{
    if (is_pad_port(port)) return (uint8_t)io_port_read(port & 1);
    if (port >= 0xF0 && fm_unit_present()) return fm_status(now(), port);
    return open_bus_8bit();
}

void pbc_write_low(uint32_t port, uint8_t data)
{
    if (port & 1) io_port_control_write(1, data, now() + 560);
}

void pbc_write_high(uint32_t port, uint8_t data)
{
    if (port >= 0xF0 && fm_unit_present()) fm_data(now(), port, data);
}

}  // namespace

uint8_t z80_pbc_read_port(uint32_t port)
{
    // The converter reads the counters one T-state early, clamped at the frame start.
    return read_port_8bit<port_open_bus, pbc_read_high>(port, now() >= 15 ? now() - 15 : 0);
}

void z80_pbc_write_port(uint32_t port, uint8_t data)
{
    write_port_8bit<pbc_write_low, pbc_write_high>(port, data, vdp_write_control_z80_m5);
}
