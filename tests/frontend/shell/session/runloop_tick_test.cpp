// Whole ticks of the run loop over a fake clock, a fake sound queue and a counting
// frame runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app_settings.h"
#include "shell/frame_runner.h"
#include "shell/game_session.h"
#include "core/core.h"
#include "ops/audio_output_ops.h"
#include "ops/battery_ops.h"
#include "ops/core_frame_ops.h"
#include "ops/input_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "ops/platform_ops.h"
#include "ops/rewind_ops.h"
#include "ops/shell_ops.h"
#include "ops/state_slot_ops.h"
#include "ops/video_ops.h"
#include "ops/window_ops.h"
#include "shell/runloop.h"

namespace runloop_tick_test {

namespace {

// Every group absent, a running game and the settings the run loop reads at their
// plain values (two buffered frames, fast forward index 2); the old settings come back.
class RunLoopFixture : public ::testing::Test {
protected:
    // The whole struct is kept, so a test may change any setting without putting it back.
    AppSettings saved_settings;
    void SetUp() override
    {
        shell_ops_reset_all();
        saved_settings = app_settings;
        app_settings = AppSettings{};
        app_settings.buffered_frames = 2;
        app_settings.fast_forward_index = 2;
        game_running = 1;
        game_paused = 0;
        input_state.pad[0] = 0;
    }
    void TearDown() override
    {
        // The hooks reach the test's data through global pointers to fixture members. They are
        // taken out here, before the fixture is destroyed, so none can be called on dead data.
        shell_ops_reset_all();
        app_settings = saved_settings;
        game_running = 0;
        game_paused = 0;
        input_state.pad[0] = 0;
    }
};

// What the hooks read (clock in seconds, queued blocks, keys) and what they record (frames,
// presents, waits, notices). Tests set the first kind between ticks and check the second.
struct World {
    double clock = 100.0;
    int queued = 0;
    int ff = 0;
    int advance = 0;
    int frames = 0, presents = 0;
    std::vector<double> waits;
    std::vector<std::string> notices;
};
// The ops groups hold plain function pointers, whose lambdas can't capture, so the hooks find the
// running test's World through this global. SetUp points it at the fixture's member.
World *w;

// Only counts, so a tick's frames are the number of times the loop called run_frame.
void frame(uint8_t, int) { w->frames++; }
void present(void) { w->presents++; }

class Tick : public RunLoopFixture {
protected:
    World world;
    void SetUp() override
    {
        // Has to come first: it resets the ops groups and the settings, and would wipe out
        // anything set before it.
        RunLoopFixture::SetUp();
        w = &world;
        core_frame_ops.run_frame = frame;
        video_ops.present = present;
        platform_ops.now = [] { return w->clock; };
        // A wait is noted but doesn't move the clock. Time passes only when a test adds to
        // world.clock, so the results don't depend on the machine.
        platform_ops.wait = [](double s, int) { w->waits.push_back(s); };
        audio_output_ops.queued_blocks = [] { return w->queued; };
        input_ops.fast_forward_held = [] { return w->ff; };
        input_ops.frame_advance_pressed = [] { return w->advance; };
        notice_ops.notify = [](const char *t) { w->notices.push_back(t); };
        app_settings.enabled = 1;
        // Replaces the base fixture's 2. The queue counts as short below three blocks, which the
        // tests below rely on.
        app_settings.buffered_frames = 3;
        // A deadline of 0 means none is set; the next tick paced by the clock starts one from the
        // current time.
        pacing_deadline = 0;
        runloop_pacing = PacingState{};
        runloop_intro_skip_frames = 0;
        game_speed = 100;
    }
    void TearDown() override
    {
        RunLoopFixture::TearDown();
        // game_speed is not part of app_settings, so the base fixture doesn't put it back.
        game_speed = 100;
    }
};

TEST_F(Tick, SoundPacedFrameRunsExactlyWhileTheQueueIsShort)
{
    for (int q = 0; q <= 5; q++) {
        world.queued = q;
        world.frames = 0;
        // Cleared on every pass, so that a size of 1 below means one wait in this tick.
        world.waits.clear();
        runloop_tick();
        // With three buffered frames, depths 0 to 2 run one frame; from 3 on the tick runs none
        // and waits 1 ms.
        EXPECT_EQ(world.frames, q < 3 ? 1 : 0) << q;
        if (q >= 3) {
            ASSERT_EQ(world.waits.size(), 1u);
            EXPECT_DOUBLE_EQ(world.waits[0], 0.001);
        }
    }
}

TEST_F(Tick, CounterPacingCatchesUpShortStallsButNotLongOnes)
{
    // With the sound off the clock sets the pace instead of the queue.
    app_settings.enabled = 0;
    runloop_tick();  // starts the deadline
    ASSERT_EQ(world.frames, 1);
    // 0.3 s later: the missed frames run one per tick without waiting.
    world.clock += 0.3;
    // At about 60 frames a second 0.3 s holds 18 frames, and the bounds leave one either way for
    // rounding. Thirty ticks are more than that, so the rest must run nothing.
    world.frames = 0;
    for (int i = 0; i < 30; i++) runloop_tick();
    EXPECT_GE(world.frames, 17);
    EXPECT_LE(world.frames, 19);
    // 2 s later: one frame, then the loop waits for the next deadline.
    world.clock += 2.0;
    // About 120 frames were missed. If they were caught up, each of the 30 ticks would run one; a
    // single frame shows that the deadline was started anew.
    world.frames = 0;
    for (int i = 0; i < 30; i++) runloop_tick();
    EXPECT_EQ(world.frames, 1);
}

// The log says what sets the pace and the frames a second it gives, once for each
// change: a device opened at another rate than the game's sound would run the game
// faster or slower, which the line shows.
TEST_F(Tick, ThePaceIsLoggedOnceForEachSourceAndRate)
{
    // Static so that the lambdas can use them without a capture. Statics outlive the test body, so
    // they are set again at its start.
    static std::vector<std::string> lines;
    static int device_rate;
    lines.clear();
    device_rate = 44100;
    notice_ops.log_line = [](const char *t) {
        // Other log lines are dropped, as they would upset the counts below.
        if (std::string(t).compare(0, 8, "Pacing: ") == 0) lines.push_back(t);
    };
    core_frame_ops.frame_rate = [] { return 60.0; };
    core_frame_ops.sample_rate = [] { return 44100; };
    audio_output_ops.rate = [] { return device_rate; };
    runloop_session_start();
    // The order of the rows matters, since a line is logged only when the pace differs from the
    // row before. The rate is 60 x 48000 / 44100 = 65.306 for the faster device, and half speed
    // doubles the 16.667 ms frame to 33.333. The last row turns the sound on but keeps the pace,
    // so it expects no line.
    struct Case {
        int sound, device, speed;
        const char *line;  // logged at the first tick, none after
    } cases[] = {
        {1, 44100, 100,
         "Pacing: by the sound queue of 3 blocks, the device at 44100 Hz for sound made at 44100 Hz: "
         "60.000 frames a second"},
        {1, 48000, 100,
         "Pacing: by the sound queue of 3 blocks, the device at 48000 Hz for sound made at 44100 Hz: "
         "65.306 frames a second"},
        {0, 48000, 100, "Pacing: by the clock, a frame every 16.667 ms: 60.000 frames a second"},
        {0, 48000, 50, "Pacing: by the clock, a frame every 33.333 ms: 30.000 frames a second"},
        {1, 48000, 50, nullptr},  // at another speed the clock paces still
    };
    for (const Case &c : cases) {
        app_settings.enabled = c.sound;
        device_rate = c.device;
        game_speed = c.speed;
        lines.clear();
        for (int i = 0; i < 5; i++) {
            runloop_tick();
            // Longer than a frame even at half speed (33.3 ms), so a clock-paced case has a frame
            // due at each tick.
            world.clock += 0.05;
        }
        ASSERT_EQ(lines.size(), c.line ? 1u : 0u) << c.sound << " " << c.device << " " << c.speed;
        if (c.line) EXPECT_EQ(lines[0], c.line);
    }
    // A new game says it again.
    lines.clear();
    // Sound, device and speed are unchanged since the last case, so only the new session can bring
    // the line again.
    runloop_session_start();
    runloop_tick();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Pacing: by the clock, a frame every 33.333 ms: 30.000 frames a second");
}

TEST_F(Tick, FastForwardRunsTheRatioAndPresentsOnlyTheLast)
{
    // The index picks the ratio: 0 gives 2 frames a tick, 4 gives 8 and 6 gives 16. Index 9 gives
    // 4, not something larger.
    struct Case {
        int index, frames;
    } cases[] = {{0, 2}, {4, 8}, {6, 16}, {9, 4}};
    world.ff = 1;
    for (const Case &c : cases) {
        app_settings.fast_forward_index = c.index;
        world.frames = world.presents = 0;
        runloop_tick();
        EXPECT_EQ(world.frames, c.frames) << c.index;
        EXPECT_EQ(world.presents, 1) << c.index;
    }
    // Four ticks ran with the key held, yet there is one notice: it is given when fast forward
    // starts, not at each tick.
    ASSERT_EQ(world.notices.size(), 1u);
    EXPECT_EQ(world.notices[0], "Fast forward");
    world.ff = 0;
    runloop_tick();
    EXPECT_EQ(world.notices.back(), "Normal speed");
}

TEST_F(Tick, IntroSkipRunsAsFastForwardUntilAButton)
{
    // The fast forward key is not held, so the frames beyond one come from this count alone. Index
    // 4 runs 8 frames a tick, which leaves 100 - 8 = 92.
    runloop_intro_skip_frames = 100;
    app_settings.fast_forward_index = 4;
    runloop_tick();
    EXPECT_EQ(world.frames, 8);
    EXPECT_EQ(runloop_intro_skip_frames, 92);
    // A pressed button ends the skip at once: the count drops to 0 and not to 84, as another tick
    // of 8 frames would leave it.
    input_state.pad[0] = 0x0010;
    runloop_tick();
    EXPECT_EQ(runloop_intro_skip_frames, 0);
}

// A full queue whose device stopped finishing buffers: flushed first, then reopened;
// a reopen that fails is told in the status bar, not only in the log.
TEST_F(Tick, StalledDeviceIsFlushedThenReopenedAndAFailureIsShown)
{
    static int flushes, reopens;
    static std::vector<std::string> lines, status;
    flushes = reopens = 0;
    lines.clear();
    status.clear();
    // Stalled at every tick, so each tick goes one step further: the first flushes, the second
    // reopens.
    audio_output_ops.device_stalled = [] { return 1; };
    audio_output_ops.flush = [] { flushes++; };
    // Returning 0 reports that the device could not be opened, which is what brings the status bar
    // message.
    audio_output_ops.reopen = [] {
        reopens++;
        return 0;
    };
    notice_ops.log_line = [](const char *t) { lines.push_back(t); };
    notice_ops.status_message = [](const char *t) { status.push_back(t); };
    // Three blocks fill the queue, so no frame is due and the loop would wait forever for a device
    // that takes none.
    world.queued = 3;
    runloop_tick();
    runloop_tick();
    EXPECT_EQ(world.frames, 0);
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(reopens, 1);
    // At least two, since the failed reopen may add a line of its own after the two steps.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Sound: the device stopped finishing buffers, recovering (step 1)");
    EXPECT_EQ(lines[1], "Sound: the device stopped finishing buffers, recovering (step 2)");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], "The sound device is not responding; running without it for now");
}

