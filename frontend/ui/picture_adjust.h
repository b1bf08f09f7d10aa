// Picture Adjustments: five sliders over the video output's adjustments (Brightness,
// Contrast, Saturation, Gamma, Hue), which change the picture at once and go back to their
// opening values on Cancel. Portable; the dialog is picture_adjust_win32.h.
#pragma once

#include <cstddef>
#include <cstdint>

// What the program lends: the adjustment calls of the commands, keyed by command id.
struct PictureAdjustHost {
    int (*step)(int id);
    int (*range)(int id, int *minimum, int *maximum, int *default_value);
    int (*get)(int id);
    void (*set)(int id, int value);  // rounds to the step, clamps, redraws
    void (*commit)(void);            // saves the settings
};
extern PictureAdjustHost picture_adjust_host;

struct PictureAdjustRow {
    int32_t trackbar_id, label_id, command_id;
};
constexpr int PICTURE_ADJUST_ROWS = 5;
extern const PictureAdjustRow picture_adjust_rows[PICTURE_ADJUST_ROWS];

// A value as its label shows it (UTF-8; the hue's degree sign included).
void picture_adjust_label_text(int row, int value, char *out, size_t size);
// A value's slider position: value / step rounded half away from zero.
int picture_adjust_position(int value, int step);
// Ticks of a slider of n steps: 1 below 8, else the largest divisor of n not above n / 8.
int picture_adjust_tick_frequency(int n);

// A row's slider: its range and position in steps, and its tick frequency.
struct PictureAdjustSlider {
    int32_t low, high, tick, position;
};
PictureAdjustSlider picture_adjust_slider(int row);

// The values at the opening, put back by Cancel.
struct PictureAdjustSession {
    int32_t opening[PICTURE_ADJUST_ROWS];
};
void picture_adjust_session_open(PictureAdjustSession *session);
// A slider moved to position: the adjustment becomes step x position.
void picture_adjust_moved(int row, int position);
void picture_adjust_restore_defaults(void);
void picture_adjust_session_cancel(const PictureAdjustSession *session);
void picture_adjust_session_ok(void);
// The row of a trackbar id, -1 for none.
int picture_adjust_row_of_trackbar(int trackbar_id);
