// The sound register shadow: what each write stores and what reaches the chip, the
// replay's order and spacing through a fake chip hook, the snapshot by console family, the registers rebuilt
// from each real FM core's state, and the shadow wired into the running machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio_mix.h"
#include "core_state.h"
#include "own_work_folder.h"
#include "peak_frequency.h"
#include "sound_chips/bandbuf.h"
#include "sound_chips/sn76489.h"
#include "sound_chips/soundchips.h"
#include "sound_log_support.h"
#include "sound_shadow.h"
#include "vdp.h"
#include "vgm_log.h"

::testing::Environment *const own_work_folder =
    ::testing::AddGlobalTestEnvironment(new OwnWorkFolder("vantrel-sound-log-tests-"));

namespace {

// One call of the chip hook. Bit 0 of flags is 0 for a register address and 1 for its data; bit 1
// is the port, so port 1 data arrives with flags 3.
struct Write {
    uint32_t time, flags, value;
};
// A global, because the chip hook is a plain function pointer and fake_chip has no way to reach
// the fixture.
std::vector<Write> chip_writes;

void fake_chip(uint32_t time, uint32_t flags, uint32_t value) { chip_writes.push_back({time, flags, value}); }

// The shadow over a fake chip for a console model.
class Shadow : public ::testing::Test {
protected:
    // Taken while the fixture is constructed, so it holds the model from before SetUp changes it.
    uint8_t saved_model = console_model;
    void SetUp() override
    {
        settings_defaults();
        console_model = MODEL_MEGA_DRIVE;
        vdp.frame_lines = 262;
        soundchips_init();  // a PSG to write to
        soundchips_reset();
        // The shadow's hook wraps whatever fm_write holds when it is installed, so the fake chip
        // has to be in place first. Every write then updates the shadow and goes on to
        // chip_writes.
        fm_write = fake_chip;
        sound_shadow_clear();
        sound_shadow_install_hook();
        // Emptied last, so that nothing the setup itself wrote counts in a test.
        chip_writes.clear();
    }
    void TearDown() override
    {
        // Installing over a null hook leaves no chip behind the shadow, so later tests don't write
        // into fake_chip.
        fm_write = nullptr;
        sound_shadow_install_hook();
        console_model = saved_model;
    }
    // One register write as the bus makes it: the address, then the data, both at time 0. It gives
    // two entries in chip_writes, the value at the odd index.
    static void fm(int port, uint32_t reg, uint32_t value)
    {
        soundchips_fm_write(0, (uint32_t)port << 1, reg);
        soundchips_fm_write(0, (uint32_t)port << 1 | 1, value);
    }
};

TEST_F(Shadow, KeyOnWritesStoreTheKeyBitsOfRealChannelsOnly)
{
    // The high nibble holds the four operator keys and the low three bits the channel: 0xF1 is
    // keys 0x0F on channel 1.
    fm(0, 0x28, 0xF1);
    EXPECT_EQ(sound_shadow.key_on[1], 0x0F);
    fm(0, 0x28, 0x00);
    EXPECT_EQ(sound_shadow.key_on[0], 0x00);
    SoundRegisterShadow before = sound_shadow;
    fm(0, 0x28, 0xF3);  // channel bits 3 name no channel
    EXPECT_EQ(std::memcmp(&before, &sound_shadow, sizeof before), 0);
    // Register 0x28 is one address for all channels, so it is kept per channel in key_on and never
    // marked as an ordinary written register.
    EXPECT_EQ(sound_shadow.fm_written[0][0x28], 0);
}

TEST_F(Shadow, DacBytesReachTheChipScaledWhileTheLogKeepsThemAsWritten)
{
    struct Case {
        int level, mute;
        uint8_t in, chip;
    };
    // The level scales the distance from the centre 0x80. At 50, 0xC0 is 64 above it and becomes
    // 0x80 + 32 = 0xA0. At 150, 0xF0 would be 128 + 168 = 296 and is held to 0xFF, and 0x00 would
    // be 128 - 192 and is held to 0. Muted, every byte becomes the centre itself.
    const Case cases[] = {{100, 0, 0xC0, 0xC0}, {50, 0, 0xC0, 0xA0},  {50, 0, 0x40, 0x60}, {150, 0, 0xF0, 0xFF},
                          {150, 0, 0x00, 0x00}, {100, 1, 0xC0, 0x80}, {50, 1, 0x13, 0x80}};
    for (const Case &c : cases) {
        // Mute has no call of its own here: it is level 0.
        core_set_dac_level(c.mute ? 0 : c.level);
        chip_writes.clear();
        fm(0, 0x2A, c.in);
        ASSERT_EQ(chip_writes.size(), 2u);
        EXPECT_EQ(chip_writes[1].value, c.chip) << "level " << c.level << " mute " << c.mute;
        EXPECT_EQ(sound_shadow.fm_regs[0][0x2A], c.in);
    }
    // Not the DAC register, not port 1: unchanged.
    core_set_dac_level(50);
    chip_writes.clear();
    fm(1, 0x2A, 0xC0);
    fm(0, 0x2B, 0xC0);
    // Entries 1 and 3 are the data halves of the two writes; 0 and 2 are their addresses.
    EXPECT_EQ(chip_writes[1].value, 0xC0u);
    EXPECT_EQ(chip_writes[3].value, 0xC0u);
    // The level is not part of the fixture, so it goes back to the one that leaves bytes unscaled.
    core_set_dac_level(100);
}

TEST_F(Shadow, PsgBytesBuildTonePeriodsVolumesAndNoise)
{
    // A byte with bit 7 set picks a channel and gives the low four bits; a byte without it gives
    // the six high bits of the channel last picked: 0x12 << 4 | 0xA = 0x12A.
    soundchips_psg_write(0, 0x8A);
    soundchips_psg_write(0, 0x12);
    EXPECT_EQ(sound_shadow.psg_tone[0], 0x12Au);
    soundchips_psg_write(0, 0xA5);  // channel 1 low bits, then its high bits
    soundchips_psg_write(0, 0x3F);
    EXPECT_EQ(sound_shadow.psg_tone[1], 0x3F5u);
    soundchips_psg_write(0, 0x8C);  // a new low nibble keeps the high bits
    EXPECT_EQ(sound_shadow.psg_tone[0], 0x12Cu);
    // Bit 4 of a latch byte turns it from tone to volume: 0xB4 is channel 1 at volume 4, 0xF2
    // channel 3 at volume 2. 0xE5 addresses the noise register.
    soundchips_psg_write(0, 0xB4);
    soundchips_psg_write(0, 0xE5);
    soundchips_psg_write(0, 0xF2);
    EXPECT_EQ(sound_shadow.psg_volume[1], 4);
    EXPECT_EQ(sound_shadow.psg_noise, 5);
    EXPECT_EQ(sound_shadow.psg_volume[3], 2);
    EXPECT_EQ(sound_shadow.psg_volume[0], 0x0F);  // cleared means silent
    // The shadow only listens: the real PSG has taken the same bytes and holds the same period.
    EXPECT_EQ(sn76489_state.regs[0], 0x12C);
}

TEST_F(Shadow, AnEightBitConsoleKeepsTheYm2413RegistersInPortZero)
{
    // The model decides how the shadow decodes a write, so it changes before the first one.
    console_model = MODEL_SMS2;
    fm(0, 0x10, 0x55);
    // 0x70 & 0x3F = 0x30, so the value is expected at 0x30.
    fm(0, 0x70, 0x66);                // the chip decodes six address bits
    soundchips_fm_write(0, 3, 0x01);  // the FM control port is not a register
    EXPECT_EQ(sound_shadow.fm_regs[0][0x10], 0x55);
    EXPECT_EQ(sound_shadow.fm_regs[0][0x30], 0x66);
    EXPECT_EQ(sound_shadow.fm_written[0][0x01], 0);
    uint8_t regs[512], keys[8], volumes[4], noise;
    uint32_t tones[3];
    // The result names the chip family of the registers: 2 for the YM2413, 1 for the YM2612.
    // Below, the same shadow gives the other answer once the model alone has changed.
    EXPECT_EQ(sound_shadow_snapshot(regs, keys, tones, volumes, &noise), 2);
    EXPECT_EQ(regs[0x10], 0x55);
    EXPECT_EQ(regs[0x30], 0x66);
    console_model = MODEL_MEGA_DRIVE;
    EXPECT_EQ(sound_shadow_snapshot(regs, keys, tones, volumes, &noise), 1);
}

TEST_F(Shadow, ReplayWritesFrequencyHighBytesFirstThenModeThenKeysThroughTheChipHook)
{
    // Low frequency bytes are written before high ones on purpose: a replay that merely repeated
    // the order of arrival would fail. The chip holds a high byte back until the low byte comes,
    // so the replay must send 0xA4 before 0xA0.
    fm(0, 0x30, 0x71);
    fm(0, 0xA0, 0x44);
    fm(0, 0xA4, 0x22);
    fm(0, 0xAC, 0x13);
    fm(1, 0xA1, 0x55);
    fm(1, 0xA5, 0x1A);
    fm(0, 0x22, 0x0B);
    fm(0, 0x27, 0x7F);
    fm(0, 0x28, 0xF0);
    fm(0, 0x28, 0x35);
    soundchips_psg_write(0, 0x8A);
    soundchips_psg_write(0, 0x12);
    SoundRegisterShadow before = sound_shadow;
    chip_writes.clear();
    ASSERT_EQ(sound_shadow_replay(), 1);
    std::vector<std::pair<int, int>> data;  // (port, register) of each data write, then its value
    std::vector<uint32_t> values;
    // Writes are read in pairs; each data write must follow its address on the same port,
    // differing only in flag bit 0.
    for (size_t i = 0; i + 1 < chip_writes.size(); i += 2) {
        ASSERT_EQ(chip_writes[i].flags & 1, 0u);
        ASSERT_EQ(chip_writes[i + 1].flags, chip_writes[i].flags | 1);
        data.push_back({(int)(chip_writes[i].flags >> 1), (int)chip_writes[i].value});
        values.push_back(chip_writes[i + 1].value);
    }
    // Only the two channels with keys down get a 0x28 write, and they come last, when the
    // registers of their sound are all in place.
    const std::vector<std::pair<int, int>> order = {{0, 0x30}, {0, 0xAC}, {0, 0xA4}, {0, 0xA0}, {1, 0xA5},
                                                    {1, 0xA1}, {0, 0x22}, {0, 0x27}, {0, 0x28}, {0, 0x28}};
    EXPECT_EQ(data, order);
    // The mode register comes back as 0x4F, not 0x7F: bits 4 and 5, which reset the timer flags,
    // are left out of the replay.
    const std::vector<uint32_t> expected = {0x71, 0x13, 0x22, 0x44, 0x1A, 0x55, 0x0B, 0x7F & 0xCF, 0xF0, 0x35};
    EXPECT_EQ(values, expected);
    // Nothing was shadowed again; the PSG got its bytes back.
    EXPECT_EQ(std::memcmp(&before, &sound_shadow, sizeof before), 0);
    EXPECT_EQ(sn76489_state.regs[0], 0x12A);
}

TEST_F(Shadow, ReplaySpacingFollowsTheRegisterCountWithinItsLimits)
{
    struct Case {
        int registers;
        uint16_t lines;
        uint32_t spacing;
    };
    // 262 x 1710 / (2 x 40 + 19) = 4525, held to 1500; 200 x 1710 / (2 x 512 + 19) = 327,
    // held to 400; 262 x 1710 / (2 x 300 + 19) = 723.
    const Case cases[] = {{40, 262, 1500}, {512, 200, 400}, {300, 262, 723}};
    for (const Case &c : cases) {
        sound_shadow_clear();
        for (int i = 0; i < c.registers; i++) {
            // Marked directly, since only the number of registers matters. The index runs on into
            // the second port: 300 registers are 256 in port 0 and 44 in port 1.
            sound_shadow.fm_written[i / 256][i % 256] = 1;
        }
        vdp.frame_lines = c.lines;
        chip_writes.clear();
        ASSERT_EQ(sound_shadow_replay(), 1);
        ASSERT_GE(chip_writes.size(), 2u);
        EXPECT_EQ(chip_writes[1].time - chip_writes[0].time, c.spacing) << c.registers << " registers";
        // The last pair is checked as well as the first: the spacing holds to the end of the
        // replay.
        EXPECT_EQ(chip_writes.back().time - chip_writes[chip_writes.size() - 2].time, c.spacing);
    }
}

TEST_F(Shadow, NoReplayWithoutAChipHook)
{
    // Installing over a null hook must leave it null, and the replay then reports 0 without
    // calling it.
    fm_write = nullptr;
    sound_shadow_install_hook();
    EXPECT_EQ(fm_write, nullptr);
    EXPECT_EQ(sound_shadow_replay(), 0);
}

// Registers written through a real FM core come back from that core's state.
class Refresh : public ::testing::TestWithParam<int> {
protected:
    uint8_t saved_model = console_model;
    void TearDown() override
    {
        core_config_set_defaults(&core_config);
        console_model = saved_model;
    }
};

// Writes known values through a real core, keeps the shadow they built as the expected result,
// clears the shadow and has it rebuilt from the core's state alone.
TEST_P(Refresh, RegistersRebuiltFromTheCoreStateAreTheOnesWritten)
{
    const int cycle_exact = GetParam();
    core_config_set_defaults(&core_config);
    // The option picks the core that soundchips_init makes, so it is set before that call. The
    // shadow's hook goes in after it, over the hook of the new core.
    core_config.ym3438 = (uint8_t)cycle_exact;
    console_model = MODEL_MEGA_DRIVE;
    soundchips_init();
    soundchips_reset();
    sound_shadow_clear();
    sound_shadow_install_hook();
    uint32_t t = 100;
    auto fm = [&](int port, uint32_t reg, uint32_t value) {
        soundchips_fm_write(t, (uint32_t)port << 1, reg);
        soundchips_fm_write(t + 200, (uint32_t)port << 1 | 1, value);
        t += 1200;  // more than one chip sample: every slot has taken the write
    };
    // A fixed seed gives the same register values in every run. The high bits are used because the
    // low bits of such a generator repeat quickly.
    uint32_t seed = 12345;
    auto next = [&](uint32_t mask) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & mask;
    };
    for (int port = 0; port < 2; port++) {
        for (int j = 0; j < 16; j++) {
            // Each group of four addresses has three channels; the fourth names no register.
            if ((j & 3) == 3) continue;
            // The masks keep only bits the chip stores, as a bit the core drops could not be read
            // back from its state.
            fm(port, 0x30 + j, next(0x7F));
            fm(port, 0x40 + j, next(0x7F));
            fm(port, 0x50 + j, next(0xDF));
            fm(port, 0x60 + j, next(0x9F));
            fm(port, 0x70 + j, next(0x1F));
            fm(port, 0x80 + j, next(0xFF));
            fm(port, 0x90 + j, next(0x0F));
        }
        for (int c = 0; c < 3; c++) {
            // High byte first: the chip applies it together with the low byte that follows.
            fm(port, 0xA4 + c, next(0x3F));
            fm(port, 0xA0 + c, next(0xFF));
            fm(port, 0xB0 + c, next(0x3F));
            fm(port, 0xB4 + c, next(0xF7));
        }
    }
    for (int c = 0; c < 3; c++) {
        fm(0, 0xAC + c, next(0x3F));
        fm(0, 0xA8 + c, next(0xFF));
    }
    fm(0, 0x22, 0x0D);  // LFO on, frequency 5
    fm(0, 0x27, 0x40);
    fm(0, 0x2B, 0x80);
    fm(0, 0x28, 0xF0);
    fm(0, 0x28, 0x56);
    fm(0, 0x28, 0x91);
    // Runs the chips well past the last write, so that every write has reached the core's state
    // before it is read.
    runahead_run_sound_chips(t + 5000);
    // The expected values are copied out before the clear; whatever matches below can then only
    // come from the core.
    const SoundRegisterShadow written = sound_shadow;
    sound_shadow_clear();
    if (cycle_exact) {
        sound_shadow_refresh_table();  // not the running core: nothing
        EXPECT_EQ(sound_shadow.fm_written[0][0x30], 0);
        sound_shadow_refresh_cycle_exact();
    } else {
        sound_shadow_refresh_cycle_exact();
        EXPECT_EQ(sound_shadow.fm_written[0][0x30], 0);
        sound_shadow_refresh_table();
    }
    int compared = 0;
    for (int port = 0; port < 2; port++) {
        for (int r = 0x22; r < 0xB8; r++) {
            // Registers the test did not write are passed over, whatever the refresh makes of
            // them.
            if (!written.fm_written[port][r]) continue;
            EXPECT_EQ(sound_shadow.fm_written[port][r], 1) << port << " " << std::hex << r;
            EXPECT_EQ(sound_shadow.fm_regs[port][r], written.fm_regs[port][r]) << port << " " << std::hex << r;
            compared++;
        }
    }
    // All writes must take part: 12 x 7 operator and 12 channel registers make 96 a port, 192 for
    // both, plus 6 for channel 3's own frequencies and 0x22, 0x27 and 0x2B: 201. One missing
    // register fails this.
    EXPECT_GT(compared, 200);
    EXPECT_EQ(std::memcmp(sound_shadow.key_on, written.key_on, 8), 0);
    EXPECT_EQ(sound_shadow.fm_mode_known, 1);
}

