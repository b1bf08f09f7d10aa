// The program's video state for the stage tests: a 720 x 576 frame bitmap of the tests' own,
// a running game of the given viewport through the shell's hooks, and every setting the
// stages read put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "core/config.h"
#include "core/machine.h"
#include "core/vdp.h"
#include "video_geometry.h"
#include "video_repaint.h"
#include "video_surface.h"

// A file's bytes, empty when it cannot be read.
inline std::vector<uint8_t> read_file_bytes(const std::string &path)
{
    std::vector<uint8_t> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    // The byte is held in an int because EOF must stay distinct from a 0xFF byte, which a char
    // could confuse with it.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back((uint8_t)c);
    std::fclose(f);
    return out;
}

// The video hooks are plain function pointers, so these are static functions over static state.
// Every test in the program shares that state, and StageTest::SetUp has to set it again each time.
struct StageState {
    static inline int running, lib32x;
    static int one(void) { return 1; }
    static int game(void) { return running; }
    static int is32x(void) { return lib32x; }
    // Reads the live VDP registers, so a test changes the reported mode by writing vdp.regs[12]
    // and does not rebind the hook.
    static int wide(void) { return vdp_h40(); }
    static int interlace(void) { return vdp.interlaced; }
};

class StageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_settings = app_settings;
        saved_config = core_config;
        saved_hooks = video_shell_host;
        saved_fb = frame_bitmap;
        saved_vdp = vdp;
        pixels.assign(720 * 576, 0);
        frame_bitmap.data = pixels.data();
        frame_bitmap.width = 720;
        frame_bitmap.height = 576;
        // The pitch is in bytes: 720 pixels of 2 bytes each make 1440.
        frame_bitmap.pitch = 1440;
        frame_bitmap.viewport = FrameViewport{0, 0, 320, 224, 320, 224, 0};
        StageState::running = 1;
        StageState::lib32x = 0;
        // Starting from a fresh value keeps a hook bound by an earlier test from surviving in a
        // field that is not assigned below.
        video_shell_host = VideoShellHost{};
        video_shell_host.game_running = StageState::game;
        video_shell_host.lib32x_active = StageState::is32x;
        video_shell_host.runloop_has_run_frames = StageState::one;
        video_shell_host.vdp_wide_mode = StageState::wide;
        video_shell_host.vdp_interlaced = StageState::interlace;
        vdp.regs[12] = VDP_R12_H40;
        vdp.interlaced = 0;
        core_config.ntsc_filter = 0;
        core_config.interlaced_double_height = 0;
        core_config.lcd_ghosting = 0;
        app_settings.rotation = 0;
        app_settings.deinterlacing = 0;
        // The repaint and surface operations have no saved copy, so setup and teardown both rebind
        // them through these calls.
        video_repaint_ops_reset();
        video_surface_ops_memory();
    }
    void TearDown() override
    {
        app_settings = saved_settings;
        core_config = saved_config;
        video_shell_host = saved_hooks;
        // This has to happen before the fixture is destroyed, because frame_bitmap.data points
        // into pixels, which is freed with it.
        frame_bitmap = saved_fb;
        vdp = saved_vdp;
        video_repaint_ops_reset();
        video_surface_ops_memory();
    }
    // Rows are 720 pixels apart whatever the viewport's width, so (10, 2) is element 1450. Nothing
    // checks the range: x must stay below 720 and y below 576.
    uint16_t &px(int x, int y) { return pixels[(size_t)y * 720 + x]; }

    std::vector<uint16_t> pixels;
    AppSettings saved_settings;
    CoreConfig saved_config;
    VideoShellHost saved_hooks;
    FrameBitmap saved_fb;
    VdpState saved_vdp;
};
