// Fullscreen's monitor and mode rules over a fake pair of monitors with their own modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_cases.h"
#include "video_fullscreen.h"

namespace {

// Checks monitor choice, mode switching and refresh rates against monitors that exist only in
// memory. The code under test reaches them through display_ops, whose fake functions look a device
// up by name and read or change its entry here. In an entry, now is the mode on screen, registry
// the one a reset returns to, and changes counts the change requests. Log lines are collected in
// lines, so a test can tell a refusal with a message from a silent one. The fixture rebuilds the
// monitors for each test and undoes any switch before it takes the fakes away.
struct FakeMonitor {
    MonitorInfo info;
    std::vector<DisplayMode> modes;
    DisplayMode registry, now;
    int changes;
};
std::vector<FakeMonitor> monitors;
int window_on = 0;  // index of the monitor holding the main window
std::vector<std::string> lines;

// Compares the exact spelling, so a name that reaches the fakes in other letter case finds no
// monitor.
FakeMonitor *find(const char *device)
{
    for (auto &m : monitors)
        if (strcmp(m.info.device, device) == 0) return &m;
    return nullptr;
}
int fake_monitors(MonitorInfo *out, int max)
{
    int n = 0;
    for (auto &m : monitors)
        if (n < max) out[n++] = m.info;
    return n;
}
int fake_window_monitor(MonitorInfo *out)
{
    // An index outside the list stands for having no monitor, reported as 0.
    if (window_on < 0 || window_on >= (int)monitors.size()) return 0;
    *out = monitors[window_on].info;
    return 1;
}
int fake_current(const char *device, DisplayMode *out)
{
    FakeMonitor *m = find(device);
    if (!m) return 0;
    *out = m->now;
    return 1;
}
int fake_mode_at(const char *device, int i, DisplayMode *out)
{
    FakeMonitor *m = find(device);
    if (!m || i < 0 || i >= (int)m->modes.size()) return 0;
    *out = m->modes[i];
    return 1;
}
long fake_change(const char *device, const DisplayMode *mode)
{
    FakeMonitor *m = find(device);
    if (!m) return -1;
    // Counted before the mode is looked at, so resets and rejected modes count too.
    m->changes++;
    // A null mode means back to the registry mode, as with ChangeDisplaySettingsEx.
    if (!mode) {
        m->now = m->registry;
        return 0;
    }
    // Size, depth and rate must all match a listed mode; otherwise the screen stays as it is and
    // the call fails.
    for (auto &x : m->modes)
        if (x.w == mode->w && x.h == mode->h && x.bpp == mode->bpp && x.hz == mode->hz) {
            m->now = x;
            return 0;
        }
    return -2;  // DISP_CHANGE_BADMODE
}
void log_line(const char *t) { lines.push_back(t); }

class Fullscreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Undoes a switch that may still be on record before the monitors are replaced.
        display_mode_restore();
        monitors.clear();
        lines.clear();
        FakeMonitor a{};
        a.info = MonitorInfo{(void *)1, "\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, 1};
        // The list is unsorted and repeats sizes at several rates. It also holds a size found only
        // at 16 bits and a very small one, both of which the mode list has to leave out.
        a.modes = {{1920, 1080, 32, 144}, {1920, 1080, 32, 60}, {1920, 1080, 32, 120}, {1280, 720, 32, 60},
                   {1280, 720, 32, 144},  {640, 480, 32, 60},   {800, 600, 16, 60},    {320, 240, 32, 60},
                   {1600, 900, 32, 75},   {1024, 768, 32, 60},  {1280, 720, 32, 50}};
        a.registry = a.now = DisplayMode{1920, 1080, 32, 144};
        FakeMonitor b{};
        // Sits to the right of the first monitor, from x = 1920 to 3200, and is not the main one.
        b.info = MonitorInfo{(void *)2, "\\\\.\\DISPLAY2", {1920, 0, 1920 + 1280, 1024}, 0};
        b.modes = {{1280, 1024, 32, 59}, {1280, 1024, 32, 75}};
        b.registry = b.now = DisplayMode{1280, 1024, 32, 59};
        monitors = {a, b};
        window_on = 0;
        display_ops = DisplayOps{fake_monitors, fake_window_monitor, fake_current, fake_mode_at, fake_change};
        in = FullscreenInputs{"", 0, 0, 1, 1, 1, 0, 0, 0, 1};
    }
    void TearDown() override
    {
        // The restore goes through display_ops, so it must run before the fakes are removed.
        display_mode_restore();
        display_ops = DisplayOps{};
    }
    FullscreenInputs in;
};

