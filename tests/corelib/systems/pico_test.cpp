// The Pico's I/O block, keyboard port and ADPCM speech chip, driven through the 68000's map.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "carthw_fixture.h"
#include "pico.h"
#include "test_cases.h"
#include "tone_pitch.h"

namespace {

class Pico : public CartHwTest {
protected:
    void SetUp() override
    {
        CartHwTest::SetUp();
        std::memset(&xpcm, 0, sizeof xpcm);
        LumoIn.sound_rate = 44100;
        LumoPicoPCMRerate();
        make_rom(0x80000);
        insert(LumoInitPico);
    }
    void TearDown() override
    {
        LumoIn.hardware = 0;
        CartHwTest::TearDown();
    }
    // Bytes into the FIFO through the data port, decoded between batches.
    static void feed(const std::vector<uint8_t> &bytes)
    {
        for (size_t i = 0; i < bytes.size(); i += 2) {
            if (LumoPicohw.fifo_bytes >= 62) LumoPicoPCMUpdate(nullptr, 64, 0);
            uint32_t w = (uint32_t)bytes[i] << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0);
            m68k_write16(0x800010, (uint16_t)w);
        }
    }
};

TEST_F(Pico, IoBlockRegisters)
{
    EXPECT_EQ(logged("Pico startup"), 1);
    EXPECT_EQ(m68k_read16(0x800002), 0xFFFFu);  // no buttons
    EXPECT_EQ(m68k_read8(0x800002), 0xFFu);
    EXPECT_EQ(m68k_read8(0x800003), 0xFFu);
    LumoIn.latched_pads[0] = 0x01 | 0x20;  // up and the pen button
    EXPECT_EQ(m68k_read16(0x800002), 0xFF7Eu);

    const uint32_t bits[8] = {0, 1, 3, 7, 15, 31, 63, 0x2A};
    for (int page = 0; page < 8; page++) {
        LumoPicohw.page = page;
        EXPECT_EQ(m68k_read16(0x80000C), bits[page]) << page;
    }
    LumoPicohw.page = 12;  // held to 7
    EXPECT_EQ(m68k_read16(0x80000C), 0x2Au);

    LumoPicohw.pen_pos[0] = 0x8000 | 0x123;
    EXPECT_EQ(m68k_read16(0x800004), 0x81u);
    EXPECT_EQ(m68k_read16(0x800006), 0x23u);
    EXPECT_EQ(m68k_read16(0x800024), 0x81u);  // the block repeats every 32 bytes...
    EXPECT_EQ(m68k_read8(0x800025), 0u);      // ...but bytes answer only in the first
    EXPECT_EQ(m68k_read16(0x800010), 63u);
    EXPECT_EQ(m68k_read16(0x800012), 0x8000u);
}

struct RegionCase {
    const char *name;
    uint16_t region_override;
    uint16_t r1;
};
VANTREL_PRINT_CASE_BY_NAME(RegionCase)
const RegionCase region_cases[] = {
    {"Japan NTSC", 1, 0x40},
    {"Japan PAL", 2, 0x00},
    {"USA", 4, 0x60},
    {"Europe", 8, 0x20},
};

class PicoRegion : public Pico, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(PicoRegion, RegionRegisterFollowsTheVersionByte)
{
    LumoIn.region_override = GetParam().region_override;
    LumoReset();
    EXPECT_EQ(m68k_read16(0x800000), GetParam().r1);
    LumoIn.region_override = 0;
}
INSTANTIATE_TEST_SUITE_P(Versions, PicoRegion, ::testing::ValuesIn(region_cases), case_name<RegionCase>);

TEST_F(Pico, FifoOverflowCountsOnAndControlBit15Clears)
{
    for (int i = 0; i < 33; i++) m68k_write16(0x800010, 0x0101);
    EXPECT_EQ(LumoPicohw.fifo_bytes, 66);
    EXPECT_EQ(m68k_read16(0x800010), 0u);
    EXPECT_EQ(logged("xpcm_buffer overflow!"), LUMO_ACCESS_LOG ? 1 : 0);
    m68k_write16(0x800010, 0x0101);
    EXPECT_EQ(logged("xpcm_buffer overflow!"), LUMO_ACCESS_LOG ? 1 : 0);

    m68k_write16(0x800012, 0x8000);
    EXPECT_EQ(LumoPicohw.fifo_bytes, 0);
    EXPECT_EQ(m68k_read16(0x800012), 0x8000u);  // idle, empty; control bits 0-14 read back
    m68k_write16(0x800012, 0x0007);
    EXPECT_EQ(xpcm.gain, 4);
    EXPECT_EQ(m68k_read16(0x800012), 0x8007u);
    m68k_write16(0x800012, 0x0000);
    EXPECT_EQ(xpcm.gain, 32);
}

