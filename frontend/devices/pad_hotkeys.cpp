/*
 * Turns player 1's pad inputs into emulator commands and edits which input belongs to which
 * command. Fast forward and rewind are levels, answered for as long as something holds them; the
 * other rows fire once per press, so hotkey_poll_gamepad keeps what was down at its last call and
 * should be called steadily. Both paths pass through the optional Hold Button and give way to the
 * inputs a running Pico game uses.
 */
#include "pad_hotkeys.h"

#include <cstdio>
#include <cstring>

#include "base/command_ids.h"
#include "input_devices.h"
#include "input_learn.h"

namespace {

struct PadHotkeyAction {
    const char *name;
    int command;
    // 0 leaves the action without a default button.
    PadButtonMask button;  // default on an XInput pad
};

const PadHotkeyAction pad_actions[PAD_HOTKEY_COUNT] = {
    {"Fast Forward (Hold)", 0, 0x100},
    {"Rewind (Hold)", 0, 0x10000},
    {"Save State (Current Slot)", CMD_SAVE_CURRENT_SLOT, 0x40000},
    {"Load State (Current Slot)", CMD_LOAD_CURRENT_SLOT, 0x80000},
    {"Previous Slot", CMD_PREVIOUS_SLOT, 0x100000},
    {"Next Slot", CMD_NEXT_SLOT, 0x200000},
    {"Toggle Turbo", CMD_TURBO, 0x80},
    {"Pause and Resume", CMD_PAUSE, 0},
    {"Reset", CMD_RESET, 0},
    {"Save a Screenshot", CMD_SCREENSHOT, 0},
    {"Fullscreen", CMD_FULLSCREEN, 0},
    {"Show / Hide the Frame Rate", CMD_SHOW_FPS, 0},
    {"Mute", CMD_MUTE_ALL, 0},
    {"Record Video + Audio", CMD_RECORD_VIDEO, 0},
    {"Game Speed: Faster", CMD_SPEED_FASTER, 0},
    {"Game Speed: Slower", CMD_SPEED_SLOWER, 0},
    {"Pause Menu", CMD_PAUSE_MENU, 0},
};

constexpr int PRESS_DEAD_ZONE = 20000;
// Bits 18 to 21, the four directions of the right stick on an XInput pad; a joystick has them in
// bits 28 to 31.
constexpr PadButtonMask XINPUT_RIGHT_STICK = 0x3C0000;
constexpr PadButtonMask JOY_RIGHT_STICK = 0xF0000000ull;

// Set while a press that was already handled lasts. It is indexed by table row, so
// PAD_HOTKEY_COUNT must not exceed 24.
int pressed[24];
int page_previous_down, page_next_down;

bool in_table(int row) { return row >= 0 && row < PAD_HOTKEY_COUNT; }
int player1_device(void) { return input_settings.players[0].device_index; }
bool has_device(int device) { return device >= 0 && device <= 11; }

PadButtonMask right_stick_bits(int device) { return device <= 3 ? XINPUT_RIGHT_STICK : JOY_RIGHT_STICK; }

bool pico_running(void) { return hotkey_host.pico_game_running && hotkey_host.pico_game_running(); }

int held(int device, PadButtonMask mask, int dead_zone)
{
    return mask && input_device_held_cached(device, mask, dead_zone);
}

// The keyboard row of a held action has a key that is held now.
bool keyboard_hold(int command)
{
    int key = hotkey_key_for_command(command);
    // Only the low 16 bits name the key; if they are 0, the command has no key.
    return (key & 0xFFFF) && input_key_held(key & 0xFFFF, hotkey_keys_accepted());
}

// A latch or a held key answers first, so both work without a pad and regardless of the Hold
// Button. The pad is asked last, and not at all while a Pico game runs.
int hold_poll(int row, int command, int latched)
{
    if (latched) return 1;
    if (keyboard_hold(command)) return 1;
    int device = player1_device();
    if (!has_device(device) || pico_running() || !pad_hotkey_hold_held()) return 0;
    PadButtonMask mask = pad_hotkey_mask(row);
    if (!mask || storyware_pad_button_used(device, mask)) return 0;
    return held(device, mask, input_slot_dead_zone(0));
}

}  // namespace

