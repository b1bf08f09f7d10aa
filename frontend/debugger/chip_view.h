// The chip views of the debugger (the VDP, Sound and CPU viewers): one window shape for
// three constant descriptions. A view shows one page at a time, as text lines, as a
// picture of 0x00RRGGBB pixels (drawn at 1x to 8x) or drawn by the view itself. The
// record and its rules are plain C++; chip_view_win32.cpp is the window around them.
#pragma once

#include <cstdint>

enum : int {
    CHIP_VIEWS = 3,
    CHIP_VIEW_VDP = 0,
    CHIP_VIEW_SOUND = 1,
    CHIP_VIEW_CPU = 2,
    CHIP_VIEW_LINES = 200,
    CHIP_VIEW_LINE = 160,
    CHIP_VIEW_PIXELS = 1048576,
    CHIP_VIEW_MESSAGE = 160,
    CHIP_VIEW_STATUS = 220,
    CHIP_VIEW_MAX_PAGES = 16,
    CHIP_VIEW_ZOOM_MAX = 8,
    CHIP_VIEW_SPRITE_OPTIONS = 80,
};

typedef char ChipViewLine[CHIP_VIEW_LINE];

struct ChipViewRect {
    int left, top, right, bottom;
};

struct ChipViewPage {
    const char *name;
    bool picture;
    const char *const *options;
    int option_count;
    int zoom;
    const char *buttons[4];
    int button_count;
    bool custom;
    int cell_size;  // 0 without cells
    bool preview;   // the tile preview beside the status text
};

struct ChipViewDescriptor {
    const char *title;
    const ChipViewPage *pages;
    int page_count;
    int (*text)(int page, int option, ChipViewLine *lines, int room);
    int (*picture)(int page, int option, uint32_t *pixels, int *width, int *height, char *message, int size);
    void (*button)(void *window, int page, int button, ChipViewLine *lines, int count);
    void (*draw)(void *dc, const ChipViewRect &content, int page, int option);
    // Cell pages: the pointed or locked cell's text; the caption of the last picture.
    void (*cell_text)(int page, int option, int column, int row, bool locked, char out[CHIP_VIEW_STATUS]);
    const char *(*caption)(void);
};

// Lengths in pixels that the window measured (units already scaled).
struct ChipViewMetrics {
    int band;         // the toolbar band's height (38 units)
    int unit2;        // 2 units
    int unit3;        // 3 units
    int unit4;        // 4 units
    int unit6;        // 6 units
    int unit8;        // 8 units
    int unit16;       // 16 units
    int unit48;       // 48 units
    int char_width;   // of the monospaced font (8 units when it reports none)
    int line_height;  // its height plus 2 units
};

struct ChipView {
    const ChipViewDescriptor *desc;
    void *window;
    int page, option;
    int zoom[CHIP_VIEW_MAX_PAGES];
    int selected_line;
    int pointed_col, pointed_row, locked_col, locked_row;
    int status_x;
    int anchor_x, anchor_y;
    bool dragging;
    char status[CHIP_VIEW_STATUS];
    int scroll_x, scroll_y;
    ChipViewLine *lines, *previous_lines;
    int line_count, previous_line_count;
    uint32_t *pixels, *previous_pixels;
    int width, height, previous_width, previous_height;
    char message[CHIP_VIEW_MESSAGE];
    ChipViewMetrics m;
    int paints;  // the window's paints of the content, counted for its tests
};

extern ChipView chip_views[CHIP_VIEWS];
extern const ChipViewDescriptor *const chip_view_descriptors[CHIP_VIEWS];
// "Sprite 0" to "Sprite 79", made when a view opens.
extern const char *const chip_view_sprite_options[CHIP_VIEW_SPRITE_OPTIONS];
void chip_view_make_sprite_options(void);

// A cleared record of view index on page 0 with every page at its own zoom (the window
// is kept); false for an index out of range.
bool chip_view_reset(ChipView &v, int index);
// Frees the buffers and clears the counts and the window.
void chip_view_release(ChipView &v);
const ChipViewPage &chip_view_current(const ChipView &v);
// The page shows the producer's picture now (not its message).
bool chip_view_shows_picture(const ChipView &v);
bool chip_view_is_picture_page(const ChipView &v);
// The state part of a page switch: scroll, cells, selection, option, status and the
// previous picture size reset; the zoom of every page kept. An invalid page is refused.
bool chip_view_switch_state(ChipView &v, int page);
// Asks the producers for fresh content; true when what is shown changed. False without
// buffers (allocated at the first call).
bool chip_view_refresh(ChipView &v);
// The 250 ms tick: a refresh while a game runs; true when the content must repaint.
bool chip_view_tick(ChipView &v, bool game_running);
// The status text (pointed cell, locked cell, caption); true when it changed.
bool chip_view_update_status(ChipView &v);
// The cell under a client point, false for none.
bool chip_view_hit_cell(const ChipView &v, int x, int y, int *column, int *row);
// The tile preview's square size R and top-left; false when there is none to draw.
bool chip_view_preview(const ChipView &v, int client_width, int *size, int *x0, int *y0);
// The 64 pixels of the previewed cell (row by row), read from the picture.
void chip_view_preview_pixels(const ChipView &v, uint32_t out[64]);
// The content's size in pixels (width, height) for the scroll bars.
void chip_view_content_size(const ChipView &v, int *width, int *height);
// Clamps both positions to the content less the visible size and to 0.
void chip_view_clamp(ChipView &v, int client_width, int page_height);
// The wheel: Ctrl zooms a picture page within 1 to 8; otherwise a picture page scrolls
// by 48 units a notch and other pages by three lines. True when the zoom changed.
bool chip_view_wheel(ChipView &v, int delta, bool ctrl);
// A left click at a client point: locks or unlocks a cell, or selects a text line.
void chip_view_click(ChipView &v, int x, int y);
// The first text line drawn and its y for a vertical position.
int chip_view_first_line(const ChipView &v);
