// The VGM sound log of running games: frame waits and totals, every header field read
// back, the log played back into fresh chips, the 32X road through a fake library, and the
// log cut short by memory or lost at its final write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_mix.h"
#include "ops/lib32x_ops.h"
#include "peak_frequency.h"
#include "sound_chips/sn76489.h"
#include "sound_chips/soundchips.h"
#include "sound_log_support.h"
#include "sound_shadow.h"
#include "vdp.h"
#include "vgm_log.h"

namespace {

bool exists(const char *path)
{
    FILE *f = std::fopen(path, "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// The header as the format's table gives it.
struct Header {
    std::string ident;
    uint32_t eof, version, sn_clock, ym2413_clock, total, rate, ym2612_clock, data_offset, pwm_clock;
    uint16_t sn_feedback;
    uint8_t sn_width;
};

Header header(const std::vector<uint8_t> &f)
{
    Header h{};
    if (f.size() < 0x40) return h;
    h.ident.assign(f.begin(), f.begin() + 4);
    h.eof = le32(f, 0x04);
    h.version = le32(f, 0x08);
    h.sn_clock = le32(f, 0x0C);
    h.ym2413_clock = le32(f, 0x10);
    h.total = le32(f, 0x18);
    h.rate = le32(f, 0x24);
    h.sn_feedback = (uint16_t)(f[0x28] | f[0x29] << 8);
    h.sn_width = f[0x2A];
    h.ym2612_clock = le32(f, 0x2C);
    h.data_offset = le32(f, 0x34);
    h.pwm_clock = f.size() >= 0x74 ? le32(f, 0x70) : 0;
    return h;
}

// The fields that stay 0: everything of the header the table does not name.
bool unnamed_fields_zero(const std::vector<uint8_t> &f, size_t header_size)
{
    static const int named[][2] = {{0x00, 4}, {0x04, 4}, {0x08, 4}, {0x0C, 4}, {0x10, 4}, {0x18, 4},
                                   {0x24, 4}, {0x28, 2}, {0x2A, 1}, {0x2C, 4}, {0x34, 4}, {0x70, 4}};
    for (size_t i = 0; i < header_size; i++) {
        bool in = false;
        for (const auto &n : named) in = in || (i >= (size_t)n[0] && i < (size_t)(n[0] + n[1]));
        if (!in && f[i] != 0) return false;
    }
    return true;
}

std::vector<VgmCommand> waits(const std::vector<VgmCommand> &c)
{
    std::vector<VgmCommand> w;
    for (const VgmCommand &x : c)
        if (x.op == 0x61) w.push_back(x);
    return w;
}

Program68k silent_program(void)
{
    Program68k p;
    p.stop_here();
    return p;
}

class Vgm : public SoundGame {
protected:
    void SetUp() override
    {
        SoundGame::SetUp();
        vgm_log_ops_bind();
    }
    void TearDown() override
    {
        if (vgm_log_active()) vgm_log_stop();
        vgm_log_io = {std::realloc, std::fwrite};
        SoundGame::TearDown();
    }
};

TEST_F(Vgm, SilentFramesWaitOneFrameOfSamplesEachAtTheGameRate)
{
    struct Case {
        const char *name;
        uint8_t region;  // core option: 1 USA, 2 Europe
        uint32_t samples, rate, sn_clock, ym2612_clock;
    };
    const Case cases[] = {{"ntsc", 1, 735, 60, 3579545, 7670453}, {"pal", 2, 882, 50, 3546893, 7600489}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core_config.region = c.region;
        open(md_image(silent_program()), "silent.bin");
        frames(2);
        ASSERT_EQ(vgm_log_start("silent.vgm"), 1);
        frames(60);
        vgm_log_stop();
        game_close();
        std::vector<uint8_t> f = read_file("silent.vgm");
        Header h = header(f);
        EXPECT_EQ(h.ident, "Vgm ");
        EXPECT_EQ(h.eof, f.size() - 4);
        EXPECT_EQ(h.version, 0x161u);
        EXPECT_EQ(h.sn_clock, c.sn_clock);
        EXPECT_EQ(h.ym2413_clock, 0u);
        EXPECT_EQ(h.total, 60 * c.samples);
        EXPECT_EQ(h.rate, c.rate);
        EXPECT_EQ(h.sn_feedback, 9);
        EXPECT_EQ(h.sn_width, 16);
        EXPECT_EQ(h.ym2612_clock, c.ym2612_clock);
        EXPECT_EQ(h.data_offset, 0x0Cu);
        EXPECT_TRUE(unnamed_fields_zero(f, 0x40));
        std::vector<VgmCommand> cmds = vgm_commands(f);
        ASSERT_FALSE(cmds.empty());
        EXPECT_EQ(cmds.back().op, 0x66);
        std::vector<VgmCommand> w = waits(cmds);
        ASSERT_EQ(w.size(), 60u);
        for (const VgmCommand &x : w) EXPECT_EQ(x.wait, c.samples);
        if (c.samples == 735) {
            const uint8_t one_frame[3] = {0x61, 0xDF, 0x02};
            EXPECT_NE(std::search(f.begin(), f.end(), one_frame, one_frame + 3), f.end());
        }
        // The end silences the chips: key off on every channel, then the PSG volumes.
        std::vector<uint8_t> tail(f.end() - 9, f.end());
        EXPECT_EQ(tail, (std::vector<uint8_t>{0x50, 0x9F, 0x50, 0xBF, 0x50, 0xDF, 0x50, 0xFF, 0x66}));
        ASSERT_FALSE(notices().empty());
        EXPECT_EQ(notices().back(), "Sound log saved");
    }
}

TEST_F(Vgm, TheLogStartsWithTheChipsStateAndTimesEveryWriteWithinOneSample)
{
    // The tone, then TL of S4 changing for ever: a stream of writes at known times.
    Program68k p;
    tone_setup(p, 0x43B, 4, 0xFE);
    size_t loop = p.here();
    p.fm(0, 0x4C, 0x02);
    p.delay(300);
    p.fm(0, 0x4C, 0x00);
    p.psg(0x91);
    p.delay(500);
    p.branch_to(loop);
    open(md_image(p), "tone.bin");
    frames(3);
    // Below the shadow: the master-clock time of every data write to S4's level.
    static std::vector<std::pair<int, uint32_t>> times;  // frame, time
    static void (*chip)(uint32_t, uint32_t, uint32_t);
    static int frame;
    static uint32_t address;
    times.clear();
    chip = fm_write;
    ASSERT_NE(chip, nullptr);
    frame = 0;
    fm_write = [](uint32_t t, uint32_t flags, uint32_t v) {
        if (!(flags & 1)) address = v | (flags & 2) << 7;
        else if (address == 0x4C) times.push_back({frame, t});
        chip(t, flags, v);
    };
    ASSERT_EQ(vgm_log_start("tone.vgm"), 1);
    ASSERT_EQ(vgm_log_start("again.vgm"), 0) << "a second start changes nothing";
    EXPECT_FALSE(exists("again.vgm"));
    for (frame = 0; frame < 20; frame++) frames(1);
    vgm_log_stop();
    std::vector<uint8_t> f = read_file("tone.vgm");
    std::vector<VgmCommand> cmds = vgm_commands(f);
    ASSERT_FALSE(cmds.empty());
    // The starting state holds the tone: channel 1's frequency and its key on.
    auto has = [&](uint8_t op, uint8_t a, uint8_t b) {
        for (const VgmCommand &c : cmds)
            if (c.op == op && c.a == a && c.b == b && c.position == 0) return true;
        return false;
    };
    EXPECT_TRUE(has(0x52, 0xA4, 0x24));
    EXPECT_TRUE(has(0x52, 0xA0, 0x3B));
    EXPECT_TRUE(has(0x52, 0x28, 0xF0));
    EXPECT_TRUE(has(0x50, 0x8E, 0));
    // Every data write after the start at its time's sample: the starting state's write of
    // the register comes first.
    std::vector<uint64_t> logged;
    for (const VgmCommand &c : cmds)
        if (c.op == 0x52 && c.a == 0x4C) logged.push_back(c.position);
    ASSERT_EQ(logged.size(), times.size() + 2) << "the start and the silence at the end";
    ASSERT_GT(times.size(), 40u);
    for (size_t i = 0; i < times.size(); i++) {
        const double exact = times[i].first * 735.0 + times[i].second * 735.0 / (262 * 3420);
        EXPECT_LE(std::abs((double)logged[i + 1] - exact), 1.0) << "write " << i;
    }
}

// A VGM player over fresh chips of the Mega Drive: each frame's writes at their sample's
// master-clock time, then the frame mixed as the machine mixes it.
std::vector<double> play(const std::vector<VgmCommand> &cmds, int rate)
{
    soundchips_init();
    soundchips_reset();
    EXPECT_EQ(core_audio_init(rate, 60.0), 0);
    const uint32_t frame_clocks = 262 * 3420;
    std::vector<double> out;
    std::vector<int16_t> mixed(2 * 4096);
    size_t i = 0;
    uint32_t fm_time = 0;
    for (uint64_t frame = 0;; frame++) {
        const uint64_t end = (frame + 1) * 735;
        for (; i < cmds.size() && cmds[i].position < end && cmds[i].op != 0x66; i++) {
            const VgmCommand &c = cmds[i];
            const uint32_t t = (uint32_t)((c.position - frame * 735) * frame_clocks / 735);
            if (c.op == 0x50) {
                sn76489_write(t, c.a);
            } else if (c.op == 0x52 || c.op == 0x53) {
                // The chip takes a write into its registers over one sample of its cycles.
                fm_time = fm_time > t ? fm_time : t;
                const uint32_t port = c.op == 0x53 ? 2 : 0;
                fm_write(fm_time, port, c.a);
                fm_write(fm_time + 84, port | 1, c.b);
                fm_time += 1100;
            }
        }
        if (i >= cmds.size() || cmds[i].op == 0x66) break;
        line_start_cycle = frame_clocks;
        fm_time = fm_time > frame_clocks ? fm_time - frame_clocks : 0;
        const int32_t n = core_audio_mix_frame(mixed.data(), 4096);
        for (int32_t j = 0; j < n; j++) out.push_back(mixed[2 * j]);
    }
    core_audio_free();
    return out;
}

TEST_F(Vgm, APlayerFeedingTheLogIntoFreshChipsHearsTheSameTones)
{
    Program68k p;
    tone_setup(p, 0x43B, 4, 0x1FC);  // 440 Hz on the FM chip, 220 Hz on the PSG
    p.stop_here();
    open(md_image(p), "duet.bin");
    const int rate = core_audio_state.sample_rate;
    ASSERT_EQ(vgm_log_start("duet.vgm"), 1);  // before the program's first write
    std::vector<double> recorded = listen(14);
    vgm_log_stop();
    game_close();
    std::vector<double> played = play(vgm_commands(read_file("duet.vgm")), rate);
    ASSERT_GE(played.size(), recorded.size() - 735);
    // The settled part of both: frames 6 to 12.
    const size_t from = (size_t)rate * 6 / 60, to = (size_t)rate * 12 / 60;
    std::vector<double> a(recorded.begin() + from, recorded.begin() + to);
    std::vector<double> b(played.begin() + from, played.begin() + to);
    for (const auto &band : {std::pair<double, double>{400, 480}, std::pair<double, double>{200, 240}}) {
        const double want = peak_frequency(a, rate, band.first, band.second);
        EXPECT_NEAR(peak_frequency(b, rate, band.first, band.second), want, want * 0.005);
    }
    EXPECT_NEAR(rms(b), rms(a), rms(a) * 0.05);
}

TEST_F(Vgm, AMasterSystemLogHasTheYm2413ClockAndItsCommands)
{
    core_config.ym2413_mode = 1;
    // ld a,$10; out ($F0),a; ld a,$5A; out ($F1),a; ld a,$9A; out ($7F),a; jr $
    open(sms_image({0xF3, 0x3E, 0x10, 0xD3, 0xF0, 0x3E, 0x5A, 0xD3, 0xF1, 0x3E, 0x9A, 0xD3, 0x7F, 0x18, 0xFE}),
         "fm.sms");
    ASSERT_EQ(vgm_log_start("fm.vgm"), 1);
    frames(3);
    vgm_log_stop();
    std::vector<uint8_t> f = read_file("fm.vgm");
    Header h = header(f);
    EXPECT_EQ(h.ym2413_clock, 3579545u);
    EXPECT_EQ(h.ym2612_clock, 0u);
    std::vector<VgmCommand> cmds = vgm_commands(f);
    bool fm_write_logged = false;
    for (const VgmCommand &c : cmds) {
        EXPECT_NE(c.op, 0x52);
        EXPECT_NE(c.op, 0x53);
        fm_write_logged = fm_write_logged || (c.op == 0x51 && c.a == 0x10 && c.b == 0x5A);
    }
    EXPECT_TRUE(fm_write_logged);
}

TEST_F(Vgm, WritesAtTheSameTimeHaveNoWaitBetweenThem)
{
    open(md_image(silent_program()), "same.bin");
    frames(1);
    ASSERT_EQ(vgm_log_start("same.vgm"), 1);
    const uint32_t t = 100000;
    soundchips_psg_write(t, 0x81);
    soundchips_psg_write(t, 0x02);
    soundchips_fm_write(t, 0, 0x40);
    soundchips_fm_write(t, 1, 0x11);
    soundchips_psg_write(t + 3420 * 10, 0x90);
    vgm_log_stop();
    std::vector<VgmCommand> cmds = vgm_commands(read_file("same.vgm"));
    std::vector<uint8_t> ops;
    size_t first = 0;
    for (size_t i = 0; i < cmds.size(); i++)
        if (cmds[i].op == 0x50 && cmds[i].a == 0x81 && cmds[i].position > 0) first = i;
    ASSERT_GT(first, 0u);
    EXPECT_EQ(cmds[first].position, (uint64_t)t * 735 / (262 * 3420));
    EXPECT_EQ(cmds[first + 1].op, 0x50);
    EXPECT_EQ(cmds[first + 2].op, 0x52);
    EXPECT_EQ(cmds[first + 2].a, 0x40);
    EXPECT_EQ(cmds[first + 3].op, 0x61);
}

TEST_F(Vgm, NothingStartsWithoutAGameOrWithoutAFile)
{
    EXPECT_EQ(vgm_log_start("none.vgm"), 0);
    EXPECT_FALSE(exists("none.vgm"));
    open(md_image(silent_program()), "game.bin");
    EXPECT_EQ(vgm_log_start("no/such/folder/x.vgm"), 0);
    EXPECT_FALSE(vgm_log_active());
}

// A command the buffer cannot take ends the log there; a failing final write deletes it.
int grow_calls, grow_fails_at;
void *failing_grow(void *block, size_t size)
{
    if (++grow_calls >= grow_fails_at) return nullptr;
    return std::realloc(block, size);
}
size_t failing_write(const void *, size_t, size_t, FILE *) { return 0; }

TEST_F(Vgm, ALogThatRunsOutOfMemoryKeepsAWholePrefixAndSaysSo)
{
    open(md_image(silent_program()), "cut.bin");
    grow_calls = 0;
    grow_fails_at = 2;  // the first buffer, and no more
    vgm_log_io.grow = failing_grow;
    ASSERT_EQ(vgm_log_start("cut.vgm"), 1);
    // 64 KiB of PSG bytes is more than the first buffer holds.
    for (int i = 0; i < 40000; i++) soundchips_psg_write((uint32_t)i * 20, (uint8_t)(0x80 | (i & 15)));
    frames(2);
    vgm_log_stop();
    std::vector<uint8_t> f = read_file("cut.vgm");
    ASSERT_LE(f.size(), 64u * 1024);
    std::vector<VgmCommand> cmds = vgm_commands(f);
    ASSERT_FALSE(cmds.empty()) << "the prefix reads as a whole stream";
    EXPECT_EQ(cmds.back().op, 0x66);
    uint64_t waited = 0;
    for (const VgmCommand &c : cmds) waited += c.wait;
    EXPECT_EQ(header(f).total, waited);
    EXPECT_EQ(header(f).eof, f.size() - 4);
    ASSERT_FALSE(notices().empty());
    EXPECT_NE(notices().back(), "Sound log saved");
    EXPECT_NE(notices().back().find("incomplete"), std::string::npos);
}

TEST_F(Vgm, AFinalWriteThatFailsDeletesTheFileAndSaysSo)
{
    open(md_image(silent_program()), "lost.bin");
    ASSERT_EQ(vgm_log_start("lost.vgm"), 1);
    frames(2);
    vgm_log_io.write = failing_write;
    vgm_log_stop();
    EXPECT_FALSE(exists("lost.vgm"));
    ASSERT_FALSE(notices().empty());
    EXPECT_NE(notices().back().find("Could not write"), std::string::npos);
}

// The 32X road, through a fake library.
Lib32xSoundLog installed;
int fake_has_export;
double fake_rate;
int fake_active(void) { return 1; }
double fake_frame_rate(void) { return fake_rate; }
int fake_set_log(Lib32xSoundLog log)
{
    if (!fake_has_export) return 0;
    installed = log;
    if (log) {  // the library replays its PWM state as it takes the callback
        log(3, 0, 0x105, 0);
        log(3, 1, 0x418, 0);
        log(3, 2, 0x20C, 0);
        log(3, 3, 0x20C, 0);
    }
    return 1;
}

// The fake library runs the game, with or without the sound-log export.
void fake_library(int has_export, double rate)
{
    lib32x_ops.active = fake_active;
    lib32x_ops.frame_rate = fake_frame_rate;
    lib32x_ops.set_sound_log = fake_set_log;
    fake_has_export = has_export;
    fake_rate = rate;
    installed = nullptr;
}

TEST_F(Vgm, A32xGameLogsThroughTheLibraryCallback)
{
    open(md_image(silent_program()), "mars.bin");
    fake_library(1, 50.0);
    ASSERT_EQ(vgm_log_start("mars.vgm"), 1);
    ASSERT_EQ(installed, vgm_log_32x_callback);
    for (int i = 0; i < 10; i++) installed(3, 2, 0x20C, i * 2000);  // the same level again and again
    installed(3, 3, 0x300, 30000);
    installed(3, 3, 0x300, 31000);
    installed(1, 0, 0x28, 32768);
    installed(1, 1, 0xF0, 32768);
    installed(2, 0, 0x9F, 40000);
    vgm_log_frame();
    vgm_log_stop();
    EXPECT_EQ(installed, nullptr) << "the callback is taken back";
    std::vector<uint8_t> f = read_file("mars.vgm");
    Header h = header(f);
    EXPECT_EQ(h.version, 0x171u);
    EXPECT_EQ(h.data_offset, 0x4Cu);
    EXPECT_EQ(h.pwm_clock, 22801467u);
    EXPECT_EQ(h.rate, 50u);
    EXPECT_EQ(h.total, 882u);
    EXPECT_TRUE(unnamed_fields_zero(f, 0x80));
    std::vector<VgmCommand> cmds = vgm_commands(f);
    std::vector<std::vector<int>> pwm;
    bool fm_logged = false;
    for (const VgmCommand &c : cmds) {
        if (c.op == 0xB2) pwm.push_back({c.a, c.b});
        fm_logged = fm_logged || (c.op == 0x52 && c.a == 0x28 && c.b == 0xF0 && c.position == 441);
    }
    const std::vector<std::vector<int>> expected = {
        {0x01, 0x05}, {0x14, 0x18}, {0x22, 0x0C}, {0x32, 0x0C}, {0x33, 0x00}};
    EXPECT_EQ(pwm, expected);
    EXPECT_TRUE(fm_logged);
}

TEST_F(Vgm, A32xLibraryWithoutTheExportLeavesNoFile)
{
    open(md_image(silent_program()), "old.bin");
    fake_library(0, 60.0);
    EXPECT_EQ(vgm_log_start("old.vgm"), 0);
    EXPECT_FALSE(exists("old.vgm"));
    EXPECT_FALSE(vgm_log_active());
}

}  // namespace
