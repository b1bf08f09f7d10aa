// Scroll areas: a window whose controls reach past its client area (a dialog shrunk to
// the work area, a panel of the Settings window) scrolls its children. The decisions are
// portable; the subclass that carries them out is in scroll_area_win32.h.
#pragma once

#include <cstdint>

constexpr int SCROLL_AREA_MARGIN = 8;       // added to the children's extent; focus margin
constexpr int SCROLL_AREA_SLACK = 3;        // pixels a layout may overhang without a bar
constexpr int SCROLL_AREA_LINE = 20;        // one line of the arrows
constexpr unsigned SCROLL_AREA_ID = 23553;  // subclass and timer id
constexpr unsigned SCROLL_AREA_TIMER_MS = 250;

struct ScrollArea {
    int32_t scroll_x, scroll_y;
    int32_t content_width, content_height;
    int32_t vertical_shown, horizontal_shown;
    int32_t busy, logged, child_panel;
    int32_t minimum_height;
    int32_t last_content_width, last_content_height, last_client_width, last_client_height;
    void *last_focus_child;
};

// A window of width x height on a work area: the size it is cut to (each the smaller);
// 1 when it did not fit.
int scroll_area_fit_size(int width, int height, int work_width, int work_height, int *out_width, int *out_height);

// A bar is wanted when the extent's far edge lies more than the slack past the client size.
inline int scroll_area_bar_needed(int extent_end, int client_size)
{
    return extent_end > client_size + SCROLL_AREA_SLACK;
}

// The content size of an axis: the extent with the margin, at least minimum.
inline int scroll_area_content_size(int extent, int minimum)
{
    int size = extent + SCROLL_AREA_MARGIN;
    return size < minimum ? minimum : size;
}

// A wanted position clamped to 0 .. maximum + 1 - page of the bar.
int scroll_area_clamp(int position, int maximum, int page);

// The position a scroll-bar request (SB_* code) asks for in *position, not yet clamped;
// track is the 16-bit thumb position of the message. 0 when the code does nothing.
int scroll_area_request(int code, int current, int page, int maximum, int track, int *position);

// Brings a focused child (top and bottom edges in client coordinates on one axis) into
// view: the new scroll position, or the current one when it is in view or larger than
// the client area.
int scroll_area_focus_position(int scroll, int child_top, int child_bottom, int client_size);
