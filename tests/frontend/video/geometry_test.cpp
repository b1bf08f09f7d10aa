// Picture geometry as the program sees it: the machine and settings globals are set, the
// program-facing functions are asked.
#include <gtest/gtest.h>

#include <cmath>

#include "base/app_settings.h"
#include "core/config.h"
#include "core/machine.h"
#include "core/vdp.h"
#include "video_geometry.h"

// Checks how one machine state becomes a picture size, a display width, a fitted rectangle and a
// window size. The fixture points the shell host and view hooks at small fakes, so a test changes
// a global instead of installing another hook. In the table tests for size, width, fit and window,
// set() copies a Picture row into the machine, frame and settings globals, then the function is
// asked, and the row's name is printed when a value differs. set() has to come first, because the
// answers are worked out from those globals. running_game() adds the frame that some answers
// depend on.
int fake_vdp_wide_mode(void);
int fake_vdp_interlaced(void);

namespace {

// The hooks take no context argument, so their answers live in these globals, which SetUp puts
// back before each test.
int fake_gun;
int fake_running;
int fake_frames;
int fake_32x;
VideoRect fake_view;

int gun_present() { return fake_gun; }
int running() { return fake_running; }
int frames_run() { return fake_frames; }
int lib32x() { return fake_32x; }
int view(VideoRect *v)
{
    *v = fake_view;
    return 1;
}

// Holds the largest picture the size clamp lets through, 720 by 576. One row is 720 pixels of 2
// bytes, which is the pitch of 1440 set in running_game().
uint16_t pixels[720 * 576];

// One row of machine state and settings. The tables fill it by position with twelve values, so
// inserting or moving a field here shifts the meaning of the rows below.
struct Picture {
    // As the tables use it: 0x80 Mega Drive, 0x81 Power Base Converter, 0x82 Pico, 0x20 Master
    // System, 0x40 Game Gear.
    uint8_t model;
    // x and y are borders counted on both sides of the viewport: x 14 with w 256 makes a picture
    // 14 + 256 + 14 = 284 wide.
    int x, y, w, h;  // viewport
    int wide;        // 320-pixel mode
    // interlaced alone leaves 224 lines at 224; with double_height as well they become 448.
    int interlaced, double_height, ntsc;
    // As the tables use it, aspect is 0 for the console's shape, 1 for square pixels, 2 for 4:3
    // and 3 for filling the view. Rotations 1 and 3 both swap width and height.
    int aspect, rotation, integer_scale;
};

class Geometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_gun = fake_running = fake_frames = fake_32x = 0;
        fake_view = VideoRect{0, 0, 640, 480};
        video_shell_host = VideoShellHost{};
        video_shell_host.game_running = running;
        video_shell_host.lib32x_active = lib32x;
        video_shell_host.runloop_has_run_frames = frames_run;
        video_shell_host.light_gun_present = gun_present;
        video_shell_host.vdp_wide_mode = fake_vdp_wide_mode;
        video_shell_host.vdp_interlaced = fake_vdp_interlaced;
        video_geometry_source.view = view;
        // This also drops the pixel pointer left by running_game(), so a test starts with no
        // frame.
        frame_bitmap = FrameBitmap{};
        vdp.regs[12] = 0;
        vdp.interlaced = 0;
        core_config.ntsc_filter = 0;
        core_config.interlaced_double_height = 0;
        app_settings.aspect = 0;
        app_settings.rotation = 0;
        app_settings.integer_scale = 0;
        app_settings.gun_border = 0;
        console_model = MODEL_MEGA_DRIVE;
    }
    void TearDown() override
    {
        // The hooks are globals that outlive the fixture; clearing them keeps later code from
        // being answered by these fakes.
        video_shell_host = VideoShellHost{};
        video_geometry_source.view = nullptr;
    }

    void set(const Picture &p)
    {
        console_model = p.model;
        frame_bitmap.viewport.x = p.x;
        frame_bitmap.viewport.y = p.y;
        frame_bitmap.viewport.w = p.w;
        frame_bitmap.viewport.h = p.h;
        // 0x81 selects the 320-pixel mode and 0x00 the 256-pixel one. With an empty viewport this
        // is all that tells the two widths apart.
        vdp.regs[12] = p.wide ? 0x81 : 0x00;
        vdp.interlaced = (uint8_t)p.interlaced;
        core_config.interlaced_double_height = (uint8_t)p.double_height;
        core_config.ntsc_filter = (uint8_t)p.ntsc;
        app_settings.aspect = p.aspect;
        app_settings.rotation = p.rotation;
        app_settings.integer_scale = p.integer_scale;
    }
    // video_raw_frame() answers 0 before this call and 1 after it. Call it after set() or before,
    // as the two write different fields.
    void running_game()
    {
        frame_bitmap.data = pixels;
        frame_bitmap.pitch = 1440;
        fake_running = 1;
        fake_frames = 1;
    }
};