// The decoder takes single bytes, so the FIFO can end at an odd position: a word written
// with one byte of room stores its high byte there and overflows with the low one.
TEST_F(Pico, AWordWithOneByteOfRoomFillsTheFifoAndNoMore)
{
    m68k_write16(0x800010, 0x0100);  // a silence command and an end byte
    LumoPicoPCMUpdate(nullptr, 1, 0);
    ASSERT_EQ(LumoPicohw.fifo_bytes, 1);  // the command was taken, the end byte waits
    for (int i = 0; i < 31; i++) m68k_write16(0x800010, 0x0101);
    EXPECT_EQ(LumoPicohw.fifo_bytes, 63);
    EXPECT_EQ(logged("xpcm_buffer overflow!"), 0);
    m68k_write16(0x800010, 0xABCD);
    EXPECT_EQ(LumoPicohw.xpcm_buffer[63], 0xAB);
    EXPECT_EQ(LumoPicohw.reserved1[0], 0);  // nothing past the FIFO
    EXPECT_EQ(logged("xpcm_buffer overflow!"), LUMO_ACCESS_LOG ? 1 : 0);
    EXPECT_EQ(m68k_read16(0x800010), 0u);
    m68k_write16(0x800010, 0xEEEE);
    EXPECT_EQ(LumoPicohw.reserved1[0], 0);
    EXPECT_EQ(logged("xpcm_buffer overflow!"), LUMO_ACCESS_LOG ? 1 : 0);
    // The decoder reads the 64 bytes stored, none beyond.
    LumoPicohw.reserved1[0] = 0x41;
    LumoPicoPCMUpdate(nullptr, 16384, 0);
    EXPECT_EQ(LumoPicohw.fifo_bytes, 0);
    EXPECT_EQ(xpcm.nibbles, 0);
    LumoPicohw.reserved1[0] = 0;
}

// A damaged decoder record: fields held to what the commands can set, the accumulator
// stopping at the ends of its 32 bits, the gain product taken in full before its limit.
TEST_F(Pico, ADamagedRecordIsHeldAndItsSumsNeverOverflow)
{
    PicoPcmState p = xpcm;
    p.clock = INT32_MAX;
    p.period = 30000;
    p.nibbles = -7;
    p.silence = 60000;
    ASSERT_EQ(LumoPicoPCMLoad(reinterpret_cast<uint8_t *>(&p), sizeof p), 1);
    EXPECT_EQ(xpcm.clock, 1 << 30);
    EXPECT_EQ(xpcm.period, 64);
    EXPECT_EQ(xpcm.nibbles, 0);
    EXPECT_EQ(xpcm.silence, 64);

    p = xpcm;
    p.clock = 0;
    p.silence = 0;
    p.value = INT32_MAX - 10;
    p.gain = 32;
    p.step_index = 15;
    p.status = PCM_COMMAND;
    ASSERT_EQ(LumoPicoPCMLoad(reinterpret_cast<uint8_t *>(&p), sizeof p), 1);
    feed({0x40, 0x77, 0x77, 0x77});  // nibbles of +214
    std::vector<int16_t> out(64, 0);
    LumoPicoPCMUpdate(out.data(), 64, 0);
    EXPECT_EQ(xpcm.value, INT32_MAX);
    for (int16_t v : out) EXPECT_EQ(v, 16383);

    LumoPicohwState rec = LumoPicohw;
    rec.fifo_bytes = INT32_MIN;
    ASSERT_EQ(lumo_pico_hw_load(reinterpret_cast<uint8_t *>(&rec), sizeof rec), 1);
    EXPECT_EQ(m68k_read16(0x800010), 63u);
    rec.fifo_bytes = INT32_MAX;
    ASSERT_EQ(lumo_pico_hw_load(reinterpret_cast<uint8_t *>(&rec), sizeof rec), 1);
    m68k_write16(0x800010, 0x0101);
    EXPECT_GT(LumoPicohw.fifo_bytes, 64);
    EXPECT_EQ(m68k_read16(0x800010), 0u);
}

