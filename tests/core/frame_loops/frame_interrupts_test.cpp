// Interrupt counts, per-line timing and counter rebasing of whole frames.
#include <gtest/gtest.h>

#include <string>

#include "audio_mix.h"
#include "cartridge/cart_entry.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "frame_loops.h"
#include "frame_machine.h"
#include "machine.h"
#include "sound_chips/sn76489.h"
#include "sound_chips/soundchips.h"
#include "test_cases.h"
#include "vdp.h"

namespace {

// After every frame each counter stands within one instruction of the frame's start.
void expect_rebased(const char *when)
{
    SCOPED_TRACE(when);
    EXPECT_EQ(line_start_cycle, vdp.frame_lines * 3420u);
    EXPECT_LT(z80_state.cycles, 400u);
    EXPECT_EQ(vdp.dma_end_cycle, 0u);
    if (model_is_md_family(console_model)) {
        EXPECT_LT(cpu68k_main_state.cycles, 1000u);
        EXPECT_LT((int32_t)cpu68k_main_state.refresh_deadline, 3420);
        EXPECT_GT((int32_t)cpu68k_main_state.refresh_deadline, -3420);
    }
}

struct MdCase {
    const char *name;
    uint8_t region;
    uint16_t reg1, reg12;
    int lines;            // frame_lines
    int hints_per_frame;  // line counter 15
    bool mcd_runner;      // the Mega CD runner without Mega CD hardware behaves alike
};
VANTREL_PRINT_CASE_BY_NAME(MdCase)

void run_case_frame(const MdCase &c)
{
    if (c.mcd_runner) core_run_frame_mcd(0);
    else frame_machine_run(0);
}

class MdFrameInterrupts : public ::testing::TestWithParam<MdCase> {};

// The 68000 counts its frame and line interrupts and the Z80 its frame interrupt;
// the Z80's handler re-enables interrupts after about 1230 master clocks, so a line
// held for the rest of the line (2650 or 2632 clocks) is taken exactly three times.
TEST_P(MdFrameInterrupts, CountsOverTenFrames)
{
    const MdCase &c = GetParam();
    FrameMachineOptions o;
    o.region = c.region;
    ASSERT_TRUE(frame_machine_load(frame_md_rom({0x8014, c.reg1, 0x8A0F, c.reg12}), ".bin", o));
    ASSERT_EQ(vdp.frame_lines, c.lines);

    // The first frame after the video chip's reset raises no frame interrupt.
    run_case_frame(c);
    expect_rebased("first frame");
    EXPECT_EQ(frame_md_long(0xFF0000), 0u);
    EXPECT_EQ(vdp.v_irq_pending, 0);

    uint32_t h0 = frame_md_long(0xFF0004), z0 = z80_ram[0x1F00];
    for (int f = 1; f <= 10; f++) {
        run_case_frame(c);
        std::string when = "frame " + std::to_string(f);
        expect_rebased(when.c_str());
        EXPECT_EQ(frame_md_long(0xFF0000), (uint32_t)f) << when;
        EXPECT_EQ(frame_md_long(0xFF0004) - h0, (uint32_t)(f * c.hints_per_frame)) << when;
        EXPECT_EQ(z80_ram[0x1F00] - z0, (uint32_t)(f * 3)) << when;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, MdFrameInterrupts,
                         ::testing::Values(MdCase{"NtscH32", 0, 0x8164, 0x8C00, 262, 14, false},
                                           MdCase{"NtscH40", 0, 0x8164, 0x8C81, 262, 14, false},
                                           MdCase{"PalH40", 2, 0x8164, 0x8C81, 313, 14, false},
                                           MdCase{"Pal240Lines", 2, 0x816C, 0x8C81, 313, 15, false},
                                           MdCase{"MegaCdRunner", 0, 0x8164, 0x8C81, 262, 14, true}),
                         case_name<MdCase>);

// Frame skipping draws nothing but keeps interrupts and timing.
TEST(MdFrameSkip, NoLineDrawnInterruptsKept)
{
    ASSERT_TRUE(frame_machine_load(frame_md_rom({0x8014, 0x8164, 0x8A0F}), ".bin", {}));
    frame_machine_run(0);
    frame_machine_run(0);
    uint32_t v = frame_md_long(0xFF0000), h = frame_md_long(0xFF0004);
    frame_bitmap_fill(FRAME_UNWRITTEN);
    for (int f = 0; f < 3; f++) {
        frame_machine_run(1);
        expect_rebased("skipped frame");
    }
    EXPECT_TRUE(frame_bitmap_written_rows().empty());
    EXPECT_EQ(frame_md_long(0xFF0000) - v, 3u);
    EXPECT_EQ(frame_md_long(0xFF0004) - h, 3u * 14);
}

std::vector<uint8_t> sms_regs(uint8_t reg10)
{
    return {0x14, 0x80, 0xE0, 0x81, 0xFF, 0x82, 0xFF, 0x85, 0xFB, 0x86, reg10, 0x8A};
}

struct SmsCase {
    const char *name;
    const char *ext;
    uint8_t region;
    uint8_t reg10;
    int lines;
    std::vector<int> irq_lines;  // the V counter each line interrupt reads
};
VANTREL_PRINT_CASE_BY_NAME(SmsCase)

class SmsLineInterrupts : public ::testing::TestWithParam<SmsCase> {};

TEST_P(SmsLineInterrupts, LinesAndFrameInterrupt)
{
    const SmsCase &c = GetParam();
    FrameMachineOptions o;
    o.region = c.region;
    ASSERT_TRUE(frame_machine_load(frame_sms_rom(sms_regs(c.reg10)), c.ext, o));
    ASSERT_EQ(vdp.frame_lines, c.lines);
    // The program starts late in the first frame and sets the line counter's reload in
    // the second.
    frame_machine_run(0);
    frame_machine_run(0);
    for (int f = 1; f <= 10; f++) {
        std::string when = "frame " + std::to_string(f);
        uint8_t frames = frame_sms_byte(0xC020), lines = frame_sms_byte(0xC021);
        work_ram[0x30] = 0;  // the V counter table starts again at $C100
        frame_machine_run(0);
        expect_rebased(when.c_str());
        EXPECT_EQ((uint8_t)(frame_sms_byte(0xC020) - frames), 1) << when;
        ASSERT_EQ((uint8_t)(frame_sms_byte(0xC021) - lines), (uint8_t)c.irq_lines.size()) << when;
        for (size_t k = 0; k < c.irq_lines.size() && k < 256; k++)
            EXPECT_EQ(work_ram[0x100 + k], (uint8_t)c.irq_lines[k]) << when << ", interrupt " << k;
    }
}

std::vector<int> every(int first, int step, int last, std::vector<int> v = {})
{
    for (int l = first; l <= last; l += step) v.push_back(l);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Models, SmsLineInterrupts,
    ::testing::Values(SmsCase{"NtscEveryTenth", ".sms", 1, 9, 262, every(9, 10, 189)},
                      SmsCase{"PalEveryTenth", ".sms", 2, 9, 313, every(9, 10, 189)},
                      // A counter of 0 also fires on the first blanking line, at the frame's start.
                      SmsCase{"NtscEveryLine", ".sms", 1, 0, 262, every(0, 1, 191, {192})},
                      SmsCase{"GameGear", ".gg", 1, 49, 262, every(49, 50, 149)}),
    case_name<SmsCase>);

struct PauseCase {
    const char *name;
    const char *ext;
    const char *start_held;  // one character per frame, 1 = Start held
    int nmis;
};
VANTREL_PRINT_CASE_BY_NAME(PauseCase)

class PauseButton : public ::testing::TestWithParam<PauseCase> {};

// One NMI per press on the Master System; the Game Gear's Start is a port bit instead.
TEST_P(PauseButton, OneNmiPerPress)
{
    const PauseCase &c = GetParam();
    ASSERT_TRUE(frame_machine_load(frame_sms_rom(sms_regs(0xFF)), c.ext, {}));
    frame_machine_run(0);
    frame_machine_run(0);
    uint8_t before = frame_sms_byte(0xC022);
    for (const char *p = c.start_held; *p; p++) {
        input_state.pad[0] = *p == '1' ? 0x80 : 0;
        frame_machine_run(0);
    }
    EXPECT_EQ(frame_sms_byte(0xC022) - before, c.nmis);
}

INSTANTIATE_TEST_SUITE_P(Models, PauseButton,
                         ::testing::Values(PauseCase{"HeldFiveFrames", ".sms", "11111", 1},
                                           PauseCase{"TwoPresses", ".sms", "1110011", 2},
                                           PauseCase{"TapEachFrame", ".sms", "101010", 3},
                                           PauseCase{"GameGear", ".gg", "1110011", 0}),
                         case_name<PauseCase>);

}  // namespace

namespace {

struct SoundCase {
    const char *name;
    bool md;
    const char *ext;
};
VANTREL_PRINT_CASE_BY_NAME(SoundCase)

class SoundRebased : public ::testing::TestWithParam<SoundCase> {};

// The frame's sound mix leaves the FM and PSG clocks within one step of the new frame.
TEST_P(SoundRebased, ChipClocksNearZeroAfterMix)
{
    const SoundCase &c = GetParam();
    std::vector<uint8_t> rom = c.md ? frame_md_rom({0x8164}) : frame_sms_rom(sms_regs(0xFF));
    ASSERT_TRUE(frame_machine_load(rom, c.ext, {}));
    ASSERT_GE(addon_audio_init(44100, 0), 0);
    int16_t out[2 * 2048];
    for (int f = 0; f < 5; f++) {
        frame_machine_run(0);
        EXPECT_GT(core_audio_mix_frame(out, 2048), 0);
        std::string when = "frame " + std::to_string(f);
        expect_rebased(when.c_str());
        EXPECT_GE(sn76489_state.clocks, 0) << when;
        EXPECT_LT(sn76489_state.clocks, 240) << when;
        if (c.md) {
            EXPECT_GE(fm_glue.cycles, 0) << when;
            EXPECT_LE(fm_glue.cycles, fm_glue.step_clocks) << when;
        }
    }
    core_audio_free();
}

INSTANTIATE_TEST_SUITE_P(Models, SoundRebased,
                         ::testing::Values(SoundCase{"MegaDrive", true, ".bin"},
                                           SoundCase{"MasterSystem", false, ".sms"}),
                         case_name<SoundCase>);

}  // namespace

namespace {

struct BoundaryCase {
    const char *name;
    uint32_t z80_cycles;  // where the Z80 stands at the frame's start
    int taken;            // line interrupts taken before the di
};
VANTREL_PRINT_CASE_BY_NAME(BoundaryCase)

class LineBoundary : public ::testing::TestWithParam<BoundaryCase> {};

// A line interrupt raised while the Z80 stands exactly at a line start comes one
// instruction later: here that instruction is a di, so it is never taken.
TEST_P(LineBoundary, InterruptOneInstructionLater)
{
    const BoundaryCase &c = GetParam();
    ASSERT_TRUE(frame_machine_load(frame_sms_rom(sms_regs(0xFF)), ".sms", {}));
    frame_machine_run(0);
    frame_machine_run(0);
    uint8_t before = frame_sms_byte(0xC021);
    z80_state.pc = 0xA0;
    z80_state.halt = 0;
    z80_state.iff1 = z80_state.iff2 = 1;
    z80_state.cycles = c.z80_cycles;
    z80_set_irq_line(0);
    vdp.h_irq_pending = 0;
    vdp.h_int_counter = 0;  // fires on the first blanking line
    frame_machine_run(0);
    EXPECT_EQ(frame_sms_byte(0xC021) - before, c.taken);
    EXPECT_EQ(z80_state.iff1, 0);  // the di ran in both cases
}

INSTANTIATE_TEST_SUITE_P(Times, LineBoundary,
                         ::testing::Values(BoundaryCase{"AtLineStart", 0, 0}, BoundaryCase{"InsideLine", 15, 1}),
                         case_name<BoundaryCase>);

}  // namespace
