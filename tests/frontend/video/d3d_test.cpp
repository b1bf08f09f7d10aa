// The Direct3D back ends in a real window under the system's Direct3D: the shaders
// compile, the test card drawn and read back matches GDI and the CPU models of the
// scaling formulas, and the failure paths fall back as they should.
#include <windows.h>
#include <d3dcompiler.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/app_settings.h"
#include "bezel_picture.h"
#include "core/machine.h"
#include "core/vdp.h"
#include "d3d_card.h"
#include "d3d_shared.h"
#include "d3d_system_win32.h"
#include "test_cases.h"
#include "video_backends.h"
#include "video_d3d11.h"
#include "video_d3d12.h"
#include "video_d3d9.h"
#include "video_fullscreen.h"
#include "video_fullscreen_win32.h"
#include "video_output.h"

// Declared outside the unnamed namespace: inside it they would get internal linkage, and SetUp
// could not link to definitions made elsewhere.
int fake_vdp_wide_mode(void);
int fake_vdp_interlaced(void);

namespace {

HWND window, d3d12_surface;
// What toolbar_hook reports as the toolbar's height. A test assigns it to move the picture down,
// and SetUp and TearDown both put it back to 0.
int toolbar_px;
std::vector<std::string> log_lines;

HWND status;
// The hooks look at the variables each time they are called, so a test changes what the video code
// sees by assigning a variable, with no need to install another hook.
void *main_window_hook() { return window; }
void *status_hook() { return status; }
int toolbar_hook() { return toolbar_px; }
void log_hook(const char *t) { log_lines.push_back(t); }
int running_hook() { return 1; }

// The surface is larger than the doubled card, which leaves bars of 60 pixels left and right (760
// - 700) and 36 above and below (520 - 484). R and B are exclusive: the last card pixel is at (R -
// 1, B - 1).
constexpr int SURF_W = 760, SURF_H = 520;
constexpr int L = 60, T = 36, R = L + 640, B = T + 448;  // the card at 2x with bars

std::string log_text()
{
    std::string t;
    for (auto &l : log_lines) t += l + "\n";
    return t;
}

// Compares just the beginning of each line, so a caller can leave off endings that vary, such as
// an error code or a refresh rate. A line shorter than start does not match.
bool logged(const char *start)
{
    for (auto &l : log_lines)
        if (l.compare(0, strlen(start), start) == 0) return true;
    return false;
}

// GDI's frame of the card: the border colour, then the card stretched point by point.
std::vector<uint32_t> gdi_frame(const std::vector<uint16_t> &card, uint32_t border)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = SURF_W;
    // A negative height makes the bitmap top-down, so row 0 is the top row, in the order read_back
    // delivers the surface. The card's header below does the same for its own rows.
    bi.bmiHeader.biHeight = -SURF_H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC screen = GetDC(window);
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(window, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, SURF_W, SURF_H};
    // The border is 0x00RRGGBB but a COLORREF keeps red in its lowest byte, so the channels are
    // taken apart and handed to RGB one by one.
    HBRUSH br = CreateSolidBrush(RGB(border >> 16, (border >> 8) & 255, border & 255));
    FillRect(dc, &all, br);
    DeleteObject(br);
    // BITMAPINFO has room for one colour entry, while BI_BITFIELDS expects three masks straight
    // after the header. This struct lays them out that way; the masks say 5 bits red, 6 green and
    // 5 blue.
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } src{};
    src.h.biSize = sizeof(BITMAPINFOHEADER);
    src.h.biWidth = CARD_W;
    src.h.biHeight = -CARD_H;
    src.h.biPlanes = 1;
    src.h.biBitCount = 16;
    src.h.biCompression = BI_BITFIELDS;
    src.masks[0] = 0xF800;
    src.masks[1] = 0x07E0;
    src.masks[2] = 0x001F;
    // COLORONCOLOR copies pixels without averaging, so at twice the size every card pixel becomes
    // a 2 x 2 block. That makes the result comparable with point filtering.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, L, T, R - L, B - T, 0, 0, CARD_W, CARD_H, card.data(), (BITMAPINFO *)&src, DIB_RGB_COLORS,
                  SRCCOPY);
    // GDI may still hold drawing calls in its batch. They have to be carried out before the
    // bitmap's memory is read directly.
    GdiFlush();
    // The pixels are copied out first because bits belongs to the bitmap and goes away with it.
    // The old bitmap is then selected back, since a bitmap still selected into a device context
    // cannot be deleted.
    std::vector<uint32_t> out((const uint32_t *)bits, (const uint32_t *)bits + SURF_W * SURF_H);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    for (auto &p : out) p &= 0xFFFFFF;
    return out;
}

// Reads the surface through fn and drops the top byte, so the results compare with 0x00RRGGBB
// colours. The buffer starts out as 0x12345678: a function that reports success without writing
// leaves 0x345678 behind, which the picture checks notice.
std::vector<uint32_t> read_back(int (*fn)(uint32_t *, int, int), int w = SURF_W, int h = SURF_H)
{
    std::vector<uint32_t> px((size_t)w * h, 0x12345678);
    EXPECT_EQ(fn(px.data(), w, h), 1);
    for (auto &p : px) p &= 0xFFFFFF;
    return px;
}

// Base of the tests that need a window. The windows live as long as a test suite, the hooks,
// settings and log are set anew for each test, and devices are shared between tests unless a test
// sets remake.
class Direct3D : public ::testing::Test {
protected:
    // Runs once for every suite built on this fixture, so derived suites such as Picture and
    // Filter get windows of their own. The window class is not unregistered in between: a repeated
    // RegisterClassA fails, its result is not looked at, and CreateWindowA uses the class
    // registered first.
    static void SetUpTestSuite()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VantrelD3dTest";
        RegisterClassA(&wc);
        // AdjustWindowRect turns the wanted client area into an outer rectangle, whose left and
        // top can become negative; hence the differences below. The 40 extra rows let the surface
        // move down by a toolbar: 30 + 520 = 550 still fits into 560.
        RECT r{0, 0, SURF_W, SURF_H + 40};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        window = CreateWindowA("VantrelD3dTest", "video", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
        // Wine 8 makes no Vulkan surface on a child window: Direct3D 12 presents to a
        // top-level window of the surface's size here.
        d3d12_surface = CreateWindowA("VantrelD3dTest", "d3d12", WS_POPUP | WS_VISIBLE, 0, 0, SURF_W, SURF_H, nullptr,
                                      nullptr, wc.hInstance, nullptr);
        d3d12_test_swap_chain_window(d3d12_surface);
    }
    static void TearDownTestSuite()
    {
        // The device goes before d3d12_surface, the window its swap chain presents to. The
        // override is cleared next, so that no later device is pointed at a destroyed window.
        d3d12_destroy();
        d3d12_test_swap_chain_window(nullptr);
        DestroyWindow(d3d12_surface);
        DestroyWindow(window);
    }

    void SetUp() override
    {
        ASSERT_NE(window, nullptr);
        // Assigning a fresh host first drops whatever an earlier test or suite installed; the
        // hooks this fixture needs are then filled in.
        video_window_host = VideoWindowHost{};
        video_window_host.main_window = main_window_hook;
        video_window_host.toolbar_visible_height = toolbar_hook;
        video_window_host.log_line = log_hook;
        video_window_host.status_bar = status_hook;
        video_shell_host = VideoShellHost{};
        video_shell_host.game_running = running_hook;
        video_shell_host.vdp_wide_mode = fake_vdp_wide_mode;
        video_shell_host.vdp_interlaced = fake_vdp_interlaced;
        toolbar_px = 0;
        log_lines.clear();
        // The picture tests count on this setting giving a border that is not black. Otherwise
        // samples_nothing could not tell the bars from a quad that drew zeros.
        app_settings.border_color = 3;
        app_settings.gun_border = 0;
        card = test_card();
    }
    // Tests that make the device their own way leave it to be made again.
    void TearDown() override
    {
        // All switches are put back here and not at the end of the test bodies, because a failed
        // ASSERT leaves a body early. Without this a refused compiler or a tearing wish would
        // carry over into the next test.
        if (remake) d3d11_destroy();
        if (remake) d3d9_destroy();
        d3d9_test_set_compiler(nullptr);
        d3d9_set_adapter(nullptr);
        d3d_test_refuse_compiler(0);
        d3d11_test_force_converted_upload(0);
        d3d11_set_tearing_wish(0);
        d3d11_set_adapter(nullptr);
        if (remake) d3d12_destroy();
        d3d12_test_refuse_module(0);
        d3d12_test_refuse_device(0);
        d3d12_test_force_converted_upload(0);
        d3d12_set_tearing_wish(0);
        d3d12_set_sync_interval(0);
        d3d12_set_adapter(nullptr);
        toolbar_px = 0;
    }
    // The device is made once and shared by the tests that draw with the usual settings
    // (each device costs seconds under a software rasteriser).
    static bool d3d11_device() { return d3d11_is_ready() || d3d11_create(window) == 1; }
    static bool d3d12_device() { return d3d12_is_ready() || d3d12_create(window) == 1; }
    static bool d3d9_device() { return d3d9_is_ready() || d3d9_create(window) == 1; }