TEST_F(Pico, KeyboardPortWithNoKeyboard)
{
    EXPECT_EQ(m68k_read8(0x200000), 0u);
    EXPECT_EQ(LumoPicohw.kb_read_seen, 1);
    m68k_write16(0x200000, 0x1234);
    EXPECT_EQ(m68k_read16(0x200000), 0x1234u);
    m68k_write8(0x200001, 0x60);
    EXPECT_EQ(m68k_read16(0x200000), 0x1260u);
    EXPECT_EQ(LumoPicohw.kb_mode, 1);
    EXPECT_EQ(LumoPicohw.kb_read_seen, 0);
    m68k_write8(0x200001, 0x20);  // no read seen: the nibble stays
    EXPECT_EQ(LumoPicohw.kb_nibble, 0);
    EXPECT_EQ(LumoPicohw.kb_inverted, 1);
    m68k_read8(0x200001);
    m68k_write8(0x200001, 0x20);
    m68k_write8(0x200001, 0x00);
    EXPECT_EQ(LumoPicohw.kb_nibble, 2);
    EXPECT_EQ(LumoPicohw.kb_inverted, 0);
}

TEST_F(Pico, BlocksOfNibblesAndTheirPeriods)
{
    std::vector<uint8_t> s = {0x41};
    s.resize(129, 0x11);
    s.push_back(0x00);
    feed(s);
    LumoPicoPCMUpdate(nullptr, 4096, 0);
    EXPECT_EQ(xpcm.status, PCM_IDLE);
    EXPECT_EQ(xpcm.nibbles, 0);
    EXPECT_EQ(xpcm.period, 0);  // cleared by the end command

    feed({0x41, 0x11});
    LumoPicoPCMUpdate(nullptr, 1, 0);
    EXPECT_EQ(xpcm.period, 2);
    EXPECT_EQ(xpcm.nibbles, 255);

    m68k_write16(0x800012, 0x8000);
    feed({0x85, 0x09, 1, 2, 3, 4, 5, 0x00});
    LumoPicoPCMUpdate(nullptr, 1, 0);
    EXPECT_EQ(xpcm.period, 6);
    EXPECT_EQ(xpcm.nibbles, 9);
    LumoPicoPCMUpdate(nullptr, 4096, 0);
    EXPECT_EQ(xpcm.status, PCM_IDLE);
}

struct StepCase {
    const char *name;
    int16_t index;
    uint8_t byte;
    int32_t value;
    int16_t index_after;
};
VANTREL_PRINT_CASE_BY_NAME(StepCase)
const StepCase step_cases[] = {
    {"nibble 7 at the top", 15, 0x70, 214, 15},
    {"nibble 8 at the bottom", 0, 0x80, 0, 0},
    {"nibble 15 at 9", 9, 0xF0, -64, 12},
};

class PicoSteps : public Pico, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PicoSteps, StepTableExtremes)
{
    const StepCase &c = GetParam();
    xpcm.step_index = c.index;
    feed({0x40, c.byte});
    LumoPicoPCMUpdate(nullptr, 16, 0);
    EXPECT_EQ(xpcm.value, c.value);
    EXPECT_EQ(xpcm.step_index, c.index_after);
}
INSTANTIATE_TEST_SUITE_P(Table, PicoSteps, ::testing::ValuesIn(step_cases), case_name<StepCase>);

TEST_F(Pico, RatesAndFilters)
{
    EXPECT_EQ(pico_pcm_rates.step, 9031);
    for (int f = 1; f < 4; f++) EXPECT_NE(pico_pcm_rates.coef[f][0], 0) << f;
    LumoIn.sound_rate = 6001;
    LumoPicoPCMRerate();
    for (int f = 0; f < 4; f++) EXPECT_EQ(pico_pcm_rates.coef[f][0], 0) << f;
    LumoIn.sound_rate = 6002;
    LumoPicoPCMRerate();
    EXPECT_NE(pico_pcm_rates.coef[1][0], 0);
    EXPECT_EQ(pico_pcm_rates.coef[2][0], 0);
    // The low-pass passes a constant at unity gain: c0 + c1 + 4 c2 = 65536 within rounding.
    LumoIn.sound_rate = 44100;
    LumoPicoPCMRerate();
    const int32_t *c = pico_pcm_rates.coef[3];
    EXPECT_NEAR(c[0] + c[1] + 4 * c[2], 65536, 4);
}

