/*
 * Keeps the state of the chip views apart from any window drawing: it fetches a page as pixels or
 * text through the view's descriptor, reports whether it changed, and turns scrolling, zoom and
 * clicks into cells or lines. chip_view_reset must come first, as it sets the descriptor the other
 * functions read. chip_view_switch_state then picks a page and chip_view_refresh fills it. Hit
 * testing, preview and content size work on the result of the last refresh. The metrics in v.m
 * come from outside and survive a reset.
 */
#include "chip_view.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu_view.h"
#include "sound_view.h"
#include "vdp_view.h"

ChipView chip_views[CHIP_VIEWS];
// The position here is the index that chip_view_reset takes.
const ChipViewDescriptor *const chip_view_descriptors[CHIP_VIEWS] = {&vdp_view_descriptor, &sound_view_descriptor,
                                                                     &cpu_view_descriptor};

namespace {

char sprite_names[CHIP_VIEW_SPRITE_OPTIONS][12];

// -1 means that no cell is pointed at or locked and no line is selected.
void clear_cells(ChipView &v)
{
    v.pointed_col = v.pointed_row = v.locked_col = v.locked_row = -1;
    v.selected_line = -1;
}

// Allocates only the buffers that are missing, so a call after a partial failure tries again
// without leaking. The zeroed memory makes every previous line a valid empty string for the first
// comparison.
bool allocate(ChipView &v)
{
    if (v.lines && v.previous_lines && v.pixels && v.previous_pixels) return true;
    if (!v.lines) v.lines = (ChipViewLine *)std::calloc(CHIP_VIEW_LINES, sizeof(ChipViewLine));
    if (!v.previous_lines) v.previous_lines = (ChipViewLine *)std::calloc(CHIP_VIEW_LINES, sizeof(ChipViewLine));
    if (!v.pixels) v.pixels = (uint32_t *)std::calloc(CHIP_VIEW_PIXELS, sizeof(uint32_t));
    if (!v.previous_pixels) v.previous_pixels = (uint32_t *)std::calloc(CHIP_VIEW_PIXELS, sizeof(uint32_t));
    return v.lines && v.previous_lines && v.pixels && v.previous_pixels;
}

bool has_cells(const ChipView &v) { return chip_view_shows_picture(v) && chip_view_current(v).cell_size > 0; }

// Limits the page's zoom to 1 through CHIP_VIEW_ZOOM_MAX, so callers can divide by it.
int zoom_of(const ChipView &v)
{
    int z = v.page >= 0 && v.page < CHIP_VIEW_MAX_PAGES ? v.zoom[v.page] : 1;
    return z < 1 ? 1 : z > CHIP_VIEW_ZOOM_MAX ? CHIP_VIEW_ZOOM_MAX : z;
}

}  // namespace

// The pointers are fixed, but the names behind them are empty until chip_view_make_sprite_options
// writes them. The eight groups of ten cover indices 0 to 79.
const char *const chip_view_sprite_options[CHIP_VIEW_SPRITE_OPTIONS] = {
#define S10(n)                                                                                           \
    sprite_names[n], sprite_names[n + 1], sprite_names[n + 2], sprite_names[n + 3], sprite_names[n + 4], \
        sprite_names[n + 5], sprite_names[n + 6], sprite_names[n + 7], sprite_names[n + 8], sprite_names[n + 9]
    S10(0),  S10(10), S10(20), S10(30), S10(40),
    S10(50), S10(60), S10(70)
#undef S10
};

void chip_view_make_sprite_options(void)
{
    for (int i = 0; i < CHIP_VIEW_SPRITE_OPTIONS; i++)
        std::snprintf(sprite_names[i], sizeof sprite_names[i], "Sprite %d", i);
}

