// Assembled programs for both CPUs run in slices as the frame loop gives them: the Z80's
// bus handed over and back, the bank window into work RAM with its cost to both CPUs, the
// Z80 area refused while the Z80 owns the bus, and a real wait loop patched after frame 360
// and restored at the next reset. A picture program drawn by each renderer. The main
// core's interrupt-acknowledge program and its picture programs, the direct-colour one among them.
#include <zlib.h>

#include <fstream>
#include <iterator>

#include "draw.h"
#include "machine_fixture.h"
#include "md_picture_programs.h"

namespace {

std::vector<uint8_t> read_file(const char *path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class Programs : public MachineTest {
protected:
    uint32_t wait_loop = 0;  // the BEQ of the 68000's wait loop

    void SetUp() override
    {
        MachineTest::SetUp();
        std::vector<uint8_t> program = read_file(MACHINE_M68K);
        ASSERT_GT(program.size(), 0x200u);
        make_image(0x10000);
        std::memcpy(image.data(), program.data(), program.size());
        // TST.B 0xFF0000 and BEQ.S back to it.
        const uint8_t loop[] = {0x4A, 0x39, 0x00, 0xFF, 0x00, 0x00, 0x67, 0xF8};
        for (uint32_t a = 0x200; a + sizeof loop <= program.size(); a += 2)
            if (std::memcmp(&image[a], loop, sizeof loop) == 0) wait_loop = a + 6;
        ASSERT_NE(wait_loop, 0u);
        insert();
    }
    // Slices of a line each; the Z80 catches up after each while it runs.
    void run_lines(int lines)
    {
        for (int i = 0; i < lines; i++) {
            Lumo.m68k_target += 488;
            SekExecM68k((int)(Lumo.m68k_target - Lumo.m68k_cycles));
            if (Lumo.m.z80_run && !Lumo.m.z80_reset_held && (LumoIn.option_word & OPT_Z80))
                LumoSyncZ80(Lumo.m68k_cycles);
        }
    }
    uint8_t ram_byte(uint32_t a) const { return reinterpret_cast<const uint8_t *>(LumoMem.ram)[(a & 0xFFFF) ^ 1]; }
    uint16_t rom_word(uint32_t a) const { return rom[a >> 1]; }
};

TEST_F(Programs, BusHandOverBankWindowAndWaitLoop)
{
    run_lines(40);  // payload copied, the bus handed over, the 68000 waits
    EXPECT_EQ(Lumo.m.z80_run, 1);
    EXPECT_EQ(std::memcmp(LumoMem.zram, read_file(MACHINE_Z80).data(), 4), 0);
    EXPECT_EQ(logged("68k z80 read with no bus! [a00100]"), LUMO_ACCESS_LOG ? 1 : 0);
    EXPECT_EQ(rom_word(wait_loop), 0x67F8);  // judged too early: left alone
    EXPECT_EQ(idle_patch_count, 0);

    Lumo.m.frame_count = 360;
    run_lines(2);
    EXPECT_EQ(rom_word(wait_loop), 0x75F8);  // a wait-loop marker
    EXPECT_EQ(idle_patch_count, 1);
    EXPECT_EQ(Lumo.m68k_stall, 0);

    LumoMem.zram[0x100] = 1;  // the Z80 goes on
    run_lines(40);
    EXPECT_EQ(ram_byte(0xFF0000), 1);
    EXPECT_EQ(Lumo.m68k_stall, 2 * 128);   // one window read, one window write
    EXPECT_EQ(LumoMem.zram[0x101], 0xFF);  // work RAM is not readable through the window
    EXPECT_EQ(ram_byte(0xFF0004), 1);      // the 68000 took the bus back
    EXPECT_EQ(ram_byte(0xFF0002), 0xFF);
    EXPECT_EQ(ram_byte(0xFF0003), 0x5A);
    EXPECT_EQ(Lumo.m.z80_run, 0);
    EXPECT_EQ(Lumo.m.z80_bank, 0x1FE);

    LumoReset();
    EXPECT_EQ(rom_word(wait_loop), 0x67F8);
}

// An assembled program as a 64 KB cartridge, inserted, the frame loop prepared.
class ProgramCartridge : public MachineTest {
protected:
    void load(const char *path)
    {
        std::vector<uint8_t> program = read_file(path);
        ASSERT_GT(program.size(), 0x200u);
        make_image(0x10000);
        std::memcpy(image.data(), program.data(), program.size());
        insert();
        LumoLoopPrepare();
    }
};

// A program whose picture is checked: the renderer's output is put back afterwards.
class PictureCartridge : public ProgramCartridge {
protected:
    void TearDown() override
    {
        LumoIn.option_word &= ~OPT_FULL_FRAME;
        LumoDrawSetOutFormat(OUT_FORMAT_NONE, 0);
        LumoDrawSetOutBufMD(nullptr, 0);
        FinalizeLine = nullptr;
        LumoDrawInit();
        MachineTest::TearDown();
    }
};

// The picture program: planes, scroll, window, sprites, shadow/highlight and, with work
// RAM word 0 set, a colour change from line 112.
class Picture : public PictureCartridge {
protected:
    static uint16_t out16[320 * 240];
    static uint8_t out8[320 * 240];
    void SetUp() override
    {
        PictureCartridge::SetUp();
        load(MACHINE_PICTURE);
    }
    void frames(int n, bool mid_frame_change)
    {
        for (int i = 0; i < n; i++) {
            LumoMem.ram[0] = mid_frame_change;
            LumoFrame();
        }
    }
    // The 224 picture lines of each output, after the program's set-up frames.
    static uint32_t crc_of(const void *p, size_t n) { return (uint32_t)crc32(0, (const Bytef *)p, (uInt)n); }
    uint32_t accurate(bool change)
    {
        LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
        LumoDrawSetOutBufMD(out16, 640);
        frames(6, change);
        return crc_of(out16 + 8 * 320, 224 * 320 * 2);
    }
    uint32_t good(bool change)
    {
        LumoDrawSetOutFormat(OUT_FORMAT_8BIT, 0);
        LumoDrawSetOutBufMD(out8, 320);
        frames(6, change);
        return crc_of(out8 + 8 * 320, 224 * 320);
    }
    uint32_t fast()
    {
        LumoIn.option_word |= OPT_FULL_FRAME;
        LumoDrawSetOutFormat(OUT_FORMAT_NONE, 0);
        frames(6, false);
        uint32_t crc = 0;
        for (int l = 8; l < 232; l++) crc = (uint32_t)crc32(crc, LumoDraw2FB_ + l * FRAME_STRIDE + 8, 320);
        return crc;
    }
};
uint16_t Picture::out16[320 * 240];
uint8_t Picture::out8[320 * 240];

TEST_F(Picture, GoodFrameThroughItsPaletteIsTheAccurateFrame)
{
    accurate(false);
    good(false);
    LumoDrawUpdateHighPal();
    for (int i = 8 * 320; i < 232 * 320; i++) ASSERT_EQ(HighPal[out8[i]], out16[i]) << i / 320 - 8 << " " << i % 320;
}

TEST_F(Picture, EachRendererDrawsTheKnownPicture)
{
    // Looked at once: the window band over the top three rows, plane A's bright
    // high-priority columns on the left over shadowed low-priority tiles, the sprites, and
    // with the change colour 17 from line 112 on; the fast renderer without shadow.
    EXPECT_EQ(accurate(false), 1720079004u);
    EXPECT_EQ(accurate(true), 305762598u);
    EXPECT_EQ(good(true), 2459169144u);
    EXPECT_EQ(fast(), 1361345020u);
}

// The main core's picture programs (tests/programs), drawn by the Accurate renderer and
// held to what the console shows (md_picture_programs.h); the main core's tests hold it
// to the same.
class ConsolePicture : public PictureCartridge {
protected:
    static uint16_t out16[320 * 240];
    void start(const char *path)
    {
        load(path);
        LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
        LumoDrawSetOutBufMD(out16, 640);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; i++) LumoFrame();
        LumoDrawUpdateHighPal();
    }
    // Pixel x of picture line y (224 lines from buffer line 8; H32 lines centred in the
    // 320 columns when the frame says so).
    static uint16_t pixel(int x, int y)
    {
        const bool centred = !vdp_is_h40(Lumo.video) && (Lumo.est.rendstatus & RENDER_H32_CENTRE);
        return out16[(8 + y) * 320 + x + (centred ? 32 : 0)];
    }
    static uint16_t colour(int index, ShIntensity k = SH_NORMAL)
    {
        return HighPal[index | (k == SH_SHADOW ? 0x80 : k == SH_HIGHLIGHT ? 0x40 : 0)];
    }
    static uint16_t ram_word(uint32_t a) { return LumoMem.ram[(a & 0xFFFF) >> 1]; }
};
uint16_t ConsolePicture::out16[320 * 240];

// Each sprite kind over the three kinds of background, in both places the table takes in
// turn, written every frame below the sprites: the lines above show the table of the
// frame before, also after the first frames.
TEST_F(ConsolePicture, SpritesInShadowHighlightWithTheirTableRewrittenBelowThem)
{
    start(MD_SPRITES_SH);
    frames(6);
    for (int turn = 0; turn < 2; turn++, frames(1)) {
        const int shown = ram_word(0xFF0002);
        SCOPED_TRACE("x offset " + std::to_string(shown));
        ASSERT_GE(ram_word(0xFF0004), 3) << "tables written";
        ASSERT_EQ(std::memcmp(LumoMem.cram, SH_CRAM, sizeof SH_CRAM), 0);
        for (const ShRowCase &row : SH_ROW_CASES) {
            SCOPED_TRACE(row.name);
            const int y = sh_row_y((int)(&row - SH_ROW_CASES)) + 4;
            for (int b = 0; b < 3; b++) {
                const int x = SH_BAND_SPRITE_X[b] + 4;
                EXPECT_EQ(pixel(x + shown, y), colour(row.band[b].index, row.band[b].intensity)) << "band " << b;
                EXPECT_EQ(pixel(x + (shown ^ 16), y), colour(SH_BACKGROUND[b].index, SH_BACKGROUND[b].intensity))
                    << "band " << b << ", where the other table puts the sprite";
            }
        }
    }
}

// Both name-table registers written in the blanking before a line: the whole line shows the
// new tables, in 40 and 32 cells.
TEST_F(ConsolePicture, NameTablesWrittenInTheBlankingServeTheWholeNextLine)
{
    struct Case {
        const char *name;
        const char *program;
        int width;
    } cases[] = {
        {"H40", MD_NAMETABLE_HBLANK, 320},
        {"H32", MD_NAMETABLE_HBLANK_H32, 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.program);
        frames(6);
        ASSERT_GE(ram_word(0xFF0004), 3) << "frame interrupts";
        ASSERT_GE(ram_word(0xFF0002), 6) << "line interrupts";
        ASSERT_EQ(ram_word(0xFF0000), 0) << "second writes after the blanking";
        int first = -1, count = 0;
        for (int y = 0; y < 224; y++) {
            const int t = pixel(0, y) == colour(NT_LEFT[1]) ? 1 : 0;
            for (int x = 0; x < c.width; x++)
                ASSERT_EQ(pixel(x, y), colour(x < c.width / 2 ? NT_LEFT[t] : NT_RIGHT[t]))
                    << "line " << y << " x " << x;
            if (t && first < 0) first = y;
            count += t;
        }
        EXPECT_TRUE(first == 99 || first == 100) << first;
        EXPECT_EQ(count, NT_RUN);
    }
}

// A cursor sprite put up once in the first frame, its table written below it: every later
// frame shows it.
TEST_F(ConsolePicture, ASpriteTableWrittenOnceInTheFirstFrameShowsInTheNext)
{
    start(MD_SPRITE_POWER_ON);
    int n = 0;
    for (; n < 5 && !ram_word(0xFF0000); n++) frames(1);
    ASSERT_EQ(ram_word(0xFF0000), 1) << "the table was never written";
    for (int later = 1; later <= 2; later++) {
        frames(1);
        SCOPED_TRACE("frame " + std::to_string(n + later));
        for (int y : PO_Y) {
            EXPECT_EQ(pixel(PO_X + 4, y + 4), colour(1)) << "sprite at line " << y;
            EXPECT_EQ(pixel(PO_X + 12, y + 4), colour(0)) << "beside it";
        }
    }
}

// The main core's program of the line interrupt acknowledged with the frame interrupt
// pending (tests/programs/md_irq_ack.s) as a cartridge: it checks itself.
TEST_F(ProgramCartridge, LineInterruptAcknowledgedWithTheFramePending)
{
    load(MD_IRQ_ACK);
    const auto word = [](uint32_t a) { return LumoMem.ram[(a & 0xFFFF) >> 1]; };
    for (int i = 0; i < 10 && !word(0xFF0002); i++) LumoFrame();
    ASSERT_EQ(word(0xFF0002), 1) << "the checks never ran";
    EXPECT_EQ(word(0xFF0000), 0) << std::hex << "failed checks; status in the frame interrupt " << word(0xFF0010)
                                 << ", after it " << word(0xFF0012) << "; lines " << word(0xFF0008) << " "
                                 << word(0xFF000A);
    EXPECT_EQ(word(0xFF0004), 1);
    EXPECT_EQ(word(0xFF0006), 1);
}

// The main core's direct-colour program (tests/programs/md_direct_colour.s) as a
// cartridge: the display off, a DMA from work RAM into the backdrop colour on every line,
// line j's 145 words the colours 145 j + k (mod 512). Each word shows where the beam is
// when it is written: in order, each once, the last to the line's end (the library's
// picture has no borders: the first pixel is the picture's).
class DirectColour : public PictureCartridge {
protected:
    static uint16_t out[320 * 240];
    void SetUp() override
    {
        PictureCartridge::SetUp();
        load(MD_DIRECT_COLOUR);
        LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
        LumoDrawSetOutBufMD(out, 640);
    }
};
uint16_t DirectColour::out[320 * 240];

TEST_F(DirectColour, DmaShowsEachWordWhereTheBeamIs)
{
    // A 9-bit colour from the top three bits of each RGB565 component.
    const auto colour_of = [](uint16_t rgb) { return (rgb >> 2 & 7) << 6 | (rgb >> 8 & 7) << 3 | rgb >> 13; };
    for (int i = 0; i < 10; i++) LumoFrame();
    const uint32_t crc = (uint32_t)crc32(0, (const Bytef *)(out + 8 * 320), 224 * 320 * 2);
    const int words = 145;
    for (int line = 0; line < 224; line++) {
        SCOPED_TRACE(line);
        const uint16_t *px = out + (8 + line) * 320;
        std::vector<std::pair<int, int>> runs;  // colour, width
        for (int x = 0; x < 320; x++) {
            if (x > 0 && px[x] == px[x - 1]) runs.back().second++;
            else runs.push_back({colour_of(px[x]), 1});
        }
        const int first = (runs[0].first - words * line) & 511;
        EXPECT_LT(first, 24);
        ASSERT_EQ((int)runs.size(), words - first);
        for (size_t i = 0; i < runs.size(); i++) {
            ASSERT_EQ(runs[i].first, (words * line + first + (int)i) & 511) << "run " << i;
            if (i + 1 < runs.size()) ASSERT_TRUE(runs[i].second == 2 || runs[i].second == 4) << "run " << i;
        }
    }
    LumoFrame();
    EXPECT_EQ((uint32_t)crc32(0, (const Bytef *)(out + 8 * 320), 224 * 320 * 2), crc) << "the next frame's picture";
}

}  // namespace
