#include "memory_viewer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cd_hw/megacd_hw.h"
#include "debugger_shared.h"
#include "machine.h"
#include "cd_hw/megacd.h"
#include "memory_spaces.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "base/translation.h"

MemoryViewerModel memview_model;

namespace {

MemoryViewerModel &M = memview_model;


int64_t kind_size(void)
{
    int kind = memview_kind();
    return kind < 0 ? 0 : (int64_t)memory_space_size(kind);
}

void add_kind(int kind) { M.kinds[M.kind_count++] = kind; }

int hex_digit(int ch)
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

void selection(int64_t *start, int64_t *end)
{
    int64_t a = M.anchor < 0 ? M.cursor : M.anchor;
    *start = a < M.cursor ? a : M.cursor;
    *end = a < M.cursor ? M.cursor : a;
}

bool only_hex_text(const char *text)
{
    for (const char *p = text; *p; p++)
        if (hex_digit((unsigned char)*p) < 0 && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    return true;
}

char shown_char(int b) { return (b >= 32 && b <= 126) ? (char)b : '.'; }

}  // namespace

void memview_model_reset(void)
{
    std::memset(&M, 0, sizeof M);
    M.cursor = M.anchor = -1;
    M.visible_rows = 1;
    M.snapshot_top = -1;
}

void memview_build_kind_list(const char *game_path)
{
    int remembered = memview_kind();
    M.kind_count = 0;
    if (memory_game_32x()) {
        add_kind(MEM_32X_RAM);
        add_kind(MEM_32X_ROM);
        if (memory_space_size(MEM_32X_SDRAM) > 0) add_kind(MEM_32X_SDRAM);
        if (memory_space_size(MEM_VRAM) > 0) {
            add_kind(MEM_VRAM);
            add_kind(MEM_CRAM);
            add_kind(MEM_VSRAM);
        }
        add_kind(MEM_68K_REGS);
        add_kind(MEM_Z80_REGS);
        add_kind(MEM_VDP_REGS);
    } else if (model_is_md_family(console_model)) {
        for (int k : {MEM_RAM, MEM_Z80_RAM, MEM_VRAM, MEM_CRAM, MEM_VSRAM, MEM_ROM}) add_kind(k);
        if (console_model == MODEL_MEGA_CD && !megacd_boot_cartridge()) {
            add_kind(MEM_PRG_RAM);
            add_kind(MEM_WORD_RAM);
        }
        for (int k : {MEM_68K_REGS, MEM_Z80_REGS, MEM_VDP_REGS}) add_kind(k);
    } else {
        for (int k : {MEM_RAM, MEM_VRAM, MEM_CRAM, MEM_ROM, MEM_Z80_REGS, MEM_VDP_REGS}) add_kind(k);
    }
    M.selected = 0;
    for (int i = 0; i < M.kind_count; i++)
        if (M.kinds[i] == remembered) M.selected = i;
    std::snprintf(M.game_path, sizeof M.game_path, "%s", game_path ? game_path : "");
    M.top_row = 0;
    M.cursor = -1;
    M.pending = false;
    M.snapshot_top = -1;
}

void memview_choose_kind(int index)
{
    if (index < 0 || index >= M.kind_count) return;
    M.selected = index;
    M.top_row = 0;
    M.pending = false;
    M.cursor = -1;
    M.snapshot_top = -1;
}

int memview_kind(void)
{
    return (M.kind_count > 0 && M.selected >= 0 && M.selected < M.kind_count) ? M.kinds[M.selected] : -1;
}

int memview_address_digits(void)
{
    int kind = memview_kind();
    uint64_t end = kind < 0 ? 0 : (uint64_t)memory_kind_base_address(kind) + memory_space_size(kind);
    return end < 0x10000 ? 4 : end < 0x100000 ? 5 : end < 0x1000000 ? 6 : end < 0x10000000 ? 7 : 8;
}

int64_t memview_row_count(void) { return (kind_size() + 15) / 16; }

void memview_row_address(int64_t row, char out[16])
{
    int kind = memview_kind();
    uint32_t address = (kind < 0 ? 0 : memory_kind_base_address(kind)) + (uint32_t)(row * 16);
    std::snprintf(out, 16, "%0*X:", memview_address_digits(), (unsigned)address);
}

void memview_clamp_top(void)
{
    int64_t rows = memview_row_count(), v = M.visible_rows;
    int64_t limit = v >= rows ? 0 : rows - v;
    if (M.top_row > limit) M.top_row = limit;
    if (M.top_row < 0) M.top_row = 0;
}

bool memview_set_cursor(int64_t offset, bool keep_anchor)
{
    int64_t size = kind_size();
    if (size <= 0) {
        M.cursor = -1;
        return false;
    }
    if (offset < 0) offset = 0;
    if (offset > size - 1) offset = size - 1;
    if (!keep_anchor || M.anchor < 0) M.anchor = offset;
    M.cursor = offset;
    M.pending = false;
    int64_t row = offset / 16;
    bool scrolled = false;
    if (row < M.top_row) {
        M.top_row = row;
        scrolled = true;
    } else if (row >= M.top_row + M.visible_rows) {
        M.top_row = row - M.visible_rows + 1;
        scrolled = true;
    }
    if (scrolled) {
        memview_clamp_top();
        M.snapshot_top = -1;
    }
    return scrolled;
}

bool memview_is_writable(void)
{
    int kind = memview_kind();
    if (kind < 0 || netplay_ops.active()) return false;
    MemorySpace s = memory_space_get(kind);
    return s.base && s.writable;
}

bool memview_type(int ch)
{
    int digit = hex_digit(ch);
    if (digit < 0 || M.cursor < 0 || !memview_is_writable()) return false;
    if (!M.pending) {
        M.pending = true;
        M.pending_digit = digit;
        return true;
    }
    memory_space_write(memview_kind(), M.cursor, M.pending_digit * 16 + digit);
    M.pending = false;
    memview_set_cursor(M.cursor + 1, false);
    return true;
}

bool memview_escape(void)
{
    if (!M.pending) return false;
    M.pending = false;
    return true;
}

char *memview_copy_text_of(int mode)
{
    if (M.cursor < 0) return nullptr;
    int kind = memview_kind();
    int64_t start, end;
    selection(&start, &end);
    if (mode == MEMVIEW_COPY_ADDRESS) {
        char *out = (char *)std::malloc(16);
        if (out)
            std::snprintf(out, 16, "%0*X", memview_address_digits(),
                          (unsigned)(memory_kind_base_address(kind) + (uint32_t)start));
        return out;
    }
    uint64_t count = (uint64_t)(end - start + 1);
    if (count > MEMVIEW_COPY_LIMIT) count = MEMVIEW_COPY_LIMIT;
    char *out = (char *)std::malloc((size_t)count * 3 + 1);
    if (!out) return nullptr;
    size_t n = 0;
    for (uint64_t i = 0; i < count; i++) {
        int b = memory_space_read(kind, start + (int64_t)i);
        if (b < 0) break;
        if (mode == MEMVIEW_COPY_CHARACTERS) {
            out[n++] = shown_char(b);
            continue;
        }
        if (mode == MEMVIEW_COPY_HEX && i > 0) out[n++] = (i % 16 == 0) ? '\n' : ' ';
        n += (size_t)std::snprintf(out + n, 3, "%02X", (unsigned)b);
    }
    out[n] = '\0';
    return out;
}

int memview_paste_text(const char *text, int mode)
{
    if (M.cursor < 0) return 0;
    if (!memview_is_writable()) {
        notice_ops.notify("This memory cannot be changed now");
        return 0;
    }
    if (!text || !*text) return 0;
    int kind = memview_kind();
    int64_t at, end;
    selection(&at, &end);
    int64_t size = kind_size();
    bool as_hex = mode == MEMVIEW_PASTE_NUMBERS || (mode == MEMVIEW_PASTE && only_hex_text(text));
    int written = 0;
    int high = -1;
    for (const char *p = text; *p && at < size; p++) {
        int value;
        if (as_hex) {
            int d = hex_digit((unsigned char)*p);
            if (d < 0) continue;
            if (high < 0) {
                high = d;
                continue;
            }
            value = high * 16 + d;
            high = -1;
        } else {
            if (*p == '\r' || *p == '\n') continue;
            value = (unsigned char)*p;
        }
        memory_space_write(kind, at++, value);
        written++;
    }
    if (written > 0) {
        M.snapshot_top = -1;
        char message[64];
        format_string(message, sizeof message, "%d byte%s pasted", written, written == 1 ? "" : "s");
        notice_ops.notify(message);
    }
    return written;
}

bool memview_jump_to(const char *text)
{
    int kind = memview_kind();
    if (kind < 0 || !text) return false;
    char field[32];
    std::snprintf(field, sizeof field, "%s", text);
    const char *p = field;
    while (*p == ' ' || *p == '\t') p++;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit((unsigned char)p[2]) >= 0) p += 2;
    if (hex_digit((unsigned char)*p) < 0) return false;
    uint64_t number = 0;
    for (; hex_digit((unsigned char)*p) >= 0; p++) number = (number << 4) | (uint64_t)hex_digit((unsigned char)*p);
    uint64_t base = memory_kind_base_address(kind), size = (uint64_t)kind_size();
    uint64_t offset = (number >= base && number - base < size) ? number - base : number;
    if (offset >= size) {
        char message[96];
        format_string(message, sizeof message, "That address is outside %s", memory_kind_name(kind));
        notice_ops.notify(message);
        return false;
    }
    // A fresh one-byte selection, as every other cursor move without Shift makes.
    M.cursor = M.anchor = (int64_t)offset;
    M.pending = false;
    M.top_row = (int64_t)offset / 16 - M.visible_rows / 2;
    memview_clamp_top();
    M.snapshot_top = -1;
    return true;
}

