// Pointer auto-hide and confinement rules.
#include <gtest/gtest.h>

#include "shell/runloop_cursor.h"

TEST(CursorDelay, SettingsAndThePico)
{
    // Each row is the setting, the second argument and the delay expected. -1 means never hide and
    // 0 hide at once. Settings outside the table, 9 and -1, give 3000, and a second argument of 1
    // gives 0 even for setting 5.
    int want[][3] = {{0, 0, -1},    {1, 0, 0},    {2, 0, 2000},  {3, 0, 3000}, {4, 0, 5000},
                     {5, 0, 10000}, {9, 0, 3000}, {-1, 0, 3000}, {0, 1, 0},    {5, 1, 0}};
    for (auto &w : want) EXPECT_EQ(runloop_cursor_delay_ms(w[0], w[1]), w[2]) << w[0] << " " << w[1];
}

TEST(CursorHide, HidesAfterStandingStillAndShowsOnAMove)
{
    CursorState s = {};
    EXPECT_EQ(runloop_cursor_step(&s, 1, 0, 2000, 10, 10, 1000), 0);  // first sight counts as a move
    EXPECT_EQ(runloop_cursor_step(&s, 1, 0, 2000, 10, 10, 2999), 0);
    // 3000 - 1000 is exactly the delay of 2000, which is enough to hide; the step before, at 1999
    // ms, was not.
    EXPECT_EQ(runloop_cursor_step(&s, 1, 0, 2000, 10, 10, 3000), 1);
    EXPECT_EQ(runloop_cursor_step(&s, 1, 0, 2000, 11, 10, 3100), 0);  // moved
    EXPECT_EQ(runloop_cursor_step(&s, 1, 0, 2000, 11, 10, 5099), 0);
    // The count restarts at the move, so the pointer is hidden at 3100 + 2000 and not 2000 ms
    // after the last hide.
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
        // The first step only makes the position known, since it counts as a move. The second, at
        // the same spot 100000 ms later, is the one that could hide the pointer.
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
    // The button stays up from here on, so released can go back to 0 only through running, not
    // through a click.
    in.running = 0;
    EXPECT_EQ(runloop_confine_step(&released, &in), 0);
    EXPECT_EQ(released, 0);  // no game: the release is forgotten
}

TEST(Confine, EveryConditionIsNeeded)
{
    ConfineInput base = {1, 1, 0, 1, 0, 0, 0, 0, 1, 0};
    int released = 0;
    // If the base itself did not confine, the cases below would return 0 whatever their changed
    // field does.
    ASSERT_EQ(runloop_confine_step(&released, &base), 1);
    ConfineInput off[6] = {base, base, base, base, base, base};
    off[0].setting = 0;
    off[1].paused = 1;
    off[2].foreground = 0;
    off[3].minimised = 1;
    off[4].pointer_device = 0;
    off[5].rect_empty = 1;
    for (int i = 0; i < 6; i++) {
        // The step keeps its release in this variable between calls, so a release left by one case
        // would make the next return 0 for the wrong reason.
        released = 0;
        EXPECT_EQ(runloop_confine_step(&released, &off[i]), 0) << i;
    }
}

// A 1280 x 1024 fullscreen window at 0,0 whose menu bar ends at 20, with a 30-pixel
// fullscreen toolbar below it.
FullscreenMenuInput fullscreen_window(int shown, int x, int y)
{
    // Fields not set below stay 0, among them busy, true_exclusive and bars_hidden, which the
    // tests turn on themselves.
    FullscreenMenuInput in = {};
    in.fullscreen = 1;
    in.menu_shown = shown;
    in.x = x;
    in.y = y;
    in.right = 1280;
    in.menu_bottom = 20;
    // The toolbar takes room only while the bar is shown. Its lower edge is then 20 + 30 = 50, and
    // the cases keep the bar at y 51 and hide it at 52.
    in.toolbar_height = shown ? 30 : 0;
    return in;
}

