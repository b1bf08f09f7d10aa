// Cheat codes: decoding per machine, the patch list's application each frame, and its
// reset.
#include <gtest/gtest.h>
#include <libretro.h>

#include <cstring>
#include <string>
#include <vector>

#include "libretro_cheats.h"
#include "lumo.h"
#include "boundary_fixture.h"
#include "memmap.h"
#include "test_cases.h"

// One cheat code and the patch it must decode to. In rows with valid false the address, value and
// compare byte are never checked, so they hold only zeros.
struct CheatDecodeCase {
    const char *name;
    bool master_system;
    // In a Game Genie code the letter A stands for 0 and B for 1, so an otherwise all-A code shows
    // where one letter's bits land: BAAA-AAAA puts 1 << 3 = 0x0008 into the value.
    const char *code;
    bool valid;
    uint32_t addr;
    // Master System values fill only the low byte: 1234:5A gives 0x005A.
    uint16_t data;
    // Stays 0 for codes that carry no compare byte.
    uint8_t comp;
};
VANTREL_PRINT_CASE_BY_NAME(CheatDecodeCase)

const CheatDecodeCase cheat_decode_cases[] = {
    // Mega Drive Game Genie: single letters place their bits.
    {"genie value bits 3-7", false, "BAAA-AAAA", true, 0, 0x0008, 0},
    {"genie address bits 14-15", false, "ABAA-AAAA", true, 0x4000, 0, 0},
    {"genie address bits 20-23", false, "AAAB-AAAA", true, 0x100000, 0, 0},
    {"genie value bit 12", false, "AAAA-BAAA", true, 0, 0x1000, 0},
    {"genie value bits 8-11", false, "AAAA-ACAA", true, 0, 0x0100, 0},
    {"genie address bits 0-4", false, "AAAA-AAAB", true, 1, 0, 0},
    {"genie every bit, value 0xFFFF is valid", false, "9999-9999", true, 0xFFFFFF, 0xFFFF, 0},
    {"genie capital O is 22", false, "OAAA-AAAA", true, 0, 22 << 3, 0},
    {"genie lower-case o is no letter", false, "oAAA-AAAA", false, 0, 0, 0},
    {"raw four value digits", false, "FF1234:ABCD", true, 0xFF1234, 0xABCD, 0},
    {"raw two value digits", false, "FF1234:AB", false, 0, 0, 0},
    {"raw value ended after its first digit", false, "FF1234:1G", true, 0xFF1234, 1, 0},
    {"raw non-digit at 7", false, "FF1234:G123", false, 0, 0, 0},
    {"raw FFFF value", false, "FF0000:FFFF", true, 0xFF0000, 0xFFFF, 0},
    {"too short", false, "12345", false, 0, 0, 0},
    // Master System.
    {"sms genie two groups", true, "3A2-1BF", true, 0x021B, 0x3A, 0},
    {"sms genie three groups", true, "3A2-1BF-C4E", true, 0x021B, 0x3A, 0x09},
    {"sms genie three groups cut", true, "3A2-1BF-C4", false, 0, 0, 0},
    {"sms action replay", true, "0012-3456", true, 0x1234, 0x56, 0},
    {"sms compare, address, value", true, "C91234:5A", true, 0x1234, 0x5A, 0xC9},
    {"sms address and value", true, "1234:5A", true, 0x1234, 0x5A, 0},
    {"sms RAM address folded", true, "E123:5A", true, 0xFF0123, 0x5A, 0},
    {"sms non-digit", true, "12G4:5A", false, 0, 0, 0},
    {"sms too short", true, "12:5A", false, 0, 0, 0},
};

class CheatDecode : public ::testing::TestWithParam<CheatDecodeCase> {};

