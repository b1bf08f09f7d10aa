// Two-wire serial EEPROM of Mega Drive cartridges: detection, wiring to the 68000
// bus and the bit-level state machine.
#include <cstring>

#include "backup_ram.h"
#include "base/bus_banks.h"
#include "base/machine_globals.h"
#include "cart_machine.h"
#include "cpu68k.h"
#include "eeprom.h"
#include "md_cart.h"

// Emulates the EEPROM from the levels of its SCL and SDA lines. i2c_eeprom_detect matches the
// cartridge header against a table, selects a chip size and installs bus handlers for that board's
// wiring. Those write handlers put new line levels into i2c_eeprom and call run_state_machine,
// which compares them with the previous levels to find clock edges, starts and stops. Read
// handlers place i2c_output_bit on the data bit the board uses. The contents live in
// backup_ram.data, and the header and backup RAM range must be filled in before detection.
I2cEepromState i2c_eeprom;

const I2cEepromChip i2c_eeprom_chips[12] = {
    {7, 0x007F, 3},  {8, 0x00FF, 3},   {8, 0x007F, 7},   {8, 0x00FF, 7},   {8, 0x01FF, 15},  {8, 0x03FF, 15},
    {8, 0x07FF, 15}, {16, 0x0FFF, 31}, {16, 0x1FFF, 31}, {16, 0x1FFF, 63}, {16, 0x3FFF, 63}, {16, 0x7FFF, 63},
};

