// The entry points and the frame: system and audio-video information, the port bindings,
// the output frame's layout, pads per machine, mouse and guns, frame skipping, ghosting and
// the Pico pen cursor.
#include <gtest/gtest.h>

#include <cstring>

#include "io_chip.h"
#include "libretro_core.h"
#include "libretro_fake_host.h"
#include "draw.h"
#include "draw32x.h"
#include "lumo.h"
#include "lumo_host.h"
#include "lumo32x.h"
#include "pico.h"

namespace libretro_frame_test {

const std::string demo = std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin";

TEST(LibretroEntry, SystemInformation)
{
    EXPECT_EQ(retro_api_version(), 1u);
    retro_system_info info;
    retro_get_system_info(&info);
    EXPECT_STREQ(info.library_name, "Kestrune");
    EXPECT_STREQ(info.library_version, "2.05-vtrl");
    EXPECT_STREQ(info.valid_extensions, "bin|gen|smd|md|32x|cue|iso|chd|m3u|sms|gg|sg|sc|68k|sgd|pco|vgm|vgz");
    EXPECT_TRUE(info.need_fullpath);
    EXPECT_FALSE(info.block_extract);
    EXPECT_FALSE(retro_load_game_special(0, nullptr, 0));
}

struct AspectCase {
    const char *name;
    const char *aspect;
    int lines;  // 0: no picture reported yet
    int pal;
    float expect;
};

TEST(LibretroEntry, AvInfoAspects)
{
    const AspectCase cases[] = {
        {"PAR before any frame", "PAR", 0, 0, 320.0f / 240.0f},
        {"Game Gear 4/3", "4/3", 144, 0, 4.0f / 3.0f},
        {"240 lines at 60 Hz 4/3", "4/3", 240, 0, 224.0f * (4.0f / 3.0f) / 240.0f},
        {"240 lines at 50 Hz CRT", "CRT", 240, 1, 240.0f * 1.29911f / 240.0f},
    };
    for (const AspectCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost h;
        h.values["kestrune_aspect"] = c.aspect;
        fake_host_start(&h);
        Lumo.m.pal = (uint8_t)c.pal;
        if (c.lines) emu_video_mode_change(0, c.lines, 0, c.lines == 144 ? 160 : 320);
        retro_system_av_info av;
        retro_get_system_av_info(&av);
        EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, c.expect);
        EXPECT_EQ(av.geometry.base_height, c.lines ? (unsigned)c.lines : 240u);
        EXPECT_EQ(av.timing.fps, c.pal ? 50.0 : 60.0);
        EXPECT_EQ(av.timing.sample_rate, 44100.0);
        EXPECT_EQ(retro_get_region(), c.pal ? (unsigned)RETRO_REGION_PAL : (unsigned)RETRO_REGION_NTSC);
        fake_host_stop();
    }
}

struct PortCase {
    const char *name;
    unsigned port0, port1;
    int type0, type1;
    PortReader reader1;
    int lightgun, four;
};

TEST(LibretroEntry, PortBindings)
{
    const unsigned pad6 = RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 1);
    const unsigned team = RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 2);
    const unsigned four_way = RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 3);
    const unsigned justifier = RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_LIGHTGUN, 1);
    const PortCase cases[] = {
        {"pads", RETRO_DEVICE_JOYPAD, 99, PORT_PAD_3BTN, PORT_PAD_3BTN, read_pad_3btn, 0, 0},
        {"none and mouse", RETRO_DEVICE_NONE, RETRO_DEVICE_MOUSE, PORT_NONE, PORT_MOUSE, read_pad_mouse, 0, 0},
        {"justifier on port 0 is a Menacer", justifier, justifier, PORT_MENACER, PORT_JUSTIFIER, read_pad_justifier, 3,
         0},
        {"team player empties port 1", team, pad6, PORT_TEAM_PLAYER, PORT_PAD_6BTN, read_nothing, 0, 1},
        {"adaptors not on port 1", RETRO_DEVICE_LIGHTGUN, four_way, PORT_MENACER, PORT_PAD_3BTN, read_pad_3btn, 1, 0},
        {"4-way play", four_way, RETRO_DEVICE_JOYPAD, PORT_4WAY_PLAY, PORT_PAD_3BTN, read_pad_3btn, 0, 1},
    };
    for (const PortCase &c : cases) {
        SCOPED_TRACE(c.name);
        LumoSetInputDevice(0, PORT_PAD_3BTN);
        LumoSetInputDevice(1, PORT_PAD_3BTN);
        retro_set_controller_port_device(0, c.port0);
        retro_set_controller_port_device(1, c.port1);
        retro_set_controller_port_device(2, RETRO_DEVICE_MOUSE);  // ignored
        EXPECT_EQ(port_type[0], c.type0);
        EXPECT_EQ(port_type[1], c.type1);
        EXPECT_EQ(port_type[2], PORT_NONE);
        EXPECT_EQ(port_readers[1], c.reader1);
        EXPECT_EQ(port_lightgun, c.lightgun);
        EXPECT_EQ(has_4_pads, c.four);
    }
    LumoSetInputDevice(0, PORT_PAD_3BTN);
    LumoSetInputDevice(1, PORT_PAD_3BTN);
    has_4_pads = 0;
}