// Sets a view up for one descriptor; a bad index leaves it untouched. The view must be zeroed or
// already in use, because its old buffers are freed first.
bool chip_view_reset(ChipView &v, int index)
{
    if (index < 0 || index >= CHIP_VIEWS) return false;
    chip_view_release(v);
    // The metrics are carried across the memset, which clears everything else.
    ChipViewMetrics m = v.m;
    std::memset(&v, 0, sizeof v);
    v.m = m;
    chip_view_make_sprite_options();
    v.desc = chip_view_descriptors[index];
    clear_cells(v);
    for (int p = 0; p < CHIP_VIEW_MAX_PAGES; p++) v.zoom[p] = p < v.desc->page_count ? v.desc->pages[p].zoom : 1;
    return true;
}

// Frees the buffers and zeroes the sizes with them, so nothing indexes freed memory. The view can
// be used again, as the next refresh allocates anew.
void chip_view_release(ChipView &v)
{
    std::free(v.lines);
    std::free(v.previous_lines);
    std::free(v.pixels);
    std::free(v.previous_pixels);
    v.lines = v.previous_lines = nullptr;
    v.pixels = v.previous_pixels = nullptr;
    v.line_count = v.previous_line_count = 0;
    v.width = v.height = v.previous_width = v.previous_height = 0;
    v.window = nullptr;
}

const ChipViewPage &chip_view_current(const ChipView &v) { return v.desc->pages[v.page]; }

bool chip_view_is_picture_page(const ChipView &v)
{
    const ChipViewPage &p = chip_view_current(v);
    return p.picture && !p.custom && v.desc->picture;
}

// A picture page may have nothing to show when its last refresh failed, so the size is checked as
// well as the page type.
bool chip_view_shows_picture(const ChipView &v) { return chip_view_is_picture_page(v) && v.width > 0 && v.height > 0; }

// Only resets state and fetches nothing: pixels, lines and size still belong to the old page until
// the next refresh. Zoom is kept for each page.
bool chip_view_switch_state(ChipView &v, int page)
{
    if (!v.desc || page < 0 || page >= v.desc->page_count) return false;
    v.page = page;
    v.status[0] = 0;
    v.scroll_x = v.scroll_y = 0;
    clear_cells(v);
    v.option = 0;
    // No picture has this size, so the next one counts as changed even if its pixels match.
    v.previous_width = v.previous_height = 0;
    v.dragging = false;
    return true;
}

// Fetches the current page and returns true when its content differs from the last fetch. A custom
// page always reports a change, as there is nothing here to compare.
bool chip_view_refresh(ChipView &v)
{
    if (!allocate(v)) return false;
    const ChipViewPage &p = chip_view_current(v);
    bool changed = false;
    if (p.custom) {
        v.line_count = 0;
        v.width = v.height = 0;
        changed = true;
    } else if (p.picture && v.desc->picture) {
        v.message[0] = 0;
        int w = 0, h = 0;
        int ok = v.desc->picture(v.page, v.option, v.pixels, &w, &h, v.message, CHIP_VIEW_MESSAGE);
        // The product is taken in 64 bits so that large sizes cannot overflow and slip under the
        // limit.
        if (ok && w > 0 && h > 0 && (int64_t)w * h <= CHIP_VIEW_PIXELS) {
            size_t n = (size_t)w * (size_t)h;
            // The pixels are compared only when both sizes match, since otherwise rows would not
            // line up.
            changed = w != v.previous_width || h != v.previous_height ||
                      std::memcmp(v.pixels, v.previous_pixels, n * sizeof(uint32_t)) != 0;
            std::memcpy(v.previous_pixels, v.pixels, n * sizeof(uint32_t));
            v.width = v.previous_width = w;
            v.height = v.previous_height = h;
            v.line_count = v.previous_line_count = 0;
        } else {
            // Read before the sizes are zeroed below; going from a picture to a message is a
            // change even if the message is the same as before.
            bool was_picture = v.previous_width > 0 && v.previous_height > 0;
            std::snprintf(v.lines[0], CHIP_VIEW_LINE, "%s", v.message);
            changed = was_picture || v.previous_line_count != 1 || std::strcmp(v.lines[0], v.previous_lines[0]) != 0;
            std::memcpy(v.previous_lines[0], v.lines[0], CHIP_VIEW_LINE);
            v.line_count = v.previous_line_count = 1;
            v.width = v.height = v.previous_width = v.previous_height = 0;
        }
    } else {
        int n = v.desc->text ? v.desc->text(v.page, v.option, v.lines, CHIP_VIEW_LINES) : 0;
        if (n < 0) n = 0;
        if (n > CHIP_VIEW_LINES) n = CHIP_VIEW_LINES;
        // Ends each line by force, as strcmp here and strlen in chip_view_content_size need a
        // terminator.
        for (int i = 0; i < n; i++) v.lines[i][CHIP_VIEW_LINE - 1] = 0;
        changed = n != v.previous_line_count;
        for (int i = 0; i < n && !changed; i++) changed = std::strcmp(v.lines[i], v.previous_lines[i]) != 0;
        std::memcpy(v.previous_lines, v.lines, (size_t)n * sizeof(ChipViewLine));
        v.line_count = v.previous_line_count = n;
        v.width = v.height = v.previous_width = v.previous_height = 0;
    }
    // Comes last because the status depends on the size set above. A change of status alone does
    // not affect the returned value.
    chip_view_update_status(v);
    return changed;
}