namespace {

// The device-select bits have already been shifted above the word address, so ORing the two gives
// the byte index.
uint8_t &eeprom_byte(void)
{
    // Every index is kept inside the 64 KiB buffer whatever the device bits say.
    return backup_ram.data[uint16_t(i2c_eeprom.word_address | i2c_eeprom.device_mask)];
}

void ignore_write(uint32_t, uint32_t) {}

// Covers first to last inclusive. A null r8 leaves all three read handlers of a bank as they were,
// and a null w8 does the same for the writes, so a board can take over one direction only.
void set_bank_handlers(uint32_t first, uint32_t last, uint32_t (*r8)(uint32_t), uint32_t (*r16)(uint32_t),
                       void (*w8)(uint32_t, uint32_t), void (*w16)(uint32_t, uint32_t), uint32_t (*z80_read)(uint32_t),
                       void (*z80_write)(uint32_t, uint32_t))
{
    for (uint32_t bank = first; bank <= last; ++bank) {
        Cpu68kMapEntry &e = cpu68k_main_state.memory_map[bank];
        if (r8) {
            e.read8 = r8;
            e.read16 = r16;
            z80_bank_map[bank].read = z80_read;
        }
        if (w8) {
            e.write8 = w8;
            e.write16 = w16;
            z80_bank_map[bank].write = z80_write;
        }
    }
}

void wire_bits_6_7(void)
{
    i2c_eeprom.scl_in_bit = 6;
    i2c_eeprom.sda_in_bit = 7;
    i2c_eeprom.sda_out_bit = 7;
    set_bank_handlers(0x20, 0x3F, i2c_read8, i2c_read16, i2c_write_lines_odd, i2c_write_lines, i2c_read8,
                      i2c_write_lines_odd);
}

void wire_bits_1_0(void)
{
    i2c_eeprom.scl_in_bit = 1;
    i2c_eeprom.sda_in_bit = 0;
    i2c_eeprom.sda_out_bit = 0;
    set_bank_handlers(0x20, 0x3F, i2c_read8, i2c_read16, i2c_write_lines_odd, i2c_write_lines, i2c_read8,
                      i2c_write_lines_odd);
}

// Here SDA is written on bit 0 but read back on bit 1, and byte writes count at even addresses as
// well as odd ones.
void wire_bits_1_0_out_1(void)
{
    i2c_eeprom.scl_in_bit = 1;
    i2c_eeprom.sda_in_bit = 0;
    i2c_eeprom.sda_out_bit = 1;
    set_bank_handlers(0x20, 0x3F, i2c_read8, i2c_read16, i2c_write_lines, i2c_write_lines, i2c_read8, i2c_write_lines);
}

// Each line has its own byte address, so no input bit positions are set. Only write handlers are
// installed here; the read handlers change when a word write reaches i2c_bank_mode_write16.
void wire_by_address(void)
{
    i2c_eeprom.sda_out_bit = 0;
    i2c_eeprom.remap_on_reset = 1;
    set_bank_handlers(0x20, 0x2F, nullptr, nullptr, i2c_write_line_by_address, i2c_bank_mode_write16, nullptr,
                      i2c_write_line_by_address);
}

void jcart_write8(uint32_t address, uint32_t data) { cart_machine_hooks.jcart_write_select(address, data); }

// The J-Cart's pad ports (and on some boards the EEPROM) sit in the high banks.
void wire_high_banks(void)
{
    i2c_eeprom.scl_in_bit = 1;
    i2c_eeprom.sda_in_bit = 0;
    i2c_eeprom.sda_out_bit = 7;
    // This test needs select_chip to have run first. Table rows with chip -1 do not set the kind,
    // so they leave banks 0x30-0x37 alone.
    if (backup_ram.kind == BACKUP_KIND_I2C)
        set_bank_handlers(0x30, 0x37, nullptr, nullptr, i2c_write_lines, i2c_write_lines, nullptr, i2c_write_lines);
    const char *product = rom_header_info.product_code;
    // These two boards return the EEPROM bit alone in the top banks; the others merge it with the
    // pad word and are flagged as J-Cart.
    if (std::strstr(product, "T-120106") || std::strstr(product, "T-120146")) {
        set_bank_handlers(0x38, 0x3F, i2c_read8, i2c_read16, mem68k_write8_unused, mem68k_write16_unused, i2c_read8,
                          ignore_write);
    } else {
        md_cart.special |= CART_SPECIAL_JCART;
        set_bank_handlers(0x38, 0x3F, i2c_jcart_read8, i2c_jcart_read16, jcart_write8, jcart_write8, i2c_jcart_read8,
                          jcart_write8);
    }
}

// The first row that passes every test wins, and product matches anywhere inside the header's
// product code. Rows that share a text are told apart by checksum and first bytes: 0x165E is
// listed twice, once without a chip and once with chip 6.
const I2cEepromEntry product_table[] = {
    {"XXXXXXXX", 0, 0xDF39, wire_high_banks, -1},
    {"T-123456", 0, 0, wire_high_banks, -1},
    {"T-120066", 0, 0, wire_high_banks, -1},
    {"00000000", 0xFFFFFFFC, 0x165E, wire_high_banks, -1},
    {"00000000", 0xFFFFFFFC, 0x168B, wire_high_banks, -1},
    {"T-120146", 0, 0, wire_high_banks, 9},
    {"T-120096", 0, 0, wire_high_banks, 6},
    {"00000000", 0x444E4C44, 0x165E, wire_high_banks, 6},
    {"00000000", 0x444E4C44, 0x168B, wire_high_banks, 5},
    {"T-120106", 0, 0, wire_high_banks, 5},
    {"T-81576", 0, 0, wire_by_address, 9},
    {"T-81476", 0, 0, wire_by_address, 9},
    {"T-081586", 0, 0, wire_by_address, 6},
    {"T-81406", 0, 0, wire_by_address, 4},
    {"T-081276", 0, 0, wire_by_address, 3},
    {"T-081326", 0, 0, wire_bits_1_0_out_1, 1},
    {"T-81033", 0, 0, wire_bits_1_0_out_1, 1},
    {"00054503", 0, 0, wire_bits_1_0, 0},
    {"G-4524", 0, 0, wire_bits_1_0, 0},
    {"00004076", 0, 0, wire_bits_1_0, 0},
    {"00001211", 0, 0, wire_bits_1_0, 0},
    {" G-4060", 0, 0, wire_bits_1_0, 0},
    {"PR-1993", 0, 0, wire_bits_1_0, 0},
    {"G-5538", 0, 0, wire_bits_1_0, 0},
    {"MK-1228", 0, 0, wire_bits_1_0, 0},
    {"MK-1215", 0, 0, wire_bits_1_0, 0},
    {" T-12053", 0, 0, wire_bits_1_0, 0},
    {" T-12046", 0, 0, wire_bits_1_0, 0},
    {"T-50606", 0, 0, wire_bits_6_7, 0},
    {"T-50516", 0, 0, wire_bits_6_7, 0},
    {"T-50446", 0, 0, wire_bits_6_7, 0},
    {"T-50396", 0, 0, wire_bits_6_7, 0},
    {"T-50176", 0, 0, wire_bits_6_7, 0},
};

uint32_t rom_first_bytes(void)
{
    if (cart_rom_size() < 4) return 0;
    const uint8_t *rom = cart_rom_buffer();
    // The ROM buffer holds byte-swapped words, so cartridge byte 0 is at index 1 and byte 2 at
    // index 3.
    return (uint32_t(rom[1]) << 24) | (uint32_t(rom[0]) << 16) | (uint32_t(rom[3]) << 8) | rom[2];
}

// Flipping the low address bit undoes the word swap; an address past the ROM end reads as 0xFF.
uint8_t rom_byte(uint32_t a) { return a < cart_rom_size() ? cart_rom_buffer()[a ^ 1] : 0xFF; }

void select_chip(int chip)
{
    const I2cEepromChip &c = i2c_eeprom_chips[chip];
    i2c_eeprom.address_bits = c.address_bits;
    i2c_eeprom.size_mask = c.size_mask;
    i2c_eeprom.page_mask = c.page_mask;
    backup_ram.on = 1;
    backup_ram.kind = BACKUP_KIND_I2C;
}

// Only the bits under page_mask step, so a long write wraps inside its page: with a mask of 15,
// address 0x1F is followed by 0x10.
void advance_in_page(void)
{
    const uint16_t page = i2c_eeprom.page_mask;
    i2c_eeprom.word_address = uint16_t((i2c_eeprom.word_address & ~page) | ((i2c_eeprom.word_address + 1) & page));
}

// Counts SCL falling edges 1..9 around each byte and its acknowledge clock.
bool count_falling_edge(void)
{
    // A start sets the count to 0 and the next fall makes it 1, so data bits are sampled at counts
    // 1 to 8 and the acknowledge at 9. The fall that ends clock 9 returns true and is already
    // count 1 of the next byte.
    if (i2c_eeprom.cycles > 8) {
        i2c_eeprom.cycles = 1;
        return true;
    }
    ++i2c_eeprom.cycles;
    return false;
}

void set_bit16(uint16_t &value, int bit, uint8_t on)
{
    value = uint16_t(on ? (value | (1u << bit)) : (value & ~(1u << bit)));
}

// Takes one step for each line update. Input bits are taken on the rising clock, while a change of
// phase waits for the falling edge after the acknowledge, so i2c_output_bit still sees the
// receiving state during clock 9.
void run_state_machine(void)
{
    I2cEepromState &s = i2c_eeprom;
    const bool rising = !s.prev_scl && s.scl;
    const bool falling = s.prev_scl && !s.scl;
    const bool high = s.prev_scl && s.scl;
    // SDA may change only while SCL is low during data, so a change with SCL high on both samples
    // is a start (falling) or a stop (rising). Both are tested before the state, so they interrupt
    // any transfer.
    const bool start = high && s.prev_sda && !s.sda;
    const bool stop = high && !s.prev_sda && s.sda;

    if (start) {
        s.cycles = 0;
        if (s.address_bits == 7) {
            s.word_address = 0;
            s.state = I2C_ADDRESS_7BIT;
        } else {
            // word_address is kept here. A random read writes the address first, then sends a
            // second start with the read bit set and continues from that address.
            s.device_mask = 0;
            s.state = I2C_DEVICE_ADDRESS;
        }
    } else if (stop) {
        s.state = I2C_STANDBY;
    } else {
        switch (s.state) {
        case I2C_DEVICE_ADDRESS:
            if (rising) {
                // Clocks 1 to 4 carry the fixed part of the device byte and are skipped; clocks 5
                // to 7 give select bits 2 to 0, and clock 8 gives the direction.
                if (s.cycles >= 5 && s.cycles <= 7) set_bit16(s.device_mask, 7 - s.cycles, s.sda);
                else if (s.cycles == 8) s.rw = s.sda;
            } else if (falling && count_falling_edge()) {
                // Moves the select bits above the word address: with 8 address bits, select value
                // 1 becomes 0x100. With 16 address bits they are shifted out of the 16-bit field
                // and the mask becomes 0.
                s.device_mask = uint16_t(s.device_mask << s.address_bits);
                if (s.rw) {
                    s.state = I2C_READ;
                } else {
                    s.word_address = 0;
                    s.state = s.address_bits == 8 ? I2C_ADDRESS_LOW : I2C_ADDRESS_HIGH;
                }
            }
            break;
        case I2C_ADDRESS_7BIT:
            if (rising) {
                // These chips have no device byte: the first byte after a start holds seven
                // address bits and then the direction.
                if (s.cycles >= 1 && s.cycles <= 7) set_bit16(s.word_address, 7 - s.cycles, s.sda);
                else if (s.cycles == 8) s.rw = s.sda;
            } else if (falling && count_falling_edge()) {
                s.buffer = 0;
                s.state = s.rw ? I2C_READ : I2C_WRITE;
            }
            break;
        case I2C_ADDRESS_HIGH:
        case I2C_ADDRESS_LOW:
            if (rising) {
                if (s.cycles >= 1 && s.cycles <= 8) {
                    const int p = (s.state == I2C_ADDRESS_HIGH ? 16 : 8) - s.cycles;
                    // Each unused address bit brings the select bits down one place to meet the
                    // real address. With size_mask 0x7F, bit 7 is unused, so a mask of 0x100
                    // becomes 0x80.
                    if (s.size_mask < (1u << p)) s.device_mask >>= 1;  // the chip has no such address line
                    else set_bit16(s.word_address, p, s.sda);
                }
            } else if (falling && count_falling_edge()) {
                if (s.state == I2C_ADDRESS_HIGH) {
                    s.state = I2C_ADDRESS_LOW;
                } else {
                    s.buffer = 0;
                    s.state = I2C_WRITE;
                }
            }
            break;
        case I2C_WRITE:
            if (rising) {
                if (s.cycles >= 1 && s.cycles <= 8) {
                    const uint8_t bit = uint8_t(1u << (8 - s.cycles));
                    s.buffer = uint8_t(s.sda ? (s.buffer | bit) : (s.buffer & ~bit));
                } else if (s.cycles == 9) {
                    // The byte is stored on the rise of the acknowledge clock, so a stop or start
                    // before that point drops it.
                    eeprom_byte() = s.buffer;
                    s.buffer = 0;
                    advance_in_page();
                }
            } else if (falling) {
                count_falling_edge();
            }
            break;
        case I2C_READ:
            if (rising) {
                if (s.cycles == 9) {
                    // The host acknowledges by holding SDA low, which moves to the next byte and
                    // wraps at the chip size, not at the page. SDA left high ends the read, and
                    // the state then waits for a stop or a new start.
                    if (!s.sda) s.word_address = uint16_t((s.word_address + 1) & s.size_mask);
                    else s.state = I2C_WAIT_STOP;
                }
            } else if (falling) {
                count_falling_edge();
            }
            break;
        default:  // stand-by and wait for stop leave only on start or stop
            break;
        }
    }
    s.prev_sda = s.sda;
    s.prev_scl = s.scl;
}

}  // namespace

