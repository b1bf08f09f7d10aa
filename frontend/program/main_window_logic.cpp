/*
 * Works out the main window's decisions from plain numbers, without calling Windows or keeping
 * state between calls; the caller holds what lasts, such as the timer deadline. Keys, frame
 * timing, window sizes and the pause menu are answered by independent functions. The crosshair
 * code is layered: one test says whether a pixel belongs to a shape, and the pixel builder asks it
 * twice, once for the shape and once for its outline.
 */
#include "main_window_logic.h"

#include "base/command_ids.h"

#include <cmath>
#include <cstdlib>

int accelerator_prefilter(const KeyContext *k)
{
    if (!k->is_keydown) return 0;
    const int VK_PAGE_UP = 0x21, VK_PAGE_DOWN = 0x22;
    if ((k->vk == VK_PAGE_UP || k->vk == VK_PAGE_DOWN) && !k->ctrl && !k->alt && !k->shift) return !k->pico_running;
    // With no game running a digit always gives 1; during a game it does so only while an edit
    // field has the focus. Shift is not tested, so Shift+5 counts like 5.
    if (k->vk >= '0' && k->vk <= '9' && !k->ctrl && !k->alt) return k->game_running ? k->focus_is_edit : 1;
    if (k->ctrl && (k->vk == 'C' || k->vk == 'X' || k->vk == 'A' || k->vk == 'V' || k->vk == 'Z'))
        return k->focus_is_edit;
    return 0;
}

// Seconds per frame: 60 frames at 200 percent give 1/60 * 100/200, about 0.0083. Netplay ignores
// the speed setting, and zero or negative inputs fall back to 60 and 100.
double menu_frame_period(double frame_rate, int speed_percent, int netplay)
{
    if (frame_rate <= 0) frame_rate = 60.0;
    int speed = netplay ? 100 : speed_percent;
    if (speed <= 0) speed = 100;
    return (1.0 / frame_rate) * 100.0 / speed;
}

int menu_timer_frames(double now, double *deadline, double period, int (*tick)(void *ctx), void *ctx)
{
    // A fresh deadline of 0, or one over 0.1 s late, restarts at now, so a long stall is not
    // caught up. Otherwise at most two frames run: now 10.000, deadline 9.980 and period 0.0167
    // give two and leave 10.0134. A refused tick does not move the deadline.
    if (*deadline == 0 || *deadline < now - 0.1) *deadline = now;
    int frames = 0;
    for (int pass = 0; pass < 2 && now >= *deadline; pass++) {
        if (tick(ctx)) {
            *deadline += period;
            frames++;
        }
    }
    return frames;
}

// The dragged side leads and the other follows. With ratio 4/3, extras of 16 and 60 and a right
// edge dragged to width 656, the picture is 640 by 480 and the window 540 high. The opposite edges
// stay put.
void aspect_lock_sizing(int edge, SizingRect *r, int extra_w, int extra_h, double ratio)
{
    int width, picture_h;
    if (edge == SIZING_TOP || edge == SIZING_BOTTOM) {
        picture_h = (r->bottom - r->top) - extra_h;
        if (picture_h < 64) picture_h = 64;
        width = extra_w + (int)std::lround(picture_h * ratio);
    } else {
        int picture_w = (r->right - r->left) - extra_w;
        if (picture_w < 64) picture_w = 64;
        picture_h = (int)std::lround(picture_w / ratio);
        width = extra_w + picture_w;
    }
    if (edge == SIZING_LEFT || edge == SIZING_TOPLEFT || edge == SIZING_BOTTOMLEFT) r->left = r->right - width;
    else r->right = r->left + width;
    int height = extra_h + picture_h;
    if (edge == SIZING_TOP || edge == SIZING_TOPLEFT || edge == SIZING_TOPRIGHT) r->top = r->bottom - height;
    else r->bottom = r->top + height;
}

void status_bar_part_edges(int client_width, int slot_width, int fps_width, int speed_width, int edges[4])
{
    edges[3] = client_width;
    edges[2] = client_width - speed_width;
    edges[1] = edges[2] - fps_width;
    edges[0] = edges[1] - slot_width;
    if (edges[0] < 0) edges[0] = 0;
    // Keeps the edges ascending in a narrow window. Width 100 with parts of 100, 80 and 60 first
    // gives 0, -40, 40, 100, and this raises -40 to 0.
    for (int i = 1; i < 4; i++)
        if (edges[i] < edges[i - 1]) edges[i] = edges[i - 1];
}

static const struct {
    const char *text;
    int command;
} pause_items[PAUSE_MENU_ITEMS] = {
    {"Resume", 0},
    {"Save State", CMD_SAVE_CURRENT_SLOT},
    {"Load State", CMD_LOAD_CURRENT_SLOT},
    {"Save Screenshot", CMD_SCREENSHOT},
    {"Sound On / Off", CMD_MUTE_ALL},
    {"Fullscreen", CMD_FULLSCREEN},
    {"Reset", CMD_RESET},
    {"Quit", CMD_STOP},
};