// The picture's start line plus its height never pass the buffer's 240 lines.
TEST(LibretroEntry, OutputOffsetStaysInTheBuffer)
{
    FakeHost h;
    fake_host_start(&h);
    const struct {
        int start, lines, cols, offset_lines;
    } cases[] = {{8, 224, 320, 8}, {300, 1, 320, 239}, {300, 224, 256, 16}, {0, 300, 320, 0}, {24, 144, 160, 24}};
    for (const auto &c : cases) {
        emu_video_mode_change(c.start, c.lines, 0, c.cols);
        EXPECT_EQ(vout_offset, c.offset_lines * c.cols * 2) << c.start << " " << c.lines;
        EXPECT_LE(vout_offset / 2 + vout_height * vout_width, VOUT_BYTES / 2);
        EXPECT_EQ(vout_height, c.lines > 240 ? 240 : c.lines);
    }
    fake_host_stop();
}

// Pads read per machine: one for the Pico, two for the Master System even with an adaptor,
// four for the Mega Drive with a 4-Way Play. Host ids above 11 are ignored.
TEST(LibretroFrame, PadsPerMachine)
{
    const struct {
        const char *name;
        uint16_t hw;
        unsigned port0;
        int pads;
    } cases[] = {
        {"pico", HW_PICO, RETRO_DEVICE_JOYPAD, 1},
        {"master system with team player", HW_SMS, RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 2), 2},
        {"mega drive with 4-way play", 0, RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 3), 4},
        {"mega drive", 0, RETRO_DEVICE_JOYPAD, 2},
    };
    for (bool bitmasks : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            FakeHost h;
            if (!bitmasks) h.refused.insert(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS);
            fake_host_start(&h);
            retro_set_controller_port_device(0, c.port0);
            LumoIn.hardware = c.hw;
            for (unsigned p = 0; p < 4; p++) {
                h.set_input(p, RETRO_DEVICE_JOYPAD, RETRO_DEVICE_ID_JOYPAD_MASK,
                            (1 << RETRO_DEVICE_ID_JOYPAD_B) | (1 << RETRO_DEVICE_ID_JOYPAD_R) | (1 << 12));
                h.set_input(p, RETRO_DEVICE_JOYPAD, RETRO_DEVICE_ID_JOYPAD_B, 1);
                h.set_input(p, RETRO_DEVICE_JOYPAD, RETRO_DEVICE_ID_JOYPAD_R, 1);
            }
            read_input();
            for (int p = 0; p < 4; p++) {
                EXPECT_EQ(LumoIn.pads[p], p < c.pads ? 0x0110 : 0) << p;
                // The Pico's pen button is read from port 1's mouse.
                if (c.hw != HW_PICO || p != 1) {
                    EXPECT_EQ(h.reads[p] > 0, p < c.pads) << p;
                }
            }
            LumoIn.hardware = 0;
            retro_set_controller_port_device(0, RETRO_DEVICE_JOYPAD);
            fake_host_stop();
        }
    }
}