    // Set by tests that create a device under unusual conditions or lose it, as their first step,
    // so that TearDown destroys the device even after an early failure. Otherwise d3d11_device()
    // and its siblings would find the odd device ready and hand it to the next test.
    bool remake = false;

    std::vector<uint16_t> card;
};

// ---- every shader of the program compiles --------------------------------------------

struct ShaderCase {
    const char *name;
    const char *source;
    const char *entry;
    const char *target;
};
// The scaling sources hold several pixel shaders each, so the same string is compiled once per
// entry point. The Direct3D 11 shaders are built for the 4_0 profiles and the Direct3D 12 ones for
// 5_0.
const ShaderCase shader_cases[] = {
    {"d3d11_vs", d3d11_vs_source, "main", "vs_4_0"},
    {"d3d11_ps", d3d11_ps_source, "main", "ps_4_0"},
    {"d3d11_catmull", d3d11_scaling_source, "main_catmull", "ps_4_0"},
    {"d3d11_sharpbil", d3d11_scaling_source, "main_sharpbil", "ps_4_0"},
    {"d3d11_sharpnear", d3d11_scaling_source, "main_sharpnear", "ps_4_0"},
    {"d3d12_vs", d3d12_vs_source, "main", "vs_5_0"},
    {"d3d12_ps", d3d12_ps_source, "main", "ps_5_0"},
    {"d3d12_catmull", d3d12_scaling_source, "main_catmull", "ps_5_0"},
    {"d3d12_sharpbil", d3d12_scaling_source, "main_sharpbil", "ps_5_0"},
    {"d3d12_sharpnear", d3d12_scaling_source, "main_sharpnear", "ps_5_0"},
};

// Derived from plain TestWithParam, since compiling needs neither a window nor a device.
class ShaderSource : public ::testing::TestWithParam<ShaderCase> {};

TEST_P(ShaderSource, Compiles)
{
    const ShaderCase &c = GetParam();
    pD3DCompile fn = d3d_compiler();
    ASSERT_NE(fn, nullptr);
    ID3DBlob *code = nullptr, *errors = nullptr;
    HRESULT hr = fn(c.source, strlen(c.source), nullptr, nullptr, nullptr, c.entry, c.target, 0, 0, &code, &errors);
    // The text is built from pointer and size, so it does not depend on a terminator in the blob.
    // The compiler can hand back messages together with working code, which is why errors is not
    // taken as a failure and both blobs are released separately.
    std::string message = errors ? std::string((const char *)errors->GetBufferPointer(), errors->GetBufferSize()) : "";
    EXPECT_TRUE(SUCCEEDED(hr) && code) << c.name << ": " << message;
    if (code) code->Release();
    if (errors) errors->Release();
}
INSTANTIATE_TEST_SUITE_P(All, ShaderSource, ::testing::ValuesIn(shader_cases), case_name<ShaderCase>);

VANTREL_PRINT_CASE_BY_NAME(ShaderCase)

// ---- Direct3D 11 and 12: the picture ----------------------------------------------------

// The operations of the two back ends with scaling shaders that the picture checks use.
struct Renderer {
    const char *name;
    // Takes the parent window and returns 1 on success. The tests also call it on a device that is
    // ready, to have it made again under changed switches.
    int (*create)(void *);
    int (*is_ready)(void);
    // Arguments in order: RGB565 pixels, bytes per row, width and height, then the target
    // rectangle as left, top, right, bottom, the surface's width and height, and the filter
    // number.
    int (*draw_frame)(const uint16_t *, int, int, int, int, int, int, int, int, int, int);
    int (*read_back)(uint32_t *, int, int);
    void (*present)(void);
    int (*shader_ready)(int);
    void (*force_converted_upload)(int);
    int (*converted_upload)(void);
    void (*set_overlay_blend)(int);
    // Pixels are 0xAARRGGBB words whose colour is not multiplied by alpha, followed by bytes per
    // row, width, height and the target rectangle. It needs an open frame, that is, one drawn and
    // not yet presented.
    int (*draw_overlay)(const uint32_t *, int, int, int, int, int, int, int);
    int (*read_frame_texture)(uint32_t *, int, int);  // null where not offered
};
VANTREL_PRINT_CASE_BY_NAME(Renderer)
const Renderer renderers[] = {
    {"d3d11", d3d11_create, d3d11_is_ready, d3d11_draw_frame, d3d11_read_back, d3d11_present,
     d3d11_scaling_shader_ready, d3d11_test_force_converted_upload, d3d11_test_converted_upload,
     d3d11_set_overlay_blend, d3d11_draw_overlay, nullptr},
    {"d3d12", d3d12_create, d3d12_is_ready, d3d12_draw_frame, d3d12_read_back, d3d12_present,
     d3d12_scaling_shader_ready, d3d12_test_force_converted_upload, d3d12_test_converted_upload,
     d3d12_set_overlay_blend, d3d12_draw_overlay, d3d12_test_read_frame_texture},
};

// Wine 8's Direct3D 12 on a Vulkan driver without descriptor indexing (lavapipe of Mesa
// 22) refuses every shader-resource table ("Invalid heap for base descriptor"): the quad
// is drawn over exactly its rectangle but samples nothing. There the picture is not
// compared; the frame texture still proves the upload. (Lavapipe of Mesa 25 samples.)
bool samples_nothing(const std::vector<uint32_t> &got, int l, int t, int r, int b)
{
    uint32_t border = video_border_rgb();
    for (int y = 0; y < SURF_H; y++)
        for (int x = 0; x < SURF_W; x++) {
            bool in = x >= l && x < r && y >= t && y < b;
            // One pixel that differs is enough to say no. A frame with garbage in it, or one left
            // entirely in the border colour, is therefore not skipped but goes on to the
            // comparisons and fails there.
            if (got[(size_t)y * SURF_W + x] != (in ? 0u : border)) return false;
        }
    return true;
}
// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a test body,
// after the checks that hold without sampling. A renderer whose read_frame_texture is null, here
// Direct3D 11, is not skipped by it.
#define SKIP_WHERE_NOTHING_IS_SAMPLED(renderer, got, l, t, r, b)           \
    if ((renderer).read_frame_texture && samples_nothing(got, l, t, r, b)) \
    GTEST_SKIP() << (renderer).name << ": the quad covers its rectangle but samples no texture on this system"

// The frame texture holds the card as B8G8R8A8 with bit replication.
void expect_frame_texture(const Renderer &g, const std::vector<uint16_t> &card)
{
    if (!g.read_frame_texture) return;
    std::vector<uint32_t> tex(card.size());
    // An ASSERT in this helper ends the helper and not the test that called it; the failure is
    // recorded and the test goes on.
    ASSERT_EQ(g.read_frame_texture(tex.data(), CARD_W, CARD_H), 1);
    size_t wrong = 0;
    // Mismatches are counted and checked once, so that a wrong upload gives one failure instead of
    // up to 71680 (320 * 224).
    for (size_t i = 0; i < card.size(); i++) wrong += tex[i] != rgb565_to_bgra8(card[i]);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(tex[0], 0xFFFFFFFFu);  // 0xFFFF, the white bar
}