bool chip_view_tick(ChipView &v, bool game_running)
{
    if (!game_running || !v.desc) return false;
    return chip_view_refresh(v);
}

// Describes the pointed cell first, then the locked one, then the descriptor's caption; without a
// picture the status is empty. Returns true only when the text changed.
bool chip_view_update_status(ChipView &v)
{
    char text[CHIP_VIEW_STATUS] = "";
    if (chip_view_shows_picture(v)) {
        const ChipViewPage &p = chip_view_current(v);
        if (p.cell_size > 0 && v.desc->cell_text && v.pointed_col >= 0)
            v.desc->cell_text(v.page, v.option, v.pointed_col, v.pointed_row, false, text);
        else if (p.cell_size > 0 && v.desc->cell_text && v.locked_col >= 0)
            v.desc->cell_text(v.page, v.option, v.locked_col, v.locked_row, true, text);
        else if (v.desc->caption) std::snprintf(text, sizeof text, "%s", v.desc->caption());
    }
    text[CHIP_VIEW_STATUS - 1] = 0;
    if (std::strcmp(text, v.status) == 0) return false;
    std::memcpy(v.status, text, sizeof text);
    return true;
}

// Maps a window position to a cell, undoing scroll, band and zoom. With a band of 40, zoom 2, no
// scrolling and cells of 8, the point 35, 60 is pixel 17, 10 and so column 2, row 1.
bool chip_view_hit_cell(const ChipView &v, int x, int y, int *column, int *row)
{
    if (!has_cells(v) || y < v.m.band) return false;
    int zoom = zoom_of(v);
    int px = (x + v.scroll_x) / zoom;
    int py = (v.scroll_y + y - v.m.band) / zoom;
    // The sum is tested before division because -1 / 2 rounds to 0 and would pass for the first
    // column.
    if (x + v.scroll_x < 0 || px >= v.width || py >= v.height) return false;
    int size = chip_view_current(v).cell_size;
    *column = px / size;
    *row = py / size;
    return true;
}

// Places an enlarged 8 by 8 cell at the right end of the band. A band of 60 with unit6 at 6 gives
// 54 / 8 = 6 screen pixels for each cell pixel. The pointed cell wins over the locked one, and a
// cell that is partly outside the picture has no preview.
bool chip_view_preview(const ChipView &v, int client_width, int *size, int *x0, int *y0)
{
    if (!has_cells(v) || !chip_view_current(v).preview) return false;
    int col = v.pointed_col >= 0 ? v.pointed_col : v.locked_col;
    int row = v.pointed_col >= 0 ? v.pointed_row : v.locked_row;
    if (col < 0 || row < 0 || (col + 1) * 8 > v.width || (row + 1) * 8 > v.height) return false;
    int r = (v.m.band - v.m.unit6) / 8;
    if (r < 1) return false;
    *size = r;
    *x0 = client_width - v.m.unit8 - 8 * r;
    *y0 = v.m.unit3;
    return true;
}

