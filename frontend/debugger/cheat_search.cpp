/*
 * Finds where a game keeps a number by taking a snapshot of one memory area and dropping the
 * offsets that fail each later comparison. The state is one global object: a first scan fills it,
 * each next scan saves it for undo and then filters it, and choosing another area or size ends the
 * search. A surviving offset can be written once, frozen, or turned into cheat codes. The frozen
 * list is separate from the search: the cheat engine reads it through hooks that must be bound
 * first, and its entries keep their own area and size.
 */
#include "cheat_search.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "cd_hw/megacd_hw.h"
#include "machine.h"
#include "cd_hw/megacd.h"
#include "memory_spaces.h"
#include "ops/netplay_ops.h"
#include "base/paths.h"
#include "shell/state_slots.h"
#include "base/text_nocase.h"
#include "base/translation.h"
#include "base/utf8_text.h"

// Each scan holds 0x80000 offsets at 5 bytes, about 2.6 MB, and there are two with the undo copy,
// so this belongs in static storage and not on a stack.
CheatSearch cheat_search;
CheatSearchView cheat_search_view;

namespace {

CheatSearch &S = cheat_search;

const char NETPLAY_REFUSAL[] = "Not while netplay is on: the other player would not see it.";
const char NO_ROW[] = "Select an address in the list first.";

bool big_endian(void) { return memory_big_endian(); }
bool netplay_exists(void) { return netplay_ops.state() != 0; }

// The debugger's memory kind behind a search kind; -1 when it is not there now.
int memory_kind_of(int kind)
{
    switch (kind) {
    // Work RAM has a memory kind in every case, which is what makes it usable as the fallback when
    // another area is missing.
    case CHEAT_MEMORY_WORK_RAM: return memory_game_32x() ? MEM_32X_RAM : MEM_RAM;
    case CHEAT_MEMORY_PRG_RAM:
    case CHEAT_MEMORY_WORD_RAM:
        if (memory_game_32x() || console_model != MODEL_MEGA_CD || megacd_boot_cartridge()) return -1;
        return kind == CHEAT_MEMORY_PRG_RAM ? MEM_PRG_RAM : MEM_WORD_RAM;
    case CHEAT_MEMORY_SDRAM: return memory_game_32x() ? MEM_32X_SDRAM : -1;
    default: return -1;
    }
}

int read_kind_byte(int kind, int32_t offset)
{
    int m = memory_kind_of(kind);
    // The length is asked for again at each read because an area can shrink or vanish after a
    // scan; offsets beyond it read as 0.
    if (m < 0 || offset < 0 || offset >= cheat_search_kind_length(kind)) return 0;
    int b = memory_space_read(m, offset);
    return b < 0 ? 0 : b;
}

// Joins two bytes in the console's order: 12 34 in memory gives 0x1234 when big-endian and 0x3412
// otherwise.
int value_at(int32_t offset, int two_bytes)
{
    int a = read_kind_byte(S.kind, offset);
    if (!two_bytes) return a;
    int b = read_kind_byte(S.kind, offset + 1);
    return big_endian() ? (a << 8 | b) : (b << 8 | a);
}

// The format is translated before it is filled in, so a translation must keep the same conversions
// in the same order. Longer text is cut to the message size.
void say(char message[CHEAT_SEARCH_MESSAGE], const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, CHEAT_SEARCH_MESSAGE, tr(format), args);
    va_end(args);
}

// A typed number: 0 empty, 1 a number in value, -1 anything else (negative, not a number).
int parse_number(const char *text, long *value)
{
    while (text && (*text == ' ' || *text == '\t')) text++;
    // Text of blanks alone counts as empty, not as an error.
    if (!text || !*text) return 0;
    // strtol reports overflow through errno but never clears it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    while (end && (*end == ' ' || *end == '\t')) end++;
    // "12 " is accepted, while "12a" and "-5" are refused; value is then left untouched.
    if (end == text || (end && *end) || errno || v < 0) return -1;
    *value = v;
    return 1;
}

