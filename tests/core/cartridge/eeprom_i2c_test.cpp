// Two-wire EEPROM: detection and wiring, and the serial protocol driven bit by bit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backup_ram.h"
#include "cart_fakes.h"
#include "eeprom.h"
#include "md_cart.h"

namespace {

// Drives SDA and SCL through the handlers on bits 1/0 (SCL bit 1, SDA bit 0).
struct I2cHost {
    uint8_t sda = 1, scl = 1;
    // Sends both levels in a single write, for example SCL 1 and SDA 0 as 0x02, and remembers them
    // so that start() can keep the clock where it was.
    void lines(uint8_t d, uint8_t c)
    {
        sda = d;
        scl = c;
        i2c_write_lines(0x200001, uint32_t(c << 1) | d);
    }
    // SDA rises before SCL does: for a repeated start the clock is still low here, and raising SDA
    // under a high clock would read as a stop. The fall of SDA with SCL high is the start itself,
    // and the clock ends low, ready for bit().
    void start()
    {
        lines(1, scl);
        lines(1, 1);
        lines(0, 1);
        lines(0, 0);
    }
    void stop()
    {
        // SDA goes low under a low clock, so its rise with the clock high is the one edge that
        // counts, as the stop.
        lines(0, 0);
        lines(0, 1);
        lines(1, 1);
    }
    // SDA changes only while SCL is low, which keeps a data bit from looking like a start or stop.
    // Callers leave the clock low beforehand, and this leaves it low again.
    void bit(uint8_t b)
    {
        lines(b, 0);
        lines(b, 1);
        lines(b, 0);
    }
    // Returns the chip's acknowledge (0 = acknowledged).
    uint32_t byte(uint8_t v)
    {
        for (int i = 7; i >= 0; --i) bit((v >> i) & 1);
        // The host lets SDA go high for the ninth clock, so a 0 sampled while the clock is high
        // comes from the chip.
        lines(1, 0);
        lines(1, 1);
        const uint32_t ack = i2c_output_bit();
        lines(1, 0);
        return ack;
    }
    // Releases SDA, samples eight bits while the clock is high, then sends the host's own ninth
    // bit: 0 asks for the next byte, 1 ends the read.
    uint8_t read(bool ack)
    {
        uint8_t v = 0;
        lines(1, 0);
        for (int i = 0; i < 8; ++i) {
            lines(1, 1);
            v = uint8_t((v << 1) | i2c_output_bit());
            lines(1, 0);
        }
        bit(ack ? 0 : 1);
        return v;
    }
};

// Sets up one chip by its index in i2c_eeprom_chips. The 1, 0, 0 put SCL on bit 1 and both SDA
// directions on bit 0, matching the bits I2cHost drives and samples.
void setup_chip(int chip)
{
    fake_cart_reset(0x100000);
    std::memset(&backup_ram, 0, sizeof backup_ram);
    i2c_eeprom_detect();  // resets the lines; no product matches
    i2c_eeprom_setup(chip, 1, 0, 0);
}

// Writes bytes from address (8- or 16-bit address chips) in one page cycle.
void write_bytes(I2cHost &h, uint8_t device, uint32_t address, const std::vector<uint8_t> &bytes, int addr_bytes)
{
    h.start();
    EXPECT_EQ(h.byte(device), 0u);
    if (addr_bytes == 2) {
        EXPECT_EQ(h.byte(uint8_t(address >> 8)), 0u);
    }
    EXPECT_EQ(h.byte(uint8_t(address)), 0u);
    for (uint8_t b : bytes) EXPECT_EQ(h.byte(b), 0u);
    h.stop();
}

TEST(I2cEeprom, PageWriteWrapsInsideItsPage)
{
    setup_chip(1);  // 8-bit address, page mask 3
    I2cHost h;
    // The six bytes go to 2, 3, 0, 1, 2, 3, because only the two low address bits count up. The
    // last two therefore replace 0x10 and 0x11, and byte 4 stays clear.
    write_bytes(h, 0xA0, 2, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}, 1);
    EXPECT_EQ(backup_ram.data[2], 0x14);
    EXPECT_EQ(backup_ram.data[3], 0x15);
    EXPECT_EQ(backup_ram.data[0], 0x12);
    EXPECT_EQ(backup_ram.data[1], 0x13);
    EXPECT_EQ(backup_ram.data[4], 0x00);
}