int pad_hotkey_count(void) { return PAD_HOTKEY_COUNT; }
const char *pad_hotkey_name(int row) { return in_table(row) ? pad_actions[row].name : ""; }
PadButtonMask pad_hotkey_default_button(int row) { return in_table(row) ? pad_actions[row].button : 0; }
int pad_hotkey_command(int row) { return in_table(row) ? pad_actions[row].command : 0; }
int pad_hotkey_is_hold_row(int row) { return row == 0 || row == 1; }

void pad_hotkey_ini_key(int row, char *out)
{
    if (!out) return;
    out[0] = 0;
    if (row == 0) std::snprintf(out, 64, "pad_fast_forward");
    else if (row == 1) std::snprintf(out, 64, "pad_rewind");
    else if (in_table(row)) std::snprintf(out, 64, "padhk_cmd%d", pad_actions[row].command);
}

PadButtonMask pad_hotkey_mask(int row)
{
    if (!in_table(row)) return 0;
    int device = player1_device();
    // XInput pads and joysticks number their inputs differently, so each family has its own saved
    // masks. With no device the joystick set is used.
    return device >= 0 && device <= 3 ? hotkey_settings.pad_buttons[row] : hotkey_settings.pad_buttons_di[row];
}

const char *pad_hotkey_name_for_mask(PadButtonMask mask)
{
    if (!mask) return nullptr;
    // If two rows share a mask, the name of the upper one is returned.
    for (int row = 0; row < PAD_HOTKEY_COUNT; row++)
        if (pad_hotkey_mask(row) == mask) return pad_actions[row].name;
    return nullptr;
}

int pad_hotkey_hold_held(void)
{
    int device = player1_device();
    // Returns 1 when no Hold Button is required. When one is required but none is assigned, the
    // answer is 0 and the pad hotkeys stay silent.
    if (!hotkey_settings.hold_on || !has_device(device)) return 1;
    PadButtonMask hold = device <= 3 ? hotkey_settings.hold_button : hotkey_settings.hold_button_di;
    if (!hold) return 0;
    return input_device_held_cached(device, hold, input_slot_dead_zone(0));
}

int storyware_pad_button_used(int device, PadButtonMask mask)
{
    if (!pico_running() || !has_device(device)) return 0;
    PadButtonMask previous, next, pen, pen2;
    storyware_pad_buttons(device, &previous, &next, &pen, &pen2);
    // The pen moves with the right stick.
    return (mask & (previous | next | pen | pen2 | right_stick_bits(device))) != 0;
}

int hotkey_poll_fast_forward(void) { return hold_poll(0, CMD_FAST_FORWARD, input_fast_forward_latched()); }
int hotkey_poll_rewind(void) { return hold_poll(1, CMD_REWIND, input_rewind_latched()); }

void pad_hotkey_polls_reset(void)
{
    std::memset(pressed, 0, sizeof pressed);
    page_previous_down = page_next_down = 0;
}

int hotkey_poll_gamepad(void)
{
    int device = player1_device();
    if (!has_device(device)) return 0;
    if (pico_running()) {
        PadButtonMask previous, next;
        storyware_pad_buttons(device, &previous, &next, nullptr, nullptr);
        int p = held(device, previous, PRESS_DEAD_ZONE), n = held(device, next, PRESS_DEAD_ZONE);
        int answer = 0;
        if (p && !page_previous_down) answer = CMD_STORYWARE_PREVIOUS_PAGE;
        else if (n && !page_next_down) answer = CMD_STORYWARE_NEXT_PAGE;
        // Both states are stored before returning, so a page button that stays down turns one page
        // only. A page turn ends the call before the other hotkeys are looked at.
        page_previous_down = p;
        page_next_down = n;
        if (answer) return answer;
    }
    if (!pad_hotkey_hold_held()) {
        // Forgetting the presses means that a button still down fires again once the Hold Button
        // is pressed again.
        std::memset(pressed, 0, sizeof pressed);
        return 0;
    }
    PadButtonMask stick = right_stick_bits(device);
    int stick_count = 0;
    // Counts the right stick directions that are pushed now; a diagonal gives 2.
    for (int bit = 0; bit < 64; bit++)
        if ((stick >> bit) & 1) stick_count += held(device, (PadButtonMask)1 << bit, PRESS_DEAD_ZONE);
    int answer = 0;
    // Rows 0 and 1 are the held actions, which hold_poll answers.
    for (int row = 2; row < PAD_HOTKEY_COUNT; row++) {
        PadButtonMask mask = pad_hotkey_mask(row);
        if (!mask || storyware_pad_button_used(device, mask)) {
            pressed[row] = 0;
            continue;
        }
        int down = held(device, mask, PRESS_DEAD_ZONE);
        // True for a single right stick direction: 0x40000 & 0x3FFFF is 0, so one bit is set. On a
        // diagonal such rows are held back, because up and right together would otherwise set off
        // two actions. Their press is cleared too, so the direction left when the stick
        // straightens fires.
        bool one_direction = (mask & stick) == mask && (mask & (mask - 1)) == 0;
        if (!down || (one_direction && stick_count > 1)) {
            pressed[row] = 0;
            continue;
        }
        if (!pressed[row]) {
            pressed[row] = 1;
            // One command is returned per call, from the topmost new press. Another row pressed in
            // the same call is still marked as handled, so its command does not follow later.
            if (!answer) answer = pad_actions[row].command;
        }
    }
    return answer;
}

