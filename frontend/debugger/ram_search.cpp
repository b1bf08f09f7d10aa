/*
 * Narrows the offsets of one console memory down to those whose values pass a chosen comparison.
 * The shared state keeps a candidate mark, the previous value and a change count for each offset,
 * and the results list is rebuilt from the marks. Memories must be set up first, since that fixes
 * the length; a reset then marks the offsets and records their values, and each search drops those
 * that fail. Every operation that alters the state saves it first, for a single level of undo.
 */
#include "ram_search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine.h"
#include "memory_spaces.h"
#include "ops/notice_ops.h"
#include "base/translation.h"

RamSearch ram_search;

namespace {

RamSearch &R = ram_search;


uint32_t mask_of(int n) { return n >= 4 ? 0xFFFFFFFFu : n == 2 ? 0xFFFFu : 0xFFu; }

// Turns raw bits into the number to compare. One byte 0xFF is -1 in signed mode and 255 in the
// others. The 64-bit result holds both signed and unsigned 32-bit values, so comparisons and
// differences do not overflow.
int64_t extend(uint32_t raw, int n, int mode)
{
    raw &= mask_of(n);
    if (mode != RAM_SEARCH_SIGNED) return (int64_t)raw;
    return n >= 4 ? (int64_t)(int32_t)raw : n == 2 ? (int64_t)(int16_t)raw : (int64_t)(int8_t)raw;
}

int64_t absolute(int64_t v) { return v < 0 ? -v : v; }

// Any size other than 2 or 4 counts as 1.
int size_of(const RamSearchSettings &s) { return s.size == 4 ? 4 : s.size == 2 ? 2 : 1; }

// The Specific Address field as an offset of the chosen memory.
int64_t address_offset(const char *text)
{
    char field[40];
    std::snprintf(field, sizeof field, "%s", text ? text : "");
    uint64_t a = std::strtoull(field, nullptr, 16);
    const RamSearchMemory &m = R.memories[R.memory];
    // Console addresses of these memories are reduced to offsets, for example 0x6000010 to 0x10,
    // and smaller numbers are taken as offsets already.
    if (m.kind == MEM_32X_SDRAM && a > 0x5FFFFFF) return (int64_t)(a - 0x6000000);
    if (m.kind == MEM_Z80_RAM && a > 0x9FFFFF) return (int64_t)(a - 0xA00000);
    // Entry 0 is the main RAM in every list. With base 0xFF0000, both FF0010 and 10 lead to offset
    // 0x10.
    if (R.memory == 0 && a >= m.base) return (int64_t)(a - m.base);
    return (int64_t)a;
}

bool passes(int op, int64_t x, int64_t y, int64_t d, int64_t m, int64_t r)
{
    switch (op) {
    case RAM_SEARCH_LESS: return x < y;
    case RAM_SEARCH_GREATER: return x > y;
    case RAM_SEARCH_LESS_OR_SAME: return x <= y;
    case RAM_SEARCH_GREATER_OR_SAME: return x >= y;
    case RAM_SEARCH_EQUAL: return x == y;
    case RAM_SEARCH_NOT_EQUAL: return x != y;
    case RAM_SEARCH_DIFFERENT_BY: return absolute(x - y) == d;
    // Modulo: 10 passes with m = 4 and r = 2. The test of m keeps a zero or empty field from
    // dividing by zero; nothing passes then.
    default: return m > 0 && x % m == r;
    }
}

}  // namespace

RamSearchSettings ram_search_defaults(void)
{
    // The values are given by position, so they must follow the order of the fields in
    // RamSearchSettings.
    return RamSearchSettings{1,   false, RAM_SEARCH_UNSIGNED, RAM_SEARCH_PREVIOUS, RAM_SEARCH_EQUAL, "0", "0", "0",
                             "1", "2"};
}

// Each branch adds at least one memory, with the main RAM first, because ram_search_choose_memory
// falls back to entry 0. The base is added to offsets for display and for watches.
void ram_search_init_memories(const char *game_path)
{
    R.memory_count = 0;
    if (memory_game_32x()) {
        R.memories[R.memory_count++] = {"68000 RAM", MEM_32X_RAM, 0xFF0000};
        if (memory_space_size(MEM_32X_SDRAM) > 0)
            R.memories[R.memory_count++] = {"32X SDRAM (SH-2)", MEM_32X_SDRAM, 0x6000000};
    } else if (model_is_md_family(console_model)) {
        R.memories[R.memory_count++] = {"68000 RAM", MEM_RAM, 0xFF0000};
        R.memories[R.memory_count++] = {"Z80 RAM", MEM_Z80_RAM, 0xA00000};
    } else {
        R.memories[R.memory_count++] = {"RAM", MEM_RAM, 0xC000};
    }
    std::snprintf(R.game_path, sizeof R.game_path, "%s", game_path ? game_path : "");
    ram_search_choose_memory(0);
}

