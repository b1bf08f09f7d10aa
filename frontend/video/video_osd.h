// On-screen display rules without drawing: the message history, the frame rate and the rewind
// bar, their texts, colours and positions. The GDI painter lays these out on a device context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "video_geometry.h"

constexpr int OSD_MESSAGE_LINES = 7;
constexpr int OSD_MESSAGE_TEXT = 256;  // a whole notice
constexpr int OSD_REWIND_BAR_MS = 400;
constexpr int OSD_FADE_MS = 700;

struct OsdMessageLine {
    char text[OSD_MESSAGE_TEXT];  // empty = no message
    int32_t expiry;               // tick count
};

struct OsdState {
    int32_t fps;
    OsdMessageLine messages[OSD_MESSAGE_LINES];  // line 0 the newest
    int32_t visible_message_count;
    int32_t rewind_bar_until;
    int32_t rewind_bar_fill;  // 0-1000
    int32_t rewind_bar_tenths;
};

// Tick arithmetic that survives the 49-day wrap of GetTickCount.
inline bool osd_tick_ahead(int32_t expiry, uint32_t now) { return (int32_t)((uint32_t)expiry - now) > 0; }
inline int32_t osd_ms_left(int32_t expiry, uint32_t now) { return (int32_t)((uint32_t)expiry - now); }

// Adds a message at `now`. A message equal to the newest one still showing only extends its
// time (returns 0); otherwise the history shifts and the lines beyond messages_shown are
// cleared (returns 1).
int osd_messages_push(OsdState *s, const char *text, int ms, uint32_t now, int messages_shown);
void osd_rewind_bar_set(OsdState *s, int fill, int tenths, uint32_t now);
bool osd_rewind_bar_showing(const OsdState &s, uint32_t now);
// Lines of 0..messages_shown-1 with text whose expiry is still ahead.
int osd_messages_live(const OsdState &s, uint32_t now, int messages_shown);
// 255 for a message with more than 699 ms left, else fading towards 0.
int osd_message_alpha(int32_t ms_left);

// Colours. COLORREF values have red in the low byte; border RGB values are 0xRRGGBB.
extern const uint32_t osd_color_table[8];
extern const uint32_t osd_border_rgb_table[7];
uint32_t osd_text_colorref(int font_color);
uint32_t osd_outline_colorref(uint32_t text_colorref);
uint32_t osd_rgb_to_colorref(uint32_t rgb);
uint32_t video_border_colorref(int index);
uint32_t video_crosshair_color(int index);
// The bar colour: white while the light-gun border is on with a gun plugged in.
uint32_t osd_bar_rgb(int gun_border, int light_gun, int border_color);

int osd_font_pixels(int font_size);
int osd_outline_pen_width(int font_pixels);

struct OsdAnchor {
    int x, y;
    int right_aligned;
};
OsdAnchor osd_anchor(const VideoRect &view, int position, int font_pixels);

struct OsdRewindBarLayout {
    int x, y, length, fill_length;
    VideoRect frame, track, fill;
    VideoRect box;  // area blended over the picture / recorded in layer mode
    int text_x, text_bottom;
};
OsdRewindBarLayout osd_rewind_bar_layout(const VideoRect &view, int fill, int font_pixels);
void osd_rewind_bar_text(int tenths, char *out, size_t size);

struct OsdPauseMenuLayout {
    int left, top, width, height, item_height;
};
OsdPauseMenuLayout osd_pause_menu_layout(const VideoRect &view, int count);

void osd_fps_text(int fps, char *out, size_t size);

// Where the first message line goes and how far each next one moves (negative: upwards).
struct OsdMessagePlacement {
    OsdAnchor first;
    int step;
};
OsdMessagePlacement osd_message_placement(const VideoRect &view, int message_position, int frame_rate_position,
                                          int fps_shown, int rewind_shown, int font_size_setting);
