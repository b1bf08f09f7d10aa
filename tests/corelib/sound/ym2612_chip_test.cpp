// The YM2612's tables, initialisation, key on/off and the channel renderer.
#include <cmath>

#include "sound_fixture.h"
#include "test_cases.h"

using Ym2612Chip = SoundTest;

namespace {

// Slot k of channel c sounding steadily: no envelope movement, phase held at index idx.
void steady_slot(int c, int k, int att, uint32_t idx)
{
    // Freezes the operator: a zero increment holds the phase, whose table index sits from bit 16
    // up, and zero envelope rates hold the level. Volume and vol_out are set together because no
    // key-on or level write works them out here. The slot's bit in slot_mask marks it as sounding.
    Ym2612Slot &s = ym2612.ch[c].slot[k];
    s.state = EG_SUSTAIN;
    s.key = 1;
    s.volume = (int16_t)att;
    s.tl = 0;
    s.vol_out = (uint16_t)att;
    s.phase = idx << 16;
    s.incr = 0;
    s.eg_pack_ar = s.eg_pack_d1r = s.eg_pack_d2r = s.eg_pack_rr = 0;
    ym2612.slot_mask |= 1u << (c * 4 + k);
}

// A chip on which nothing moves or sounds, as the base for waking single operators with
// steady_slot. The timer and LFO steps are cleared in crct, the record chan_render works from when
// called directly.
void quiet_chip(void)
{
    YM2612Init_(7670453, 53267, 0);
    crct.eg_timer_add = 0;
    crct.lfo_inc = 0;
    crct.lfo_ampm = 0x7E00;
    for (int c = 0; c < 6; c++)
        for (int k = 0; k < 4; k++) {
            steady_slot(c, k, 1023, 0);
            ym2612.ch[c].slot[k].state = EG_OFF;
        }
    // steady_slot has set all 24 bits, so they are cleared again here.
    ym2612.slot_mask = 0;
}

}  // namespace

TEST_F(Ym2612Chip, TablesHoldTheirFirstEntries)
{
    EXPECT_EQ(ym_init_tab, 1);
    EXPECT_EQ(ym_sin_tab[0], 2137);
    EXPECT_EQ(ym_sin_tab[255], 0);
    EXPECT_EQ(ym_tl_tab2[0][0], 8168);
    EXPECT_EQ(ym_tl_tab2[0][255], 4096);
    EXPECT_EQ(ym_tl_tab2[12][255], 1);
    EXPECT_EQ(ym_tl_tab[0][255], 8168);
    EXPECT_EQ(ym_tl_tab[415][0], 0);
    // A second initialisation keeps the tables as they are.
    const uint16_t keep = ym_sin_tab[7];
    // A changed entry acts as the witness: rebuilding the tables would overwrite it. It is put
    // back because the tables outlive this test.
    ym_sin_tab[7] = 1;
    YM2612Init_(7670453, 44100, 0);
    EXPECT_EQ(ym_sin_tab[7], 1);
    ym_sin_tab[7] = keep;
}

TEST_F(Ym2612Chip, InitialisationSteps)
{
    YM2612Init_(7670453, 53267, 0);
    EXPECT_EQ(ym2612.freq_scale, 512);
    // At 7670453 / 144 = 53267 Hz one output sample is one chip sample, so the envelope timer
    // moves by exactly 1.0 in 16.16.
    EXPECT_EQ(ym2612.eg_timer_add, 65536u);
    EXPECT_EQ(ym2612.lfo_freq[7], (uint32_t)((1 << 24) / 5.0 * ym2612.freqbase));
    EXPECT_EQ(ym2612.regs[0x27], 0x30);
    EXPECT_EQ(ym2612.regs[0xB4], 0xC0);
    // Two enable bits for each of six channels, all on.
    EXPECT_EQ(ym2612.pan, 0xFFFu);
    EXPECT_EQ(ym2612.lfo_ampm, 0x7E00u);
    // A rate of 0 must leave each derived step at 0 instead of dividing by it.
    YM2612Init_(7670453, 0, 0);
    EXPECT_EQ(ym2612.freqbase, 0.0);
    EXPECT_EQ(ym2612.freq_scale, 0);
    EXPECT_EQ(ym2612.eg_timer_add, 0u);
    for (uint32_t f : ym2612.lfo_freq) EXPECT_EQ(f, 0u);
}

