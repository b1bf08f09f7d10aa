/*
 * Turns keyboard, mouse and controller state into the button words and analog values of the input
 * slots, once per frame. input_update drives it: it takes the slots from the host, snapshots the
 * controllers and the picture rectangle, lets each slot compute its values by device kind, and
 * hands the slots back. The outside world is reached through the InputHost callbacks, which are
 * each tested before use because a host may leave them out. Pad words are cached during an update,
 * so several readers of a slot see the same word. Snapshot, resting values, pointer history and
 * turbo counter are plain statics without a lock.
 */
#include "input_frame.h"
#include "input_combos.h"
#include "input_devices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

InputSettings input_settings = {};

int input_window_focused = 1;
int input_turbo_enabled = 1;
int input_first_press_seen = 0;

static const InputHost *input_host_table = nullptr;
// An empty table stands in when no host is set, so input_host does not return null and callers
// test only its members.
static const InputHost input_no_host = {};

// The table is kept by pointer, not copied, so it must outlive its use here.
void input_set_host(const InputHost *host) { input_host_table = host; }
const InputHost *input_host(void) { return input_host_table ? input_host_table : &input_no_host; }

// This frame's device snapshot.
static XInputPadState snap_xinput[INPUT_XINPUT_SLOTS];
static int snap_xinput_valid[INPUT_XINPUT_SLOTS];
static JoystickState snap_joy[INPUT_MAX_JOYSTICKS];
static int snap_joy_valid[INPUT_MAX_JOYSTICKS];
// Not cleared with the rest of the snapshot, so read an entry only when snap_joy_valid is set for
// that joystick.
static int snap_joy_right[INPUT_MAX_JOYSTICKS];

// Resting values of each joystick, taken at its first read after opening.
struct JoystickRest {
    // The host's number for this opening of the joystick; a different one makes take_rest measure
    // again.
    uint32_t serial;
    int taken;
    int32_t axes[4];  // Z, Rx, Ry, Rz
    int32_t right_x, right_y;
};
static JoystickRest joy_rest[INPUT_MAX_JOYSTICKS];

// Paces the turbo buttons.
static uint32_t frame_counter = 0;
static uint32_t ctrl_alt_tick = 0;
// A separate flag, because a tick of 0 is a valid time and cannot mean "not seen".
static int ctrl_alt_seen = 0;

// Picture geometry of this frame.
static InputRect frame_rect;
static int frame_w = 0, frame_h = 0;

struct MouseSlot {
    // valid is 0 when there is no earlier position to measure from. rem_x and rem_y carry the
    // hundredths of a step that scaling left over.
    int x, y, valid, rem_x, rem_y;
};
static MouseSlot mouse_slots[INPUT_SLOTS];

struct PicoPen {
    // Fractions are kept because the stick moves the pen by less than one unit at a time.
    double x, y;
    int placed, on_page;
    int screen_x, screen_y, screen_valid;
};
// Starts near the middle of the range 60 to 380 by 508 to 759 that update_pico enforces.
static PicoPen pico_pen = {220.0, 633.0, 0, 0, 0, 0, 0};

static uint32_t gun_diag_counter = 0;
static int previous_first_press = 0;
static int fast_forward_latched = 0, rewind_latched = 0;

// Pad words of this frame, computed once per slot so combos run once a frame.
static uint16_t frame_pad_words[INPUT_SLOTS];
static int frame_pad_done[INPUT_SLOTS];
// Set while input_update walks the slots. It tells the helpers that the cached words and the
// picture geometry belong to this frame.
static int in_update = 0;

enum { VK_LBUTTON_ = 1, VK_RBUTTON_ = 2, VK_MBUTTON_ = 4, VK_CONTROL_ = 17, VK_MENU_ = 18 };

static int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

static uint32_t host_now(void)
{
    const InputHost *h = input_host();
    return h->now_ms ? h->now_ms() : 0;
}

static int host_key(int vk)
{
    const InputHost *h = input_host();
    return h->key_down && vk > 0 && vk < 256 ? (h->key_down(vk) != 0) : 0;
}

static void input_log(const char *text)
{
    const InputHost *h = input_host();
    if (h->log_line) h->log_line(text);
}

// Returns the state kept here to its starting values. Settings, the host table, the slots and the
// combo definitions are left alone.
void input_frame_reset(void)
{
    frame_counter = 0;
    ctrl_alt_seen = 0;
    ctrl_alt_tick = 0;
    std::memset(mouse_slots, 0, sizeof mouse_slots);
    pico_pen = PicoPen{220.0, 633.0, 0, 0, 0, 0, 0};
    gun_diag_counter = 0;
    previous_first_press = 0;
    input_first_press_seen = 0;
    fast_forward_latched = rewind_latched = 0;
    input_window_focused = 1;
    input_turbo_enabled = 1;
    std::memset(joy_rest, 0, sizeof joy_rest);
    std::memset(snap_xinput_valid, 0, sizeof snap_xinput_valid);
    std::memset(snap_joy_valid, 0, sizeof snap_joy_valid);
    input_reset_combos();
}

// Without focus, input still counts if the background setting is on or the storyware window is in
// front.
int input_accepted(void)
{
    if (input_window_focused || input_settings.background_input) return 1;
    const InputHost *h = input_host();
    return h->storyware_is_foreground && h->storyware_is_foreground();
}

int input_key_held(int vk, int accepted)
{
    if (vk == 0 || !accepted) return 0;
    // Ctrl and Alt, also their left and right codes 162 to 165, skip the shortcut test below;
    // otherwise they would block themselves and could not be bound.
    if (vk == 17 || vk == 18 || (vk >= 162 && vk <= 165)) return host_key(vk);
    uint32_t now = host_now();
    if (host_key(VK_CONTROL_) || host_key(VK_MENU_)) {
        // Shortcuts made with Ctrl or Alt never reach the game's buttons.
        ctrl_alt_tick = now;
        ctrl_alt_seen = 1;
        return 0;
    }
    // Other keys stay blocked for a second after Ctrl or Alt was last seen, so the rest of a
    // shortcut does not reach the game. Last seen at 5000, a key at 5400 is still ignored and one
    // at 6000 counts.
    if (ctrl_alt_seen && (uint32_t)(now - ctrl_alt_tick) < 1000) return 0;
    return host_key(vk);
}