TEST(I2cEeprom, BlockBitsOfTheDeviceByteSelectTheBlock)
{
    setup_chip(6);  // 2 KiB, 8-bit address: device bits A2-A0 pick 256-byte blocks
    I2cHost h;
    // Block 5 shifted past the read/write bit makes the device byte 0xAA, and the byte lands at 5
    // * 256 + 0x40 = 0x540.
    write_bytes(h, 0xA0 | (5 << 1), 0x40, {0x77}, 1);
    EXPECT_EQ(backup_ram.data[0x540], 0x77);
    // Random read: dummy write of the address, repeated start, read.
    h.start();
    h.byte(0xA0 | (5 << 1));
    h.byte(0x40);
    h.start();
    EXPECT_EQ(h.byte(0xA1 | (5 << 1)), 0u);
    EXPECT_EQ(h.read(false), 0x77);
    h.stop();
}

TEST(I2cEeprom, SequentialReadAdvancesWithinSizeMask)
{
    setup_chip(0);  // 7-bit address chip, 128 bytes
    // The XOR makes each byte differ from its own address, so an address echoed back can't pass
    // for data.
    for (int i = 0; i < 128; ++i) backup_ram.data[i] = uint8_t(i ^ 0x5A);
    I2cHost h;
    h.start();
    // This chip takes no separate device byte: the first byte holds the address in its top seven
    // bits and the read flag in bit 0, here 0xFD.
    EXPECT_EQ(h.byte(uint8_t((0x7E << 1) | 1)), 0u);
    EXPECT_EQ(h.read(true), 0x7E ^ 0x5A);
    EXPECT_EQ(h.read(true), 0x7F ^ 0x5A);
    EXPECT_EQ(h.read(false), 0x00 ^ 0x5A);  // wrapped to 0
    h.stop();
}

TEST(I2cEeprom, SevenBitChipWrite)
{
    setup_chip(0);
    I2cHost h;
    h.start();
    EXPECT_EQ(h.byte(uint8_t(0x21 << 1)), 0u);
    EXPECT_EQ(h.byte(0xC3), 0u);
    h.stop();
    EXPECT_EQ(backup_ram.data[0x21], 0xC3);
}

TEST(I2cEeprom, SixteenBitChipIgnoresAddressLinesItLacks)
{
    setup_chip(8);  // size mask 0x1FFF
    I2cHost h;
    // 0xE123 & 0x1FFF is 0x0123, so the three top address bits drop out.
    write_bytes(h, 0xA0, 0xE123, {0x99}, 2);
    EXPECT_EQ(backup_ram.data[0x0123], 0x99);
    EXPECT_EQ(backup_ram.data[0xE123], 0x00);
    EXPECT_EQ(i2c_eeprom.device_mask, 0);
}

TEST(I2cEeprom, NotAcknowledgedReadWaitsForStopAndEchoesSda)
{
    setup_chip(1);
    // The chip's memory holds zeros, so the 1 seen further down can come only from the host's own
    // SDA level.
    backup_ram.data[0] = 0x00;
    I2cHost h;
    h.start();
    h.byte(0xA1);
    h.read(false);
    EXPECT_EQ(i2c_eeprom.state, I2C_WAIT_STOP);
    h.lines(0, 0);
    EXPECT_EQ(i2c_output_bit(), 0u);
    h.lines(1, 0);
    EXPECT_EQ(i2c_output_bit(), 1u);
    h.lines(1, 1);  // clocks do nothing until the stop
    h.lines(1, 0);
    EXPECT_EQ(i2c_eeprom.state, I2C_WAIT_STOP);
    h.stop();
    EXPECT_EQ(i2c_eeprom.state, I2C_STANDBY);
}

