// Z80 memory and port handlers: the Mega Drive's sound-CPU map with its bank window
// into the 68000's address space, and the port decode of every 8-bit model.
#include "bus.h"

#include "cartridge/md_cart.h"
#include "cartridge/paprium_entry.h"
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

uint32_t byte_of(uint32_t word, uint32_t address) { return (address & 1) ? (word & 0xFF) : ((word >> 8) & 0xFF); }

uint8_t fm_status(uint32_t time, uint32_t address) { return fm_read ? (uint8_t)fm_read(time, address) : 0xFF; }

void fm_data(uint32_t time, uint32_t address, uint32_t data)
{
    if (fm_write)
        fm_write(time, address, data & 0xFF);
}

bool fm_unit_present(void) { return (core_config.ym2413_mode & 1) != 0; }

bool io_chip_disabled(void) { return (io_registers[14] & 4) != 0; }

// One byte of a 68000 bank without a window handler (host-order words).
uint8_t bank_byte(uint32_t address)
{
    const uint16_t* base = cpu68k_main_state.memory_map[(address >> 16) & 0xFF].base;
    if (!base)
        return 0xFF;
    return (uint8_t)byte_of(base[(address & 0xFFFF) >> 1], address);
}

void bank_store(uint32_t address, uint8_t data)
{
    uint16_t* base = cpu68k_main_state.memory_map[(address >> 16) & 0xFF].base;
    if (!base)
        return;
    uint16_t& w = base[(address & 0xFFFF) >> 1];
    w = (address & 1) ? (uint16_t)((w & 0xFF00) | data) : (uint16_t)((w & 0x00FF) | (data << 8));
}

// The 8-bit consoles' open bus: the first Master System shows the last byte of the IN
// instruction; every other model reads 0xFF.
uint8_t open_bus_8bit(void)
{
    if (console_model != MODEL_SMS)
        return 0xFF;
    uint32_t a = (z80_state.pc - 1) & 0xFFFF;
    const uint8_t* page = z80_bus.read_pages[a >> 10];
    return page ? page[a & 0x3FF] : 0xFF;
}

uint8_t hv_counter_byte(uint32_t port, uint32_t time)
{
    uint32_t hv = vdp_read_hv_counter(time);
    return (port & 1) ? (uint8_t)hv : (uint8_t)(hv >> 8);
}

uint8_t vdp_port_read(uint32_t port)
{
    if (port & 1)
        return (uint8_t)vdp_read_status_z80(now());
    return (uint8_t)vdp.read_data_z80();
}

// $80-$BF writes: data on even ports, control on odd ones through the model's routine.
void vdp_port_write(uint32_t port, uint8_t data, void (*control)(uint32_t))
{
    if (port & 1)
        control(data);
    else
        vdp.write_data_z80(data);
}

bool is_pad_port(uint32_t port) { return port == 0xC0 || port == 0xC1 || port == 0xDC || port == 0xDD; }

void psg_switch(bool on) { sn76489_configure(now(), core_config.psg_preamp, on ? 0xFF : 0x00); }

}  // namespace

void bus_lockup_z80(void)
{
    if (core_config.no_lock_ups)
        return;
    z80_state.cycles = 0xFFFFFFFFu;
    z80_bus_state = 0;
}

void z80_window_wait(void)
{
    // A DMA from the 68000's bus holds the bus: the Z80 waits for its end.
    if (z80_state.cycles < vdp.dma_end_cycle && vdp.dma_kind < 2) {
        z80_state.cycles = vdp.dma_end_cycle + 45;
        if (vdp.dma_remaining)
            z80_bus_state |= 4;
        return;
    }
    z80_state.cycles += 45;
}

// Bank-window handlers ------------------------------------------------------------------

uint32_t zbank_read_unused(uint32_t address) { return 0xFF; }
void zbank_write_unused(uint32_t address, uint32_t data) {}

uint32_t zbank_read_lockup(uint32_t address)
{
    bus_lockup_z80();
    return 0xFF;
}

void zbank_write_lockup(uint32_t address, uint32_t data) { bus_lockup_z80(); }

uint32_t zbank_read_ctrl_io(uint32_t address)
{
    switch ((address >> 8) & 0xFF) {
    case 0x00:
        if ((address & 0xFF) < 0x20)
            return io_read((address >> 1) & 0xF) & 0xFF;
        return 0xFF;
    case 0x30:
        if (md_cart.hw.time_read)
            return byte_of(md_cart.hw.time_read(address), address);
        return 0xFF;
    case 0x41:
        if (address & 1)
            return (boot_rom_status() | 0xFE) & 0xFF;
        return 0xFF;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x20:
    case 0x40:
    case 0x44:
    case 0x50:
        return 0xFF;
    default:
        bus_lockup_z80();
        return 0xFF;
    }
}