void pad_hotkey_button_name(int device, PadButtonMask mask, char *out, int size)
{
    if (!out || size <= 0) return;
    out[0] = 0;
    if (device >= 4 && device <= 11) {
        pad_mask_display_name(device, mask, out, (size_t)size);
        return;
    }
    static const char *const names[22] = {"D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "Start", "Back",
                                          "LSB",      "RSB",        "LB",         "RB",          nullptr, nullptr,
                                          "A",        "B",          "X",          "Y",           "LT",    "RT",
                                          "RS Up",    "RS Down",    "RS Left",    "RS Right"};
    // Only a mask of exactly one named bit gives text; a combination, or bit 10 or 11, leaves the
    // string empty.
    for (int bit = 0; bit < 22; bit++)
        if (mask == (PadButtonMask)1 << bit && names[bit]) std::snprintf(out, (size_t)size, "%s", names[bit]);
}

// Gives an input to one row and takes it from any other, so that an input serves one hotkey at
// most. list_row 0 is the Hold Button and list_row n is action n - 1, which is why
// PAD_HOTKEY_COUNT itself is still a valid value. A zero mask changes nothing, so this cannot be
// used to clear a row.
void pad_hotkey_edit_assign(PadHotkeyEdit *edit, int list_row, PadButtonMask mask, int device,
                            const PadBinding *player1, char *status, int size)
{
    if (!edit || list_row < 0 || list_row > PAD_HOTKEY_COUNT || !mask) return;
    const char *taken_from = nullptr;
    if (list_row != 0 && edit->hold == mask) {
        edit->hold = 0;
        taken_from = "the Hold Button";
    }
    for (int row = 0; row < PAD_HOTKEY_COUNT; row++) {
        if (row + 1 == list_row || edit->masks[row] != mask) continue;
        edit->masks[row] = 0;
        // The message names one former owner; the Hold Button comes before the actions.
        if (!taken_from) taken_from = pad_actions[row].name;
    }
    if (list_row == 0) edit->hold = mask;
    else edit->masks[list_row - 1] = mask;
    if (!status || size <= 0) return;
    char button[96], where[160] = "", note[200] = "";
    pad_hotkey_button_name(device, mask, button, sizeof button);
    if (taken_from) std::snprintf(where, sizeof where, " (it was on \"%s\")", taken_from);
    // Game bindings are only reported, not changed. The loop stops at the first match in either
    // binding column, and a null player1 skips the check.
    for (int r = 0; player1 && r < BINDING_ROWS && !note[0]; r++)
        if (player1->buttons[r] == mask || player1->buttons2[r] == mask)
            std::snprintf(note, sizeof note,
                          " Note: it is also the Player 1 game button %s (Controls), so it does both.",
                          binding_row_name(r));
    std::snprintf(status, (size_t)size, "%s is now %s%s.%s",
                  list_row == 0 ? "The Hold Button" : pad_actions[list_row - 1].name, button, where, note);
}