static void take_rest(int j, const JoystickState &st, int right, uint32_t serial);

// Reads the controllers once, so that all slots of a frame work from the same state. When input is
// not accepted the snapshot stays empty and pads read as released.
static void input_snapshot_devices(void)
{
    std::memset(snap_xinput, 0, sizeof snap_xinput);
    std::memset(snap_xinput_valid, 0, sizeof snap_xinput_valid);
    std::memset(snap_joy, 0, sizeof snap_joy);
    std::memset(snap_joy_valid, 0, sizeof snap_joy_valid);
    if (!input_accepted()) return;
    const InputHost *h = input_host();
    // A failed read is wiped again, as the callback may have written part of the state.
    for (int s = 0; s < INPUT_XINPUT_SLOTS; s++)
        if (h->xinput_read && h->xinput_read(s, &snap_xinput[s])) snap_xinput_valid[s] = 1;
        else std::memset(&snap_xinput[s], 0, sizeof snap_xinput[s]);
    if (!h->joystick_read) return;
    // Only joysticks bound to one of the two players are read, and one shared by both is read
    // once.
    for (int p = 0; p < 2; p++) {
        int dev = input_settings.players[p].device_index;
        if (dev < 4 || dev > 11) continue;
        int j = dev - 4;
        if (snap_joy_valid[j]) continue;
        int right = JOY_RIGHT_NONE;
        uint32_t serial = 0;
        if (h->joystick_read(j, &snap_joy[j], &right, &serial)) {
            snap_joy_valid[j] = 1;
            snap_joy_right[j] = right;
            take_rest(j, snap_joy[j], right, serial);
        } else {
            std::memset(&snap_joy[j], 0, sizeof snap_joy[j]);
        }
    }
}

// Maps a percentage to the stick range of 0 to 32767: 30 percent gives 9830.
static int player_dead_zone(int percent) { return clampi(percent, 0, 100) * 32767 / 100; }

int input_slot_dead_zone(int slot)
{
    if (slot == 0) return player_dead_zone(input_settings.deadzone_p1);
    if (slot == 1) return player_dead_zone(input_settings.deadzone_p2);
    // Slot 4 belongs to player 2 when it holds a plain pad and slot 1 is empty. input_slot_binding
    // makes the same test, and the two must stay in step.
    if (slot == 4 && input_slots.kind[4] <= 2 && input_slots.kind[1] == INPUT_KIND_NONE)
        return player_dead_zone(input_settings.deadzone_p2);
    // The other slots have no setting of their own and use 30 percent.
    return 9830;
}

// Returns up, down, left and right as bits 0 to 3, with y positive upwards. The square rule tests
// each axis alone, so the corners of its dead zone reach further out than the sides.
uint32_t input_stick_directions(int x, int y, int d, int shape)
{
    uint32_t bits = 0;
    if (shape <= 0) {
        if (y > d) bits |= 0x1;
        else if (y < -d) bits |= 0x2;
        if (x < -d) bits |= 0x4;
        else if (x > d) bits |= 0x8;
        return bits;
    }
    // The share, in 1024ths, of the larger axis that the smaller one must pass to give a diagonal.
    // At x 20000 and y 10000, 424 gives right and up, since 10240000 is more than 8480000; 717
    // gives right alone, since it is less than 14340000.
    int64_t h = shape == 1 ? 717 : (shape == 3 ? 218 : 424);
    // With both axes at -32768 the squares add up to 2^31, one more than an int holds.
    int64_t xx = x, yy = y, dd = d;
    if (xx * xx + yy * yy <= dd * dd) return 0;
    int64_t ax = std::llabs(xx), ay = std::llabs(yy);
    if (ax * 1024 > ay * h) bits |= x < 0 ? 0x4 : 0x8;
    if (ay * 1024 > ax * h) bits |= y > 0 ? 0x1 : 0x2;
    return bits;
}

uint32_t input_hat_directions(uint32_t pov)
{
    // DirectInput reports a centred hat with the low word 0xFFFF.
    if ((pov & 0xFFFF) == 0xFFFF) return 0;
    uint32_t a = pov / 100;
    uint32_t bits = 0;
    // The angle is in hundredths of a degree, and the limits overlap on purpose: 4500 gives 45,
    // which meets both the first and the second test and so means up and right.
    if (a <= 45 || a >= 315) bits |= 0x1;
    if (a >= 45 && a <= 135) bits |= 0x8;
    if (a >= 135 && a <= 225) bits |= 0x2;
    if (a >= 225 && a <= 315) bits |= 0x4;
    return bits;
}

// Reads this frame's snapshot and returns 0 with both values at 0 when the device has none.
int input_left_stick(int device, int *x, int *y)
{
    int sx = 0, sy = 0, ok = 0;
    if (device >= 0 && device <= 3 && snap_xinput_valid[device]) {
        sx = snap_xinput[device].thumb_lx;
        sy = snap_xinput[device].thumb_ly;
        ok = 1;
    } else if (device >= 4 && device <= 11 && snap_joy_valid[device - 4]) {
        sx = clampi(snap_joy[device - 4].x, -32768, 32767);
        // Joystick y grows downwards, so it is negated to match XInput. Clamping at -32767 keeps
        // the negated value within 32767.
        sy = -clampi(snap_joy[device - 4].y, -32767, 32767);
        ok = 1;
    }
    if (x) *x = sx;
    if (y) *y = sy;
    return ok;
}

// The same conversion for a state passed in, so that input_device_mask_now works without the
// snapshot. One of the two pointers is expected to be set.
static int left_stick_of(const XInputPadState *xs, const JoystickState *js, int *x, int *y)
{
    if (xs) {
        *x = xs->thumb_lx;
        *y = xs->thumb_ly;
        return 1;
    }
    if (js) {
        *x = clampi(js->x, -32768, 32767);
        *y = -clampi(js->y, -32767, 32767);
        return 1;
    }
    return 0;
}