TEST_F(Fullscreen, ModeListHoldsEachSizeOnceSortedByArea)
{
    int modes[16][2];
    int n = monitor_list_modes("", modes, 16);
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < n; i++) got.push_back({modes[i][0], modes[i][1]});
    // Areas rise from 307200 for 640 x 480 to 2073600 for 1920 x 1080. 800 x 600 is missing
    // because it exists only at 16 bits, and 320 x 240 is left out although it has 32.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{640, 480}, {1024, 768}, {1280, 720}, {1600, 900}, {1920, 1080}}));
    EXPECT_EQ(monitor_list_modes("", modes, 2), 2);  // up to max
    // The lower-case name still finds DISPLAY2, whose two modes share one size and so count once.
    EXPECT_EQ(monitor_list_modes("\\\\.\\display2", modes, 16), 1);
}

// One choice of exclusive_pick: the modes on offer, the current mode, the wanted size and the
// expected result. With found at 0 the hz value is not checked.
struct PickCase {
    const char *name;
    std::vector<DisplayMode> modes;
    DisplayMode current;
    int w, h;
    int found;
    int hz;  // of the chosen mode
};
VANTREL_PRINT_CASE_BY_NAME(PickCase)
const PickCase pick_cases[] = {
    {"current_rate_wins",
     {{1280, 720, 32, 75}, {1280, 720, 32, 60}, {1280, 720, 32, 144}},
     {1920, 1080, 32, 60},
     1280,
     720,
     1,
     60},
    {"else_the_highest",
     {{1280, 720, 32, 75}, {1280, 720, 32, 50}, {1280, 720, 32, 144}},
     {1920, 1080, 32, 60},
     1280,
     720,
     1,
     144},
    {"first_when_one", {{1280, 720, 32, 50}}, {1920, 1080, 32, 60}, 1280, 720, 1, 50},
    {"other_depth_ignored", {{1280, 720, 16, 60}}, {1920, 1080, 32, 60}, 1280, 720, 0, 0},
    {"other_size_ignored", {{1280, 800, 32, 60}}, {1920, 1080, 32, 60}, 1280, 720, 0, 0},
};

class ExclusivePick : public ::testing::TestWithParam<PickCase> {};

TEST_P(ExclusivePick, TakesTheCurrentRateElseTheHighest)
{
    const PickCase &c = GetParam();
    DisplayMode chosen{};
    EXPECT_EQ(exclusive_pick(c.modes.data(), (int)c.modes.size(), c.current, c.w, c.h, &chosen), c.found);
    if (c.found) EXPECT_EQ(chosen.hz, c.hz);
}
INSTANTIATE_TEST_SUITE_P(Modes, ExclusivePick, ::testing::ValuesIn(pick_cases), case_name<PickCase>);