void i2c_eeprom_setup(int chip, uint8_t scl_bit, uint8_t sda_bit, uint8_t out_bit)
{
    select_chip(chip);
    i2c_eeprom.scl_in_bit = scl_bit;
    i2c_eeprom.sda_in_bit = sda_bit;
    i2c_eeprom.sda_out_bit = out_bit;
}

// Clears the state, walks product_table, then tries a fallback based on the header's RAM fields. A
// row that selects a chip changes backup_ram.kind, which keeps the fallback from replacing its
// wiring.
void i2c_eeprom_detect(void)
{
    std::memset(&i2c_eeprom, 0, sizeof i2c_eeprom);
    // Both lines idle high. The previous levels must match, or the first write could look like an
    // edge or a start.
    i2c_eeprom.sda = i2c_eeprom.scl = 1;
    i2c_eeprom.prev_sda = i2c_eeprom.prev_scl = 1;
    i2c_eeprom.state = I2C_STANDBY;

    const uint32_t first = rom_first_bytes();
    const int rows = int(sizeof product_table / sizeof product_table[0]);
    for (int i = 0; i < rows; ++i) {
        const I2cEepromEntry &row = product_table[i];
        if (!std::strstr(rom_header_info.product_code, row.product)) continue;
        // A text with a leading space only names the EEPROM board when the header
        // declares no real RAM range.
        if (row.product[0] == ' ' && backup_ram.end - backup_ram.start > 2) break;
        if (row.checksum && row.checksum != rom_header_info.header_checksum) continue;
        if (row.first_bytes && row.first_bytes != first) continue;
        // The chip comes before the wiring because wire_high_banks looks at backup_ram.kind.
        if (row.chip >= 0) select_chip(row.chip);
        row.wiring();
        break;
    }

    // Used when a backup RAM was detected but either ROM byte 0x1B2 is 0xE8 or the declared range
    // is too small for real RAM. Such a cartridge gets the smallest chip, with SCL on bit 1 and
    // SDA on bit 0.
    if (backup_ram.kind == BACKUP_KIND_RAM && backup_ram.detected &&
        (rom_byte(0x1B2) == 0xE8 || backup_ram.end - backup_ram.start <= 1)) {
        select_chip(0);
        wire_bits_1_0();
    }
}

