// Button combos: one trigger (a key or an XInput button) presses several console
// buttons for player 1, together, as a timed sequence, or latched until released.
#pragma once
#include <cstdint>
#include "input_frame.h"

constexpr int COMBO_MAX = 12;
constexpr int COMBO_MAX_STEPS = 12;

struct ComboStep {
    uint16_t button;  // one pad-word bit
    int hold;
    int hold_ms;   // 0: held without a time
    int start_ms;  // from the press
};

struct ButtonCombo {
    int32_t trigger_key;
    PadButtonMask trigger_pad_mask;
    uint32_t buttons;
    int32_t timed;
    int32_t step_count;
    int32_t duration_ms;
    ComboStep steps[COMBO_MAX_STEPS];
    uint32_t hold_mask;
    uint32_t hold_forever_mask;
    int32_t toggle;
    int32_t trigger_was_down;
    int32_t running;
    uint32_t start_tick;
    uint32_t latched;
    uint32_t pending_forever;
    uint32_t previous_pressed;
};

// Parse combo text into at most COMBO_MAX combos; returns how many were stored.
int input_parse_combos(const char *text, ButtonCombo *out);

// Parse the combos setting when it changed, then run every combo for this frame:
// own is player 1's pad word before combos; returns the buttons the combos add.
uint16_t input_run_combos(uint16_t own, int accepted);

void input_reset_combos(void);

// The parsed combos (for the editor and tests).
int input_combo_count(void);
const ButtonCombo *input_combo(int index);
