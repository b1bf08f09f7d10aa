// Per-frame input: keyboard, pads and the mouse turned into the pad words, analog
// pairs and pointer positions of the eight device slots, once per emulated frame.
// Devices arrive as snapshots through the InputHost table so the whole frame can be
// driven from scripted states.
#pragma once
#include <cstdint>

#include "core/core.h"
#include "core/host.h"
#include "frontend/base/input_records.h"

// Device kinds of a slot.
enum : uint8_t {
    INPUT_KIND_PAD3 = 0,
    INPUT_KIND_PAD6 = 1,
    INPUT_KIND_PAD2 = 2,
    INPUT_KIND_MOUSE = 3,
    INPUT_KIND_LIGHT_GUN = 4,
    INPUT_KIND_PADDLE = 5,
    INPUT_KIND_SPORTS_PAD = 6,
    INPUT_KIND_GRAPHIC_BOARD = 7,
    INPUT_KIND_PICO = 8,
    INPUT_KIND_TABLET = 9,
    INPUT_KIND_XE1AP = 10,
    INPUT_KIND_ACTIVATOR = 11,
    INPUT_KIND_SMASH = 12,
    INPUT_KIND_NONE = 0xFF,
};
constexpr uint8_t INPUT_PORT_JUSTIFIER = 4;

constexpr int INPUT_XINPUT_SLOTS = 4;
constexpr int INPUT_MAX_JOYSTICKS = 8;
constexpr int INPUT_DEVICE_KEYBOARD = -1;

// The [input] settings and the two players' bindings this layer reads.
struct InputSettings {
    int background_input;
    int allow_opposing;
    int turbo_speed;               // 0-4
    int stick_shape;               // 0-3
    int deadzone_p1, deadzone_p2;  // percent
    int mouse_sensitivity;         // 0-4
    int gun_offset_x2, gun_offset_y2;
    char combos[512];
    PadBinding players[2];
    int invert_mouse;  // core option
    int gun_cursor;    // core option
};
extern InputSettings input_settings;

// One XInput pad's state (the fields of XINPUT_STATE).
struct XInputPadState {
    uint32_t packet;
    uint16_t buttons;
    uint8_t left_trigger, right_trigger;
    int16_t thumb_lx, thumb_ly, thumb_rx, thumb_ry;
};

// One DirectInput joystick's state (the fields of the extended joystick state used).
struct JoystickState {
    int32_t x, y, z, rx, ry, rz;
    uint32_t pov[4];
    uint8_t buttons[128];
};

// Right-stick assignment of a joystick.
enum { JOY_RIGHT_NONE = -1, JOY_RIGHT_RXRY = 0, JOY_RIGHT_ZRZ = 1 };

struct InputRect {
    int left, top, right, bottom;
};

// Platform and neighbour services. Any entry may be null: that service is absent.
struct InputHost {
    uint32_t (*now_ms)(void);
    int (*key_down)(int virtual_key);
    // 1 and the slot's last state when a pad is connected.
    int (*xinput_read)(int slot, XInputPadState *state);
    // 1 and the state when joystick j was read; right_stick gets its assignment and
    // open_serial changes whenever the device was opened again.
    int (*joystick_read)(int j, JoystickState *state, int *right_stick, uint32_t *open_serial);
    // The pointer in main-window client coordinates, and on the screen.
    int (*cursor_client)(int *x, int *y);
    int (*cursor_screen)(int *x, int *y);
    // The window under the pointer is the main window or a Direct3D surface.
    int (*cursor_over_main_window)(void);
    int (*storyware_is_foreground)(void);
    int (*storyware_pen_state)(int *x, int *y, int *button1, int *button2);
    // The picture rectangle in client coordinates and the source picture size.
    void (*picture_rect)(InputRect *rect, int *w, int *h);
    // The game area of the main window (picture plus bars).
    void (*view_area)(InputRect *rect);
    int (*console_model)(void);
    int (*game_running)(void);
    int (*netplay_active)(void);
    void (*netplay_exchange_input)(uint16_t *player1, uint16_t *player2);
    void (*movie_frame_input)(void);
    // Take the port and slot kinds from the machine before a frame is filled, and
    // hand the filled pad words and analog pairs back (before the movie hook).
    void (*slots_in)(InputSlots *slots);
    void (*slots_out)(const InputSlots *slots);
    void (*log_line)(const char *text);
};
void input_set_host(const InputHost *host);
const InputHost *input_host(void);

extern int input_window_focused;
extern int input_turbo_enabled;
extern int input_first_press_seen;

// input_update (core/host.h) reads the devices once a frame into the machine's input_state.
uint16_t input_pad_word(int slot);
void input_slot_binding(int slot, PadBinding *out);
PadButtonMask input_device_mask(int device, int dead_zone);
int input_left_stick(int device, int *x, int *y);
// The device's mask read now rather than from the frame's snapshot, with the square
// rule for the left stick.
PadButtonMask input_device_mask_now(int device, int dead_zone);
int input_key_held(int virtual_key, int accepted);
// Keys and device inputs count now (focus, background input or the Storyware window).
int input_accepted(void);
int input_pointer_to_picture(int *x, int *y);
int input_cursor_in_main_window(int *x, int *y);
int input_mouse_button_over_picture(int virtual_key);
// The slot of the second plain Control Pad (1 or 4) when the ports hold exactly two, else -1.
int input_second_pad_index(void);
void input_set_window_focus(int focused);
int input_toggle_turbo(void);
int input_light_gun_present(void);
int input_gun_cursor_over_picture(void);
int input_fast_forward_latched(void);
int input_rewind_latched(void);
void input_toggle_fast_forward(void);
void input_toggle_rewind(void);
void input_clear_speed_toggles(void);
void storyware_pad_buttons(int device, PadButtonMask *previous_page, PadButtonMask *next_page, PadButtonMask *pen,
                           PadButtonMask *pen2);

// Dead zone of a slot in stick units (0-32767).
int input_slot_dead_zone(int slot);
// Direction bits of a left stick for the stick_shape setting.
uint32_t input_stick_directions(int x, int y, int dead_zone, int shape);
// Direction bits of a DirectInput hat value (0x1 up, 0x2 down, 0x4 left, 0x8 right).
uint32_t input_hat_directions(uint32_t pov);

// Pico pen position (for tests and the Storyware window).
void input_pico_pen(double *x, double *y);
// Back to the state of program start (frame counter, pen, mouse, toggles).
void input_frame_reset(void);
