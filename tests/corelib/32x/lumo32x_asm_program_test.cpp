// Assembled 32X programs on all three CPUs: a 2 KB stream from the 68000 through the DREQ
// FIFO into SDRAM by the master's DMA, checked by the slave, and a serial byte from the
// master that reaches the slave's receive interrupt through its vector.
#include "lumo32x_fixture.h"

#include "sh2_peri.h"

#if defined(LUMO32X_PROGRAMS)

#include <cmath>
#include <cstring>

#include <zlib.h>

#include "draw.h"
#include "draw32x.h"
#include "lumo_host.h"
#include "test_cases.h"

namespace lumo32x_asm_program_test {

using X32Program = Lumo32xTest;

uint16_t draw_frame[240][320];

TEST_F(X32Program, DreqStreamOfTwoKilobytesReachesSdramByTheMastersDma)
{
    make_32x_image(0x10000, 0x800, 0, 0x700);
    ASSERT_TRUE(place("x32_dreq_sh2", 0x800));
    ASSERT_TRUE(place("x32_dreq_m68k", 0x200));
    insert();
    LumoLoopPrepare();
    const int frames = frames_until(2, 0x600D, 20);
    ASSERT_EQ(Lumo32x.regs[0x12], 0x600D) << "after " << frames << " frames";
    EXPECT_EQ(Lumo32x.regs[0x13], 0u);      // the slave found no mismatch
    EXPECT_EQ(dreq_stream_mismatch(), -1);  // every word, nothing past the count
    EXPECT_EQ(sh2_peri_long(&sh2s[0], 0x188), 0u);
    EXPECT_EQ(Lumo32x.dreq_fifo_count, 0u);
    EXPECT_EQ(Lumo32x.regs[3] & P32X_DREQ_68S, 0);  // the length ran out
}

// A 64 KB stream through the DREQ FIFO (x32_stream_cart.s): 256 transfers of 128 words,
// each armed by the master only after a while, so that the 68000 finds the FIFO full; the
// master copies each record by a memory-to-memory transfer meanwhile, and the slave plays
// PWM through its channel 1 all along. The 68000 reads FULL before each block of four (it
// must see the master's drain at once) or never (the full FIFO holds it on the bus). Every
// word reaches SDRAM in order, nothing is dropped, and afterwards every frame's picture
// differs (the backdrop shows the master's VBLANK count, set by the 68000).
struct StreamCase {
    const char *name;
    const char *cartridge;
    int crc_frames;  // frames after the stream whose pictures must each differ
};
VANTREL_PRINT_CASE_BY_NAME(StreamCase)

const StreamCase stream_cases[] = {
    {"full_read_before_each_block", "x32_stream.32x", 1000},
    {"full_never_read", "x32_stream_nopoll.32x", 10},
};

class X32Stream : public X32Program, public ::testing::WithParamInterface<StreamCase> {
protected:
    void TearDown() override
    {
        LumoDrawSetOutBuf(nullptr, 0);
        LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
        X32Program::TearDown();
    }
    // The stream's words from SDRAM word offset at: -1 when all 32,768 are there.
    static int stream_mismatch(uint32_t at)
    {
        uint16_t want = 0x1234;
        for (int i = 0; i < 32768; i++, want = (uint16_t)(want + 0x1357))
            if (Lumo32xMem->sdram[at + i] != want) return i;
        return -1;
    }
};

TEST_P(X32Stream, EveryWordReachesSdramInOrderAndTheMachineRunsOn)
{
    const StreamCase &c = GetParam();
    ASSERT_TRUE(load_cartridge(c.cartridge));
    insert();
    LumoLoopPrepare();
    const int frames = frames_until(2, 0x600D, 40);
    ASSERT_EQ(Lumo32x.regs[0x12], 0x600D) << "after " << frames << " frames";
    EXPECT_EQ(stream_mismatch(0x10000 >> 1), -1);  // as it came
    EXPECT_EQ(stream_mismatch(0x20000 >> 1), -1);  // copied on channel 1
    EXPECT_EQ(logged("DREQ FIFO overflow!"), 0);
    EXPECT_EQ(logged("inconsistent"), 0);
    EXPECT_EQ(Lumo32x.dreq_fifo_count, 0u);
    const uint16_t pwm_rounds = Lumo32x.regs[0x17];

    LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
    LumoDrawSetOutBuf(draw_frame, sizeof draw_frame[0]);
    uint32_t last = 0;
    int same = 0;
    for (int i = 0; i <= c.crc_frames; i++) {
        LumoFrame();
        const uint32_t crc = (uint32_t)crc32(0, reinterpret_cast<const Bytef *>(draw_frame), sizeof draw_frame);
        same += i > 0 && crc == last;
        last = crc;
    }
    EXPECT_EQ(same, 0);
    EXPECT_GT(Lumo32x.regs[0x17], pwm_rounds);  // the slave's PWM transfers go on
}

INSTANTIATE_TEST_SUITE_P(X32, X32Stream, ::testing::ValuesIn(stream_cases), case_name<StreamCase>);

TEST_F(X32Program, SerialByteRaisesTheSlavesReceiveInterruptWithItsVector)
{
    ASSERT_TRUE(boot_program("x32_serial_sh2"));
    const int frames = frames_until(2, 0x600D, 10);
    ASSERT_EQ(Lumo32x.regs[0x12], 0x600D) << "after " << frames << " frames";
    EXPECT_EQ(Lumo32x.regs[0x11], 0xA5u);
    EXPECT_EQ(sh2_peri_byte(&sh2s[1], 0x04) & 0x40, 0);     // RDRF cleared by the handler
    EXPECT_EQ(sh2_peri_byte(&sh2s[0], 0x04) & 0x80, 0x80);  // TDRE: the byte left
}

// The master's exception push lands on its own DMA registers: every trap starts an
// auto-request transfer of 16 M units (then the pushed PC becomes its count). Each frame
// still ends: one go moves a bounded part, the master waiting for the rest; the traps go
// on and the slave runs all along.
TEST_F(X32Program, ExceptionPushIntoTheDmaRegistersCannotHoldUpTheFrame)
{
    ASSERT_TRUE(boot_program("x32_dma_push_sh2"));
    LumoFrame();
    const uint16_t traps = Lumo32x.regs[0x10], slave = Lumo32x.regs[0x17];
    for (int i = 0; i < 2; i++) LumoFrame();
    EXPECT_GT((uint16_t)(Lumo32x.regs[0x10] - traps), 20);
    EXPECT_NE(Lumo32x.regs[0x17], slave);
    EXPECT_LT(sh2_peri_long(&sh2s[0], 0x198), 0x01000000u);
}

// The 32X V interrupt as the 68000 sees its handlers' traces: with "no autoclear" (0x5A
// in comm 1's low byte) the master's interrupt stays pending and its handler keeps writing
// the index 6 into comm 6's low byte, so the 68000 reads 0 and 6 there after a VBLANK, and
// again after it writes 0 to the low byte, and after the master clears its interrupt while
// the 68000 writes 0 to the high byte.
TEST_F(X32Program, VInterruptIndexStaysInCommSix)
{
    ASSERT_TRUE(boot_program("x32_vint_sh2"));
    const int frames = frames_until(7, 6, 20);  // booted: the slave's handler ran
    ASSERT_EQ(Lumo32x.regs[0x17], 6) << "after " << frames << " frames";
    m68k_write8(0xA15123, 0x5A);
    m68k_write8(0xA1512D, 0);
    LumoFrame();
    auto at = [](uint32_t a) {
        Lumo.m68k_cycles += 100;  // the 68000 goes on between its accesses
        return m68k_read8(a);
    };
    EXPECT_EQ(at(0xA1512C), 0u);
    EXPECT_EQ(at(0xA1512D), 6u);
    m68k_write8(0xA1512D, 0);
    EXPECT_EQ(at(0xA1512C), 0u);
    EXPECT_EQ(at(0xA1512D), 6u);  // the handler came again
    m68k_write8(0xA15123, 0);     // the next handler clears the interrupt
    Lumo.m68k_cycles += 100;
    m68k_write8(0xA1512C, 0);
    EXPECT_EQ(at(0xA1512C), 0u);
    EXPECT_EQ(at(0xA1512D), 6u);
    EXPECT_EQ(Lumo32x.irq_pending[0] & P32X_PEND_V, 0);
}

// A V interrupt that came while both SH-2s masked it (x32_vint_masked_sh2.s): the slave
// unmasks it after the VBLANK and takes it at once, before it closes SR four instructions
// later, unless it wrote the V interrupt clear register first. The master, which keeps it
// masked, never takes it.
struct HeldVintCase {
    const char *name;
    const char *program;
    uint8_t slave_index;  // comm 6's low byte
};
VANTREL_PRINT_CASE_BY_NAME(HeldVintCase)

const HeldVintCase held_vint_cases[] = {
    {"taken_when_unmasked", "x32_vint_masked_sh2", 6},
    {"cleared_before_unmasking", "x32_vint_masked_clear_sh2", 0},
};

class X32HeldVint : public X32Program, public ::testing::WithParamInterface<HeldVintCase> {};

TEST_P(X32HeldVint, SlaveUnmasksAVInterruptHeldSinceVblank)
{
    const HeldVintCase &c = GetParam();
    ASSERT_TRUE(boot_program(c.program));
    const int frames = frames_until(6, 0x0100, 10);
    ASSERT_EQ(Lumo32x.regs[0x16] & 0xFF00, 0x0100) << "after " << frames << " frames";
    EXPECT_EQ(Lumo32x.regs[0x16] & 0xFF, c.slave_index);
    EXPECT_EQ(Lumo32x.regs[0x17], 0);  // the master's handler
    for (int i = 0; i < 2; i++) LumoFrame();
    EXPECT_EQ(Lumo32x.regs[0x16], 0x0100 | c.slave_index);
    EXPECT_EQ(Lumo32x.regs[0x17], 0);
}

INSTANTIATE_TEST_SUITE_P(X32, X32HeldVint, ::testing::ValuesIn(held_vint_cases), case_name<HeldVintCase>);

// The 68000 resets both SH-2s a second time once the slave has answered S_OK, and says 2
// in comm 4. The first boot's handshake does not let the second boot's slave start
// early: it starts after this boot's master, whose entry has stored what the slave reads.
TEST_F(X32Program, SecondBootsSlaveStartsAfterItsMaster)
{
    ASSERT_TRUE(boot_program("x32_boot_again_sh2", {0x33FC, 0x0003, 0x00A1, 0x5100,          // move.w #3,$A15100
                                                    0x0CB9, 0x535F, 0x4F4B, 0x00A1, 0x5124,  // cmp.l #'S_OK',$A15124
                                                    0x66F4,                                  // bne.s to the cmp
                                                    0x33FC, 0x0001, 0x00A1, 0x5100,  // move.w #1,$A15100: held in reset
                                                    0x33FC, 0x0003, 0x00A1, 0x5100,  // move.w #3,$A15100: started again
                                                    0x33FC, 0x0002, 0x00A1, 0x5128,  // move.w #2,$A15128
                                                    0x60FE}));
    for (int i = 0; i < 8; i++) LumoFrame();
    ASSERT_EQ(Lumo32x.regs[0x14], 2);  // both resets made
    EXPECT_GE(Lumo32x.regs[0x15], 1);  // slave starts
    EXPECT_EQ((uint32_t)Lumo32x.regs[0x16] << 16 | Lumo32x.regs[0x17], 0x600D600Du)
        << std::hex << "the slave read " << Lumo32x.regs[0x16] << " " << Lumo32x.regs[0x17];
}

// PWM tones: 8 samples high, 8 low, fed by the PWM interrupt or by DREQ1 from SDRAM. The
// rising edges' times in the sound log give the tone's period: 16 PWM periods of
// (cycle register - 1) PWM clocks, 3 PWM clocks a 68000 cycle.
struct ToneCase {
    const char *name;
    const char *program;
    int cycles;  // PWM clocks a period
    int high, low;
};
VANTREL_PRINT_CASE_BY_NAME(ToneCase)

const ToneCase tone_cases[] = {
    {"interrupt_fed", "x32_pwm_irq_sh2", 1022, 800, 200},
    {"dreq1_fed", "x32_pwm_dreq_sh2", 800, 700, 300},
};

constexpr double TONE_FRAME_CYCLES = 127856;  // 68000 cycles of an NTSC frame
std::vector<double> tone_edges;               // rising edges, in 68000 cycles
int tone_last = -1;
void tone_log(int chip, int reg, int value, int when)
{
    if (chip != 3 || reg != 2) return;
    if (value > tone_last && tone_last >= 0)
        tone_edges.push_back(Lumo.m.frame_count * TONE_FRAME_CYCLES + when * TONE_FRAME_CYCLES / 65536);
    tone_last = value;
}

class X32Tone : public X32Program, public ::testing::WithParamInterface<ToneCase> {
protected:
    void TearDown() override
    {
        vtrl_snd_log = nullptr;
        X32Program::TearDown();
    }
};

TEST_P(X32Tone, PlaysAtThePeriodOfItsCycleRegister)
{
    const ToneCase &c = GetParam();
    ASSERT_TRUE(boot_program(c.program));
    tone_edges.clear();
    tone_last = -1;
    LumoFrame();  // the tone starts
    vtrl_snd_log = tone_log;
    for (int i = 0; i < 5; i++) LumoFrame();
    ASSERT_GE(tone_edges.size(), 50u);
    const double period = (tone_edges.back() - tone_edges.front()) / (double)(tone_edges.size() - 1);
    const double want = 16.0 * c.cycles / 3.0;
    EXPECT_LT(std::fabs(period / want - 1.0), 0.005) << period << " vs " << want;
    EXPECT_EQ(Lumo32x.regs[25], c.cycles + 1);
}

INSTANTIATE_TEST_SUITE_P(X32, X32Tone, ::testing::ValuesIn(tone_cases), case_name<ToneCase>);

// Both SH-2s draw a picture in each bitmap mode; the composed output is probed where the
// program's data gives the value, and the frame's CRC is kept.
struct DrawCase {
    const char *name;
    const char *program;
    int mode;
    bool fast;     // the full-frame renderer, the 32X side writing every pixel
    uint32_t crc;  // the composed 320 x 240 RGB565 frame
};
VANTREL_PRINT_CASE_BY_NAME(DrawCase)

const DrawCase draw_cases[] = {
    {"packed_pixel", "x32_draw_pp_sh2", 1, false, 0xD3F60A2D},
    {"packed_pixel_fast_renderer", "x32_draw_pp_sh2", 1, true, 0xD3F60A2D},
    {"direct_colour", "x32_draw_dc_sh2", 2, false, 0x69FB825E},
    {"run_length", "x32_draw_rl_sh2", 3, false, 0xAF59D86F},
};

uint16_t draw_rgb565(uint32_t e, uint32_t low_mask)
{
    return (uint16_t)(((e << 11) & 0xF800) | ((e << 1) & 0x07C0) | ((e >> 10) & low_mask));
}

// The 32X pixel at (x, line n) as the program draws it.
uint16_t draw_expected(int mode, int x, int n)
{
    const int k = n & 15;
    switch (mode) {
    case 1: return draw_rgb565(((x + 16 * k) & 0xFF) * 0x421u & 0xFFFF, 0x3F);
    case 2: return draw_rgb565((0x21u * x + 0x400u * k) & 0x7FFF, 0x1F);
    default: return draw_rgb565(((x / (k + 1) + k) & 0xFF) * 0x421u & 0xFFFF, 0x3F);
    }
}

class X32Draw : public X32Program, public ::testing::WithParamInterface<DrawCase> {
protected:
    void TearDown() override
    {
        LumoDrawSetOutBuf(nullptr, 0);
        LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
        LumoIn.option_word &= ~OPT_FULL_FRAME;
        Lumo32xDrawMode = 0;
        X32Program::TearDown();
    }
};

TEST_P(X32Draw, ProbedPixelsAndFrameCrc)
{
    const DrawCase &c = GetParam();
    make_32x_image(0x10000, 0x800, 0, 0x700);
    ASSERT_TRUE(place(c.program, 0x800));
    put_words(0x200, {
                         0x33FC,
                         0x8C81,
                         0x00C0,
                         0x0004,  // move.w #$8C81,$C00004: 40 columns
                         0x33FC,
                         0x0003,
                         0x00A1,
                         0x5100,  // move.w #3,$A15100
                         0x33FC,
                         0x8003,
                         0x00A1,
                         0x5100,  // FM: the SH-2s own the 32X VDP
                         0x60FE,
                     });
    insert();
    LumoLoopPrepare();
    const int frames = frames_until(0, 0x4D, 10);
    ASSERT_EQ(Lumo32x.regs[0x10], 0x4D) << "after " << frames << " frames";
    std::memset(draw_frame, 0, sizeof draw_frame);
    if (c.fast) LumoIn.option_word |= OPT_FULL_FRAME;
    LumoDrawSetOutFormat(c.fast ? OUT_FORMAT_NONE : OUT_FORMAT_555, 0);
    LumoDrawSetOutBuf(draw_frame, sizeof draw_frame[0]);
    ASSERT_EQ(Lumo32xDrawMode, c.fast ? 2 : 1);
    LumoFrame();  // the swap at VBLANK
    LumoFrame();
    ASSERT_EQ(rendlines, 224);
    for (int n : {0, 7, 8, 15, 100, 223})
        for (int x : {0, 1, 2, 17, 160, 319})
            EXPECT_EQ(draw_frame[8 + n][x], draw_expected(c.mode, x, n)) << "line " << n << " x " << x;
    const uint32_t crc = (uint32_t)crc32(0, reinterpret_cast<const Bytef *>(draw_frame), sizeof draw_frame);
    EXPECT_EQ(crc, c.crc) << std::hex << crc;
}

INSTANTIATE_TEST_SUITE_P(X32, X32Draw, ::testing::ValuesIn(draw_cases), case_name<DrawCase>);

}  // namespace lumo32x_asm_program_test

#endif