// Two mice move one pointer; a gun off screen keeps its place but its buttons count.
TEST(LibretroFrame, MiceAndGuns)
{
    FakeHost h;
    fake_host_start(&h);
    retro_set_controller_port_device(0, RETRO_DEVICE_MOUSE);
    retro_set_controller_port_device(1, RETRO_DEVICE_MOUSE);
    const int32_t start_x = mouse_pos[0], start_y = mouse_pos[1];
    h.set_input(0, RETRO_DEVICE_MOUSE, RETRO_DEVICE_ID_MOUSE_X, 10);
    h.set_input(1, RETRO_DEVICE_MOUSE, RETRO_DEVICE_ID_MOUSE_X, 5);
    h.set_input(1, RETRO_DEVICE_MOUSE, RETRO_DEVICE_ID_MOUSE_Y, -4);
    h.set_input(1, RETRO_DEVICE_MOUSE, RETRO_DEVICE_ID_MOUSE_BUTTON_4, 1);
    read_input();
    EXPECT_EQ(mouse_pos[0], start_x + 15);
    EXPECT_EQ(mouse_pos[1], start_y - 4);
    EXPECT_EQ(LumoIn.pads[1], 0x40);
    EXPECT_EQ(LumoIn.pads[0], 0);

    retro_set_controller_port_device(0, RETRO_DEVICE_LIGHTGUN);
    h.set_input(0, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_SCREEN_X, 32767);
    h.set_input(0, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_SCREEN_Y, -32768);
    h.set_input(0, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_TRIGGER, 1);
    retro_set_controller_port_device(1, RETRO_DEVICE_JOYPAD);
    read_input();
    EXPECT_EQ(LumoIn.pointer_x, 319);
    EXPECT_EQ(LumoIn.pointer_y, 0);
    EXPECT_EQ(LumoIn.pads[0], 0x40);
    h.set_input(0, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_IS_OFFSCREEN, 1);
    h.set_input(0, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_SCREEN_X, 0);
    h.set_input(0, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_RELOAD, 1);
    read_input();
    EXPECT_EQ(LumoIn.pointer_x, 319);
    EXPECT_EQ(LumoIn.pads[0], 0x50);
    retro_set_controller_port_device(0, RETRO_DEVICE_JOYPAD);
    fake_host_stop();
}

// At most 60 frames in a row go undrawn; a skipped frame hands the host NULL.
TEST(LibretroFrame, FrameSkipping)
{
    FakeHost h;
    h.values["kestrune_frameskip"] = "auto";
    fake_host_start(&h);
    ASSERT_TRUE(fake_host_load(demo));
    ASSERT_NE(h.buffer_status, nullptr);
    EXPECT_EQ(audio_latency, 128u);
    h.buffer_status(true, 10, true);
    int skipped = 0;
    for (int f = 0; f < 61; f++) {
        retro_run();
        if (!h.shown) skipped++;
        EXPECT_EQ(h.shown_width, 320u);
    }
    EXPECT_EQ(skipped, 60);
    EXPECT_NE(h.shown, nullptr);  // the 61st
    fake_host_stop();

    // A host without the buffer status gets no skipping, with a warning.
    FakeHost r;
    r.values["kestrune_frameskip"] = "manual";
    r.refused.insert(RETRO_ENVIRONMENT_SET_AUDIO_BUFFER_STATUS_CALLBACK);
    fake_host_start(&r);
    ASSERT_TRUE(fake_host_load(demo));
    EXPECT_TRUE(r.has_log("Frameskip disabled - frontend does not support audio buffer status monitoring.\n"));
    EXPECT_EQ(audio_latency, 0u);
    fake_host_stop();
}

// The 32X started during a game: the host's step gives the compositor the output frame, and
// the Mega Drive renderer too unless the 32X side writes every pixel; a renderer changed
// while it runs keeps that, and the shutdown gives the output back to the Mega Drive
// renderer as it draws without the 32X.
struct Step32xCase {
    const char *name;
    const char *renderer;
    const char *changed_to;
    int draw_mode, draw_mode_after;
};

