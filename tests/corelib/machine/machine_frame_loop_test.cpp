// The Mega Drive frame loop: lines, V counter, interrupts, the Z80, overclocking,
// the drawing decision and the sound hand-over.
#include <gtest/gtest.h>

#include <vector>

#include "draw.h"
#include "frame_loop.h"
#include "machine_fixture.h"
#include "sound.h"
#include "test_cases.h"
#include "vdp.h"

namespace {

// One snapshot is taken per call of the line hook. Tests clear the list before a frame they look
// at, so that an index into it is also the line number.
struct LineSeen {
    int line;
    int v_counter;
    uint8_t pending_ints;
    uint32_t status;
    uint32_t target;
    uint8_t pending_irq;
    int32_t z80_irq;
};
std::vector<LineSeen> seen;
// Runs after the snapshot, so a change it makes first shows in the next line's record. It is a
// plain function pointer and takes only lambdas without captures, which is why tests pass values
// to it through statics.
void (*on_line)(void);

void record_line(void)
{
    seen.push_back({(int)Lumo.m.scanline, Lumo.video.v_counter, Lumo.video.pending_ints, Lumo.video.status,
                    Lumo.m68k_target, LumoCpuFM68k.pending_irq, CZ80.irq_state});
    Lumo.video.pending_ints = 0;  // each line shows its own
    if (on_line) on_line();
}

struct Frame : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        make_image(0x10000);
        put_words(0x200, {0x60FE});  // bra.s to itself
        insert();
        LumoLoopPrepare();
        seen.clear();
        on_line = nullptr;
        LumoLineHook = record_line;
        // A mask of 7 holds back interrupt levels up to 6, so a raised level stays in pending_irq
        // where the snapshot can read it.
        LumoCpuFM68k.sr_mask = 7;
    }
    void TearDown() override
    {
        // The hooks are globals and outlive the fixture, so they are cleared before the machine
        // goes.
        LumoLineHook = nullptr;
        vtrl_cpu_hook = nullptr;
        MachineTest::TearDown();
    }
    // Forms the control port's register write: reg(1, 0x44) sends 0x8144.
    static void reg(int r, int v) { LumoVideoWrite(0xC00004, (uint16_t)(0x8000 | r << 8 | v)); }
    const LineSeen &line(int y) const { return seen.at((size_t)y); }
};

struct VcountCase {
    const char *name;
    int pal;
    std::vector<std::pair<int, int>> values;  // line, V counter
    int lines;
};
VANTREL_PRINT_CASE_BY_NAME(VcountCase)
struct Vcount : Frame, ::testing::WithParamInterface<VcountCase> {};

TEST_P(Vcount, PerLine)
{
    const VcountCase &c = GetParam();
    LumoIn.region_override = c.pal ? 8 : 4;
    // SetUp prepared the loop before the region was overridden, so it is prepared again for the
    // new line count.
    LumoLoopPrepare();
    LumoFrame();
    ASSERT_EQ((int)seen.size(), c.lines);
    for (int y = 0; y < c.lines; y++) ASSERT_EQ(line(y).line, y);
    for (auto [y, v] : c.values) EXPECT_EQ(line(y).v_counter, v) << "line " << y;
}

const VcountCase vcount_cases[] = {
    {"NTSC", 0, {{0, 0x00}, {100, 100}, {234, 0xEA}, {235, 0xE5}, {260, 0xFE}, {261, 0xFF}}, 262},
    {"PAL", 1, {{234, 0xEA}, {255, 0xFF}, {256, 0x00}, {258, 0x02}, {259, 0xCA}, {311, 0xFE}, {312, 0xFF}}, 313},
};
INSTANTIATE_TEST_SUITE_P(Regions, Vcount, ::testing::ValuesIn(vcount_cases), case_name<VcountCase>);

