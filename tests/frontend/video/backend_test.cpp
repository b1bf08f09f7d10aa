// The drawing pipeline with a fake Direct3D back end in a real window: hand-off, fallback to
// GDI, overlays only when needed, and the recovery of a lost device.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "bezel_picture.h"
#include "core/machine.h"
#include "core/vdp.h"
#include "video_backends.h"
#include "video_output.h"

// Sends pictures through video_draw into a real window, with a back end whose fb_ functions only
// record their calls in `fake`. The fixture puts that back end into entry 2 of the table, selects
// it, runs video_init and then fills a red 320 x 224 picture. A test sets fake.ready and
// fake.draw_result to choose the back end's behaviour, calls draw() and checks the records, or the
// window's pixels where GDI should have drawn. Settings, log and records are shared, so SetUp has
// to put them back before each test.
int fake_vdp_wide_mode(void);
int fake_vdp_interlaced(void);

namespace {

HWND backend_window;
int backend_game_on;
std::vector<std::string> log_lines;

// The tests set ready and draw_result to steer the back end; the other fields record what the
// pipeline asked of it.
struct FakeBackend {
    int ready, creates, draws, draw_result, presents;
    int last_dest[4], last_view[2], last_w, last_h;
    std::vector<int> overlay_slots;               // slot chosen for each draw_overlay
    std::vector<std::vector<uint32_t>> overlays;  // their pixels, rows packed
    std::vector<std::vector<int>> overlay_rects;  // w, h, left, top, right, bottom
    int slot;
} fake;

// Refuses the first call and succeeds from the second on, counted by creates. The start in
// video_init therefore leaves the back end not ready, and a test that sets creates back to 0 gets
// one more refusal.
int fb_create(void *) { return ++fake.creates >= 2 ? (fake.ready = 1) : 0; }
void fb_destroy(void) { fake.ready = 0; }
int fb_ready(void) { return fake.ready; }
// Records the sizes and the target rectangle and ignores the pixels. A draw_result of 0 tells the
// pipeline that the frame was not drawn.
int fb_draw(const uint16_t *, int, int w, int h, int l, int t, int r, int b, int vw, int vh, int)
{
    fake.draws++;
    fake.last_w = w;
    fake.last_h = h;
    int d[4] = {l, t, r, b};
    memcpy(fake.last_dest, d, sizeof d);
    fake.last_view[0] = vw;
    fake.last_view[1] = vh;
    return fake.draw_result;
}
void fb_present(void) { fake.presents++; }
void fb_blend(int slot) { fake.slot = slot; }
void fb_overlay(const uint32_t *px, int pitch, int w, int h, int l, int t, int r, int b)
{
    // Stored with each overlay, because a later fb_blend overwrites the current slot.
    fake.overlay_slots.push_back(fake.slot);
    std::vector<uint32_t> copy;
    // The pitch is in bytes, so pitch / 4 pixels lead to the next row; only w of them are kept,
    // which lets a test index the copy as y * w + x.
    for (int y = 0; y < h; y++) copy.insert(copy.end(), px + (size_t)y * (pitch / 4), px + (size_t)y * (pitch / 4) + w);
    fake.overlays.push_back(copy);
    fake.overlay_rects.push_back({w, h, l, t, r, b});
}

// The entries go by position and must keep the order of VideoBackendOps; a null stands for an
// operation that this back end does not provide.
VideoBackendOps fake_ops = {fb_create, fb_destroy, nullptr,    nullptr,  fb_ready,   nullptr, nullptr,
                            nullptr,   fb_draw,    fb_present, fb_blend, fb_overlay, nullptr, nullptr};

void *backend_main_window_hook() { return backend_window; }
int backend_running_hook() { return backend_game_on; }
void log_hook(const char *t) { log_lines.push_back(t); }

class Backend : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VantrelBackendTest";
        RegisterClassA(&wc);
        RECT r{0, 0, 640, 480};
        // Adds the frame and title bar, so that the client area itself is 640 x 480; the expected
        // rectangles and pixel positions rest on that size.
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        backend_window = CreateWindowA("VantrelBackendTest", "video", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                       r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    }
    static void TearDownTestSuite() { DestroyWindow(backend_window); }

