// The Controls window's working state and the rules of binding capture: the learn
// state machine over the input layer's host (clock, keys, pads), Auto Assign, the
// conflict rules over both players' working copies, the row labels, the highlight
// set and the test-mode report. The window's timers call these; nothing here draws.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input_frame.h"

// One player's controls as the window edits them.
struct PlayerControls {
    PadBinding binding;
    uint8_t pad_type;   // 0 3-button, 1 6-button, 2 2-button, 3 match the game
    int32_t dead_zone;  // percent
};

struct LearnState {
    int state;  // 0 off, 1 waiting until nothing is held, 2 waiting for the input
    int row;
    int second_slot;
    int shift_held;
    uint32_t deadline;
    int last_countdown;
    int auto_assign;
    char message[300];
    int cancelled;  // a cancel was noted at cancel_tick
    uint32_t cancel_tick;
};

struct ControlsState {
    int shown_player;
    PlayerControls players[2];  // working copies
    PlayerControls edit;        // the shown player's page
    int device_not_listed;
    int port_open[2];
    int opening_page;
    int model;  // picture model: 0 six-button, 1 two-button, 2 three-button
    LearnState learn;
    uint16_t highlight;
    char test_report[400];
};
extern ControlsState controls_state;

// Names the rules use; null entries fall back to the hotkey key text.
struct ControlsHost {
    void (*key_name)(int virtual_key, char *out, size_t size);
    void (*log_line)(const char *text);
};
extern ControlsHost controls_host;

constexpr uint32_t LEARN_TIMEOUT_MS = 6000;
constexpr uint32_t ROW_MENU_QUIET_MS = 600;

// The device the page shows: the edit copy's, or the keyboard (-1) while a stored pad is
// not plugged in (the device list shows "Keyboard Only").
int controls_shown_device(void);

// Picture model of a Controller Model choice (a pad type).
int controls_model_for_pad_type(int pad_type);
// Whether a row is shown on a model.
int controls_model_has_row(int model, int row);
// The row's name on the shown model ("1", "2", "Pause" for B, C, Start on the 2-button pad).
const char *controls_row_name(int row);

// Learn mode. Start: row, second slot wanted (Shift), Auto Assign.
void controls_learn_begin(int row, int second_slot, int auto_assign);
void controls_learn_end(void);
// Timer 1 (15 ms); foreground: the window is the foreground window. Returns 1 when
// something shown changed (labels, prompt or learn mode).
int controls_learn_tick(int foreground);
// The status line's prompt while learning.
void controls_learn_prompt(char *out, size_t size);
// A right click may open the row menu now.
int controls_row_menu_allowed(void);

// Stores a captured input for the learn row under the slot rule, resolves the
// conflicts and moves on (Auto Assign) or leaves learn mode.
void controls_learn_store(int is_key, PadButtonMask value);
void controls_resolve_conflicts(int row, int is_key, PadButtonMask value);
void controls_learn_next(int row);

// The text of a binding button.
void controls_row_label(int row, char *out, size_t size);
// Rows lit by held keys and the shown device's held inputs (12 bits).
uint16_t controls_highlight_rows(void);
// The test-mode report of the held keys and pad inputs.
void controls_test_report_text(char *out, size_t size);