TEST(I2cEeprom, LineHandlersOfEachWiring)
{
    setup_chip(1);
    // Bits 1/0 wiring: byte writes only at odd addresses.
    i2c_write_lines_odd(0x200000, 0);  // ignored: both lines stay high
    EXPECT_EQ(i2c_eeprom.sda, 1);
    EXPECT_EQ(i2c_eeprom.scl, 1);
    i2c_write_lines_odd(0x200001, 0x02);  // SCL 1, SDA 0: a start condition
    EXPECT_EQ(i2c_eeprom.state, I2C_DEVICE_ADDRESS);
    // By-address wiring: odd addresses carry SDA, even ones SCL.
    setup_chip(1);
    // SCL is still high from the set-up, so this fall of SDA alone is a start condition. The write
    // to the even address then drops the clock and begins the first cycle.
    i2c_write_line_by_address(0x200001, 0);
    EXPECT_EQ(i2c_eeprom.state, I2C_DEVICE_ADDRESS);
    i2c_write_line_by_address(0x200000, 0);
    EXPECT_EQ(i2c_eeprom.scl, 0);
    EXPECT_EQ(i2c_eeprom.cycles, 1);
}

TEST(I2cEeprom, ReadHandlersPlaceTheOutputBit)
{
    setup_chip(1);
    // SDA idles high, so moving the output to bit 7 makes the word 0x80. That bit lies in the low
    // half, which is why the odd byte address shows it and the even one gives open bus.
    i2c_eeprom.sda_out_bit = 7;
    EXPECT_EQ(i2c_read16(0x200000), 0x80u);
    EXPECT_EQ(i2c_read8(0x200001), 0x80u);
    fake_open_bus_value = 0x4E;
    EXPECT_EQ(i2c_read8(0x200000), 0x4Eu);
    fake_jcart_pads = 0x3F7F;
    // The pad word and the EEPROM bit are merged: 0x3F7F | 0x80 = 0x3FFF, whose halves are the two
    // byte reads below.
    EXPECT_EQ(i2c_jcart_read16(0x380000), 0x3FFFu);
    EXPECT_EQ(i2c_jcart_read8(0x380001), 0xFFu);
    EXPECT_EQ(i2c_jcart_read8(0x380000), 0x3Fu);
}

// One product code with the chip index and bit positions that detection must pick for it; scl, sda
// and out are compared only when chip is not -1.
struct WiringCase {
    const char *product;
    uint32_t ram_end;  // backup_ram.end with start 0x200001; 0 = no RA block
    int chip;          // -1 none
    uint8_t scl, sda, out;
    bool jcart;
};

// The same product code stands here twice with different RAM ranges, since the range in the header
// decides whether detection takes the EEPROM or leaves the RAM alone.
const WiringCase wiring_cases[] = {
    {"T-50396", 0, 0, 6, 7, 7, false},          {"G-4524", 0, 0, 1, 0, 0, false},   {"T-081326", 0, 1, 1, 0, 1, false},
    {"T-120096", 0, 6, 1, 0, 7, true},          {"T-120146", 0, 9, 1, 0, 7, false}, {"T-123456", 0, -1, 1, 0, 7, true},
    {" T-12046", 0x200002, 0, 1, 0, 0, false},   // tiny header range: the EEPROM board
    {" T-12046", 0x203FFF, -1, 1, 1, 1, false},  // real RAM: the search stops
};