    void SetUp() override
    {
        ASSERT_NE(backend_window, nullptr);
        video_window_host = VideoWindowHost{};
        video_window_host.main_window = backend_main_window_hook;
        video_window_host.log_line = log_hook;
        video_shell_host = VideoShellHost{};
        video_shell_host.game_running = backend_running_hook;
        video_shell_host.vdp_wide_mode = fake_vdp_wide_mode;
        video_shell_host.vdp_interlaced = fake_vdp_interlaced;
        fake = FakeBackend{};
        // The cleared record holds 0 here, which would make every draw count as failed.
        fake.draw_result = 1;
        log_lines.clear();
        // Has to be in the table before video_init, which already tries to create the selected
        // back end.
        video_backends[2] = &fake_ops;
        app_settings.renderer = 2;
        app_settings.aspect = 1;
        // Neutral picture adjustments: the post-processing pass leaves the picture alone.
        app_settings.contrast_pct = app_settings.saturation_pct = app_settings.gamma_pct = 100;
        app_settings.rotation = 0;
        app_settings.scanline_pct = 0;
        app_settings.show_fps = 0;
        app_settings.border_color = 0;
        app_settings.messages_shown = 3;
        console_model = MODEL_MEGA_DRIVE;
        vdp.regs[12] = 0x81;
        ASSERT_EQ(video_init(), 1);
        frame_bitmap.viewport.w = 320;
        frame_bitmap.viewport.h = 224;
        // Rows lie 720 pixels apart, though only 320 of each are shown. 0xF800 is pure red in
        // 5-6-5 format, which GDI shows as RGB(255, 0, 0).
        for (int y = 0; y < 224; y++)
            for (int x = 0; x < 320; x++) frame_bitmap.data[y * 720 + x] = 0xF800;
        backend_game_on = 1;
    }
    void TearDown() override
    {
        // Runs while the table still holds the back end, so that the shutdown can reach its
        // functions.
        video_shutdown();
        video_backends[2] = nullptr;
        app_settings.renderer = 0;
    }

    static void draw()
    {
        HDC dc = GetDC(backend_window);
        video_draw(dc);
        ReleaseDC(backend_window, dc);
    }
    static COLORREF pixel(int x, int y)
    {
        HDC dc = GetDC(backend_window);
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(backend_window, dc);
        return c;
    }
};

TEST_F(Backend, ReadyBackEndGetsTheFittedPictureAndPresentsWithoutOverlays)
{
    EXPECT_EQ(fake.creates, 1);  // started by video_init; not ready yet
    fake.ready = 1;
    draw();
    EXPECT_EQ(fake.draws, 1);
    EXPECT_EQ(fake.presents, 1);
    EXPECT_EQ(fake.last_w, 320);
    EXPECT_EQ(fake.last_h, 224);
    // 224 lines doubled are 448; the 32 left of 480 are split into 16 above and 16 below, so the
    // picture ends at 464.
    EXPECT_EQ(fake.last_dest[1], 16);
    EXPECT_EQ(fake.last_dest[3], 464);
    EXPECT_EQ(fake.last_view[0], 640);
    EXPECT_TRUE(fake.overlay_slots.empty());

    app_settings.scanline_pct = 100;
    osd_show_message("Quick save", 3000);
    draw();
    // The scanlines go out in slot 0 and the message after them in slot 1.
    EXPECT_EQ(fake.overlay_slots, (std::vector<int>{0, 1}));
    EXPECT_EQ(fake.slot, 0);  // the display layer's slot is left again
    EXPECT_EQ(fake.presents, 2);
}

