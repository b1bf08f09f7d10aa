/*
 * Checks what the main loop is told to do on each tick: run frames, wait, or rewind. pacing_step
 * reads a PacingInput that describes the moment and a PacingState that lasts between ticks, and
 * answers with a PacingDecision. The sound queue sets the pace when it can; otherwise a deadline
 * on the performance counter does, which the tests supply through a fake clock. Deadline, notices
 * and the run of skipped frames live in the state, so a case that must not inherit them clears it
 * first.
 */
#include "frontend/shell/runloop_pacing.h"

#include <gtest/gtest.h>

namespace {

// A performance counter under the test's control; each reading may move it on.
struct FakeClock {
    // Far from 0 on purpose of the deadline rule: a cleared state has deadline 0, which is more
    // than half a second behind, so the first counter-paced frame is due at once.
    double now = 100.0;
    double step = 0.0;  // added after each reading (a spinning loop sees time pass)
    int reads = 0;
};

double fake_clock_read(void *ctx)
{
    FakeClock *c = static_cast<FakeClock *>(ctx);
    c->reads++;
    // The reading is taken before the step is added, so the first one returns exactly the time the
    // test set.
    double t = c->now;
    c->now += c->step;
    return t;
}

class PacingTest : public ::testing::Test {
protected:
    PacingState st = {};
    PacingInput in = {};
    FakeClock clk;

    // The starting point is a running game at full speed with an empty sound queue, so a tick runs
    // one frame paced by the sound. Each test changes just the fields it is about.
    void SetUp() override
    {
        in.clock = fake_clock_read;
        in.clock_ctx = &clk;
        in.game_running = 1;
        in.sound_enabled = 1;
        in.buffered_frames = 4;
        in.game_speed_percent = 100;
        in.frame_rate = 60.0;
        in.fast_forward_index = 2;
    }

    PacingDecision tick() { return pacing_step(&st, &in); }

