// The Controls window's combos editor: twelve rows of a trigger and up to 24 steps,
// read from and written to the combos setting text, with the editing rules of the
// step, Hold and Pause commands and the trigger capture. The window draws it; the
// rules here answer the texts it shows.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input_frame.h"

constexpr int COMBO_EDITOR_ROWS = 12;
constexpr int COMBO_EDITOR_STEPS = 24;
constexpr int COMBO_TEXT_MAX = 511;  // characters of the combos setting
constexpr int COMBO_TRIGGER_MAX = 11;

struct ComboEditorStep {
    int32_t pause;   // 1: a pause step
    int32_t button;  // 0 A, 1 B, 2 C, 3 X, 4 Y, 5 Z, 6 Start, 7 Mode, 8 Up, 9 Down, 10 Left, 11 Right
    int32_t hold;
    int32_t ms;  // hold time (0: until the user presses the button) or pause length
};

struct ComboEditorRow {
    char trigger[COMBO_TRIGGER_MAX + 1];  // empty: a free row
    int32_t step_count;
    ComboEditorStep steps[COMBO_EDITOR_STEPS];
};

struct ComboTriggerCapture {
    int on;
    int wait_release;
    int seconds_shown;
    uint32_t deadline;
    uint32_t cancel_tick;  // when Esc or the right button last cancelled it
    const char *refusal;   // the Trigger button's text after a refused key or button, else null
};

struct ComboEditor {
    ComboEditorRow rows[COMBO_EDITOR_ROWS];
    int selected;  // -1 none
    ComboTriggerCapture capture;
};
extern ComboEditor combo_editor;

// Hold times of the Hold menu and pause lengths of the Pause menu.
extern const int combo_hold_times[8];
extern const int combo_pause_lengths[6];

const char *combo_button_name(int button);  // "A" ... "Right", null outside 0-11
// Name of a key that can be a trigger; 0 (out emptied) for any other key.
int combo_trigger_key_name(int virtual_key, char *out, size_t size);
// "Pad:A" ... for one of the 14 XInput trigger masks, else null.
const char *combo_pad_trigger_name(PadButtonMask mask);
int combo_trigger_valid(const char *trigger);

void combos_from_text(const char *text);
// The rows as a combos setting text into out (512 bytes or more); 0 and out
// untouched when the text would be 512 characters or longer.
int combos_to_text(char *out, size_t size);
// One row's steps, settings form (display 0) or display form (1).
void combo_steps_text(int row, int display, char *out, size_t size);
// Seconds of a time: "%d.%02d" unless a whole number of tenths, then "%d.%d".
void hold_time_text(int ms, char *out, size_t size);
// "Key %s", "Gamepad %s" or nothing.
void combo_trigger_list_text(int row, char *out, size_t size);
// The Trigger button's text.
void combo_trigger_label_text(char *out, size_t size);

struct ComboButtonsState {
    int trigger, steps, hold, pause, remove_last, delete_combo;
};
ComboButtonsState combo_buttons_state(void);

// Editing commands on the selected row; each answers the status line's new text
// ("" clears it, null leaves it as it is).
const char *combo_add_step(int button);
// The Hold menu: items 0 "Off (No Hold)", 1 "Until I Let Go", 2-9 the hold times.
int combo_hold_checked(void);  // -1 when the row has no button step (no menu)
const char *combo_hold_choose(int item);
// The Pause menu: items 0 "None", 1-6 the lengths.
int combo_pause_checked(void);  // -1 when the row has no button step (no menu)
const char *combo_pause_choose(int item);
void combo_remove_last(void);
const char *combo_delete(void);
const char *combo_store_trigger(const char *trigger);
// Every row empty; select is the selected row afterwards (-1 or 0-11).
void combo_editor_clear(int select);

// Trigger capture over the input layer's host (keys, XInput pads 0-3, clock).
void combo_capture_start(void);
void combo_capture_stop(void);
// One 30 ms tick; foreground is whether the window is the foreground window.
// Returns the status line's new text when a trigger was taken or refused as a
// duplicate, else null. The Trigger button's text follows combo_trigger_label_text.
const char *combo_capture_tick(int foreground);
