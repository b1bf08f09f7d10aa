// The Sound Viewer's producers on fake sound snapshots and a fake 32X library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chip_view_fixture.h"
#include "debugger/sound_view.h"

namespace {

struct FakeSnapshot {
    uint8_t fm[512];
    uint8_t key_on[8];
    uint32_t tones[3];
    uint8_t volumes[4];
    uint8_t noise;
    // Picks what the FM page shows: 1 gives the YM2612 channels, 2 the YM2413 register rows.
    int kind;
};
FakeSnapshot fake;

// Stands in for the emulator's snapshot source. It copies the global fake on each call, so a test
// can change a register and ask for the page again without reinstalling anything.
int fake_source(uint8_t regs[512], uint8_t key_on[8], uint32_t tones[3], uint8_t volumes[4], uint8_t *noise)
{
    std::memcpy(regs, fake.fm, 512);
    std::memcpy(key_on, fake.key_on, 8);
    // The size comes from fake.tones because the parameter tones is really a pointer; sizeof tones
    // would copy the wrong number of bytes.
    std::memcpy(tones, fake.tones, sizeof fake.tones);
    std::memcpy(volumes, fake.volumes, 4);
    *noise = fake.noise;
    return fake.kind;
}

class SoundView : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip_md_game();
        fake = FakeSnapshot{};
        fake.kind = 1;
        // PSG volumes are attenuations, so 15 is silence. Leaving them at zero would mean three
        // tones and noise at full volume.
        std::memset(fake.volumes, 15, 4);
        // The real source must be kept before the next line replaces it, since TearDown puts it
        // back for tests that run later in the same program.
        saved = sound_view_snapshot_source;
        sound_view_snapshot_source = fake_source;
    }
    void TearDown() override
    {
        sound_view_snapshot_source = saved;
        shell_ops_reset_all();
    }
    // Fetches a fresh snapshot for the functions that take one directly instead of building a
    // whole page. Call it again after each change to fake; an earlier result keeps the old
    // registers.
    SoundSnapshot snapshot(void)
    {
        SoundSnapshot s;
        sound_view_take_snapshot(s);
        return s;
    }
    int (*saved)(uint8_t *, uint8_t *, uint32_t *, uint8_t *, uint8_t *);
};