TEST_F(Backend, FailedDrawFallsBackToGdi)
{
    fake.ready = 1;
    fake.draw_result = 0;
    draw();
    EXPECT_EQ(fake.draws, 1);
    EXPECT_EQ(fake.presents, 0);
    EXPECT_EQ(pixel(320, 240), RGB(255, 0, 0));
    EXPECT_EQ(pixel(320, 5), RGB(0, 0, 0));  // black bars
}

TEST_F(Backend, LostDeviceIsRecreatedThreeSecondsApartAndLogged)
{
    fake.ready = 1;
    draw();  // the back end has worked
    fake.ready = 0;
    // Lets fb_create refuse once more, so the first recovery fails and the second succeeds.
    fake.creates = 0;
    draw();  // first try: not yet; the frame goes through GDI
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_EQ(log_lines[0], "The graphics device was lost: trying to bring it back (1) -- not yet");
    EXPECT_EQ(pixel(320, 240), RGB(255, 0, 0));
    draw();  // too soon for another try
    EXPECT_EQ(log_lines.size(), 1u);
    // Just past the three seconds that must lie between two tries.
    Sleep(3100);
    draw();
    ASSERT_EQ(log_lines.size(), 2u);
    EXPECT_EQ(log_lines[1], "The graphics device was lost: trying to bring it back (2) -- done");
    // The first and the last draw; the two in between did not go through the back end.
    EXPECT_EQ(fake.presents, 2);
}

// In fullscreen the bezel follows the scanlines in slot 0, over the whole view, with its
// straight-alpha pixels; windowed it is not drawn.
TEST_F(Backend, FullscreenBezelIsASlotZeroOverlayOfTheWholeView)
{
    const std::string picture = ::testing::TempDir() + "backend_bezel.png";
    ASSERT_TRUE(bezel_write_png(picture, 4, 4, bezel_frame_picture()));
    fake.ready = 1;
    app_settings.scanline_pct = 100;
    app_settings.fullscreen = 1;
    std::snprintf(app_settings.bezel, sizeof app_settings.bezel, "%s", picture.c_str());
    draw();
    // Scanlines first, then the bezel, so overlays[1] below is the bezel.
    ASSERT_EQ(fake.overlay_slots, (std::vector<int>{0, 0}));
    EXPECT_EQ(fake.overlay_rects[1], (std::vector<int>{640, 480, 0, 0, 640, 480}));
    const std::vector<uint32_t> &bezel = fake.overlays[1];
    // Each of the 4 x 4 source pixels covers 160 x 120 here. Point (50, 50) falls in column 0, row
    // 0, the magenta frame; (200, 200) in column 1, row 1, the hole; (600, 200) in column 3, row
    // 1, the half-transparent white. That one stays 0x80FFFFFF; premultiplied it would be
    // 0x80808080.
    EXPECT_EQ(bezel[50 * 640 + 50], 0xFFFF00FFu);
    EXPECT_EQ(bezel[200 * 640 + 200], 0x00000000u);
    EXPECT_EQ(bezel[200 * 640 + 600], 0x80FFFFFFu);
    EXPECT_EQ(fake.presents, 1);

    app_settings.fullscreen = 0;
    draw();
    EXPECT_EQ(fake.overlay_slots.size(), 3u) << "only the scanlines";
    // SetUp does not reset the bezel path, so it is cleared here to keep the bezel out of later
    // tests.
    app_settings.bezel[0] = 0;
    std::remove(picture.c_str());
}

// Renderer 0 counts as ready without a back end, while the wrappers must answer 0 for the other
// two numbers instead of calling through a missing entry.
TEST(Renderer, WrappersWithoutBackEnds)
{
    app_settings.renderer = 0;
    EXPECT_EQ(renderer_is_ready(), 1);
    app_settings.renderer = 3;
    EXPECT_EQ(renderer_is_ready(), 0);
    EXPECT_EQ(renderer_vrr_active(), 0);
    app_settings.renderer = 7;
    EXPECT_EQ(renderer_is_ready(), 0);
    app_settings.renderer = 0;
}

}  // namespace