TEST_F(Tick, PausedGameRunsOnlyAFrameAdvance)
{
    game_paused = 1;
    // The queue is empty, so a frame would run here if the game were not paused. The tick waits 16
    // ms instead, longer than the 1 ms of a full queue.
    runloop_tick();
    EXPECT_EQ(world.frames, 0);
    ASSERT_EQ(world.waits.size(), 1u);
    EXPECT_DOUBLE_EQ(world.waits[0], 0.016);
    world.advance = 1;
    runloop_tick();
    EXPECT_EQ(world.frames, 1);
    // The single frame has to be presented too, or the picture would not follow the advance.
    EXPECT_EQ(world.presents, 1);
}

}  // namespace

namespace {

struct Parts {
    std::vector<std::pair<int, std::string>> writes;
    // Starts at -1, which the loop's 0 or 1 replaces, so a hook that was never called can't pass
    // for either answer.
    int vsync = -1;
    int lost = 0, queued = 0;
};
Parts *p;

// These tests call the loop's parts directly and run no tick, so neither a clock nor a frame
// runner is set up.
class RunLoopParts : public RunLoopFixture {
protected:
    Parts parts;
    void SetUp() override
    {
        RunLoopFixture::SetUp();
        p = &parts;
        window_ops.status_part = [](int part, const char *t) { p->writes.push_back({part, t}); };
        video_ops.vsync_allowed = [](int a) { p->vsync = a; };
        audio_output_ops.device_lost = [] { return p->lost; };
        audio_output_ops.queued_blocks = [] { return p->queued; };
        // The speed is the frames shown against this rate, rounded: 60 / 59.92 gives 100% and 30 /
        // 59.92 gives 50%.
        core_frame_ops.frame_rate = [] { return 59.92; };
        app_settings.enabled = 1;
    }
};

TEST_F(RunLoopParts, FpsAndSpeedPartsAreWrittenOnlyWhenTheyChange)
{
    status_bar_show_fps(60);
    status_bar_show_fps(60);
    // Two writes for two calls: the first wrote parts 2 and 3, the second found both texts
    // unchanged.
    ASSERT_EQ(parts.writes.size(), 2u);
    EXPECT_EQ(parts.writes[0], (std::pair<int, std::string>{2, "60 FPS"}));
    EXPECT_EQ(parts.writes[1], (std::pair<int, std::string>{3, "100%"}));
    parts.writes.clear();
    status_bar_show_fps(30);
    ASSERT_EQ(parts.writes.size(), 2u);
    EXPECT_EQ(parts.writes[1].second, "50%");
    parts.writes.clear();
    // The rate stays 30, so it is the pause alone that changes both texts.
    game_paused = 1;
    status_bar_show_fps(30);
    ASSERT_EQ(parts.writes.size(), 2u);
    EXPECT_EQ(parts.writes[0].second, "Paused");
    EXPECT_EQ(parts.writes[1].second, "");
    parts.writes.clear();
    game_running = 0;
    status_bar_show_fps(0);
    // Only part 2 is written. The speed part has been empty since the pause, so clearing it again
    // is no change.
    ASSERT_EQ(parts.writes.size(), 1u);
    EXPECT_EQ(parts.writes[0], (std::pair<int, std::string>{2, ""}));
}

TEST_F(RunLoopParts, VsyncWaitsOnlyWithRoomInTheQueueOrWhenOnTime)
{
    // With sound, the queue decides: two blocks are needed, or one with alt timing. With the sound
    // off or the device lost, the lateness decides instead, allowing 0.1 and 0.2 but not 0.7; the
    // queue is then ignored, as the rows with 5 and 0 blocks show.
    struct Case {
        int sound, lost, alt, queued;
        double lateness;
        int allowed;
    } cases[] = {
        {1, 0, 0, 1, 0, 0},   {1, 0, 0, 2, 0, 1},   {1, 0, 1, 1, 0, 1},   {1, 0, 1, 0, 0, 0},
        {0, 0, 0, 5, 0.2, 1}, {0, 0, 0, 5, 0.7, 0}, {1, 1, 0, 5, 0.7, 0}, {1, 1, 0, 0, 0.1, 1},
    };
    for (const Case &c : cases) {
        app_settings.enabled = c.sound;
        parts.lost = c.lost;
        app_settings.alt_timing = c.alt;
        parts.queued = c.queued;
        runloop_pacing.lateness = c.lateness;
        runloop_update_vsync_allowed();
        EXPECT_EQ(parts.vsync, c.allowed) << c.sound << c.lost << c.alt << c.queued << " " << c.lateness;
    }
    // runloop_pacing is global and this fixture doesn't reset it, so the last row's value would
    // stay for later tests.
    runloop_pacing.lateness = 0;
}

TEST_F(RunLoopParts, PulledControllerPausesOnlyWhenAllowed)
{
    static int netplay;
    static std::vector<std::string> log, notes;
    netplay_ops.active = [] { return netplay; };
    notice_ops.log_line = [](const char *t) { log.push_back(t); };
    notice_ops.notify = [](const char *t) { notes.push_back(t); };
    // Only the first row pauses. Each of the others breaks one condition: the setting is off, no
    // game runs, it is paused already, or netplay is on.
    struct Case {
        int setting, running, paused, netplay, pauses;
    } cases[] = {{1, 1, 0, 0, 1}, {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 0, 1, 0}};
    for (const Case &c : cases) {
        app_settings.pause_on_pad_disconnect = c.setting;
        game_running = c.running;
        game_paused = c.paused;
        netplay = c.netplay;
        // A case that pauses leaves the flag set, so it is cleared before the next.
        pad_disconnect_paused = 0;
        log.clear();
        notes.clear();
        // Any value but 0 will do: it lets the check below see that the pause clears the deadline.
        pacing_deadline = 5.0;
        pad_disconnect_pause("Pad X");
        // The log line comes in every case, also where the game isn't paused; only the notice
        // depends on the pause.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], "Player 1's controller went away: Pad X");
        EXPECT_EQ(game_paused, c.pauses ? 1 : c.paused);  // left as it was unless it pauses
        EXPECT_EQ(pad_disconnect_paused, c.pauses);
        EXPECT_EQ(notes.size(), (size_t)c.pauses);
        if (c.pauses) {
            EXPECT_EQ(notes[0], "Paused: Player 1's controller was disconnected (Pad X)");
            // With no deadline left, the clock pacing starts anew after the pause and doesn't try
            // to catch up the time spent in it.
            EXPECT_EQ(pacing_deadline, 0.0);
        }
    }
    // The flag is global and not part of what the fixture resets.
    pad_disconnect_paused = 0;
}

}  // namespace

