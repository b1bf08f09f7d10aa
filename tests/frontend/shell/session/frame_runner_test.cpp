// The frame runner over a fake machine whose whole state is a frame counter: each
// frame draws a picture and a sound made from the counter, so what is shown tells
// which frame it came from.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "core/core.h"
#include "shell/frame_runner.h"
#include "ops/lib32x_ops.h"
#include "ops/audio_output_ops.h"
#include "ops/core_frame_ops.h"
#include "ops/movie_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "ops/platform_ops.h"
#include "ops/recorder_ops.h"
#include "ops/rewind_ops.h"
#include "ops/shell_ops.h"
#include "ops/vgm_log_ops.h"
#include "ops/video_ops.h"
#include "shell/runloop.h"

namespace frame_runner_test {

namespace {

// Runs runloop_run_frame against a fake core and records what comes out at the picture, sound,
// rewind and log hooks. The hooks are plain functions without a context argument, so they reach
// the current FakeMachine through the global pointer m, and they share one static pixel buffer.
// The fixture resets all hooks, installs the fakes and sets the globals the runner reads; a test
// then changes a setting or swaps one hook, runs frames and compares the records. Assigning
// FakeMachine{} to the fixture's object restarts the machine at frame 0 and empties the records,
// while the hooks stay installed.
struct FakeMachine {
    uint32_t t = 0;  // frames emulated since the start
    // Zero makes save() report failure by returning 0 bytes.
    int save_ok = 1;
    int fm = 100, psg = 100;
    std::vector<uint32_t> shown;   // CRC of each presented picture
    std::vector<int> shown_sound;  // first sample of each frame's sound as sent
    std::vector<std::string> log;
    int pushes = 0, presents = 0;
    // -1 means psg_configure has not been called; tests put -1 back to detect a new call.
    int psg_configured = -1;
    // Time in seconds as the runner sees it. It stands still unless run() or a test moves it.
    double clock = 0;
    int queued = 0;
};
FakeMachine *m;
uint16_t pixels[720 * 576];

// The CRC covers the whole buffer, so a frame that draws nothing gives the same value as the
// picture before it.
uint32_t picture_crc(void) { return (uint32_t)crc32(0, (const Bytef *)pixels, sizeof pixels); }

void run_frame(uint8_t, int skip)
{
    // The counter goes up before drawing, so the first frame draws with t = 1: pixel 0 becomes 31,
    // and 62 on the second frame. A skipped frame still advances the state but leaves the old
    // pixels in place.
    m->t++;
    if (!skip)
        for (int i = 0; i < 720 * 576; i += 97) pixels[i] = (uint16_t)(m->t * 31 + i);
}
int mix(int16_t *out, int capacity)
{
    // The count is in stereo pairs: 735 pairs fill 1470 samples, and a smaller capacity cuts the
    // frame.
    int n = 735 < capacity ? 735 : capacity;
    for (int i = 0; i < n * 2; i++) out[i] = (int16_t)m->t;
    return n;
}
int save(uint8_t *b, int size)
{
    // Both a forced failure and a buffer under four bytes return 0, which the runner has to take
    // as no state saved.
    if (!m->save_ok || size < 4) return 0;
    std::memcpy(b, &m->t, 4);
    return 4;
}
int load(const uint8_t *b, int size)
{
    // Accepts exactly the length save() returned. Passing the 64 from bound() instead would be
    // refused and leave the counter where it was.
    if (size != 4) return 0;
    std::memcpy(&m->t, b, 4);
    return 4;
}
void present(void)
{
    m->presents++;
    // Hashed at the moment of presenting, because the next frame draws into the same buffer.
    m->shown.push_back(picture_crc());
}
void push(const int16_t *, int) { m->pushes++; }
void log_line(const char *t) { m->log.push_back(t); }
void set_preamps(int fm, int psg)
{
    m->fm = fm;
    m->psg = psg;
}
void get_preamps(int *fm, int *psg)
{
    *fm = m->fm;
    *psg = m->psg;
}
void psg_configure(int p) { m->psg_configured = p; }
int queued(void) { return m->queued; }
// One sample is enough: mix() fills the whole frame with the counter, so s[0] tells which frame
// the sound came from.
void write(const int16_t *s, int) { m->shown_sound.push_back(s[0]); }
double now(void) { return m->clock; }
int bound(void) { return 64; }

class FrameRunner : public ::testing::Test {
protected:
    FakeMachine fm;
    AppSettings saved_settings;
    void SetUp() override
    {
        m = &fm;
        std::memset(pixels, 0, sizeof pixels);
        // This must come before the hooks are installed, since it would wipe them.
        shell_ops_reset_all();
        frame_runner_settings = FrameRunnerSettings{};
        CoreFrameOps &h = core_frame_ops;
        h.run_frame = run_frame;
        h.mix = mix;
        h.state_save = save;
        h.state_load = load;
        h.state_size_bound = bound;
        h.set_preamps = set_preamps;
        h.get_preamps = get_preamps;
        h.psg_configure = psg_configure;
        frame_bitmap.data = pixels;
        video_ops.present = present;
        rewind_ops.push = push;
        notice_ops.log_line = log_line;
        audio_output_ops.queued_blocks = queued;
        audio_output_ops.write = write;
        platform_ops.now = now;
        saved_settings = app_settings;
        app_settings.enabled = 1;
        // The queue limit that SoundIsDroppedWhenTheQueueIsFull relies on: 4 queued blocks drop
        // the sound, 3 let it through.
        app_settings.buffered_frames = 4;
        app_settings.cpu_speed = 2;
        app_settings.mute_unfocused = 0;
        runloop_skip_drawing = 0;
        runloop_intro_skip_frames = 0;
    }
    void TearDown() override
    {
        shell_ops_reset_all();
        frame_runner_settings = FrameRunnerSettings{};
        frame_bitmap.data = nullptr;
        app_settings = saved_settings;
    }
    // Advances the clock by a sixtieth of a second after each frame, which the frame cap needs.
    // Tests that call runloop_run_frame directly keep the time frozen.
    void run(int frames)
    {
        for (int i = 0; i < frames; i++) {
            runloop_run_frame(1, 1);
            fm.clock += 1.0 / 60;
        }
    }
};

TEST_F(FrameRunner, RunAheadShowsTheHiddenFrameAndKeepsTheRealState)
{
    // A plain run gives the picture and sound of every frame.
    run(12);
    // Twelve plain frames are enough for the comparison below, whose highest index is 7 + 2 = 9.
    std::vector<uint32_t> plain = fm.shown;
    std::vector<int> plain_sound = fm.shown_sound;
    for (int n = 1; n <= 2; n++) {
        fm = FakeMachine{};
        m = &fm;
        std::memset(pixels, 0, sizeof pixels);
        frame_runner_settings.run_ahead = n;
        for (int k = 1; k <= 8; k++) {
            runloop_run_frame(1, 1);
            // The next real frame starts from the real one's end.
            EXPECT_EQ(fm.t, (uint32_t)k) << "run-ahead " << n;
        }
        ASSERT_EQ(fm.shown.size(), 8u);
        for (int k = 0; k < 8; k++) {
            // Call k shows the picture n frames further on. With n = 2 the first call runs the
            // real frame 1 and the hidden frames 2 and 3, shows frame 3, which is plain[2], and
            // goes back to t = 1.
            EXPECT_EQ(fm.shown[k], plain[k + n]) << "run-ahead " << n << " frame " << k;
            EXPECT_EQ(fm.shown_sound[k], plain_sound[k + n]) << "run-ahead " << n << " frame " << k;
        }
    }
}

// Only the last frame ahead puts out its picture: the real frame and those between run
// with the picture unseen, as a core that then leaves the bitmap alone.
TEST_F(FrameRunner, RunAheadPutsOutOnlyTheLastFramesPicture)
{
    run(6);
    std::vector<uint32_t> plain = fm.shown;
    // Static because the hooks are function pointers, so the lambdas cannot capture locals.
    static int unseen;
    static std::string runs;  // one letter a frame run: u unseen, s seen
    core_frame_ops.picture_unseen = [](int on) { unseen = on; };
    core_frame_ops.run_frame = [](uint8_t, int skip) {
        runs += unseen ? 'u' : 's';
        m->t++;
        if (!skip && !unseen)
            for (int i = 0; i < 720 * 576; i += 97) pixels[i] = (uint16_t)(m->t * 31 + i);
    };
    for (int n = 1; n <= 2; n++) {
        fm = FakeMachine{};
        m = &fm;
        std::memset(pixels, 0, sizeof pixels);
        frame_runner_settings.run_ahead = n;
        unseen = 0;
        runs.clear();
        for (int k = 0; k < 4; k++) runloop_run_frame(1, 1);
        // One call with n = 1 gives "us": the real frame unseen, the frame ahead seen. With n = 2
        // it gives "uus". Four calls repeat that pattern four times.
        EXPECT_EQ(runs, n == 1 ? "usususus" : "uusuusuusuus");
        // The flag has to be off again between calls, or a later plain frame would draw nothing.
        EXPECT_EQ(unseen, 0);
        ASSERT_EQ(fm.shown.size(), 4u);
        for (int k = 0; k < 4; k++) EXPECT_EQ(fm.shown[k], plain[k + n]) << "run-ahead " << n << " frame " << k;
    }
}

TEST_F(FrameRunner, RunAheadOnlyInRegularPlayAtNormalSpeed)
{
    struct Case {
        int setting, regular, speed, intro, busy;
        // The number of frames ahead that runahead_frames should return. A setting of 3 gives 0
        // rather than being cut down to 2.
        int want;
    } cases[] = {
        {1, 1, 100, 0, 0, 1}, {2, 1, 100, 0, 0, 2}, {3, 1, 100, 0, 0, 0},
        {0, 1, 100, 0, 0, 0}, {2, 0, 100, 0, 0, 0},                         // fast forward or frame advance
        {2, 1, 200, 0, 0, 0}, {2, 1, 50, 0, 0, 0},  {2, 1, 100, 30, 0, 0},  // the intro skip runs
        {2, 1, 100, 0, 1, 0},                                               // a recording
        {2, 1, 100, 0, 2, 0},                                               // a VGM log
        {2, 1, 100, 0, 3, 0},                                               // an input movie
        {2, 1, 100, 0, 4, 0},                                               // netplay
    };
    // Picks which one of the four activities reports itself active; 0 means none does.
    static int busy;
    recorder_ops.active = [] { return (int)(busy == 1); };
    vgm_log_ops.active = [] { return (int)(busy == 2); };
    movie_ops.active = [] { return (int)(busy == 3); };
    netplay_ops.active = [] { return (int)(busy == 4); };
    for (const Case &c : cases) {
        frame_runner_settings.run_ahead = c.setting;
        game_speed = c.speed;
        busy = c.busy;
        runloop_intro_skip_frames = c.intro;
        EXPECT_EQ(runahead_frames(c.regular), c.want) << c.setting << " " << c.regular << " " << c.speed;
    }
    runloop_intro_skip_frames = 0;
    // The fixture does not set game_speed, so the 50 or 200 of a case must not leak into other
    // tests.
    game_speed = 100;
}

TEST_F(FrameRunner, AFailedStateSaveSwitchesRunAheadOffAndStillShowsTheFrame)
{
    frame_runner_settings.run_ahead = 2;
    fm.save_ok = 0;
    runloop_run_frame(1, 1);
    EXPECT_EQ(frame_runner_settings.run_ahead, 0);
    ASSERT_EQ(fm.log.size(), 1u);
    EXPECT_EQ(fm.log[0], "Run-Ahead: the state could not be saved, it is switched off");
    // A hidden frame run without a saved state could not be undone and would have left the counter
    // at 2 or 3.
    EXPECT_EQ(fm.t, 1u);
    EXPECT_EQ(fm.presents, 1);
    ASSERT_EQ(fm.shown_sound.size(), 1u);
    EXPECT_EQ(fm.shown_sound[0], 1);  // the real frame's sound
    runloop_run_frame(1, 1);
    EXPECT_EQ(fm.t, 2u);  // plain from now on
}

TEST_F(FrameRunner, ASkippedFrameIsNeitherPresentedNorPushedToRewind)
{
    runloop_skip_drawing = 1;
    runloop_run_frame(1, 1);
    runloop_skip_drawing = 0;
    EXPECT_EQ(fm.presents, 0);
    EXPECT_EQ(fm.pushes, 0);
    EXPECT_EQ(fm.shown_sound.size(), 1u);  // the sound still goes out
    runloop_run_frame(1, 1);
    EXPECT_EQ(fm.presents, 1);
    EXPECT_EQ(fm.pushes, 1);
}

TEST_F(FrameRunner, FrameCapPresentsEverySecondFrameAt30)
{
    frame_runner_settings.frame_cap = 1;
    fm.clock = 1000;  // the counter only moves forward
    run(60);
    // Sixty frames cover one second of the fake clock, so a cap of 30 a second presents half of
    // them.
    EXPECT_EQ(fm.presents, 30);
    frame_runner_settings.frame_cap = 4;  // 60 a second: every frame
    fm.presents = 0;
    run(60);
    EXPECT_EQ(fm.presents, 60);
}

TEST_F(FrameRunner, MutesAreUndoneAfterTheFrame)
{
    static int seen_fm, seen_psg;
    // Notes the preamps as they stand during the mix, the only moment the mute is in force, then
    // mixes as usual.
    core_frame_ops.mix = [](int16_t *out, int cap) {
        seen_fm = m->fm;
        seen_psg = m->psg;
        return mix(out, cap);
    };
    frame_runner_settings.mute_fm = 1;
    frame_runner_settings.mute_psg = 1;
    runloop_run_frame(1, 1);
    EXPECT_EQ(seen_fm, 0);
    EXPECT_EQ(seen_psg, 0);
    EXPECT_EQ(fm.fm, 100);  // back after the mix
    EXPECT_EQ(fm.psg, 100);
    EXPECT_EQ(fm.psg_configured, 0);
    frame_runner_settings.mute_psg = 0;
    fm.psg_configured = -1;
    runloop_run_frame(1, 1);
    // Muting configured the PSG with 0, so the first unmuted frame has to configure it with the
    // real preamp once. The frame after that must not do it again, hence the -1 below.
    EXPECT_EQ(fm.psg_configured, 100);  // the first frame after un-muting
    fm.psg_configured = -1;
    runloop_run_frame(1, 1);
    EXPECT_EQ(fm.psg_configured, -1);
    frame_runner_settings.mute_fm = 0;
}

TEST_F(FrameRunner, SoundIsDroppedWhenTheQueueIsFull)
{
    fm.queued = 4;
    runloop_run_frame(1, 1);
    EXPECT_TRUE(fm.shown_sound.empty());
    fm.queued = 3;
    runloop_run_frame(1, 1);
    EXPECT_EQ(fm.shown_sound.size(), 1u);
}

// A 32X frame's sound: the equaliser (all gains 0 gives silence) and the mono fold.
int16_t library_sound[4] = {100, 50, -3, 0};
// Delivers two stereo pairs, (100, 50) and (-3, 0); capacity is counted in pairs too.
int library_frame(int16_t *out, int capacity)
{
    if (capacity < 2) return 0;
    std::memcpy(out, library_sound, sizeof library_sound);
    return 2;
}
int library_on(void) { return 1; }
int library_rate(void) { return 44100; }

TEST_F(FrameRunner, The32xSoundPassesTheEqualiserAndTheMonoFold)
{
    // The fixture does not restore core_config, so this test does it itself at the end.
    CoreConfig saved = core_config;
    lib32x_ops.active = library_on;
    lib32x_ops.run_frame = library_frame;
    lib32x_ops.sample_rate = library_rate;
    core_config.low_pass_filter = 0;
    core_config.mono = 1;
    run(1);
    int frames = 0;
    const int16_t *out = frame_runner_sound(&frames);
    ASSERT_EQ(frames, 2);
    // Each pair becomes its average on both sides: (100 + 50) / 2 = 75, and (-3 + 0) / 2 = -1.5 is
    // cut toward zero to -1.
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{75, 75, -1, -1}));
    core_config.mono = 0;
    core_config.low_pass_filter = 2;
    core_config.eq_low_freq = 880, core_config.eq_high_freq = 5000;
    core_config.eq_low_gain = core_config.eq_mid_gain = core_config.eq_high_gain = 0;
    run(1);
    // The pointer is fetched again after the second run rather than reusing the earlier one.
    out = frame_runner_sound(&frames);
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{0, 0, 0, 0}));
    core_config = saved;
}

TEST_F(FrameRunner, FramesAreCounted)
{
    // The counters are globals that other tests have already advanced, so only the difference is
    // checked.
    uint64_t before = frames_total;
    uint32_t second = frames_this_second;
    run(5);
    EXPECT_EQ(frames_total, before + 5);
    EXPECT_EQ(frames_this_second, second + 5);
}

}  // namespace

}  // namespace frame_runner_test