uint32_t i2c_output_bit(void)
{
    const I2cEepromState &s = i2c_eeprom;
    // Data goes out high bit first: count 1 gives bit 7 and count 8 gives bit 0. The byte is
    // fetched on each call, so nothing has to be latched when the address moves.
    if (s.state == I2C_READ && s.cycles >= 1 && s.cycles <= 8)
        return (backup_ram.data[uint16_t(s.word_address | s.device_mask)] >> (8 - s.cycles)) & 1;
    // The chip pulls SDA low on the acknowledge clock of a byte it received.
    if (s.cycles == 9 && s.state != I2C_READ && s.state != I2C_WAIT_STOP && s.state != I2C_STANDBY) return 0;
    // With the chip not driving the line, the host reads back the level it last wrote.
    return s.sda;
}

// Both lines are updated before the state machine runs, so a write that changes SCL and SDA
// together is seen as one clock edge and not as a start or stop.
void i2c_write_lines(uint32_t, uint32_t data)
{
    i2c_eeprom.sda = (data >> i2c_eeprom.sda_in_bit) & 1;
    i2c_eeprom.scl = (data >> i2c_eeprom.scl_in_bit) & 1;
    run_state_machine();
}

void i2c_write_lines_odd(uint32_t address, uint32_t data)
{
    if (address & 1) i2c_write_lines(address, data);
}