void chip_view_preview_pixels(const ChipView &v, uint32_t out[64])
{
    int col = v.pointed_col >= 0 ? v.pointed_col : v.locked_col;
    int row = v.pointed_col >= 0 ? v.pointed_row : v.locked_row;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            int px = col * 8 + x, py = row * 8 + y;
            bool in = col >= 0 && row >= 0 && px < v.width && py < v.height && v.pixels;
            // Positions outside the picture give 0, so all 64 values are set.
            out[y * 8 + x] = in ? v.pixels[(size_t)py * (size_t)v.width + (size_t)px] : 0;
        }
}

// Gives the scrollable size without the band; a custom page reports 0 by 0.
void chip_view_content_size(const ChipView &v, int *width, int *height)
{
    *width = *height = 0;
    if (chip_view_current(v).custom) return;
    if (chip_view_shows_picture(v)) {
        *width = v.width * zoom_of(v);
        *height = v.height * zoom_of(v);
        return;
    }
    int longest = 0;
    for (int i = 0; i < v.line_count && v.lines; i++) {
        int n = (int)std::strlen(v.lines[i]);
        if (n > longest) longest = n;
    }
    *width = v.m.unit16 + longest * v.m.char_width;
    *height = v.m.unit8 + v.line_count * v.m.line_height;
}

void chip_view_clamp(ChipView &v, int client_width, int page_height)
{
    if (page_height < 1) page_height = 1;
    if (chip_view_current(v).custom) v.scroll_y = 0;
    int w = 0, h = 0;
    chip_view_content_size(v, &w, &h);
    // The upper limit is applied before the lower one: content 200 wide in a client of 300 gives
    // -100, which the check for 0 then corrects.
    if (v.scroll_x > w - client_width) v.scroll_x = w - client_width;
    if (v.scroll_y > h - page_height) v.scroll_y = h - page_height;
    if (v.scroll_x < 0) v.scroll_x = 0;
    if (v.scroll_y < 0) v.scroll_y = 0;
}

// Returns true only when the zoom changed. Scrolling is not limited here; chip_view_clamp does
// that.
bool chip_view_wheel(ChipView &v, int delta, bool ctrl)
{
    int notches = delta / 120;
    if (chip_view_is_picture_page(v)) {
        if (ctrl) {
            int z = v.zoom[v.page];
            // Zoom goes by the sign of delta, so a movement under 120 still steps it, while
            // scrolling needs a whole notch.
            int next = delta > 0 ? z + 1 : delta < 0 ? z - 1 : z;
            if (next < 1) next = 1;
            if (next > CHIP_VIEW_ZOOM_MAX) next = CHIP_VIEW_ZOOM_MAX;
            v.zoom[v.page] = next;
            return next != z;
        }
        v.scroll_y -= notches * v.m.unit48;
        return false;
    }
    v.scroll_y -= notches * 3 * v.m.line_height;
    return false;
}

void chip_view_click(ChipView &v, int x, int y)
{
    int col = -1, row = -1;
    if (chip_view_hit_cell(v, x, y, &col, &row)) {
        // Clicking the locked cell again unlocks it.
        if (col == v.locked_col && row == v.locked_row) v.locked_col = v.locked_row = -1;
        else v.locked_col = col, v.locked_row = row;
        chip_view_update_status(v);
        return;
    }
    if (chip_view_is_picture_page(v) || chip_view_current(v).custom || y < v.m.band) return;
    int line = v.m.line_height > 0 ? (y + v.scroll_y - v.m.band - v.m.unit4) / v.m.line_height : -1;
    // A click below the last line clears the selection.
    if (line < 0 || line >= v.line_count) line = -1;
    v.selected_line = line;
    if (v.desc == &vdp_view_descriptor) vdp_view_register_line = line;
}

int chip_view_first_line(const ChipView &v) { return v.m.line_height > 0 ? v.scroll_y / v.m.line_height : 0; }
