// On-screen display rules: message history, colours, positions and texts.
#include "video_osd.h"

#include <cstdio>
#include <cstring>

// Holds the on-screen display's rules without drawing anything: messages are kept in an OsdState,
// and the other functions turn settings, a view rectangle and the clock into colours, texts and
// positions. Times are millisecond ticks passed in by the caller, with expiry stored as a tick and
// compared through osd_tick_ahead. Colours in this table have red in the lowest byte, as Windows'
// COLORREF does.
const uint32_t osd_color_table[8] = {
    0xFFFFFF,  // white
    0x3BEBFF,  // yellow
    0x78F069,  // green
    0xFFDC50,  // cyan
    0x3CA5FF,  // orange
    0xC882FF,  // pink
    0x5050FF,  // red
    0x0A0A0A,  // black
};

// Here red is in the highest byte, unlike the table above, so these values pass through
// osd_rgb_to_colorref before use as a COLORREF.
const uint32_t osd_border_rgb_table[7] = {
    0x000000, 0x202020, 0x606060, 0xFFFFFF, 0x000050, 0x003000, 0x500000,
};

int osd_messages_push(OsdState *s, const char *text, int ms, uint32_t now, int messages_shown)
{
    if (!text) text = "";
    OsdMessageLine *lines = s->messages;
    // The comparison stops at the length that is stored, so a long text still matches its own
    // shortened copy.
    if (lines[0].text[0] && osd_tick_ahead(lines[0].expiry, now) &&
        strncmp(lines[0].text, text, OSD_MESSAGE_TEXT - 1) == 0) {
        lines[0].expiry = (int32_t)(now + (uint32_t)ms);
        return 0;
    }
    memmove(&lines[1], &lines[0], sizeof(OsdMessageLine) * (OSD_MESSAGE_LINES - 1));
    if (messages_shown < 1) messages_shown = 1;
    // Lines beyond the shown count are emptied, so old messages do not return if the count is
    // raised later.
    for (int i = messages_shown; i < OSD_MESSAGE_LINES; i++) lines[i].text[0] = 0;
    strncpy(lines[0].text, text, OSD_MESSAGE_TEXT - 1);
    lines[0].text[OSD_MESSAGE_TEXT - 1] = 0;
    lines[0].expiry = (int32_t)(now + (uint32_t)ms);
    return 1;
}

void osd_rewind_bar_set(OsdState *s, int fill, int tenths, uint32_t now)
{
    if (fill < 0) fill = 0;
    if (fill > 1000) fill = 1000;
    s->rewind_bar_fill = fill;
    s->rewind_bar_tenths = tenths;
    s->rewind_bar_until = (int32_t)(now + OSD_REWIND_BAR_MS);
}

bool osd_rewind_bar_showing(const OsdState &s, uint32_t now)
{
    // 0 marks a bar that has never been set.
    return s.rewind_bar_until != 0 && osd_tick_ahead(s.rewind_bar_until, now);
}

int osd_messages_live(const OsdState &s, uint32_t now, int messages_shown)
{
    if (messages_shown > OSD_MESSAGE_LINES) messages_shown = OSD_MESSAGE_LINES;
    int n = 0;
    for (int i = 0; i < messages_shown; i++)
        if (s.messages[i].text[0] && osd_tick_ahead(s.messages[i].expiry, now)) n++;
    return n;
}

int osd_message_alpha(int32_t ms_left)
{
    if (ms_left >= OSD_FADE_MS) return 255;
    if (ms_left <= 0) return 0;
    // Fades in a straight line over the last OSD_FADE_MS, so half of that time left gives 127.
    return ms_left * 255 / OSD_FADE_MS;
}

uint32_t osd_text_colorref(int font_color)
{
    if (font_color < 0 || font_color > 7) return 0xFFFFFF;
    return osd_color_table[font_color];
}

uint32_t osd_outline_colorref(uint32_t c)
{
    // The weights add up to 100, so the limit 11100 is a brightness of 111 out of 255. Black
    // 0x0A0A0A scores 1000 and gets the light outline, while red 0x5050FF scores 13250 and gets
    // the dark one.
    int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    // Dark text gets a light outline so it stays readable over a dark picture.
    return r * 30 + g * 59 + b * 11 < 11100 ? 0xFAFAFA : 0x010101;
}