// Sets only the memory and its length, capped at RAM_SEARCH_SPAN. Marks and old values stay as
// they were, so a reset has to follow, as ram_search_tick does.
void ram_search_choose_memory(int index)
{
    R.memory = (index >= 0 && index < R.memory_count) ? index : 0;
    uint32_t size = memory_space_size(R.memories[R.memory].kind);
    R.length = size > RAM_SEARCH_SPAN ? RAM_SEARCH_SPAN : size;
}

uint32_t ram_search_read_value(int64_t offset, int n)
{
    bool be = memory_big_endian();
    int kind = R.memories[R.memory].kind;
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
        int b = memory_space_read(kind, offset + i);
        uint32_t byte = b < 0 ? 0 : (uint32_t)b;
        // Bytes 12 34 give 0x1234 in big-endian order and 0x3412 otherwise. Unreadable bytes count
        // as 0.
        v = be ? (v << 8) | byte : v | (byte << (8 * i));
    }
    return v;
}

// There is one copy, so each save replaces the one before. The results list is not saved, as undo
// rebuilds it from the marks.
void ram_search_save_undo(void)
{
    std::memcpy(&R.undo, &R.state, sizeof R.state);
    R.undo_available = true;
}

bool ram_search_undo(void)
{
    if (!R.undo_available) return false;
    std::memcpy(&R.state, &R.undo, sizeof R.state);
    R.undo_available = false;
    ram_search_rebuild_results();
    return true;
}

void ram_search_reset(const RamSearchSettings &s)
{
    int n = size_of(s);
    ram_search_save_undo();
    std::memset(&R.state, 0, sizeof R.state);
    // The whole value must fit: with a length of 65536 and four bytes, the last offset is 65532.
    // Unless misaligned is set, wider values start at even offsets only, four-byte ones included.
    for (uint32_t i = 0; i + (uint32_t)n <= R.length; i++) {
        if (n > 1 && !s.misaligned && (i & 1)) continue;
        R.state.candidate[i] = 1;
        R.state.previous[i] = ram_search_read_value(i, n);
    }
    ram_search_rebuild_results();
}

void ram_search_run(const RamSearchSettings &s)
{
    int n = size_of(s);
    int mode = s.mode;
    ram_search_save_undo();
    int64_t f = 0, a = 0;
    // Change counts are stored up to 65535, so that field is parsed as an unsigned two-byte number
    // whatever the value size is.
    if (s.compare == RAM_SEARCH_SPECIFIC_VALUE) f = ram_search_parse_number(s.value_text, n, mode);
    else if (s.compare == RAM_SEARCH_SPECIFIC_ADDRESS) a = address_offset(s.address_text);
    else if (s.compare == RAM_SEARCH_CHANGES) f = ram_search_parse_number(s.changes_text, 2, RAM_SEARCH_UNSIGNED);
    int64_t d = 0, m = 0, r = 0;
    if (s.op == RAM_SEARCH_DIFFERENT_BY) d = ram_search_parse_number(s.different_text, n, RAM_SEARCH_UNSIGNED);
    if (s.op == RAM_SEARCH_MODULO) {
        m = ram_search_parse_number(s.modulo_text, n, RAM_SEARCH_UNSIGNED);
        // The remainder is the typed value or count; for the other comparisons it stays 0, which
        // finds exact multiples.
        if (s.compare == RAM_SEARCH_SPECIFIC_VALUE || s.compare == RAM_SEARCH_CHANGES) r = f;
    }
    // Read once before the loop, so all candidates are compared with the same value.
    int64_t at_address = s.compare == RAM_SEARCH_SPECIFIC_ADDRESS ? extend(ram_search_read_value(a, n), n, mode) : 0;
    RamSearchState &st = R.state;
    for (uint32_t i = 0; i < R.length; i++) {
        if (!st.candidate[i]) continue;
        uint32_t h = ram_search_read_value(i, n);
        int64_t x = extend(h, n, mode), y;
        switch (s.compare) {
        case RAM_SEARCH_PREVIOUS: y = extend(st.previous[i], n, mode); break;
        case RAM_SEARCH_SPECIFIC_VALUE: y = f; break;
        case RAM_SEARCH_SPECIFIC_ADDRESS: y = at_address; break;
        default:
            // Here the count itself is compared, as it stood before this search.
            x = st.changes[i];
            y = f;
            break;
        }
        if (!passes(s.op, x, y, d, m, r)) {
            st.candidate[i] = 0;
            continue;
        }
        // Only survivors get here. If 5 was stored and 7 is read, "greater than previous" passes,
        // the count goes up by one and 7 becomes the previous value. The count stops at 0xFFFF
        // instead of wrapping to 0.
        if (h != st.previous[i] && st.changes[i] < 0xFFFF) st.changes[i]++;
        st.previous[i] = h;
    }
    ram_search_rebuild_results();
}

