// The two-wire EEPROM's bit-cycle machine and the SPI EEPROM. Both store straight into the
// save memory's data, so the battery save is the chip's contents.
#include "eeprom.h"

#include <cstring>

#include "lumo.h"

// Decodes pin levels into serial commands, one bit at a time. Two-wire writes are only latched in
// ee_status; a later write or read passes them to EEPROM_write_do, which finds START, STOP and
// clock edges. Rises advance the cycle count, falls take in the bit for that count, and
// EEPROM_read picks its output bit by the same count. The SPI half acts at once, on rising clocks,
// in a state machine kept in spi_eeprom. last_write holds the time of the last two-wire change,
// which decides when latched levels take effect.
uint32_t last_write;
SpiEeprom spi_eeprom;
static_assert(sizeof(SpiEeprom) == 16, "the SPI state is saved raw");

// Two-wire ----------------------------------------------------------------------------------
static inline uint32_t line_bit(int which) { return Lumo.sram.eeprom_lines[which] & 15; }

// Bit 0 of the device byte marks a read. Type 0 has no device byte and keeps this flag in bit 0 of
// ee_address.
static inline bool device_reads(void) { return (Lumo.m.ee_device & 1) != 0; }

// Shifts one bit into the data byte at address; nothing outside the save memory.
static void store_bit(uint32_t address, uint32_t bit)
{
    if (!Lumo.sram.data || address >= Lumo.sram.size) return;
    // The byte changes in place, mixing old and new bits until eight calls have pushed the old
    // value out.
    uint8_t *p = &Lumo.sram.data[address];
    *p = (uint8_t)(*p << 1 | bit);
    Lumo.sram.changed = 1;
}

static uint32_t data_bit(uint32_t address, int bit)
{
    if (!Lumo.sram.data || address >= Lumo.sram.size) return 1;
    return (Lumo.sram.data[address] >> bit) & 1;
}

// Cycles count clocks from START: 1-8 the first byte, 9 its acknowledge, then groups of nine.
// After a data byte the count returns to the acknowledge slot before it, so a stream of any length
// reuses the same numbers.
static void clock_rise(void)
{
    uint32_t cycle = Lumo.m.ee_cycle;
    uint32_t addr = Lumo.m.ee_address & 0x1FFF;
    uint8_t type = Lumo.sram.eeprom_type;
    if (type == 0) {
        if (cycle == 17) {
            cycle = 9;
            // The byte address sits above the read flag, so + 2 is one byte on: 0x05 (byte 2)
            // becomes 0x07 (byte 3).
            if (addr & 1) addr = (addr + 2) & 0xFF;
        } else {
            cycle++;
        }
    } else if (cycle == 17 && device_reads()) {
        cycle = 9;
        addr = (addr + 1) & 0x1FFF;
    } else if (type == 2 && cycle == 26) {
        cycle = 18;
    } else if (cycle == 35) {
        cycle = 27;
    } else {
        cycle++;
    }
    Lumo.m.ee_cycle = (uint8_t)cycle;
    Lumo.m.ee_address = (uint16_t)addr;
}

// The fall that follows START comes at cycle 0 and shifts in a bit too; the eight real bits then
// push it out of the 8-bit field.
static void clock_fall(uint32_t bit)
{
    uint32_t cycle = Lumo.m.ee_cycle;
    uint32_t addr = Lumo.m.ee_address & 0x1FFF;
    uint8_t type = Lumo.sram.eeprom_type;
    if (type == 0) {
        if (cycle <= 8) {
            addr = ((addr << 1) | bit) & 0xFF;
        } else if (cycle >= 10 && cycle <= 17 && !(addr & 1)) {
            store_bit(addr >> 1, bit);
            // Writes wrap within 4 bytes: 0x06 (byte 3) goes back to 0x00.
            if (cycle == 17) addr = (addr & 0xF9) | ((addr + 2) & 6);
        }
    } else if (cycle == 9 || cycle == 18 || cycle == 27) {
        // acknowledge
    } else if (cycle <= 8) {
        Lumo.m.ee_device = (uint8_t)(Lumo.m.ee_device << 1 | bit);
    } else if (device_reads()) {
        // a reading device byte: nothing shifts until the next START
    } else if (type == 2) {
        if (cycle <= 17) {
            addr = ((addr << 1) & 0xFF) | bit;
            // Device byte bits 1-3 supply address bits 8-10, so 0xA2 adds 0x100.
            if (cycle == 17) addr |= ((uint32_t)Lumo.m.ee_device << 7) & 0x700;
        } else if (cycle <= 26) {
            store_bit(addr, bit);
            // Writes wrap within 16 bytes: 0x12F goes to 0x120.
            if (cycle == 26) addr = (addr & ~0xFu) | ((addr + 1) & 0xF);
        }
    } else if (type == 3 && cycle >= 28) {
        store_bit(addr, bit);
        if (cycle == 35) addr = (addr & ~0xFu) | ((addr + 1) & 0xF);
    } else {
        // Type 3's two address bytes; any other type shifts every bit into the address.
        addr = ((addr << 1) & 0x1FFF) | bit;
    }
    Lumo.m.ee_address = (uint16_t)addr;
}

