// The GDI drawing path in a real window: a test card drawn into the frame buffer appears at
// the fitted rectangle with the bars around it, and start-up and shutdown leak no GDI objects.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/app_settings.h"
#include "bezel_picture.h"
#include "core/host.h"
#include "core/machine.h"
#include "core/vdp.h"
#include "video_output.h"

int fake_vdp_wide_mode(void);
int fake_vdp_interlaced(void);

namespace {

HWND window;
int game_on;
int gun_on;

void *main_window_hook() { return window; }
int running_hook() { return game_on; }
int paused;
int paused_hook() { return paused; }
int toolbar_hook() { return 40; }
int gun_hook() { return gun_on; }

class GdiDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VantrelVideoTest";
        RegisterClassA(&wc);
        RECT r{0, 0, 640, 480};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        window = CreateWindowA("VantrelVideoTest", "video", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    static void TearDownTestSuite() { DestroyWindow(window); }

    void SetUp() override
    {
        ASSERT_NE(window, nullptr);
        video_window_host = VideoWindowHost{};
        video_window_host.main_window = main_window_hook;
        video_shell_host = VideoShellHost{};
        video_shell_host.game_running = running_hook;
        video_shell_host.vdp_wide_mode = fake_vdp_wide_mode;
        video_shell_host.vdp_interlaced = fake_vdp_interlaced;
        video_shell_host.light_gun_present = gun_hook;
        video_shell_host.game_paused = paused_hook;
        game_on = 0;
        paused = 0;
        gun_on = 0;
        app_settings.aspect = 1;
        // Neutral picture adjustments: the post-processing pass leaves the picture alone.
        app_settings.contrast_pct = app_settings.saturation_pct = app_settings.gamma_pct = 100;
        app_settings.rotation = 0;
        app_settings.integer_scale = 0;
        app_settings.renderer = 0;
        app_settings.scaling_filter = 0;
        app_settings.border_color = 4;  // navy
        app_settings.gun_border = 0;
        app_settings.show_fps = 0;
        app_settings.messages_shown = 3;
        console_model = MODEL_MEGA_DRIVE;
        vdp.regs[12] = 0x81;
        pump();
    }

    static void pump()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }

    // Fills the picture: red left half, green right half, a blue bottom row band.
    static void test_card()
    {
        frame_bitmap.viewport.x = 0;
        frame_bitmap.viewport.y = 0;
        frame_bitmap.viewport.w = 320;
        frame_bitmap.viewport.h = 224;
        for (int y = 0; y < 224; y++) {
            uint16_t *row = (uint16_t *)((uint8_t *)frame_bitmap.data + y * frame_bitmap.pitch);
            for (int x = 0; x < 320; x++) row[x] = y >= 200 ? 0x001F : x < 160 ? 0xF800 : 0x07E0;
        }
    }

    // Draws into the window, then reads the client area back.
    static void draw_and_read(uint32_t *out)
    {
        HDC dc = GetDC(window);
        video_draw(dc);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = 640;
        bi.bmiHeader.biHeight = -480;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void *bits = nullptr;
        HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, 640, 480, dc, 0, 0, SRCCOPY);
        GdiFlush();
        memcpy(out, bits, 640 * 480 * 4);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bmp);
        ReleaseDC(window, dc);
    }
};

uint32_t px(const uint32_t *img, int x, int y) { return img[y * 640 + x] & 0xFFFFFF; }

TEST_F(GdiDrawing, TestCardAtTheFittedRectangleWithBars)
{
    ASSERT_EQ(video_init(), 1);
    ASSERT_NE(frame_bitmap.data, nullptr);
    EXPECT_EQ(frame_bitmap.width, 720);
    EXPECT_EQ(frame_bitmap.height, 576);
    EXPECT_EQ(frame_bitmap.pitch, 1440);
    EXPECT_EQ(frame_bitmap.viewport.changed, 3);
    game_on = 1;
    test_card();

    // 320 x 224 square pixels in 640 x 480: 640 x 448 from row 16.
    VideoRect rect;
    int w, h;
    video_picture_rect(&rect, &w, &h);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 16);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 464);

    static uint32_t img[640 * 480];
    draw_and_read(img);
    struct {
        int x, y;
        uint32_t rgb;
        const char *what;
    } spots[] = {
        {320, 5, 0x000050, "bar above"},         {320, 15, 0x000050, "last bar row"},
        {10, 16, 0xFF0000, "first picture row"}, {100, 200, 0xFF0000, "left half"},
        {500, 200, 0x00FF00, "right half"},      {320, 450, 0x0000FF, "bottom band"},
        {320, 464, 0x000050, "bar below"},       {639, 479, 0x000050, "bottom corner"},
    };
    for (auto &s : spots) EXPECT_EQ(px(img, s.x, s.y), s.rgb) << s.what;

    // A plugged-in light gun with the border on: white bars and a white frame.
    app_settings.gun_border = 1;
    gun_on = 1;
    video_invalidate();
    draw_and_read(img);
    EXPECT_EQ(px(img, 320, 2), 0xFFFFFFu);
    EXPECT_EQ(px(img, 2, 240), 0xFFFFFFu);  // left edge border
    EXPECT_EQ(px(img, 100, 240), 0xFF0000u);
    video_shutdown();
    EXPECT_EQ(frame_bitmap.data, nullptr);
}