struct KeyOnCase {
    const char *name;
    int sl_reg;  // register 0x8x
    uint8_t state;
};
VANTREL_PRINT_CASE_BY_NAME(KeyOnCase)
class Ym2612KeyOn : public SoundTest, public ::testing::WithParamInterface<KeyOnCase> {};

TEST_P(Ym2612KeyOn, FastAttackIsInstant)
{
    reg(0, 0x50, 0xDF);  // AR 31, key scale 3: 94 > 93
    reg(0, 0x80, GetParam().sl_reg);
    reg(0, 0x28, 0x10);
    const Ym2612Slot &s = ym2612.ch[0].slot[0];
    // Volume is an attenuation: 0 is loudest and 0x3FF silent. The attack is passed over, and the
    // state depends on whether there is a decay left to run, which the upper nibble of register
    // 0x80 decides.
    EXPECT_EQ(s.volume, 0);
    EXPECT_EQ(s.state, GetParam().state);
    EXPECT_EQ(s.key, 1);
}
const KeyOnCase key_on_cases[] = {
    {"sustain level 1 decays", 0x10, EG_DECAY},
    {"sustain level 0 sustains", 0x00, EG_SUSTAIN},
};
INSTANTIATE_TEST_SUITE_P(Levels, Ym2612KeyOn, ::testing::ValuesIn(key_on_cases), case_name<KeyOnCase>);

TEST_F(Ym2612Chip, SlowAttackAttacks)
{
    reg(0, 0x50, 0x10);
    reg(0, 0x28, 0x10);
    EXPECT_EQ(ym2612.ch[0].slot[0].state, EG_ATTACK);
    // Key on only starts the attack; the level moves later, when the envelope is clocked.
    EXPECT_EQ(ym2612.ch[0].slot[0].volume, 0x3FF);
}

struct SsgOffCase {
    const char *name;
    int volume;
    int after;
    uint8_t state;
};
VANTREL_PRINT_CASE_BY_NAME(SsgOffCase)
class Ym2612SsgKeyOff : public SoundTest, public ::testing::WithParamInterface<SsgOffCase> {};

TEST_P(Ym2612SsgKeyOff, InvertsFirst)
{
    reg(0, 0x40, 0x01);  // TL 8
    Ym2612Slot &s = ym2612.ch[0].slot[0];
    s.key = 1;
    s.state = EG_DECAY;
    // SSG envelope on, with its output inverted.
    s.ssg = 0x0C;
    s.volume = (int16_t)GetParam().volume;
    reg(0, 0x28, 0x00);
    EXPECT_EQ(s.volume, GetParam().after);
    EXPECT_EQ(s.state, GetParam().state);
    EXPECT_EQ(s.vol_out, GetParam().after + 8);
}
// Key off turns the inverted level into a plain one as 0x200 - volume, so that the release starts
// from what was heard: 0x080 becomes 0x180. From 0 the result is 0x200, where the operator counts
// as silent, and it goes straight to 0x3FF and off.
const SsgOffCase ssg_off_cases[] = {
    {"mid level", 0x100, 0x100, EG_RELEASE},
    {"quiet becomes loud", 0x080, 0x180, EG_RELEASE},
    {"loud ends", 0x000, 0x3FF, EG_OFF},
};
INSTANTIATE_TEST_SUITE_P(Levels, Ym2612SsgKeyOff, ::testing::ValuesIn(ssg_off_cases), case_name<SsgOffCase>);

// The largest table entry of at most |v|, as an attenuation and a 10-bit index (negative v:
// the second half of the wave); its value.
static int find_entry(int v, int *att, uint32_t *idx)
{
    // When no entry fits, 0 is returned and att and idx are left untouched.
    int best = 0;
    for (int j = 0; j < 416; j++)
        for (int q = 0; q < 256; q++)
            if (ym_tl_tab[j][q] <= std::abs(v) && ym_tl_tab[j][q] > best) {
                best = ym_tl_tab[j][q];
                *att = 2 * j;
                *idx = (uint32_t)q | (v < 0 ? 0x200u : 0u);
            }
    return v < 0 ? -best : best;
}