// Mask of one device's state: d is the dead zone of the sticks, shape the left
// stick's shape (0 the square rule).
static PadButtonMask mask_from_state(const XInputPadState *xs, const JoystickState *js, int j, int right, int d,
                                     int shape)
{
    PadButtonMask m = 0;
    int lx, ly;
    if (xs) {
        m = xs->buttons;
        // Triggers are analog and count as pressed above 30. Their bits 16 and 17 lie just above
        // the 16-bit button word.
        if (xs->left_trigger > 30) m |= 0x10000;
        if (xs->right_trigger > 30) m |= 0x20000;
        if (xs->thumb_ry > d) m |= 0x40000;
        else if (xs->thumb_ry < -d) m |= 0x80000;
        if (xs->thumb_rx < -d) m |= 0x100000;
        else if (xs->thumb_rx > d) m |= 0x200000;
        left_stick_of(xs, nullptr, &lx, &ly);
        // The left stick shares bits 0 to 3 with the D-pad, so a binding to one answers to both.
        return m | input_stick_directions(lx, ly, d, shape);
    }
    const JoystickState &s = *js;
    for (int b = 0; b < 24; b++)
        if (s.buttons[b] & 0x80) m |= (PadButtonMask)1 << b;
    m |= (PadButtonMask)input_hat_directions(s.pov[0]) << 24;
    // Both paths to this point call take_rest after reading the joystick, so the resting values
    // are set by now.
    const JoystickRest &r = joy_rest[j];
    if (right == JOY_RIGHT_RXRY || right == JOY_RIGHT_ZRZ) {
        int64_t rx = (int64_t)(right == JOY_RIGHT_ZRZ ? s.z : s.rx) - r.right_x;
        int64_t ry = (int64_t)(right == JOY_RIGHT_ZRZ ? s.rz : s.ry) - r.right_y;
        // Joystick axes grow downwards, so a positive value sets the down bit here, the reverse of
        // the XInput branch.
        if (ry > d) m |= 0x20000000;
        else if (ry < -d) m |= 0x10000000;
        if (rx < -d) m |= 0x40000000;
        else if (rx > d) m |= 0x80000000ull;
    }
    const int32_t axes[4] = {s.z, s.rx, s.ry, s.rz};
    for (int k = 0; k < 4; k++) {
        // Axes that form the right stick are left out, or one push would set two inputs at once.
        if (right == JOY_RIGHT_ZRZ && (k == 0 || k == 3)) continue;
        if (right == JOY_RIGHT_RXRY && (k == 1 || k == 2)) continue;
        // Measured from rest, because a trigger may rest at one end of its axis: resting at -32768
        // and pressed to 0 it has moved 32768, more than 0x4000, and sets its plus bit.
        int64_t delta = (int64_t)axes[k] - r.axes[k];
        if (delta > 0x4000) m |= (PadButtonMask)1 << (33 + 2 * k);
        else if (delta < -0x4000) m |= (PadButtonMask)1 << (32 + 2 * k);
    }
    left_stick_of(nullptr, js, &lx, &ly);
    // The left stick shares bits 24 to 27 with the hat.
    return m | (PadButtonMask)input_stick_directions(lx, ly, d, shape) << 24;
}

// Works from the snapshot, so it gives 0 for a keyboard, for a device that was not read and while
// input is not accepted.
PadButtonMask input_device_mask(int device, int d)
{
    if (device >= 0 && device <= 3)
        return snap_xinput_valid[device]
                   ? mask_from_state(&snap_xinput[device], nullptr, 0, 0, d, input_settings.stick_shape)
                   : 0;
    if (device < 4 || device > 11 || !snap_joy_valid[device - 4]) return 0;
    int j = device - 4;
    return mask_from_state(nullptr, &snap_joy[j], j, snap_joy_right[j], d, input_settings.stick_shape);
}

static void take_rest(int j, const JoystickState &st, int right, uint32_t serial)
{
    // Measures once per serial. Whatever position the axes have at that first read becomes their
    // zero point.
    if (joy_rest[j].taken && joy_rest[j].serial == serial) return;
    JoystickRest &r = joy_rest[j];
    r.serial = serial;
    r.taken = 1;
    r.axes[0] = st.z;
    r.axes[1] = st.rx;
    r.axes[2] = st.ry;
    r.axes[3] = st.rz;
    r.right_x = right == JOY_RIGHT_ZRZ ? st.z : st.rx;
    r.right_y = right == JOY_RIGHT_ZRZ ? st.rz : st.ry;
}

// Reads the device at once instead of using the snapshot, so it works between frames and does not
// ask input_accepted. The left stick follows the square rule here, whatever the shape setting.
PadButtonMask input_device_mask_now(int device, int d)
{
    const InputHost *h = input_host();
    if (device >= 0 && device <= 3) {
        XInputPadState xs;
        if (!h->xinput_read || !h->xinput_read(device, &xs)) return 0;
        return mask_from_state(&xs, nullptr, 0, 0, d, 0);
    }
    if (device < 4 || device > 11 || !h->joystick_read) return 0;
    int j = device - 4, right = JOY_RIGHT_NONE;
    uint32_t serial = 0;
    JoystickState js;
    std::memset(&js, 0, sizeof js);
    if (!h->joystick_read(j, &js, &right, &serial)) return 0;
    take_rest(j, js, right, serial);
    return mask_from_state(nullptr, &js, j, right, d, 0);
}

// Slots 0 and 1 use the two players' own bindings, and slot 4 can take over player 2's. The rest
// borrow player 1's button layout on a device fixed by slot number.
void input_slot_binding(int slot, PadBinding *out)
{
    const PadBinding &p1 = input_settings.players[0];
    if (slot == 0) {
        *out = p1;
        return;
    }
    if (slot == 1) {
        *out = input_settings.players[1];
        return;
    }
    int device;
    if (slot == 4) {
        if (input_slots.kind[4] <= 2 && input_slots.kind[1] == INPUT_KIND_NONE) {
            *out = input_settings.players[1];
            return;
        }
        // With the keyboard as its device and the keys cleared below, this slot reads as no input.
        device = INPUT_DEVICE_KEYBOARD;
    } else {
        // Entries 0, 1 and 4 are placeholders, as those slots are handled above. Slots 2 and 6
        // share device 2, and slots 3 and 7 share device 3.
        static const int extra_device[INPUT_SLOTS] = {0, 0, 2, 3, 0, 1, 2, 3};
        device = slot >= 0 && slot < INPUT_SLOTS ? extra_device[slot] : INPUT_DEVICE_KEYBOARD;
    }
    // Player 1's button layout on another pad.
    *out = p1;
    // Without this, player 1's keys would press the same buttons on each extra pad.
    std::memset(out->keys, 0, sizeof out->keys);
    std::memset(out->keys2, 0, sizeof out->keys2);
    out->turbo_mask = 0;
    out->device_index = device;
}

