/*
 * Keeps the list of watched addresses and the work on it that needs no window: reading and writing
 * through the console's memory map, formatting, editing and the .wch text. The functions share one
 * list, W, whose lines fill entries[0] to entries[count - 1] without gaps. Typed, loaded and
 * handed-over addresses pass through watch_address_intake, and new lines enter through
 * watch_insert, which refuses duplicates. An entry's value and valid hold its last reading,
 * against which watch_tick compares the next one.
 */
#include "ram_watch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine.h"
#include "memory_spaces.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "base/translation.h"

WatchList ram_watch_list;

namespace {

WatchList &W = ram_watch_list;
const char SEPARATOR_DASHES[] = "----------------------------";

// 0x6000000 to 0x603FFFF, 256 KB.
bool sdram_window(uint32_t address) { return address >= 0x6000000 && address < 0x6040000; }

// The note does not count: the same address, size and display with another note is still a
// duplicate.
bool same_watch(const WatchEntry &a, const WatchEntry &b)
{
    return a.address == b.address && a.size == b.size && a.display == b.display;
}

void refresh(WatchEntry &e) { watch_read_value(e, &e.value, &e.valid); }

// A line of the .wch text, its CR dropped and cut to 255 characters.
size_t next_line(const char *text, size_t length, size_t at, char line[256])
{
    size_t n = 0;
    while (at < length && text[at] != '\n') {
        char c = text[at++];
        // Characters past the 255th are read but not stored, so the next call still starts at the
        // next line.
        if (c != '\r' && n < 255) line[n++] = c;
    }
    line[n] = '\0';
    return at < length ? at + 1 : at;
}

long leading_decimal(const char *s)
{
    while (*s == ' ' || *s == '\t') s++;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    long v = 0;
    for (; *s >= '0' && *s <= '9'; s++)
        if (v < 100000000) v = v * 10 + (*s - '0');
    return negative ? -v : v;
}

// Reads up to the first character that is not a hex digit. With more than eight digits the shift
// pushes the first ones out, so 123456789 gives 0x23456789.
uint32_t leading_hex(const char *s)
{
    while (*s == ' ' || *s == '\t') s++;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
    uint32_t v = 0;
    for (;; s++) {
        int d = (*s >= '0' && *s <= '9')   ? *s - '0'
                : (*s >= 'a' && *s <= 'f') ? *s - 'a' + 10
                : (*s >= 'A' && *s <= 'F') ? *s - 'A' + 10
                                           : -1;
        if (d < 0) break;
        v = (v << 4) | (uint32_t)d;
    }
    return v;
}

}  // namespace

WatchEntry watch_new_entry(void)
{
    WatchEntry e;
    // Zero means no valid reading yet, no highlight and an empty note.
    std::memset(&e, 0, sizeof e);
    e.size = 'b';
    e.display = 'h';
    return e;
}

int watch_size_bytes(char size) { return size == 'd' ? 4 : size == 'w' ? 2 : 1; }

// Cuts to the 24 bits of the 68000's address bus, so FFFF0010 becomes FF0010. The SDRAM window is
// let through whole, since the mask would turn 6000010 into 10, an address in the ROM.
uint32_t watch_address_intake(uint32_t address) { return sdram_window(address) ? address : address & 0xFFFFFF; }

// Each return sets both outputs through a comma expression and yields true; on false they are left
// untouched, so callers must test the result first. Work RAM repeats through its range and the
// mask folds the copies together: E00010 and FF0010 both give offset 0x10, and in the last branch
// C000 and E000 both give 0.
bool watch_resolve_address(uint32_t a, int *kind, int64_t *offset)
{
    if (memory_game_32x()) {
        if (a <= 0x3FFFFF) return *kind = MEM_32X_ROM, *offset = a, true;
        if (sdram_window(a)) return *kind = MEM_32X_SDRAM, *offset = a - 0x6000000, true;
        if (a >= 0xE00000 && a <= 0xFFFFFF) return *kind = MEM_32X_RAM, *offset = a & 0xFFFF, true;
    } else if (model_is_md_family(console_model)) {
        if (a <= 0x3FFFFF) return *kind = MEM_ROM, *offset = a, true;
        if (a >= 0xA00000 && a < 0xA02000) return *kind = MEM_Z80_RAM, *offset = a - 0xA00000, true;
        if (a >= 0xE00000 && a <= 0xFFFFFF) return *kind = MEM_RAM, *offset = a & 0xFFFF, true;
    } else if (a >= 0xC000 && a <= 0xFFFF) {
        return *kind = MEM_RAM, *offset = a & 0x1FFF, true;
    }
    return false;
}

