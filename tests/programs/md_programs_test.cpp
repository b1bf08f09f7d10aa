// Mega Drive test programs: interrupts, the Z80 bus and its bank window, the pad, the
// 68000 at power-on, lock-ups, and pictures that the core library's tests hold to the same,
// the direct-colour one among them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_machine.h"
#include "machine.h"
#include "md_picture_programs.h"
#include "programs_fixture.h"

namespace {

struct VintCase {
    const char *name;
    std::vector<std::string> settings;
    int pal;
    uint8_t version;
};

const VintCase ntsc_and_pal[] = {
    {"NTSC", {}, 0, 0xA0},  // export, no Mega CD
    {"PAL", {"region=2"}, 1, 0xE0},
};

TEST(MegaDriveInterrupts, FrameAndLineInterruptsOverTenFrames)
{
    for (const VintCase &c : ntsc_and_pal) {
        SCOPED_TRACE(c.name);
        if (!start("md_vint.bin", c.settings)) continue;
        run(10);
        EXPECT_EQ(pal_mode, c.pal);
        // The 68000 starts 229 (NTSC) or 253 (PAL) lines into the first frame, after its
        // frame interrupt: every later frame brings one.
        EXPECT_EQ(headless_md_ram_word(0xFF0000), 9);
        // Every active line of the 224-line picture, plus the first blanking line (the
        // counter is still 0 there), before the next frame interrupt.
        EXPECT_EQ(headless_md_ram_word(0xFF0004), 225);
        EXPECT_EQ(headless_md_ram_word(0xFF0006) & 1, c.pal);
        // The first frame after reset starts in the 192-line Mode 4 layout at its first
        // blanking line already: it raises no frame interrupt.
        EXPECT_EQ(headless_md_ram_word(0xFF0006) & 0x80, 0) << "frame interrupt pending at start";
        EXPECT_EQ(headless_md_ram_byte(0xFF0008), c.version);
        EXPECT_EQ(headless_md_ram_word(0xFF000A) >> 8, 0xE0) << "V counter in the frame interrupt";
        EXPECT_EQ(headless_md_ram_word(0xFFFFFC), 0) << "no exception";
    }
}

// The line interrupt taken while the frame interrupt is pending, then the frame interrupt
// switched on in its handler: each taken once, on its line, and F cleared by the frame
// interrupt's acknowledge. The program checks itself (md_irq_ack.s); the core library
// runs the same program.
TEST(MegaDriveInterrupts, LineInterruptAcknowledgedWithTheFramePending)
{
    if (!start("md_irq_ack.bin")) return;
    run(10);
    ASSERT_EQ(headless_md_ram_word(0xFF0002), 1) << "the checks never ran";
    EXPECT_EQ(headless_md_ram_word(0xFF0000), 0)
        << std::hex << "failed checks; status in the frame interrupt " << headless_md_ram_word(0xFF0010)
        << ", after it " << headless_md_ram_word(0xFF0012);
    EXPECT_EQ(headless_md_ram_word(0xFFFFFC), 0) << "no exception";
}

TEST(MegaDriveInterrupts, H32LineAndBothLevelsUnmaskedAtOnceAlikeOnNtscAndPal)
{
    for (const VintCase &c : ntsc_and_pal) {
        SCOPED_TRACE(c.name);
        if (!start("md_h32_timing.bin", c.settings)) continue;
        run(6);
        ASSERT_EQ(pal_mode, c.pal);
        ASSERT_EQ(headless_md_ram_word(0xFF000A), 0x600D) << "the program did not finish";
        // 128 lines of a 38-clock loop (266 master clocks, plus the refresh stall of 14
        // every 896): the line is 3,420 master clocks, its HBLANK 580 of them.
        double passes = headless_md_ram_word(0xFF0000);
        double hblank_passes = headless_md_ram_word(0xFF0002) / 4.0;
        ASSERT_GT(passes, 0);
        double pass_clocks = 266.0 * (1.0 + 14.0 / 896.0);
        EXPECT_NEAR(passes * pass_clocks / 128, 3420.0, 8.0) << "line length";
        EXPECT_NEAR(hblank_passes / passes * 3420.0, 580.0, 20.0) << "HBLANK length";
        // Unmasked at line 232 with both pending: the frame interrupt first, then the
        // line interrupt from the first blanking line, once each, on that same line.
        EXPECT_EQ(headless_md_ram_word(0xFF0004) & 0x80, 0x80) << "frame interrupt pending before the unmask";
        EXPECT_EQ(headless_md_ram_word(0xFF0006) & 0x80, 0) << "acknowledged";
        ASSERT_EQ(headless_md_ram_word(0xFF0008), 2) << "handler entries";
        EXPECT_EQ(headless_md_ram_word(0xFF0010), 6);
        EXPECT_EQ(headless_md_ram_word(0xFF0012) >> 8, 0xE8);
        EXPECT_EQ(headless_md_ram_word(0xFF0014), 4);
        EXPECT_EQ(headless_md_ram_word(0xFF0016) >> 8, 0xE8);
        EXPECT_EQ(headless_md_ram_word(0xFFFFFC), 0) << "no exception";
    }
}

// A Mode 5 colour (9 bits, blue high) from its RGB565 value at normal intensity; -1 when
// the value is none.
int mode5_colour(uint16_t rgb)
{
    uint32_t r = (uint32_t)rgb >> 13, g = ((uint32_t)rgb >> 8) & 7, b = ((uint32_t)rgb >> 2) & 7;
    uint32_t back = (((r << 2) | (r >> 2)) << 11) | (((g << 3) | (g >> 1)) << 5) | ((b << 2) | (b >> 2));
    return back == rgb ? (int)(b << 6 | g << 3 | r) : -1;
}

struct ColourRun {
    int32_t x, width;
    int colour;
};

std::vector<ColourRun> colour_runs(const HeadlessPicture &p, int32_t row)
{
    const uint16_t *px = (const uint16_t *)((const uint8_t *)p.pixels + (size_t)row * (size_t)p.pitch);
    std::vector<ColourRun> runs;
    for (int32_t x = 0; x < p.width; x++) {
        if (x > 0 && px[x] == px[x - 1]) runs.back().width++;
        else runs.push_back(ColourRun{x, 1, mode5_colour(px[x])});
    }
    return runs;
}

// The display off, a DMA from work RAM into the backdrop colour on every line of the
// picture: each word shows on the pixels of its access slot, where the beam is when it is
// written, from the left border on. Line j's 145 words are the colours 145 j + k (mod 512).
TEST(MegaDrivePicture, DirectColourDmaShowsEachWordWhereTheBeamIs)
{
    const int words = 145;
    struct Case {
        const char *name;
        std::vector<std::string> settings;
        int32_t width, top;
    };
    const Case cases[] = {
        {"borders", {"overscan=3"}, 348, 8},
        {"no borders", {}, 320, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("md_direct_colour.bin", c.settings)) continue;
        run(10);
        ASSERT_GE(headless_md_ram_word(0xFFFF80), 4) << "the program's frames";
        HeadlessPicture p = headless_picture();
        ASSERT_EQ(p.width, c.width);
        uint32_t crc = headless_picture_crc();
        for (int line = 0; line < 224; line++) {
            SCOPED_TRACE(line);
            std::vector<ColourRun> runs = colour_runs(p, c.top + line);
            int first = (runs[0].colour - words * line) & 511;
            // The left edge shows one of the line's first words, not the last of the line
            // before: the words before it went by in the blanking.
            EXPECT_LT(first, 24);
            // Then each word once, in order, to the last, which stays to the line's end.
            ASSERT_EQ((int)runs.size(), words - first);
            for (size_t i = 0; i < runs.size(); i++) {
                ASSERT_EQ(runs[i].colour, (words * line + first + (int)i) & 511) << "run " << i;
                // A slot is two pixels; a slot without an access shows the backdrop, which
                // still holds the word before.
                if (i + 1 < runs.size())
                    ASSERT_TRUE(runs[i].width == 2 || runs[i].width == 4) << "run " << i << " at " << runs[i].x;
            }
        }
        run(1);
        EXPECT_EQ(headless_picture_crc(), crc) << "the next frame's picture";
        EXPECT_EQ(headless_md_ram_word(0xFFFFFC), 0) << "no exception";
    }
}

TEST(MegaDriveZ80, BusHandOverAndWindowOntoWorkRam)
{
    if (!start("md_z80.bin")) return;
    run(3);
    EXPECT_EQ(headless_md_ram_byte(0xFF0010) & 1, 1) << "held in reset, bus not requested";
    EXPECT_EQ(headless_md_ram_byte(0xFF0011) & 1, 1) << "requested while in reset: not granted";
    EXPECT_EQ(headless_md_ram_byte(0xFF0012) & 1, 0) << "reset released: granted";
    EXPECT_EQ(headless_md_ram_byte(0xFF0013), 0x00) << "the write before the grant reached Z80 RAM";
    EXPECT_EQ(headless_md_ram_word(0xFF0014), 1);
    EXPECT_EQ(z80_ram[0x1F01], 1) << "the Z80 program did not run";
    EXPECT_EQ(z80_ram[0x1F00], 0xFF) << "the window reads no work RAM";
    EXPECT_EQ(headless_md_ram_byte(0xFF8000), 0xA5) << "the window write lands in work RAM";
    EXPECT_EQ(z80_bank, 0xFF8000u);
}

TEST(MegaDriveZ80, BankWindowAccessCostsThreeStates)
{
    struct Case {
        const char *name;
        std::vector<std::string> settings;
        uint32_t frame;
    } cases[] = {
        {"NTSC", {}, FRAME_NTSC},
        {"PAL", {"region=2"}, FRAME_PAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("md_z80.bin", c.settings)) continue;
        run(20);
        // Intervals 1-7 loop over a window read, 8 on over a Z80 RAM read; the first of
        // each phase may be cut short.
        double window = mean_passes(z80_ram_word, 0x1E00, 2, 6);
        double plain = mean_passes(z80_ram_word, 0x1E00, 10, 14);
        ASSERT_GT(window, 0);
        ASSERT_GT(plain, 0);
        double plain_cost = c.frame / plain;  // 25 T-states a pass, plus the handler's share
        double window_cost = c.frame / window;
        EXPECT_GT(plain_cost, 375.0);
        EXPECT_LT(plain_cost, 380.0);
        EXPECT_NEAR(window_cost - plain_cost, 45.0, 2.0);
    }
}

TEST(MegaDriveZ80, BankWindowWaitsForA68000BusDma)
{
    if (!start("md_z80_dma.bin")) return;
    run(14);
    ASSERT_GE(headless_md_ram_word(0xFF0000), 12);
    // Intervals 1-5 run without a DMA, 6 on with one DMA each.
    double plain = mean_passes(z80_ram_word, 0x1E00, 2, 4);
    double with_dma = mean_passes(z80_ram_word, 0x1E00, 7, 10);
    const double pass_clocks = 28 * 15;  // LD A,(HL) with the window's 3 states, INC DE, JR
    // The Z80 waits from its window read to the DMA's end: the 68,400 clocks of the DMA
    // (2,040 words at 102 a line) plus the part of the line it ran ahead of the 68000.
    double lost = (plain - with_dma) * pass_clocks;
    EXPECT_GE(lost, 68400.0 - pass_clocks);
    EXPECT_LE(lost, 68400.0 + 3420.0 + 2 * pass_clocks);
}

TEST(MegaDriveZ80, FrameInterruptHeldToTheEndOfItsLine)
{
    if (!start("md_z80_irq.bin")) return;
    run(10);
    // The line is asserted at 770 (32 cells) and released at the line's end, 2,650 master
    // clocks later. A handler that takes 33 states (495 clocks) and re-enables at once is
    // entered 5 or 6 times in that span, once a frame from the second frame on.
    int entries = z80_ram_word(0x1F00);
    EXPECT_GE(entries, 9 * 5);
    EXPECT_LE(entries, 9 * 6);
}

TEST(MegaDriveZ80, Z80AreaAccessCostsTheMainCpuOneClock)
{
    if (!start("md_z80_cost.bin")) return;
    run(14);
    ASSERT_EQ(z80_bus_state, 3);
    // Intervals 0-5 read Z80 RAM, 6 on work RAM. Refresh stalls and the interrupt scale
    // both loops alike, so the ratio of their passes is the ratio of their costs.
    double z80_area = mean_passes(headless_md_ram_word, 0xFF0100, 2, 4);
    double work = mean_passes(headless_md_ram_word, 0xFF0100, 8, 11);
    ASSERT_GT(z80_area, 0);
    const double loop_clocks = 22 * 7;  // MOVE.B (A0),D0 + ADDQ.W + BRA.S, in master clocks
    EXPECT_NEAR(loop_clocks * (work / z80_area - 1), 7.0, 0.5);
    EXPECT_GT(work, FRAME_NTSC / loop_clocks * 0.95);
}

TEST(MegaDrivePad, ThPulsesThroughTheIoChip)
{
    // Up, B and Start held. TH high: C B R L D U in bits 5-0; TH low: Start A 0 0 D U.
    // Bit 6 reads TH as the console drives it, bit 7 the data register's 0.
    struct Case {
        const char *name;
        std::vector<std::string> settings;
        int expect[8];  // -1: not checked
    } cases[] = {
        {"3-button pad", {"pad_type=0"}, {0x6E, 0x12, 0x6E, 0x12, 0x6E, 0x12, 0x6E, 0x12}},
        // Each rising TH moves the sequence two steps: at step 4 TH low reads bits 0-3
        // low, at step 6 TH high reads Z Y X Mode (none held) and TH low bits 0-3 high.
        {"6-button pad", {"pad_type=1"}, {0x6E, 0x12, 0x6E, 0x10, 0x6F, 0x1F, 0x6E, 0x12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("md_pad.bin", c.settings)) continue;
        run(3, PAD_UP | PAD_B | PAD_START);
        ASSERT_EQ(headless_md_ram_byte(0xFF0028), 1);
        for (int i = 0; i < 8; i++) {
            if (c.expect[i] >= 0) {
                EXPECT_EQ(headless_md_ram_byte(0xFF0020 + (uint32_t)i), c.expect[i]) << "read " << i;
            }
        }
    }
}

// A game loaded after another finds the 68000 as at the first start of the program:
// registers and flags cleared (the program leaves them all set for the next game).
TEST(MegaDrivePowerOn, RegistersClearedWhateverRanBefore)
{
    const char *names[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                           "A0", "A1", "A2", "A3", "A4", "A5", "A6", "USP"};
    for (int load = 1; load <= 2; load++) {
        SCOPED_TRACE(testing::Message() << "load " << load);
        if (!start("md_power_on.bin")) return;
        run(2);
        for (uint32_t r = 0; r < 16; r++) {
            const uint32_t at = 0xFF0000 + 4 * r;
            EXPECT_EQ((uint32_t)headless_md_ram_word(at) << 16 | headless_md_ram_word(at + 2), 0u) << names[r];
        }
        // The cleared record holds Z set.
        EXPECT_EQ(headless_md_ram_word(0xFF0040), 0x2704) << "status register";
        EXPECT_EQ(headless_md_ram_word(0xFFFFFC), 0) << "no exception";
    }
}

struct LockupCase {
    int number;
    const char *what;
    int locks;  // 1: the access locks the machine up while lock-ups are on
};

TEST(MegaDriveLockUps, AccessesThatHaltAndTheirLockUpFreeResults)
{
    const LockupCase cases[] = {
        {1, "byte read of $A07F00 while holding the Z80 bus", 1},
        {2, "byte write to $C00020", 1},
        {3, "byte read of the PSG port $C00011", 1},
        {4, "read of the unused control page $A1C0", 1},
        {5, "read of the unused bank $90", 1},
        {7, "byte read of $A0FF00 while holding the Z80 bus", 0},
        {8, "byte write to $A0FF00 while holding the Z80 bus", 1},
    };
    for (const LockupCase &c : cases) {
        for (int no_lock_ups = 0; no_lock_ups <= 1; no_lock_ups++) {
            SCOPED_TRACE(testing::Message() << c.what << (no_lock_ups ? ", lock-ups off" : ", lock-ups on"));
            std::string file = "md_lockup_" + std::to_string(c.number) + ".bin";
            if (!start(file.c_str(), {no_lock_ups ? "lock_ups=0" : "lock_ups=1"})) continue;
            run(4);
            bool halted = c.locks && !no_lock_ups;
            EXPECT_EQ(headless_md_ram_word(0xFF0000), halted ? 1 : 2);
            if (c.number == 7) {
                EXPECT_EQ(headless_md_ram_byte(0xFF0002), 0xFF);
            }
            EXPECT_EQ(headless_md_ram_word(0xFFFFFC), 0) << "no exception";
        }
    }
}

TEST(MegaDriveLockUps, Z80WindowPastTheVideoPortsStopsTheZ80)
{
    for (int no_lock_ups = 0; no_lock_ups <= 1; no_lock_ups++) {
        SCOPED_TRACE(no_lock_ups ? "lock-ups off" : "lock-ups on");
        if (!start("md_lockup_6.bin", {no_lock_ups ? "lock_ups=0" : "lock_ups=1"})) continue;
        run(4);
        EXPECT_EQ(headless_md_ram_word(0xFF0000), 2) << "the 68000 goes on";
        if (no_lock_ups) {
            EXPECT_EQ(z80_ram[0x100], 2);
            EXPECT_EQ(z80_ram[0x101], 0xFF);
            EXPECT_EQ(z80_bus_state, 1);
        } else {
            EXPECT_EQ(z80_ram[0x100], 1) << "the Z80 ran past the lock-up";
            EXPECT_EQ(z80_bus_state, 0) << "the Z80 waits for its reset";
        }
    }
}

// RGB565 of a CRAM word at an intensity: the console's normal, shadow and highlight levels.
uint16_t md_colour(uint16_t cram, ShIntensity k)
{
    const auto level = [k](int v, bool green) {
        const int w = v + 7;
        switch (k) {
        case SH_SHADOW: return green ? (v << 2) | (v >> 2) : v << 1;
        case SH_HIGHLIGHT: return green ? (w << 2) | (w >> 2) : (w << 1) | (w >> 3);
        default: return green ? (v << 3) | (v >> 1) : (v << 2) | (v >> 2);
        }
    };
    return (uint16_t)(level((cram >> 1) & 7, false) << 11 | level((cram >> 5) & 7, true) << 5 |
                      level((cram >> 9) & 7, false));
}

uint16_t picture_pixel(const HeadlessPicture &p, int x, int y) { return p.pixels[y * (p.pitch / 2) + x]; }

// Each sprite kind over the three kinds of background, in both places the table takes in
// turn, written every frame below the sprites: the lines above show the table of the
// frame before.
TEST(MegaDrivePicture, SpritesInShadowHighlightWithTheirTableRewrittenBelowThem)
{
    if (!start("md_sprites_sh.bin")) return;
    run(6);
    for (int turn = 0; turn < 2; turn++, run(1)) {
        const int shown = headless_md_ram_word(0xFF0002);
        SCOPED_TRACE("x offset " + std::to_string(shown));
        ASSERT_GE(headless_md_ram_word(0xFF0004), 3) << "tables written";
        const HeadlessPicture p = headless_picture();
        ASSERT_EQ(p.width, 320);
        for (const ShRowCase &row : SH_ROW_CASES) {
            SCOPED_TRACE(row.name);
            const int y = sh_row_y((int)(&row - SH_ROW_CASES)) + 4;
            for (int b = 0; b < 3; b++) {
                const int x = SH_BAND_SPRITE_X[b] + 4;
                const ShPixel &s = row.band[b];
                const ShPixel &bg = SH_BACKGROUND[b];
                EXPECT_EQ(picture_pixel(p, x + shown, y), md_colour(SH_CRAM[s.index], s.intensity)) << "band " << b;
                EXPECT_EQ(picture_pixel(p, x + (shown ^ 16), y), md_colour(SH_CRAM[bg.index], bg.intensity))
                    << "band " << b << ", where the other table puts the sprite";
            }
        }
    }
}

// Both name-table registers written in the blanking before a line: the whole line shows the
// new tables, in 40 and 32 cells.
TEST(MegaDrivePicture, NameTablesWrittenInTheBlankingServeTheWholeNextLine)
{
    struct Case {
        const char *name;
        const char *file;
        int width;
    } cases[] = {
        {"H40", "md_nametable_hblank.bin", 320},
        {"H32", "md_nametable_hblank_h32.bin", 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!start(c.file)) continue;
        run(6);
        ASSERT_GE(headless_md_ram_word(0xFF0004), 3) << "frame interrupts";
        ASSERT_GE(headless_md_ram_word(0xFF0002), 6) << "line interrupts";
        ASSERT_EQ(headless_md_ram_word(0xFF0000), 0) << "second writes after the blanking";
        const HeadlessPicture p = headless_picture();
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, 224);
        const auto colour = [](int index) { return md_colour(NT_CRAM[index], SH_NORMAL); };
        int first = -1, count = 0;
        for (int y = 0; y < 224; y++) {
            const int t = picture_pixel(p, 0, y) == colour(NT_LEFT[1]) ? 1 : 0;
            for (int x = 0; x < c.width; x++)
                ASSERT_EQ(picture_pixel(p, x, y), colour(x < c.width / 2 ? NT_LEFT[t] : NT_RIGHT[t]))
                    << "line " << y << " x " << x;
            if (t && first < 0) first = y;
            count += t;
        }
        EXPECT_TRUE(first == 99 || first == 100) << first;
        EXPECT_EQ(count, NT_RUN);
    }
}

// A cursor sprite put up once in the first frame the program runs, its table written below
// it: every later frame shows it.
TEST(MegaDrivePicture, ASpriteTableWrittenOnceInTheFirstFrameShowsInTheNext)
{
    if (!start("md_sprite_power_on.bin")) return;
    int n = 0;
    for (; n < 5 && !headless_md_ram_word(0xFF0000); n++) run(1);
    ASSERT_EQ(headless_md_ram_word(0xFF0000), 1) << "the table was never written";
    for (int later = 1; later <= 2; later++) {
        run(1);
        SCOPED_TRACE("frame " + std::to_string(n + later));
        const HeadlessPicture p = headless_picture();
        ASSERT_EQ(p.width, 320);
        for (int y : PO_Y) {
            EXPECT_EQ(picture_pixel(p, PO_X + 4, y + 4), md_colour(0x0EEE, SH_NORMAL)) << "sprite at line " << y;
            EXPECT_EQ(picture_pixel(p, PO_X + 12, y + 4), 0) << "beside it";
        }
    }
}

}  // namespace