// Packs known bit fields into the registers and checks that each comes out in its own column. The
// page is a chip line followed by five lines for each of six channels, 1 + 6 * 5 = 31, so channel
// 6 starts at index 1 + 5 * 5 = 26.
TEST_F(SoundView, FmPageHasThirtyOneLinesWithFrequencies)
{
    uint8_t *r = fake.fm;
    // 0x0D is the LFO enable bit plus rate 5, and the top two bits of 0x40 give channel 3 mode 1.
    // Timer A joins two registers: 0xFF << 2 | 3 = 0x3FF.
    r[0x2B] = 0x80, r[0x22] = 0x0D, r[0x27] = 0x40, r[0x24] = 0xFF, r[0x25] = 0x03, r[0x26] = 0xAB;
    r[0xA4] = 0x22, r[0xA0] = 0x84;  // channel 1: block 4, F-number 0x284 (644)
    // 0x1D splits into feedback 3 and algorithm 5; 0xE5 into both pan bits, AMS 2 and PMS 5.
    r[0xB0] = 0x1D, r[0xB4] = 0xE5;
    // One operator's registers with two fields to a byte: 0x71 is detune 7 and multiple 1, 0xF7 is
    // sustain level 15 and release 7. The extra high bits in 0x9F and 0x85 must not leak into
    // attack 31 and decay 5.
    r[0x30] = 0x71, r[0x40] = 0x23, r[0x50] = 0x9F, r[0x60] = 0x85, r[0x70] = 0x02, r[0x80] = 0xF7;
    r[0x48] = 0x7F;                              // operator 2 sits at offset 8
    // The second half of the array, from 256 on, is the chip's second register bank, which holds
    // channels 4 to 6.
    r[256 + 0xA6] = 0x3F, r[256 + 0xA2] = 0xFF;  // channel 6: block 7, F-number 0x7FF
    // Bit n stands for operator n + 1, so 0x05 prints as 1-3-. The index is the chip's own channel
    // code, which skips 3; that is why channel 6 is entry 6.
    fake.key_on[0] = 0x05;
    fake.key_on[6] = 0x08;
    std::vector<std::string> l = chip_lines(sound_view_text_page, SOUND_PAGE_FM);
    ASSERT_EQ(l.size(), 31u);
    EXPECT_EQ(l[0], "FM (YM2612 / YM3438)    DAC on,  LFO on 5,  Channel 3 mode 1,  Timer A 3FF, Timer B AB");
    EXPECT_EQ(
        l[1],
        "Channel 1  keys 1-3-   F-number 284  block 4     261 Hz   algorithm 5  feedback 3  pan L+R  AMS 2  PMS 5");
    EXPECT_EQ(
        l[2],
        "    Op1  level  35  multiple  1  detune 7  attack 31  decay  5  sustain rate  2  sustain level 15  release  7");
    EXPECT_EQ(l[3].substr(0, 18), "    Op2  level 127");
    EXPECT_EQ(
        l[26],
        "Channel 6  keys ---4   F-number 7FF  block 7    6655 Hz   algorithm 0  feedback 0  pan off  AMS 0  PMS 0");
    // The PAL clock is slightly slower, so the same F-number and block drop from 261 to 259 Hz.
    pal_mode = 1;
    l = chip_lines(sound_view_text_page, SOUND_PAGE_FM);
    EXPECT_NE(l[1].find("block 4     259 Hz"), std::string::npos);
    // A channel is added only if all five of its lines fit. A limit of 12 leaves room for the chip
    // line and two channels, 11 lines; a limit of 5 leaves the chip line alone.
    EXPECT_EQ(chip_lines(sound_view_text_page, SOUND_PAGE_FM, 0, 12).size(), 11u);
    EXPECT_EQ(chip_lines(sound_view_text_page, SOUND_PAGE_FM, 0, 5).size(), 1u);
    // The exact value is about 261.7 Hz: fractions are cut off, not rounded.
    EXPECT_EQ(sound_view_hz(644, 4, false), 261);
}

TEST_F(SoundView, EightBitConsoleShowsTheYm2413Rows)
{
    chip_md_game(MODEL_SMS);
    fake.kind = 2;
    // Each register holds its own number, so a row that starts at the wrong place shows at once.
    for (int i = 0; i < 64; i++) fake.fm[i] = (uint8_t)i;
    std::vector<std::string> l = chip_lines(sound_view_text_page, SOUND_PAGE_FM);
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[0], "FM unit (YM2413), registers 00 to 3F");
    EXPECT_EQ(l[1], "00:  00 01 02 03 04 05 06 07");
    EXPECT_EQ(l[8], "38:  38 39 3A 3B 3C 3D 3E 3F");
    char lines[3][CHIP_VIEW_STATUS];
    // A result of -1 means there are no channel lines; the reason is then in the first buffer.
    EXPECT_EQ(sound_view_fm_channel_lines(snapshot(), 1, lines), -1);
    EXPECT_STREQ(lines[0], "This game has no YM2612 / YM3438 FM chip.");
    EXPECT_EQ(chip_lines(sound_view_text_page, SOUND_PAGE_PSG).size(), 5u);
    l = chip_lines(sound_view_text_page, SOUND_PAGE_PWM);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], "The PWM sound chip is the 32X's: this game has none.");
}

