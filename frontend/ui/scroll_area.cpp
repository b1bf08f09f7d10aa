/*
 * Works out sizes and positions for a scrolling window as plain numbers, keeping no state between
 * calls; a position wanted by a bar request or a focused child may lie out of range and must go
 * through the clamp before use.
 */
#include "scroll_area.h"

int scroll_area_fit_size(int width, int height, int work_width, int work_height, int *out_width, int *out_height)
{
    *out_width = width < work_width ? width : work_width;
    *out_height = height < work_height ? height : work_height;
    return width > work_width || height > work_height;
}

int scroll_area_clamp(int position, int maximum, int page)
{
    // With 508 pixels of content the maximum is 507, so a page of 400 gives 108 as the last
    // position; a page longer than the content gives a negative one, which ends as 0.
    int top = maximum + 1 - page;
    if (position > top) position = top;
    return position < 0 ? 0 : position;
}

// Windows' SB_* codes.
enum { SB_LINE_UP, SB_LINE_DOWN, SB_PAGE_UP, SB_PAGE_DOWN, SB_THUMB_POSITION, SB_THUMB_TRACK, SB_TO_TOP, SB_TO_BOTTOM };

int scroll_area_request(int code, int current, int page, int maximum, int track, int *position)
{
    switch (code) {
    case SB_LINE_UP: *position = current - SCROLL_AREA_LINE; return 1;
    case SB_LINE_DOWN: *position = current + SCROLL_AREA_LINE; return 1;
    case SB_PAGE_UP: *position = current - (page - SCROLL_AREA_LINE); return 1;
    case SB_PAGE_DOWN: *position = current + (page - SCROLL_AREA_LINE); return 1;
    case SB_THUMB_POSITION:
    case SB_THUMB_TRACK: *position = track & 0xFFFF; return 1;
    case SB_TO_TOP: *position = 0; return 1;
    case SB_TO_BOTTOM: *position = maximum; return 1;
    default: return 0;
    }
}

int scroll_area_focus_position(int scroll, int child_top, int child_bottom, int client_size)
{
    if (client_size < child_bottom - child_top) return scroll;
    // With scroll 50, bottom edge 430 and client 400 the result is 50 + 30 + 8 = 88.
    if (child_bottom > client_size) return scroll + child_bottom - client_size + SCROLL_AREA_MARGIN;
    if (child_top < 0) return scroll + child_top - SCROLL_AREA_MARGIN;
    return scroll;
}