void memview_dump_name(char out[48])
{
    char name[48];
    std::snprintf(name, sizeof name, "%s.bin", memview_kind() < 0 ? "" : memory_kind_name(memview_kind()));
    for (char *p = name; *p; p++)
        if (*p == ' ' || *p == '(' || *p == ')') *p = '_';
    std::memcpy(out, name, sizeof name);
}

void memview_dump_range(int64_t *start, uint32_t *length)
{
    int64_t s = 0, e = 0;
    if (M.cursor >= 0) selection(&s, &e);
    if (M.cursor >= 0 && e > s) {
        *start = s;
        *length = (uint32_t)(e - s + 1);
    } else {
        *start = 0;
        *length = (uint32_t)kind_size();
    }
}

void memview_status(char out[MEMVIEW_STATUS_SIZE])
{
    int kind = memview_kind();
    if (M.cursor < 0) {
        format_string(out, MEMVIEW_STATUS_SIZE,
                      memview_is_writable() ? "Click a byte, then type hex digits to change it." : "Read only.");
        return;
    }
    int b = memory_space_read(kind, M.cursor);
    if (b < 0) {
        std::snprintf(out, MEMVIEW_STATUS_SIZE, " ");
        return;
    }
    char address[16];
    std::snprintf(address, sizeof address, "%0*X", memview_address_digits(),
                  (unsigned)(memory_kind_base_address(kind) + (uint32_t)M.cursor));
    if (M.cursor >= kind_size() - 1) {
        format_string(out, MEMVIEW_STATUS_SIZE, "%s: %02X (%d)", address, b, b);
        return;
    }
    int next = memory_space_read(kind, M.cursor + 1);
    if (next < 0) next = 0;
    int word = memory_big_endian() ? (b << 8) | next : (next << 8) | b;
    format_string(out, MEMVIEW_STATUS_SIZE, "%s: %02X (%d)   Word %04X%s", address, b, b, word,
                  memview_is_writable() ? "" : "   Read only");
}

