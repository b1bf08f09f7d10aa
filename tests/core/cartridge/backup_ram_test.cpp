// Battery RAM detection from the header and the per-title list, and the RAM handlers.
#include <gtest/gtest.h>

#include <cstring>

#include "backup_ram.h"
#include "cart_fakes.h"
#include "test_cases.h"

namespace {

// One cartridge and the backup RAM expected for it. With a null tag no header block is written, so
// start and end are unused and any RAM found must come from the title, the checksums or the ROM
// size. The two checksums are handed over as given, not computed from the ROM, which lets a row
// pose as a particular title.
struct DetectCase {
    const char *name;
    uint32_t rom_size;
    const char *tag;  // bytes $1B0-$1B1, or null
    uint32_t start, end;
    const char *product;
    const char *overseas;
    const char *type;
    uint16_t header_sum, computed_sum;
    uint8_t want_on, want_kind;
    uint32_t want_start, want_end;
};
VANTREL_PRINT_CASE_BY_NAME(DetectCase)

const DetectCase detect_cases[] = {
    {"plain 64K window", 0x100000, "RA", 0x200001, 0x20FFFF, "", "", "GM", 0, 0, 1, 0, 0x200001, 0x20FFFF},
    {"range too long", 0x100000, "RA", 0x200001, 0x300000, "", "", "GM", 0, 0, 1, 0, 0x200001, 0x210000},
    {"end below start", 0x100000, "RA", 0x200001, 0x100000, "", "", "GM", 0, 0, 1, 0, 0x200001, 0x210000},
    {"work RAM start", 0x100000, "RA", 0xFF0000, 0xFFFFFF, "", "", "GM", 0, 0, 0, 0, 0xFF0000, 0xFFFFFF},
    {"start above 8M", 0x100000, "RA", 0x800001, 0x80FFFF, "", "", "GM", 0, 0, 1, 0, 0x200000, 0x20FFFF},
    {"start masked to 24 bits", 0x100000, "RA", 0xF8200001, 0x00203FFF, "", "", "GM", 0, 0, 1, 0, 0x200001, 0x203FFF},
    {"T-26013 override", 0x100000, "RA", 0x200000, 0x20FFFF, "T-26013", "", "GM", 0, 0, 1, 0, 0x200001, 0x203FFF},
    {"flash by checksums", 0x400000, "RA", 0x200000, 0x20FFFF, "00000000-00", "", "GM", 0x6BD5, 0x1FEA, 1, 5, 0x3F0000,
     0x3FFFFF},
    {"wrong checksum pair is RAM", 0x400000, "RA", 0x200001, 0x203FFF, "00000000-00", "", "GM", 0x6BD5, 0x603A, 1, 0,
     0x200001, 0x203FFF},
    {"FL block", 0x400000, "FL", 0x3F0000, 0x3FFFFF, "", "", "GM", 0, 0, 1, 5, 0x3F0000, 0x3FFFFF},
    {"2M without block", 0x200000, nullptr, 0, 0, "", "", "GM", 0, 0, 1, 0, 0x200000, 0x20FFFF},
    {"3M without block", 0x300000, nullptr, 0, 0, "", "", "GM", 0, 0, 0, 0, 0, 0},
    {"T-50086", 0x300000, nullptr, 0, 0, "T-50086", "", "GM", 0, 0, 1, 0, 0x200001, 0x203FFF},
    {"ACLD007", 0x300000, nullptr, 0, 0, "ACLD007", "", "GM", 0, 0, 1, 0, 0x200001, 0x200FFF},
    {"checksum pair 0x8104", 0x400000, nullptr, 0, 0, "", "", "GM", 0x8104, 0x8DBA, 1, 0, 0x400001, 0x40FFFF},
    {"SF 001 with 0x3E08", 0x400000, nullptr, 0, 0, "001", "", "SF", 0x3E08, 0, 1, 0, 0x3C0001, 0x3CFFFF},
    {"SF 001", 0x400000, nullptr, 0, 0, "001", "", "SF", 0x1111, 0, 1, 0, 0x400001, 0x40FFFF},
    {"SF 004", 0x400000, nullptr, 0, 0, "004", "", "SF", 0, 0, 1, 0, 0x200001, 0x203FFF},
    {"SF other falls through", 0x100000, nullptr, 0, 0, "007", "", "SF", 0, 0, 1, 0, 0x200000, 0x20FFFF},
    {"S&K 4M", 0x400000, nullptr, 0, 0, "", "SONIC & KNUCKLES", "GM", 0, 0, 1, 0, 0x200001, 0x203FFF},
    {"S&K 2M has none", 0x200000, nullptr, 0, 0, "", "SONIC & KNUCKLES", "GM", 0, 0, 0, 0, 0, 0},
    {"COLOCODX flash", 0x400000, nullptr, 0, 0, "", "COLOCODX", "GM", 0, 0, 1, 5, 0x7E0000, 0x7FFFFF},
    {"Sonic 2 small", 0x100000, nullptr, 0, 0, "", "SONIC THE HEDGEHOG 2", "GM", 0, 0, 0, 0, 0, 0},
    {"T-113016 small", 0x100000, nullptr, 0, 0, "T-113016", "", "GM", 0, 0, 0, 0, 0, 0},
};

class BackupRamDetect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(BackupRamDetect, RangeAndKind)
{
    const DetectCase &c = GetParam();
    // Must come first, as it clears both the ROM and rom_header_info, which the lines below fill
    // in.
    fake_cart_reset(c.rom_size);
    if (c.tag) {
        fake_rom_put(0x1B0, c.tag, 2);
        // The range is stored as two big-endian longs after the tag. In the row "range too long",
        // 0x200001 to 0x300000 is cut to end at 0x210000, which is start + 0xFFFF.
        fake_rom_put_be32(0x1B4, c.start);
        fake_rom_put_be32(0x1B8, c.end);
    }
    std::strcpy(rom_header_info.product_code, c.product);
    std::strcpy(rom_header_info.overseas_name, c.overseas);
    std::strcpy(rom_header_info.type, c.type);
    rom_header_info.header_checksum = c.header_sum;
    rom_header_info.computed_checksum = c.computed_sum;
    // A value that no row expects, so a result of 0 or 1 shows that backup_ram_init set the field
    // itself.
    backup_ram.on = 7;
    backup_ram_init();
    // This follows the tag alone: the row "work RAM start" is detected yet off, while the rows
    // found by title are on yet not detected.
    EXPECT_EQ(backup_ram.detected, c.tag ? 1 : 0);
    EXPECT_EQ(backup_ram.on, c.want_on);
    EXPECT_EQ(backup_ram.kind, c.want_kind);
    // A tagged block leaves its range behind even when the RAM is off; with neither a tag nor RAM
    // there is no range to compare.
    if (c.want_on || c.tag) {
        EXPECT_EQ(backup_ram.start, c.want_start);
        EXPECT_EQ(backup_ram.end, c.want_end);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupRamDetect, ::testing::ValuesIn(detect_cases), case_name<DetectCase>);

// The tag lies at 0x80000 + 0x1B0 in a 4 MB ROM. Nothing but the tag is written there, so the
// expected range 0x200001 to 0x203FFF cannot come from the block. The header checksum is zero
// after the reset, and changing it to 1 is enough to turn the RAM off.
TEST(BackupRam, SecondBlockAtHalfMegabyteNeedsZeroChecksum)
{
    fake_cart_reset(0x100000 + 0x300000);
    fake_rom_put(0x801B0, "RA", 2);
    rom_header_info.computed_checksum = 0x1F7F;
    backup_ram_init();
    EXPECT_EQ(backup_ram.on, 1);
    EXPECT_EQ(backup_ram.start, 0x200001u);
    EXPECT_EQ(backup_ram.end, 0x203FFFu);
    rom_header_info.header_checksum = 1;
    backup_ram_init();
    EXPECT_EQ(backup_ram.on, 0);
}

TEST(BackupRam, FillValue)
{
    fake_cart_reset(0x100000);
    backup_ram_init();
    EXPECT_EQ(backup_ram.data[0], 0xFF);
    EXPECT_EQ(backup_ram.data[0xFFFF], 0xFF);
    std::strcpy(rom_header_info.overseas_name, "Sonic 1 Remastered");
    // The buffer still holds 0xFF from the first call, so the zeros prove that each init fills it
    // again.
    backup_ram_init();
    EXPECT_EQ(backup_ram.data[0], 0x00);
    EXPECT_EQ(backup_ram.data[0xFFFF], 0x00);
}

// Unlike the ROM buffer, the data array is not byte-swapped: the high byte of a word goes to the
// lower index. Just the low 16 bits of the address select the byte, so 0x210005 reaches index 5.
TEST(BackupRam, HandlersUseCartridgeByteOrderAndRepeatEvery64K)
{
    std::memset(backup_ram.data, 0, sizeof backup_ram.data);
    sram_write16(0x200000, 0x1234);
    EXPECT_EQ(backup_ram.data[0], 0x12);
    EXPECT_EQ(backup_ram.data[1], 0x34);
    EXPECT_EQ(sram_read8(0x200000), 0x12u);
    EXPECT_EQ(sram_read8(0x200001), 0x34u);
    EXPECT_EQ(sram_read16(0x210001), 0x1234u);  // odd word address rounds down
    // Only the low byte of the value is kept: 0x1AB is stored as 0xAB.
    sram_write8(0x21FFFF, 0x1AB);
    EXPECT_EQ(backup_ram.data[0xFFFF], 0xAB);
    backup_ram.data[5] = 0x5A;
    EXPECT_EQ(sram_read8(0x210005), 0x5Au);
    // The odd address rounds down to offset 0xFFFE, so both bytes fit at the end, and 0xEF
    // replaces the 0xAB written above.
    sram_write16(0x20FFFF, 0xBEEF);  // stays inside the buffer
    EXPECT_EQ(backup_ram.data[0xFFFE], 0xBE);
    EXPECT_EQ(backup_ram.data[0xFFFF], 0xEF);
}

}  // namespace