struct OutputCase {
    const char *name;
    int value;
    bool discrete;
    int written;
};
VANTREL_PRINT_CASE_BY_NAME(OutputCase)
class Ym2612Output : public SoundTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(Ym2612Output, ClampAndQuantisation)
{
    quiet_chip();
    ym2612.flags = GetParam().discrete ? YM_FLAG_DISCRETE : 0;
    // Algorithm 7 adds all four operators, so the wanted value can be built as a sum of up to four
    // table entries.
    ym2612.ch[0].algo = 7;
    int v = GetParam().value, k = 0;
    while (v != 0 && k < 4) {
        int att = 0;
        uint32_t idx = 0;
        const int part = find_entry(v, &att, &idx);
        ASSERT_NE(part, 0) << v;
        steady_slot(0, k++, att, idx);
        // Greedy: each operator takes the largest entry that fits and the rest passes on. For
        // 20000 the first two take 8168 each and leave 3664. The assertion after the loop fails
        // the test if four are not enough.
        v -= part;
    }
    ASSERT_EQ(v, 0);
    int32_t buf[2] = {0, 0};
    EXPECT_EQ(chan_render(buf, 1, 0, CR_STEREO | CR_LEFT), 1);
    EXPECT_EQ(buf[0], GetParam().written);
    EXPECT_EQ(buf[1], 0);
}
// The integrated output is only clamped to 14 bits. The discrete one drops the low five bits, so
// 31 becomes 0 and 32 stays, and sets negative values lower still: -1 goes down to -32 and then by
// 224 to -256.
const OutputCase output_cases[] = {
    {"sum above full scale", 20000, false, 8191},
    {"sum below full scale", -20000, false, -8192},
    {"discrete minus one", -1, true, -256},
    {"discrete 31", 31, true, 0},
    {"discrete 32", 32, true, 32},
    {"integrated minus one", -1, false, -1},
};
INSTANTIATE_TEST_SUITE_P(Values, Ym2612Output, ::testing::ValuesIn(output_cases), case_name<OutputCase>);

struct AlgoCase {
    const char *name;
    int algo;
    int carriers;  // bit k: slot k (operators 1, 3, 2, 4)
};
VANTREL_PRINT_CASE_BY_NAME(AlgoCase)
class Ym2612Algorithm : public SoundTest, public ::testing::WithParamInterface<AlgoCase> {};

// Each operator alone sounds through the output only when it is a carrier.
TEST_P(Ym2612Algorithm, Carriers)
{
    for (int k = 0; k < 4; k++) {
        // Starts afresh for each slot, so the one woken before is silent again.
        quiet_chip();
        ym2612.ch[0].algo = (uint8_t)GetParam().algo;
        // Index 0x80 is an eighth of the wave, where the sine is well away from zero.
        steady_slot(0, k, 0, 0x80);
        int32_t buf[1] = {0};
        chan_render(buf, 1, 0, 0);
        EXPECT_EQ(buf[0] != 0, ((GetParam().carriers >> k) & 1) != 0) << "slot " << k;
    }
}
const AlgoCase algo_cases[] = {
    {"0", 0, 0x8}, {"1", 1, 0x8}, {"2", 2, 0x8}, {"3", 3, 0x8},
    {"4", 4, 0xC}, {"5", 5, 0xE}, {"6", 6, 0xE}, {"7", 7, 0xF},
};
INSTANTIATE_TEST_SUITE_P(All, Ym2612Algorithm, ::testing::ValuesIn(algo_cases), case_name<AlgoCase>);

TEST_F(Ym2612Chip, SilentChannelLeavesTheBuffer)
{
    quiet_chip();
    ym2612.lfo_inc = 1000;
    int32_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(YM2612UpdateOne_(buf, 4, 1, 0), 0);
    EXPECT_EQ(buf[7], 8);
    // The LFO moves by 4 x 1000 although no channel sounds, so its phase stays in time through
    // silence.
    EXPECT_EQ(ym2612.lfo_cnt, 4000u);
    // The last argument asks for the buffer to be cleared first; with 0, the earlier call left it
    // alone.
    EXPECT_EQ(YM2612UpdateOne_(buf, 4, 1, 1), 0);
    EXPECT_EQ(buf[7], 0);
}