INSTANTIATE_TEST_SUITE_P(BothFmCores, Refresh, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) { return i.param ? "CycleExact" : "TableDriven"; });

// The shadow in the running machine.
class Wired : public SoundGame {};

TEST_F(Wired, APsgWriteOfAZ80ProgramReachesTheShadow)
{
    // di; ld a,$8A; out ($7F),a; ld a,$12; out ($7F),a; ld a,$B3; out ($7F),a; jr $
    open(sms_image({0xF3, 0x3E, 0x8A, 0xD3, 0x7F, 0x3E, 0x12, 0xD3, 0x7F, 0x3E, 0xB3, 0xD3, 0x7F, 0x18, 0xFE}),
         "psg.sms");
    frames(1);
    EXPECT_EQ(sound_shadow.psg_tone[0], 0x12Au);
    EXPECT_EQ(sound_shadow.psg_volume[1], 3);
    EXPECT_EQ(sound_shadow_is_ym2612(), 0);
}

// What the core tells its observer: every PSG byte and FM access the chips take, in order,
// at the time the chip takes it and as written, so the chips sound the same unwatched.
struct SeenWrite {
    // P for the PSG, whose flags stay 0, or F for the FM chip.
    char chip;
    uint32_t time, flags, value;
    bool operator==(const SeenWrite &o) const
    {
        return chip == o.chip && time == o.time && flags == o.flags && value == o.value;
    }
};
// Two records of the same frames: seen is filled by the observer, fm_taken by a hook put in
// fm_write. They are globals because lambdas that capture nothing are needed for plain function
// pointers.
std::vector<SeenWrite> seen, fm_taken;
void (*fm_chip)(uint32_t, uint32_t, uint32_t);
int state_resets;
const SoundWriteObserver watcher = {[](uint32_t t, uint8_t d) {
                                        seen.push_back({'P', t, 0, d});
                                    },
                                    [](uint32_t t, uint32_t f, uint32_t v) {
                                        seen.push_back({'F', t, f, v});
                                    },
                                    [] { state_resets++; }};