    // Ticks at the present clock reading until one does not run a frame.
    int frames_until_wait(int limit = 1000)
    {
        // With the clock standing still, each frame moves the deadline on until it passes the
        // present time. The limit ends the loop when nothing makes the pacing wait, as with an
        // empty sound queue.
        int frames = 0;
        while (frames < limit) {
            PacingDecision d = tick();
            if (d.action != PACING_RUN) break;
            frames += d.frames;
        }
        return frames;
    }
};

TEST_F(PacingTest, SoundQueueRunsAFrameExactlyBelowTheTargetWithoutTheCounter)
{
    for (int buffered = 2; buffered <= 8; buffered++) {
        for (int queued = 0; queued <= buffered + 1; queued++) {
            in.buffered_frames = buffered;
            in.queued_blocks = queued;
            clk.reads = 0;
            PacingDecision d = tick();
            SCOPED_TRACE(testing::Message() << "buffered " << buffered << " queued " << queued);
            if (queued < buffered) {
                EXPECT_EQ(d.action, PACING_RUN);
                EXPECT_EQ(d.frames, 1);
                EXPECT_EQ(d.regular, 1);
                EXPECT_EQ(d.wait_seconds, 0.0);
            } else {
                EXPECT_EQ(d.action, PACING_SOUND_FULL);
                EXPECT_DOUBLE_EQ(d.wait_seconds, 0.001);
            }
            // The performance counter must not be touched at all while the sound sets the pace.
            EXPECT_EQ(clk.reads, 0);
        }
    }
    // A nested tick must not sleep. The queue of 8 is full here because the loop above left the
    // target at 8.
    in.nested = 1;
    in.queued_blocks = 8;
    EXPECT_EQ(tick().wait_seconds, 0.0);
}

TEST_F(PacingTest, CounterSetsThePaceWhenTheSoundCannot)
{
    struct Case {
        const char *what;
        int sound, lost, alt, speed;
    } cases[] = {
        {"sound off", 0, 0, 0, 100}, {"device lost", 1, 1, 0, 100},  {"alternate timing", 1, 0, 1, 100},
        {"half speed", 1, 0, 0, 50}, {"double speed", 1, 0, 0, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        st = {};
        in.sound_enabled = c.sound;
        in.device_lost = c.lost;
        in.alt_timing = c.alt;
        in.game_speed_percent = c.speed;
        in.queued_blocks = 0;  // the sound queue alone would run a frame every tick
        clk.reads = 0;
        // A second tick at the same clock reading must wait, which shows that the empty sound
        // queue is not in charge.
        EXPECT_EQ(frames_until_wait(), 1) << "only the frame due now";
        EXPECT_GT(clk.reads, 0);
        double period = 1.0 / 60.0 * 100.0 / c.speed;
        // The margin is 0.6 % of a period because alternate timing with an empty queue shortens
        // the step by 0.5 %.
        EXPECT_NEAR(st.pacing_deadline - clk.now, period, period * 0.006);
    }
}

// The period is 100 / (rate x speed): 60 fps at 50 % gives 2/60 s. Netplay leaves the speed out, a
// rate of 0 counts as 60 and a speed of 0 as 100.
TEST_F(PacingTest, FramePeriodFollowsRateAndSpeed)
{
    struct Case {
        double rate;
        int speed, netplay;
        double period;
    } cases[] = {
        {60.0, 100, 0, 1.0 / 60}, {50.0, 100, 0, 1.0 / 50}, {60.0, 50, 0, 2.0 / 60}, {60.0, 200, 0, 1.0 / 120},
        {60.0, 25, 1, 1.0 / 60},  {0.0, 100, 0, 1.0 / 60},  {60.0, 0, 0, 1.0 / 60},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(pacing_frame_period(c.rate, c.speed, c.netplay), c.period)
            << c.rate << " fps at " << c.speed << "%";
}

TEST_F(PacingTest, DeadlineRestartsAfterALongStallButCatchesUpAShortOne)
{
    in.sound_enabled = 0;
    // Runs the frame that is due and leaves the deadline one period ahead of the clock, where the
    // stalls below start from.
    ASSERT_EQ(frames_until_wait(), 1);
    const double period = 1.0 / 60;

    // A 2-second stall (debugger stop, window drag): one frame, not 120.
    clk.now += 2.0;
    EXPECT_EQ(frames_until_wait(), 1);
    EXPECT_EQ(st.lateness, 0.0);
    EXPECT_NEAR(st.pacing_deadline, clk.now + period, 1e-9);

    // A 0.3 s stall: the missed frames run one per tick, without waits, until the
    // deadline has caught up.
    clk.now += 0.3;
    // The deadline stood one period ahead, so after 0.3 s, or 18 periods, it is 17 behind. That
    // makes 18 frames with the one due right now, and the range below allows one more for
    // rounding.
    PacingDecision first = tick();
    ASSERT_EQ(first.action, PACING_RUN);
    EXPECT_GT(st.lateness, 16.0);
    int rest = frames_until_wait();
    EXPECT_GE(1 + rest, 18);
    EXPECT_LE(1 + rest, 19);
    EXPECT_GT(st.pacing_deadline, clk.now);
}

TEST_F(PacingTest, EarlyFramesWaitOrSpinByAlternateTiming)
{
    struct Case {
        const char *what;
        int alt;
        double to_go;
        int runs;
    } cases[] = {
        {"plain, 1 ms early", 0, 0.001, 0},
        {"alt, 1 ms early: spins", 1, 0.001, 1},
        {"alt, 2 ms early: waits", 1, 0.002, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        in.sound_enabled = 0;
        in.alt_timing = c.alt;
        st = {};
        clk.step = 0;
        // Puts the deadline just ahead of the clock, so the frame is early by a known amount.
        st.pacing_deadline = clk.now + c.to_go;
        // Lets time pass with each reading. A spin over 1 ms then takes about ten readings; with a
        // step of 0 it would never reach the deadline.
        clk.step = 0.0001;
        clk.reads = 0;
        PacingDecision d = tick();
        if (c.runs) {
            EXPECT_EQ(d.action, PACING_RUN);
            EXPECT_GT(clk.reads, 5) << "the counter is read while spinning";
            EXPECT_LT(st.lateness, 0.01);
        } else {
            EXPECT_EQ(d.action, PACING_IDLE);
            EXPECT_DOUBLE_EQ(d.wait_seconds, 0.001);
        }
        clk.step = 0;
    }
    // Alternate timing is still on from the last case, and 5 ms is too long to spin, so this would
    // be a wait if the tick were not nested.
    st.pacing_deadline = clk.now + 0.005;
    in.nested = 1;
    EXPECT_EQ(tick().wait_seconds, 0.0);
}

// With a target of 4 blocks, a queue below 2 pulls the deadline in by 0.5 % of a period and one of
// 4 or more pushes it out by as much; 2 and 3 leave it alone. At 60 fps that is about 0.08 ms a
// frame. At half speed there is no nudge.
TEST_F(PacingTest, AlternateTimingNudgesTheDeadlineByTheQueueLevel)
{
    struct Case {
        int queued, speed, netplay;
        double nudge;  // in periods
    } cases[] = {
        {0, 100, 0, -0.005}, {1, 100, 0, -0.005}, {2, 100, 0, 0.0}, {3, 100, 0, 0.0},
        {4, 100, 0, 0.005},  {6, 100, 0, 0.005},  {0, 50, 0, 0.0},
    };
    in.alt_timing = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "queued " << c.queued << " speed " << c.speed);
        in.queued_blocks = c.queued;
        in.game_speed_percent = c.speed;
        double period = pacing_frame_period(60.0, c.speed, 0);
        st = {};
        // A deadline equal to the clock is due without being late, so the new deadline is exactly
        // one nudged period away.
        st.pacing_deadline = clk.now;
        ASSERT_EQ(tick().action, PACING_RUN);
        EXPECT_NEAR(st.pacing_deadline, clk.now + period * (1 + c.nudge), 1e-12);
    }
}

TEST_F(PacingTest, FastForwardRunsItsRatioAndPresentsOnlyTheLast)
{
    const int expected[] = {2, 3, 4, 6, 8, 12, 16};
    for (int i = 0; i < 7; i++) EXPECT_EQ(pacing_fast_forward_frames(i), expected[i]);
    // An index outside the table gives 4 frames, the same as index 2.
    EXPECT_EQ(pacing_fast_forward_frames(9), 4);
    EXPECT_EQ(pacing_fast_forward_frames(-1), 4);

    in.fast_forward_held = 1;
    in.fast_forward_index = 4;
    in.queued_blocks = 8;  // a full queue does not hold fast forward back
    // Any value but 0 would do: fast forward must clear the deadline, so that counter pacing
    // starts over afterwards instead of from an old time.
    st.pacing_deadline = 5.0;
    PacingDecision d = tick();
    EXPECT_EQ(d.action, PACING_RUN);
    EXPECT_EQ(d.frames, 8);
    EXPECT_EQ(d.present_last_only, 1);
    EXPECT_EQ(d.regular, 0);
    EXPECT_EQ(d.fast_forward, 1);
    EXPECT_EQ(d.notice, PACING_NOTICE_FAST_FORWARD);
    EXPECT_EQ(st.pacing_deadline, 0.0);
    EXPECT_EQ(tick().notice, PACING_NOTICE_NONE) << "announced once";

    in.fast_forward_held = 0;
    in.queued_blocks = 0;
    // The first tick after the release announces normal speed and clears the taskbar, and it
    // already runs an ordinary frame.
    d = tick();
    EXPECT_EQ(d.notice, PACING_NOTICE_NORMAL_SPEED);
    EXPECT_EQ(d.action, PACING_RUN);
    EXPECT_EQ(d.frames, 1);
    EXPECT_EQ(d.clear_taskbar, 1);
    EXPECT_EQ(tick().notice, PACING_NOTICE_NONE);

    // A game closed while fast-forwarding ends it without the notice.
    in.fast_forward_held = 1;
    tick();
    // Forgets that fast forward was on, so the release that follows is not taken for its end.
    pacing_game_closed(&st);
    in.fast_forward_held = 0;
    EXPECT_EQ(tick().notice, PACING_NOTICE_NONE);

    in.fast_forward_held = 1;
    in.netplay = 1;
    in.netplay_frame_ready = 1;
    d = tick();
    EXPECT_EQ(d.frames, 1) << "no fast forward in netplay";
    EXPECT_EQ(d.fast_forward, 0);
}

TEST_F(PacingTest, IntroSkipFastForwardsUntilCountedDownOrAButtonIsPressed)
{
    st.intro_skip_frames = 5;
    PacingDecision d = tick();
    EXPECT_EQ(d.fast_forward, 1);
    EXPECT_EQ(d.frames, 4);
    // One call for each frame the tick asked for. The counter goes from 5 to 1, so it falls by
    // finished frames and not by ticks.
    for (int i = 0; i < d.frames; i++) pacing_intro_skip_after_frame(&st, 0);
    EXPECT_EQ(st.intro_skip_frames, 1);
    // Bits above the twelve buttons are not a press; the counter falls from 1 to 0 by the usual
    // single step.
    pacing_intro_skip_after_frame(&st, 0xF000);  // bits above the 12 buttons
    EXPECT_EQ(st.intro_skip_frames, 0);

    st.intro_skip_frames = 100;
    // The highest of the twelve buttons ends the skip at once, from 100 to 0.
    pacing_intro_skip_after_frame(&st, 0x0800);
    EXPECT_EQ(st.intro_skip_frames, 0);
    // At 0 the counter stays there and does not go negative.
    pacing_intro_skip_after_frame(&st, 0);
    EXPECT_EQ(st.intro_skip_frames, 0);
    EXPECT_EQ(tick().notice, PACING_NOTICE_NORMAL_SPEED);

    st.intro_skip_frames = 100;
    in.netplay = 1;
    in.netplay_frame_ready = 1;
    EXPECT_EQ(tick().fast_forward, 0);
    EXPECT_EQ(st.intro_skip_frames, 0) << "netplay drops the intro skip";
}

// The values are percentages of queue fill below which a frame may be skipped. Level 0 and levels
// above 5 give 0, and no fill is below that.
TEST(PacingFrameSkip, ThresholdsByLevel)
{
    const int expected[] = {0, 25, 25, 33, 50, 75, 0, 0};
    for (int level = 0; level < 8; level++) EXPECT_EQ(pacing_frameskip_threshold(level), expected[level]) << level;
}

// A frame is skipped when queued x 100 / buffered is below the level's threshold. At level 3, 1 of
// 4 is 25 and below 33, so it is skipped, while 1 of 3 is 33 and is drawn.
TEST_F(PacingTest, FrameSkipCandidatesFollowTheQueueLevel)
{
    struct Case {
        int frameskip, queued, buffered, skipped;
    } cases[] = {
        {1, 0, 4, 1}, {1, 1, 4, 0}, {3, 1, 4, 1}, {3, 1, 3, 0}, {4, 1, 4, 1},
        {4, 2, 4, 0}, {5, 2, 3, 1}, {5, 3, 4, 0}, {0, 0, 4, 0},
    };
    for (const Case &c : cases) {
        st = {};
        in.frameskip = c.frameskip;
        in.queued_blocks = c.queued;
        in.buffered_frames = c.buffered;
        PacingDecision d = tick();
        ASSERT_EQ(d.action, PACING_RUN);
        EXPECT_EQ(d.skip_drawing, c.skipped) << "level " << c.frameskip << " queue " << c.queued << "/" << c.buffered;
        EXPECT_EQ(st.skip_drawing, c.skipped);
    }
}

// After four skipped frames the fifth is drawn whatever the queue says, so 50 frames make ten
// groups of five with one drawn in each.
TEST_F(PacingTest, FrameSkipNeverSkipsAFifthFrameInARow)
{
    in.frameskip = 5;
    in.queued_blocks = 0;  // every frame a candidate
    int run = 0, longest = 0, drawn = 0;
    for (int i = 0; i < 50; i++) {
        PacingDecision d = tick();
        ASSERT_EQ(d.action, PACING_RUN);
        run = d.skip_drawing ? run + 1 : 0;
        if (run > longest) longest = run;
        drawn += !d.skip_drawing;
    }
    EXPECT_EQ(longest, 4);
    EXPECT_EQ(drawn, 10);

    // A frame drawn because the queue recovered ends the run.
    st = {};
    for (int i = 0; i < 3; i++) EXPECT_EQ(tick().skip_drawing, 1);
    // 3 of 4 is 75 %, not below the threshold of level 5, so the frame is drawn. Four more skips
    // are then allowed, which shows that the run is counted from the last drawn frame.
    in.queued_blocks = 3;
    EXPECT_EQ(tick().skip_drawing, 0);
    in.queued_blocks = 0;
    for (int i = 0; i < 4; i++) EXPECT_EQ(tick().skip_drawing, 1) << i;
    EXPECT_EQ(tick().skip_drawing, 0);
}

TEST_F(PacingTest, FrameSkipNeverInNetplayOrWhileRecording)
{
    in.frameskip = 5;
    in.queued_blocks = 0;
    for (int mode = 0; mode < 2; mode++) {
        st = {};
        // The first pass is netplay and the second recording, never both, so each must stop the
        // skipping by itself.
        in.netplay = mode == 0;
        in.netplay_frame_ready = 1;
        in.recording = mode == 1;
        for (int i = 0; i < 10; i++) {
            PacingDecision d = tick();
            ASSERT_EQ(d.action, PACING_RUN);
            EXPECT_EQ(d.skip_drawing, 0) << (mode ? "recording" : "netplay");
        }
    }
}

// Without sound there is no queue level to go by, so the number of periods behind the deadline
// decides.
TEST_F(PacingTest, FrameSkipWithoutSoundGoesByLateness)
{
    in.sound_enabled = 0;
    in.frameskip = 1;
    ASSERT_EQ(frames_until_wait(), 1);
    // Moves the clock exactly to the deadline: the frame is due but not late.
    clk.now += 1.0 / 60;
    EXPECT_EQ(tick().skip_drawing, 0) << "on time";
    // Less than half a second, so the missed frames are run one by one instead of being dropped by
    // a restart.
    clk.now += 0.2;  // twelve periods behind
    int skipped = 0, frames = 0, run = 0, longest = 0;
    // Ends because the clock stands still while each frame moves the deadline one period on.
    for (;;) {
        PacingDecision d = tick();
        if (d.action != PACING_RUN) break;
        frames++;
        skipped += d.skip_drawing;
        run = d.skip_drawing ? run + 1 : 0;
        if (run > longest) longest = run;
    }
    EXPECT_GT(frames, 10);
    EXPECT_GT(skipped, 0);
    EXPECT_LE(longest, 4);
}

// Shows which input wins when several are set. Without a game, frame advance and rewind do
// nothing; frame advance works through a pause, even in a menu; rewind works paused or running.
// Idle waits are 16 ms, or 0 when nested.
TEST_F(PacingTest, PauseFrameAdvanceAndIdleWaits)
{
    struct Case {
        const char *what;
        int running, paused, menu, advance, rewind, nested;
        int action, frames;
        double wait;
    } cases[] = {
        {"no game", 0, 0, 0, 1, 1, 0, PACING_IDLE, 0, 0.016},
        {"paused", 1, 1, 0, 0, 0, 0, PACING_IDLE, 0, 0.016},
        {"paused, nested", 1, 1, 0, 0, 0, 1, PACING_IDLE, 0, 0.0},
        {"frame advance", 1, 1, 0, 1, 0, 0, PACING_RUN, 1, 0.0},
        {"frame advance in a menu", 1, 1, 1, 1, 0, 0, PACING_RUN, 1, 0.0},
        {"rewind while paused", 1, 1, 0, 0, 1, 0, PACING_REWIND, 0, 0.0},
        {"menu loop", 1, 0, 1, 0, 0, 0, PACING_IDLE, 0, 0.016},
        {"advance while running", 1, 0, 0, 1, 0, 0, PACING_RUN, 1, 0.0},
        {"rewind while running", 1, 0, 0, 0, 1, 0, PACING_REWIND, 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        st = {};
        in.game_running = c.running;
        in.paused = c.paused;
        in.menu_loop_active = c.menu;
        in.frame_advance_pressed = c.advance;
        in.rewind_held = c.rewind;
        in.nested = c.nested;
        clk.reads = 0;
        PacingDecision d = tick();
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.frames, c.frames);
        EXPECT_DOUBLE_EQ(d.wait_seconds, c.wait);
        if (c.paused && c.advance) {
            // A single advanced frame is not a regular one, so it takes no part in the normal
            // pacing.
            EXPECT_EQ(d.regular, 0);
            EXPECT_EQ(d.present_last_only, 0);
        }
        // None of these cases may depend on the performance counter.
        if (c.paused || !c.running || c.menu) {
            EXPECT_EQ(clk.reads, 0);
        }
    }
}

TEST_F(PacingTest, NetplayWaitsForTheOtherSideAndIgnoresSpeedAndAlternateTiming)
{
    in.netplay = 1;
    // Netplay cannot stay paused: the decision asks for the pause to be lifted, and the tick waits
    // up to 4 ms on the netplay socket for the other side.
    in.paused = 1;
    in.netplay_frame_ready = 0;
    PacingDecision d = tick();
    EXPECT_EQ(d.unpause, 1);
    EXPECT_EQ(d.action, PACING_IDLE);
    EXPECT_DOUBLE_EQ(d.wait_seconds, 0.004);
    EXPECT_EQ(d.wait_netplay_socket, 1);
    in.nested = 1;
    EXPECT_EQ(tick().wait_seconds, 0.0);
    in.nested = 0;

    in.paused = 0;
    in.netplay_frame_ready = 1;
    // Half speed, alternate timing, rewind and frame advance are all set together, and none of
    // them may change the ordinary netplay frame.
    in.game_speed_percent = 50;
    in.alt_timing = 1;
    in.rewind_held = 1;
    in.frame_advance_pressed = 1;
    clk.reads = 0;
    d = tick();
    EXPECT_EQ(d.action, PACING_RUN);
    EXPECT_EQ(d.netplay_frame, 1);
    EXPECT_EQ(d.regular, 1);
    EXPECT_EQ(clk.reads, 0) << "the sound queue paces netplay";
    in.queued_blocks = 4;
    EXPECT_EQ(tick().action, PACING_SOUND_FULL);
}

// The step returns the seconds still to go, or 0 when a frame is due, and moves the deadline only
// in the second case. Lateness is given in periods.
TEST(PacingDeadline, StepRestartsCatchesUpAndReportsTimeToGo)
{
    double deadline = 0, late = -1;
    EXPECT_EQ(pacing_deadline_step(&deadline, 10.0, 0.1, &late), 0.0);
    EXPECT_EQ(late, 0.0);
    EXPECT_DOUBLE_EQ(deadline, 10.1);
    EXPECT_NEAR(pacing_deadline_step(&deadline, 10.05, 0.1, &late), 0.05, 1e-12);
    EXPECT_DOUBLE_EQ(deadline, 10.1);
    // 0.4 s behind: caught up a period at a time.
    EXPECT_EQ(pacing_deadline_step(&deadline, 10.5, 0.1, &late), 0.0);
    // (10.5 - 10.1) / 0.1 = 4 periods behind. The deadline moves on by a single period to 10.2, so
    // the next call is due as well.
    EXPECT_NEAR(late, 4.0, 1e-9);
    EXPECT_NEAR(deadline, 10.2, 1e-12);
    // More than 0.5 s behind: restarts.
    EXPECT_EQ(pacing_deadline_step(&deadline, 10.71, 0.1, &late), 0.0);
    EXPECT_EQ(late, 0.0);
    // 10.71 is 0.51 s past 10.2, over the limit, so the new deadline counts from now: 10.71 + 0.1.
    EXPECT_NEAR(deadline, 10.81, 1e-12);
}

TEST(PacingSoundDevice, ReopenAtMostEveryTwoSecondsAndStallSteps)
{
    PacingState st = {};
    EXPECT_EQ(pacing_sound_reopen_due(&st, 5), 1) << "at once the first time";
    // Counted from the attempt at tick 5: 1994 ms is too early, and 2000 ms at tick 2005 is
    // enough. That attempt then becomes the new start, so tick 2006 is refused.
    EXPECT_EQ(pacing_sound_reopen_due(&st, 1999), 0);
    EXPECT_EQ(pacing_sound_reopen_due(&st, 2005), 1);
    EXPECT_EQ(pacing_sound_reopen_due(&st, 2006), 0);
    // Tick count wrapping past 2^32.
    st.sound_reopen_tick = 0xFFFFFF00u;
    // The difference is taken modulo 2^32: 0x100 is 512 ms after the stored tick, and 0x800 is
    // 2304 ms after it.
    EXPECT_EQ(pacing_sound_reopen_due(&st, 0x100), 0);
    EXPECT_EQ(pacing_sound_reopen_due(&st, 0x800), 1);

    EXPECT_EQ(pacing_stall_step(&st, 1000), 1);
    EXPECT_EQ(pacing_stall_step(&st, 3000), 2);
    EXPECT_EQ(pacing_stall_step(&st, 13000), 3) << "10 s after the last stall still counts on";
    // 10,001 ms after the last stall the count starts again at 1; at exactly 10,000 it still went
    // on.
    EXPECT_EQ(pacing_stall_step(&st, 23001), 1);
}

}  // namespace
