// 93C46: read, write, erase and their write-enable gate; little-endian word layout.
#include <gtest/gtest.h>

#include <cstring>

#include "backup_ram.h"
#include "eeprom.h"

namespace eeprom_93c46_test {

namespace {

// Data bits: 2 CS, 1 CLK, 0 DI.
void clock_bit(uint8_t b)
{
    // DI is settled while the clock is low and held through the rising edge, so one call shifts
    // exactly one bit. CS (0x4) stays high in both writes, as dropping it would end the command.
    eeprom93c_write(0x4 | b);
    eeprom93c_write(0x4 | 0x2 | b);
}
// Dropping CS first gives each command a fresh start, whatever ran before. The eight bits after
// the start bit go out top first and hold two opcode bits and a six-bit word address, so 0x40 | 5
// writes word 5.
void op(uint8_t opcode)
{
    eeprom93c_write(0);
    clock_bit(1);  // start bit
    for (int i = 7; i >= 0; --i) clock_bit((opcode >> i) & 1);
}
void end(void) { eeprom93c_write(0); }
void write_word(uint8_t opcode, uint16_t value)
{
    op(opcode);
    for (int i = 15; i >= 0; --i) clock_bit((value >> i) & 1);
    end();
}
// Samples DO after each rising edge, top bit first. It leaves CS high, so a second call carries on
// with the following word.
uint16_t read_next(void)
{
    uint16_t v = 0;
    for (int i = 0; i < 16; ++i) {
        clock_bit(0);
        v = uint16_t((v << 1) | (eeprom93c_read() & 1));
    }
    return v;
}
uint16_t word_at(int i) { return uint16_t(backup_ram.data[i * 2] | backup_ram.data[i * 2 + 1] << 8); }

class Eeprom93c : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&backup_ram, 0, sizeof backup_ram);
        eeprom93c_init();
    }
};

TEST_F(Eeprom93c, WritesNeedEnable)
{
    struct Case {
        const char *name;
        uint8_t opcode;
        bool is_write;
        int word;       // checked word
        uint16_t want;  // value with enable
    } cases[] = {
        {"write", 0x40 | 5, true, 5, 0x1234},
        {"write all", 0x10, true, 63, 0x1234},
        {"erase", 0xC0 | 7, false, 7, 0xFFFF},
        {"erase all", 0x20, false, 40, 0xFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The round without enable comes first and must leave zeros. The init before it has to
        // drop the enable that the previous case left on.
        for (int enable = 0; enable < 2; ++enable) {
            std::memset(backup_ram.data, 0, 256);
            eeprom93c_init();
            if (enable) {
                op(0x30);
                end();
            }
            if (c.is_write) {
                write_word(c.opcode, 0x1234);
            } else {
                op(c.opcode);
                end();
            }
            EXPECT_EQ(word_at(c.word), enable ? c.want : 0);
            // 64 words of two bytes fill bytes 0 to 127, so byte 128 is the first one outside the
            // chip.
            EXPECT_EQ(backup_ram.data[128], 0);  // never past the 64 words
        }
    }
}

TEST_F(Eeprom93c, DisableStopsWrites)
{
    op(0x30);
    end();
    write_word(0x40 | 1, 0xAAAA);
    op(0x00);
    end();
    // A different value is used so that a write slipping past the disable would show in word 1.
    write_word(0x40 | 1, 0x5555);
    EXPECT_EQ(word_at(1), 0xAAAA);
}

TEST_F(Eeprom93c, WordsAreLittleEndianAndReadsContinue)
{
    op(0x30);
    end();
    write_word(0x40 | 63, 0xBEEF);
    EXPECT_EQ(backup_ram.data[126], 0xEF);
    EXPECT_EQ(backup_ram.data[127], 0xBE);
    backup_ram.data[0] = 0x34;
    backup_ram.data[1] = 0x12;
    op(0x80 | 63);
    EXPECT_EQ(eeprom93c_read() & 1, 0u);  // dummy zero before the data
    EXPECT_EQ(read_next(), 0xBEEF);
    EXPECT_EQ(read_next(), 0x1234);  // wrapped to word 0
    end();
    EXPECT_EQ(eeprom93c_read(), 3u);  // CS low, DO high, CLK bit reads 1
}

TEST_F(Eeprom93c, ReadValueShowsChipSelect)
{
    eeprom93c_write(0x4);
    EXPECT_EQ(eeprom93c_read(), 0x7u);
}

}  // namespace

}  // namespace eeprom_93c46_test