TEST(I2cEeprom, DetectionPicksChipAndWiring)
{
    for (const WiringCase &c : wiring_cases) {
        SCOPED_TRACE(c.product);
        fake_cart_reset(0x100000);
        std::memset(&backup_ram, 0, sizeof backup_ram);
        // Cleared for each row so that a J-Cart bit set by the row before can't satisfy this one.
        md_cart.special = 0;
        std::strcpy(rom_header_info.product_code, c.product);
        if (c.ram_end) {
            backup_ram.start = 0x200001;
            backup_ram.end = c.ram_end;
        }
        i2c_eeprom_detect();
        const Cpu68kMapEntry &e20 = cpu68k_main_state.memory_map[0x20];
        const Cpu68kMapEntry &e38 = cpu68k_main_state.memory_map[0x38];
        if (c.chip < 0) {
            EXPECT_EQ(backup_ram.kind, 0);
            EXPECT_EQ(backup_ram.on, 0);
        } else {
            EXPECT_EQ(backup_ram.kind, BACKUP_KIND_I2C);
            EXPECT_EQ(backup_ram.on, 1);
            EXPECT_EQ(i2c_eeprom.size_mask, i2c_eeprom_chips[c.chip].size_mask);
            EXPECT_EQ(i2c_eeprom.page_mask, i2c_eeprom_chips[c.chip].page_mask);
            EXPECT_EQ(i2c_eeprom.scl_in_bit, c.scl);
            EXPECT_EQ(i2c_eeprom.sda_in_bit, c.sda);
            EXPECT_EQ(i2c_eeprom.sda_out_bit, c.out);
        }
        EXPECT_EQ((md_cart.special & CART_SPECIAL_JCART) != 0, c.jcart);
        if (c.jcart) {
            EXPECT_EQ(e38.read16, i2c_jcart_read16);
        }
        // Only the first row, with SCL on bit 6, gets here. Its chip must answer on the Z80's bank
        // map as well as the 68000's.
        if (c.chip >= 0 && c.scl != 1) {
            EXPECT_EQ(e20.read8, i2c_read8);
            EXPECT_EQ(e20.write8, i2c_write_lines_odd);
            EXPECT_EQ(z80_bank_map[0x3F].write, i2c_write_lines_odd);
        }
        // This board reads the chip and writes it in different banks: reads at $38, writes at $30.
        if (std::strcmp(c.product, "T-120146") == 0) {
            EXPECT_EQ(e38.read16, i2c_read16);
            EXPECT_EQ(cpu68k_main_state.memory_map[0x30].write16, i2c_write_lines);
        }
    }
}

TEST(I2cEeprom, ByAddressWiringSwitchesBanksBetweenRomAndChip)
{
    fake_cart_reset(0x100000);
    std::memset(&backup_ram, 0, sizeof backup_ram);
    std::strcpy(rom_header_info.product_code, "T-81406");
    i2c_eeprom_detect();
    EXPECT_EQ(i2c_eeprom.remap_on_reset, 1);
    Cpu68kMapEntry &e = cpu68k_main_state.memory_map[0x2F];
    EXPECT_EQ(e.write8, i2c_write_line_by_address);
    EXPECT_EQ(e.write16, i2c_bank_mode_write16);
    // Writing 0 shows the chip and writing 1 brings the ROM back, where a null handler means the
    // bank is read through its base. Bank $2F and the Z80's bank $20 are checked to see that both
    // maps switch over the range.
    e.write16(0x200000, 0);
    EXPECT_EQ(e.read16, i2c_read16);
    EXPECT_EQ(z80_bank_map[0x20].read, i2c_read8);
    e.write16(0x200000, 1);
    EXPECT_EQ(e.read16, nullptr);
    EXPECT_EQ(z80_bank_map[0x20].read, nullptr);
}

TEST(I2cEeprom, HeaderFallbackGivesSmallChipOnBits1And0)
{
    fake_cart_reset(0x100000);
    // The third byte, 0xE8 at $1B2, marks the save as an EEPROM. backup_ram_init must run before
    // detection, which works on the range it takes from the header.
    fake_rom_put(0x1B0, "RA\xE8", 3);
    fake_rom_put_be32(0x1B4, 0x200001);
    fake_rom_put_be32(0x1B8, 0x20FFFF);
    backup_ram_init();
    i2c_eeprom_detect();
    EXPECT_EQ(backup_ram.kind, BACKUP_KIND_I2C);
    EXPECT_EQ(i2c_eeprom.size_mask, 0x7F);
    EXPECT_EQ(i2c_eeprom.scl_in_bit, 1);
    EXPECT_EQ(i2c_eeprom.sda_in_bit, 0);
    EXPECT_EQ(cpu68k_main_state.memory_map[0x20].read16, i2c_read16);
    EXPECT_EQ(cpu68k_main_state.memory_map[0x3F].read16, i2c_read16);
    // Without the 0xE8 marker and with a real range the RAM stays plain.
    fake_rom_put(0x1B2, "\x20", 1);
    backup_ram_init();
    i2c_eeprom_detect();
    EXPECT_EQ(backup_ram.kind, BACKUP_KIND_RAM);
}

}  // namespace