TEST_F(Fullscreen, ExclusiveSwitchChangesTheModeAndTheRestoreGivesItBack)
{
    in.width = 1280;
    in.height = 720;
    exclusive_mode_switch(in, log_line);
    EXPECT_EQ(monitors[0].now.w, 1280);
    // 1280 x 720 is offered at 60, 144 and 50 Hz, and the screen was running at 144.
    EXPECT_EQ(monitors[0].now.hz, 144);  // the current rate is kept
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Exclusive Fullscreen: switching \\\\.\\DISPLAY1 from 1920x1080 to 1280x720 at 144 Hz: "
                        "result 0, the screen is now 1280x720");
    EXPECT_STREQ(display_mode_changed_device(), "\\\\.\\DISPLAY1");
    display_mode_restore();
    EXPECT_EQ(monitors[0].now.w, 1920);
    EXPECT_STREQ(display_mode_changed_device(), "");
}

TEST_F(Fullscreen, ExclusiveSwitchKeepsTheResolutionForWidthZeroOrAMissingSize)
{
    exclusive_mode_switch(in, log_line);  // 0 x 0: keep
    // A height of 0 keeps the resolution just as a width of 0 does, and without a log line.
    in.width = 1920;
    in.height = 0;
    exclusive_mode_switch(in, log_line);
    in.height = 1080;
    exclusive_mode_switch(in, log_line);  // the current size: nothing to change
    EXPECT_TRUE(lines.empty());
    // No monitor has this size, so the refusal is logged, but no change is requested.
    in.width = 1366;
    in.height = 768;
    exclusive_mode_switch(in, log_line);
    EXPECT_EQ(monitors[0].changes, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Exclusive Fullscreen: this screen has no 1366x768 mode at 32 bits, it stays at 1920x1080");
    // 1280 x 720 does exist, so it is this flag alone that holds the switch back.
    in.true_exclusive_pending = 1;
    in.width = 1280;
    in.height = 720;
    exclusive_mode_switch(in, log_line);
    EXPECT_EQ(monitors[0].changes, 0);
}

TEST_F(Fullscreen, SmoothMotionTakes144HzTo60AndLeavingGivesItBack)
{
    // At 1920 x 1080 the choice is 144, 120 or 60 Hz; 144 is no multiple of 60, so the screen
    // moves to 60.
    smooth_motion_set_rate(in, log_line);
    EXPECT_EQ(monitors[0].now.hz, 60);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Smooth Motion (screen refresh rate): the screen is now at 60 Hz (was 144 Hz) for this NTSC game");
    smooth_motion_set_rate(in, log_line);  // already at 60
    // Still the one change from the first call: a screen already at a fitting rate is left alone.
    EXPECT_EQ(monitors[0].changes, 1);
    display_mode_restore();
    EXPECT_EQ(monitors[0].now.hz, 144);
}

TEST_F(Fullscreen, SmoothMotionPalWantsFiftyOrAHundred)
{
    in.pal = 1;
    smooth_motion_set_rate(in, log_line);  // 1920 x 1080 has no 50 or 100 Hz
    EXPECT_EQ(monitors[0].changes, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Smooth Motion (screen refresh rate): this screen has no 50 Hz mode at 1920x1080, it stays at 144 Hz");
    // The same modes at 1280 x 720 do include 50 Hz, so the pick succeeds there. The fourth
    // argument is the PAL flag.
    DisplayMode cur{1280, 720, 32, 144}, chosen{};
    EXPECT_EQ(smooth_motion_pick(monitors[0].modes.data(), (int)monitors[0].modes.size(), cur, 1, &chosen), 1);
    EXPECT_EQ(chosen.hz, 50);
    // 100 Hz shows each PAL frame twice, so there is nothing to pick and the result is 0.
    cur.hz = 100;
    EXPECT_EQ(smooth_motion_pick(monitors[0].modes.data(), (int)monitors[0].modes.size(), cur, 1, &chosen), 0);
    DisplayMode ntsc{1920, 1080, 32, 75};
    // With no 60 Hz mode on offer, 120 is taken for NTSC.
    std::vector<DisplayMode> only120 = {{1920, 1080, 32, 120}};
    EXPECT_EQ(smooth_motion_pick(only120.data(), 1, ntsc, 0, &chosen), 1);
    EXPECT_EQ(chosen.hz, 120);
}

TEST_F(Fullscreen, SmoothMotionOnlyInExclusiveFullscreenWithAGame)
{
    // Each pass spoils a single condition of inputs that do cause a switch in the 144 Hz test, so
    // every condition is shown to block on its own.
    for (int which = 0; which < 6; which++) {
        FullscreenInputs i = in;
        if (which == 0) i.active = 0;
        if (which == 1) i.exclusive = 0;
        if (which == 2) i.sync_display = 0;
        if (which == 3) i.game_running = 0;
        if (which == 4) i.lib32x = 1;
        if (which == 5) i.true_exclusive_pending = 1;
        smooth_motion_set_rate(i, log_line);
    }
    EXPECT_EQ(monitors[0].changes, 0);
    EXPECT_TRUE(lines.empty());
}

TEST(TrueExclusiveRefresh, NtscStyleRatesBecomeTheirThousandOneRatio)
{
    struct {
        // r is a whole-number rate. 59 stands for 60000 / 1001 = 59.94 Hz, and 29, 119 and 239
        // follow the same pattern, while 60 and 144 stay exact. With game_mode at 1 the game's
        // rate over 1 is used and r is ignored.
        int r, game_mode, game_rate;
        unsigned num, den;
    } cases[] = {{59, 0, 0, 60000, 1001}, {29, 0, 0, 30000, 1001}, {119, 0, 0, 120000, 1001}, {239, 0, 0, 240000, 1001},
                 {60, 0, 0, 60, 1},       {144, 0, 0, 144, 1},     {144, 1, 60, 60, 1},       {59, 1, 50, 50, 1}};
    for (auto &c : cases) {
        unsigned num = 0, den = 0;
        true_exclusive_refresh(c.r, c.game_mode, c.game_rate, &num, &den);
        EXPECT_EQ(num, c.num) << c.r;
        EXPECT_EQ(den, c.den) << c.r;
    }
}

TEST_F(Fullscreen, MonitorsByNameWithTheMainWindowsAsFallback)
{
    char names[8][96];
    ASSERT_EQ(monitor_list_names(names, 8), 2);
    EXPECT_STREQ(names[0], "Monitor 1: 1920 x 1080 (main)");
    // The size comes from the rectangle: 3200 - 1920 = 1280 wide.
    EXPECT_STREQ(names[1], "Monitor 2: 1280 x 1024");
    EXPECT_EQ(monitor_fullscreen_index("\\\\.\\DISPLAY2"), 1);
    EXPECT_EQ(monitor_fullscreen_index("\\\\.\\display2"), 1);
    // Both an empty name and an unknown one give -1, so the caller can tell them from index 0.
    EXPECT_EQ(monitor_fullscreen_index(""), -1);
    EXPECT_EQ(monitor_fullscreen_index("\\\\.\\DISPLAY9"), -1);
    char dev[32];
    monitor_device_name(1, dev);
    EXPECT_STREQ(dev, "\\\\.\\DISPLAY2");
    // An index past the end or below 0 writes an empty string into the buffer.
    monitor_device_name(5, dev);
    EXPECT_STREQ(dev, "");
    monitor_device_name(-1, dev);
    EXPECT_STREQ(dev, "");
    MonitorInfo m;
    // Puts the main window on the second monitor, so the fallback can be told apart from simply
    // taking the first or main one.
    window_on = 1;
    ASSERT_EQ(fullscreen_monitor("\\\\.\\DISPLAY7", &m), 1);  // unknown: the main window's
    EXPECT_STREQ(m.device, "\\\\.\\DISPLAY2");
    // A known name wins over the monitor the window is on.
    ASSERT_EQ(fullscreen_monitor("\\\\.\\DISPLAY1", &m), 1);
    EXPECT_STREQ(m.device, "\\\\.\\DISPLAY1");
}

}  // namespace