void zbank_write_ctrl_io(uint32_t address, uint32_t data)
{
    data &= 0xFF;
    switch ((address >> 8) & 0xFF) {
    case 0x00:
        if ((address & 1) && (address & 0xFF) < 0x20)
            io_write((address >> 1) & 0xF, data);
        return;
    case 0x11:
        if (!(address & 1))
            z80_busreq_write(data & 1, now());
        return;
    case 0x12:
        if (!(address & 1))
            z80_reset_write(data & 1, now());
        return;
    case 0x30:
        md_cart.hw.time_write(address, data);
        return;
    case 0x41:
        if ((core_config.bios & 1) && (address & 1))
            boot_rom_select(data & 1);
        return;
    case 0x10:
    case 0x20:
    case 0x40:
    case 0x44:
    case 0x50:
        return;
    default:
        bus_lockup_z80();
        return;
    }
}

uint32_t zbank_read_vdp(uint32_t address)
{
    switch (address & 0xFF) {
    case 0x00: case 0x01: case 0x02: case 0x03:
        return byte_of(vdp.read_data_68k(), address);
    case 0x04: case 0x05: case 0x06: case 0x07: {
        uint32_t status = vdp_read_status_68k(now());
        if (address & 1)
            return status & 0xFF;
        return ((status >> 8) & 0xFF) | 0xFC;
    }
    case 0x08: case 0x09: case 0x0A: case 0x0B:
    case 0x0C: case 0x0D: case 0x0E: case 0x0F:
        return byte_of(vdp_read_hv_counter(now()), address);
    case 0x18: case 0x19: case 0x1A: case 0x1B:
    case 0x1C: case 0x1D: case 0x1E: case 0x1F:
        return 0xFF;
    default:
        bus_lockup_z80();
        return 0xFF;
    }
}

void zbank_write_vdp(uint32_t address, uint32_t data)
{
    data &= 0xFF;
    switch (address & 0xFF) {
    case 0x00: case 0x01: case 0x02: case 0x03:
        vdp.write_data_68k(data | (data << 8));
        return;
    case 0x04: case 0x05: case 0x06: case 0x07:
        paprium_vdp_control_write(data | (data << 8));
        return;
    case 0x10: case 0x11: case 0x12: case 0x13:
    case 0x14: case 0x15: case 0x16: case 0x17:
        if (address & 1)
            bus_psg_write(now(), data);
        return;
    case 0x18: case 0x19: case 0x1A: case 0x1B:
    case 0x1C: case 0x1D: case 0x1E: case 0x1F:
        return;
    default:
        bus_lockup_z80();
        return;
    }
}

// Mega Drive sound-CPU map ------------------------------------------------------------------

uint8_t z80_md_read_memory(uint32_t address)
{
    address &= 0xFFFF;
    switch (address >> 13) {
    case 0:
    case 1:
        return z80_ram[address & 0x1FFF];
    case 2:
        return fm_status(now(), address & 3);
    case 3:
        if ((address >> 8) == 0x7F) {
            z80_window_wait();
            return (uint8_t)zbank_read_vdp(address);
        }
        return 0xFF;
    default: {
        z80_window_wait();
        uint32_t a = (z80_bank | (address & 0x7FFF)) & 0xFFFFFF;
        const Z80BankHandler& h = z80_bank_map[a >> 16];
        return h.read ? (uint8_t)h.read(a) : bank_byte(a);
    }
    }
}

void z80_md_write_memory(uint32_t address, uint8_t data)
{
    address &= 0xFFFF;
    switch (address >> 13) {
    case 0:
    case 1:
        z80_ram[address & 0x1FFF] = data;
        return;
    case 2:
        fm_data(now(), address & 3, data);
        return;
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
        const Z80BankHandler& h = z80_bank_map[a >> 16];
        if (h.write)
            h.write(a, data);
        else
            bank_store(a, data);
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
    case 0x81:
        return vdp_port_read(port);
    case 0xC0:
    case 0xC1:
        return (uint8_t)io_port_read(port & 1);
    default:
        return open_bus_8bit();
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
    case 0x81:
        vdp_port_write(port, data, vdp_write_control_tms);
        return;
    default:
        return;
    }
}

// Mark III ------------------------------------------------------------------------------

uint8_t z80_m3_read_port(uint32_t port)
{
    port &= 0xFF;
    switch (port & 0xC1) {
    case 0x40:
    case 0x41:
        return hv_counter_byte(port, now());
    case 0x80:
    case 0x81:
        return vdp_port_read(port);
    case 0xC0:
    case 0xC1:
        if (fm_unit_present() && !(port & 4))
            return fm_status(now(), port);
        return (uint8_t)io_port_read(port & 1);
    default:
        return open_bus_8bit();
    }
}