namespace {

// result is what the backup write returns: 1 for saved, 0 for failed and -1 for nothing to save.
// ms is the tick clock in milliseconds, apart from the clock in seconds used for pacing.
struct Jobs {
    uint32_t ms = 0;
    int blocked = 0, netplay = 0, result = 1, writes = 0;
    std::vector<std::string> log, boxes;
};
Jobs *j;

class RunLoopJobs : public RunLoopFixture {
protected:
    Jobs jobs;
    void SetUp() override
    {
        RunLoopFixture::SetUp();
        j = &jobs;
        platform_ops.tick_ms = [] { return j->ms; };
        netplay_ops.active = [] { return j->netplay; };
        app_settings.state_backup = 1;
        battery_ops.saving_suspended = [] { return j->blocked; };
        state_slot_ops.backup_write = [] {
            j->writes++;
            return j->result;
        };
        // The jobs' lines; the line of the pace chosen is not theirs.
        notice_ops.log_line = [](const char *t) {
            if (std::string(t).compare(0, 8, "Pacing: ") != 0) j->log.push_back(t);
        };
        platform_ops.message_box = [](const char *t, int) {
            j->boxes.push_back(t);
            return 0;
        };
        audio_output_ops.queued_blocks = [] { return 99; };  // never a frame: the jobs alone
        app_settings.enabled = 1;
        // Comes after the hooks, because the start of the session reads the time through tick_ms.
        runloop_session_start();  // the backup timer starts at 0
    }
    void tick_at(uint32_t ms)
    {
        jobs.ms = ms;
        runloop_tick();
    }
};

TEST_F(RunLoopJobs, BackupEveryIntervalAndItsLogLines)
{
    // Setting 1 is an interval of 60000 ms, and the backup is due when it has fully passed: not at
    // 59999, but at 60000.
    tick_at(59999);
    EXPECT_EQ(jobs.writes, 0);
    tick_at(60000);
    EXPECT_EQ(jobs.writes, 1);
    ASSERT_EQ(jobs.log.size(), 1u);
    EXPECT_EQ(jobs.log[0], "Backup state saved");
    jobs.result = 0;
    tick_at(120000);
    EXPECT_EQ(jobs.log.back(), "Backup state could not be written");
    jobs.result = -1;  // nothing to save: no line
    tick_at(180000);
    EXPECT_EQ(jobs.writes, 3);
    // The third write was tried but logged nothing, so the lines stay at two.
    EXPECT_EQ(jobs.log.size(), 2u);
}

TEST_F(RunLoopJobs, PausedOrBlockedRestartsTheBackupTimer)
{
    app_settings.state_backup = 3;  // five minutes
    tick_at(200000);
    game_paused = 1;
    tick_at(299000);  // the timer restarts here
    game_paused = 0;
    // Without the pause the backup would have been due at 300000. None is written here because the
    // timer now counts from 299000, which puts the next at 299000 + 300000 = 599000.
    tick_at(310000);
    EXPECT_EQ(jobs.writes, 0);
    tick_at(598999);
    EXPECT_EQ(jobs.writes, 0);
    tick_at(599000);
    EXPECT_EQ(jobs.writes, 1);
    app_settings.state_backup = 0;
    // More than an hour after the last write, so a setting of 0 turns the backup off and doesn't
    // just lengthen the interval.
    tick_at(5000000);
    EXPECT_EQ(jobs.writes, 1);
}

TEST_F(RunLoopJobs, QueuedBoxShowsItsFirst299Characters)
{
    std::string text(400, 'n');
    runloop_show_box_next_tick(text.c_str());
    // Set so the check below can see it cleared: a message box holds the loop up, and that time
    // must not be caught up afterwards.
    pacing_deadline = 3.0;
    tick_at(10);
    ASSERT_EQ(jobs.boxes.size(), 1u);
    EXPECT_EQ(jobs.boxes[0], std::string(299, 'n'));
    EXPECT_EQ(pacing_deadline, 0.0);
    tick_at(20);
    // The text is shown once; a later tick doesn't open the box again.
    EXPECT_EQ(jobs.boxes.size(), 1u);
}

}  // namespace