// Set to's number for the current size, or a message.
bool set_to_value(const char *text, long *value, char message[CHEAT_SEARCH_MESSAGE])
{
    int got = parse_number(text, value);
    if (got == 0) {
        say(message, "Type the value to hold in Set to.");
        return false;
    }
    long top = S.two_bytes ? 65535 : 255;
    // The sign of got is tested first because value has not been set when parsing failed.
    if (got < 0 || *value > top) {
        say(message, S.two_bytes ? "Set to: 0 to 65535." : "Set to: 0 to 255 (choose Size 2 bytes for larger values).");
        return false;
    }
    return true;
}

bool same_game(const char *a, const char *b) { return same_nocase(a ? a : "", b ? b : ""); }

void copy_path(char out[CHEAT_SEARCH_PATH], const char *path)
{
    std::snprintf(out, CHEAT_SEARCH_PATH, "%s", path ? path : "");
}

int freeze_count(void) { return S.frozen_count; }
// The pointer leads into the live array, so it holds only until the list changes: unfreezing moves
// entries.
const CheatFreeze *freeze_entry(int index) { return index >= 0 && index < S.frozen_count ? &S.frozen[index] : nullptr; }
void freeze_byte(int kind, int offset, uint8_t value) { cheat_search_write_byte(kind, offset, value); }

}  // namespace

// The engine gets functions and not a copy of the list, so a freeze or unfreeze takes effect
// without telling it.
void cheat_search_bind(void)
{
    cheat_freeze_host.count = freeze_count;
    cheat_freeze_host.entry = freeze_entry;
    cheat_freeze_host.write_byte = freeze_byte;
    cheat_freeze_host.write_value = cheat_search_write_value;
}

const char *cheat_search_kind_name(int kind)
{
    // Indexed by kind, so the order must follow the CheatMemoryKind values. The names are returned
    // untranslated.
    static const char *const names[CHEAT_SEARCH_KINDS] = {"Work RAM", "Mega CD PRG-RAM", "Mega CD Word RAM",
                                                          "32X SDRAM (SH-2)"};
    return kind >= 0 && kind < CHEAT_SEARCH_KINDS ? names[kind] : "";
}

bool cheat_search_kind_available(int kind) { return memory_kind_of(kind) >= 0; }

int cheat_search_kind_or_work_ram(int kind) { return cheat_search_kind_available(kind) ? kind : CHEAT_MEMORY_WORK_RAM; }

// No length may exceed CHEAT_SEARCH_SPAN, the size of the scan arrays; PRG-RAM fills it exactly.
// Word RAM is halved in 1M mode, so the result can change while a game runs.
int32_t cheat_search_kind_length(int kind)
{
    switch (memory_kind_of(kind)) {
    case MEM_RAM:
    case MEM_32X_RAM: return big_endian() ? 0x10000 : 0x2000;
    case MEM_PRG_RAM: return 0x80000;
    case MEM_WORD_RAM: return (megacd_hw.regs[MCD_REG_MEMORY] & MCD_MODE_1M) ? 0x20000 : 0x40000;
    case MEM_32X_SDRAM: return 0x40000;
    default: return 0;
    }
}

// Offset 0x1234 becomes FF1234 in big-endian work RAM, D234 in the smaller one, 201234 in Word RAM
// and 06001234 in SDRAM. The cheat codes are built from this same text.
void cheat_search_address_text(int kind, int32_t offset, char out[16])
{
    switch (kind) {
    case CHEAT_MEMORY_PRG_RAM: std::snprintf(out, 16, "%06X", (unsigned)(offset & 0x7FFFF)); return;
    case CHEAT_MEMORY_WORD_RAM: std::snprintf(out, 16, "%06X", (unsigned)(0x200000 + (offset & 0x3FFFF))); return;
    case CHEAT_MEMORY_SDRAM: std::snprintf(out, 16, "%08X", (unsigned)(0x06000000 + (offset & 0x3FFFF))); return;
    default:
        if (big_endian()) std::snprintf(out, 16, "FF%04X", (unsigned)(offset & 0xFFFF));
        else std::snprintf(out, 16, "%04X", (unsigned)(0xC000 + (offset & 0x1FFF)));
        return;
    }
}

