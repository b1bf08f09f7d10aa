// Overlay scroll bars: the arithmetic of a bar overlay (arrows, track, thumb, the part
// under a point and the position a thumb drag asks for), over plain values.
#pragma once

struct ScrollOverlayInfo {
    int minimum, maximum, page, position;
};
struct ScrollOverlayMetrics {
    int length;  // along the bar
    int thickness;
    int arrow;  // size of each arrow square
    int track;  // length between the arrows
    int thumb_start, thumb_length;
    int full;  // the page covers the range: the thumb fills the track and does not drag
};

// Parts under a point.
constexpr int SCROLL_PART_NONE = 0, SCROLL_PART_FIRST_ARROW = 1, SCROLL_PART_SECOND_ARROW = 2,
              SCROLL_PART_PAGE_BEFORE = 3, SCROLL_PART_PAGE_AFTER = 4, SCROLL_PART_THUMB = 5;

// width x height client of a vertical or horizontal bar; system_arrow is the system bar's
// arrow size (0 when unknown).
ScrollOverlayMetrics scroll_overlay_metrics_of(int vertical, int width, int height, const ScrollOverlayInfo &info,
                                               int system_arrow);
// c: the coordinate along the bar.
int scroll_overlay_hit_part(const ScrollOverlayMetrics &m, int c);
// The position a drag to coordinate c asks for, grab the pointer's offset into the thumb
// when the drag began; 0 when the thumb cannot be dragged.
int scroll_overlay_drag_position(const ScrollOverlayMetrics &m, const ScrollOverlayInfo &info, int c, int grab,
                                 int *position);