const Picture md256 = {0x80, 0, 0, 256, 224, 0, 0, 0, 0, 0, 0, 0};
const Picture md320 = {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 0, 0, 0};

// The NTSC filter turns 4 pixels into 8 in the 320 mode, giving 640, and 3 into 7 in the 256 mode:
// 86 groups, the last one partial, give 602. An empty or negative size falls back to 320x224. The
// clamp comes after borders and doubling: 500 + 2 * 200 = 900 is cut to 720, and (400 + 2 * 100) *
// 2 = 1200 to 576.
TEST_F(Geometry, PictureSize)
{
    struct Case {
        const char *what;
        Picture p;
        int w, h;
    } cases[] = {
        {"empty viewport", {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 320, 224},
        {"negative viewport", {0x80, -20, -10, 8, 8, 0, 0, 0, 0, 0, 0, 0}, 320, 224},
        {"borders both sides", {0x80, 14, 8, 256, 224, 0, 0, 0, 0, 0, 0, 0}, 284, 240},
        {"320 with NTSC", {0x80, 0, 0, 320, 224, 1, 0, 0, 1, 0, 0, 0}, 640, 224},
        {"256 with NTSC", {0x80, 0, 0, 256, 224, 0, 0, 0, 1, 0, 0, 0}, 602, 224},
        {"tiny 320 with NTSC stays", {0x80, 0, 0, 2, 224, 1, 0, 0, 1, 0, 0, 0}, 2, 224},
        {"interlace without double height", {0x80, 0, 0, 320, 224, 1, 1, 0, 0, 0, 0, 0}, 320, 224},
        {"interlace double height", {0x80, 0, 0, 320, 224, 1, 1, 1, 0, 0, 0, 0}, 320, 448},
        {"clamped", {0x80, 200, 100, 500, 400, 1, 1, 1, 0, 0, 0, 0}, 720, 576},
    };
    for (const Case &c : cases) {
        set(c.p);
        // No case expects -1, so an output that was not written fails the test.
        int w = -1, h = -1;
        video_picture_size(&w, &h);
        EXPECT_EQ(w, c.w) << c.what;
        EXPECT_EQ(h, c.h) << c.what;
    }
}

TEST_F(Geometry, NtscWidthIgnoredWhile32xRuns)
{
    set(Picture{0x80, 0, 0, 320, 224, 1, 0, 0, 1, 0, 0, 0});
    // The same picture is 640 wide in the PictureSize table; an active 32X alone brings it back to
    // 320.
    fake_32x = 1;
    int w, h;
    video_picture_size(&w, &h);
    EXPECT_EQ(w, 320);
}

// Both Mega Drive widths fill the same screen width: 256 * 8 / 7 and 320 * 32 / 35 are both
// 292.57. The filter must not change that, so a 640-pixel NTSC picture is reckoned from its 320
// source pixels.
TEST_F(Geometry, DisplayWidth)
{
    struct Case {
        const char *what;
        Picture p;
        // The picture size is given here rather than asked from video_picture_size(), so it has to
        // match what the row's state would produce, such as 640 for 320 with NTSC.
        int w, h;
        double shown;
    } cases[] = {
        {"MD 256 console shape", md256, 256, 224, 256.0 * 8 / 7},
        {"MD 320 console shape", md320, 320, 224, 320.0 * 32 / 35},
        {"Pico console shape", {0x82, 0, 0, 320, 224, 1, 0, 0, 0, 0, 0, 0}, 320, 224, 292.5714285714},
        {"Power Base Converter square", {0x81, 0, 0, 256, 192, 0, 0, 0, 0, 0, 0, 0}, 256, 192, 256},
        {"Master System square", {0x20, 0, 0, 256, 192, 0, 0, 0, 0, 0, 0, 0}, 256, 192, 256},
        {"4:3", {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 2, 0, 0}, 320, 224, 224.0 * 4 / 3},
        {"Game Gear 4:3 stays square", {0x40, 0, 0, 160, 144, 0, 0, 0, 0, 2, 0, 0}, 160, 144, 160},
        {"square setting", {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 1, 0, 0}, 320, 224, 320},
        {"NTSC 320 uses 320", {0x80, 0, 0, 320, 224, 1, 0, 0, 1, 0, 0, 0}, 640, 224, 292.5714285714},
        {"NTSC empty viewport 256 mode", {0x80, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}, 602, 224, 256},
    };
    for (const Case &c : cases) {
        set(c.p);
        EXPECT_NEAR(picture_display_width(c.w, c.h), c.shown, 1e-6) << c.what;
    }
}

// The picture grows until the tighter side is full and is centred on the other. At 480 lines the
// console shape is 627 wide, the 13 spare columns put the left edge at 6, and 6 + 627 = 633. A
// square 320x224 in a 320x480 view is held by its width, so it starts at line (480 - 224) / 2 =
// 128.
TEST_F(Geometry, FitPicture)
{
    struct Case {
        const char *what;
        Picture p;
        // Right and bottom are exclusive, so {10, 10, 11, 11} is a single pixel, the least an
        // empty view gives.
        VideoRect view;
        VideoRect dest;
    } cases[] = {
        // 292.57 x 224 shown in 480 lines: 627 wide.
        {"MD 320 console shape", md320, {0, 0, 640, 480}, {6, 0, 633, 480}},
        {"MD 256 console shape", md256, {0, 0, 640, 480}, {6, 0, 633, 480}},
        {"width-limited", {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 1, 0, 0}, {0, 0, 320, 480}, {0, 128, 320, 352}},
        {"16:9 stretch fills the view",
         {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 3, 0, 0},
         {5, 30, 645, 510},
         {5, 30, 645, 510}},
        {"view offset by a toolbar", {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 1, 0, 0}, {0, 28, 640, 476}, {0, 28, 640, 476}},
        {"interlace keeps the field's shape",
         {0x80, 0, 0, 320, 224, 1, 1, 1, 0, 0, 0, 0},
         {0, 0, 640, 480},
         {6, 0, 633, 480}},
        {"Game Gear 4:3 square", {0x40, 0, 0, 160, 144, 0, 0, 0, 0, 2, 0, 0}, {0, 0, 640, 480}, {53, 0, 586, 480}},
        {"integer scale square", {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 1, 0, 1}, {0, 0, 1000, 700}, {20, 14, 980, 686}},
        {"integer scale console shape",
         {0x80, 0, 0, 256, 224, 0, 0, 0, 0, 0, 0, 1},
         {0, 0, 1000, 700},
         {60, 14, 939, 686}},
        {"integer scale NTSC uses 320",
         {0x80, 0, 0, 320, 224, 1, 0, 0, 1, 1, 0, 1},
         {0, 0, 700, 500},
         {30, 26, 670, 474}},
        {"integer scale interlace", {0x80, 0, 0, 320, 224, 1, 1, 1, 0, 1, 0, 1}, {0, 0, 700, 500}, {30, 26, 670, 474}},
        {"integer scale too small falls back",
         {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 1, 0, 1},
         {0, 0, 200, 150},
         {0, 5, 200, 145}},
        {"rotated fits height to width",
         {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 1, 1, 0},
         {0, 0, 640, 480},
         {152, 0, 488, 480}},
        {"rotated integer scale", {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 1, 3, 1}, {0, 0, 640, 700}, {96, 30, 544, 670}},
        {"empty view gives 1x1", md320, {10, 10, 10, 10}, {10, 10, 11, 11}},
    };
    for (const Case &c : cases) {
        set(c.p);
        int w, h;
        // The size comes from the same state, so a 448-line interlaced or 640-wide NTSC picture
        // reaches the fit, which has to undo the doubling itself.
        video_picture_size(&w, &h);
        VideoRect out;
        video_fit_picture(&c.view, w, h, &out);
        EXPECT_EQ(out.left, c.dest.left) << c.what;
        EXPECT_EQ(out.top, c.dest.top) << c.what;
        EXPECT_EQ(out.right, c.dest.right) << c.what;
        EXPECT_EQ(out.bottom, c.dest.bottom) << c.what;
    }
}

// Each setting step is worth a fiftieth of the smaller side: 200 gives 4 at setting 1 and 16 at
// setting 4. Side 11 still gets 1 pixel, while side 10 gets none. With no gun, or with setting 0
// or 5, there is no border.
TEST_F(Geometry, LightGunBorder)
{
    struct Case {
        int setting, gun;
        int side;  // the view's smaller side
        int border;
    } cases[] = {
        {1, 1, 200, 4}, {1, 1, 40, 1}, {1, 1, 10, 0},  {1, 1, 11, 1},  {4, 1, 200, 16},
        {4, 1, 25, 2},  {4, 1, 10, 0}, {1, 0, 200, 0}, {5, 1, 200, 0}, {0, 1, 200, 0},
    };
    for (const Case &c : cases) {
        app_settings.gun_border = c.setting;
        fake_gun = c.gun;
        VideoGeometryInputs in;
        video_read_geometry_inputs(&in);
        // The view is twice as wide as it is high, so a border taken from the width would come out
        // wrong.
        VideoRect v{0, 0, c.side * 2, c.side};
        EXPECT_EQ(geometry_gun_border(in, v), c.border) << c.setting << " " << c.side;
    }
    // The fitted picture stays inside the border.
    set(Picture{0x80, 0, 0, 320, 224, 1, 0, 0, 0, 3, 0, 0});
    // Aspect 3 fills whatever room is given, so the result shows the border alone: 200 / 50 = 4
    // pixels off each side.
    app_settings.gun_border = 1;
    fake_gun = 1;
    VideoRect v{0, 0, 400, 200}, out;
    video_fit_picture(&v, 320, 224, &out);
    EXPECT_EQ(out.left, 4);
    EXPECT_EQ(out.top, 4);
    EXPECT_EQ(out.right, 396);
    EXPECT_EQ(out.bottom, 196);
}

// The exact shape is multiplied first and rounded last: 292.57 * 3 is 878, not the 879 that
// integer scale fitting gives. Filter and interlace doubling do not enlarge the window, and a
// scale of 40 is treated as 10.
TEST_F(Geometry, WindowSizeForScale)
{
    struct Case {
        const char *what;
        Picture p;
        // With 0 the base is 320x224 whatever the viewport holds, so a 256-wide picture at 2x
        // still asks for 585x448.
        int game;  // a game runs with a frame shown
        int n, w, h;
    } cases[] = {
        {"no game: 320x224 base, console shape", md256, 0, 2, 585, 448},
        {"MD 320", md320, 1, 1, 293, 224},
        {"MD 256 same width as 320", md256, 1, 3, 878, 672},
        {"square", {0x80, 0, 0, 256, 224, 0, 0, 0, 0, 1, 0, 0}, 1, 2, 512, 448},
        {"NTSC computed from 320", {0x80, 0, 0, 320, 224, 1, 0, 0, 1, 1, 0, 0}, 1, 2, 640, 448},
        {"interlace keeps the 224-line size", {0x80, 0, 0, 320, 224, 1, 1, 1, 0, 0, 0, 0}, 1, 2, 585, 448},
        {"4:3", {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 2, 0, 0}, 1, 1, 299, 224},
        {"Master System keeps the 320x224 base", {0x20, 0, 0, 256, 192, 0, 0, 0, 0, 0, 0, 0}, 1, 1, 320, 224},
        {"Power Base Converter uses its picture", {0x81, 0, 0, 256, 192, 0, 0, 0, 0, 0, 0, 0}, 1, 1, 256, 192},
        {"rotated swaps", {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 1, 1, 0}, 1, 2, 448, 640},
        {"scale clamped to 10", {0x80, 0, 0, 320, 224, 1, 0, 0, 0, 1, 0, 0}, 1, 40, 3200, 2240},
    };
    for (const Case &c : cases) {
        set(c.p);
        if (c.game) running_game();
        else {
            // set() does not touch these, so they are cleared here; otherwise a row without a game
            // would inherit the frame of an earlier one.
            frame_bitmap.data = nullptr;
            fake_running = fake_frames = 0;
        }
        int w = 0, h = 0;
        video_window_size_for_scale(c.n, &w, &h);
        EXPECT_EQ(w, c.w) << c.what;
        EXPECT_EQ(h, c.h) << c.what;
    }
}

TEST_F(Geometry, PictureAspect)
{
    set(md320);
    EXPECT_NEAR(video_picture_aspect(), 292.5714285714 / 224, 1e-9);
    set(Picture{0x80, 0, 0, 320, 224, 1, 1, 1, 0, 0, 0, 0});
    // 448 interlaced lines cover the same height as 224, so the ratio must not halve.
    EXPECT_NEAR(video_picture_aspect(), 292.5714285714 / 224, 1e-9);
    set(Picture{0x80, 0, 0, 320, 224, 1, 1, 1, 0, 2, 0, 0});
    EXPECT_NEAR(video_picture_aspect(), 4.0 / 3.0, 1e-9);
    set(Picture{0x80, 0, 0, 320, 224, 1, 0, 0, 0, 3, 0, 0});
    // Stretching has no ratio of its own, and exactly 0.0 is returned for it.
    EXPECT_EQ(video_picture_aspect(), 0.0);
}

TEST_F(Geometry, PictureRectAndRawFrame)
{
    set(md320);
    fake_view = VideoRect{0, 40, 640, 20};  // toolbar below the status bar: no height
    PictureGeometry g;
    video_picture_geometry(&g);
    EXPECT_EQ(g.width, 320);
    EXPECT_EQ(g.height, 224);
    // The view's height is 20 - 40 = -20, yet the destination keeps one line.
    EXPECT_EQ(g.dest.bottom - g.dest.top, 1);

    const uint16_t *px = nullptr;
    int pitch = 0, w = 0, h = 0;
    EXPECT_EQ(video_raw_frame(&px, &pitch, &w, &h), 0);
    running_game();
    ASSERT_EQ(video_raw_frame(&px, &pitch, &w, &h), 1);
    EXPECT_EQ(px, pixels);
    EXPECT_EQ(pitch, 1440);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 224);
}

}  // namespace
