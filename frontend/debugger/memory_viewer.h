// The Memory Viewer's model: the memories offered for the console, the rows of 16 bytes
// from the top row, the cursor and anchor of the selection, hex typing with a pending
// high digit, copy and paste texts, jumps, dumps, the status line and the change marks.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
    MEMVIEW_MAX_KINDS = 14,
    MEMVIEW_MAX_ROWS = 256,
    MEMVIEW_CELLS = MEMVIEW_MAX_ROWS * 16,
    MEMVIEW_CHANGE_TICKS = 6,
    MEMVIEW_STATUS_SIZE = 96,
};
enum : uint32_t { MEMVIEW_COPY_LIMIT = 1048576 };

enum MemviewCopy : int {
    MEMVIEW_COPY_HEX = 0,
    MEMVIEW_COPY_NUMBERS = 1,
    MEMVIEW_COPY_CHARACTERS = 2,
    MEMVIEW_COPY_ADDRESS = 3
};
enum MemviewPaste : int { MEMVIEW_PASTE = 0, MEMVIEW_PASTE_NUMBERS = 1, MEMVIEW_PASTE_CHARACTERS = 2 };

struct MemoryViewerModel {
    int kinds[MEMVIEW_MAX_KINDS];
    int kind_count;
    int selected;     // index into kinds
    int64_t top_row;  // rows of 16 bytes
    int64_t cursor;   // -1 none
    int64_t anchor;   // -1 none
    bool pending;     // a high digit typed and not yet written
    int pending_digit;
    int visible_rows;      // whole rows on screen, 1-256
    int64_t snapshot_top;  // -1 asks for a new snapshot
    int snapshot_kind;
    uint8_t snapshot[MEMVIEW_CELLS];
    uint8_t changes[MEMVIEW_CELLS];
    char game_path[512];
};
extern MemoryViewerModel memview_model;

void memview_model_reset(void);  // no kinds, no cursor
void memview_build_kind_list(const char *game_path);
void memview_choose_kind(int index);
int memview_kind(void);  // the selected MemoryKind, -1 without kinds
int memview_address_digits(void);
int64_t memview_row_count(void);
void memview_row_address(int64_t row, char out[16]);  // "0FF0000:"
void memview_clamp_top(void);
// Moves the cursor (clamped to the kind); true when the top row had to follow it.
bool memview_set_cursor(int64_t offset, bool keep_anchor);
bool memview_is_writable(void);
// A character typed: hex digits build a byte at the cursor. True when anything changed.
bool memview_type(int ch);
// Esc: true when it only dropped a pending digit (else the Debugger window closes).
bool memview_escape(void);
// The selection as clipboard text in a new heap buffer, or null.
char *memview_copy_text_of(int mode);
// Writes the text from the selection's start; the bytes written (0 when nothing).
int memview_paste_text(const char *text, int mode);
// An address typed in hex, as a console address of the kind or an offset. False when
// the text holds no hex digit or the place is outside the kind (with a message).
bool memview_jump_to(const char *text);
void memview_dump_name(char out[48]);
// The dump's range: the selection when it holds more than one byte, else the whole kind.
void memview_dump_range(int64_t *start, uint32_t *length);
void memview_status(char out[MEMVIEW_STATUS_SIZE]);
// Compares the shown bytes with the snapshot; true when the rows must be repainted.
bool memview_track_changes(void);
// The viewer's keys. Without a cursor only the page keys act, and an arrow puts the
// cursor on the first byte of the top row. Result bits: MEMVIEW_KEY_CLOSE (Esc with no
// digit pending: the Debugger window closes), MEMVIEW_KEY_SCROLLED (scroll bar and
// snapshot), MEMVIEW_KEY_REPAINT.
enum MemviewKey : int {
    MEMVIEW_KEY_ESCAPE,
    MEMVIEW_KEY_PAGE_UP,
    MEMVIEW_KEY_PAGE_DOWN,
    MEMVIEW_KEY_HOME,
    MEMVIEW_KEY_END,
    MEMVIEW_KEY_LEFT,
    MEMVIEW_KEY_RIGHT,
    MEMVIEW_KEY_UP,
    MEMVIEW_KEY_DOWN,
};
enum : int { MEMVIEW_KEY_CLOSE = 1, MEMVIEW_KEY_SCROLLED = 2, MEMVIEW_KEY_REPAINT = 4 };
int memview_key(int key, bool shift);
// The readable byte under a point of the rows area (pixels; the band is 38 units high and
// the text starts 8 units in), or -1.
int64_t memview_hit_test(int x, int y, int char_width, int row_height);
// A right click on offset: outside the selection the cursor moves there first.
void memview_context_point(int64_t offset);

// The timer: a new game path rebuilds the kind list (keeping the kind when the new list
// has it); else the change marks are brought up to date.
enum : int { MEMVIEW_TICK_REBUILT = 1, MEMVIEW_TICK_REPAINT = 2 };
int memview_tick(const char *game_path);
