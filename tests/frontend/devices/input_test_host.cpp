/*
 * Implements the scripted machine: a host table whose callbacks answer from the global `script`,
 * and a reset that puts script, settings and slots into a known state. Tests call scripted_reset
 * first, then change `script`, and the input layer sees the change at its next read through the
 * host. The table stays installed until a test sets another host or null.
 */
#include "input_test_host.h"
#include "input_devices.h"

ScriptedInput script;

// The entries are matched to the fields of InputHost by position, so their order must follow that
// struct.
const InputHost scripted_host = {
    [](void) { return script.now; },
    [](int vk) { return vk >= 0 && vk < 256 && script.keys[vk] ? 1 : 0; },
    [](int slot, XInputPadState *s) {
        // A disconnected slot returns 0 and leaves the caller's state untouched.
        if (!script.xinput_connected[slot]) return 0;
        *s = script.xinput[slot];
        return 1;
    },
    [](int j, JoystickState *s, int *right, uint32_t *serial) {
        if (!script.joy_ok[j]) return 0;
        *s = script.joy[j];
        *right = script.joy_right[j];
        *serial = script.joy_serial[j];
        return 1;
    },
    [](int *x, int *y) {
        *x = script.cursor_x;
        *y = script.cursor_y;
        return 1;
    },
    [](int *x, int *y) {
        *x = script.screen_x;
        *y = script.screen_y;
        return 1;
    },
    [](void) { return script.over_window ? 1 : 0; },
    [](void) { return 0; },
    [](int *x, int *y, int *b1, int *b2) {
        if (!script.pen_on_page) return 0;
        *x = script.pen_x;
        *y = script.pen_y;
        *b1 = script.pen_b1;
        *b2 = script.pen_b2;
        return 1;
    },
    [](InputRect *r, int *w, int *h) {
        *r = script.picture;
        // The size is optional: a caller that wants just the rectangle passes null.
        if (w) *w = script.w;
        if (h) *h = script.h;
    },
    [](InputRect *r) { *r = script.view; },
    [](void) { return script.model; },
    [](void) { return script.running ? 1 : 0; },
    [](void) { return script.netplay ? 1 : 0; },
    [](uint16_t *a, uint16_t *b) {
        // Counts the calls and swaps the two values, so a test can tell both that an exchange
        // happened and what it did.
        script.exchanges++;
        uint16_t t = *a;
        *a = *b;
        *b = t;
    },
    nullptr,
    nullptr,
    nullptr,
    [](const char *text) { script.log.push_back(text); },
};

void scripted_reset(void)
{
    script = ScriptedInput{};
    for (int j = 0; j < 8; j++) script.joy_right[j] = JOY_RIGHT_NONE;
    // All ones is a centred hat. The zero left by the line above the loops would read as a hat
    // held up.
    for (auto &j : script.joy) j.pov[0] = 0xFFFFFFFFu;
    script.now = 50000;
    script.over_window = true;
    // A 320 x 224 picture shown at 2x with 40-pixel bars left and right.
    script.picture = InputRect{40, 0, 680, 448};
    script.view = InputRect{0, 0, 720, 448};
    script.w = 320;
    script.h = 224;
    script.model = 0x80;
    script.running = true;
    input_set_host(&scripted_host);
    input_frame_reset();
    // No joystick is listed although the script has room for eight; a test that uses one sets this
    // total itself.
    input_joystick_total = 0;

    InputSettings &s = input_settings;
    // Wipes every binding, so it must come before the players are filled in below.
    s = InputSettings{};
    s.turbo_speed = 2;
    s.deadzone_p1 = s.deadzone_p2 = 30;
    s.mouse_sensitivity = 2;
    s.gun_offset_x2 = s.gun_offset_y2 = 6;  // no offset
    PadBinding &p1 = s.players[0];
    // Virtual key codes in row order, starting with the arrows up, down, left and right; 13 is
    // Enter.
    static const int keys1[BINDING_ROWS] = {38, 40, 37, 39, 'A', 'S', 'D', 'Q', 'W', 'E', 13, 'M'};
    std::memcpy(p1.keys, keys1, sizeof keys1);
    input_device_default_buttons(0, p1.buttons);
    p1.device_index = 0;
    PadBinding &p2 = s.players[1];
    static const int keys2[BINDING_ROWS] = {'I', 'K', 'J', 'L', 'F', 'G', 'H', 'R', 'T', 'Y', 'U', 'O'};
    std::memcpy(p2.keys, keys2, sizeof keys2);
    input_device_default_buttons(1, p2.buttons);
    p2.device_index = 1;

    InputSlots &slots = input_slots;
    slots = InputSlots{};
    slots.port_kind[0] = slots.port_kind[1] = 1;
    // Clears all slots first; the two pads are set afterwards, or this loop would erase them.
    for (auto &k : slots.kind) k = INPUT_KIND_NONE;
    slots.kind[0] = INPUT_KIND_PAD6;
    slots.kind[1] = INPUT_KIND_PAD6;
}