TEST_F(Ym2612Chip, AllOffChannelLeavesTheSoundingMask)
{
    quiet_chip();
    // The bits of channel 1's four slots, all of which are off; rendering finds that out and drops
    // them from the mask.
    ym2612.slot_mask = 0xF0;
    int32_t buf[2] = {5, 5};
    EXPECT_EQ(chan_render(buf, 1, 1, CR_STEREO | CR_LEFT | CR_RIGHT), 0);
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(ym2612.slot_mask, 0u);
}

TEST_F(Ym2612Chip, EnvelopeCounterSkipsZero)
{
    quiet_chip();
    // One sounding slot, so that the channel is rendered and the envelope counter runs.
    steady_slot(0, 0, 0, 0);
    ym2612.eg_cnt = 4095;
    ym2612.ch[0].eg_update_count = 2;
    ym2612.eg_timer_add = 65536;
    int32_t buf[2];
    YM2612UpdateOne_(buf, 1, 1, 1);
    // The twelve-bit counter goes from 4095 to 1, not 0.
    EXPECT_EQ(ym2612.eg_cnt, 1u);
}

TEST_F(Ym2612Chip, NoPitchModulationUsesTheStoredIncrements)
{
    quiet_chip();
    steady_slot(0, 0, 0, 0);
    for (int k = 0; k < 4; k++) ym2612.ch[0].slot[k].incr = 1000 + k;
    ym2612.ch[0].pms = 0;
    // The low part holds a pitch LFO position, which must have no effect while the channel's pms
    // is 0.
    crct.lfo_ampm = 0x7E05;
    int32_t buf[1] = {0};
    chan_render(buf, 3, 0, 0);
    for (int k = 0; k < 4; k++) EXPECT_EQ(ym2612.ch[0].slot[k].phase, 3u * (1000 + k)) << k;
}

TEST_F(Ym2612Chip, DacChannelAdvancesWithoutOutput)
{
    quiet_chip();
    steady_slot(5, 3, 0, 0x80);
    ym2612.ch[5].slot[3].incr = 77;
    int32_t buf[2] = {0, 0};
    EXPECT_EQ(chan_render(buf, 2, 5, CR_DAC), 0);
    EXPECT_EQ(buf[0], 0);
    // Two samples of 77 are added even though nothing is written, so the operator is in phase when
    // the channel turns from DAC back to FM.
    EXPECT_EQ(ym2612.ch[5].slot[3].phase, (0x80u << 16) + 154u);
}

// A sine from one carrier at the native rate: its pitch is the register's.
TEST_F(Ym2612Chip, ToneSoundsAtItsRegisterPitch)
{
    YM2612Init_(7670453, 53267, 0);
    reg(0, 0xB0, 0x07);  // algorithm 7
    reg(0, 0x34, 0x01);  // operator 3: MUL 1
    reg(0, 0x44, 0x00);
    reg(0, 0x54, 0x1F);
    reg(0, 0x84, 0x0F);
    for (int r : {0x40, 0x48, 0x4C}) reg(0, r, 0x7F);
    reg(0, 0xA4, 0x22);  // block 4
    reg(0, 0xA0, 0x69);  // F-number 0x269
    // Bit 6 keys on operator 3 of channel 1 alone; the other three were also set to the highest
    // total level above.
    reg(0, 0x28, 0x40);
    std::vector<int32_t> buf(53267);
    YM2612UpdateOne_(buf.data(), (int)buf.size(), 0, 1);
    int crossings = 0;
    for (size_t i = 1; i < buf.size(); i++) crossings += (buf[i - 1] < 0) != (buf[i] < 0);
    // 617 x 53267 x 8 / 2^20 is about 250.8 Hz, and the buffer holds one second, so about 251
    // periods are expected.
    const double hz = 0x269 * 53267.0 * 8 / (1 << 20);  // F x rate x 2^(block - 1) / 2^20
    EXPECT_NEAR(crossings / 2.0, hz, hz * 0.005);
}