uint32_t osd_rgb_to_colorref(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

uint32_t video_border_colorref(int index)
{
    if (index < 0 || index > 6) return 0;
    return osd_rgb_to_colorref(osd_border_rgb_table[index]);
}

uint32_t video_crosshair_color(int index)
{
    if (index < 0 || index > 7) return 0xFFFFFF;
    return osd_color_table[index];
}

uint32_t osd_bar_rgb(int gun_border, int light_gun, int border_color)
{
    // Uses the same conditions as geometry_gun_border, so the bars turn white when a gun border is
    // set and a gun is present.
    if (gun_border >= 1 && gun_border <= 4 && light_gun) return 0xFFFFFF;
    if (border_color < 0 || border_color > 6) return 0;
    return osd_border_rgb_table[border_color];
}

int osd_font_pixels(int font_size)
{
    static const int sizes[4] = {14, 17, 22, 28};
    if (font_size < 0 || font_size > 3) return 17;
    return sizes[font_size];
}

int osd_outline_pen_width(int font_pixels) { return font_pixels >= 22 ? 4 : 3; }

// Bit 0 of position chooses the right side and bit 1 the bottom. With a 17-pixel font and a view
// bottom of 480, y is 452.
OsdAnchor osd_anchor(const VideoRect &view, int position, int font_pixels)
{
    OsdAnchor a;
    a.right_aligned = position & 1;
    a.x = a.right_aligned ? view.right - 10 : view.left + 10;
    a.y = (position & 2) ? view.bottom - font_pixels - 11 : view.top + 8;
    return a;
}

OsdRewindBarLayout osd_rewind_bar_layout(const VideoRect &view, int fill, int font_pixels)
{
    if (fill < 0) fill = 0;
    if (fill > 1000) fill = 1000;
    OsdRewindBarLayout b;
    int vw = view.right - view.left;
    // The bar takes 40% of the view but at least 120 pixels. At 299 wide the minimum applies, and
    // at 300 the percentage gives the same 120.
    b.length = vw * 40 < 11993 ? 120 : vw * 40 / 100;
    b.x = (view.left + view.right - b.length) / 2;
    b.y = view.bottom - 22;
    // fill is in thousandths, so 500 on a 400-pixel bar fills 200.
    b.fill_length = b.length * fill / 1000;
    b.frame = VideoRect{b.x - 1, b.y - 1, b.x + b.length + 1, b.y + 9};
    b.track = VideoRect{b.x, b.y, b.x + b.length, b.y + 8};
    b.fill = VideoRect{b.x, b.y, b.x + b.fill_length, b.y + 8};
    b.box = VideoRect{b.x - 80, view.bottom - font_pixels - 36, b.x - 80 + b.length + 160, view.bottom - 6};
    b.text_x = b.x + b.length / 2;
    b.text_bottom = b.y - 6;
    return b;
}

void osd_rewind_bar_text(int tenths, char *out, size_t size)
{
    if (tenths <= 0) snprintf(out, size, "Rewind Limit Reached");
    else snprintf(out, size, "Rewind  %d.%d s", tenths / 10, tenths % 10);
}

OsdPauseMenuLayout osd_pause_menu_layout(const VideoRect &view, int count)
{
    OsdPauseMenuLayout m;
    int vw = view.right - view.left;
    int vh = view.bottom - view.top;
    if (count < 1) count = 1;
    m.item_height = 30;
    m.height = count * 30 + 46;
    if (m.height > vh - 6) {
        // 52 is the 46 pixels of fixed height plus a 6-pixel margin. Ten items in a height of 300
        // get 248 / 10 = 24 pixels each. Below 18 the rows stop shrinking, and the menu may then
        // be taller than the view.
        int e = (vh - 52) / count;
        m.item_height = e > 18 ? e : 18;
        m.height = count * m.item_height + 46;
    }
    m.width = 240;
    m.left = view.left + (vw - m.width) / 2;
    m.top = view.top + (vh - m.height) / 2;
    return m;
}

void osd_fps_text(int fps, char *out, size_t size) { snprintf(out, size, "%d FPS", fps); }

OsdMessagePlacement osd_message_placement(const VideoRect &view, int message_position, int frame_rate_position,
                                          int fps_shown, int rewind_shown, int font_size_setting)
{
    int font = osd_font_pixels(font_size_setting);
    int s = font + 6;
    OsdMessagePlacement p;
    p.first = osd_anchor(view, message_position, font);
    bool same_corner = fps_shown && (frame_rate_position & 3) == (message_position & 3);
    if (message_position & 2) {
        // At the bottom, messages stack upwards and must clear the rewind bar and, in the same
        // corner, the frame rate. With a 17-pixel font s is 23, so both together raise the first
        // line by 43 + 23 = 66 pixels.
        if (rewind_shown) p.first.y -= s + 20;
        if (same_corner) p.first.y -= s;
        p.step = -s;
    } else {
        if (same_corner) p.first.y += s;
        p.step = s;
    }
    return p;
}