// SDA moving while SCL stays high is START (falling) or STOP (rising). START leaves the address
// alone, so types other than 0 can send an address, START again with a reading device byte and
// read from there.
void EEPROM_write_do(uint32_t lines)
{
    uint8_t st = Lumo.m.ee_status;
    uint32_t scl = (lines >> 1) & 1, sda = lines & 1;
    uint32_t old_scl = (st & EE_ST_SCL) ? 1 : 0, old_sda = st & EE_ST_SDA;
    if (old_scl && scl) {
        if (old_sda && !sda) {
            st |= EE_ST_OPEN;
            Lumo.m.ee_cycle = 0;
        } else if (!old_sda && sda) {
            st &= (uint8_t)~EE_ST_OPEN;
        }
    } else if (st & EE_ST_OPEN) {
        if (!old_scl && scl) clock_rise();
        else if (old_scl && !scl) clock_fall(sda);
    }
    Lumo.m.ee_status = (uint8_t)((st & ~3u) | scl << 1 | sda);
}

static inline uint32_t latched_lines(void) { return (Lumo.m.ee_status >> 6) & 3; }

// Levels from an earlier write are applied only when more than 15 ticks have passed since the last
// change; sooner, the new ones replace them, so SCL and SDA set by two quick writes act as one
// change.
void EEPROM_write16(uint32_t d)
{
    uint32_t now = lumo_m68k_now();
    uint8_t latched = (uint8_t)(((d >> line_bit(0)) & 1) << 7 | ((d >> line_bit(1)) & 1) << 6);
    if (now - last_write > 15) {
        EEPROM_write_do(latched_lines());
        if ((Lumo.m.ee_status & 0xC0) != latched) last_write = now;
    }
    Lumo.m.ee_status = (uint8_t)((Lumo.m.ee_status & 0x3F) | latched);
}

// The latch supplies the other half of the word, so lines wired there keep their levels.
void EEPROM_write8(uint32_t a, uint32_t d)
{
    Lumo.m.eeprom_latch[a & 1] = (uint8_t)d;
    EEPROM_write16((uint32_t)Lumo.m.eeprom_latch[0] << 8 | Lumo.m.eeprom_latch[1]);
}

uint32_t EEPROM_read(void)
{
    EEPROM_write_do(latched_lines());
    uint32_t bit = (Lumo.m.ee_status & EE_ST_LATCHED_SDA) ? 1 : 0;
    if (Lumo.m.ee_status & EE_ST_OPEN) {
        uint32_t c = Lumo.m.ee_cycle;
        // The count moves on rises, but the next bit is due once SCL is low: count 9 becomes 10,
        // which selects bit 17 - 10 = 7.
        if (lumo_m68k_now() - last_write >= 24 && !(Lumo.m.ee_status & EE_ST_LATCHED_SCL)) c++;
        uint32_t addr = Lumo.m.ee_address & 0x1FFF;
        if (c == 9 || c == 18 || c == 27) bit = 0;
        else if (c >= 10 && c <= 17 && Lumo.sram.eeprom_type != 0 && device_reads())
            bit = data_bit(addr, (int)(17 - c));
        else if (c >= 10 && c <= 17 && Lumo.sram.eeprom_type == 0 && (addr & 1))
            bit = data_bit(addr >> 1, (int)(17 - c));
    }
    return bit << line_bit(2);
}

// SPI ---------------------------------------------------------------------------------------
SpiEeprom *eeprom_spi_init(int *size_out)
{
    std::memset(&spi_eeprom, 0, sizeof spi_eeprom);
    spi_eeprom.out = 1;
    spi_eeprom.state = SPI_OPCODE;
    if (size_out) *size_out = (int)sizeof spi_eeprom;
    return &spi_eeprom;
}