TEST(LibretroFrame, The32xStepPointsTheRenderersAtTheOutput)
{
    const Step32xCase cases[] = {
        {"accurate, then good", "accurate", "good", 1, 2},
        {"good, then accurate", "good", "accurate", 2, 1},
        {"fast, then accurate", "fast", "accurate", 2, 1},
    };
    for (const Step32xCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost h;
        h.values["kestrune_renderer"] = c.renderer;
        fake_host_start(&h);
        ASSERT_TRUE(fake_host_load(demo));
        retro_run();
        ASSERT_EQ(vm_current_col_count, 320);
        libretro_update_geometry = false;
        Lumo32xStartup();
        ASSERT_TRUE(LumoIn.hardware & HW_32X);
        EXPECT_EQ(vout_16bit, 1);
        EXPECT_EQ(LumoIn.h32_scale_mode, 1);
        EXPECT_TRUE(libretro_update_geometry);  // laid out again
        for (int phase = 0; phase < 2; phase++) {
            const int mode = phase ? c.draw_mode_after : c.draw_mode;
            EXPECT_EQ(Lumo32xDrawMode, mode) << phase;
            EXPECT_EQ(DrawLineDestBase32x, (void *)vout_buf) << phase;
            EXPECT_EQ(DrawLineDestIncrement32x, 640) << phase;
            // The Mega Drive lines stay in the renderer's own buffer, where the compositor
            // reads them; draw mode 1 also finishes them into the output.
            EXPECT_EQ(HighColBase, LumoDraw2FB_) << phase;
            if (mode == 1) EXPECT_EQ(DrawLineDestBase, (void *)vout_buf) << phase;
            h.values["kestrune_renderer"] = c.changed_to;
            update_variables(false);
        }
        retro_run();
        // Without the 32X only the accurate renderer keeps 16-bit output.
        Lumo32xShutdown();
        EXPECT_FALSE(LumoIn.hardware & HW_32X);
        const bool accurate = std::strcmp(c.changed_to, "accurate") == 0;
        EXPECT_EQ(vout_16bit, accurate ? 1 : 0);
        if (accurate) EXPECT_EQ(DrawLineDestBase, (void *)vout_buf);
        else EXPECT_EQ(HighColBase, LumoDraw2FB_);
        retro_run();
        EXPECT_EQ(h.shown_width, 320u);
        LumoUnload32x();
        fake_host_stop();
    }
}

// Ghosting blends only 144-line pictures, and switching it on during such a picture makes
// its buffer first.
TEST(LibretroFrame, GhostingOnlyAt144Lines)
{
    for (int lines : {144, 192}) {
        SCOPED_TRACE(lines);
        FakeHost h;
        fake_host_start(&h);
        emu_video_mode_change(24, lines, 48, 160);
        vout_ghosting = 2;  // switched on after the picture was laid out
        uint16_t *frame = vout_buf + vout_offset / 2;
        frame[0] = 0xFFFF;
        output_frame();
        ASSERT_EQ(h.picture.size(), (size_t)160 * lines);
        EXPECT_EQ(h.picture[0], lines == 144 ? 0x7BEF : 0xFFFF);
        vout_ghosting = 1;
        frame[0] = 0x0000;
        output_frame();
        // Weak: the new frame weighs three quarters.
        EXPECT_EQ(h.picture[0], lines == 144 ? 0x18E3 : 0x0000);
        vout_ghosting = 0;
        fake_host_stop();
    }
}

// The pen cursor: a ring while the pen is up, a cross while it is down, clipped at the
// picture's edge.
TEST(LibretroFrame, PicoPenCursor)
{
    FakeHost h;
    fake_host_start(&h);
    LumoIn.hardware = HW_PICO;
    emu_video_mode_change(8, 224, 0, 320);
    pico_inp_mode = 2;
    pico_pen_x = 100;
    pico_pen_y = 112;
    LumoPicohw.pen_pos[0] = LumoPicohw.pen_pos[1] = 0x8000;
    output_frame();
    auto at = [&](int x, int y) { return h.picture[(size_t)y * 320 + x]; };
    const int y = 112;
    EXPECT_EQ(at(100, y - 1), 0xFFFF);
    EXPECT_EQ(at(99, y - 1), 0x0000);
    EXPECT_EQ(at(99, y), 0xFFFF);
    EXPECT_EQ(at(100, y), 0x0000);
    std::memset(vout_buf, 0, VOUT_BYTES);
    LumoPicohw.pen_pos[0] = LumoPicohw.pen_pos[1] = 0;
    output_frame();
    EXPECT_EQ(at(99, y - 1), 0xFFFF);
    EXPECT_EQ(at(100, y - 1), 0x0000);
    EXPECT_EQ(at(100, y), 0xFFFF);
    // At (1, 1) in Storyware mode the cursor's top line would be line -1.
    std::memset(vout_buf, 0, VOUT_BYTES);
    pico_inp_mode = 1;
    pico_pen_x = pico_pen_y = 1;
    output_frame();
    int set = 0;
    for (uint16_t p : h.picture) set += p == 0xFFFF;
    EXPECT_EQ(set, 6);
    EXPECT_EQ(at(1, 0), 0xFFFF);
    EXPECT_EQ(at(0, 2), 0xFFFF);
    LumoIn.hardware = 0;
    pico_inp_mode = 0;
    pico_pen_x = 160;
    pico_pen_y = 120;
    fake_host_stop();
}

}  // namespace libretro_frame_test