TEST_F(SoundView, PsgPeriodsAndClocks)
{
    // Tone frequency is the PSG clock / 32 / period: 3579545 / 32 is 111860 Hz for period 1.
    // Period 0 must print 0 Hz rather than divide by zero.
    fake.tones[0] = 1, fake.tones[1] = 0, fake.tones[2] = 0x3FF;
    // The page shows 15 minus the attenuation, so 0, 15, 5 and 3 become volumes 15, 0, 10 and 12.
    fake.volumes[0] = 0, fake.volumes[1] = 15, fake.volumes[2] = 5, fake.volumes[3] = 3;
    // Bit 2 selects white noise and the low two bits the rate, here 1 for medium. The later 0x03
    // clears bit 2 and takes its rate from tone 3.
    fake.noise = 0x05;
    std::vector<std::string> l = chip_lines(sound_view_text_page, SOUND_PAGE_PSG);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], "PSG (SN76489)");
    EXPECT_EQ(l[1], "Tone 1   period 1     111860 Hz   volume 15 of 15");
    EXPECT_EQ(l[2], "Tone 2   period 0         0 Hz   volume  0 of 15");
    EXPECT_EQ(l[3], "Tone 3   period 1023    109 Hz   volume 10 of 15");
    EXPECT_EQ(l[4], "Noise    white, rate medium   volume 12 of 15");
    pal_mode = 1;
    fake.noise = 0x03;
    l = chip_lines(sound_view_text_page, SOUND_PAGE_PSG);
    EXPECT_EQ(l[1], "Tone 1   period 1     110840 Hz   volume 15 of 15");
    EXPECT_EQ(l[4], "Noise    periodic, rate tone 3   volume 12 of 15");
}

TEST_F(SoundView, PwmPageOfA32xGame)
{
    chip_use_fake_32x();
    ChipFake32x &f = chip_fake();
    // The low four bits of control 0x0309 route the outputs, two bits each: 01 for left and 10 for
    // right. The sample 0xFFFF is a signed 16-bit value and must print as -1.
    f.pwm = Lib32xPwmState{0x0309, 1000, 0xFFFF, 100, 2, 1, 2, 3};
    std::vector<std::string> l = chip_lines(sound_view_text_page, SOUND_PAGE_PWM);
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[0], "32X PWM (pulse width modulation) sound chip");
    EXPECT_EQ(
        l[1],
        "Control 0309:  left channel plays left,  right channel plays right,  interrupt every 3 samples (now every 2)");
    EXPECT_EQ(l[2], "Cycle 1000:  ");
    EXPECT_EQ(l[3], "Sample rate  23011 Hz  (23011361 Hz clock divided by the cycle)");
    EXPECT_EQ(l[4], " ");
    EXPECT_EQ(l[5], "Last sample played:  left     -1   right    100");
    EXPECT_EQ(l[6], "Waiting in the FIFOs (of 3):  left 2   right 1");
    f.rate = 50;
    EXPECT_EQ(chip_lines(sound_view_text_page, SOUND_PAGE_PWM)[3],
              "Sample rate  22801 Hz  (22801467 Hz clock divided by the cycle)");
    // With cycle 0 there is no rate to divide out, so that line is dropped and the sample line
    // moves up from index 5 to 4.
    f.pwm.cycle = 0;
    f.pwm.control = 0x000F;
    l = chip_lines(sound_view_text_page, SOUND_PAGE_PWM);
    ASSERT_EQ(l.size(), 6u);
    EXPECT_NE(l[1].find("000F:  left channel plays (undefined),  right channel plays (undefined),"), std::string::npos);
    EXPECT_EQ(l[2], "Cycle 0:  the chip is stopped");
    EXPECT_EQ(l[4], "Last sample played:  left     -1   right    100");
    f.pwm_on = false;
    l = chip_lines(sound_view_text_page, SOUND_PAGE_PWM);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], "The 32X library has no PWM view: use the Plugins folder of the newest zip.");
    // The library's FM chip counts as a YM2612; without the export, its message.
    f.fm[0x2B] = 0x80;
    EXPECT_EQ(chip_lines(sound_view_text_page, SOUND_PAGE_FM).size(), 31u);
    f.has_sound = false;
    l = chip_lines(sound_view_text_page, SOUND_PAGE_FM);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], "The 32X library has no sound chip view: use the Plugins folder of the newest zip.");
}