// A row is pressed when either of its keys is held or either button mask shares a bit with the
// device mask.
static int binding_row_pressed(const PadBinding &b, int row, PadButtonMask m, int accepted)
{
    return input_key_held(b.keys[row], accepted) || input_key_held(b.keys2[row], accepted) ||
           (b.buttons[row] && (b.buttons[row] & m)) || (b.buttons2[row] && (b.buttons2[row] & m));
}

// Builds a slot's word from its binding in a fixed order: buttons with turbo, then directions,
// then combos for slot 0.
static uint16_t input_compute_pad_word(int slot)
{
    PadBinding b;
    input_slot_binding(slot, &b);
    int d = input_slot_dead_zone(slot);
    PadButtonMask m = input_device_mask(b.device_index, d);
    int accepted = input_accepted();

    static const struct {
        int row;
        uint16_t bit;
        uint32_t turbo;
    } buttons[] = {
        {ROW_A, PAD_A, 0x10}, {ROW_B, PAD_B, 0x20},  {ROW_C, PAD_C, 0x40},  {ROW_START, PAD_START, 0},
        {ROW_X, PAD_X, 0x80}, {ROW_Y, PAD_Y, 0x100}, {ROW_Z, PAD_Z, 0x200}, {ROW_MODE, PAD_MODE, 0},
    };
    int turbo_off = 0;
    if (b.turbo_mask && input_turbo_enabled) {
        static const int periods[5] = {8, 6, 4, 8, 2}, multipliers[5] = {1, 1, 1, 3, 1};
        int s = input_settings.turbo_speed;
        int p = s >= 0 && s <= 4 ? periods[s] : 4;
        int k = s >= 0 && s <= 4 ? multipliers[s] : 1;
        // Turbo buttons are let through in the first half of each period. Speed 2 has period 4:
        // two frames on, two off. Speed 3 steps by 3 through a period of 8, giving 0, 3, 6, 1, 4,
        // 7, 2, 5, of which the values below 4 are on; that makes three presses in 8 frames.
        turbo_off = (frame_counter * (uint32_t)k) % (uint32_t)p >= (uint32_t)(p / 2);
    }
    uint16_t word = 0;
    for (const auto &bt : buttons) {
        if (!binding_row_pressed(b, bt.row, m, accepted)) continue;
        // Start and Mode have turbo bit 0, so this test cannot hold them back.
        if (turbo_off && (b.turbo_mask & bt.turbo)) continue;
        word |= bt.bit;
    }
    int up = binding_row_pressed(b, ROW_UP, m, accepted);
    int left = binding_row_pressed(b, ROW_LEFT, m, accepted);
    if (up) word |= PAD_UP;
    if (left) word |= PAD_LEFT;
    // Unless opposing directions are allowed, up wins over down and left over right.
    if ((input_settings.allow_opposing || !up) && binding_row_pressed(b, ROW_DOWN, m, accepted)) word |= PAD_DOWN;
    if ((input_settings.allow_opposing || !left) && binding_row_pressed(b, ROW_RIGHT, m, accepted)) word |= PAD_RIGHT;
    // Combos receive the finished word and add to it, so their buttons pass neither the turbo nor
    // the opposing-direction test.
    if (slot == 0) word |= input_run_combos(word, accepted);
    return word;
}

// During an update the first request computes the word and later ones reuse it. Outside an update
// each call computes it again, and for slot 0 that also moves the combos on.
uint16_t input_pad_word(int slot)
{
    if (slot < 0 || slot >= INPUT_SLOTS) return 0;
    if (!in_update) return input_compute_pad_word(slot);
    if (!frame_pad_done[slot]) {
        frame_pad_words[slot] = input_compute_pad_word(slot);
        frame_pad_done[slot] = 1;
    }
    return frame_pad_words[slot];
}

// The zeroed rectangle remains when the host gives no picture, and the pointer functions then
// report no position.
static void input_fetch_picture(void)
{
    const InputHost *h = input_host();
    frame_rect = InputRect{0, 0, 0, 0};
    frame_w = frame_h = 0;
    if (h->picture_rect) h->picture_rect(&frame_rect, &frame_w, &frame_h);
}

static int rect_empty(const InputRect &r) { return r.right <= r.left || r.bottom <= r.top; }