// Runs the same picture checks on each renderer in the table. The parameter comes in through
// WithParamInterface because Direct3D already derives from testing::Test, and TestWithParam would
// bring in that base a second time.
class Picture : public Direct3D, public ::testing::WithParamInterface<Renderer> {
protected:
    bool device() { return GetParam().is_ready() || GetParam().create(window) == 1; }
    // Draws the card and reads the surface back but does not present, so the frame stays open and
    // the caller has to present it. Failures are recorded with EXPECT, since ASSERT cannot be used
    // in a function that returns a value.
    std::vector<uint32_t> draw(int l, int t, int r, int b, int filter)
    {
        EXPECT_EQ(GetParam().draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, l, t, r, b, SURF_W, SURF_H, filter), 1)
            << log_text();
        return read_back(GetParam().read_back);
    }
};

TEST_P(Picture, NearestEqualsGdiAndTheBorderColour)
{
    ASSERT_TRUE(device()) << log_text();
    for (int f : {1, 3, 4}) EXPECT_EQ(GetParam().shader_ready(f), 1) << f;
    EXPECT_EQ(GetParam().shader_ready(2), 0);
    ASSERT_EQ(GetParam().draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    // The upload is checked before the picture, so it is still covered on a system where the rest
    // of the test is skipped.
    expect_frame_texture(GetParam(), card);
    // The surface is read before present, because a discard swap chain does not have to keep the
    // contents of a back buffer once it is presented.
    std::vector<uint32_t> got = read_back(GetParam().read_back);
    GetParam().present();
    EXPECT_EQ(GetParam().is_ready(), 1);
    uint32_t border = video_border_rgb();
    ASSERT_NE(border, 0u);
    EXPECT_EQ(got[0], border);
    EXPECT_EQ(got[(size_t)(SURF_H - 1) * SURF_W + SURF_W - 1], border);
    SKIP_WHERE_NOTHING_IS_SAMPLED(GetParam(), got, L, T, R, B);
    // One level of difference is allowed because 5-bit channels can be widened in two ways: a red
    // of 3 becomes 24 by repeating bits but 25 as 3 * 255 / 31 rounded.
    EXPECT_LE(max_channel_difference(got, gdi_frame(card, border)), 1);
    EXPECT_EQ(got[(size_t)T * SURF_W + L], 0xFFFFFFu);  // white bar
}

TEST_P(Picture, ConvertedUploadShowsTheSamePicture)
{
    remake = true;
    ASSERT_TRUE(device()) << log_text();
    std::vector<uint32_t> direct = draw(L, T, R, B, 0);
    // Closes the frame that draw left open before the device is made again.
    GetParam().present();
    GetParam().force_converted_upload(1);
    // create is called directly, since device() would be content with the device that is already
    // there. The forced conversion has to be switched on beforehand, and converted_upload confirms
    // that the new device took it up.
    ASSERT_EQ(GetParam().create(window), 1) << log_text();
    EXPECT_EQ(GetParam().converted_upload(), 1);
    ASSERT_EQ(GetParam().draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    expect_frame_texture(GetParam(), card);
    std::vector<uint32_t> converted = read_back(GetParam().read_back);
    GetParam().present();
    SKIP_WHERE_NOTHING_IS_SAMPLED(GetParam(), converted, L, T, R, B);
    EXPECT_LE(max_channel_difference(direct, converted), 1);
    EXPECT_EQ(converted[(size_t)T * SURF_W + L], 0xFFFFFFu);
}

TEST_P(Picture, FilterTwoAndOutOfRangeValuesDrawLinearWithoutAShader)
{
    ASSERT_TRUE(device()) << log_text();
    // The target is 517 x 403, about 1.62 and 1.80 times the card. At such uneven ratios most
    // output pixels fall between card pixels, so point sampling or another formula would give a
    // visibly different picture.
    std::vector<uint32_t> linear = draw(10, 7, 527, 410, 2);
    for (int f : {5, -1, 99}) {
        // The difference has to be exactly 0, not merely small, because these values should take
        // the very same path as filter 2 on the same device.
        EXPECT_EQ(max_channel_difference(draw(10, 7, 527, 410, f), linear), 0) << f;
        EXPECT_EQ(GetParam().shader_ready(f), 0) << f;
    }
    GetParam().present();
    SKIP_WHERE_NOTHING_IS_SAMPLED(GetParam(), linear, 10, 7, 527, 410);
}
// Overlays of both layers, of different sizes in one frame, land over their rectangles:
// opaque ones replace the frame, a half-transparent one blends with it.
TEST_P(Picture, OverlaysLandOverTheirRectanglesAndBlend)
{
    ASSERT_TRUE(device()) << log_text();
    const Renderer &g = GetParam();
    ASSERT_EQ(g.draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    // Red and green are opaque; the blue overlay has alpha 0x80, which the expected blend below
    // counts as 128 / 255.
    std::vector<uint32_t> red(20 * 10, 0xFFFF0000), blue(8 * 8, 0x800000FF), green(5 * 5, 0xFF00FF00);
    g.set_overlay_blend(0);
    EXPECT_EQ(g.draw_overlay(red.data(), 20 * 4, 20, 10, 100, 100, 140, 120), 1);
    g.set_overlay_blend(1);
    EXPECT_EQ(g.draw_overlay(blue.data(), 8 * 4, 8, 8, 300, 300, 316, 316), 1);
    g.set_overlay_blend(0);
    EXPECT_EQ(g.draw_overlay(green.data(), 5 * 4, 5, 5, 500, 60, 520, 80), 1);
    std::vector<uint32_t> got = read_back(g.read_back);
    g.present();
    SKIP_WHERE_NOTHING_IS_SAMPLED(g, got, L, T, R, B);
    EXPECT_EQ(got[(size_t)105 * SURF_W + 110], 0xFF0000u);
    // Red covers x 100 to 139 and y 100 to 119, so this is its last pixel; it would show the card
    // if the right or bottom edge fell short.
    EXPECT_EQ(got[(size_t)119 * SURF_W + 139], 0xFF0000u);
    EXPECT_EQ(got[(size_t)70 * SURF_W + 510], 0x00FF00u);
    EXPECT_EQ(got[(size_t)T * SURF_W + L], 0xFFFFFFu);  // outside every overlay
    // Surface pixel (305, 305) shows card pixel ((305 - 60) / 2, (305 - 36) / 2) = (122, 134). Its
    // colour there is red 90, green 48, blue 255.
    uint32_t under = rgb565_to_bgra8(card[(size_t)((305 - T) / 2) * CARD_W + (305 - L) / 2]);
    std::vector<uint32_t> want(1), seen(1, got[(size_t)305 * SURF_W + 305]);
    double a = 128 / 255.0;
    for (int sh = 0; sh <= 16; sh += 8) {
        double src = sh == 0 ? 255 : 0, dst = (under >> sh) & 255;
        // Ordinary blending, source * a + destination * (1 - a), worked out for each channel. With
        // a = 128 / 255 the red 90 falls to 45 and the green 48 to 24, while blue stays at 255, so
        // want is 0x2D18FF.
        want[0] |= (uint32_t)std::lround(src * a + dst * (1 - a)) << sh;
    }
    EXPECT_LE(max_channel_difference(seen, want), 2);
}
INSTANTIATE_TEST_SUITE_P(All, Picture, ::testing::ValuesIn(renderers), case_name<Renderer>);

struct FilterCase {
    const char *name;
    int filter;
    int l, t, r, b;  // the rectangle
    int tolerance;   // levels per channel against the CPU model
};
// Formulas are tried at exactly twice the size and at the uneven 517 x 403, except sharp bilinear,
// which has the uneven case alone. The allowance grows from 2 for plain linear to 4 for bicubic,
// whose result adds up nine weighted linear samples in the model.
const FilterCase filter_cases[] = {
    {"bilinear_2x", 2, L, T, R, B, 2},
    {"bilinear_odd", 2, 10, 7, 10 + 517, 7 + 403, 2},
    {"sharp_nearest_2x", 1, L, T, R, B, 3},
    {"sharp_nearest_odd", 1, 10, 7, 10 + 517, 7 + 403, 3},
    {"sharp_bilinear_odd", 3, 10, 7, 10 + 517, 7 + 403, 3},
    {"bicubic_2x", 4, L, T, R, B, 4},
    {"bicubic_odd", 4, 10, 7, 10 + 517, 7 + 403, 4},
};

VANTREL_PRINT_CASE_BY_NAME(FilterCase)

class Filter : public Direct3D, public ::testing::WithParamInterface<std::tuple<Renderer, FilterCase>> {};

TEST_P(Filter, MatchesTheCpuModel)
{
    const Renderer &g = std::get<0>(GetParam());
    const FilterCase &c = std::get<1>(GetParam());
    ASSERT_TRUE(g.is_ready() || g.create(window) == 1) << log_text();
    ASSERT_EQ(g.draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, c.l, c.t, c.r, c.b, SURF_W, SURF_H, c.filter), 1);
    std::vector<uint32_t> got = read_back(g.read_back);
    g.present();
    SKIP_WHERE_NOTHING_IS_SAMPLED(g, got, c.l, c.t, c.r, c.b);
    // The model gets the same rectangle, filter and border as the renderer, so the comparison
    // covers the bars and the edges of the quad as well as the scaled card.
    std::vector<uint32_t> want =
        model_frame(card, CARD_W, CARD_H, SURF_W, SURF_H, c.l, c.t, c.r, c.b, c.filter, video_border_rgb());
    EXPECT_LE(max_channel_difference(got, want), c.tolerance);
}
INSTANTIATE_TEST_SUITE_P(All, Filter,
                         ::testing::Combine(::testing::ValuesIn(renderers), ::testing::ValuesIn(filter_cases)),
                         [](const ::testing::TestParamInfo<std::tuple<Renderer, FilterCase>> &i) {
                             // Both parts are needed in the name: each filter case runs once per
                             // renderer, and test names within a suite have to be unique.
                             return std::string(std::get<0>(i.param).name) + "_" +
                                    test_name_of(std::get<1>(i.param).name);
                         });

// ---- Direct3D 11 ------------------------------------------------------------------------

TEST_F(Direct3D, D3d11ToolbarChangeMovesTheChildWithoutResizing)
{
    ASSERT_TRUE(d3d11_device());
    ASSERT_EQ(d3d11_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    // Taken after a first frame, so a resize done while the child window settles to the surface's
    // size is not counted. From here on just the toolbar's height changes.
    int resizes = d3d11_test_resize_count();
    toolbar_px = 30;
    ASSERT_EQ(d3d11_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    EXPECT_EQ(d3d11_test_resize_count(), resizes);
    RECT rc;
    HWND child = (HWND)d3d11_test_child_window();
    ASSERT_TRUE(GetWindowRect(child, &rc));
    // With a null source window the points are screen coordinates, and a count of 2 converts both
    // corners of the RECT. The result is relative to the client area of window, so the expected 30
    // does not depend on its caption or frame.
    MapWindowPoints(nullptr, window, (POINT *)&rc, 2);
    EXPECT_EQ(rc.top, 30);
    EXPECT_EQ(rc.bottom - rc.top, SURF_H);
}

TEST_F(Direct3D, D3d11RefusesBadSizes)
{
    ASSERT_TRUE(d3d11_device());
    // One pixel wider than 8192, with enough data behind it, so a refusal is about the size. The
    // other calls try a surface of width 0 and an overlay without pixels. None of them may cost
    // the device, which has to stay ready.
    std::vector<uint16_t> wide(8193, 0xFFFF);
    EXPECT_EQ(d3d11_draw_frame(wide.data(), 8193 * 2, 8193, 1, 0, 0, 100, 100, 200, 200, 0), 0);
    EXPECT_EQ(d3d11_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, 0, 0, 100, 100, 0, 200, 0), 0);
    EXPECT_EQ(d3d11_draw_overlay(nullptr, 0, 0, 10, 0, 0, 10, 10), 0);
    EXPECT_EQ(d3d11_is_ready(), 1);
}

TEST_F(Direct3D, D3d11WithoutTheCompilerIsNotMade)
{
    remake = true;
    d3d_test_refuse_compiler(1);
    // An earlier test may have left a working device. A failed create does not keep that one:
    // nothing is ready afterwards, there is no child window, and drawing is refused.
    EXPECT_EQ(d3d11_create(window), 0);
    EXPECT_EQ(d3d11_is_ready(), 0);
    EXPECT_EQ(d3d11_test_child_window(), nullptr);
    EXPECT_EQ(d3d11_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 0);
}

TEST_F(Direct3D, D3d11TearingWishFollowsSupport)
{
    remake = true;
    d3d11_set_tearing_wish(1);
    ASSERT_EQ(d3d11_create(window), 1);
    // The wish counts when the device is made, so it can be withdrawn now without changing the
    // swap chain that was just created.
    d3d11_set_tearing_wish(0);
    if (!d3d11_tearing_active()) {
        // No tearing support here: the one-buffer discard chain draws.
        ASSERT_EQ(d3d11_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
        d3d11_present();
        EXPECT_EQ(d3d11_is_ready(), 1);
    } else {
        // A device that presents with tearing refuses true exclusive mode. Which of the two
        // branches runs depends on the system.
        EXPECT_EQ(d3d11_enter_true_exclusive(window, 1280, 1024, 60, 1), (long)E_FAIL);
    }
}

TEST_F(Direct3D, D3d11TrueExclusiveEntersPresentsAndLeaves)
{
    ASSERT_TRUE(d3d11_device());
    HWND popup = CreateWindowExA(WS_EX_TOPMOST, "VantrelD3dTest", "Vantrel", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 1024,
                                 window, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(popup, nullptr);
    // Without a window the call fails and leaves the mode alone, so the same request with the
    // popup succeeds right after it.
    EXPECT_EQ(d3d11_enter_true_exclusive(nullptr, 1280, 1024, 60, 1), (long)E_FAIL);
    ASSERT_EQ(d3d11_enter_true_exclusive(popup, 1280, 1024, 60, 1), 0L);
    EXPECT_EQ(d3d11_in_true_exclusive(), 1);
    int w = 0, h = 0;
    EXPECT_EQ(d3d11_true_exclusive_size(&w, &h), 1);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 1024);
    EXPECT_EQ(d3d11_enter_true_exclusive(popup, 1280, 1024, 60, 1), (long)E_FAIL);  // already in it
    // The caller's surface size is ignored: the back buffer's is used.
    ASSERT_EQ(d3d11_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, 0, 0, 640, 448, 10, 10, 0), 1);
    d3d11_present();
    // The popup is left before it is destroyed at the end. The size query then reports 0 again,
    // and the last draw shows that the back end works at the ordinary surface size without being
    // created anew.
    d3d11_leave_true_exclusive();
    EXPECT_EQ(d3d11_in_true_exclusive(), 0);
    EXPECT_EQ(d3d11_true_exclusive_size(&w, &h), 0);
    EXPECT_EQ(d3d11_is_ready(), 1);
    EXPECT_EQ(d3d11_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    DestroyWindow(popup);
}

TEST_F(Direct3D, D3d11AdaptersAreListedAndAnUnknownNameUsesTheDefault)
{
    remake = true;
    char names[8][96];
    int n = d3d_list_adapters(names, 8);
    // A system may list no adapter at all, so 0 is accepted; what must not happen is a negative
    // count or an empty name.
    EXPECT_GE(n, 0);
    for (int i = 0; i < n; i++) EXPECT_NE(names[i][0], 0);
    d3d11_set_adapter("No Such Adapter 123");
    EXPECT_EQ(d3d11_create(window), 1);
    d3d11_set_adapter(nullptr);
}

// The video output draws with GDI while the device is lost and its re-creation brings
// the back end back.
TEST_F(Direct3D, D3d11LostDeviceDropsToGdiAndComesBack)
{
    remake = true;
    d3d11_bind();
    // The renderer setting is also the index into video_backends, here the entry d3d11_bind has
    // filled.
    app_settings.renderer = 2;
    app_settings.aspect = 1;
    app_settings.contrast_pct = app_settings.saturation_pct = app_settings.gamma_pct = 100;
    console_model = MODEL_MEGA_DRIVE;
    vdp.regs[12] = 0x81;
    ASSERT_EQ(video_init(), 1);
    ASSERT_EQ(d3d11_is_ready(), 1);
    video_test_pass_renderer_check();
    frame_bitmap.viewport.w = 320;
    frame_bitmap.viewport.h = 224;
    HDC dc = GetDC(window);
    video_draw(dc);
    EXPECT_EQ(renderer_is_ready(), 1);
    // Recovery takes two draws. The first still starts on the lost device and drops it when
    // presenting fails; the second makes the device again, so is_ready goes from 1 to 0 and back
    // to 1.
    d3d11_test_lose_device();
    video_draw(dc);  // presents, and the device is found lost
    EXPECT_EQ(d3d11_is_ready(), 0);
    EXPECT_TRUE(logged("Direct3D 11: the device was lost"));
    video_draw(dc);
    EXPECT_EQ(d3d11_is_ready(), 1);
    EXPECT_TRUE(logged("The graphics device was lost: trying to bring it back (1) -- done"));
    ReleaseDC(window, dc);
    video_shutdown();
    app_settings.renderer = 0;
    // Empties the entry that d3d11_bind filled, so later tests start without this back end.
    video_backends[2] = nullptr;
}

// ---- The bezel through Direct3D 9 and 11 -------------------------------------------------

// A back end whose present reads the back buffer first: what the frame's draws left there.
struct BezelRenderer {
    const char *name;
    // Used both as the renderer setting and as the index into video_backends.
    int kind;
    void (*bind)(void);
    int (*read_back)(uint32_t *, int, int);
};
VANTREL_PRINT_CASE_BY_NAME(BezelRenderer)
const BezelRenderer bezel_renderers[] = {{"d3d9", 1, d3d9_bind, d3d9_read_back},
                                         {"d3d11", 2, d3d11_bind, d3d11_read_back}};

// A copy of the back end's table with present replaced. It has to be a global, because
// video_backends points at it while video_draw runs. The hook takes no arguments, so everything it
// needs is passed through the variables below.
VideoBackendOps reading_ops;
const BezelRenderer *reading;
void (*real_present)(void);
std::vector<uint32_t> presented;
int presented_w, presented_h;
// Takes the place of present in the table: saves the finished back buffer, then calls the real
// present. Reading afterwards would be too late, as the contents need not survive. If reading
// fails the vector is emptied, so the size check in the test fails and no zeros are mistaken for a
// picture.
void read_then_present(void)
{
    presented.assign((size_t)presented_w * presented_h, 0);
    if (!reading->read_back(presented.data(), presented_w, presented_h)) presented.clear();
    for (auto &p : presented) p &= 0xFFFFFF;
    real_present();
}

class BezelDrawn : public Direct3D, public ::testing::WithParamInterface<BezelRenderer> {};

// video_draw in fullscreen lays the bezel over the frame the back end drew: its opaque
// parts, the picture through its hole, its translucent column blended over the picture and
// over the bars.
TEST_P(BezelDrawn, InFullscreenOverThePictureAndTheBars)
{
    const BezelRenderer &g = GetParam();
    const std::string picture = ::testing::TempDir() + "d3d_bezel.png";
    ASSERT_TRUE(bezel_write_png(picture, 4, 4, bezel_frame_picture()));
    remake = true;
    // The order matters: bind fills the table entry, the entry is copied, present is replaced in
    // the copy, and the copy is put into the table before video_init and the first draw.
    g.bind();
    reading = &g;
    reading_ops = *video_backends[g.kind];
    real_present = reading_ops.present;
    reading_ops.present = read_then_present;
    video_backends[g.kind] = &reading_ops;
    app_settings.renderer = g.kind;
    app_settings.aspect = 1;
    // These settings keep the colours exact: point filtering, no scanlines, neutral contrast,
    // saturation and gamma, and a black border, so the expected values below can be compared
    // directly.
    app_settings.scaling_filter = 0;
    app_settings.scanline_pct = 0;
    app_settings.border_color = 0;
    app_settings.contrast_pct = app_settings.saturation_pct = app_settings.gamma_pct = 100;
    app_settings.fullscreen = 1;
    std::snprintf(app_settings.bezel, sizeof app_settings.bezel, "%s", picture.c_str());
    console_model = MODEL_MEGA_DRIVE;
    vdp.regs[12] = 0x81;
    ASSERT_EQ(video_init(), 1);
    ASSERT_EQ(renderer_is_ready(), 1) << log_text();
    video_test_pass_renderer_check();
    frame_bitmap.viewport = FrameViewport{0, 0, 320, 224, 0, 0, 0};
    // Red fills the left half and green the right, so a sample shows which side of the picture it
    // came from. Rows in the frame bitmap are 720 pixels apart, not 320.
    for (int y = 0; y < 224; y++)
        for (int x = 0; x < 320; x++) frame_bitmap.data[y * 720 + x] = x < 160 ? 0xF800 : 0x07E0;
    RECT client;
    GetClientRect(window, &client);
    // The hook reads an area of this size, so it has to be set before the first video_draw.
    presented_w = client.right;
    presented_h = client.bottom;
    VideoRect dest;
    int w, h;
    video_picture_rect(&dest, &w, &h);
    // The checks at y = 2 take that row to be bar and not picture, which needs this much room
    // above the picture.
    ASSERT_GT(dest.top, 4) << "a bar above the picture";
    HDC dc = GetDC(window);
    video_draw(dc);
    ReleaseDC(window, dc);
    ASSERT_EQ(presented.size(), (size_t)presented_w * presented_h) << log_text();
    auto at = [&](int x, int y) { return presented[(size_t)y * presented_w + x]; };
    // The bezel is 4 x 4 pixels stretched over the whole client area, so each of its pixels covers
    // a quarter of the width and height. A client area of 760 x 560 gives cells of 190 x 140.
    const int cw = presented_w / 4, rh = presented_h / 4;  // the bezel's cells
    EXPECT_EQ(at(cw / 2, rh / 2), 0xFF00FFu) << "opaque over the picture";
    EXPECT_EQ(at(cw / 2, 2), 0xFF00FFu) << "opaque over the bar";
    // The middle of the picture is where red meets green; 20 pixels to either side is well clear
    // of the edge.
    const int mid = (dest.left + dest.right) / 2;
    EXPECT_EQ(at(mid - 20, rh + 10), 0xFF0000u) << "the picture through the hole";
    EXPECT_EQ(at(mid + 20, 3 * rh - 10), 0x00FF00u);
    // The expected values are those of white at alpha 128. Over green it gives (128, 255, 128) and
    // over the black bar (128, 128, 128), with two levels allowed for rounding.
    std::vector<uint32_t> seen = {at(3 * cw + 10, 2 * rh), at(3 * cw + 10, 2)}, want = {0x80FF80, 0x808080};
    EXPECT_LE(max_channel_difference(seen, want), 2) << std::hex << seen[0] << " " << seen[1];

    // The same hook records this windowed frame over the previous one. The lambda looks into the
    // global vector at each call, so it sees the new frame, where the corner has to show the red
    // picture again.
    app_settings.fullscreen = 0;
    dc = GetDC(window);
    video_draw(dc);
    ReleaseDC(window, dc);
    EXPECT_EQ(at(cw / 2, rh / 2), 0xFF0000u) << "windowed: no bezel";
    video_shutdown();
    app_settings.bezel[0] = 0;
    app_settings.renderer = 0;
    video_backends[g.kind] = nullptr;
    std::remove(picture.c_str());
}
INSTANTIATE_TEST_SUITE_P(All, BezelDrawn, ::testing::ValuesIn(bezel_renderers), case_name<BezelRenderer>);

// ---- Direct3D 12 ------------------------------------------------------------------------

TEST_F(Direct3D, D3d12SeventeenthOverlayIsRefusedAndABigOneGetsItsOwnBuffer)
{
    ASSERT_TRUE(d3d12_device());
    std::vector<uint32_t> small(8 * 8, 0x80FF0000);
    // This needs the previous test to have presented its frame, since the device is shared and an
    // overlay is accepted whenever a frame is open.
    EXPECT_EQ(d3d12_draw_overlay(small.data(), 8 * 4, 8, 8, 0, 0, 8, 8), 0);  // no open frame
    ASSERT_EQ(d3d12_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    for (int i = 0; i < 16; i++) EXPECT_EQ(d3d12_draw_overlay(small.data(), 8 * 4, 8, 8, 0, 0, 8, 8), 1) << i;
    // The sixteen descriptors of this frame's slot are used up, so the next overlay is refused
    // while the frame itself stays usable and can be presented.
    EXPECT_EQ(d3d12_draw_overlay(small.data(), 8 * 4, 8, 8, 0, 0, 8, 8), 0);
    d3d12_present();
    // 4096 x 4096 at 4 bytes needs 64 MiB: one buffer of exactly that size beside the
    // slot's first 16 MiB one.
    ASSERT_EQ(d3d12_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    std::vector<uint32_t> big((size_t)4096 * 4096, 0x40000000);
    ASSERT_EQ(d3d12_draw_overlay(big.data(), 4096 * 4, 4096, 4096, 0, 0, SURF_W, SURF_H), 1);
    uint64_t caps[6] = {};
    ASSERT_EQ(d3d12_test_upload_buffers(caps, 6), 2);
    EXPECT_EQ(caps[0], 16ull << 20);
    EXPECT_EQ(caps[1], 64ull << 20);
    d3d12_present();
    EXPECT_EQ(d3d12_is_ready(), 1);
}

TEST_F(Direct3D, D3d12WaitsForTheWaitableObjectOnlyWithSync)
{
    ASSERT_TRUE(d3d12_device());
    // The device and its counter are shared with earlier tests, so the checks compare with this
    // starting value and not with 0.
    int before = d3d12_test_waits();
    d3d12_set_sync_interval(0);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(d3d12_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
        d3d12_present();
    }
    EXPECT_EQ(d3d12_test_waits(), before);
    d3d12_set_sync_interval(1);
    ASSERT_EQ(d3d12_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    d3d12_present();
    // One frame with sync on adds exactly one wait, where the three frames without it added none.
    EXPECT_EQ(d3d12_test_waits(), before + 1);
}

TEST_F(Direct3D, D3d12SwapChainRemakeAndTrueExclusive)
{
    ASSERT_TRUE(d3d12_device());
    EXPECT_EQ(d3d12_tearing_active(), 0);  // made without a tearing wish
    // The swap chain is replaced while no frame is open. The device survives this: the next frame
    // is drawn without another create.
    EXPECT_EQ(d3d12_remake_swap_chain(), 1);
    ASSERT_EQ(d3d12_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    d3d12_present();
    HWND popup = CreateWindowExA(WS_EX_TOPMOST, "VantrelD3dTest", "Vantrel", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 1024,
                                 window, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(d3d12_enter_true_exclusive(nullptr, 1280, 1024, 60, 1), (long)E_FAIL);
    // Not every system grants this mode, so a failure is accepted and skips the checks inside the
    // block. The checks after the block hold either way: the mode is off and ordinary drawing
    // works.
    long hr = d3d12_enter_true_exclusive(popup, 1280, 1024, 60, 1);
    if (hr == 0) {
        EXPECT_EQ(d3d12_in_true_exclusive(), 1);
        // The swap chain cannot be remade while the mode is on.
        EXPECT_EQ(d3d12_remake_swap_chain(), 0);
        int w = 0, h = 0;
        EXPECT_EQ(d3d12_true_exclusive_size(&w, &h), 1);
        EXPECT_EQ(w, 1280);
        // The surface size of 10 x 10 does not match the mode, and the draw still has to succeed.
        ASSERT_EQ(d3d12_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, 0, 0, 640, 448, 10, 10, 0), 1);
        d3d12_present();
        d3d12_leave_true_exclusive();
    }
    EXPECT_EQ(d3d12_in_true_exclusive(), 0);
    EXPECT_EQ(d3d12_is_ready(), 1);
    EXPECT_EQ(d3d12_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    d3d12_present();
    DestroyWindow(popup);
}

// arrange is a switch that takes 1 to cause the failure and 0 to end it; line is the complete text
// expected in the log.
struct D3d12FailureCase {
    const char *name;
    void (*arrange)(int);
    const char *line;
};
VANTREL_PRINT_CASE_BY_NAME(D3d12FailureCase)
const D3d12FailureCase d3d12_failures[] = {
    {"no_module", d3d12_test_refuse_module, "Direct3D 12: d3d12.dll is not here (it needs Windows 10)"},
    {"no_device", d3d12_test_refuse_device, "Direct3D 12: no device (0x80004005)"},
};

class D3d12Failure : public Direct3D, public ::testing::WithParamInterface<D3d12FailureCase> {};

TEST_P(D3d12Failure, IsOneLineAndNoRenderer)
{
    remake = true;
    GetParam().arrange(1);
    EXPECT_EQ(d3d12_create(window), 0);
    // The whole log is compared, so a second line fails the test just as a missing or different
    // one does.
    EXPECT_EQ(log_lines, std::vector<std::string>{GetParam().line});
    EXPECT_EQ(d3d12_is_ready(), 0);
    EXPECT_EQ(d3d12_test_child_window(), nullptr);
    EXPECT_EQ(d3d12_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 0);
    GetParam().arrange(0);
}
INSTANTIATE_TEST_SUITE_P(All, D3d12Failure, ::testing::ValuesIn(d3d12_failures), case_name<D3d12FailureCase>);

// A fence that does not come in time is a hung device: the back end gives it up and the
// frame is left to GDI; a new device is made as after a loss.
TEST_F(Direct3D, D3d12FenceTimeoutGivesTheDeviceUp)
{
    remake = true;
    ASSERT_EQ(d3d12_create(window), 1);
    // Two frames use both frame slots once. The third comes back to the first slot, whose earlier
    // frame has to be finished before its memory is used again, and that wait is the one that
    // times out.
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(d3d12_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
        d3d12_present();
    }
    d3d12_test_fence_timeout();
    EXPECT_EQ(d3d12_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 0);
    EXPECT_EQ(d3d12_is_ready(), 0);
    EXPECT_TRUE(logged("Direct3D 12: the graphics processor did not finish a frame within 5000 ms"));
    d3d12_present();  // nothing to present
    ASSERT_EQ(d3d12_create(window), 1);
    EXPECT_EQ(d3d12_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    d3d12_present();
}

TEST_F(Direct3D, D3d12LostDeviceDropsToGdiAndComesBack)
{
    remake = true;
    d3d12_bind();
    app_settings.renderer = 3;
    app_settings.aspect = 1;
    app_settings.contrast_pct = app_settings.saturation_pct = app_settings.gamma_pct = 100;
    console_model = MODEL_MEGA_DRIVE;
    vdp.regs[12] = 0x81;
    ASSERT_EQ(video_init(), 1);
    ASSERT_EQ(d3d12_is_ready(), 1);
    video_test_pass_renderer_check();
    frame_bitmap.viewport.w = 320;
    frame_bitmap.viewport.h = 224;
    HDC dc = GetDC(window);
    video_draw(dc);
    EXPECT_EQ(renderer_is_ready(), 1);
    // The steps are those of the Direct3D 11 test: the next draw finds the device lost and gives
    // it up, and the one after that makes it again.
    d3d12_test_lose_device();
    video_draw(dc);
    EXPECT_EQ(d3d12_is_ready(), 0);
    video_draw(dc);
    EXPECT_EQ(d3d12_is_ready(), 1);
    EXPECT_TRUE(logged("The graphics device was lost: trying to bring it back (1) -- done"));
    ReleaseDC(window, dc);
    video_shutdown();
    app_settings.renderer = 0;
    video_backends[3] = nullptr;
}

// ---- fullscreen ---------------------------------------------------------------------------

int count_logged(const char *start)
{
    // Counts matching beginnings, where logged just says whether there is one. TrueExclusive needs
    // the number to show that the mode is not entered a second time.
    int n = 0;
    for (auto &l : log_lines) n += l.compare(0, strlen(start), start) == 0;
    return n;
}

// Gives the window a menu, a status bar and a position of its own, so that entering fullscreen has
// something to take away and leaving has something to restore. The settings start as borderless
// fullscreen, with both exclusive modes off.
class FullscreenWindow : public Direct3D {
protected:
    void SetUp() override
    {
        Direct3D::SetUp();
        menu = CreateMenu();
        AppendMenuA(menu, MF_STRING, 1, "File");
        SetMenu(window, menu);
        status = CreateWindowA("STATIC", "status", WS_CHILD | WS_VISIBLE, 0, SURF_H, SURF_W, 20, window, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        SetWindowPos(window, nullptr, 40, 30, 700, 500, SWP_NOZORDER);
        video_fullscreen_use_windows();
        app_settings.fullscreen_exclusive = app_settings.fullscreen_true_exclusive = 0;
        app_settings.fullscreen_width = app_settings.fullscreen_height = 0;
        app_settings.fullscreen_monitor[0] = 0;
        app_settings.hide_statusbar = 0;
        app_settings.sync_display = 0;
    }
    void TearDown() override
    {
        // Fullscreen ends while the menu and the status bar still exist, because leaving it puts
        // both back. The menu is then detached before it is destroyed, and the base class, which
        // may destroy the devices, comes last.
        video_set_fullscreen(0);
        SetMenu(window, nullptr);
        DestroyMenu(menu);
        DestroyWindow(status);
        status = nullptr;
        Direct3D::TearDown();
    }
    HMENU menu = nullptr;
};

TEST_F(FullscreenWindow, BorderlessRoundTripRestoresTheWindow)
{
    // The state to come back to is recorded before entering. It is compared at the end with what
    // the window has after one round trip.
    LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE), ex = GetWindowLongPtrA(window, GWL_EXSTYLE);
    WINDOWPLACEMENT before{sizeof(WINDOWPLACEMENT)};
    GetWindowPlacement(window, &before);
    video_set_fullscreen(1);
    EXPECT_EQ(video_fullscreen_active(), 1);
    EXPECT_EQ(app_settings.fullscreen, 1);
    LONG_PTR fs_style = GetWindowLongPtrA(window, GWL_STYLE);
    EXPECT_TRUE(fs_style & WS_POPUP);
    EXPECT_FALSE(fs_style & WS_CAPTION);
    EXPECT_FALSE(fs_style & WS_THICKFRAME);
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_FALSE(IsWindowVisible(status));
    MonitorInfo m;
    ASSERT_EQ(fullscreen_monitor("", &m), 1);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, m.rect.left);
    EXPECT_EQ(r.top, m.rect.top);
    EXPECT_EQ(r.right, m.rect.right);
    EXPECT_EQ(r.bottom, m.rect.bottom);
    // If this second call saved the window's state again, it would store the borderless style as
    // the one to restore, and the comparisons below would fail.
    video_set_fullscreen(1);  // no change when already in it
    video_set_fullscreen(0);
    EXPECT_EQ(app_settings.fullscreen, 0);
    // WS_VISIBLE tells whether the window is shown and is left out on both sides; all other style
    // bits have to match.
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_STYLE) & ~(LONG_PTR)WS_VISIBLE, style & ~(LONG_PTR)WS_VISIBLE);
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_EXSTYLE), ex);
    EXPECT_EQ(GetMenu(window), menu);
    EXPECT_TRUE(IsWindowVisible(status));
    WINDOWPLACEMENT after{sizeof(WINDOWPLACEMENT)};
    GetWindowPlacement(window, &after);
    EXPECT_TRUE(EqualRect(&after.rcNormalPosition, &before.rcNormalPosition));
    EXPECT_EQ(after.showCmd, before.showCmd);
}

TEST_F(FullscreenWindow, ExclusiveSizeTheScreenLacksIsLoggedAndNothingChanges)
{
    app_settings.fullscreen_exclusive = 1;
    // The test needs a size that no mode of the screen has. The expected line is checked up to "at
    // ", so what follows it is free to vary.
    app_settings.fullscreen_width = 1016;
    app_settings.fullscreen_height = 744;
    video_set_fullscreen(1);
    EXPECT_TRUE(logged("Exclusive Fullscreen: this screen has no 1016x744 mode at "))
        << (log_lines.empty() ? "" : log_lines[0]);
    EXPECT_STREQ(display_mode_changed_device(), "");
    // A missing mode does not cancel the request: the display mode stays as it was, and the window
    // is in fullscreen all the same.
    EXPECT_EQ(video_fullscreen_active(), 1);
}

struct ExclusiveCase {
    const char *name;
    // Both the renderer setting and the index into video_backends that is emptied at the end.
    int renderer;
    void (*bind)(void);
    int (*in_true_exclusive)(void);
};
VANTREL_PRINT_CASE_BY_NAME(ExclusiveCase)
const ExclusiveCase exclusive_cases[] = {
    {"d3d11", 2, d3d11_bind, d3d11_in_true_exclusive},
    {"d3d12", 3, d3d12_bind, d3d12_in_true_exclusive},
};

class TrueExclusive : public FullscreenWindow, public ::testing::WithParamInterface<ExclusiveCase> {};

// Follows the pending flag through a cycle. Entering fullscreen raises it, the next presented
// frame enters the mode and lowers it, and losing activation leaves the mode without raising it
// again. Going out of fullscreen and back in raises it once more.
TEST_P(TrueExclusive, EntersOnceAndLeavesWhenDeactivated)
{
    const ExclusiveCase &c = GetParam();
    remake = true;
    c.bind();
    app_settings.renderer = c.renderer;
    app_settings.aspect = 1;
    app_settings.contrast_pct = app_settings.saturation_pct = app_settings.gamma_pct = 100;
    app_settings.fullscreen_exclusive = app_settings.fullscreen_true_exclusive = 1;
    ASSERT_EQ(video_init(), 1);
    frame_bitmap.viewport.w = 320;
    frame_bitmap.viewport.h = 224;
    EXPECT_EQ(video_true_exclusive_pending(), 0);  // not in fullscreen
    video_set_fullscreen(1);
    EXPECT_EQ(video_true_exclusive_pending(), 1);
    video_present_frame();
    ASSERT_TRUE(logged("True exclusive fullscreen: entered, ")) << (log_lines.empty() ? "" : log_lines.back());
    EXPECT_EQ(video_true_exclusive_active(), 1);
    EXPECT_EQ(c.in_true_exclusive(), 1);
    HWND ex = FindWindowA("VTRL_ExclusiveFS", nullptr);
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(video_is_exclusive_window(ex), 1);
    EXPECT_EQ(video_is_exclusive_window(window), 0);
    video_present_frame();
    MSG msg;
    // Empties the queue of leave requests posted up to now, so the one found below can only come
    // from the deactivation sent next.
    while (PeekMessageA(&msg, window, WM_APP_LEAVE_TRUE_EXCLUSIVE, WM_APP_LEAVE_TRUE_EXCLUSIVE, PM_REMOVE)) {
    }
    // SendMessageA returns after the window procedure has run, so the request it posts to the main
    // window is already in the queue when PeekMessageA looks.
    SendMessageA(ex, WM_ACTIVATE, WA_INACTIVE, 0);
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_APP_LEAVE_TRUE_EXCLUSIVE, WM_APP_LEAVE_TRUE_EXCLUSIVE, PM_REMOVE));
    video_leave_true_exclusive();  // as the main window answers it
    EXPECT_TRUE(logged("True exclusive fullscreen: left"));
    EXPECT_EQ(video_true_exclusive_active(), 0);
    EXPECT_EQ(c.in_true_exclusive(), 0);
    EXPECT_EQ(video_true_exclusive_pending(), 0);
    video_present_frame();  // not tried again until fullscreen is entered anew
    EXPECT_EQ(count_logged("True exclusive fullscreen: entered"), 1);
    video_set_fullscreen(0);
    video_set_fullscreen(1);
    EXPECT_EQ(video_true_exclusive_pending(), 1);
    video_present_frame();
    EXPECT_EQ(count_logged("True exclusive fullscreen: entered"), 2);
    // Called with the mode still on: shutting down has to leave it and give back the display mode
    // by itself.
    video_shutdown();
    EXPECT_EQ(video_true_exclusive_active(), 0);
    EXPECT_STREQ(display_mode_changed_device(), "");
    app_settings.renderer = 0;
    video_backends[c.renderer] = nullptr;
}
INSTANTIATE_TEST_SUITE_P(All, TrueExclusive, ::testing::ValuesIn(exclusive_cases), case_name<ExclusiveCase>);

// ---- Direct3D 9 -------------------------------------------------------------------------

TEST_F(Direct3D, D3d9NearestEqualsGdiAndBilinearIsCloseToTheModel)
{
    ASSERT_TRUE(d3d9_device());
    ASSERT_EQ(d3d9_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    std::vector<uint32_t> got = read_back(d3d9_read_back);
    d3d9_present();
    uint32_t border = video_border_rgb();
    EXPECT_EQ(got[0], border);
    EXPECT_LE(max_channel_difference(got, gdi_frame(card, border)), 1);
    ASSERT_EQ(d3d9_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, 10, 7, 527, 410, SURF_W, SURF_H, 2), 1);
    // Filter 2 is compared with the CPU model and not with GDI, since gdi_frame stretches without
    // averaging and covers just the doubled rectangle.
    EXPECT_LE(max_channel_difference(read_back(d3d9_read_back),
                                     model_frame(card, CARD_W, CARD_H, SURF_W, SURF_H, 10, 7, 527, 410, 2, border)),
              2);
}

// Where the system's compiler cannot build the ps_2 shaders, Bicubic and Sharp Bilinear draw
// as Bilinear after logging why; where it can, they follow the CPU model.
TEST_F(Direct3D, D3d9ScalingShadersOrTheirBilinearFallback)
{
    ASSERT_TRUE(d3d9_device());
    // This back end has no shader for Sharp Nearest (1), unlike the other two, and none is needed
    // for linear (2).
    EXPECT_EQ(d3d9_scaling_shader_ready(1), 0);
    EXPECT_EQ(d3d9_scaling_shader_ready(2), 0);
    ASSERT_EQ(d3d9_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, 10, 7, 527, 410, SURF_W, SURF_H, 2), 1);
    std::vector<uint32_t> linear = read_back(d3d9_read_back);
    for (int f : {3, 4}) {
        ASSERT_EQ(d3d9_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, 10, 7, 527, 410, SURF_W, SURF_H, f), 1);
        std::vector<uint32_t> got = read_back(d3d9_read_back);
        if (d3d9_scaling_shader_ready(f)) {
            EXPECT_LE(max_channel_difference(got, model_frame(card, CARD_W, CARD_H, SURF_W, SURF_H, 10, 7, 527, 410, f,
                                                              video_border_rgb())),
                      4)
                << f;
        } else {
            // The fallback has to be the linear picture itself, so no difference is allowed.
            EXPECT_EQ(max_channel_difference(got, linear), 0) << f;
            // A shader is tried once per device and the log is cleared before every test. This
            // line is therefore found only if no earlier test on the shared device has asked for
            // filter 3 or 4.
            EXPECT_TRUE(logged(f == 4 ? "Direct3D 9: the shader main_catmull (ps_2_0) did not compile"
                                      : "Direct3D 9: the shader main_sharpbil (ps_2_0) did not compile"))
                << f;
        }
    }
}

std::vector<std::string> compiled;
// Notes each request as "entry target" and fails with E_FAIL, which the log shows as 0x80004005.
// It leaves the output pointers alone, so there is no code for the back end to use.
long refusing_compiler(const char *entry, const char *target, void **, unsigned long *)
{
    compiled.push_back(std::string(entry) + " " + target);
    return E_FAIL;
}

TEST_F(Direct3D, D3d9TriesPs2bBeforePs20OncePerDevice)
{
    remake = true;
    ASSERT_EQ(d3d9_create(window), 1);
    // The list is a global and outlives a test. The compiler can be replaced after create because
    // scaling shaders are compiled when first asked for.
    compiled.clear();
    d3d9_test_set_compiler(refusing_compiler);
    EXPECT_EQ(d3d9_scaling_shader_ready(4), 0);
    EXPECT_EQ(d3d9_scaling_shader_ready(4), 0);
    // Drawing with the refused filter still succeeds and does not start another attempt: after two
    // queries and one draw the list holds just the two profiles.
    ASSERT_EQ(d3d9_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 4), 1);
    EXPECT_EQ(compiled, (std::vector<std::string>{"main_catmull ps_2_b", "main_catmull ps_2_0"}));
    EXPECT_TRUE(logged("Direct3D 9: the shader main_catmull (ps_2_b) did not compile (0x80004005)"));
    ASSERT_EQ(d3d9_create(window), 1);  // a new device tries again
    EXPECT_EQ(d3d9_scaling_shader_ready(3), 0);
    EXPECT_EQ(d3d9_scaling_shader_ready(4), 0);
    // Two attempts on the first device, then two each for filters 3 and 4 on the new one: 2 + 4 =
    // 6.
    EXPECT_EQ(compiled.size(), 6u);
}