TEST_F(Frame, LineInterruptEveryActiveLineAndTheBlankingLine)
{
    // A reload value of 0 makes the line counter expire on each line, and bit 4 of register 0 lets
    // the interrupt through.
    reg(10, 0);
    reg(0, 0x14);
    LumoFrame();  // the counter loaded at the frame's start is the old one
    seen.clear();
    LumoFrame();
    // That makes 225 requests: the 224 picture lines and the first blanking line.
    for (int y = 0; y <= 224; y++) ASSERT_NE(line(y).pending_ints & VDP_PEND_HINT, 0) << y;
    EXPECT_EQ(line(225).pending_ints & VDP_PEND_HINT, 0);
    EXPECT_EQ(line(100).pending_irq, 4);

    // Disabled: pending but no level; a pending 6 stays.
    struct Row {
        int r0;
        uint8_t before;
        uint8_t after;
    };
    // 0x04 lacks the enable bit 4, so the level stays 0. With 0x14 the line interrupt is enabled,
    // but its level 4 must not replace the 6 already waiting.
    for (Row r : {Row{0x04, 0, 0}, Row{0x14, 6, 6}}) {
        reg(0, r.r0);
        seen.clear();
        on_line = [] {};
        LumoCpuFM68k.pending_irq = r.before;
        LumoFrame();
        EXPECT_NE(line(50).pending_ints & VDP_PEND_HINT, 0);
        EXPECT_EQ(line(50).pending_irq, r.after) << r.r0;
    }
}

TEST_F(Frame, FrameInterruptDisabledSetsThePendingBitOnly)
{
    LumoFrame();
    EXPECT_NE(line(224).pending_ints & VDP_PEND_VINT, 0);
    EXPECT_NE(line(224).status & VDP_ST_VINT_HAPPENED, 0u);
    EXPECT_EQ(line(224).pending_irq, 0);
    // 0x24 adds bit 5, the frame interrupt's enable, and only then does level 6 reach the CPU.
    reg(1, 0x24);
    seen.clear();
    LumoFrame();
    EXPECT_EQ(line(224).pending_irq, 6);
}

TEST_F(Frame, V30SetByTheEndOfLine223GivesTwoHundredFortyLines)
{
    struct Row {
        int set_on;
        int blank_line;
    };
    for (Row r : {Row{223, 240}, Row{224, 224}}) {
        reg(1, 0x04);
        static int set_on;
        set_on = r.set_on;
        on_line = [] {
            if (Lumo.m.scanline == set_on) Lumo.video.reg[1] |= 0x08;
        };
        seen.clear();
        LumoFrame();
        int first_blank = -1;
        for (const LineSeen &s : seen)
            if ((s.status & VDP_ST_BEAM_VBLANK) && first_blank < 0) first_blank = s.line;
        EXPECT_EQ(first_blank, r.blank_line) << r.set_on;
    }
}

TEST_F(Frame, OddLinesAimOneCycleMore)
{
    LumoFrame();
    for (int y = 1; y < 200; y++) ASSERT_EQ(line(y).target - line(y - 1).target, 488u + (y & 1)) << y;
}

TEST_F(Frame, SkippedFrameDrawsNothingAndSoundIsRenderedWithoutACallback)
{
    LumoIn.skip_frame = 1;
    LumoIn.option_word |= OPT_FULL_FRAME;
    Lumo.est.rendstatus |= 1u << 16;
    LumoIn.write_sound = nullptr;
    // The fill value tells samples that were cleared from samples that were not touched.
    std::vector<int16_t> out(2 * LSND_OUT_SAMPLES, 0x1234);
    LumoIn.sound_out = out.data();
    ym2612.mode = YM_MODE_A_RUN | YM_MODE_A_FLAG;
    Lumo.timer_a_next = 0;  // due: the frame's end notices the overflow
    LumoFrame();
    // The buffer is local to the test, so the global pointer to it is dropped before the checks,
    // one of which can leave the test early.
    LumoIn.sound_out = nullptr;
    EXPECT_EQ(draw_next_line, 0);  // no line drawn
    EXPECT_NE(Lumo.est.rendstatus & RENDER_SKIP, 0u);
    // A frame has one sample more when the rate does not divide evenly. The output is stereo,
    // hence 2 * n values, and the value right after them must still hold the fill.
    const int n = Lumo.snd.len + (Lumo.snd.frac_step ? 1 : 0);
    for (int i = 0; i < 2 * n; i++) ASSERT_EQ(out[(size_t)i], 0) << i;  // cleared for the next frame
    EXPECT_EQ(out[(size_t)(2 * n)], 0x1234);
    EXPECT_EQ(Lumo.snd.psg_pos, 0u);
    EXPECT_EQ(ym2612.status & 1, 1);
}