void watch_read_value(const WatchEntry &e, uint32_t *value, uint32_t *valid)
{
    *value = 0;
    *valid = 0;
    int n = watch_size_bytes(e.size);
    bool be = memory_big_endian();
    uint32_t v = 0;
    // Each byte is resolved on its own, because a value may run past the end of a memory. A word
    // at 3FFFFF needs 400000 as well, which resolves to nothing, so the whole reading is invalid
    // and value stays 0.
    for (int i = 0; i < n; i++) {
        int kind;
        int64_t offset;
        if (!watch_resolve_address(e.address + (uint32_t)i, &kind, &offset)) return;
        int b = memory_space_read(kind, offset);
        if (b < 0) return;
        // Bytes 12 34 give 0x1234 in big-endian order and 0x3412 in little-endian order.
        v = be ? (v << 8) | (uint32_t)b : v | ((uint32_t)b << (8 * i));
    }
    *value = v;
    *valid = 1;
}

void watch_format_value(const WatchEntry &e, char out[WATCH_VALUE_TEXT])
{
    out[0] = '\0';
    if (watch_is_separator(e)) return;
    if (!e.valid) {
        std::snprintf(out, WATCH_VALUE_TEXT, "??");
        return;
    }
    int n = watch_size_bytes(e.size);
    uint32_t v = n == 4 ? e.value : n == 2 ? (e.value & 0xFFFF) : (e.value & 0xFF);
    // Narrowing to the entry's size before widening copies the sign bit: the byte FE shows as FE
    // in hex, 254 unsigned and -2 signed.
    int32_t s = n == 4 ? (int32_t)v : n == 2 ? (int32_t)(int16_t)v : (int32_t)(int8_t)v;
    if (e.display == 'h') std::snprintf(out, WATCH_VALUE_TEXT, n == 4 ? "%08X" : n == 2 ? "%04X" : "%02X", (unsigned)v);
    else if (e.display == 'u') std::snprintf(out, WATCH_VALUE_TEXT, "%u", (unsigned)v);
    else std::snprintf(out, WATCH_VALUE_TEXT, "%d", (int)s);
}

bool watch_insert(const WatchEntry &e, int position)
{
    // This test also guarantees the free slot that the memmove below shifts into.
    if (W.count >= WATCH_MAX) return false;
    // Separators are exempt, so a list can hold several.
    if (!watch_is_separator(e))
        for (int i = 0; i < W.count; i++)
            if (!watch_is_separator(W.entries[i]) && same_watch(W.entries[i], e)) return false;
    int at = (position < 0 || position > W.count) ? W.count : position;
    std::memmove(&W.entries[at + 1], &W.entries[at], sizeof(WatchEntry) * (size_t)(W.count - at));
    W.entries[at] = e;
    W.entries[at].note[WATCH_NOTE_SIZE - 1] = '\0';
    // Reading at once gives the line a value to show and the next tick something to compare with.
    if (!watch_is_separator(e)) refresh(W.entries[at]);
    W.count++;
    return true;
}

void ram_watch_clear(void) { W.count = 0; }

// Returns the line to select next: the one that moved up into the gap, the new last line if the
// last was removed, or -1 if nothing was removed or the list is now empty.
int watch_remove(int selected)
{
    if (selected < 0 || selected >= W.count) return -1;
    std::memmove(&W.entries[selected], &W.entries[selected + 1], sizeof(WatchEntry) * (size_t)(W.count - selected - 1));
    W.count--;
    if (W.count == 0) return -1;
    return selected < W.count ? selected : W.count - 1;
}

int watch_duplicate(int selected)
{
    if (selected < 0 || selected >= W.count || watch_is_separator(W.entries[selected])) return -1;
    WatchEntry copy = W.entries[selected];
    // The copy moves on by its own size, so duplicating a word at FF0010 gives FF0012, right below
    // it. If that watch exists already, watch_insert refuses it and the result is -1.
    copy.address += (uint32_t)watch_size_bytes(copy.size);
    return watch_insert(copy, selected + 1) ? selected + 1 : -1;
}

int watch_add_separator(int selected)
{
    WatchEntry s = watch_new_entry();
    s.size = 'S';
    s.display = 'S';
    int at = (selected >= 0 && selected < W.count) ? selected + 1 : W.count;
    return watch_insert(s, at) ? at : -1;
}

int watch_move(int selected, int step)
{
    // A move past either end changes nothing and gives back the old selection.
    int other = selected + step;
    if (selected < 0 || selected >= W.count || other < 0 || other >= W.count) return selected;
    WatchEntry t = W.entries[selected];
    W.entries[selected] = W.entries[other];
    W.entries[other] = t;
    return other;
}