int cheat_search_read_byte(int32_t offset) { return read_kind_byte(S.kind, offset); }

int cheat_search_read_value(int32_t offset) { return value_at(offset, S.two_bytes); }

void cheat_search_write_byte(int kind, int32_t offset, int value)
{
    int m = memory_kind_of(kind);
    if (m < 0 || offset < 0 || offset >= cheat_search_kind_length(kind)) return;
    memory_space_write(m, offset, value & 0xFF);
}

// Splits the value so that reading it back in the console's order gives the same number. At the
// last offset of an area the second byte is dropped by the range check.
void cheat_search_write_value(int kind, int32_t offset, int value)
{
    int high = (value >> 8) & 0xFF, low = value & 0xFF;
    cheat_search_write_byte(kind, offset, big_endian() ? high : low);
    cheat_search_write_byte(kind, offset + 1, big_endian() ? low : high);
}

void cheat_search_first_scan(const char *game_path)
{
    // The kind may have been chosen while another console was running, so it is checked again
    // before its length is taken.
    S.kind = cheat_search_kind_or_work_ram(S.kind);
    // The length is kept for the whole search; next scans walk this many offsets even if the area
    // changes size meanwhile.
    S.length = cheat_search_kind_length(S.kind);
    CheatSearchScan &c = S.scan;
    std::memset(c.candidate, 0, sizeof c.candidate);
    int32_t count = 0;
    // Big-endian 2-byte values are looked for at even offsets only, where the 68000 and SH-2 keep
    // their words: 0x10000 bytes give 32768 candidates. Otherwise each offset with a following
    // byte counts, 8191 of 0x2000.
    bool even_only = S.two_bytes && big_endian();
    for (int32_t o = 0; o < S.length; o++) {
        // The last offset of a 2-byte search has no second byte: not read past the end.
        bool whole = !S.two_bytes || o + 1 < S.length;
        uint16_t v = (uint16_t)(whole ? value_at(o, S.two_bytes) : 0);
        c.last_value[o] = c.before_value[o] = v;
        if (whole && (!even_only || !(o & 1))) {
            c.candidate[o] = 1;
            count++;
        }
    }
    c.candidate_count = count;
    S.started = 1;
    // An undo copy from an earlier search may have another area or size, so it must not be
    // restored over this one.
    S.undo_available = 0;
    copy_path(S.search_game, game_path);
}

int cheat_search_next_scan(int find, const char *value_text, const char *game_path, int (*ask_two_bytes)(void),
                           char message[CHEAT_SEARCH_MESSAGE])
{
    message[0] = 0;
    if (!S.started) {
        say(message, "Click First Scan first.");
        return 0;
    }
    long wanted = 0;
    if (find == CHEAT_FIND_EQUAL) {
        int got = parse_number(value_text, &wanted);
        if (got == 0) {
            say(message, "Type the value to look for.");
            return 0;
        }
        if (S.two_bytes && (got < 0 || wanted > 65535)) {
            say(message, "Only values from 0 to 65535 can be searched (a 2-byte value is the largest).");
            return 0;
        }
        // A value such as 300 cannot be in one byte, so a switch to 2 bytes is offered. A refusal
        // leaves the search as it was, with no message.
        if (!S.two_bytes && got > 0 && wanted >= 256 && wanted <= 65535) {
            if (!ask_two_bytes || !ask_two_bytes()) return 0;
            // The size must change before the new first scan, which reads it. The filter below
            // then runs at once on the fresh snapshot, keeping the offsets that hold the value
            // now.
            S.two_bytes = 1;
            cheat_search_first_scan(game_path);
        } else if (!S.two_bytes && (got < 0 || wanted > 255)) {
            say(message, "Only values from 0 to 255 fit in 1 byte: choose Size 2 bytes for larger ones.");
            return 0;
        }
    }
    // Saved after the input checks, so a refused value does not cost the user the previous undo
    // step. After a switch to 2 bytes it holds the new, unfiltered snapshot.
    std::memcpy(&S.undo, &S.scan, sizeof S.undo);
    S.undo_available = 1;
    CheatSearchScan &c = S.scan;
    for (int32_t o = 0; o < S.length; o++) {
        if (!c.candidate[o]) continue;
        uint16_t now = (uint16_t)value_at(o, S.two_bytes);
        // The comparison is with the previous scan, not the first: a value going 5, 9, 7 counts as
        // decreased at the last step.
        uint16_t old = c.last_value[o];
        bool keep;
        switch (find) {
        case CHEAT_FIND_EQUAL: keep = now == wanted; break;
        case CHEAT_FIND_CHANGED: keep = now != old; break;
        case CHEAT_FIND_UNCHANGED: keep = now == old; break;
        case CHEAT_FIND_INCREASED: keep = old < now; break;
        // Decreased, and also what an unknown find value falls back to.
        default: keep = now < old; break;
        }
        c.before_value[o] = old;
        c.last_value[o] = now;
        if (!keep) {
            c.candidate[o] = 0;
            c.candidate_count--;
        }
    }
    return 1;
}

