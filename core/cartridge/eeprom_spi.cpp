// Four-wire SPI EEPROM (64 KiB, 128-byte pages, block protection).
#include <cstring>

#include "backup_ram.h"
#include "eeprom.h"

// Decodes the serial stream that spi_eeprom_write receives one pin sample at a time. Each rising
// clock with the chip selected and not on hold passes one bit to clock_in, which collects an
// opcode, then a 16-bit address for reads and writes, then data bytes. Output bits are left in so
// for spi_eeprom_read_bit. Raising chip select ends a command and prepares for the next opcode.
SpiEepromState spi_eeprom_state;

namespace {

enum : uint8_t {
    SPI_OP_WRITE_STATUS = 1,
    SPI_OP_WRITE = 2,
    SPI_OP_READ = 3,
    SPI_OP_WRITE_DISABLE = 4,
    SPI_OP_READ_STATUS = 5,
    SPI_OP_WRITE_ENABLE = 6,
    SPI_STATUS_WEL = 0x02,
    SPI_STATUS_BP = 0x0C,
};

bool protected_address(uint16_t address)
{
    // The two protection bits guard the top quarter (1), the top half (2) or the whole array (3).
    switch ((spi_eeprom_state.status >> 2) & 3) {
    case 1: return address >= 0xC000;
    case 2: return address >= 0x8000;
    case 3: return true;
    default: return false;
    }
}

void clock_in(uint8_t si)
{
    SpiEepromState &s = spi_eeprom_state;
    switch (s.state) {
    case SPI_OPCODE:
        s.opcode = uint8_t((s.opcode << 1) | si);
        if (++s.cycles < 8) break;
        s.cycles = 0;
        switch (s.opcode) {
        case SPI_OP_WRITE_STATUS:
            s.buffer = 0;
            s.state = SPI_WRITE_BYTE;
            break;
        case SPI_OP_WRITE:
        case SPI_OP_READ:
            s.address = 0;
            s.state = SPI_ADDRESS;
            break;
        case SPI_OP_WRITE_DISABLE:
            s.status &= uint8_t(~SPI_STATUS_WEL);
            // Stand-by ignores further clocks; only raising chip select brings the opcode state
            // back.
            s.state = SPI_STANDBY;
            break;
        case SPI_OP_WRITE_ENABLE:
            s.status |= SPI_STATUS_WEL;
            s.state = SPI_STANDBY;
            break;
        case SPI_OP_READ_STATUS:
            s.buffer = s.status;
            s.state = SPI_READ_BYTE;
            break;
        default: s.state = SPI_STANDBY; break;
        }
        break;
    case SPI_ADDRESS:
        s.address = uint16_t((s.address << 1) | si);
        if (++s.cycles < 16) break;
        s.cycles = 0;
        if (s.opcode == SPI_OP_READ) {
            // The first byte is loaded with the last address bit, so its bit 7 can go out on the
            // next rising clock.
            s.buffer = backup_ram.data[s.address];
            s.state = SPI_READ_BYTE;
        } else {
            s.buffer = 0;
            s.state = SPI_WRITE_BYTE;
        }
        break;
    case SPI_WRITE_BYTE:
        s.buffer = uint8_t((s.buffer << 1) | si);
        if (++s.cycles < 8) break;
        s.cycles = 0;
        if (s.opcode == SPI_OP_WRITE_STATUS) {
            // Only the protection bits come from the host; the write-enable bit keeps its value.
            s.status = uint8_t((s.buffer & SPI_STATUS_BP) | (s.status & SPI_STATUS_WEL));
            s.state = SPI_STANDBY;
        } else if (s.opcode == SPI_OP_WRITE) {
            if ((s.status & SPI_STATUS_WEL) && !protected_address(s.address)) backup_ram.data[s.address] = s.buffer;
            s.buffer = 0;
            // The address steps even if the byte was refused, and it wraps in its 128-byte page:
            // 0x127F is followed by 0x1200.
            s.address = uint16_t((s.address & ~0x7Fu) | ((s.address + 1) & 0x7Fu));
        }
        break;
    case SPI_READ_BYTE:
        s.so = (s.buffer >> (7 - s.cycles)) & 1;
        if (++s.cycles < 8) break;
        s.cycles = 0;
        if (s.opcode == SPI_OP_READ) {
            // Reads ignore pages and run through the whole array; the 16-bit address wraps from
            // 0xFFFF to 0.
            ++s.address;
            s.buffer = backup_ram.data[s.address];
        } else {
            s.buffer = s.status;
        }
        break;
    default: break;
    }
}

}  // namespace

void spi_eeprom_init(void)
{
    std::memset(&spi_eeprom_state, 0, sizeof spi_eeprom_state);
    spi_eeprom_state.so = 1;
    spi_eeprom_state.state = SPI_OPCODE;
    backup_ram.on = 1;
    backup_ram.kind = BACKUP_KIND_SPI;
}

void spi_eeprom_write(uint32_t data)
{
    SpiEepromState &s = spi_eeprom_state;
    const uint8_t cs = (data >> 3) & 1, hold = (data >> 2) & 1, clk = (data >> 1) & 1, si = data & 1;
    if (hold) {
        if (cs) {
            s.so = 1;
            s.opcode = 0;
            s.cycles = 0;
            s.state = SPI_OPCODE;
        } else if (clk && !s.prev_clk) {
            clock_in(si);
        }
    }
    // The clock level is recorded even during hold or deselect, so an edge that happened then is
    // not counted later.
    s.prev_clk = clk;
    s.cs = cs;
}

uint32_t spi_eeprom_read_bit(void) { return spi_eeprom_state.so & 1; }
