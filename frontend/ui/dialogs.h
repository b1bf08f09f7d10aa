// The dialog runner's decisions, portable: template log names, placement over an owner,
// the combo-animation nesting, the cursor-forcing depth, the trackbar tick rule, the
// message-box log line and the Open dialog's file types. The Windows side is
// dialogs_win32.h.
#pragma once

#include <cstddef>
#include <cstdint>

// The short upper-case name a tool dialog's template is logged with ("" for others).
const char *dialog_log_name(int template_id);

// Nesting count of the modal things that force the cursor visible; never below 0. The
// run loop does not hide an idle cursor while it is above 0.
extern int32_t ui_modal_depth;
void ui_modal_depth_enter(void);
void ui_modal_depth_leave(void);

// The system combo-box animation across nested modal dialogs: off from the opening of
// the outermost until it closes.
struct ComboAnimationNesting {
    int32_t level;
    int32_t switched_off;
};
// A dialog opens; query_ok and animation_on are the system's answer, read only at the
// outermost level (the caller reads them when level is 0). 1: switch the animation off.
int combo_animation_enter(ComboAnimationNesting *n, int query_ok, int animation_on);
// A dialog closed. 1: switch the animation on again.
int combo_animation_leave(ComboAnimationNesting *n);

struct DialogRect {
    int left, top, right, bottom;
};
// Where a window of width x height goes centred over owner: the centre rounded towards
// zero, then, when work is given, pushed back inside its right and bottom edges and then
// its left and top ones.
void dialog_center_over(const DialogRect &owner, int width, int height, const DialogRect *work, int *x, int *y);

// Trackbar tick frequency for a scale from minimum to maximum (a scale that reaches 100
// gets a tick on 100).
int dialog_trackbar_tick_frequency(int minimum, int maximum);

constexpr int MESSAGE_BOX_LOG_TEXT = 419;
// The text as a message box logs it: cut to 419 characters, CR and LF as spaces.
void message_box_log_text(const char *text, char *out, size_t size);

// The Open dialog's file types: a double-NUL filter list cut to 8 pairs, names of at most
// 127 characters (cut), patterns of at most 255 (emptied when longer).
constexpr int OPEN_FILTER_PAIRS = 8;
struct OpenFilterPair {
    char name[128];
    char pattern[256];
};
int open_filter_pack(const char *filter, size_t filter_size, OpenFilterPair *pairs);

// The filter index (from 1) the next Open dialog preselects; every Open dialog resets
// it to 1. The index the user had chosen when the last one closed with a file.
extern int32_t open_filter_index_request;
extern int32_t last_open_filter_index;
// The index to preselect among count file types; resets the request.
int open_filter_take_index(int count);