// Runs each program twice, watched and unwatched. The watched run checks the observer's record
// against the FM hook and against a second pass through the PSG; the sound of both runs must then
// be equal.
TEST_F(Wired, TheObserverSeesEveryWriteTheChipsTakeAtItsTimeAndChangesNothing)
{
    Program68k p;
    tone_setup(p, 0x43B, 4, 0xFE);
    const size_t loop = p.here();
    p.fm(0, 0x4C, 0x02);
    p.psg(0x91);
    p.fm(1, 0x4D, 0x7F);
    p.psg(0x9F);
    p.branch_to(loop);
    // di; ld b,0; loop: ld a,$10; out ($F0),a; ld a,b; out ($F1),a; out ($7F),a; inc b; jr loop
    const std::vector<uint8_t> z80 = {0xF3, 0x06, 0x00, 0x3E, 0x10, 0xD3, 0xF0, 0x78,
                                      0xD3, 0xF1, 0xD3, 0x7F, 0x04, 0x18, 0xF4};
    struct Case {
        const char *what, *name;
        std::vector<uint8_t> image;
        uint8_t ym2413_mode;
        size_t fm_writes, psg_writes;  // at least, in one frame
    };
    const Case cases[] = {{"the 68000 on the Mega Drive", "watched.bin", md_image(p), 0, 100, 50},
                          {"the Z80 on the Master System", "watched.sms", sms_image(z80), 1, 1000, 500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> sound[2];
        // The counter is also the index into sound: 1 with the observer, 0 without.
        for (int watched = 1; watched >= 0; watched--) {
            core_config.ym2413_mode = c.ym2413_mode;
            open(c.image, c.name);
            frames(2);
            seen.clear();
            fm_taken.clear();
            // The hook in place is kept and called from the recording one, so the chip still gets
            // each write.
            fm_chip = fm_write;
            fm_write = [](uint32_t t, uint32_t f, uint32_t v) {
                fm_taken.push_back({'F', t, f, v});
                fm_chip(t, f, v);
            };
            core_set_sound_observer(watched ? &watcher : nullptr);
            const Sn76489State psg_before = sn76489_state;
            // One frame alone, so that psg_after is the PSG at the end of exactly the frame that
            // began with psg_before. The two frames after it supply the fall in time that marks
            // where the first one ends.
            sound[watched] = listen(1);
            const Sn76489State psg_after = sn76489_state;
            const std::vector<double> more = listen(2);
            sound[watched].insert(sound[watched].end(), more.begin(), more.end());
            if (watched) {
                std::vector<uint8_t> state(CORE_STATE_MAX_SIZE);
                const int32_t size = core_state_save(state.data());
                // Counted from just before the load, so earlier resets don't matter. The sound has
                // been recorded by now and the load cannot alter it.
                state_resets = 0;
                ASSERT_NE(core_state_load(state.data(), (uint32_t)size), 0);
                EXPECT_EQ(state_resets, 1) << "the reset of a state load";
            }
            sound_shadow_install_hook();
            game_close();
            if (!watched) {
                EXPECT_TRUE(seen.empty());
                continue;
            }
            // The first frame's writes (the next frames' times start again).
            std::vector<SeenWrite> fm_seen, psg_seen;
            // Stops at the first time lower than the one before it: of 10, 500, 9000, 40 the first
            // three belong to the frame.
            for (size_t i = 0; i < seen.size() && (i == 0 || seen[i].time >= seen[i - 1].time); i++)
                (seen[i].chip == 'F' ? fm_seen : psg_seen).push_back(seen[i]);
            // Cut to the number of writes seen; the minimum keeps the range inside fm_taken if the
            // hook recorded fewer.
            std::vector<SeenWrite> fm_first(fm_taken.begin(),
                                            fm_taken.begin() + std::min(fm_taken.size(), fm_seen.size()));
            EXPECT_GE(fm_seen.size(), c.fm_writes);
            EXPECT_GE(psg_seen.size(), c.psg_writes);
            EXPECT_TRUE(fm_seen == fm_first) << "the FM chip took what the observer saw, at its times";
            // The next line reads one entry past the first frame, so there must be one.
            ASSERT_LT(fm_seen.size(), fm_taken.size());
            EXPECT_LT(fm_taken[fm_seen.size()].time, fm_seen.back().time) << "and took no other write in the frame";
            // The PSG bytes seen, written again at their times into the PSG as the frame
            // found it, leave its registers as the frame left them.
            const Sn76489StepFn steps = sn76489_step_out;
            // Without this hook the bytes written again change only the PSG's state; the hook is
            // put back once the registers are compared.
            sn76489_step_out = nullptr;
            sn76489_state = psg_before;
            for (const SeenWrite &w : psg_seen) sn76489_write(w.time, (uint8_t)w.value);
            EXPECT_EQ(std::vector<int32_t>(sn76489_state.regs, sn76489_state.regs + 8),
                      std::vector<int32_t>(psg_after.regs, psg_after.regs + 8));
            EXPECT_EQ(sn76489_state.latch, psg_after.latch);
            sn76489_step_out = steps;
        }
        EXPECT_EQ(sound[0], sound[1]) << "the chips sound the same with nobody watching";
        // Two silent runs would also be equal, so there has to be real sound.
        EXPECT_GT(rms(sound[0]), 100);
    }
}

TEST_F(Wired, WithTheKeepSoundFlagAStateLoadLeavesTheSoundChipsRunning)
{
    Program68k p;
    tone_setup(p, 0x43B, 4, 0xFE);
    p.stop_here();
    open(md_image(p), "tone.bin");
    frames(3);
    EXPECT_EQ(sound_shadow.key_on[0], 0x0F) << "the 68000's FM writes pass the shadow";
    std::vector<uint8_t> state(CORE_STATE_MAX_SIZE);
    int32_t size = core_state_save(state.data());
    ASSERT_GT(size, 0);
    std::vector<uint8_t> sound(SOUND_BLOCK_MAX), after(SOUND_BLOCK_MAX);
    BandLimitedBuffer *b = core_audio_state.buffers[0];
    ASSERT_NE(b, nullptr);
    bandbuf_add_delta(b, 1000, 3000, 3000);  // an output step not yet read
    // A copy of the unread samples, step included: what the first load must leave alone and the
    // second must not.
    const std::vector<int32_t> pending(b->left, b->left + b->size);
    uint32_t n = soundchips_save_state(sound.data());
    // Set for this one load only; the load at the end of the test needs it off.
    core_config.keep_sound_on_reset = 1;
    ASSERT_NE(core_state_load(state.data(), (uint32_t)size), 0);
    core_config.keep_sound_on_reset = 0;
    // The sizes must agree before n bytes are compared.
    ASSERT_EQ(soundchips_save_state(after.data()), n);
    EXPECT_EQ(std::memcmp(sound.data(), after.data(), n), 0);
    EXPECT_EQ(std::vector<int32_t>(b->left, b->left + b->size), pending) << "the buffers keep what they hold";
    // Without the flag the reset empties the buffers.
    ASSERT_NE(core_state_load(state.data(), (uint32_t)size), 0);
    EXPECT_NE(std::vector<int32_t>(b->left, b->left + b->size), pending);
}

TEST_F(Wired, AToneKeepsItsPitchAndLevelWhenTheFmCoreIsMadeAgainAndReplayed)
{
    Program68k p;
    // Period 0 leaves the PSG silent, so pitch and level below come from the FM chip alone.
    tone_setup(p, 0x43B, 4, 0);
    // The program writes nothing more after its setup, so after a change of core only the replay
    // can bring the tone back.
    p.stop_here();
    open(md_image(p), "switch.bin");
    const double rate = core_audio_state.sample_rate;
    frames(4);
    const std::vector<double> before = listen(5);
    const double pitch = peak_frequency(before, rate, 400, 480), level = rms(before);
    ASSERT_NEAR(pitch, 440, 3);
    ASSERT_GT(level, 500);
    // Two steps cover both directions: to the other core, then back to the first.
    for (int step = 0; step < 2; step++) {
        SCOPED_TRACE(core_config.ym3438 ? "to the table-driven core" : "to the cycle-exact core");
        core_config.ym3438 = !core_config.ym3438;
        soundchips_init();  // new, silent chips
        ASSERT_EQ(sound_shadow_replay(), 1);
        // The replay spaces its writes out in time, so the tone gets two frames to start and
        // settle before it is measured.
        frames(2);
        const std::vector<double> after = listen(5);
        // The pitch may move by 0.5 percent, about 2.2 Hz at 440. The level has a wider margin, 25
        // percent, as the two cores need not be equally loud.
        EXPECT_NEAR(peak_frequency(after, rate, 400, 480), pitch, pitch * 0.005);
        EXPECT_NEAR(rms(after), level, level * 0.25);
    }
}

}  // namespace
