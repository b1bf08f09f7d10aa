// Render filters: the constant table of the named filters, lookups by index and by name,
// selection (which frees or prepares filter memory) and application to one RGB565 picture.
// Everything runs on the thread that draws the picture; nothing here is reentrant.
#pragma once

#include <cstdint>

// RGB565 source (read only) and destination, pitches in bytes. A filter writes
// width * scale by height * scale pixels; lack of memory only sets render_filter_failed.
typedef void (*RenderFilterFn)(const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height, uint16_t *dst,
                               int32_t dst_pitch);

enum : uint64_t {
    RENDER_FILTER_NEEDS_XBRZ_TABLE = 1,  // the row needs the xBRZ colour distance table
};

struct RenderFilterRow {
    const char *name;  // shown in menus and kept in the settings
    int32_t scale;     // output is scale times wider and higher, 2 to 6
    RenderFilterFn function;
    uint64_t flags;
    const char *group;  // menu heading of the row
};

enum {
    RENDER_FILTER_COUNT = 41,
    RENDER_FILTER_MAX_WIDTH = 720,
    RENDER_FILTER_MAX_HEIGHT = 576,
};

// Index passed to the last render_filter_select, stored even when it names no row;
// -2 at start so that the first selection always counts as a change.
extern int32_t render_filter_selected;
// Cleared by render_filter_apply before a filter runs; set by a filter that ran out of memory.
extern int32_t render_filter_failed;

int32_t render_filter_count(void);
// The row of an index, or null when the index taken as unsigned is above the last row.
const RenderFilterRow *render_filter_get(int32_t index);
// The row of a name as the settings keep it (also the older "HQ-Style Nx" names and names
// ending in ".rpi"), or -1.
int32_t render_filter_find(const char *name);
// 1, or 0 when an xBRZ row cannot get its colour distance table.
int32_t render_filter_select(int32_t index);
// The row's scale, or 0 when the arguments are refused or the filter ran out of memory
// (the destination may then hold a partial picture). Pitches are not checked: the
// destination must hold width * scale by height * scale pixels.
int32_t render_filter_apply(int32_t index, const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height,
                            uint16_t *dst, int32_t dst_pitch);
// Frees the working memory that belongs to one filter choice.
void render_filter_free_scratch(void);
// Frees every filter buffer and the xBRZ memory (video shutdown).
void render_filter_free_all(void);