WatchEntry watch_entry_for(uint32_t address, int bytes, int display)
{
    WatchEntry e = watch_new_entry();
    e.address = watch_address_intake(address);
    e.size = bytes == 4 ? 'd' : bytes == 2 ? 'w' : 'b';
    e.display = display == 0 ? 's' : display == 1 ? 'u' : 'h';
    return e;
}

int watch_tick(const char *game_path, uint8_t changed[WATCH_MAX])
{
    int result = 0;
    std::memset(changed, 0, WATCH_MAX);
    const char *path = game_path ? game_path : "";
    // Watches belong to a game: another path empties the list, and a null path counts as the empty
    // one.
    if (std::strcmp(path, W.game_path) != 0) {
        std::snprintf(W.game_path, sizeof W.game_path, "%s", path);
        W.count = 0;
        result |= WATCH_TICK_EMPTIED;
    }
    for (int i = 0; i < W.count; i++) {
        WatchEntry &e = W.entries[i];
        if (watch_is_separator(e)) continue;
        uint32_t value, valid;
        watch_read_value(e, &value, &valid);
        // Two invalid readings count as unchanged, whatever their values. A highlight counts down
        // on unchanged ticks alone, and a repaint is asked for when it reaches 0, so that the
        // colour goes away.
        if (valid == e.valid && (!valid || value == e.value)) {
            if (e.highlight > 0 && --e.highlight == 0) result |= WATCH_TICK_REPAINT;
            continue;
        }
        // Only a change between two valid readings is highlighted. An address that becomes
        // readable or unreadable is marked as changed but gets no highlight.
        if (valid == e.valid) e.highlight = WATCH_HIGHLIGHT_TICKS;
        e.value = value;
        e.valid = valid;
        changed[i] = 1;
    }
    return result;
}

int watch_console_kind(void)
{
    if (memory_game_32x()) return 2;
    return console_model == MODEL_MEGA_CD ? 1 : 0;
}

void watch_parse_wch(const char *text, size_t length, bool replace)
{
    char line[256];
    size_t at = next_line(text, length, 0, line);
    long kind = leading_decimal(line);
    at = next_line(text, length, at, line);
    long count = leading_decimal(line);
    if (replace) W.count = 0;
    bool mega_cd = !memory_game_32x() && console_model == MODEL_MEGA_CD;
    // A header naming another console leads to a notice and no more; the lines are loaded all the
    // same.
    const char *other = nullptr;
    if (kind == 2 && (!memory_game_32x() || console_model == MODEL_MEGA_CD)) other = "32X";
    if (kind == 1 && !mega_cd) other = "Mega CD";
    if (other) {
        char message[160];
        format_string(message, sizeof message, "These watches are for %s addresses; they may not fit this game", other);
        notice_ops.notify(message);
    }
    long counted = 0;
    // Blank lines do not use up the count from the header, but lines with too few fields do.
    while (counted < count && at < length) {
        at = next_line(text, length, at, line);
        if (!line[0]) continue;
        counted++;
        char *field[6];
        field[0] = line;
        int tabs = 0;
        // Splits at the first five tabs only, so further tabs stay part of the note. The first and
        // fifth fields, the line's index and the constant 0 in watch_build_wch, are not used.
        for (char *p = line; *p && tabs < 5; p++)
            if (*p == '\t') {
                *p = '\0';
                field[++tabs] = p + 1;
            }
        if (tabs < 5) continue;
        WatchEntry e = watch_new_entry();
        e.address = watch_address_intake(leading_hex(field[1]));
        char size = field[2][0];
        e.size = (size == 'S' || size == 'd' || size == 'w') ? size : 'b';
        char display = field[3][0];
        e.display = (display == 'u' || display == 'h') ? display : 's';
        if (!watch_is_separator(e)) std::snprintf(e.note, sizeof e.note, "%s", field[5]);
        watch_insert(e, -1);
    }
}

// The caller frees the text, whose length excludes the final zero byte; null means the allocation
// failed.
char *watch_build_wch(size_t *length)
{
    *length = 0;
    size_t room = 160 * (size_t)W.count + 64;
    char *out = (char *)std::malloc(room);
    if (!out) return nullptr;
    size_t n = (size_t)std::snprintf(out, room, "%d\r\n%d\r\n", watch_console_kind(), W.count);
    for (int i = 0; i < W.count && n < room; i++) {
        const WatchEntry &e = W.entries[i];
        char display = e.display ? e.display : 's';
        const char *note = watch_is_separator(e) ? SEPARATOR_DASHES : e.note;
        int w = std::snprintf(out + n, room - n, "%05X\t%08X\t%c\t%c\t0\t%s\r\n", (unsigned)i, (unsigned)e.address,
                              e.size, display, note);
        if (w < 0) break;
        n += (size_t)w;
    }
    // snprintf returns the length it wanted, not what it wrote, so n can pass room after a cut
    // line. The loop then stops, and this brings n back to the text really present.
    if (n >= room) n = room - 1;
    *length = n;
    return out;
}