void ram_search_clear_changes(void)
{
    ram_search_save_undo();
    // Counts do not decide which offsets are candidates, so the results list stays valid.
    std::memset(R.state.changes, 0, sizeof R.state.changes);
}

void ram_search_eliminate(const int *lines, int count)
{
    ram_search_save_undo();
    // Line numbers refer to the results list, which is rebuilt only after the loop so that they
    // keep their meaning. Lines out of range are ignored and duplicates do no harm.
    for (int i = 0; i < count; i++)
        if (lines[i] >= 0 && lines[i] < R.result_count) R.state.candidate[R.results[lines[i]]] = 0;
    ram_search_rebuild_results();
}

void ram_search_rebuild_results(void)
{
    int n = 0;
    for (uint32_t i = 0; i < R.length; i++)
        if (R.state.candidate[i]) R.results[n++] = (int32_t)i;
    R.result_count = n;
}

// Reads an optional minus, an optional 0x and then digits up to the first character that is not
// one. The result is cut to n bytes: "300" as one unsigned byte is 44, and "-1" is 255. Null or
// empty text gives 0.
int64_t ram_search_parse_number(const char *text, int n, int mode)
{
    char field[40];
    std::snprintf(field, sizeof field, "%s", text ? text : "");
    const char *p = field;
    bool negative = *p == '-';
    if (negative) p++;
    int base = mode == RAM_SEARCH_HEX ? 16 : 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // Only digits: strtoull would take a sign or blanks of its own.
    uint64_t v = 0;
    for (;; p++) {
        int digit = (*p >= '0' && *p <= '9')   ? *p - '0'
                    : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
                    : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10
                                               : 99;
        if (digit >= base) break;
        v = v * (uint64_t)base + (uint64_t)digit;
    }
    if (negative) v = 0 - v;
    return extend((uint32_t)v, n, mode);
}

void ram_search_format_value(uint32_t value, int n, int mode, char out[40])
{
    uint32_t v = value & mask_of(n);
    if (mode == RAM_SEARCH_HEX) std::snprintf(out, 40, n >= 4 ? "%08X" : n == 2 ? "%04X" : "%02X", (unsigned)v);
    else if (mode == RAM_SEARCH_UNSIGNED) std::snprintf(out, 40, "%u", (unsigned)v);
    else std::snprintf(out, 40, "%lld", (long long)extend(v, n, RAM_SEARCH_SIGNED));
}

void ram_search_count_text(char out[40])
{
    format_string(out, 40, "%d result%s", R.result_count, R.result_count == 1 ? "" : "s");
}

void ram_search_line_text(int line, int column, int n, int mode, char out[40])
{
    // Emptied first, so an unknown line or column yields an empty text. Column 1 reads memory now,
    // while column 2 shows the value stored by the last search or reset.
    out[0] = '\0';
    if (line < 0 || line >= R.result_count) return;
    uint32_t offset = (uint32_t)R.results[line];
    switch (column) {
    case 0: std::snprintf(out, 40, "%08X", (unsigned)(R.memories[R.memory].base + offset)); break;
    case 1: ram_search_format_value(ram_search_read_value(offset, n), n, mode, out); break;
    case 2: ram_search_format_value(R.state.previous[offset], n, mode, out); break;
    case 3: std::snprintf(out, 40, "%u", (unsigned)R.state.changes[offset]); break;
    default: break;
    }
}

int ram_search_watch_lines(const int *lines, int count, int n, int mode,
                           void (*add)(uint32_t address, int bytes, int display))
{
    if (count <= 0) {
        notice_ops.notify("Pick results in the list first");
        return 0;
    }
    // The display code passed on is 2 for hex, 1 for unsigned and 0 for signed.
    int display = mode == RAM_SEARCH_HEX ? 2 : mode == RAM_SEARCH_UNSIGNED ? 1 : 0;
    int sent = 0;
    for (int i = 0; i < count && sent < (int)RAM_SEARCH_WATCH_MAX; i++) {
        if (lines[i] < 0 || lines[i] >= R.result_count) continue;
        add(R.memories[R.memory].base + (uint32_t)R.results[lines[i]], n, display);
        sent++;
    }
    return sent;
}

// Returns 1 after a new game path forced a reset, 2 after an automatic search, and 0 when nothing
// was done. Each automatic search also replaces the undo copy, so undo then goes back just one
// tick.
int ram_search_tick(const char *game_path, const RamSearchSettings &s, bool autosearch)
{
    if (std::strcmp(game_path ? game_path : "", R.game_path) != 0) {
        ram_search_init_memories(game_path);
        ram_search_reset(s);
        return 1;
    }
    if (!autosearch) return 0;
    ram_search_run(s);
    return 2;
}
