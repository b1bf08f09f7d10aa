// Gamepad hotkeys: program commands from player 1's controller, optionally only while
// a Hold Button is held, and the Storyware page buttons of a Sega Pico game.
#pragma once
#include <cstdint>

#include "hotkeys.h"

int pad_hotkey_count(void);
const char *pad_hotkey_name(int row);  // "" outside the table
PadButtonMask pad_hotkey_default_button(int row);
void pad_hotkey_ini_key(int row, char *out);  // out holds 64 bytes
int pad_hotkey_command(int row);              // 0 for the held rows 0 and 1
int pad_hotkey_is_hold_row(int row);
// The row's mask in the set of player 1's device kind.
PadButtonMask pad_hotkey_mask(int row);
const char *pad_hotkey_name_for_mask(PadButtonMask mask);  // null for none
int pad_hotkey_hold_held(void);
int storyware_pad_button_used(int device, PadButtonMask mask);

int hotkey_poll_fast_forward(void);
int hotkey_poll_rewind(void);
int hotkey_poll_gamepad(void);  // command id of a new press, else 0
void pad_hotkey_polls_reset(void);

// The Gamepad Hotkeys window's copy: the hold button and the 17 actions' masks.
struct PadHotkeyEdit {
    PadButtonMask hold;
    PadButtonMask masks[PAD_HOTKEY_COUNT];
};
// Name of a button on player 1's kind of device: a single XInput button, or the
// joystick's own name; "" for anything else.
void pad_hotkey_button_name(int device, PadButtonMask mask, char *out, int size);
// Gives list row (0 the Hold Button, 1-17 the actions) the mask, taking it from every
// other row; the status names where it was and whether it is also a game button of
// player 1's binding.
void pad_hotkey_edit_assign(PadHotkeyEdit *edit, int list_row, PadButtonMask mask, int device,
                            const PadBinding *player1, char *status, int size);