TEST_F(SoundView, ChannelThreeSpecialModeLineOnlyInThatMode)
{
    // The high register holds block and top F-number bits: 0x1A is block 3 and 2, which with 0x34
    // makes 0x234.
    fake.fm[0xAD] = 0x1A, fake.fm[0xA9] = 0x34;  // operator 1: block 3, 0x234
    fake.fm[0xA6] = 0x2C, fake.fm[0xA2] = 0x56;  // operator 4 (channel 3's own): block 5, 0x456
    // 0x40 turns the special mode on and 0x04 is Timer A's interrupt bit, hence "interrupt on" for
    // A alone.
    fake.fm[0x27] = 0x44;
    char lines[3][CHIP_VIEW_STATUS];
    // The return value is the number of lines filled: three for channel 3 in special mode, two for
    // channel 2 or once the mode is off.
    ASSERT_EQ(sound_view_fm_channel_lines(snapshot(), 3, lines), 3);
    EXPECT_STREQ(lines[1], "Chip: DAC off, LFO off 0, Timer A (interrupt on) 0, Timer B (interrupt off) 0");
    EXPECT_STREQ(
        lines[2],
        "Channel 3 special mode: operator frequencies (F-number, block): op1 234,3  op2 000,0  op3 000,0  op4 456,5");
    EXPECT_EQ(sound_view_fm_channel_lines(snapshot(), 2, lines), 2);
    fake.fm[0x27] = 0x00;
    EXPECT_EQ(sound_view_fm_channel_lines(snapshot(), 3, lines), 2);
    EXPECT_STREQ(
        lines[0],
        "Channel 3   keys ----   F-number 456  block 5  902 Hz   algorithm 0  feedback 0  pan off  AMS 0  PMS 0");
    SoundFmOperator o = sound_view_operator(snapshot(), 3, 1);
    char first[CHIP_VIEW_STATUS], second[CHIP_VIEW_STATUS];
    sound_view_operator_lines(o, 1, first, second);
    EXPECT_STREQ(first, "Operator 1:  level 0  multiple 0  detune 0  key scale 0  AM off  SSG-EG 0");
    EXPECT_STREQ(second, "attack 0  decay 0  sustain rate 0  sustain level 0  release 0");
}

TEST_F(SoundView, EnvelopePoints)
{
    // An operator, then the corner points expected from it. Only the first count entries of x and
    // y are compared. In op, level comes first, attack fifth, and decay, sustain rate, sustain
    // level and release seventh to tenth. In the third case level 64 lies half way down the 48
    // rows, 21 + 24 = 45.
    struct Case {
        const char *name;
        SoundFmOperator op;
        int count;
        int x[6], y[6];
    };
    // The graph area: left 10, top 20, 200 x 50 (h = 48: full level at 21, silence at 69).
    const Case cases[] = {
        {"attack 0 is flat on the bottom row", {0, 0, 0, 0, 0, 0, 5, 5, 5, 5, 0, false}, 2, {10, 210}, {69, 69}},
        {"sustain level 15 falls to silence",
         {0, 0, 0, 0, 31, 0, 16, 8, 15, 15, 0, true},
         6,
         {10, 12, 72, 193, 193, 197},
         {69, 21, 69, 69, 69, 69}},
        {"sustain rate 0 holds over 60",
         {64, 0, 0, 0, 31, 0, 16, 0, 6, 4, 0, true},
         6,
         {10, 12, 72, 110, 110, 197},
         {69, 45, 54, 54, 54, 69}},
        {"decay 0 stays at the peak",
         {0, 0, 0, 0, 31, 0, 0, 0, 15, 0, 0, false},
         6,
         {10, 12, 12, 57, 57, 195},
         {69, 21, 21, 21, 21, 69}},
    };
    for (const Case &c : cases) {
        int x[6] = {}, y[6] = {};
        int n = sound_view_envelope_points(c.op, 10, 20, 200, 50, x, y);
        // Must stop the test on a mismatch, because the loop below trusts n as the number of
        // points written.
        ASSERT_EQ(n, c.count) << c.name;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(x[i], c.x[i]) << c.name << " point " << i;
            EXPECT_EQ(y[i], c.y[i]) << c.name << " point " << i;
        }
    }
}

}  // namespace
