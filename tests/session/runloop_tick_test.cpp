// Whole ticks of the run loop over a fake clock, a fake sound queue and a counting
// frame runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_runner.h"
#include "runloop.h"

namespace {

// The state behind the fake hooks: a test sets the inputs between ticks, and the hooks record
// frames, presents, waits and notices here.
struct World {
    double clock = 100.0;
    int queued = 0;
    int sound = 1;
    int paused = 0;
    int ff = 0, ff_index = 2;
    int advance = 0;
    int frames = 0, presents = 0;
    std::vector<double> waits;
    std::vector<std::string> notices;
    uint16_t pad = 0;
};
// The hook lambdas capture nothing, so they reach the current test's World through this pointer,
// which SetUp sets before each test.
World *w;

void frame(uint8_t, int) { w->frames++; }
void present(void) { w->presents++; }

class Tick : public ::testing::Test {
protected:
    World world;
    void SetUp() override
    {
        w = &world;
        runloop_hooks_reset();
        frame_runner_hooks_reset();
        frame_runner_hooks.run_frame = frame;
        frame_runner_hooks.present = present;
        RunLoopHooks &h = runloop_hooks;
        h.now = [] { return w->clock; };
        // Waiting only records the length and leaves the clock alone, so time passes only where a
        // test adds to it.
        h.wait = [](double s, int) { w->waits.push_back(s); };
        h.game_running = [] { return 1; };
        h.game_paused = [] { return w->paused; };
        h.sound_enabled = [] { return w->sound; };
        h.queued_blocks = [] { return w->queued; };
        h.buffered_frames = [] { return 3; };
        h.fast_forward_held = [] { return w->ff; };
        h.fast_forward_index = [] { return w->ff_index; };
        h.frame_advance_pressed = [] { return w->advance; };
        h.notify = [](const char *t) { w->notices.push_back(t); };
        h.pad_word = [] { return w->pad; };
        // These globals outlive the fixture: a deadline, pacing state or skip count left by one
        // test would change the next one's first tick.
        pacing_deadline = 0;
        runloop_pacing = PacingState{};
        runloop_intro_skip_frames = 0;
        game_speed = 100;
    }
    void TearDown() override
    {
        // The hooks read world through w, so they are taken out before the fixture and its world
        // are destroyed.
        runloop_hooks_reset();
        frame_runner_hooks_reset();
        game_speed = 100;
    }
};

// With buffered_frames at 3, queues of 0 to 2 blocks run a frame, and 3 to 5 wait 1 ms instead.
TEST_F(Tick, SoundPacedFrameRunsExactlyWhileTheQueueIsShort)
{
    for (int q = 0; q <= 5; q++) {
        world.queued = q;
        world.frames = 0;
        world.waits.clear();
        runloop_tick();
        EXPECT_EQ(world.frames, q < 3 ? 1 : 0) << q;
        if (q >= 3) {
            ASSERT_EQ(world.waits.size(), 1u);
            EXPECT_DOUBLE_EQ(world.waits[0], 0.001);
        }
    }
}

TEST_F(Tick, CounterPacingCatchesUpShortStallsButNotLongOnes)
{
    world.sound = 0;
    runloop_tick();  // starts the deadline
    ASSERT_EQ(world.frames, 1);
    // 0.3 s later: the missed frames run one per tick without waiting.
    world.clock += 0.3;
    world.frames = 0;
    for (int i = 0; i < 30; i++) runloop_tick();
    // At about 60 frames a second 0.3 s is 18 frames; the rest of the 30 ticks run none, as the
    // clock stands still.
    EXPECT_GE(world.frames, 17);
    EXPECT_LE(world.frames, 19);
    // 2 s later: one frame, then the loop waits for the next deadline.
    world.clock += 2.0;
    world.frames = 0;
    for (int i = 0; i < 30; i++) runloop_tick();
    // Catching up 2 s would have run a frame in all 30 ticks; a single one shows the backlog is
    // dropped.
    EXPECT_EQ(world.frames, 1);
}

TEST_F(Tick, FastForwardRunsTheRatioAndPresentsOnlyTheLast)
{
    struct Case {
        int index, frames;
    } cases[] = {{0, 2}, {4, 8}, {6, 16}, {9, 4}};
    world.ff = 1;
    for (const Case &c : cases) {
        world.ff_index = c.index;
        world.frames = world.presents = 0;
        runloop_tick();
        EXPECT_EQ(world.frames, c.frames) << c.index;
        EXPECT_EQ(world.presents, 1) << c.index;
    }
    // Four fast-forward ticks give one notice: it marks the change of state, not each tick.
    ASSERT_EQ(world.notices.size(), 1u);
    EXPECT_EQ(world.notices[0], "Fast forward");
    world.ff = 0;
    runloop_tick();
    EXPECT_EQ(world.notices.back(), "Normal speed");
}

TEST_F(Tick, IntroSkipRunsAsFastForwardUntilAButton)
{
    runloop_intro_skip_frames = 100;
    world.ff_index = 4;
    runloop_tick();
    EXPECT_EQ(world.frames, 8);
    // The skip counts frames, not ticks: 100 less the 8 just run.
    EXPECT_EQ(runloop_intro_skip_frames, 92);
    world.pad = 0x0010;
    runloop_tick();
    // A button drops the whole remainder at once; another fast tick would have left 84.
    EXPECT_EQ(runloop_intro_skip_frames, 0);
}

TEST_F(Tick, PausedGameRunsOnlyAFrameAdvance)
{
    world.paused = 1;
    runloop_tick();
    EXPECT_EQ(world.frames, 0);
    ASSERT_EQ(world.waits.size(), 1u);
    EXPECT_DOUBLE_EQ(world.waits[0], 0.016);
    world.advance = 1;
    runloop_tick();
    EXPECT_EQ(world.frames, 1);
    EXPECT_EQ(world.presents, 1);
}

}  // namespace