namespace {

// stored is how many states are left to step back to. pop_times keeps the clock at each step,
// which lets a test check the rhythm and not only the number.
struct Rewind {
    double clock = 50.0;
    int stored = 100, pops = 0, held = 1;
    std::vector<double> pop_times;
    std::vector<std::string> notes;
};
Rewind *rw;

class RunLoopRewind : public RunLoopFixture {
protected:
    Rewind r;
    void SetUp() override
    {
        RunLoopFixture::SetUp();
        rw = &r;
        platform_ops.now = [] { return rw->clock; };
        // Paused unless a test says otherwise, as the paused and the running game step back at
        // different rates.
        game_paused = 1;
        app_settings.rewind_enabled = 1;
        input_ops.rewind_held = [] { return rw->held; };
        rewind_ops.pop = [] {
            // With nothing left it returns 0 and records no step, which is how the loop learns
            // that the limit is reached.
            if (rw->stored == 0) return 0;
            rw->stored--;
            rw->pops++;
            rw->pop_times.push_back(rw->clock);
            return 1;
        };
        rewind_ops.count = [] { return rw->stored; };
        notice_ops.notify = [](const char *t) { rw->notes.push_back(t); };
        r.held = 0;
        runloop_tick();  // the key starts released
        // Held only after a tick with the key up, so the test's own first tick sees it go down.
        r.held = 1;
    }
};

TEST_F(RunLoopRewind, HeldOnAPausedGameStepsAtOnceThenAfter04ThenEvery006)
{
    for (int ms = 0; ms <= 600; ms += 5) {
        // Worked out from ms each time and not added up, so rounding errors don't grow over the
        // 121 ticks.
        r.clock = 50.0 + ms / 1000.0;
        runloop_tick();
    }
    // At 0, 0.4, 0.46, 0.52, 0.58 s.
    ASSERT_EQ(r.pop_times.size(), 5u);
    double want[] = {0.0, 0.4, 0.46, 0.52, 0.58};
    // Ticks are 5 ms apart, so a step may come up to one tick late; 0.006 allows that and a little
    // rounding.
    for (int i = 0; i < 5; i++) EXPECT_NEAR(r.pop_times[i] - 50.0, want[i], 0.006) << i;
}

TEST_F(RunLoopRewind, RunningStepsFollowTheRewindSpeed)
{
    game_paused = 0;
    struct Case {
        // Speeds 0 to 3 double from 30 to 240 steps a second. Speed 7 is none of these and gives
        // 60, the same as speed 1.
        int speed, pops_per_second;
    } cases[] = {{0, 30}, {1, 60}, {2, 120}, {3, 240}, {7, 60}};
    for (const Case &c : cases) {
        app_settings.rewind_speed = c.speed;
        // Far more than the 240 steps the fastest case can take, so the limit never ends a case
        // early.
        r.stored = 100000;
        r.pops = 0;
        // One tick with the key released ends the last case's hold, so each case begins with a new
        // press.
        r.held = 0;
        runloop_tick();
        r.held = 1;
        r.clock += 10;  // a fresh deadline
        double start = r.clock;
        // The clock is the sum of 2000 small additions; the 1e-9 keeps their rounding from adding
        // one more tick.
        while (r.clock < start + 1.0 - 1e-9) {
            runloop_tick();
            r.clock += 0.0005;
        }
        // The tolerance is a whole-number division plus one: 2 steps for 30 a second, 3 for 60 and
        // 9 for 240.
        EXPECT_NEAR(r.pops, c.pops_per_second, c.pops_per_second / 30 + 1) << c.speed;
    }
}

TEST_F(RunLoopRewind, TheLimitIsToldOnce)
{
    // The first step takes the only state. The key stays down for a second, so several more steps
    // fall due and find nothing, yet the notice must come once.
    r.stored = 1;
    for (int ms = 0; ms <= 1000; ms += 10) {
        r.clock = 50.0 + ms / 1000.0;
        runloop_tick();
    }
    EXPECT_EQ(r.pops, 1);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0], "Rewind limit reached");
}

}  // namespace

