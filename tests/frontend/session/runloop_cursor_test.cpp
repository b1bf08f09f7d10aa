// Pointer auto-hide and confinement rules.
#include <gtest/gtest.h>

#include "runloop_cursor.h"

// Feeds the cursor and confinement rules plain numbers and checks each answer. Time and pointer
// position are arguments, so nothing waits on a real clock. The two step functions keep their
// memory in a variable the caller passes, a CursorState or the released flag, so the calls within
// a test form a sequence and their order matters.
TEST(CursorDelay, SettingsAndThePico)
{
    // Each row is the two arguments and the expected milliseconds. Settings 9 and -1 fall back to
    // 3000, and a second argument of 1 gives 0 for both settings tried with it.
    int want[][3] = {{0, 0, -1}, {1, 0, 0}, {2, 0, 2000}, {3, 0, 3000}, {4, 0, 5000},
                     {5, 0, 10000}, {9, 0, 3000}, {-1, 0, 3000}, {0, 1, 0}, {5, 1, 0}};
    for (auto &w : want) EXPECT_EQ(runloop_cursor_delay_ms(w[0], w[1]), w[2]) << w[0] << " " << w[1];
}

TEST(CursorHide, HidesAfterStandingStillAndShowsOnAMove)
{
    CursorState s = {};
    EXPECT_EQ(runloop_cursor_step(&s, 1, 0, 2000, 10, 10, 1000), 0);  // first sight counts as a move
    EXPECT_EQ(runloop_cursor_step(&s, 1, 0, 2000, 10, 10, 2999), 0);
    EXPECT_EQ(runloop_cursor_step(&s, 1, 0, 2000, 10, 10, 3000), 1);
    EXPECT_EQ(runloop_cursor_step(&s, 1, 0, 2000, 11, 10, 3100), 0);  // moved
    // The move at 3100 restarted the wait: 5099 is 1999 ms later and still shows the pointer, 5100
    // completes the 2000.
    EXPECT_EQ(runloop_cursor_step(&s, 1, 0, 2000, 11, 10, 5099), 0);
    EXPECT_EQ(runloop_cursor_step(&s, 1, 0, 2000, 11, 10, 5100), 1);
}

TEST(CursorHide, ShownOffThePictureUnderMenusOrWithNever)
{
    struct Case {
        int over, busy, delay, hidden;
    } cases[] = {{1, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, -1, 0}};
    for (const Case &c : cases) {
        CursorState s = {};
        s.last_move = 0;
        // The first call only records the position as a move, so the second one gives the answer.
        runloop_cursor_step(&s, c.over, c.busy, c.delay, 5, 5, 100000);
        EXPECT_EQ(runloop_cursor_step(&s, c.over, c.busy, c.delay, 5, 5, 200000), c.hidden)
            << c.over << c.busy << c.delay;
    }
}

TEST(Confine, ReleasedByAnotherProgramUntilAClickInThePicture)
{
    ConfineInput in = {1, 1, 0, 1, 0, 0, 0, 0, 1, 0};
    int released = 0;
    EXPECT_EQ(runloop_confine_step(&released, &in), 1);
    in.foreground = 0;
    in.other_process = 1;
    EXPECT_EQ(runloop_confine_step(&released, &in), 0);
    in.foreground = 1;
    in.other_process = 0;
    EXPECT_EQ(runloop_confine_step(&released, &in), 0);  // back, but not clicked yet
    in.button_in_picture = 1;
    EXPECT_EQ(runloop_confine_step(&released, &in), 1);
    in.button_in_picture = 0;
    in.windows_key = 1;
    EXPECT_EQ(runloop_confine_step(&released, &in), 0);
    in.windows_key = 0;
    in.running = 0;
    EXPECT_EQ(runloop_confine_step(&released, &in), 0);
    EXPECT_EQ(released, 0);  // no game: the release is forgotten
}

TEST(Confine, EveryConditionIsNeeded)
{
    ConfineInput base = {1, 1, 0, 1, 0, 0, 0, 0, 1, 0};
    int released = 0;
    ASSERT_EQ(runloop_confine_step(&released, &base), 1);
    ConfineInput off[6] = {base, base, base, base, base, base};
    off[0].setting = 0;
    off[1].paused = 1;
    off[2].foreground = 0;
    off[3].minimised = 1;
    off[4].pointer_device = 0;
    off[5].rect_empty = 1;
    for (int i = 0; i < 6; i++) {
        // Cleared for each case, so a release remembered from one cannot make the next return 0.
        released = 0;
        EXPECT_EQ(runloop_confine_step(&released, &off[i]), 0) << i;
    }
}