TEST_F(GdiDrawing, NoGameFillsTheViewWhite)
{
    ASSERT_EQ(video_init(), 1);
    static uint32_t img[640 * 480];
    draw_and_read(img);
    EXPECT_EQ(px(img, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(px(img, 600, 470), 0xFFFFFFu);
    video_shutdown();
}

TEST_F(GdiDrawing, MessagesAndRewindBarPaintOverThePicture)
{
    ASSERT_EQ(video_init(), 1);
    game_on = 1;
    test_card();
    app_settings.message_position = 0;
    app_settings.font_color = 0;
    EXPECT_EQ(osd_show_message("Saved state 1", 3000), 1);
    EXPECT_EQ(osd_show_message("Saved state 1", 3000), 0);
    EXPECT_EQ(osd_visible_message_count(), 1);
    osd_show_rewind_bar(1000, 0);
    static uint32_t img[640 * 480];
    draw_and_read(img);
    // Somewhere in the message's corner the text changed red pixels.
    int changed = 0;
    for (int y = 16; y < 30; y++)
        for (int x = 10; x < 120; x++) changed += px(img, x, y) != 0xFF0000;
    EXPECT_GT(changed, 20);
    // The rewind bar's fill is blended 10:7 with the blue band below it:
    // 0x50AAFF over 0x0000FF.
    uint32_t bar = px(img, 320, 462);
    EXPECT_EQ(bar, ((0x50 * 10 / 17) << 16) | ((0xAA * 10 / 17) << 8) | ((0xFF * 10 + 0xFF * 7) / 17));
    video_shutdown();
}

TEST_F(GdiDrawing, FrameRateHiddenWhilePaused)
{
    ASSERT_EQ(video_init(), 1);
    game_on = 1;
    test_card();
    app_settings.show_fps = 1;
    app_settings.frame_rate_position = 1;  // top right, over the green half
    osd_set_fps(60);
    static uint32_t img[640 * 480];
    auto changed_in_corner = [&]() {
        int n = 0;
        for (int y = 16; y < 40; y++)
            for (int x = 540; x < 632; x++) n += px(img, x, y) != 0x00FF00;
        return n;
    };
    draw_and_read(img);
    EXPECT_GT(changed_in_corner(), 20);
    paused = 1;
    draw_and_read(img);
    EXPECT_EQ(changed_in_corner(), 0);
    video_shutdown();
}

TEST_F(GdiDrawing, ToolbarMovesTheViewAndClearFrameBlanks)
{
    video_window_host.toolbar_visible_height = toolbar_hook;
    ASSERT_EQ(video_init(), 1);
    ASSERT_NE(md_ntsc_table, nullptr);
    ASSERT_NE(sms_ntsc_table, nullptr);
    game_on = 1;
    test_card();
    VideoRect view;
    video_get_view_area(&view);
    EXPECT_EQ(view.top, 40);
    EXPECT_EQ(view.bottom, 480);
    VideoRect rect;
    video_picture_rect(&rect, nullptr, nullptr);
    EXPECT_EQ(rect.top, 40);  // 440 lines tall, 629 wide
    EXPECT_EQ(rect.bottom, 480);

    video_clear_frame();
    static uint32_t img[640 * 480];
    draw_and_read(img);
    EXPECT_EQ(px(img, 320, 200), 0u);
    EXPECT_EQ(px(img, 2, 300), 0x000050u);  // bar left of the picture
    video_shutdown();
    EXPECT_EQ(md_ntsc_table, nullptr);
}

// Timing-sensitive by nature: the counter thread's stop is held to a second of the clock.
TEST_F(GdiDrawing, TimingSensitivePresentsAreTimedAndReported)
{
    ASSERT_EQ(video_init(), 1);
    game_on = 1;
    test_card();
    for (int i = 0; i < 12; i++) {
        video_present_frame();
        Sleep(10);
    }
    char text[600];
    video_frame_timing_report(1, text, sizeof text);
    std::string t = text;
    EXPECT_EQ(t.rfind("11 frames, ", 0), 0u) << t;
    EXPECT_TRUE(t.find("; real refreshes of ") != std::string::npos ||
                t.find("; no count of the monitor's refreshes (") != std::string::npos)
        << t;
    video_frame_timing_report(1, text, sizeof text);
    EXPECT_STREQ(text, "no frames");  // the record was cleared
    DWORD t0 = GetTickCount();
    video_shutdown();
    EXPECT_LT(GetTickCount() - t0, 1000u);  // the counter thread stops promptly
}

// Each channel of a half-transparent white (alpha 128) over the colour, as AlphaBlend mixes it.
uint32_t half_white_over(uint32_t rgb)
{
    uint32_t out = 0;
    for (int sh = 0; sh <= 16; sh += 8) out |= (128 + ((rgb >> sh) & 255) * 127 / 255) << sh;
    return out;
}

int channel_gap(uint32_t a, uint32_t b)
{
    int gap = 0;
    for (int sh = 0; sh <= 16; sh += 8) gap = std::max(gap, std::abs((int)((a >> sh) & 255) - (int)((b >> sh) & 255)));
    return gap;
}

// In fullscreen the bezel lies over the whole view: its opaque parts over the picture and
// the bars, the picture through its clear hole, its translucent column blended, over the
// bars too without building up from frame to frame. Windowed, with a file that is no
// picture, and once removed, there is none.
TEST_F(GdiDrawing, FullscreenBezelLiesOverThePictureAndTheBars)
{
    const std::string picture = ::testing::TempDir() + "gdi_bezel.png", broken = ::testing::TempDir() + "gdi_bezel.bmp";
    ASSERT_TRUE(bezel_write_png(picture, 4, 4, bezel_frame_picture()));
    FILE *f = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("BM but no picture", f);
    std::fclose(f);

    ASSERT_EQ(video_init(), 1);
    game_on = 1;
    test_card();
    app_settings.fullscreen = 1;
    std::snprintf(app_settings.bezel, sizeof app_settings.bezel, "%s", picture.c_str());
    static uint32_t img[640 * 480];
    for (int frame = 0; frame < 3; frame++) draw_and_read(img);
    // Columns of 160 pixels and rows of 120 in the 640 x 480 view.
    EXPECT_EQ(px(img, 50, 50), 0xFF00FFu) << "opaque over the picture";
    EXPECT_EQ(px(img, 10, 5), 0xFF00FFu) << "opaque over the bar";
    EXPECT_EQ(px(img, 200, 200), 0xFF0000u) << "the picture through the hole";
    EXPECT_EQ(px(img, 400, 300), 0x00FF00u);
    EXPECT_LE(channel_gap(px(img, 600, 200), half_white_over(0x00FF00)), 2) << std::hex << px(img, 600, 200);
    EXPECT_LE(channel_gap(px(img, 600, 5), half_white_over(0x000050)), 2) << std::hex << px(img, 600, 5);

    struct {
        const char *what;
        int fullscreen;
        const char *bezel;
    } without[] = {{"windowed", 0, picture.c_str()}, {"not a picture", 1, broken.c_str()}, {"removed", 1, ""}};
    for (auto &w : without) {
        app_settings.fullscreen = w.fullscreen;
        std::snprintf(app_settings.bezel, sizeof app_settings.bezel, "%s", w.bezel);
        video_invalidate();
        draw_and_read(img);
        EXPECT_EQ(px(img, 50, 50), 0xFF0000u) << w.what;
        EXPECT_EQ(px(img, 600, 5), 0x000050u) << w.what;
    }
    app_settings.fullscreen = 0;
    app_settings.bezel[0] = 0;
    video_shutdown();
    std::remove(picture.c_str());
    std::remove(broken.c_str());
}

TEST_F(GdiDrawing, StartAndStopLeaveGdiObjectCountFlat)
{
    ASSERT_EQ(video_init(), 1);
    video_shutdown();
    DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(video_init(), 1) << i;
        game_on = 1;
        test_card();
        osd_show_message("cycle", 1000);
        HDC dc = GetDC(window);
        video_draw(dc);
        ReleaseDC(window, dc);
        game_on = 0;
        video_shutdown();
    }
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
}

}  // namespace