TEST_P(CheatDecode, GivesAddressValueAndCompare)
{
    const CheatDecodeCase &c = GetParam();
    // decode takes no machine argument and picks the code format from this global, so it has to be
    // set before the call and put back afterwards for the tests that follow.
    LumoIn.hardware = c.master_system ? HW_SMS : 0;
    DecodedPatch d;
    decode(c.code, &d);
    LumoIn.hardware = 0;
    EXPECT_EQ(d.valid, c.valid);
    // A refused code promises nothing about the other fields.
    if (c.valid) {
        EXPECT_EQ(d.addr, c.addr);
        EXPECT_EQ(d.data, c.data);
        EXPECT_EQ(d.comp, c.comp);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, CheatDecode, ::testing::ValuesIn(cheat_decode_cases), case_name<CheatDecodeCase>);

// Puts two known words into the cartridge image so that patched, restored and untouched states can
// be told apart.
class CheatApplyMd : public BoundaryTest {
protected:
    void SetUp() override
    {
        BoundaryTest::SetUp();
        // The image is indexed by 16-bit words, so byte address 0x1000 is element 0x800.
        Lumo.rom[0x1000 / 2] = 0x1111;
        Lumo.rom[0x1002 / 2] = 0x2222;
    }
    void TearDown() override
    {
        // The reset writes old words back into the image, so it has to run before the base class
        // takes the machine down. It also empties the global patch list, which would otherwise
        // reach the next test.
        retro_cheat_reset();
        BoundaryTest::TearDown();
    }
};

TEST_F(CheatApplyMd, ImagePatchesWriteAndComeBackAtTheReset)
{
    // A plus sign joins two codes in one call, and each becomes its own entry in the list.
    retro_cheat_set(0, true, "001000:ABCD+001002:0F0F");
    ASSERT_EQ(LumoPatchCount, 2);
    // The old word is read when the code is set, before any patch has been applied.
    EXPECT_EQ(LumoPatches[0].data_old, 0x1111u);
    LumoPatchApply();
    EXPECT_EQ(m68k_read16(0x1000), 0xABCDu);
    EXPECT_EQ(m68k_read16(0x1002), 0x0F0Fu);
    LumoPatches[1].active = 0;
    LumoPatchApply();
    EXPECT_EQ(m68k_read16(0x1002), 0x2222u);  // a disabled image patch puts the word back
    retro_cheat_reset();
    EXPECT_EQ(m68k_read16(0x1000), 0x1111u);
    EXPECT_EQ(LumoPatches, nullptr);
    EXPECT_EQ(LumoPatchCount, 0);
}

TEST_F(CheatApplyMd, RamPatchesWriteOnlyWhileEnabledAndTheResetLeavesRam)
{
    // Element 0 of the work RAM is the word at 0xFF0000.
    LumoMem.ram[0] = 0x1234;
    retro_cheat_set(0, false, "FF0000:5555");
    // RAM changes after the code was set, so a wrongly restored old value would show up as 0x1234.
    LumoMem.ram[0] = 0x3333;
    LumoPatchApply();
    EXPECT_EQ(LumoMem.ram[0], 0x3333u);  // no old value written back
    LumoPatches[0].active = 1;
    LumoPatchApply();
    EXPECT_EQ(LumoMem.ram[0], 0x5555u);
    // Unlike an image patch, a RAM patch is not undone: the game owns that memory and may have
    // changed it since.
    retro_cheat_reset();
    EXPECT_EQ(LumoMem.ram[0], 0x5555u);
}

TEST_F(CheatApplyMd, AnInvalidPartEndsTheCallAndKeepsTheOnesBefore)
{
    retro_cheat_set(0, true, "FF0000:1234+FF0002:12");
    EXPECT_EQ(LumoPatchCount, 1);
    EXPECT_EQ(logged("CHEATS: Invalid code: FF0002:12\n"), 1);
    retro_cheat_set(0, true, "FF0004:FFFF");  // 0xFFFF is a value like any other
    // Index 0 was used before, yet the count grows from 1 to 2: a call appends to the list and
    // does not replace the earlier entry.
    EXPECT_EQ(LumoPatchCount, 2);
}

// A disabled image patch writes its old word back. Here both patches found 0x1111, so doing that
// blindly for the second would undo the 0xAAAA that the first has just written.
TEST_F(CheatApplyMd, ADisabledSecondPatchOfAnAddressLeavesTheFirstOne)
{
    retro_cheat_set(0, true, "001000:AAAA");
    retro_cheat_set(1, false, "001000:BBBB");
    LumoPatchApply();
    EXPECT_EQ(m68k_read16(0x1000), 0xAAAAu);
}

// The second patch records 0xAAAA as its old word. Restoring in list order would write 0x1111 and
// then 0xAAAA, so the reset must still end with the oldest word.
TEST_F(CheatApplyMd, TheResetRestoresTheWordFoundBeforeTheFirstPatch)
{
    retro_cheat_set(0, true, "001000:AAAA");
    LumoPatchApply();
    retro_cheat_set(1, true, "001000:BBBB");  // finds the first patch's value
    LumoPatchApply();
    retro_cheat_reset();
    EXPECT_EQ(m68k_read16(0x1000), 0x1111u);
}

// Needs no running machine: the patch code only gets a 32 KB image owned by the fixture and the
// hardware flag.
class CheatApplySms : public ::testing::Test {
protected:
    LogCapture log;
    std::vector<uint8_t> image = std::vector<uint8_t>(0x8000, 0);
    void SetUp() override
    {
        LumoIn.hardware = HW_SMS;
        // The global is a word pointer, but the tests read and write the same memory as bytes
        // through the vector.
        Lumo.rom = reinterpret_cast<uint16_t *>(image.data());
        Lumo.rom_size = (uint32_t)image.size();
    }
    void TearDown() override
    {
        // Must come before the image pointer is cleared, because the reset restores bytes through
        // it.
        retro_cheat_reset();
        LumoIn.hardware = 0;
        Lumo.rom = nullptr;
        Lumo.rom_size = 0;
    }
};

TEST_F(CheatApplySms, ACompareByteGuardsTheImageByte)
{
    image[0x1234] = 0xC9;
    retro_cheat_set(0, true, "C91234:5A");
    LumoPatchApply();
    EXPECT_EQ(image[0x1234], 0x5A);
    // After the first pass the byte is 0x5A; 0x00 matches neither that nor the compare byte 0xC9,
    // as if another bank had appeared there.
    image[0x1234] = 0x00;
    LumoPatchApply();
    EXPECT_EQ(image[0x1234], 0x00);  // not the byte compared: left alone
    retro_cheat_reset();
    // The reset restores the byte found when the code was set, even though the image held 0x00
    // just before.
    EXPECT_EQ(image[0x1234], 0xC9);
}

TEST_F(CheatApplySms, ARamCodeIsKeptFoldedAndSaysOnceThatItIsNotApplied)
{
    retro_cheat_set(0, true, "E123:5A");
    ASSERT_EQ(LumoPatchCount, 1);
    EXPECT_EQ(LumoPatches[0].addr, 0xFF0123u);
    LumoPatchApply();
    // Patches are applied every frame, so a second pass shows that the warning is not repeated.
    LumoPatchApply();
    int lines = 0;
    for (const CapturedLog &l : LogCapture::lines)
        lines += l.text == "CHEATS: Master System RAM code not applied: E123:5A\n";
    EXPECT_EQ(lines, 1);
}