const char *pause_menu_item_text(int index)
{
    return index >= 0 && index < PAUSE_MENU_ITEMS ? pause_items[index].text : "";
}

int pause_menu_item_command(int index)
{
    return index >= 0 && index < PAUSE_MENU_ITEMS ? pause_items[index].command : 0;
}

int pause_menu_move(int index, int down)
{
    if (index < 0 || index >= PAUSE_MENU_ITEMS) index = 0;
    // Adding the count less one steps back without a negative remainder, so moving up from 0
    // reaches the last item.
    return down ? (index + 1) % PAUSE_MENU_ITEMS : (index + PAUSE_MENU_ITEMS - 1) % PAUSE_MENU_ITEMS;
}

// p widens the shape by that many pixels for the outline. Distances are compared squared: size 24
// gives a ring from 8 to 10 pixels, or 7 to 11 with p = 1.
int crosshair_shape_hit(int shape, int x, int y, int s, int p)
{
    int dx = x - s / 2, dy = y - s / 2;
    int adx = std::abs(dx), ady = std::abs(dy);
    int r2 = dx * dx + dy * dy;
    int h = s / 2, t = p + 1;
    int inner = h - 3 - t;
    if (inner < 0) inner = 0;
    int edge = p + h - 1;
    int m = s / 10, g = s / 8, r = s / 6, w = s < 32 ? 2 : 3;
    if (s <= 15) {
        m = 1;
        g = 2;
        r = 2;
    }
    int gap = g - p;
    int ring = r2 >= inner * inner && r2 <= (p + h - 2) * (p + h - 2);
    int harm = ady <= t && adx <= edge;
    int varm = adx <= t && ady <= edge;
    switch (shape) {
    case 1: return harm || varm;
    case 2: return (harm && adx >= gap) || (varm && ady >= gap);
    case 3: return (p + r) * (p + r) >= r2;
    case 4: return ring || (p + m) * (p + m) >= r2;
    case 5: {
        if (ring) return 1;
        int k = s < 15 ? 3 : s / 5;
        int start = h - 3 - k;
        int reach = p + k + h - 3;
        if (adx <= t && ady < start) return ady <= t && adx >= start;
        return (adx <= t && ady <= reach) || (ady <= t && adx >= start && adx <= reach);
    }
    case 6: return ring || (p + m) * (p + m) >= r2 || (harm && adx >= gap) || (varm && ady >= gap);
    case 7:
    case 8: {
        // The sum of both distances describes a diamond: at size 24 and p = 0 its band covers sums
        // 8 to 11, and the ticks run from 4 to 6.
        int e = h - 1, u = adx + ady;
        if (h + 2 * p - 1 >= u && u >= e - (3 * w / 2) - 2 * p) return 1;
        if (shape == 8 && u <= p + (h < 13 ? 2 : e / 6)) return 1;
        int lo = e * 42 / 100 - p, hi = p + e * 62 / 100;
        return (adx <= t && ady >= lo && ady <= hi) || (ady <= t && adx >= lo && adx <= hi);
    }
    default: return 0;
    }
}

uint32_t crosshair_preview_color(int choice)
{
    static const uint32_t colors[6] = {0xFFFFFF, 0x2020FF, 0x20FF20, 0x20FFFF, 0xFFFF20, 0x000000};
    return choice >= 0 && choice < 6 ? colors[choice] : 0xFFFFFF;
}

int crosshair_pixel_size(int size_index, int dpi)
{
    static const int sizes[4] = {16, 24, 32, 48};
    int base = size_index >= 0 && size_index < 4 ? sizes[size_index] : 24;
    if (dpi < 96) dpi = 96;
    // 24 at 144 dpi gives 36; 48 at 240 dpi gives 120, which is limited to 96.
    int px = base * dpi / 96;
    if (px < 12) px = 12;
    if (px > 96) px = 96;
    return px;
}

// Swaps red and blue and makes the pixel opaque: 0x2020FF becomes 0xFFFF2020.
static uint32_t colorref_to_argb(uint32_t c)
{
    uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

void crosshair_build_pixels(int shape, int size, uint32_t main_colorref, uint32_t *pixels)
{
    uint32_t main = colorref_to_argb(main_colorref);
    uint32_t outline = (main_colorref & 0xFFFFFF) == 0 ? 0xFFFFFFFFu : 0xFF000000u;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            uint32_t v = 0;
            // The shape is tested before its widened form, which covers it too; the other order
            // would paint everything in the outline colour. Pixels outside both stay 0, fully
            // transparent.
            if (crosshair_shape_hit(shape, x, y, size, 0)) v = main;
            else if (crosshair_shape_hit(shape, x, y, size, 1)) v = outline;
            pixels[y * size + x] = v;
        }
}