// One write moves one line, taken from data bit 0: odd addresses drive SDA and even ones SCL. The
// other line keeps its level.
void i2c_write_line_by_address(uint32_t address, uint32_t data)
{
    if (address & 1) i2c_eeprom.sda = data & 1;
    else i2c_eeprom.scl = data & 1;
    run_state_machine();
}

uint32_t i2c_read16(uint32_t) { return i2c_output_bit() << i2c_eeprom.sda_out_bit; }

uint32_t i2c_read8(uint32_t address)
{
    if (!(address & 1)) return mem68k_read8_open_bus(address);
    return i2c_output_bit() << i2c_eeprom.sda_out_bit;
}

// Bit 0 of the word chooses what reads of banks 0x20-0x2F get: clear installs the EEPROM handlers,
// set removes them. The write handlers are untouched, so the program can switch back.
void i2c_bank_mode_write16(uint32_t, uint32_t data)
{
    const bool direct = data & 1;
    for (uint32_t bank = 0x20; bank <= 0x2F; ++bank) {
        Cpu68kMapEntry &e = cpu68k_main_state.memory_map[bank];
        e.read8 = direct ? nullptr : i2c_read8;
        e.read16 = direct ? nullptr : i2c_read16;
        z80_bank_map[bank].read = direct ? nullptr : i2c_read8;
    }
}

uint32_t i2c_jcart_read16(uint32_t)
{
    // The EEPROM bit shares the word with the pads as bit 7. While no transfer is running it reads
    // as the idle SDA level.
    return (cart_machine_hooks.jcart_read_pads() & 0xFFFF) | (i2c_output_bit() * 0x80);
}

uint32_t i2c_jcart_read8(uint32_t address)
{
    const uint32_t pads = cart_machine_hooks.jcart_read_pads();
    // The odd byte is the low half of the pad word, with its bit 7 replaced by the EEPROM output;
    // the even byte is the high half unchanged.
    if (address & 1) return (i2c_output_bit() * 0x80) | (pads & 0x7F);
    return (pads >> 8) & 0xFF;
}