TEST_F(Pico, LowFifoRaisesTheInterrupt)
{
    m68k_write16(0x800012, 0x4000);
    EXPECT_EQ(xpcm.irq_level, 3);
    LumoCpuFM68k.pending_irq = 0;
    feed({0x41, 1, 2, 3});
    EXPECT_EQ(LumoPicoIrqAck(0), 3);
    EXPECT_EQ(LumoPicoIrqAck(3), 0);
    LumoPicoPCMUpdate(nullptr, 64, 0);
    EXPECT_EQ(LumoCpuFM68k.pending_irq, 3);
}

TEST_F(Pico, OutputAddsIntoTheBufferWithWrapAround)
{
    feed({0x40, 0x77, 0x77, 0x77, 0x77});
    std::vector<int16_t> out(64, 0x7FF0);
    LumoPicoPCMUpdate(out.data(), 64, 0);
    EXPECT_LT(out[63], 0);  // 0x7FF0 plus a positive sample wraps
}

TEST_F(Pico, ChunksKeepRangesAndEqualMachinesSaveEqualBytes)
{
    uint8_t a[152], b[152];
    feed({0x41, 1, 2, 3});
    lumo_pico_hw_save(a);
    EXPECT_EQ(a[104] | a[105] | a[111], 0);
    lumo_pico_hw_save(b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);

    LumoPicohwState rec;
    std::memcpy(&rec, a, sizeof rec);
    rec.page = 40;
    rec.fifo_bytes = -5;
    EXPECT_EQ(lumo_pico_hw_load(reinterpret_cast<uint8_t *>(&rec), sizeof rec), 1);
    EXPECT_EQ(LumoPicohw.page, 7);
    m68k_write16(0x800010, 0x0102);  // the write position starts at the FIFO's start
    EXPECT_EQ(LumoPicohw.xpcm_buffer[0], 1);
    EXPECT_EQ(lumo_pico_hw_load(a, 100), 1);
    EXPECT_EQ(logged("unexpected len 100, wanted 152 (sizeof(LumoPicohw))"), 1);
    std::vector<uint8_t> longer(160, 0);
    EXPECT_EQ(lumo_pico_hw_load(longer.data(), 160), -1);

    PicoPcmState p = xpcm;
    p.step_index = 99;
    p.filter = -2;
    p.status = 9;
    p.gain = 1000;
    EXPECT_EQ(LumoPicoPCMLoad(reinterpret_cast<uint8_t *>(&p), 51), 0);
    EXPECT_EQ(LumoPicoPCMLoad(reinterpret_cast<uint8_t *>(&p), 52), 1);
    EXPECT_EQ(xpcm.step_index, 15);
    EXPECT_EQ(xpcm.filter, 0);
    EXPECT_EQ(xpcm.status, 3);
    EXPECT_EQ(xpcm.gain, 32);
}

}  // namespace

namespace {

// A triangle of 8 rising and 8 falling nibbles at period 40 (8,000 nibbles a second) is a
// 500 Hz tone; its pitch in the 44,100 Hz output is measured by its upward crossings.
TEST_F(Pico, AStreamedToneHasItsPitch)
{
    std::vector<uint8_t> stream;
    for (int block = 0; block < 32; block++) {
        stream.push_back(0x40 | 39);
        for (int i = 0; i < 128; i++) stream.push_back((i & 7) < 4 ? 0x33 : 0xBB);
    }
    std::vector<int16_t> out(44100, 0);
    size_t fed = 0, made = 0;
    while (made < out.size()) {
        while (fed < stream.size() && LumoPicohw.fifo_bytes <= 60) {
            m68k_write16(0x800010, (uint16_t)(stream[fed] << 8 | stream[fed + 1]));
            fed += 2;
        }
        size_t n = std::min<size_t>(64, out.size() - made);
        LumoPicoPCMUpdate(out.data() + made, (int)n, 0);
        made += n;
    }
    int crossings = 0;
    const double hz = tone_pitch_hz(out.data(), out.size(), 44100.0, &crossings);
    ASSERT_GT(crossings, 100);
    EXPECT_NEAR(hz, 500.0, 5.0);
}

}  // namespace