static int point_in(const InputRect &r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// On a result of 0 the outputs are left unwritten.
int input_cursor_in_main_window(int *x, int *y)
{
    const InputHost *h = input_host();
    if (!h->cursor_over_main_window || !h->cursor_over_main_window()) return 0;
    int cx, cy;
    if (!h->cursor_client || !h->cursor_client(&cx, &cy)) return 0;
    if (x) *x = cx;
    if (y) *y = cy;
    return 1;
}

// Scales the pointer from window to picture pixels. With the picture from 100 to 740 and 320
// pixels wide, a pointer at 420 gives 320 * 320 / 640 = 160. A pointer outside the picture still
// succeeds and is moved to the nearest edge.
int input_pointer_to_picture(int *x, int *y)
{
    if (!input_window_focused) return 0;
    if (!in_update) input_fetch_picture();
    const InputHost *h = input_host();
    int cx, cy;
    // A result of 1 therefore implies a picture size above 0, which callers rely on when they
    // divide by frame_w and frame_h.
    if (rect_empty(frame_rect) || frame_w <= 0 || frame_h <= 0) return 0;
    if (!h->cursor_client || !h->cursor_client(&cx, &cy)) return 0;
    int64_t px = (int64_t)(cx - frame_rect.left) * frame_w / (frame_rect.right - frame_rect.left);
    int64_t py = (int64_t)(cy - frame_rect.top) * frame_h / (frame_rect.bottom - frame_rect.top);
    if (x) *x = (int)(px < 0 ? 0 : (px > frame_w - 1 ? frame_w - 1 : px));
    if (y) *y = (int)(py < 0 ? 0 : (py > frame_h - 1 ? frame_h - 1 : py));
    return 1;
}

// Stricter than input_pointer_to_picture: the pointer must be over the main window and inside the
// picture rectangle.
static int pointer_over_picture_rect(void)
{
    int cx, cy;
    if (!input_window_focused || !input_cursor_in_main_window(&cx, &cy)) return 0;
    if (!in_update) input_fetch_picture();
    return !rect_empty(frame_rect) && point_in(frame_rect, cx, cy);
}

int input_mouse_button_over_picture(int vk) { return pointer_over_picture_rect() && host_key(vk); }

// The pointer is over the game area: the picture or the bars around it.
static int pointer_over_game_area(void)
{
    int cx, cy;
    if (!input_window_focused || !input_cursor_in_main_window(&cx, &cy)) return 0;
    // Relies on the rectangle input_update fetched, since the callers run inside the update.
    if (!rect_empty(frame_rect) && point_in(frame_rect, cx, cy)) return 1;
    const InputHost *h = input_host();
    InputRect view = {0, 0, 0, 0};
    if (h->view_area) h->view_area(&view);
    return !rect_empty(view) && point_in(view, cx, cy);
}

static int16_t clamp_analog(int v) { return (int16_t)clampi(v, -32768, 32767); }

// Looks only at the Start keys, not at pad buttons. Slots whose keys input_slot_binding clears
// report 0.
static int start_key_held(int slot, int accepted)
{
    PadBinding b;
    input_slot_binding(slot, &b);
    return input_key_held(b.keys[ROW_START], accepted) || input_key_held(b.keys2[ROW_START], accepted);
}

static void update_mouse(int slot, int accepted)
{
    MouseSlot &ms = mouse_slots[slot];
    int x, y;
    if (!input_pointer_to_picture(&x, &y)) {
        // Forgetting the position makes the first frame after the pointer returns report no
        // movement instead of a jump.
        ms.valid = 0;
        input_slots.analog[slot][0] = input_slots.analog[slot][1] = 0;
        return;
    }
    int dx = ms.valid ? x - ms.x : 0, dy = ms.valid ? y - ms.y : 0;
    ms.x = x;
    ms.y = y;
    ms.valid = 1;
    static const int factors[5] = {50, 75, 100, 150, 200};
    int s = input_settings.mouse_sensitivity;
    int factor = s >= 0 && s <= 4 ? factors[s] : 100;
    // The remainder is carried so that slow movement is not lost. At 50 percent, a step of 1 gives
    // 50 and moves 0; the next gives 50 + 50 = 100 and moves 1. The sign of the remainder follows
    // the movement, so this holds in both directions.
    if (factor != 100) {
        int tx = dx * factor + ms.rem_x, ty = dy * factor + ms.rem_y;
        dx = tx / 100;
        dy = ty / 100;
        ms.rem_x = tx % 100;
        ms.rem_y = ty % 100;
    }
    input_slots.analog[slot][0] = clamp_analog(dx);
    // Picture y grows downwards, so movement is reported positive upwards unless the setting
    // inverts it.
    input_slots.analog[slot][1] = clamp_analog(input_settings.invert_mouse ? dy : -dy);
    uint16_t w = 0;
    if (input_mouse_button_over_picture(VK_LBUTTON_)) w |= 0x10;
    if (input_mouse_button_over_picture(VK_RBUTTON_)) w |= 0x20;
    if (input_mouse_button_over_picture(VK_MBUTTON_)) w |= 0x40;
    if (start_key_held(slot, accepted)) w |= 0x80;
    input_slots.pad[slot] = w;
}

static void update_light_gun(int slot, int accepted)
{
    const InputHost *h = input_host();
    // Until the first press, writes one line per 120 calls and stops after 7200 calls, at most 60
    // lines. The counter is shared by all light gun slots.
    if (!input_first_press_seen && gun_diag_counter < 7200) {
        if (gun_diag_counter % 120 == 0) {
            char line[160];
            int cx, cy;
            int over_window = input_cursor_in_main_window(&cx, &cy);
            int over_picture = over_window && !rect_empty(frame_rect) && point_in(frame_rect, cx, cy);
            std::snprintf(
                line, sizeof line,
                "Light gun (slot %d): window has the focus %d, pointer over the picture %d, over the game area %d",
                slot, input_window_focused, over_picture, pointer_over_game_area());
            input_log(line);
        }
        gun_diag_counter++;
    }
    int x, y;
    // Without a usable pointer the aim keeps its last value, and the buttons stay at the 0 set by
    // input_update.
    if (!input_pointer_to_picture(&x, &y)) return;
    int over_picture = pointer_over_picture_rect();
    int over_area = pointer_over_game_area();
    int ax = x, ay = y;
    if (over_picture) {
        int model = h->console_model ? h->console_model() : 0;
        if (model == 0x20 || model == 0x21) {
            ax += 13;
            ay += 1;
        }
        // A setting of 6 means no shift, as 2 * 6 - 12 is 0; each step moves the aim by 2 pixels.
        // The clamp keeps the corrected aim inside the picture.
        ax += 2 * input_settings.gun_offset_x2 - 12;
        ay += 2 * input_settings.gun_offset_y2 - 12;
        ax = clampi(ax, 0, frame_w - 1);
        ay = clampi(ay, 0, frame_h - 1);
    } else if (over_area) {
        ax = ay = 1024;  // in the bars: aimed off screen, still able to fire
    }
    input_slots.analog[slot][0] = clamp_analog(ax);
    input_slots.analog[slot][1] = clamp_analog(ay);

    uint16_t w = 0;
    // With this device the two guns split the controls: slot 4 takes the mouse buttons and player
    // 1's Start, and slot 5 takes A and Start from pad slot 1.
    if (input_slots.port_kind[1] == INPUT_PORT_JUSTIFIER && (slot == 4 || slot == 5)) {
        if (slot == 4) {
            if (over_area && host_key(VK_LBUTTON_)) w |= 0x40;
            if (over_area && host_key(VK_RBUTTON_)) w |= 0x80;
            // This read goes through the frame's cache, so player 1's combos do not run a second
            // time.
            w |= input_pad_word(0) & PAD_START;
        } else {
            w |= input_pad_word(1) & (PAD_A | PAD_START);
        }
    } else {
        if (over_area && host_key(VK_LBUTTON_)) w |= 0x40;
        if (over_area && host_key(VK_RBUTTON_)) w |= 0x10;
        if (over_area && host_key(VK_MBUTTON_)) w |= 0x20;
        if (start_key_held(slot, accepted)) w |= 0x80;
    }
    input_slots.pad[slot] = w;
}

// Combines three ways of moving one pen: the storyware window, the pointer over the picture and
// the right stick. The position is kept between frames so that they can take turns.
static void update_pico(int slot)
{
    const InputHost *h = input_host();
    uint16_t p = input_pad_word(slot);
    uint16_t w = p & 0xF;
    if (p & (PAD_A | PAD_B | PAD_C)) w |= 0x10;
    if (p & PAD_START) w |= 0x80;

    int have = 0;
    double nx = 0, ny = 0;
    int sx, sy, b1, b2;
    // The storyware window comes first; the picture is asked only when that window reports no pen.
    if (h->storyware_pen_state && h->storyware_pen_state(&sx, &sy, &b1, &b2)) {
        nx = sx;
        ny = sy;
        if (b1) w |= 0x80;
        if (b2) w |= 0x10;
        pico_pen.on_page = 1;
        have = 1;
    } else {
        int px, py;
        if (input_pointer_to_picture(&px, &py)) {
            // Maps the picture to the pen's range. In a picture of 320 by 224, the point 160, 112
            // becomes 160 + 60 = 220 and 126 + 508 = 634.
            nx = (double)(px * 321 / frame_w + 60);
            ny = (double)(py * 252 / frame_h + 508);
            if (input_mouse_button_over_picture(VK_LBUTTON_)) w |= 0x80;
            if (input_mouse_button_over_picture(VK_RBUTTON_)) w |= 0x10;
            pico_pen.on_page = 0;
            have = 1;
        }
    }
    int scx = 0, scy = 0;
    int screen_ok = h->cursor_screen && h->cursor_screen(&scx, &scy);
    int moved = !pico_pen.screen_valid || !screen_ok || scx != pico_pen.screen_x || scy != pico_pen.screen_y;
    // The pointer sets the pen only after it has moved, or the first time. Otherwise a mouse lying
    // still would undo the steering of the stick in each frame.
    if (have && (!pico_pen.placed || moved)) {
        pico_pen.x = nx;
        pico_pen.y = ny;
        pico_pen.placed = 1;
    }
    pico_pen.screen_valid = screen_ok;
    pico_pen.screen_x = scx;
    pico_pen.screen_y = scy;

    // The right stick steers the pen, faster the further it is pushed.
    PadBinding b;
    input_slot_binding(slot, &b);
    // Keeps the dead zone at 6000 or more: 18 percent would give only 5898.
    int dz = input_settings.deadzone_p1 < 19 ? 6000 : player_dead_zone(input_settings.deadzone_p1);
    int rx = 0, ry = 0, have_stick = 0;
    if (b.device_index >= 0 && b.device_index <= 3 && snap_xinput_valid[b.device_index]) {
        rx = snap_xinput[b.device_index].thumb_rx;
        ry = snap_xinput[b.device_index].thumb_ry;
        have_stick = 1;
    } else if (b.device_index >= 4 && b.device_index <= 11 && snap_joy_valid[b.device_index - 4]) {
        int j = b.device_index - 4;
        int right = snap_joy_right[j];
        if (right != JOY_RIGHT_NONE) {
            const JoystickState &s = snap_joy[j];
            rx = clampi((right == JOY_RIGHT_ZRZ ? s.z : s.rx) - joy_rest[j].right_x, -32767, 32767);
            ry = -clampi((right == JOY_RIGHT_ZRZ ? s.rz : s.ry) - joy_rest[j].right_y, -32767, 32767);
            have_stick = 1;
        }
    }
    // A dead zone of 100 percent would make the divisor 32767 - dz zero.
    if (have_stick && dz < 32767) {
        // Speed grows with the square of the push beyond the dead zone, up to 5 units a frame.
        // Half of that way gives 5 * 0.25 = 1.25.
        auto step = [dz](int v) {
            int a = std::abs(v);
            if (a <= dz) return 0.0;
            double t = (double)(a - dz) / (double)(32767 - dz);
            double s = t > 1.0 ? 5.0 : 5.0 * t * t;
            return v < 0 ? -s : s;
        };
        pico_pen.x += step(rx);
        // Subtracted because stick up is positive while pen y grows downwards. The vertical speed
        // reaches at most 3.9.
        pico_pen.y -= step(ry) * 0.78;
    }
    PadButtonMask prev, next, pen, pen2;
    storyware_pad_buttons(b.device_index, &prev, &next, &pen, &pen2);
    PadButtonMask m = input_device_mask(b.device_index, input_slot_dead_zone(slot));
    // The device's own pen buttons count even when no row of the binding uses them.
    if ((pen & m) || (pen2 & m)) w |= 0x80;

    // Limits come last, after pointer and stick have both moved the pen.
    if (pico_pen.x < 60) pico_pen.x = 60;
    if (pico_pen.x > 380) pico_pen.x = 380;
    if (pico_pen.y < 508) pico_pen.y = 508;
    if (pico_pen.y > 759) pico_pen.y = 759;
    input_slots.analog[slot][0] = (int16_t)pico_pen.x;
    // The storyware page lies directly below the picture range: adding 252 turns 508 to 759 into
    // 760 to 1011.
    input_slots.analog[slot][1] = (int16_t)((int)pico_pen.y + (pico_pen.on_page ? 252 : 0));
    input_slots.pad[slot] = w;
}

static void update_xe1ap(int slot)
{
    uint16_t p = input_pad_word(slot);
    uint16_t w = 0;
    if (p & PAD_A) w |= 0x200;
    if (p & PAD_B) w |= 0x100;
    if (p & PAD_C) w |= 0x20;
    if (p & PAD_X) w |= 0x10;
    if (p & PAD_START) w |= 0x800;
    if (p & PAD_MODE) w |= 0x400;
    PadBinding b;
    input_slot_binding(slot, &b);
    int d = input_slot_dead_zone(slot);
    int x, y, ax, ay;
    if (input_left_stick(b.device_index, &x, &y)) {
        // Brings the stick to 0 to 255 with 128 in the middle: 32767 >> 8 is 127 and gives 255,
        // -32768 >> 8 is -128 and gives 0. On the y axis the lowest position gives 256, which the
        // clamp below brings back to 255.
        ax = std::abs(x) > d ? (x >> 8) + 128 : 128;
        ay = std::abs(y) > d ? 128 - (y >> 8) : 128;
    } else {
        // Without a stick, the direction buttons act as full deflection.
        ax = (p & PAD_LEFT) ? 0 : ((p & PAD_RIGHT) ? 255 : 128);
        ay = (p & PAD_UP) ? 0 : ((p & PAD_DOWN) ? 255 : 128);
    }
    input_slots.analog[slot][0] = (int16_t)clampi(ax, 0, 255);
    input_slots.analog[slot][1] = (int16_t)clampi(ay, 0, 255);
    // The throttle travels in the analog pair of the next slot. Slots are updated in ascending
    // order, so a device there that writes its own analog values would replace it.
    if (slot + 1 < INPUT_SLOTS) {
        int throttle = 128;
        if (b.device_index >= 0 && b.device_index <= 3 && snap_xinput_valid[b.device_index] &&
            (snap_xinput[b.device_index].buttons & 0x100))
            throttle = 0;
        input_slots.analog[slot + 1][0] = (int16_t)throttle;
        input_slots.analog[slot + 1][1] = 128;
    }
    input_slots.pad[slot] = w;
}

// input_update has set the slot's pad word to 0 before this call, so an empty slot reports no
// buttons.
static void update_slot(int slot, int accepted)
{
    uint8_t kind = input_slots.kind[slot];
    int x, y;
    switch (kind) {
    case INPUT_KIND_NONE: break;
    case INPUT_KIND_MOUSE: update_mouse(slot, accepted); break;
    case INPUT_KIND_LIGHT_GUN: update_light_gun(slot, accepted); break;
    case INPUT_KIND_PADDLE:
        // The last pixel of a 320 wide picture gives 319 * 256 / 320 = 255, so the value stays
        // within a byte. Without a pointer the earlier position remains.
        if (input_pointer_to_picture(&x, &y)) input_slots.analog[slot][0] = clamp_analog(x * 256 / frame_w);
        input_slots.pad[slot] = input_pad_word(slot) & 0xB0;
        break;
    case INPUT_KIND_SPORTS_PAD:
        if (input_pointer_to_picture(&x, &y)) {
            input_slots.analog[slot][0] = clamp_analog(x * 256 / frame_w);
            input_slots.analog[slot][1] = clamp_analog(y * 256 / frame_h);
        }
        input_slots.pad[slot] = input_pad_word(slot) & 0x30;
        break;
    case INPUT_KIND_GRAPHIC_BOARD: {
        if (input_pointer_to_picture(&x, &y)) {
            // Scaled by 255, so the highest value reached is 254.
            input_slots.analog[slot][0] = clamp_analog(x * 255 / frame_w);
            input_slots.analog[slot][1] = clamp_analog(y * 255 / frame_h);
        }
        uint16_t w = 0;
        if (input_mouse_button_over_picture(VK_LBUTTON_)) w |= 0x4;
        if (input_mouse_button_over_picture(VK_RBUTTON_)) w |= 0x1;
        if (input_mouse_button_over_picture(VK_MBUTTON_)) w |= 0x2;
        input_slots.pad[slot] = w;
        break;
    }
    case INPUT_KIND_PICO: update_pico(slot); break;
    case INPUT_KIND_TABLET:
        if (input_pointer_to_picture(&x, &y)) {
            input_slots.analog[slot][0] = clamp_analog(x * 250 / frame_w);
            input_slots.analog[slot][1] = clamp_analog(y * 250 / frame_h);
        }
        input_slots.pad[slot] = input_mouse_button_over_picture(VK_LBUTTON_) ? 0x10 : 0;
        break;
    case INPUT_KIND_XE1AP: update_xe1ap(slot); break;
    case INPUT_KIND_ACTIVATOR: {
        static const char keys[4] = {'G', 'H', 'J', 'K'};
        uint16_t w = 0;
        // The letters double as Windows key codes. G sets 0x1000 and K sets 0x8000.
        for (int i = 0; i < 4; i++)
            if (input_key_held(keys[i], accepted)) w |= (uint16_t)(0x1000 << i);
        input_slots.pad[slot] = w;
        break;
    }
    case INPUT_KIND_SMASH: {
        uint16_t w = 0;
        // 0x60 is the code of keypad 0, so i = 0 tests 0x69, keypad 9, for bit 0, and i = 8 tests
        // keypad 1 for bit 8.
        for (int i = 0; i < 9; i++)  // keypad 9 down to 1
            if (input_key_held(0x60 + 9 - i, accepted)) w |= (uint16_t)(1 << i);
        input_slots.pad[slot] = w;
        break;
    }
    default: input_slots.pad[slot] = input_pad_word(slot); break;
    }
}

static int kind_is_plain_pad(uint8_t kind) { return kind <= 2; }

// The devices in the ports now: a game opened since the last frame has set them already,
// while input_slots holds them as of that frame (or none before the first one).
int input_second_pad_index(void)
{
    const InputHost *h = input_host();
    if (!in_update && h->slots_in) h->slots_in(&input_slots);
    if (!kind_is_plain_pad(input_slots.kind[0])) return -1;
    int count = 0, other = -1;
    for (int s = 0; s < INPUT_SLOTS; s++) {
        uint8_t k = input_slots.kind[s];
        if (k == INPUT_KIND_NONE) continue;
        // One device of another kind is enough to give -1, wherever it is plugged in.
        if (!kind_is_plain_pad(k)) return -1;
        count++;
        if (s != 0) other = s;
    }
    // Exactly two pads must be present, the second in slot 1 or 4.
    return count == 2 && (other == 1 || other == 4) ? other : -1;
}

int input_update(void)
{
    const InputHost *h = input_host();
    if (h->slots_in) h->slots_in(&input_slots);
    frame_counter++;
    input_snapshot_devices();
    input_fetch_picture();
    // Drops the cached words of the last frame; without this the pads would freeze at their first
    // values.
    std::memset(frame_pad_done, 0, sizeof frame_pad_done);
    in_update = 1;
    int accepted = input_accepted();
    for (int s = 0; s < INPUT_SLOTS; s++) {
        input_slots.pad[s] = 0;
        update_slot(s, accepted);
    }
    in_update = 0;

    uint8_t k0 = input_slots.kind[0];
    int slot0_pad = k0 != INPUT_KIND_NONE && (k0 <= 2 || k0 > INPUT_KIND_SMASH);
    if (h->netplay_active && h->netplay_active() && slot0_pad && h->netplay_exchange_input) {
        int k = input_second_pad_index();
        if (k == 1 || k == 4) h->netplay_exchange_input(&input_slots.pad[0], &input_slots.pad[k]);
    }

    // The flag can be cleared from outside. Set last frame and clear now means that happened, so
    // the light gun lines may be written again.
    if (previous_first_press && !input_first_press_seen) gun_diag_counter = 0;  // a new game
    if (!input_first_press_seen && (input_slots.pad[0] || input_slots.pad[4])) {
        input_first_press_seen = 1;
        char line[96];
        std::snprintf(line, sizeof line, "Input: the first press was seen (Player 1 %04X, Player 2 %04X)",
                      input_slots.pad[0], input_slots.pad[4]);
        input_log(line);
    }
    previous_first_press = input_first_press_seen;
    // Comes after the last change to the pad words, so the host receives the final ones.
    if (h->slots_out) h->slots_out(&input_slots);
    if (h->movie_frame_input) h->movie_frame_input();
    return 1;
}

void input_set_window_focus(int focused)
{
    input_window_focused = focused != 0;
    // A combo still running or latched would otherwise keep its buttons down after the player has
    // left the window.
    if (!focused) input_reset_combos();
}

int input_toggle_turbo(void)
{
    input_turbo_enabled = !input_turbo_enabled;
    return input_turbo_enabled;
}

// Goes by the device kinds in input_slots, and only while the host reports a running game.
int input_light_gun_present(void)
{
    const InputHost *h = input_host();
    if (!h->game_running || !h->game_running()) return 0;
    for (int s = 0; s < INPUT_SLOTS; s++)
        if (input_slots.kind[s] == INPUT_KIND_LIGHT_GUN) return 1;
    return 0;
}

int input_gun_cursor_over_picture(void)
{
    if (!input_settings.gun_cursor || !input_window_focused || !input_light_gun_present()) return 0;
    return pointer_over_picture_rect();
}

int input_fast_forward_latched(void) { return fast_forward_latched; }
int input_rewind_latched(void) { return rewind_latched; }

void input_toggle_fast_forward(void)
{
    fast_forward_latched = !fast_forward_latched;
    // Turning one speed on turns the other off, so the two are not latched together.
    if (fast_forward_latched) rewind_latched = 0;
}

void input_toggle_rewind(void)
{
    rewind_latched = !rewind_latched;
    if (rewind_latched) fast_forward_latched = 0;
}

void input_clear_speed_toggles(void) { fast_forward_latched = rewind_latched = 0; }

// Gives the position without the 252 that update_pico adds for the storyware page.
void input_pico_pen(double *x, double *y)
{
    if (x) *x = pico_pen.x;
    if (y) *y = pico_pen.y;
}

static int single_button_index(PadButtonMask m)
{
    // Accepts a mask with one bit among the 24 button bits; hats, sticks and axes give -1.
    if (m == 0 || (m & (m - 1)) || m >= ((PadButtonMask)1 << 24)) return -1;
    int n = 0;
    while (!(m & 1)) m >>= 1, n++;
    return n;
}

// Chooses the storyware controls from the device alone, not from the player's binding. A keyboard
// gets 0 for all four, and a caller may pass null for those it does not need.
void storyware_pad_buttons(int device, PadButtonMask *previous_page, PadButtonMask *next_page, PadButtonMask *pen,
                           PadButtonMask *pen2)
{
    PadButtonMask prev = 0, next = 0, p = 0, p2 = 0;
    if (device >= 0 && device <= 3) {
        prev = 0x100;
        next = 0x200;
        p = 0x20000;
        p2 = 0x80;
    } else if (device >= 4 && device <= 11) {
        PadButtonMask rows[BINDING_ROWS];
        // The defaults include the vendor and database changes, so these buttons follow the
        // controller model.
        input_device_default_buttons(device, rows);
        next = rows[ROW_Y];
        p = rows[ROW_Z];
        // Previous page: the button just below the next-page button (button n - 1).
        int n = single_button_index(next);
        // Next page on 0x20 is button 5, so previous page becomes 0x10. If next page is button 0
        // or not a plain button, 0x10 is used instead.
        prev = n >= 1 ? (PadButtonMask)1 << (n - 1) : (PadButtonMask)1 << 4;
        // One press must not turn the page and touch the pen at once. The general joystick
        // defaults show the case: Z is 0x10, the same as previous page, so only the second pen
        // button remains.
        if (p == prev || p == next) p = 0;
        uint32_t vendor = input_joystick_vendor(device - 4);
        p2 = (vendor == 0x054C || vendor == 0x057E) ? (PadButtonMask)1 << 11 : (PadButtonMask)1 << 9;
    }
    if (previous_page) *previous_page = prev;
    if (next_page) *next_page = next;
    if (pen) *pen = p;
    if (pen2) *pen2 = p2;
}
