#include "input_devices.h"
#include "input_frame.h"
#include "input_test_host.h"

#include <gtest/gtest.h>

namespace {

struct FrameFixture : ::testing::Test {
    void SetUp() override { scripted_reset(); }
    void TearDown() override
    {
        input_set_host(nullptr);
        input_frame_reset();
    }
    uint16_t frame()
    {
        input_update();
        return input_slots.pad[0];
    }
    // Point the mouse at source picture pixel (x, y) of the 2x picture.
    void aim(int x, int y)
    {
        script.cursor_x = script.picture.left + 2 * x;
        script.cursor_y = script.picture.top + 2 * y;
    }
};

TEST_F(FrameFixture, OpposingDirections)
{
    struct Case {
        int allow;
        int keys[2];
        uint16_t want;
    } cases[] = {
        {0, {38, 40}, PAD_UP},
        {0, {37, 39}, PAD_LEFT},
        {0, {40, 39}, PAD_DOWN | PAD_RIGHT},
        {1, {38, 40}, PAD_UP | PAD_DOWN},
        {1, {37, 39}, PAD_LEFT | PAD_RIGHT},
    };
    for (const Case &c : cases) {
        scripted_reset();
        input_settings.allow_opposing = c.allow;
        script.keys[c.keys[0]] = script.keys[c.keys[1]] = true;
        EXPECT_EQ(frame(), c.want) << c.allow << " " << c.keys[0] << "+" << c.keys[1];
    }
    // The same rule holds for pad inputs: D-pad up and down together.
    scripted_reset();
    script.xinput_connected[0] = true;
    script.xinput[0].buttons = 0x1 | 0x2 | 0x4;
    EXPECT_EQ(frame(), PAD_UP | PAD_LEFT);
}

TEST_F(FrameFixture, TurboTiming)
{
    struct Case {
        int speed;
        const char *pattern;
    } cases[] = {
        {0, "11110000"}, {1, "111000111000"}, {2, "1100"}, {3, "11010010"}, {4, "10"}, {9, "1100"},
    };
    for (const Case &c : cases) {
        scripted_reset();
        input_settings.turbo_speed = c.speed;
        input_settings.players[0].turbo_mask = 0x10;  // A
        script.keys['A'] = script.keys['S'] = true;   // A with turbo, B without
        std::string got;
        std::string pattern = c.pattern;
        // The frame counter is 1 in the first frame; the pattern starts at counter 0.
        for (size_t f = 0; f < pattern.size(); f++) {
            uint16_t w = frame();
            EXPECT_TRUE(w & PAD_B);
            got += (w & PAD_A) ? '1' : '0';
        }
        std::string want = pattern.substr(1) + pattern[0];
        EXPECT_EQ(got, want) << "speed " << c.speed;
    }
    // Turbo switched off holds the button.
    scripted_reset();
    input_settings.players[0].turbo_mask = 0x10;
    script.keys['A'] = true;
    EXPECT_EQ(input_toggle_turbo(), 0);
    for (int f = 0; f < 6; f++) EXPECT_TRUE(frame() & PAD_A);
}

TEST_F(FrameFixture, CtrlAndAltShortcutsNeverPressButtons)
{
    script.keys['S'] = true;
    script.keys[17] = true;  // Ctrl
    EXPECT_FALSE(frame() & PAD_B);
    script.keys[17] = false;
    script.now += 999;
    EXPECT_FALSE(frame() & PAD_B);
    script.now += 1;
    EXPECT_TRUE(frame() & PAD_B);
    script.keys[18] = true;  // Alt
    EXPECT_FALSE(frame() & PAD_B);
    // Ctrl itself stays testable, e.g. as a bound key.
    EXPECT_EQ(input_key_held(18, 1), 1);
    EXPECT_EQ(input_key_held(0, 1), 0);
}

TEST_F(FrameFixture, FocusGatesKeysAndPads)
{
    script.keys['A'] = true;
    script.xinput_connected[0] = true;
    script.xinput[0].buttons = 0x1000;  // pad A -> console B
    EXPECT_EQ(frame(), PAD_A | PAD_B);
    input_set_window_focus(0);
    EXPECT_EQ(frame(), 0);
    input_settings.background_input = 1;
    EXPECT_EQ(frame(), PAD_A | PAD_B);
}

TEST(StickShapes, DirectionsByShape)
{
    struct Case {
        int shape, x, y, d;
        uint32_t want;
    } cases[] = {
        {2, 20000, 20000, 9830, 0x1 | 0x8},
        {2, 20000, 8000, 9830, 0x8},
        {2, 6900, 6900, 9830, 0},          // inside the round dead zone
        {2, 7000, 7000, 9830, 0x1 | 0x8},  // just outside it
        {0, 7000, 10000, 9830, 0x1},       // classic: square
        {0, -10000, -10000, 9830, 0x2 | 0x4},
        {1, 20000, 12000, 9830, 0x8},       // wide straight zones
        {3, 20000, 6000, 9830, 0x1 | 0x8},  // wide diagonal zones
        {3, 20000, 4000, 9830, 0x8},
        {7, 20000, 8000, 9830, 0x8},  // above 3 behaves as 2
        {2, 0, -32768, 9830, 0x2},
        {2, -32768, 32767, 0, 0x1 | 0x4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(input_stick_directions(c.x, c.y, c.d, c.shape), c.want)
            << "shape " << c.shape << " (" << c.x << ", " << c.y << ")";
}

TEST(HatDirections, Diagonals)
{
    struct Case {
        uint32_t pov, want;
    } cases[] = {
        {0, 0x1},           {4500, 0x1 | 0x8}, {9000, 0x8},        {13500, 0x8 | 0x2}, {18000, 0x2},
        {22500, 0x2 | 0x4}, {27000, 0x4},      {31500, 0x4 | 0x1}, {35999, 0x1},       {0xFFFF, 0},
        {0xFFFFFFFF, 0},    {4499, 0x1},       {4600, 0x8},
    };
    for (const Case &c : cases) EXPECT_EQ(input_hat_directions(c.pov), c.want) << c.pov;
}

TEST_F(FrameFixture, XInputDeviceMask)
{
    script.xinput_connected[2] = true;
    XInputPadState &s = script.xinput[2];
    s.buttons = 0x1010;
    s.left_trigger = 31;
    s.right_trigger = 30;
    s.thumb_ry = 12000;
    s.thumb_rx = -12000;
    s.thumb_lx = 30000;
    input_update();
    EXPECT_EQ(input_device_mask(2, 9830), 0x1010u | 0x10000u | 0x40000u | 0x100000u | 0x8u);
    EXPECT_EQ(input_device_mask(3, 9830), 0u);
    EXPECT_EQ(input_device_mask(-1, 9830), 0u);
}

TEST_F(FrameFixture, JoystickMaskUsesRestingValues)
{
    input_settings.players[0].device_index = 5;  // joystick 1
    script.joy_ok[1] = true;
    script.joy_right[1] = JOY_RIGHT_ZRZ;
    JoystickState &j = script.joy[1];
    j.rz = -32768;  // a trigger resting at one end
    j.rx = 0;
    j.ry = 0;
    input_update();
    EXPECT_EQ(input_device_mask(5, 9830), 0u);  // rest taken at the first read

    j.buttons[0] = 0x80;
    j.buttons[23] = 0x80;
    j.buttons[24] = 0x80;  // button 25 is not an input
    j.pov[0] = 22500;
    j.rz = -32768 + 20000;  // right stick down
    j.z = -15000;           // right stick left
    j.rx = 0x4001;          // spare axis Rx plus
    j.ry = -0x4001;         // spare axis Ry minus
    input_update();
    PadButtonMask want = 0x1 | 0x800000 | 0x2000000 | 0x4000000 | 0x20000000 | 0x40000000 | (1ull << 35) | (1ull << 36);
    EXPECT_EQ(input_device_mask(5, 9830), want);

    // A reopened device takes its resting values again.
    script.joy_serial[1] = 7;
    input_update();
    EXPECT_EQ(input_device_mask(5, 9830) & ~0xFFFFFFFull, 0u);
    // A joystick nobody plays is not read.
    script.joy_ok[3] = true;
    script.joy[3].buttons[0] = 0x80;
    input_update();
    EXPECT_EQ(input_device_mask(7, 9830), 0u);
}

TEST_F(FrameFixture, SlotBindingsAndDeadZones)
{
    input_settings.deadzone_p1 = 10;
    input_settings.deadzone_p2 = -5;
    PadBinding b;
    input_slot_binding(5, &b);
    EXPECT_EQ(b.device_index, 1);
    EXPECT_EQ(b.keys[ROW_A], 0);
    EXPECT_EQ(b.turbo_mask, 0u);
    EXPECT_EQ(b.buttons[ROW_A], input_settings.players[0].buttons[ROW_A]);
    EXPECT_EQ(input_slot_dead_zone(0), 3276);
    EXPECT_EQ(input_slot_dead_zone(1), 0);
    EXPECT_EQ(input_slot_dead_zone(6), 9830);

    // Slot 4 is player 2 only while slot 1 holds nothing.
    input_slots.kind[4] = INPUT_KIND_PAD3;
    input_slot_binding(4, &b);
    EXPECT_EQ(b.device_index, -1);
    input_slots.kind[1] = INPUT_KIND_NONE;
    input_slot_binding(4, &b);
    EXPECT_EQ(b.device_index, 1);
    EXPECT_EQ(b.keys[ROW_A], 'F');
    EXPECT_EQ(input_slot_dead_zone(4), 0);
}

TEST_F(FrameFixture, NetplayExchangesTheTwoPads)
{
    struct Case {
        uint8_t kinds[8];
        int exchanged_slot;
    } cases[] = {
        {{0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
        {{1, 0xFF, 0xFF, 0xFF, 2, 0xFF, 0xFF, 0xFF}, 4},
        {{3, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1},  // mouse in port A
        {{0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1},     // three pads
    };
    for (const Case &c : cases) {
        scripted_reset();
        std::memcpy(input_slots.kind, c.kinds, 8);
        script.netplay = true;
        script.keys['A'] = true;
        input_update();
        EXPECT_EQ(input_second_pad_index(), c.exchanged_slot);
        EXPECT_EQ(script.exchanges, c.exchanged_slot < 0 ? 0 : 1);
        if (c.exchanged_slot > 0) {
            EXPECT_EQ(input_slots.pad[0], 0);
            EXPECT_EQ(input_slots.pad[c.exchanged_slot], PAD_A);
        }
    }
}

TEST_F(FrameFixture, XE1APAnalogValues)
{
    input_slots.kind[0] = INPUT_KIND_XE1AP;
    script.xinput_connected[0] = true;
    input_update();
    EXPECT_EQ(input_slots.analog[0][0], 128);
    EXPECT_EQ(input_slots.analog[0][1], 128);
    EXPECT_EQ(input_slots.analog[1][0], 128);
    EXPECT_EQ(input_slots.analog[1][1], 128);

    script.xinput[0].thumb_lx = 32767;
    script.xinput[0].thumb_ly = 32767;
    script.xinput[0].buttons = 0x100 | 0x1000;  // LB and pad A (console B)
    input_update();
    EXPECT_EQ(input_slots.analog[0][0], 255);
    EXPECT_EQ(input_slots.analog[0][1], 1);
    EXPECT_EQ(input_slots.analog[1][0], 0);
    EXPECT_EQ(input_slots.pad[0] & 0x100, 0x100);

    // Without a pad the keyboard directions give the ends of the range.
    script.xinput_connected[0] = false;
    script.keys[37] = script.keys[40] = true;
    input_update();
    EXPECT_EQ(input_slots.analog[0][0], 0);
    EXPECT_EQ(input_slots.analog[0][1], 255);
}

TEST_F(FrameFixture, LightGunAim)
{
    input_slots.kind[0] = INPUT_KIND_LIGHT_GUN;
    script.keys[1] = true;  // left button
    struct Case {
        int cx, cy, model, ox, oy;
        int ax, ay;
        uint16_t pad;
    } cases[] = {
        {40 + 200, 100, 0x80, 6, 6, 100, 50, 0x40},     // over the picture
        {40 + 200, 100, 0x20, 6, 6, 113, 51, 0x40},     // Master System correction
        {40 + 200, 100, 0x80, 10, 0, 108, 38, 0x40},    // offsets
        {40 + 638, 446, 0x80, 10, 10, 319, 223, 0x40},  // clamped
        {10, 100, 0x80, 6, 6, 1024, 1024, 0x40},        // in the bars
        {-50, 100, 0x80, 6, 6, 0, 50, 0},               // outside the game area
    };
    for (const Case &c : cases) {
        script.cursor_x = c.cx;
        script.cursor_y = c.cy;
        script.model = c.model;
        input_settings.gun_offset_x2 = c.ox;
        input_settings.gun_offset_y2 = c.oy;
        input_update();
        EXPECT_EQ(input_slots.analog[0][0], c.ax) << c.cx << "," << c.cy;
        EXPECT_EQ(input_slots.analog[0][1], c.ay) << c.cx << "," << c.cy;
        EXPECT_EQ(input_slots.pad[0], c.pad) << c.cx << "," << c.cy;
    }
    // Without the focus the slot keeps its aim and gives no buttons.
    input_set_window_focus(0);
    input_update();
    EXPECT_EQ(input_slots.pad[0], 0);
    EXPECT_EQ(input_slots.analog[0][0], 0);
}

TEST_F(FrameFixture, JustifierSecondGunFiresFromPlayerTwo)
{
    input_slots.port_kind[1] = INPUT_PORT_JUSTIFIER;
    input_slots.kind[0] = INPUT_KIND_PAD3;
    input_slots.kind[1] = INPUT_KIND_NONE;
    input_slots.kind[4] = input_slots.kind[5] = INPUT_KIND_LIGHT_GUN;
    aim(10, 10);
    script.keys[2] = true;    // right button: Start of gun 1
    script.keys[13] = true;   // player 1 Start
    script.keys['F'] = true;  // player 2 A
    input_update();
    EXPECT_EQ(input_slots.pad[4], 0x80);
    EXPECT_EQ(input_slots.pad[5], 0x40);
    EXPECT_TRUE(input_light_gun_present());
}

TEST_F(FrameFixture, PicoPenRanges)
{
    input_slots.kind[0] = INPUT_KIND_PICO;
    input_slots.kind[1] = INPUT_KIND_NONE;
    double x, y;
    input_pico_pen(&x, &y);
    EXPECT_EQ(x, 220.0);
    EXPECT_EQ(y, 633.0);
    struct Case {
        int px, py;
        int ax, ay;
    } cases[] = {
        {0, 0, 60, 508},
        {319, 223, 379, 758},
        {160, 112, 220, 634},
    };
    for (const Case &c : cases) {
        aim(c.px, c.py);
        script.screen_x++;
        input_update();
        EXPECT_EQ(input_slots.analog[0][0], c.ax) << c.px;
        EXPECT_EQ(input_slots.analog[0][1], c.ay) << c.py;
    }
    // The Storyware page: its own range, shown 252 lower.
    script.pen_on_page = true;
    script.pen_x = 380;
    script.pen_y = 759;
    script.pen_b1 = 1;
    script.screen_x++;
    input_update();
    EXPECT_EQ(input_slots.analog[0][0], 380);
    EXPECT_EQ(input_slots.analog[0][1], 759 + 252);
    EXPECT_EQ(input_slots.pad[0] & 0x80, 0x80);

    // The right stick pushes the pen; a still pointer does not pull it back.
    script.pen_on_page = false;
    aim(160, 112);
    script.screen_x++;
    input_update();
    script.xinput_connected[0] = true;
    script.xinput[0].thumb_rx = 32767;
    script.xinput[0].thumb_ry = 32767;
    for (int i = 0; i < 10; i++) input_update();
    input_pico_pen(&x, &y);
    EXPECT_NEAR(x, 270.0, 0.01);
    EXPECT_NEAR(y, 634.0 - 39.0, 0.01);
    // Pushed beyond the edge the pen stops at the range.
    for (int i = 0; i < 100; i++) input_update();
    EXPECT_EQ(input_slots.analog[0][0], 380);
    EXPECT_EQ(input_slots.analog[0][1], 508);
    // Pad buttons: A gives the pen's 0x10, the right trigger presses the pen.
    script.xinput[0].buttons = 0x1000;
    script.xinput[0].right_trigger = 255;
    input_update();
    EXPECT_EQ(input_slots.pad[0] & 0x90, 0x90);
}

TEST_F(FrameFixture, MouseMotionWithSensitivity)
{
    input_slots.kind[0] = INPUT_KIND_MOUSE;
    input_settings.mouse_sensitivity = 0;  // 50 %
    aim(100, 100);
    input_update();
    EXPECT_EQ(input_slots.analog[0][0], 0);
    int xs[] = {103, 106, 109, 112};
    int want[] = {1, 2, 1, 2};  // 1.5 per frame, the remainder carried
    for (int i = 0; i < 4; i++) {
        aim(xs[i], 100 + i + 1);
        input_update();
        EXPECT_EQ(input_slots.analog[0][0], want[i]) << i;
    }
    input_settings.mouse_sensitivity = 2;
    aim(112, 120);
    input_update();
    EXPECT_EQ(input_slots.analog[0][1], -16);  // up is positive
    input_settings.invert_mouse = 1;
    aim(112, 121);
    script.keys[1] = true;
    input_update();
    EXPECT_EQ(input_slots.analog[0][1], 1);
    EXPECT_EQ(input_slots.pad[0], 0x10);
    // Leaving the picture area restarts the deltas.
    script.picture = InputRect{0, 0, 0, 0};
    input_update();
    EXPECT_EQ(input_slots.analog[0][0], 0);
    script.picture = InputRect{40, 0, 680, 448};
    aim(300, 200);
    input_update();
    EXPECT_EQ(input_slots.analog[0][0], 0);
}

TEST_F(FrameFixture, PointerDevicesScaleToTheirRanges)
{
    struct Case {
        uint8_t kind;
        int px, py;
        int ax, ay;
    } cases[] = {
        {INPUT_KIND_PADDLE, 160, 0, 128, 0},
        {INPUT_KIND_SPORTS_PAD, 319, 223, 255, 254},
        {INPUT_KIND_GRAPHIC_BOARD, 319, 223, 254, 253},
        {INPUT_KIND_TABLET, 319, 223, 249, 248},
    };
    for (const Case &c : cases) {
        scripted_reset();
        input_slots.kind[0] = c.kind;
        aim(c.px, c.py);
        input_update();
        EXPECT_EQ(input_slots.analog[0][0], c.ax) << (int)c.kind;
        EXPECT_EQ(input_slots.analog[0][1], c.ay) << (int)c.kind;
    }
}

TEST_F(FrameFixture, KeyboardDevices)
{
    input_slots.kind[0] = INPUT_KIND_ACTIVATOR;
    input_slots.kind[1] = INPUT_KIND_SMASH;
    script.keys['G'] = script.keys['K'] = true;
    script.keys[0x69] = script.keys[0x61] = true;  // keypad 9 and 1
    input_update();
    EXPECT_EQ(input_slots.pad[0], 0x9000);
    EXPECT_EQ(input_slots.pad[1], 0x101);
}

TEST_F(FrameFixture, FirstPressIsLoggedOnce)
{
    input_update();
    EXPECT_EQ(input_first_press_seen, 0);
    script.keys[13] = true;
    input_update();
    input_update();
    EXPECT_EQ(input_first_press_seen, 1);
    ASSERT_EQ(script.log.size(), 1u);
    EXPECT_EQ(script.log[0], "Input: the first press was seen (Player 1 0080, Player 2 0000)");
}

TEST_F(FrameFixture, SpeedToggles)
{
    input_toggle_fast_forward();
    EXPECT_EQ(input_fast_forward_latched(), 1);
    input_toggle_rewind();
    EXPECT_EQ(input_rewind_latched(), 1);
    EXPECT_EQ(input_fast_forward_latched(), 0);
    input_clear_speed_toggles();
    EXPECT_EQ(input_rewind_latched(), 0);
}

}  // namespace

namespace {

InputSlots machine_slots;
int movie_calls_after_out = 0;
bool out_seen = false;

TEST(FrameMachineLink, KindsComeInAndWordsGoOutBeforeTheMovie)
{
    scripted_reset();
    InputHost host = scripted_host;
    host.slots_in = [](InputSlots *s) {
        s->port_kind[0] = 2;
        s->kind[0] = INPUT_KIND_PAD3;
        s->kind[1] = INPUT_KIND_NONE;
        s->kind[4] = INPUT_KIND_PAD3;
    };
    host.slots_out = [](const InputSlots *s) {
        machine_slots = *s;
        out_seen = true;
    };
    host.movie_frame_input = [](void) {
        if (out_seen) movie_calls_after_out++;
    };
    input_set_host(&host);
    script.keys['A'] = true;
    script.keys['F'] = true;  // player 2 A, now in slot 4
    input_update();
    EXPECT_EQ(machine_slots.pad[0], PAD_A);
    EXPECT_EQ(machine_slots.pad[4], PAD_A);
    EXPECT_EQ(machine_slots.pad[1], 0);
    EXPECT_EQ(movie_calls_after_out, 1);
    EXPECT_EQ(input_second_pad_index(), 4);

    // Netplay asked before the first frame of a game: the ports as the game set them, not
    // the slots of the last frame (here the last game's mouse in port A, nothing in B).
    input_slots.kind[0] = INPUT_KIND_MOUSE;
    input_slots.kind[4] = INPUT_KIND_NONE;
    EXPECT_EQ(input_second_pad_index(), 4);
    input_set_host(nullptr);
}

}  // namespace