bool memview_track_changes(void)
{
    int kind = memview_kind();
    int rows = M.visible_rows + 1;
    if (rows > MEMVIEW_MAX_ROWS) rows = MEMVIEW_MAX_ROWS;
    int cells = rows * 16;
    int64_t first = M.top_row * 16;
    if (M.snapshot_top != M.top_row || M.snapshot_kind != kind) {
        std::memset(M.changes, 0, sizeof M.changes);
        for (int i = 0; i < cells; i++) {
            int b = memory_space_read(kind, first + i);
            M.snapshot[i] = (uint8_t)(b < 0 ? 0 : b);
        }
        M.snapshot_top = M.top_row;
        M.snapshot_kind = kind;
        return true;
    }
    bool repaint = false;
    for (int i = 0; i < cells; i++) {
        int b = memory_space_read(kind, first + i);
        uint8_t v = (uint8_t)(b < 0 ? 0 : b);
        if (v != M.snapshot[i]) {
            M.snapshot[i] = v;
            M.changes[i] = MEMVIEW_CHANGE_TICKS;
            repaint = true;
        } else if (M.changes[i] > 0) {
            M.changes[i]--;
            repaint = true;
        }
    }
    return repaint;
}

int memview_tick(const char *game_path)
{
    const char *path = game_path ? game_path : "";
    if (M.kind_count > 0 && std::strcmp(path, M.game_path) != 0) {
        memview_build_kind_list(path);
        return MEMVIEW_TICK_REBUILT;
    }
    return memview_track_changes() ? MEMVIEW_TICK_REPAINT : 0;
}