// Goes back one step only. The remembered values return with the candidates, so the next scan
// compares with the older snapshot again.
int cheat_search_undo(char message[CHEAT_SEARCH_MESSAGE])
{
    message[0] = 0;
    if (!S.started || !S.undo_available) return 0;
    std::memcpy(&S.scan, &S.undo, sizeof S.scan);
    S.undo_available = 0;
    int n = S.scan.candidate_count;
    say(message, n == 1 ? "Last Next Scan undone: %d address." : "Last Next Scan undone: %d addresses.", n);
    return 1;
}

int cheat_search_rows(int32_t *offsets, int max)
{
    // Above the limit no rows are given at all, not the first 300. The caller's array must have
    // room for max entries.
    if (!S.started || S.scan.candidate_count > CHEAT_SEARCH_ROWS) return 0;
    int n = 0;
    for (int32_t o = 0; o < S.length && n < max; o++)
        if (S.scan.candidate[o]) offsets[n++] = o;
    return n;
}

void cheat_search_status_text(char out[CHEAT_SEARCH_MESSAGE])
{
    int n = S.scan.candidate_count;
    if (!S.started) say(out, "Click First Scan to begin.");
    else if (n == 0) say(out, "Nothing found. Click First Scan to start over.");
    else if (n > CHEAT_SEARCH_ROWS) say(out, "%d addresses: click Next Scan to narrow it down.", n);
    else say(out, n == 1 ? "%d address left." : "%d addresses left.", n);
}

// Compares kind and exact offset but not size: a 2-byte freeze at 0x10 is not found from 0x11, and
// one offset has a single entry whatever its size.
int cheat_search_frozen_index(int32_t offset)
{
    for (int i = 0; i < S.frozen_count; i++)
        if (S.frozen[i].kind == S.kind && S.frozen[i].offset == offset) return i;
    return -1;
}

int cheat_search_netplay_refuses(char message[CHEAT_SEARCH_MESSAGE])
{
    if (!netplay_exists()) return 0;
    say(message, NETPLAY_REFUSAL);
    return 1;
}

