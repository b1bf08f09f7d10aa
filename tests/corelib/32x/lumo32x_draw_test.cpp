// The 32X picture composed with the Mega Drive's lines: small scenes whose RGB565 values
// are worked by hand, the line offsets, blank mode, the output rows and the beam rule.
#include "lumo32x_fixture.h"

#include <cstring>
#include <vector>

#include "draw.h"
#include "draw32x.h"
#include "test_cases.h"

namespace lumo32x_draw_test {

// The Mega Drive line: backdrop index 1. Pixel 0 backdrop, 1 colour 5, 2 colour 5 in the
// shadow quarter (0x45), 3 backdrop in the shadow quarter (0x41), the rest colour 5.
constexpr uint8_t MD_BACKDROP = 0x01;
constexpr uint8_t md_pattern[4] = {0x01, 0x05, 0x45, 0x41};
constexpr uint16_t MD_RGB_ALREADY = 0xBEEF;  // draw mode 1: the Mega Drive's RGB565 line
// Draw mode 2: the Mega Drive's palette for those bytes.
constexpr uint16_t HP_01 = 0x3333, HP_05 = 0x1111, HP_45 = 0x2222, HP_41 = 0x4444;

uint16_t draw_out[240][320];

class Compose : public Lumo32xTest {
protected:
    void SetUp() override
    {
        Lumo32xTest::SetUp();
        start_held();
        std::memset(Lumo32xMem->dram, 0, sizeof Lumo32xMem->dram);
        Lumo32x.vdp_regs[5] = 0;  // bank 0 shown
        HighColBase = LumoDraw2FB_;
        HighColIncrement = FRAME_STRIDE;
        for (int y = 0; y < 256; y++) {
            uint8_t *line = LumoDraw2FB_ + y * FRAME_STRIDE + 8;
            std::memset(line, 0x05, 320);
            std::memcpy(line, md_pattern, 4);
        }
        Lumo.m.palette_dirty = 0;
        HighPal[0x01] = HP_01, HighPal[0x05] = HP_05, HighPal[0x45] = HP_45, HighPal[0x41] = HP_41;
        Lumo.video.reg[7] = MD_BACKDROP;
        Lumo.video.reg[12] = VDP_R12_H40;
        rendlines = 240;
        LumoIn.skip_frame = 0;
        for (auto &row : draw_out)
            for (uint16_t &px : row) px = MD_RGB_ALREADY;
        Lumo32xDrawMode = 1;
        DrawLineDestBase32x = draw_out;
        DrawLineDestIncrement32x = sizeof draw_out[0];
        Lumo32x.rendered_lines = 0;
        // Colours: 1 red with priority, 2 green with priority, 3 blue, 4 a dark red.
        const uint16_t pal[5] = {0, 0x801F, 0x83E0, 0x7C00, 0x0001};
        std::memcpy(Lumo32xMem->pal, pal, sizeof pal);
        Lumo32x.pal_dirty = 1;
    }
    void TearDown() override
    {
        Lumo32xDrawMode = 0;
        DrawLineDestBase32x = DefOutBuff;
        DrawLineDestIncrement32x = 0;
        HighColBase = DefHighCol;
        HighColIncrement = 0;
        Lumo32xTest::TearDown();
    }
    static void bank_words(int bank, uint32_t at, const std::vector<uint16_t> &words)
    {
        for (size_t i = 0; i < words.size(); i++) Lumo32xMem->dram[bank][(at + i) & 0xFFFF] = words[i];
    }
    static void line_table(int bank, uint16_t entry)
    {
        for (int n = 0; n < 256; n++) Lumo32xMem->dram[bank][n] = entry;
    }
};

struct SceneCase {
    const char *name;
    int display;  // 32X display mode 0-3
    int draw;     // draw mode 1 or 2
    bool pri, h32, sft;
    uint16_t entry;  // every line's table entry
    uint32_t at;     // where the data words go
    std::vector<uint16_t> data;
    uint16_t want[4];
};
VANTREL_PRINT_CASE_BY_NAME(SceneCase)

// The four 32X pixels under the four Mega Drive pixels above.
const std::vector<uint16_t> dc_data = {0x801F, 0x83E0, 0x7C00, 0x0001};
const std::vector<uint16_t> pp_data = {0x0102, 0x0304, 0x0404};
const std::vector<uint16_t> pp_odd = {0x0001, 0x0203, 0x0404};  // the same run from an odd byte
const std::vector<uint16_t> rl_data = {0x0001, 0x0002, 0x0003, 0x0004, 0xFF04, 0x3F04};

// Direct colour: 0x801F -> F800, 0x83E0 -> 07C0, 0x7C00 -> 001F, 0x0001 -> 0800.
// Palette (PRI 0): F820, 07E0, 001F, 0800; (PRI 1): F800, 07C0, 003F, 0820.
const SceneCase scene_cases[] = {
    {"dc_over", 2, 1, false, false, false, 0x100, 0x100, dc_data, {0xF800, 0x07C0, MD_RGB_ALREADY, 0x0800}},
    {"dc_over_pri", 2, 1, true, false, false, 0x100, 0x100, dc_data, {0xF800, MD_RGB_ALREADY, 0x001F, 0x0800}},
    {"dc_merged", 2, 2, false, false, false, 0x100, 0x100, dc_data, {0xF800, 0x07C0, HP_45, 0x0800}},
    {"dc_merged_pri", 2, 2, true, false, false, 0x100, 0x100, dc_data, {0xF800, HP_05, 0x001F, 0x0800}},
    {"dc_h32", 2, 1, false, true, false, 0x103, 0x100, dc_data, {0xF800, 0x07C0, MD_RGB_ALREADY, 0x0800}},
    {"dc_sft", 2, 1, false, false, true, 0x1FE, 0x1FF, dc_data, {0xF800, 0x07C0, MD_RGB_ALREADY, 0x0800}},
    {"dc_sft_ff_not_shifted",
     2,
     1,
     false,
     false,
     true,
     0x2FF,
     0x2FF,
     dc_data,
     {0xF800, 0x07C0, MD_RGB_ALREADY, 0x0800}},
    {"pp_over", 1, 1, false, false, false, 0x100, 0x100, pp_data, {0xF820, 0x07E0, MD_RGB_ALREADY, 0x0800}},
    {"pp_over_pri", 1, 1, true, false, false, 0x100, 0x100, pp_data, {0xF800, MD_RGB_ALREADY, 0x003F, 0x0820}},
    {"pp_merged", 1, 2, false, false, false, 0x100, 0x100, pp_data, {0xF820, 0x07E0, HP_45, 0x0800}},
    {"pp_merged_pri", 1, 2, true, false, false, 0x100, 0x100, pp_data, {0xF800, HP_05, 0x003F, 0x0820}},
    {"pp_h32", 1, 1, false, true, false, 0x102, 0x100, pp_odd, {0xF820, 0x07E0, MD_RGB_ALREADY, 0x0800}},
    {"pp_sft", 1, 1, false, false, true, 0x100, 0x100, pp_odd, {0xF820, 0x07E0, MD_RGB_ALREADY, 0x0800}},
    {"pp_h32_sft", 1, 1, false, true, true, 0x101, 0x100, pp_data, {0xF820, 0x07E0, MD_RGB_ALREADY, 0x0800}},
    {"rl_over", 3, 1, false, false, false, 0x100, 0x100, rl_data, {0xF820, 0x07E0, MD_RGB_ALREADY, 0x0800}},
    {"rl_over_pri", 3, 1, true, false, false, 0x100, 0x100, rl_data, {0xF800, MD_RGB_ALREADY, 0x003F, 0x0820}},
    {"rl_merged", 3, 2, false, false, false, 0x100, 0x100, rl_data, {0xF820, 0x07E0, HP_45, 0x0800}},
    {"rl_merged_pri", 3, 2, true, false, false, 0x100, 0x100, rl_data, {0xF800, HP_05, 0x003F, 0x0820}},
    // The first run lengthened by 3: colour 1 (priority) four times.
    {"rl_h32", 3, 1, false, true, false, 0x100, 0x100, rl_data, {0xF820, 0xF820, 0xF820, 0xF820}},
    // The first run of length 1 skipped whole.
    {"rl_sft_skips_first_run",
     3,
     1,
     false,
     false,
     true,
     0x100,
     0x100,
     rl_data,
     {0x07E0, MD_RGB_ALREADY, MD_RGB_ALREADY, 0x0800}},
    {"rl_sft_ff_not_shifted",
     3,
     1,
     false,
     false,
     true,
     0x1FF,
     0x1FF,
     rl_data,
     {0xF820, 0x07E0, MD_RGB_ALREADY, 0x0800}},
    {"blank_over",
     0,
     1,
     false,
     false,
     false,
     0x100,
     0x100,
     dc_data,
     {MD_RGB_ALREADY, MD_RGB_ALREADY, MD_RGB_ALREADY, MD_RGB_ALREADY}},
    {"blank_merged", 0, 2, false, false, false, 0x100, 0x100, dc_data, {HP_01, HP_05, HP_45, HP_41}},
};

class Scene : public Compose, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(Scene, FirstPixelsOfTwoLines)
{
    const SceneCase &c = GetParam();
    line_table(0, c.entry);
    bank_words(0, c.at, c.data);
    Lumo32x.vdp_regs[0] = (uint16_t)(c.display | (c.pri ? P32X_VDP_PRI : 0));
    Lumo32x.vdp_regs[1] = c.sft ? P32X_VDP_SFT : 0;
    Lumo.video.reg[12] = c.h32 ? 0 : VDP_R12_H40;
    Lumo32xDrawMode = c.draw;
    Lumo32xRenderSync(1);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(draw_out[y][x], c.want[x]) << "line " << y << " pixel " << x;
    EXPECT_EQ(draw_out[2][0], MD_RGB_ALREADY);  // nothing past the run
}

INSTANTIATE_TEST_SUITE_P(Draw32x, Scene, ::testing::ValuesIn(scene_cases), case_name<SceneCase>);

// Packed pixels over a whole line: runs of backdrop (also in the shadow quarter), single
// Mega Drive pixels among them and mixed stretches, with 32X colours with and without
// priority, from an even and an odd first byte.
struct PackedLineCase {
    const char *name;
    int draw;  // draw mode 1 or 2
    bool h32, sft;
};
VANTREL_PRINT_CASE_BY_NAME(PackedLineCase)

const PackedLineCase packed_line_cases[] = {
    {"over", 1, false, false},       {"over_sft", 1, false, true}, {"over_h32", 1, true, false},
    {"over_h32_sft", 1, true, true}, {"merged", 2, false, false},  {"merged_sft", 2, false, true},
};

class PackedLine : public Compose, public ::testing::WithParamInterface<PackedLineCase> {};

TEST_P(PackedLine, EveryPixelFollowsBackdropAndPriority)
{
    const PackedLineCase &c = GetParam();
    uint8_t *md = LumoDraw2FB_ + 8;
    for (int x = 0; x < 320; x++) {
        uint8_t m = x & 1 ? 0x41 : MD_BACKDROP;
        if ((x >= 40 && x < 80 && x % 8 == 5) || (x >= 80 && x < 160 && x % 3 == 0) ||
            (x >= 160 && !(x >= 240 && x % 16 < 8)))
            m = 0x05;
        md[x] = m;
    }
    for (int i = 0; i < 256; i++)
        Lumo32xMem->pal[i] = (uint16_t)((i * 0x1234 + 0x0101) & 0x7FFF) | (i % 5 == 0 ? 0x8000 : 0);
    line_table(0, 0x100);
    for (uint32_t i = 0; i < 200; i++)
        Lumo32xMem->dram[0][0x100 + i] = (uint16_t)(((i * 14 + 3) & 0xFF) << 8 | ((i * 14 + 10) & 0xFF));
    Lumo32x.vdp_regs[0] = 1;
    Lumo32x.vdp_regs[1] = c.sft ? P32X_VDP_SFT : 0;
    Lumo.video.reg[12] = c.h32 ? 0 : VDP_R12_H40;
    Lumo32xDrawMode = c.draw;
    Lumo32xRenderSync(0);
    const int first = 0x200 + (c.h32 ? -3 : 0) + (c.sft ? 1 : 0);  // byte of pixel 0
    for (int x = 0; x < 320; x++) {
        const int at = first + x;
        const uint16_t w = Lumo32xMem->dram[0][at >> 1];
        const uint8_t index = (uint8_t)(at & 1 ? w : w >> 8);
        const bool shown = (md[x] & 0x3F) == MD_BACKDROP || (Lumo32xMem->pal[index] & 0x8000);
        const uint16_t want = shown ? Lumo32xMem->pal_native[index] : c.draw == 1 ? MD_RGB_ALREADY : HighPal[md[x]];
        ASSERT_EQ(draw_out[0][x], want) << "pixel " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Draw32x, PackedLine, ::testing::ValuesIn(packed_line_cases), case_name<PackedLineCase>);

TEST_F(Compose, WholeBackdropLineShowsEveryPixelWhateverItsPriority)
{
    for (int x = 0; x < 320; x++) LumoDraw2FB_[8 + x] = x & 1 ? 0x41 : MD_BACKDROP;
    line_table(0, 0x100);
    for (uint32_t x = 0; x < 320; x++) Lumo32xMem->dram[0][0x100 + x] = (uint16_t)(x & 1 ? 0x0001 : 0x8001);
    Lumo32x.vdp_regs[0] = 2;
    Lumo32xRenderSync(0);
    for (int x = 0; x < 320; x++) ASSERT_EQ(draw_out[0][x], 0x0800) << x;
}

TEST_F(Compose, TwoHundredTwentyFourLinesStartAtRowEight)
{
    rendlines = 224;
    line_table(0, 0x100);
    bank_words(0, 0x100, dc_data);
    Lumo32x.vdp_regs[0] = 2;
    Lumo32xDrawFrameStart();
    Lumo32xRenderSync(223);
    EXPECT_EQ(draw_out[7][0], MD_RGB_ALREADY);
    EXPECT_EQ(draw_out[8][0], 0xF800);
    EXPECT_EQ(draw_out[231][1], 0x07C0);
    EXPECT_EQ(draw_out[232][0], MD_RGB_ALREADY);
}

TEST_F(Compose, SkippedFrameAndDrawModeZeroComposeNothing)
{
    line_table(0, 0x100);
    bank_words(0, 0x100, dc_data);
    Lumo32x.vdp_regs[0] = 2;
    LumoIn.skip_frame = 1;
    Lumo32xRenderSync(0);
    LumoIn.skip_frame = 0;
    Lumo32xDrawMode = 0;
    Lumo32xRenderSync(0);
    EXPECT_EQ(draw_out[0][0], MD_RGB_ALREADY);
}

// A progress count from a state that lies outside the picture composes nothing.
TEST_F(Compose, ProgressOutsideThePictureComposesNothing)
{
    line_table(0, 0x100);
    bank_words(0, 0x100, dc_data);
    for (uint32_t progress : {240u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        Lumo32x.vdp_regs[0] = 2;
        Lumo32x.rendered_lines = progress;
        Lumo32xRenderSync(239);
        Lumo32xDrawMode = 2;
        Lumo32x.vdp_regs[0] = 0;
        Lumo32xRenderSync(239);
        Lumo32xDrawMode = 1;
    }
    for (int y : {0, 239}) EXPECT_EQ(draw_out[y][0], MD_RGB_ALREADY) << y;
}

// A palette write by an SH-2 in the middle of the frame: the lines before the beam keep the
// old colour. Line 100 counts as passed only 50 cycles into it.
struct BeamCase {
    const char *name;
    uint32_t cycles;  // 68000 cycles into the frame
    int first_new;    // the first line with the new colour
};
VANTREL_PRINT_CASE_BY_NAME(BeamCase)

const BeamCase beam_cases[] = {
    {"line100_plus49", 48850 + 49, 100},
    {"line100_plus50", 48850 + 50, 101},
    {"before_any_line", 20, 0},
};

class Beam : public Compose, public ::testing::WithParamInterface<BeamCase> {};

TEST_P(Beam, PaletteWriteSplitsTheFrame)
{
    const BeamCase &c = GetParam();
    line_table(0, 0x100);
    bank_words(0, 0x100, pp_data);
    Lumo32x.vdp_regs[0] = 1;
    Lumo.m68k_frame_start = 0;
    draw_next_line = 240;  // the Mega Drive lines are already there
    Lumo32x.regs[0] |= P32X_FM;
    Sh2Context *sh = &sh2s[0];
    sh->state_flags = 0;
    sh->m68k_time = c.cycles;
    sh2_write16(0, 0x20004202, 0x0010);  // colour 1 becomes a dim red without priority
    EXPECT_EQ(Lumo32x.rendered_lines, (uint32_t)c.first_new);
    Lumo32xRenderSync(239);
    for (int y : {0, 99, 100, 101, 239}) {
        const uint16_t want = y < c.first_new ? 0xF820 : 0x8000;
        EXPECT_EQ(draw_out[y][0], want) << "line " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Draw32x, Beam, ::testing::ValuesIn(beam_cases), case_name<BeamCase>);

// Lines that read around the banks' ends stay inside the block: the block is placed right
// before a page that faults.
TEST_F(Compose, LinesAroundTheBanksReadInsideTheBlock)
{
    Lumo32xGuardedBlock block(sizeof(Lumo32xMemory));
    ASSERT_NE(block.data(), nullptr);
    Lumo32xMemory *const saved = Lumo32xMem;
    std::memcpy(block.data(), saved, sizeof(Lumo32xMemory));
    Lumo32xMem = reinterpret_cast<Lumo32xMemory *>(block.data());
    struct {
        int bank, display;
        bool h32, sft;
        uint16_t entry;
    } const lines[] = {
        {1, 1, false, true, 0xFFFF}, {1, 2, false, true, 0xFFFF}, {1, 3, false, false, 0xFFFF},
        {0, 1, true, false, 0},      {0, 2, true, false, 0},      {0, 3, true, true, 0},
    };
    for (const auto &l : lines) {
        Lumo32xMem->dram[l.bank][0] = l.entry;
        if (l.display == 3)  // runs of length 1 from the entry on
            for (uint32_t i = 0; i < 330; i++) Lumo32xMem->dram[l.bank][(l.entry + i) & 0xFFFF] = 0x0001;
        Lumo32x.vdp_regs[5] = (uint16_t)l.bank;
        Lumo32x.vdp_regs[0] = (uint16_t)l.display;
        Lumo32x.vdp_regs[1] = l.sft ? P32X_VDP_SFT : 0;
        Lumo.video.reg[12] = l.h32 ? 0 : VDP_R12_H40;
        Lumo32x.rendered_lines = 0;
        Lumo32xRenderSync(0);
    }
    Lumo32xMem = saved;
}

// Draw mode 2 with the good renderer: the Mega Drive lines are drawn straight into the
// 8-bit frame buffer, and their colours are taken through the Mega Drive palette only when
// the 32X layer is composed. The 68000 changes Mega Drive colour 5 before line 100 (red
// 0x000E to blue 0x0E00) and before line 180 (to green 0x00E0): each line keeps the colour
// it was drawn with. RGB565: red E800, blue 001D, green 0740; the 32X pixel over the
// backdrop is colour 3, blue without priority (001F).
TEST_F(Compose, MergedMegaDriveColoursFollowMidFramePaletteChanges)
{
    LumoDrawSetOutFormat(OUT_FORMAT_8BIT, 0);
    ASSERT_EQ(Lumo32xDrawMode, 2);
    line_table(0, 0x100);
    bank_words(0, 0x100, std::vector<uint16_t>(160, 0x0303));
    Lumo32x.vdp_regs[0] = 1;
    Lumo.est.rendstatus = 0;
    LumoMem.cram[MD_BACKDROP] = 0;
    LumoMem.cram[5] = 0x000E;
    Lumo.m.palette_dirty = 1;
    draw_out_frame_start();
    for (int line = 0; line < 240; line++) {
        if (line == 100 || line == 180) {
            LumoMem.cram[5] = line == 100 ? 0x0E00 : 0x00E0;
            Lumo.m.palette_dirty = 1;  // as a CRAM write leaves it
        }
        DrawLineBuf = HighColBase + line * HighColIncrement;
        std::memset(DrawLineBuf + 8, 0x05, 320);
        DrawLineBuf[8] = MD_BACKDROP;
        FinalizeLine8bit(0, line);
    }
    Lumo32xRenderSync(239);
    for (int y : {0, 99, 100, 179, 180, 239}) {
        const uint16_t want = y < 100 ? 0xE800 : y < 180 ? 0x001D : 0x0740;
        EXPECT_EQ(draw_out[y][1], want) << "line " << y;
        EXPECT_EQ(draw_out[y][319], want) << "line " << y;
        EXPECT_EQ(draw_out[y][0], 0x001F) << "line " << y;
    }
    LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
}

}  // namespace lumo32x_draw_test