TEST_F(Frame, FullFrameShowsOneBackdropForAMidFrameChange)
{
    LumoIn.option_word |= OPT_FULL_FRAME;
    Lumo.est.rendstatus |= RENDER_FRAME_AGAIN;
    reg(1, 0x44);
    reg(7, 0x01);
    on_line = [] {
        if (Lumo.m.scanline == 150) reg(7, 0x02);
    };
    LumoFrame();
    on_line = nullptr;
    for (int l = 8; l < 232; l++) ASSERT_EQ(LumoDraw2FB_[l * FRAME_STRIDE + 8], 0x01) << l;
}

TEST_F(Frame, LineRendererShowsAMidFrameColourFromItsLine)
{
    static uint16_t out[320 * 240];
    LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
    // The pitch is in bytes: 320 pixels of two bytes each.
    LumoDrawSetOutBufMD(out, 640);
    reg(1, 0x44);
    reg(7, 0x00);
    LumoMem.cram[0] = 0x000E;
    Lumo.m.palette_dirty = 1;
    on_line = [] {
        if (Lumo.m.scanline == 100) {  // CRAM entry 0 becomes blue
            // The two control words together set up a colour RAM write at address 0, and the data
            // word that follows is stored there.
            LumoVideoWrite(0xC00004, 0xC000);
            LumoVideoWrite(0xC00004, 0x0000);
            LumoVideoWrite(0xC00000, 0x0E00);
        }
    };
    LumoFrame();
    on_line = nullptr;
    EXPECT_EQ(out[(8 + 50) * 320 + 10], cram_to_rgb565(0x000E));
    EXPECT_EQ(out[(8 + 150) * 320 + 10], cram_to_rgb565(0x0E00));
    EXPECT_EQ(out[(8 + 223) * 320 + 319], cram_to_rgb565(0x0E00));
    // The output format, buffer and line callback are global, so they are put back for the tests
    // that follow.
    LumoDrawSetOutFormat(OUT_FORMAT_NONE, 0);
    LumoDrawSetOutBufMD(nullptr, 0);
    FinalizeLine = nullptr;
    LumoDrawInit();
}

TEST_F(Frame, FullFrameWithTheDisplayOffDrawsOnLine101)
{
    LumoIn.option_word |= OPT_FULL_FRAME;
    Lumo.est.rendstatus |= 1u << 16;
    Lumo.video.reg[7] = 0x05;
    // 0xAA differs from the backdrop 0x05, so the first line on which this pixel reads 0x05 tells
    // when the picture was drawn.
    LumoDraw2FB_[8 * FRAME_STRIDE + 8] = 0xAA;
    static int drawn_by;
    drawn_by = -1;
    on_line = [] {
        if (drawn_by < 0 && LumoDraw2FB_[8 * FRAME_STRIDE + 8] == 0x05) drawn_by = (int)Lumo.m.scanline;
    };
    LumoFrame();
    on_line = nullptr;
    EXPECT_EQ(drawn_by, 101);  // the backdrop frame, drawn once the display stayed off
    EXPECT_EQ(Lumo.est.rendstatus & (1u << 16), 0u);
}

TEST_F(Frame, Z80HeldOffItsBusStillSeesTheFrameInterrupt)
{
    struct Row {
        uint8_t run, reset;
        int32_t raised;
    };
    // With the bus taken away but reset released, the line is raised on 224 and dropped by 225.
    // Held in reset, it is not raised at all. The Z80 runs no cycles in either row.
    for (Row r : {Row{0, 0, 1}, Row{1, 1, 0}}) {
        Lumo.m.z80_run = r.run;
        Lumo.m.z80_reset_held = r.reset;
        seen.clear();
        LumoFrame();
        EXPECT_EQ(line(224).z80_irq, r.raised) << (int)r.run;
        EXPECT_EQ(line(225).z80_irq, 0);
        EXPECT_EQ(Lumo.z80_cycles, 0u);
    }
}

int instructions;
void count_instruction(int, uint32_t) { instructions++; }

TEST_F(Frame, OverclockAddsSlicesOfALine)
{
    vtrl_cpu_hook = count_instruction;
    LumoFrame();
    instructions = 0;
    LumoFrame();
    const int plain = instructions;
    LumoIn.overclock_percent = 50;
    instructions = 0;
    LumoFrame();
    // bra.s takes 10 cycles: 131 more slices of 488.
    EXPECT_NEAR(instructions - plain, 131 * 488 / 10, 131);
}

}  // namespace