void z80_m3_write_port(uint32_t port, uint8_t data)
{
    port &= 0xFF;
    switch (port & 0xC1) {
    case 0x40:
    case 0x41:
        bus_psg_write(now(), data);
        return;
    case 0x80:
    case 0x81:
        vdp_port_write(port, data, vdp_write_control_sms);
        return;
    case 0xC0:
    case 0xC1:
        if (!fm_unit_present() || (port & 4))
            return;
        fm_data(now(), port, data);
        // Audio control: bit 0 set hands the output to the FM unit alone.
        if (port & 2)
            psg_switch(!(data & 1));
        return;
    default:
        return;
    }
}

// Master System -------------------------------------------------------------------------

uint8_t z80_sms_read_port(uint32_t port)
{
    port &= 0xFF;
    switch (port & 0xC1) {
    case 0x40:
    case 0x41:
        return hv_counter_byte(port, now());
    case 0x80:
    case 0x81:
        return vdp_port_read(port);
    case 0xC0:
    case 0xC1:
        if (region_bits == REGION_JAPAN) {
            if (port == 0xF2)
                return io_registers[6] & 3;
            if (is_pad_port(port) && !io_chip_disabled())
                return (uint8_t)io_port_read(port & 1);
            return open_bus_8bit();
        } else {
            uint8_t v = 0xFF;
            if (!(port & 4) && fm_unit_present())
                v = fm_status(now(), port);
            if (io_chip_disabled())
                return v;
            return v & (uint8_t)io_port_read(port & 1);
        }
    default:
        return open_bus_8bit();
    }
}

void z80_sms_write_port(uint32_t port, uint8_t data)
{
    port &= 0xFF;
    switch (port & 0xC1) {
    case 0x00:
    case 0x01:
        // The Japanese console decodes the I/O ports fully.
        if (region_bits == REGION_JAPAN && port != 0x3E && port != 0x3F)
            return;
        io_port_control_write(port & 1, data, now() + 530);
        return;
    case 0x40:
    case 0x41:
        bus_psg_write(now(), data);
        return;
    case 0x80:
    case 0x81:
        vdp_port_write(port, data, vdp_write_control_sms);
        return;
    default:
        if (!fm_unit_present())
            return;
        if (region_bits != REGION_JAPAN) {
            if (!(port & 4))
                fm_data(now(), port, data);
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
        return;
    }
}

// Game Gear -------------------------------------------------------------------------------

uint8_t z80_gg_read_port(uint32_t port)
{
    port &= 0xFF;
    switch (port & 0xC1) {
    case 0x00:
    case 0x01:
        if (console_model == MODEL_GAME_GEAR && port <= 0x06)
            return (uint8_t)gg_port_read(port);
        return 0xFF;
    case 0x40:
    case 0x41:
        return hv_counter_byte(port, now());
    case 0x80:
    case 0x81:
        return vdp_port_read(port);
    default:
        if (is_pad_port(port))
            return (uint8_t)io_port_read(port & 1);
        return 0xFF;
    }
}

void z80_gg_write_port(uint32_t port, uint8_t data)
{
    port &= 0xFF;
    switch (port & 0xC1) {
    case 0x00:
    case 0x01:
        if (port <= 0x06) {
            if (console_model == MODEL_GAME_GEAR)
                gg_port_write(port, data);
        } else if (port == 0x3E || port == 0x3F) {
            io_port_control_write(port & 1, data, now() + 530);
        }
        return;
    case 0x40:
    case 0x41:
        bus_psg_write(now(), data);
        return;
    case 0x80:
    case 0x81:
        vdp_port_write(port, data, vdp_write_control_sms);
        return;
    default:
        return;
    }
}

// Power Base Converter ----------------------------------------------------------------------

uint8_t z80_pbc_read_port(uint32_t port)
{
    port &= 0xFF;
    switch (port & 0xC1) {
    case 0x40:
    case 0x41:
        // The converter reads the counters one T-state early, clamped at the frame start.
        return hv_counter_byte(port, now() >= 15 ? now() - 15 : 0);
    case 0x80:
    case 0x81:
        return vdp_port_read(port);
    case 0xC0:
    case 0xC1:
        if (is_pad_port(port))
            return (uint8_t)io_port_read(port & 1);
        if (port >= 0xF0 && fm_unit_present())
            return fm_status(now(), port);
        return open_bus_8bit();
    default:
        return open_bus_8bit();
    }
}

void z80_pbc_write_port(uint32_t port, uint8_t data)
{
    port &= 0xFF;
    switch (port & 0xC1) {
    case 0x01:
        io_port_control_write(1, data, now() + 560);
        return;
    case 0x40:
    case 0x41:
        bus_psg_write(now(), data);
        return;
    case 0x80:
    case 0x81:
        vdp_port_write(port, data, vdp_write_control_z80_m5);
        return;
    case 0xC0:
    case 0xC1:
        if (port >= 0xF0 && fm_unit_present())
            fm_data(now(), port, data);
        return;
    default:
        return;
    }
}