TEST_F(Direct3D, D3d9EdgeSizesAndAdapters)
{
    remake = true;
    HWND empty =
        CreateWindowA("VantrelD3dTest", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    d3d9_set_adapter("No Such Adapter 123");
    // Covers two edge cases at once: an adapter name that does not exist falls back to the
    // default, and a window without a client area gets a back buffer of 1 x 1.
    ASSERT_EQ(d3d9_create(empty), 1);
    int w = 0, h = 0;
    d3d9_test_back_buffer_size(&w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(d3d9_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, 0, 0, 10, 10, 0, 10, 0), 0);
    std::vector<uint16_t> wide(8193, 0xFFFF);
    EXPECT_EQ(d3d9_draw_frame(wide.data(), 8193 * 2, 8193, 1, 0, 0, 100, 100, 200, 200, 0), 0);
    EXPECT_EQ(d3d9_is_ready(), 1);
    // The device is destroyed before the window it was made for. TearDown calls d3d9_destroy again
    // because remake is set.
    d3d9_destroy();
    DestroyWindow(empty);
}

TEST_F(Direct3D, D3d9AlternatingOverlaySizesKeepTheirTextures)
{
    ASSERT_TRUE(d3d9_device());
    std::vector<uint32_t> big(200 * 100, 0x80FF0000), small(60 * 30, 0x8000FF00);
    ASSERT_EQ(d3d9_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    // Counted after the frame is drawn, so the frame's own texture is not included. Six overlays
    // of two alternating sizes may then add two textures; remaking one at every change of size
    // would add six.
    int made = d3d9_test_textures_made();
    for (int i = 0; i < 3; i++) {
        d3d9_set_overlay_blend(0);
        EXPECT_EQ(d3d9_draw_overlay(big.data(), 200 * 4, 200, 100, 0, 0, 200, 100), 1);
        d3d9_set_overlay_blend(1);
        EXPECT_EQ(d3d9_draw_overlay(small.data(), 60 * 4, 60, 30, 300, 300, 360, 330), 1);
    }
    EXPECT_EQ(d3d9_test_textures_made(), made + 2);
    // Half-transparent red over the white bar at (0,0) of the surface is a border pixel:
    // the blend lands between the border colour and red.
    std::vector<uint32_t> got = read_back(d3d9_read_back);
    uint32_t p = got[(size_t)50 * SURF_W + 50];
    // Red at alpha 0x80 gives 128 in one pass even over black, and further passes or red in the
    // border only raise it. So 120 is a lower bound for any border colour.
    EXPECT_GE((p >> 16) & 255, 120u);
}

TEST_F(Direct3D, D3d9LostDeviceDrawsNothingUntilItIsReset)
{
    ASSERT_TRUE(d3d9_device());
    // The argument is the number of draws that fail: two are refused and the third resets the
    // device and draws.
    d3d9_test_lose_device(2);
    EXPECT_EQ(d3d9_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 0);
    EXPECT_EQ(d3d9_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 0);
    // In contrast to Direct3D 11 and 12, the back end stays ready after a loss, because the same
    // device is reset and not made anew.
    EXPECT_EQ(d3d9_is_ready(), 1);  // GDI draws meanwhile
    ASSERT_EQ(d3d9_draw_frame(card.data(), CARD_W * 2, CARD_W, CARD_H, L, T, R, B, SURF_W, SURF_H, 0), 1);
    EXPECT_LE(max_channel_difference(read_back(d3d9_read_back), gdi_frame(card, video_border_rgb())), 1);
}

}  // namespace