// The slot digits save or load that slot and make it the current one; the pause menu's
// pad moves reach it only while it is shown; a netplay session or a menu loop stops both.
TEST_F(Tick, SlotKeysAndPauseMenuMovesActOnlyOutsideNetplayAndMenus)
{
    static int save_key, load_key, shown, bits, menu_loop, netplay;
    static std::vector<std::string> calls;
    // -1 stands for no slot key pressed, since 0 and up are slot numbers.
    save_key = load_key = -1;
    shown = bits = menu_loop = netplay = 0;
    calls.clear();
    input_ops.save_slot_key = [] { return save_key; };
    input_ops.load_slot_key = [] { return load_key; };
    input_ops.pause_menu_bits = [] { return bits; };
    state_slot_ops.save = [](int s) {
        calls.push_back("save " + std::to_string(s));
        return 1;
    };
    state_slot_ops.load = [](int s) {
        calls.push_back("load " + std::to_string(s));
        return 1;
    };
    window_ops.menus_refresh = [] { calls.push_back("menus"); };
    window_ops.pause_menu_shown = [] { return shown; };
    window_ops.pause_menu_pad = [](int b) { calls.push_back("pad " + std::to_string(b)); };
    window_ops.menu_loop_active = [] { return menu_loop; };
    netplay_ops.active = [] { return netplay; };

    // The hooks go on returning these values at every tick, so the empty lists further down come
    // from the netplay or the menu loop, not from released keys.
    save_key = 4;
    load_key = 7;
    bits = 2;
    runloop_tick();
    // The save comes before the load and each is followed by a menu refresh. The pad move is
    // missing because the pause menu is not shown.
    EXPECT_EQ(calls, (std::vector<std::string>{"save 4", "menus", "load 7", "menus"}));
    // Both keys make their slot the current one, and the load comes last, so 7 stays and not 4.
    EXPECT_EQ(app_settings.state_slot, 7);

    struct Case {
        int shown, menu_loop, netplay;
        std::vector<std::string> calls;
    } cases[] = {
        {1, 0, 0, {"save 4", "menus", "load 7", "menus", "pad 2"}},
        {1, 1, 0, {}},
        {1, 0, 1, {}},
    };
    for (const Case &c : cases) {
        calls.clear();
        // The pause menu is shown in each of the rows, so a missing "pad 2" can't be put down to a
        // hidden menu.
        shown = c.shown;
        menu_loop = c.menu_loop;
        netplay = c.netplay;
        runloop_tick();
        EXPECT_EQ(calls, c.calls) << c.menu_loop << c.netplay;
    }
}

}  // namespace runloop_tick_test
