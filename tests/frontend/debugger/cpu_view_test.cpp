// The CPU Viewer's pages on the machine's processors and a fake 32X library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip_view_fixture.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "debugger/cpu_view.h"

namespace {

// Writes known register values into the machine's processors, or into a fake 32X library, and
// compares the lines that cpu_view_text_page gives for a page number: 0 is the 68000, 1 the Z80, 2
// and 3 the SH-2s. SetUp starts from a Mega Drive game, and a test that needs another machine
// switches before it fills in registers. TearDown resets the ops, which are shared with other
// tests.
class CpuView : public ::testing::Test {
protected:
    void SetUp() override { chip_md_game(); }
    void TearDown() override { shell_ops_reset_all(); }
};

TEST_F(CpuView, StatusRegisterFlagsLevelAndMode)
{
    // Numbers 0-15 are D0-D7 and A0-A7, 16 is PC and 17 is SR. SR goes first, so A7 is written
    // with supervisor mode already on. 0x271F sets the five flag bits, level 7 in bits 8-10 and
    // the supervisor bit 13.
    cpu68k_main_write_register(17, 0x271F);
    for (int i = 0; i < 16; i++) cpu68k_main_write_register(i, 0x11111111u * (uint32_t)(i % 8) + (uint32_t)(i >= 8));
    cpu68k_main_write_register(16, 0x200);
    std::vector<std::string> l = chip_lines(cpu_view_text_page, 0);
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[0], "D0  00000000      A0  00000001");
    EXPECT_EQ(l[7], "D7  77777777      A7  77777778");
    EXPECT_EQ(l[8], " ");
    EXPECT_EQ(l[9], "PC  00000200      SR  271F   XNZVC   interrupt level 7   supervisor mode");
    EXPECT_EQ(l[10].substr(0, 4), "USP ");
    EXPECT_NE(l[10].find("      ISP "), std::string::npos);
    cpu68k_main_write_register(17, 0x0000);
    l = chip_lines(cpu_view_text_page, 0);
    EXPECT_EQ(l[9], "PC  00000200      SR  0000   -----   interrupt level 0   user mode");
}

TEST_F(CpuView, EightBitGameHasOnlyItsZ80)
{
    chip_md_game(MODEL_SMS);
    // F is D7, binary 11010111, so bits 5 and 3 print as dashes and the other six as letters:
    // SZ-H-PNC.
    z80_state.af = 0x12D7, z80_state.bc = 0x3456, z80_state.de = 0x789A, z80_state.hl = 0xBCDE;
    z80_state.af2 = 0x1111, z80_state.bc2 = 0x2222, z80_state.de2 = 0x3333, z80_state.hl2 = 0x4444;
    z80_state.ix = 0x5555, z80_state.iy = 0x6666, z80_state.sp = 0xDFF0, z80_state.pc = 0x0038;
    z80_state.i = 0x3F, z80_state.r = 0x05, z80_state.r2 = 0x80, z80_state.im = 1;
    z80_state.iff1 = 1, z80_state.iff2 = 0, z80_state.halt = 1;
    std::vector<std::string> l = chip_lines(cpu_view_text_page, 1);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], "AF  12D7   BC  3456   DE  789A   HL  BCDE");
    EXPECT_EQ(l[1], "AF' 1111   BC' 2222   DE' 3333   HL' 4444");
    EXPECT_EQ(l[2], "IX  5555   IY  6666   SP  DFF0   PC  0038");
    EXPECT_EQ(l[3], " ");
    // R's bit 7 comes from the second R byte.
    EXPECT_EQ(l[4], "Flags SZ-H-PNC   I 3F   R 85   interrupt mode 1   IFF1 1  IFF2 0   halted");
    // Indexed by page. Page 1 is the Z80, which an 8-bit game has, so it holds no message and the
    // loop below skips it.
    const char *const messages[4] = {"This game has no 68000 processor.", nullptr,
                                     "Only a 32X game has SH-2 processors.", "Only a 32X game has SH-2 processors."};
    for (int page : {0, 2, 3}) {
        l = chip_lines(cpu_view_text_page, page);
        ASSERT_EQ(l.size(), 1u) << page;
        EXPECT_EQ(l[0], messages[page]);
    }
}

TEST_F(CpuView, MegaDriveGameShowsItsSoundZ80)
{
    z80_state.af = 0x0040, z80_state.pc = 0x1234, z80_state.i = 0x3F, z80_state.r = 0x7F, z80_state.r2 = 0x00,
    z80_state.halt = 0;
    std::vector<std::string> l = chip_lines(cpu_view_text_page, 1);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_NE(l[2].find("PC  1234"), std::string::npos);
    EXPECT_EQ(l[4].substr(0, 34), "Flags -Z------   I 3F   R 7F   int");
    EXPECT_NE(l[4].find("running"), std::string::npos);
}

TEST_F(CpuView, ThirtyTwoXGameHasNoUspLineAndTwentyThreeSh2Values)
{
    chip_use_fake_32x();
    ChipFake32x &f = chip_fake();
    for (int c = 0; c < 4; c++) {
        f.cpu_ok[c] = true;
        // Value i is 0x1000 + i, so a printed number tells its own index: PC 00001010 is value 16,
        // PR 00001011 is value 17.
        for (int i = 0; i < 24; i++) f.cpu[c][i] = 0x1000u + (uint32_t)i;
    }
    f.cpu[0][17] = 0x2700;
    // 0x313 sets T, S, Q and M (bits 0, 1, 8 and 9) and puts 1 in the mask, bits 4-7. The other
    // SH-2 keeps 0x1012, which of these has just S and mask 1.
    f.cpu[2][18] = 0x313;
    std::vector<std::string> l = chip_lines(cpu_view_text_page, 0);
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[9], "PC  00001010      SR  2700   -----   interrupt level 7   supervisor mode");
    l = chip_lines(cpu_view_text_page, 2);
    ASSERT_EQ(l.size(), 13u);
    EXPECT_EQ(l[0], "R0  00001000      R1  00001001");
    EXPECT_EQ(l[7], "R14 0000100E      R15 0000100F");
    EXPECT_EQ(l[8], " ");
    EXPECT_EQ(l[9], "PC  00001010      PR  00001011");
    EXPECT_EQ(l[10], "SR  00000313      TSQM   interrupt mask 1");
    EXPECT_EQ(l[11], "GBR 00001013      VBR 00001014");
    EXPECT_EQ(l[12], "MACH 00001015     MACL 00001016");
    EXPECT_EQ(chip_lines(cpu_view_text_page, 3)[10], "SR  00001012      -S--   interrupt mask 1");
    // Without readable registers pages 0 and 1 name the library as the cause, while page 2 gives
    // the message of a game that has no SH-2s.
    for (int c = 0; c < 4; c++) f.cpu_ok[c] = false;
    const char *lib = "The 32X library has no processor view: use the Plugins folder of the newest zip.";
    EXPECT_EQ(chip_lines(cpu_view_text_page, 0)[0], lib);
    EXPECT_EQ(chip_lines(cpu_view_text_page, 1)[0], lib);
    EXPECT_EQ(chip_lines(cpu_view_text_page, 2)[0], "Only a 32X game has SH-2 processors.");
}

}  // namespace