int cheat_search_add_cheat(int32_t offset, const char *name, const char *set_to, char message[CHEAT_SEARCH_MESSAGE])
{
    message[0] = 0;
    if (offset < 0) {
        say(message, NO_ROW);
        return 0;
    }
    long v = 0;
    if (!set_to_value(set_to, &v, message)) return 0;
    // A cheat switched on one PC only would make the two games differ.
    if (cheat_search_netplay_refuses(message)) return 0;
    char a[16], b[16];
    cheat_search_address_text(S.kind, offset, a);
    char title[CHEAT_DESCRIPTION_SIZE];
    if (name && *name) std::snprintf(title, sizeof title, "%s", name);
    else std::snprintf(title, sizeof title, tr("Cheat search %s"), a);
    bool md = big_endian();
    // The codes are one byte wide: in big-endian form the byte is padded to four digits, so 99 at
    // offset 0x1234 gives FF1234:0063, otherwise D234:63.
    const char *form = md ? "%s:00%02X" : "%s:%02X";
    // Switched-off cheats do not stop the adding; only the message differs.
    bool off = app_settings.cheats_enabled == 0;
    if (!S.two_bytes) {
        char code[CHEAT_CODE_SIZE];
        std::snprintf(code, sizeof code, form, a, (unsigned)v);
        if (cheats_add(code, title) < 0) {
            say(message, "The cheat list is full (%d cheats).", (int)CHEATS_MAX);
            return 0;
        }
        cheats_save_current();
        say(message,
            off ? "Added %s, but cheats are switched off: tick Enable Cheats in the Cheats window."
                : "Added %s. Switch it on or off under Cheats.",
            code);
        return 1;
    }
    // Both halves need a place, so room for two is checked before either is added.
    if (cheats_count() > CHEATS_MAX - 2) {
        say(message, "The cheat list is full (%d cheats).", (int)CHEATS_MAX);
        return 0;
    }
    cheat_search_address_text(S.kind, offset + 1, b);
    unsigned high = (unsigned)(v >> 8), low = (unsigned)(v & 0xFF);
    char first[CHEAT_CODE_SIZE], second[CHEAT_CODE_SIZE];
    // 300 is 0x012C: the first address gets 01 and the second 2C when big-endian, the other way
    // round if not.
    std::snprintf(first, sizeof first, form, a, md ? high : low);
    std::snprintf(second, sizeof second, form, b, md ? low : high);
    // Cut to 100 bytes to leave room for the (1/2) and (2/2) endings. The cut can fall inside a
    // multi-byte character, whose remains are then trimmed.
    title[100] = 0;
    utf8_trim_partial(title);
    char name1[CHEAT_DESCRIPTION_SIZE], name2[CHEAT_DESCRIPTION_SIZE];
    std::snprintf(name1, sizeof name1, "%.100s (1/2)", title);
    std::snprintf(name2, sizeof name2, "%.100s (2/2)", title);
    // The flag is raised around the two adds only, and the list is rebuilt once afterwards,
    // whether they succeeded or not.
    cheat_list.batch = 1;
    int one = cheats_add(first, name1);
    int two = one >= 0 ? cheats_add(second, name2) : -1;
    cheat_list.batch = 0;
    // One half alone would set only one byte of the value, so it is taken out again when the other
    // was refused.
    if (one >= 0 && two < 0) cheats_remove_at(one);
    cheats_rebuild();
    if (two < 0) {
        say(message, "The cheat list is full (%d cheats).", (int)CHEATS_MAX);
        return 0;
    }
    cheats_save_current();
    say(message,
        off ? "Added %s and %s, but cheats are switched off: tick Enable Cheats in the Cheats window."
            : "Added %s and %s. Switch them on or off under Cheats.",
        first, second);
    return 1;
}

int cheat_search_toggle_freeze(int32_t offset, const char *set_to, char message[CHEAT_SEARCH_MESSAGE])
{
    message[0] = 0;
    if (offset < 0) {
        say(message, NO_ROW);
        return 0;
    }
    // Unfreezing comes before the value and netplay checks, so it works whatever is typed in Set
    // to and during a session.
    int at = cheat_search_frozen_index(offset);
    if (at >= 0) {
        // The last entry fills the gap, so the list keeps no order and an index is not valid after
        // a removal.
        S.frozen[at] = S.frozen[S.frozen_count - 1];
        S.frozen_count--;
        say(message, "Unfrozen.");
        return 1;
    }
    long v = 0;
    long typed = 0;
    // An empty Set to freezes the value the address holds at this moment.
    if (parse_number(set_to, &typed) == 0) v = cheat_search_read_value(offset);
    else if (!set_to_value(set_to, &v, message)) return 0;
    if (cheat_search_netplay_refuses(message)) return 0;
    if (S.frozen_count >= CHEAT_FREEZE_MAX) {
        say(message, "Too many frozen addresses (%d): unfreeze some first.", (int)CHEAT_FREEZE_MAX);
        return 0;
    }
    // Kind and size are stored with the entry, so later changes to the search settings do not
    // alter what is frozen.
    S.frozen[S.frozen_count++] = CheatFreeze{S.kind, S.two_bytes, offset, (int32_t)v};
    say(message, "Frozen at %d: the game cannot change it until you click Unfreeze.", (int)v);
    return 1;
}