bool watch_parse_set_value(const char *text, char display, uint32_t *value)
{
    if (!text || !*text) return false;
    const char *s = text;
    bool negative = *s == '-';
    if (negative) s++;
    int base = display == 'h' ? 16 : 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // A minus sign wraps to two's complement: -2 becomes FFFFFFFE, of which watch_write_value
    // stores FFFE for a word and FE for a byte. A 0x prefix selects hex whatever the display.
    uint32_t v = (uint32_t)std::strtoull(s, nullptr, base);
    *value = negative ? 0u - v : v;
    return true;
}

bool watch_write_value(const WatchEntry &e, uint32_t value)
{
    if (netplay_ops.active()) {
        notice_ops.notify("The memory cannot be changed during netplay");
        return false;
    }
    int n = watch_size_bytes(e.size);
    bool be = memory_big_endian();
    for (int i = 0; i < n; i++) {
        int kind;
        int64_t offset;
        if (!watch_resolve_address(e.address + (uint32_t)i, &kind, &offset)) {
            notice_ops.notify("That address is not in a memory that can be changed");
            return false;
        }
        // The reverse of watch_read_value: for the word 0x1234, the first address gets 12 in
        // big-endian order and 34 in little-endian order.
        int shift = be ? 8 * (n - 1 - i) : 8 * i;
        memory_space_write(kind, offset, (int)((value >> shift) & 0xFF));
    }
    return true;
}

void watch_editor_start(bool editing, int selected, char address[16], int *size, int *display,
                        char note[WATCH_NOTE_SIZE])
{
    WatchEntry e = watch_new_entry();
    bool listed = selected >= 0 && selected < W.count;
    if (editing && listed) {
        e = W.entries[selected];
    } else if (listed && !watch_is_separator(W.entries[selected])) {
        // A new watch starts from the selected line's address, size and display, but not its note.
        e.address = W.entries[selected].address;
        e.size = W.entries[selected].size;
        e.display = W.entries[selected].display;
    }
    address[0] = '\0';
    // A zero address is shown only when editing; for a new watch the field stays empty.
    if (editing || e.address != 0) std::snprintf(address, 16, "%X", (unsigned)e.address);
    *size = e.size == 'd' ? 2 : e.size == 'w' ? 1 : 0;
    *display = e.display == 'h' ? 2 : e.display == 'u' ? 1 : 0;
    std::snprintf(note, WATCH_NOTE_SIZE, "%s", e.note);
}

int watch_editor_accept(const WatchEditorFields &f, bool editing, int selected, int *select)
{
    char address[64];
    std::snprintf(address, sizeof address, "%s", f.address ? f.address : "");
    if (!address[0]) {
        notice_ops.notify("Type the address in hex");
        return WATCH_EDIT_STAY;
    }
    char set_value[24];
    std::snprintf(set_value, sizeof set_value, "%s", f.set_value ? f.set_value : "");
    WatchEntry e = watch_new_entry();
    e.address = watch_address_intake(leading_hex(address));
    e.size = f.size == 2 ? 'd' : f.size == 1 ? 'w' : 'b';
    e.display = f.display == 2 ? 'h' : f.display == 1 ? 'u' : 's';
    std::snprintf(e.note, sizeof e.note, "%s", f.note ? f.note : "");
    uint32_t value = 0;
    // An empty value field gives false here, and the memory is then left alone.
    bool write = watch_parse_set_value(set_value, e.display, &value);
    int line;
    if (editing && selected >= 0 && selected < W.count) {
        WatchEntry &old = W.entries[selected];
        // The old highlight is carried over, so editing a line does not cut its colour short.
        e.highlight = old.highlight;
        old = e;
        refresh(old);
        line = selected;
    } else {
        // A new watch goes right below the selected line, or to the end when none is selected.
        line = (selected >= 0 && selected < W.count) ? selected + 1 : W.count;
        if (!watch_insert(e, line)) {
            notice_ops.notify("That watch is in the list already");
            return WATCH_EDIT_REFUSED;
        }
    }
    // Read before the write, so that the next tick shows the new value in red.
    if (write) watch_write_value(W.entries[line], value);
    *select = line;
    return WATCH_EDIT_DONE;
}