// With no save memory the chip stores nothing and reads 1 bits.
static uint8_t spi_byte(uint32_t a)
{
    if (!Lumo.sram.data || a >= Lumo.sram.size) return 0xFF;
    return Lumo.sram.data[a];
}

static bool spi_protected(uint32_t a)
{
    switch ((spi_eeprom.status >> 2) & 3) {
    case 0: return false;
    case 1: return a > 0xBFFF;
    case 2: return a >= 0x8000;
    default: return true;
    }
}

// One bit of a field of n bits, most significant first: the field with the bit in, and done
// set after the field's last bit.
static uint32_t shift_in(uint32_t v, uint32_t d, int n, bool *done)
{
    // The field and count must start at 0; the shift after every bit but the last frees bit 0 for
    // the next.
    v |= d;
    *done = ++spi_eeprom.count >= n;
    if (*done) {
        spi_eeprom.count = 0;
        return v;
    }
    return v << 1;
}

static void spi_rise(uint32_t d)
{
    SpiEeprom &s = spi_eeprom;
    bool done;
    switch (s.state) {
    case SPI_OPCODE:
        s.opcode = (uint8_t)shift_in(s.opcode, d, 8, &done);
        if (!done) break;
        switch (s.opcode) {
        case 1: s.data = 0, s.state = SPI_DATA_IN; break;
        case 2:
        case 3: s.addr = 0, s.state = SPI_ADDRESS; break;
        case 4: s.status &= (uint8_t)~2u, s.state = SPI_IDLE; break;
        case 5: s.data = s.status, s.state = SPI_DATA_OUT; break;
        case 6: s.status |= 2, s.state = SPI_IDLE; break;
        default: s.state = SPI_IDLE; break;
        }
        break;
    case SPI_ADDRESS:
        s.addr = (uint16_t)shift_in(s.addr, d, 16, &done);
        if (!done) break;
        // Only opcodes 2 and 3 get here, so bit 0 means read; in SPI_DATA_IN it tells a status
        // write (1) from a memory write (2).
        if (s.opcode & 1) {
            s.data = spi_byte(s.addr);
            s.state = SPI_DATA_OUT;
        } else {
            s.data = 0;
            s.state = SPI_DATA_IN;
        }
        break;
    case SPI_DATA_IN:
        s.data = (uint8_t)shift_in(s.data, d, 8, &done);
        if (!done) break;
        if (s.opcode & 1) {
            s.status = (uint8_t)((s.data & 0x0C) | (s.status & 2));
            s.state = SPI_IDLE;
            break;
        }
        if ((s.status & 2) && !spi_protected(s.addr) && Lumo.sram.data && s.addr < Lumo.sram.size) {
            Lumo.sram.data[s.addr] = s.data;
            Lumo.sram.changed = 1;
        }
        s.data = 0;
        // Writes wrap within 128 bytes: 0x12FF is followed by 0x1280.
        s.addr = (uint16_t)((s.addr & 0xFF80) | ((s.addr + 1) & 0x7F));
        break;
    case SPI_DATA_OUT:
        s.out = (uint8_t)((s.data >> ((7 - s.count) & 7)) & 1);
        if (++s.count >= 8) {
            s.count = 0;
            // A memory read runs on to the next byte; a status read repeats the value taken when
            // its opcode ended.
            if (s.opcode == 3) {
                s.addr = (uint16_t)(s.addr + 1);
                s.data = spi_byte(s.addr);
            }
        }
        break;
    default: break;
    }
}

// Chip select high drops an unfinished byte but keeps status. While hold is low nothing shifts,
// yet the clock level is still recorded, so a rise during hold is not mistaken for an edge
// afterwards.
void eeprom_spi_write(uint32_t v)
{
    uint32_t d = v & 1, clk = (v >> 1) & 1, hold = (v >> 2) & 1, cs = (v >> 3) & 1;
    if (hold) {
        if (cs) {
            spi_eeprom.out = 1;
            spi_eeprom.opcode = 0;
            spi_eeprom.count = 0;
            spi_eeprom.state = SPI_OPCODE;
        } else if (clk && !spi_eeprom.clk) {
            spi_rise(d);
        }
    }
    spi_eeprom.clk = (uint8_t)clk;
    spi_eeprom.cs = (uint8_t)cs;
}

uint32_t eeprom_spi_read(void) { return spi_eeprom.out & 1; }
