// Main-window decisions: accelerator pre-filter, frames under a menu, the aspect
// lock, status bar parts, the pause menu and the crosshair shapes.
#include "frontend/program/main_window_logic.h"

#include <gtest/gtest.h>
#include <vector>

TEST(AcceleratorPrefilter, KeysKeptForListsAndEditBoxes)
{
    const int PGUP = 0x21, PGDN = 0x22, F5 = 0x74;
    struct {
        const char *what;
        KeyContext k;
        int kept;
    } rows[] = {
        // keydown vk ctrl alt shift game pico edit
        {"page up in the list", {1, PGUP, 0, 0, 0, 0, 0, 0}, 1},
        {"page down during a game", {1, PGDN, 0, 0, 0, 1, 0, 0}, 1},
        {"page down turns Pico pages", {1, PGDN, 0, 0, 0, 1, 1, 0}, 0},
        {"shift+page up", {1, PGUP, 0, 0, 1, 0, 0, 0}, 0},
        {"digit without a game", {1, '3', 0, 0, 0, 0, 0, 0}, 1},
        {"digit during a game, focus elsewhere", {1, '3', 0, 0, 0, 1, 0, 0}, 0},
        {"digit during a game in the search box", {1, '3', 0, 0, 0, 1, 0, 1}, 1},
        {"shift+digit without a game", {1, '7', 0, 0, 1, 0, 0, 0}, 1},
        {"ctrl+digit", {1, '3', 1, 0, 0, 0, 0, 0}, 0},
        {"ctrl+V in an edit box", {1, 'V', 1, 0, 0, 1, 0, 1}, 1},
        {"ctrl+V elsewhere", {1, 'V', 1, 0, 0, 1, 0, 0}, 0},
        {"ctrl+Z in an edit box", {1, 'Z', 1, 0, 0, 0, 0, 1}, 1},
        {"ctrl+S in an edit box", {1, 'S', 1, 0, 0, 0, 0, 1}, 0},
        {"F5", {1, F5, 0, 0, 0, 1, 0, 0}, 0},
        {"not a keydown", {0, PGUP, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (auto &r : rows) EXPECT_EQ(accelerator_prefilter(&r.k), r.kept) << r.what;
}

namespace {
struct Ticker {
    int calls = 0;
    std::vector<int> ran;  // what each call returns
};
int ticker(void *ctx)
{
    Ticker *t = static_cast<Ticker *>(ctx);
    int r = t->calls < (int)t->ran.size() ? t->ran[t->calls] : 1;
    t->calls++;
    return r;
}
}  // namespace

TEST(MenuTimer, AtMostTwoFramesAndTheDeadlineFollowsThem)
{
    const double period = 1.0 / 60;
    // Deadline not set: it starts now; one frame runs and the next is a period away.
    Ticker t;
    double deadline = 0;
    EXPECT_EQ(menu_timer_frames(10.0, &deadline, period, ticker, &t), 1);
    EXPECT_DOUBLE_EQ(deadline, 10.0 + period);

    // Behind by 3 periods (under 0.1 s): two frames, no more.
    Ticker t2;
    deadline = 10.0 - 3 * period;
    EXPECT_EQ(menu_timer_frames(10.0, &deadline, period, ticker, &t2), 2);
    EXPECT_EQ(t2.calls, 2);
    EXPECT_DOUBLE_EQ(deadline, 10.0 - period);

    // More than 0.1 s behind: restarts at now instead of catching up.
    Ticker t3;
    deadline = 9.5;
    EXPECT_EQ(menu_timer_frames(10.0, &deadline, period, ticker, &t3), 1);
    EXPECT_DOUBLE_EQ(deadline, 10.0 + period);

    // Early: nothing runs.
    Ticker t4;
    deadline = 10.005;
    EXPECT_EQ(menu_timer_frames(10.0, &deadline, period, ticker, &t4), 0);
    EXPECT_EQ(t4.calls, 0);

    // A tick that ran no frame leaves the deadline, so the second try comes at once.
    Ticker t5;
    t5.ran = {0, 1};
    deadline = 10.0;
    EXPECT_EQ(menu_timer_frames(10.0, &deadline, period, ticker, &t5), 1);
    EXPECT_EQ(t5.calls, 2);
}

TEST(MenuTimer, PeriodFollowsSpeedExceptInNetplay)
{
    EXPECT_DOUBLE_EQ(menu_frame_period(60.0, 100, 0), 1.0 / 60);
    EXPECT_DOUBLE_EQ(menu_frame_period(50.0, 200, 0), 1.0 / 100);
    EXPECT_DOUBLE_EQ(menu_frame_period(60.0, 50, 1), 1.0 / 60);
}

TEST(AspectLock, EdgesKeepThePictureRatio)
{
    const double ratio = 4.0 / 3;
    const int ew = 16, eh = 80;
    struct {
        const char *what;
        int edge;
        SizingRect in, out;
    } rows[] = {
        // bottom edge: height decides, the right edge follows
        {"bottom", SIZING_BOTTOM, {100, 100, 500, 100 + 80 + 300}, {100, 100, 100 + 16 + 400, 100 + 80 + 300}},
        // top edge: the top moves, width follows on the right
        {"top", SIZING_TOP, {100, 100, 500, 580}, {100, 580 - 80 - 400, 100 + 16 + 533, 580}},
        // right edge: width decides, bottom follows
        {"right", SIZING_RIGHT, {0, 0, 16 + 640, 10}, {0, 0, 16 + 640, 80 + 480}},
        // left edge: the left edge and the bottom move
        {"left", SIZING_LEFT, {100, 50, 756, 60}, {100, 50, 756, 50 + 80 + 480}},
        // top-left corner: left and top move
        {"top-left", SIZING_TOPLEFT, {100, 50, 756, 900}, {100, 900 - 80 - 480, 756, 900}},
        // bottom-right: right and bottom
        {"bottom-right", SIZING_BOTTOMRIGHT, {0, 0, 16 + 321, 5}, {0, 0, 16 + 321, 80 + 241}},
        // never narrower than 64 pixels of picture
        {"tiny width", SIZING_RIGHT, {0, 0, 20, 10}, {0, 0, 16 + 64, 80 + 48}},
        {"tiny height", SIZING_BOTTOM, {0, 0, 300, 90}, {0, 0, 16 + 85, 80 + 64}},
    };
    for (auto &r : rows) {
        SizingRect got = r.in;
        aspect_lock_sizing(r.edge, &got, ew, eh, ratio);
        EXPECT_EQ(got.left, r.out.left) << r.what;
        EXPECT_EQ(got.top, r.out.top) << r.what;
        EXPECT_EQ(got.right, r.out.right) << r.what;
        EXPECT_EQ(got.bottom, r.out.bottom) << r.what;
    }
}

TEST(StatusBar, PartEdgesNeverCross)
{
    int e[4];
    status_bar_part_edges(800, 150, 90, 70, e);
    EXPECT_EQ(e[0], 490);
    EXPECT_EQ(e[1], 640);
    EXPECT_EQ(e[2], 730);
    EXPECT_EQ(e[3], 800);
    status_bar_part_edges(100, 150, 90, 70, e);  // narrower than the parts
    EXPECT_EQ(e[0], 0);
    for (int i = 1; i < 4; i++) EXPECT_GE(e[i], e[i - 1]);
    EXPECT_EQ(e[3], 100);
}

TEST(PauseMenu, NavigationWrapsAndItemsRunTheirCommands)
{
    EXPECT_EQ(pause_menu_move(0, 0), 7);
    EXPECT_EQ(pause_menu_move(7, 1), 0);
    EXPECT_EQ(pause_menu_move(3, 1), 4);
    EXPECT_EQ(pause_menu_item_command(0), 0);
    EXPECT_EQ(pause_menu_item_command(1), 700);
    EXPECT_EQ(pause_menu_item_command(7), 203);
    EXPECT_STREQ(pause_menu_item_text(4), "Sound On / Off");
    EXPECT_EQ(pause_menu_item_command(8), 0);
    EXPECT_STREQ(pause_menu_item_text(-1), "");
}

TEST(Crosshair, ShapesCoverTheCentreAndOutlinesSurroundThem)
{
    for (int shape = 1; shape <= 8; shape++)
        for (int size : {12, 16, 24, 32, 48, 96}) {
            int shape_px = 0, only_outline = 0, corner = 0;
            for (int y = 0; y < size; y++)
                for (int x = 0; x < size; x++) {
                    int a = crosshair_shape_hit(shape, x, y, size, 0);
                    int b = crosshair_shape_hit(shape, x, y, size, 1);
                    shape_px += a;
                    only_outline += b && !a;
                }
            corner = crosshair_shape_hit(shape, 0, 0, size, 1);
            EXPECT_GT(shape_px, 0) << shape << " " << size;
            EXPECT_GT(only_outline, 0) << shape << " " << size;
            EXPECT_EQ(corner, 0) << shape << " " << size;
        }
    for (int shape : {0, 9, -1}) EXPECT_EQ(crosshair_shape_hit(shape, 12, 12, 24, 0), 0);
}

TEST(Crosshair, KnownPixels)
{
    // Plus at 24: arms reach h - 1 = 11 from the centre, half thickness 1.
    EXPECT_TRUE(crosshair_shape_hit(1, 12, 12, 24, 0));
    EXPECT_TRUE(crosshair_shape_hit(1, 1, 12, 24, 0));
    EXPECT_FALSE(crosshair_shape_hit(1, 0, 12, 24, 0));
    EXPECT_TRUE(crosshair_shape_hit(1, 0, 12, 24, 1));    // the outline reaches one further
    EXPECT_FALSE(crosshair_shape_hit(1, 14, 14, 24, 0));  // off the arms
    // Plus with Gap leaves the centre open, Dot fills it.
    EXPECT_FALSE(crosshair_shape_hit(2, 12, 12, 24, 0));
    EXPECT_TRUE(crosshair_shape_hit(3, 12, 12, 24, 0));
    EXPECT_FALSE(crosshair_shape_hit(3, 12, 2, 24, 0));
    // Diamond: the tip on the axis is on, the centre is off; Diamond with Dot fills it.
    EXPECT_TRUE(crosshair_shape_hit(7, 12, 1, 24, 0));
    EXPECT_FALSE(crosshair_shape_hit(7, 12, 12, 24, 0));
    EXPECT_TRUE(crosshair_shape_hit(8, 12, 12, 24, 0));
}

TEST(Crosshair, ColoursSizesAndPicture)
{
    EXPECT_EQ(crosshair_preview_color(1), 0x2020FFu);
    EXPECT_EQ(crosshair_preview_color(5), 0u);
    EXPECT_EQ(crosshair_preview_color(9), 0xFFFFFFu);
    EXPECT_EQ(crosshair_pixel_size(0, 96), 16);
    EXPECT_EQ(crosshair_pixel_size(7, 96), 24);
    EXPECT_EQ(crosshair_pixel_size(3, 192), 96);
    EXPECT_EQ(crosshair_pixel_size(3, 288), 96);
    EXPECT_EQ(crosshair_pixel_size(0, 48), 16);
    std::vector<uint32_t> px(24 * 24);
    crosshair_build_pixels(1, 24, 0x2020FF, px.data());  // red as COLORREF
    EXPECT_EQ(px[12 * 24 + 12], 0xFFFF2020u);
    EXPECT_EQ(px[12 * 24 + 0], 0xFF000000u);  // black outline
    EXPECT_EQ(px[0], 0u);
    crosshair_build_pixels(3, 24, 0x000000, px.data());  // black shape: white outline
    EXPECT_EQ(px[12 * 24 + 12], 0xFF000000u);
    bool white = false;
    for (uint32_t v : px) white |= v == 0xFFFFFFFFu;
    EXPECT_TRUE(white);
}
