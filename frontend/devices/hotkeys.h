// Keyboard shortcuts: the fixed table of actions with their commands and default keys,
// the key texts, the accelerator entries and menu texts built from it, the help text,
// and the keys the run loop polls (frame advance, fast forward, the slot digits and
// the pause-menu navigation of player 1's pad).
#pragma once
#include <cstddef>
#include <cstdint>

#include "input_frame.h"

// A shortcut key code: the virtual key in the low 16 bits, plus these modifiers.
enum : uint32_t { HOTKEY_CTRL = 0x10000, HOTKEY_SHIFT = 0x20000, HOTKEY_ALT = 0x40000 };

constexpr int HOTKEY_COUNT = 65;
constexpr int PAD_HOTKEY_COUNT = 17;
constexpr int HOTKEY_MAX_ACCELERATORS = 64;

// The hotkey part of the settings; the shell copies it from and to its record.
struct HotkeySettings {
    int disabled;
    int32_t keys[HOTKEY_COUNT];
    PadButtonMask pad_buttons[24];     // XInput set
    PadButtonMask pad_buttons_di[24];  // joystick set
    int hold_on;
    PadButtonMask hold_button, hold_button_di;
};
extern HotkeySettings hotkey_settings;

// Services beyond the input layer's host. Any entry may be null.
struct HotkeyHost {
    // The name Windows gives the key's scan code; 0 when it has none.
    int (*key_name)(int virtual_key, char *out, int size);
    // A Sega Pico game is running.
    int (*pico_game_running)(void);
};
extern HotkeyHost hotkey_host;

int hotkey_count(void);
const char *hotkey_name(int row);  // "" outside the table
int hotkey_default_key(int row);
int hotkey_command(int row);
void hotkey_ini_key(int row, char *out, int size);  // "cmd%d_%d"
// Every row back to its default key.
void hotkey_set_defaults(int32_t keys[HOTKEY_COUNT]);

int hotkey_key_for_command(int command);
int hotkey_frame_advance_key(void);
const char *hotkey_name_for_key(int key);  // null when no row has it
void hotkey_key_text(int key, char *out, int size);
void hotkey_text_for_command(int command, char *out, int size);
void hotkey_help_text(char *out, int size);

// One accelerator entry; flags as Windows' ACCEL: 1 virtual key, 4 Shift, 8 Ctrl, 16 Alt.
struct HotkeyAccelerator {
    uint8_t flags;
    uint16_t key;
    uint16_t command;
};
// The entries of the accelerator table in table order; returns how many (0..max).
int hotkey_accelerators(HotkeyAccelerator *out, int max);
// A menu item's text with its shortcut part replaced: cut at the first tab, then a tab
// and the keys of the command's rows. 0 when no row has the command (out untouched).
int hotkey_menu_text(const char *item_text, int command, char *out, int size);

// 1 when the accelerator table holds this key code.
int hotkey_key_is_accelerator(int key);

// Polls of the run loop. The slot polls leave a press the accelerators act on to them.
int hotkey_poll_frame_advance(void);
int hotkey_poll_pause_menu(void);  // 1 up, 2 down, 4 confirm, 8 back: newly set bits
int hotkey_poll_save_slot_keys(void);
int hotkey_poll_load_slot_keys(void);
// Keys of the polls count now (main window focused or the Storyware window in front).
int hotkey_keys_accepted(void);
// Forget the polls' was-down marks.
void hotkey_polls_reset(void);

// Edits of the Hotkeys window on its copy of the keys; each writes the status line.
// Answers of the clash question, as the message box gives them.
enum { HOTKEY_ANSWER_CANCEL = 2, HOTKEY_ANSWER_YES = 6, HOTKEY_ANSWER_NO = 7 };
// Gives row the key. When a row of another command holds it, ask (text; null answers
// Cancel) decides: Yes swaps, No takes it away, Cancel changes nothing (returns 0).
int hotkey_edit_assign(int32_t keys[HOTKEY_COUNT], int row, int key, int (*ask)(const char *text), char *status,
                       int size);
// The row's default, taken away from rows of other commands that hold it.
void hotkey_edit_restore_default(int32_t keys[HOTKEY_COUNT], int row, char *status, int size);