int memview_key(int key, bool shift)
{
    if (memview_kind() < 0) return 0;
    int64_t v = M.visible_rows;
    switch (key) {
    case MEMVIEW_KEY_ESCAPE:
        if (M.cursor < 0) return 0;
        return memview_escape() ? MEMVIEW_KEY_REPAINT : MEMVIEW_KEY_CLOSE;
    case MEMVIEW_KEY_PAGE_UP: M.top_row -= v - 1; break;
    case MEMVIEW_KEY_PAGE_DOWN: M.top_row += v - 1; break;
    case MEMVIEW_KEY_HOME: M.top_row = 0; break;
    case MEMVIEW_KEY_END: M.top_row = memview_row_count(); break;
    case MEMVIEW_KEY_LEFT:
    case MEMVIEW_KEY_RIGHT:
    case MEMVIEW_KEY_UP:
    case MEMVIEW_KEY_DOWN: {
        if (M.cursor < 0) {
            M.anchor = -1;
            return (memview_set_cursor(M.top_row * 16, false) ? MEMVIEW_KEY_SCROLLED : 0) | MEMVIEW_KEY_REPAINT;
        }
        int64_t step = key == MEMVIEW_KEY_LEFT ? -1 : key == MEMVIEW_KEY_RIGHT ? 1 : key == MEMVIEW_KEY_UP ? -16 : 16;
        return (memview_set_cursor(M.cursor + step, shift) ? MEMVIEW_KEY_SCROLLED : 0) | MEMVIEW_KEY_REPAINT;
    }
    default: return 0;
    }
    memview_clamp_top();
    M.snapshot_top = -1;
    return MEMVIEW_KEY_SCROLLED | MEMVIEW_KEY_REPAINT;
}

int64_t memview_hit_test(int x, int y, int char_width, int row_height)
{
    int kind = memview_kind();
    int band = debugger_scale(38);
    if (kind < 0 || y < band || char_width <= 0 || row_height <= 0) return -1;
    int column = (x - debugger_scale(8)) / char_width;
    if (x < debugger_scale(8)) return -1;
    int row = (y - band) / row_height;
    int d = memview_address_digits();
    for (int k = 0; k < 16; k++) {
        int hex = d + 2 + 3 * k + (k > 7 ? 1 : 0);
        if (column == hex || column == hex + 1 || column == d + 53 + k) {
            int64_t offset = 16 * (M.top_row + row) + k;
            return memory_space_read(kind, offset) >= 0 ? offset : -1;
        }
    }
    return -1;
}

void memview_context_point(int64_t offset)
{
    if (offset < 0) return;
    int64_t start = 0, end = -1;
    if (M.cursor >= 0) selection(&start, &end);
    if (offset < start || offset > end) memview_set_cursor(offset, false);
}
