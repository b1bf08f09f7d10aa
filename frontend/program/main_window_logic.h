// Decisions of the main window that need no Windows calls: the accelerator
// pre-filter, frames under an open menu, the aspect lock while sizing, the status
// bar's part edges, the pause menu and the light-gun crosshair shapes.
#pragma once
#include <cstdint>

// Keys that stay with lists and edit boxes instead of reaching the accelerators.
struct KeyContext {
    int is_keydown;  // WM_KEYDOWN (any other message: never kept)
    int vk;          // virtual key
    int ctrl, alt, shift;
    int game_running;
    int pico_running;   // a Sega Pico game runs (Page Up/Down turn its pages)
    int focus_is_edit;  // the focus is an "Edit" control
};
int accelerator_prefilter(const KeyContext *k);

// Seconds per frame under an open menu: 1 / frame rate x 100 / speed (speed 100
// during netplay).
double menu_frame_period(double frame_rate, int speed_percent, int netplay);
// One tick of the 8 ms menu timer: catches the deadline up when it is 0 or more
// than 0.1 s behind, then runs up to two ticks while now has reached the deadline;
// the deadline moves one period for each tick that ran a frame (tick returns 1).
// Returns the frames run.
int menu_timer_frames(double now, double *deadline, double period, int (*tick)(void *ctx), void *ctx);

// WM_SIZING edges.
enum SizingEdge {
    SIZING_LEFT = 1,
    SIZING_RIGHT = 2,
    SIZING_TOP = 3,
    SIZING_TOPLEFT = 4,
    SIZING_TOPRIGHT = 5,
    SIZING_BOTTOM = 6,
    SIZING_BOTTOMLEFT = 7,
    SIZING_BOTTOMRIGHT = 8,
};
struct SizingRect {
    int left, top, right, bottom;
};
// Keeps the picture's width-to-height ratio while the window is dragged: extra_w
// and extra_h are the frame, menu, toolbar and status bar around the picture.
void aspect_lock_sizing(int edge, SizingRect *r, int extra_w, int extra_h, double ratio);

// Right edges of the four status bar parts (message, slot, frame rate, speed).
void status_bar_part_edges(int client_width, int slot_width, int fps_width, int speed_width, int edges[4]);

// The pause menu over the picture.
constexpr int PAUSE_MENU_ITEMS = 8;
const char *pause_menu_item_text(int index);
int pause_menu_item_command(int index);  // 0: only unpause
int pause_menu_move(int index, int down);

// Whether pixel (x, y) of a size x size square belongs to crosshair shape 1-8
// (pass 0 the shape, 1 its outline).
int crosshair_shape_hit(int shape, int x, int y, int size, int pass);
// The main colour of a crosshair colour choice, as COLORREF (0x00BBGGRR).
uint32_t crosshair_preview_color(int choice);
// The cursor's pixel size for a size index, scaled by dpi / 96 and kept in 12-96.
int crosshair_pixel_size(int size_index, int dpi);
// Fills a size x size top-down 32-bit picture (0xAARRGGBB) of shape 1-8: the main
// colour where the shape is, the outline colour around it, 0 elsewhere.
void crosshair_build_pixels(int shape, int size, uint32_t main_colorref, uint32_t *pixels);
