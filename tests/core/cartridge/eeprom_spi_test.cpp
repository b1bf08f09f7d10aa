// SPI EEPROM: opcodes, write enable, block protection, page wrap, status reads.
#include <gtest/gtest.h>

#include <cstring>

#include "backup_ram.h"
#include "eeprom.h"

namespace {

// Data bits: 3 chip select (low active), 2 hold (high = run), 1 clock, 0 serial in.
void clock_bit(uint8_t b)
{
    // Chip select low (bit 3 clear) and hold high (bit 2 set) keep the transfer running, while
    // serial in is stable across the rising clock edge.
    spi_eeprom_write(0x4 | b);
    spi_eeprom_write(0x4 | 0x2 | b);
}
void select(void) { spi_eeprom_write(0x4); }
void deselect(void) { spi_eeprom_write(0xC); }
void send(uint32_t value, int bits)
{
    for (int i = bits - 1; i >= 0; --i) clock_bit((value >> i) & 1);
}
// Samples after each rising edge, top bit first, and leaves the chip selected so that repeated
// calls stream successive bytes.
uint8_t receive(void)
{
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
        clock_bit(0);
        v = uint8_t((v << 1) | spi_eeprom_read_bit());
    }
    return v;
}
// For opcodes without operands, such as 6 (write enable) and 4 (write disable). The deselect
// closes the command, so the next select starts a new opcode.
void command(uint8_t op)
{
    select();
    send(op, 8);
    deselect();
}
// Sends opcode 2, a 16-bit address and the data under one chip select, so the bytes form a single
// page write.
void write_bytes(uint16_t address, const uint8_t *bytes, int n)
{
    select();
    send(2, 8);
    send(address, 16);
    for (int i = 0; i < n; ++i) send(bytes[i], 8);
    deselect();
}

class SpiEeprom : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&backup_ram, 0, sizeof backup_ram);
        spi_eeprom_init();
    }
};

TEST_F(SpiEeprom, InitMarksBatterySave)
{
    EXPECT_EQ(backup_ram.on, 1);
    EXPECT_EQ(backup_ram.kind, BACKUP_KIND_SPI);
    EXPECT_EQ(spi_eeprom_read_bit(), 1u);
}

TEST_F(SpiEeprom, WriteNeedsEnableAndReadStreams)
{
    const uint8_t v[3] = {0xA5, 0x5A, 0x3C};
    write_bytes(0x1230, v, 3);
    EXPECT_EQ(backup_ram.data[0x1230], 0);
    command(6);
    write_bytes(0x1230, v, 3);
    EXPECT_EQ(backup_ram.data[0x1230], 0xA5);
    EXPECT_EQ(backup_ram.data[0x1232], 0x3C);
    select();
    send(3, 8);
    send(0x1230, 16);
    EXPECT_EQ(receive(), 0xA5);
    EXPECT_EQ(receive(), 0x5A);
    EXPECT_EQ(receive(), 0x3C);
    deselect();
    EXPECT_EQ(spi_eeprom_read_bit(), 1u);
    command(4);
    // v + 2 is 0x3C, so the 0xA5 still found there shows that the disable held.
    write_bytes(0x1230, v + 2, 1);
    EXPECT_EQ(backup_ram.data[0x1230], 0xA5);
}

TEST_F(SpiEeprom, WriteAcrossPageBoundaryWraps)
{
    command(6);
    const uint8_t v[3] = {1, 2, 3};
    // 0x017F is the last byte of the 128-byte page 0x0100-0x017F, so bytes two and three wrap to
    // its start and 0x0180 stays clear.
    write_bytes(0x017F, v, 3);
    EXPECT_EQ(backup_ram.data[0x017F], 1);
    EXPECT_EQ(backup_ram.data[0x0100], 2);
    EXPECT_EQ(backup_ram.data[0x0101], 3);
    EXPECT_EQ(backup_ram.data[0x0180], 0);
}

TEST_F(SpiEeprom, ProtectionBitsGuardTheirBlocks)
{
    struct Case {
        uint8_t bp;
        // Level 1 guards the top quarter, 2 the upper half and 3 the whole array; the three
        // addresses sample those areas.
        bool low, high, top;  // writable at 0x0000, 0x8000, 0xC000
    } cases[] = {{0, true, true, true}, {1, true, true, false}, {2, true, false, false}, {3, false, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bp);
        std::memset(backup_ram.data, 0, sizeof backup_ram.data);
        command(6);
        select();
        send(1, 8);
        // For level 1 this sends 0xF7 and the status reads back 0x06: the level in bits 2-3 plus
        // the write-enable bit 1, which is still on for the writes below.
        send(uint8_t(c.bp << 2 | 0xF3), 8);  // only bits 2-3 are taken
        deselect();
        select();
        send(5, 8);
        EXPECT_EQ(receive(), uint8_t(c.bp << 2 | 0x02));
        EXPECT_EQ(receive(), uint8_t(c.bp << 2 | 0x02));  // status repeats
        deselect();
        const uint8_t v = 0xEE;
        write_bytes(0x0000, &v, 1);
        write_bytes(0x8000, &v, 1);
        write_bytes(0xC000, &v, 1);
        EXPECT_EQ(backup_ram.data[0x0000] == 0xEE, c.low);
        EXPECT_EQ(backup_ram.data[0x8000] == 0xEE, c.high);
        EXPECT_EQ(backup_ram.data[0xC000] == 0xEE, c.top);
    }
}

TEST_F(SpiEeprom, HoldLowFreezesTheTransfer)
{
    command(6);
    select();
    send(2, 8);
    send(0x0010, 16);
    // Four ones, two held clocks, then four zeros give 0xF0. Had the held clocks counted, the byte
    // would be 0xFC.
    send(0x0F, 4);
    spi_eeprom_write(0x0);  // hold low: clock edges are ignored
    spi_eeprom_write(0x2 | 1);
    spi_eeprom_write(0x0);
    spi_eeprom_write(0x2 | 1);
    send(0x0, 4);
    deselect();
    EXPECT_EQ(backup_ram.data[0x0010], 0xF0);
}

}  // namespace