void cheat_search_unfreeze_all(char message[CHEAT_SEARCH_MESSAGE])
{
    S.frozen_count = 0;
    say(message, "Everything unfrozen.");
}

const char *cheat_search_change_value_check(const char *text, int *value)
{
    long v = 0;
    int got = parse_number(text, &v);
    long top = S.two_bytes ? 65535 : 255;
    // Empty text is refused here too, unlike in freezing, where it means the current value.
    if (got <= 0 || v > top)
        return tr(S.two_bytes ? "Type a number from 0 to 65535."
                              : "Type a number from 0 to 255 (a larger value needs Size 2 bytes).");
    *value = (int)v;
    return nullptr;
}

// Expects a value that passed the check above: a larger one is not refused but loses its upper
// bits, so 300 written as 1 byte becomes 44.
void cheat_search_change_value(int32_t offset, int value, char message[CHEAT_SEARCH_MESSAGE])
{
    if (S.two_bytes) cheat_search_write_value(S.kind, offset, value);
    else cheat_search_write_byte(S.kind, offset, value);
    say(message, "Changed to %d. The game can change it again (Freeze holds it).", value);
}

void cheat_search_choose_kind(int kind, const char *game_path)
{
    S.kind = cheat_search_kind_or_work_ram(kind);
    // Remembers the area really used, after any fallback, together with its game, so that
    // reopening the window can restore it.
    S.chosen_kind = S.kind;
    copy_path(S.chosen_game, game_path);
    S.started = 0;
}

void cheat_search_choose_size(int two_bytes)
{
    S.two_bytes = two_bytes ? 1 : 0;
    S.started = 0;
}

// The order matters: a search of another game is dropped first, and only without a search do the
// size return to 1 byte and the area to the remembered one.
int cheat_search_opening(const char *game_path)
{
    if (S.started && !same_game(S.search_game, game_path)) S.started = 0;
    if (!S.started) S.two_bytes = 0;
    int kind = same_game(S.chosen_game, game_path) ? S.chosen_kind : CHEAT_MEMORY_WORK_RAM;
    kind = cheat_search_kind_or_work_ram(kind);
    // A search that holds goes on in its own area.
    if (!S.started) S.kind = kind;
    return S.kind;
}

void cheat_search_remember(int find, const char *value_text)
{
    S.find = find;
    std::snprintf(S.value_text, sizeof S.value_text, "%s", value_text ? value_text : "");
}

// Frozen offsets mean nothing in another game, so they go with the search. The hook is null when
// no window has set it.
void cheat_search_close(void)
{
    S.started = 0;
    S.frozen_count = 0;
    if (cheat_search_view.destroy) cheat_search_view.destroy();
}

// The old snapshot no longer matches memory after a jump in the game's state. Frozen values are
// kept, unlike on closing.
void cheat_search_invalidate(void)
{
    S.started = 0;
    if (cheat_search_view.search_dropped)
        cheat_search_view.search_dropped(
            tr("The game was reset or a state was loaded: click First Scan to start again."));
}

void cheat_search_place(const CheatRect &main, const CheatRect &work, int width, int height, int *x, int *y)
{
    int left = main.right + 4;
    if (left + width > work.right) {
        // With a work area 0 to 1920, a main window 900 to 1700 and width 300, the right side
        // would end at 2004, so left becomes 596. If that side is too narrow as well, the window
        // overlaps the main one at the right edge.
        left = main.left - width - 4;
        if (left < work.left) left = work.right - width;
    }
    // Applied last so that a window larger than the work area keeps its left edge visible; the top
    // is handled the same way.
    if (left < work.left) left = work.left;
    int top = main.top;
    if (top + height > work.bottom) top = work.bottom - height;
    if (top < work.top) top = work.top;
    *x = left;
    *y = top;
}