TEST(FullscreenMenu, ThePointerAtTheTopBringsTheBarAndLeavingTakesItAway)
{
    struct Case {
        const char *name;
        FullscreenMenuInput in;
        int action;
    } cases[] = {
        {"hidden, pointer at the top edge", fullscreen_window(0, 640, 0), FULLSCREEN_MENU_SHOW},
        {"hidden, one pixel below the edge", fullscreen_window(0, 640, 1), FULLSCREEN_MENU_SHOW},
        {"hidden, two pixels below", fullscreen_window(0, 640, 2), FULLSCREEN_MENU_NONE},
        {"hidden, at the top but past the right edge", fullscreen_window(0, 1280, 0), FULLSCREEN_MENU_NONE},
        {"shown, pointer on the toolbar's last line", fullscreen_window(1, 640, 51), FULLSCREEN_MENU_KEEP},
        {"shown, pointer below the toolbar", fullscreen_window(1, 640, 52), FULLSCREEN_MENU_HIDE},
        {"shown, pointer left of the window", fullscreen_window(1, -1, 5), FULLSCREEN_MENU_HIDE},
    };
    for (const Case &c : cases) {
        // Starts at 0 for each case, so at time 1000 more than 400 ms have passed and a shown bar
        // gives KEEP, not REPAINT.
        uint32_t kept = 0;
        EXPECT_EQ(runloop_fullscreen_menu_step(&c.in, 1000, &kept), c.action) << c.name;
    }
    // Not fullscreen, or a menu loop open: nothing; true exclusive and Hide All Bars hide it.
    FullscreenMenuInput in = fullscreen_window(1, 640, 500);
    uint32_t kept = 0;
    // With the pointer at y 500 the shown bar would otherwise be hidden, so NONE proves that busy
    // is looked at first.
    in.busy = 1;
    EXPECT_EQ(runloop_fullscreen_menu_step(&in, 1000, &kept), FULLSCREEN_MENU_NONE);
    in = fullscreen_window(0, 640, 0);
    in.fullscreen = 0;
    EXPECT_EQ(runloop_fullscreen_menu_step(&in, 1000, &kept), FULLSCREEN_MENU_NONE);
    // The first pass sets only bars_hidden and the second only true_exclusive. At y 5 the bar
    // would stay without them.
    for (int exclusive = 0; exclusive < 2; exclusive++) {
        in = fullscreen_window(1, 640, 5);
        in.true_exclusive = exclusive;
        in.bars_hidden = !exclusive;
        EXPECT_EQ(runloop_fullscreen_menu_step(&in, 1000, &kept), FULLSCREEN_MENU_HIDE) << exclusive;
        // With the bar already away there is nothing to hide, and the pointer at the top edge must
        // not bring it back.
        in.menu_shown = 0;
        in.y = 0;
        EXPECT_EQ(runloop_fullscreen_menu_step(&in, 1000, &kept), FULLSCREEN_MENU_NONE) << exclusive;
    }
}

TEST(FullscreenMenu, TheToolbarIsKeptOnTopAtMostEvery400Ms)
{
    FullscreenMenuInput in = fullscreen_window(1, 640, 10);
    uint32_t kept = 0;
    EXPECT_EQ(runloop_fullscreen_menu_step(&in, 1000, &kept), FULLSCREEN_MENU_KEEP);
    // At 399 ms the answer is REPAINT and kept has to stay at 1000; if it moved to 1399, the call
    // at 1400 would be only 1 ms later and not give KEEP.
    EXPECT_EQ(runloop_fullscreen_menu_step(&in, 1399, &kept), FULLSCREEN_MENU_REPAINT);
    EXPECT_EQ(runloop_fullscreen_menu_step(&in, 1400, &kept), FULLSCREEN_MENU_KEEP);
    EXPECT_EQ(kept, 1400u);
}
