/*
 * Turns the text of a cheat code into an address, a value and a compare byte, and prints a valid
 * code in the other notations of its console family. cheat_normalize_code has to come first, since
 * the digit tables hold capitals alone and separators are looked for at fixed positions.
 * cheat_decode_for then picks the reader by console family, and the reader tells the forms apart
 * by length and by where the '-' or ':' stands. cheat_converter_rows runs both steps and then the
 * bit layouts backwards. No state is kept between calls.
 */
#include "cheat_codes.h"

#include <cstdio>
#include <cstring>

#include "core/host.h"
#include "shell/game_session.h"
#include "machine.h"
#include "ops/lib32x_ops.h"

namespace {

const char kHex[] = "0123456789ABCDEF";
// The Mega Drive Game Genie's 32 letters: no I, O, Q or U.
const char kGenie[] = "ABCDEFGHJKLMNPRSTVWXYZ0123456789";

// size leaves out the string's terminator, so a NUL in a code counts as no digit instead of
// matching the end of the table.
int index_in(const char *alphabet, int size, char c)
{
    for (int i = 0; i < size; i++)
        if (alphabet[i] == c) return i;
    return -1;
}

// count hexadecimal digits from code[at]; false when one is missing or no digit.
bool hex_at(const char *code, int length, int at, int count, uint32_t *out)
{
    // Every read of a code's digits is bounded here, so callers may ask for positions past the end
    // and take false as "wrong form". On false *out keeps its old value.
    if (at < 0 || at + count > length) return false;
    uint32_t v = 0;
    for (int i = 0; i < count; i++) {
        int d = index_in(kHex, 16, code[at + i]);
        if (d < 0) return false;
        v = (v << 4) | (uint32_t)d;
    }
    *out = v;
    return true;
}

bool is_md_family(uint8_t model, int is_32x) { return is_32x || model_is_md_family(model); }

// Bits of the eight Game Genie letters (reading order) in the address and the value.
void genie_unpack(const int g[8], uint32_t *address, uint16_t *value)
{
    // Example: ABCD-EFGH has the indices 0 to 7. The address collects 3 << 20, 2 << 16, 1 << 14, 2
    // << 9, 6 << 5 and 7, which is 3244C7; the value collects 1 << 15 and 2 << 8, which is 8200.
    uint32_t a = 0;
    a |= (uint32_t)(g[3] & 0xF) << 20;
    a |= (uint32_t)((g[4] >> 1) & 0xF) << 16;
    a |= (uint32_t)(g[1] & 0x3) << 14;
    a |= (uint32_t)(g[2] & 0x1F) << 9;
    a |= (uint32_t)((g[3] >> 4) & 1) << 8;
    a |= (uint32_t)(g[6] & 0x7) << 5;
    a |= (uint32_t)(g[7] & 0x1F);
    uint32_t v = 0;
    v |= (uint32_t)(g[5] & 1) << 15;
    v |= (uint32_t)((g[6] >> 3) & 0x3) << 13;
    v |= (uint32_t)(g[4] & 1) << 12;
    v |= (uint32_t)((g[5] >> 1) & 0xF) << 8;
    v |= (uint32_t)(g[0] & 0x1F) << 3;
    v |= (uint32_t)((g[1] >> 2) & 0x7);
    *address = a;
    *value = (uint16_t)v;
}

// The exact inverse of genie_unpack: a shift changed in one must change in the other, or the
// converter prints codes that decode to something else. It takes 24 address bits, and each g[i]
// comes out in 0-31, a valid index into kGenie.
void genie_pack(uint32_t a, uint16_t v, int g[8])
{
    g[0] = (v >> 3) & 0x1F;
    g[1] = (int)((v & 0x7) << 2 | ((a >> 14) & 0x3));
    g[2] = (a >> 9) & 0x1F;
    g[3] = (int)(((a >> 8) & 1) << 4 | ((a >> 20) & 0xF));
    g[4] = (int)(((a >> 16) & 0xF) << 1 | ((v >> 12) & 1));
    g[5] = (int)(((v >> 8) & 0xF) << 1 | ((v >> 15) & 1));
    g[6] = (int)(((v >> 13) & 0x3) << 3 | ((a >> 5) & 0x7));
    g[7] = a & 0x1F;
}

// Returns the number of characters the form covers, 0 when it does not fit. The outputs are
// written on success only. Characters after a complete Game Genie or aaaaaa:dddd code are ignored.
int decode_md(const char *c, int length, int is_32x, uint32_t *address, uint16_t *value)
{
    enum { GENIE, RAM_BYTE, RAW_WORD, SDRAM } form;
    if (length <= 8) return 0;
    if (length <= 10) {
        // Up to ten characters there is no room for aaaaaa:dddd, so a ':' at index 6 can only mean
        // a two-digit value. From eleven on the same ':' means a four-digit one.
        if (c[4] == '-') form = GENIE;
        else if (c[6] == ':') form = RAM_BYTE;
        else return 0;
    } else if (c[8] == ':') {
        form = SDRAM;
    } else if (c[4] == '-') {
        form = GENIE;
    } else if (c[6] == ':') {
        form = RAW_WORD;
    } else {
        return 0;
    }
    uint32_t a = 0, v = 0;
    switch (form) {
    case GENIE: {
        int g[8];
        for (int i = 0; i < 8; i++) {
            // Index 4 holds the '-', so the last four letters are read one place further on.
            g[i] = index_in(kGenie, 32, c[i < 4 ? i : i + 1]);
            if (g[i] < 0) return 0;
        }
        uint16_t v16;
        genie_unpack(g, &a, &v16);
        *address = a;
        *value = v16;
        return 9;
    }
    case RAM_BYTE:
        // The byte form is for work RAM: an address below FF0000 is refused, while the word form
        // takes any 24-bit address.
        if (length != 9 || !hex_at(c, length, 0, 6, &a) || !hex_at(c, length, 7, 2, &v) || a <= 0xFEFFFF) return 0;
        *address = a;
        *value = (uint16_t)v;
        return 9;
    case RAW_WORD:
        if (!hex_at(c, length, 0, 6, &a) || !hex_at(c, length, 7, 4, &v)) return 0;
        *address = a;
        *value = (uint16_t)v;
        return 11;
    case SDRAM: {
        // 06aaaaaa or its mirror 26aaaaaa, inside the 256 KB of SDRAM.
        if (!is_32x || !hex_at(c, length, 0, 8, &a)) return 0;
        // Clearing bit 29 lets 06 and 26 pass the same test, and bits 18-23 must be zero to stay
        // within 256 KB. So 26001234 is stored as 06001234, and one place has one address.
        if (((a >> 24) & ~0x20u) != 0x06 || (a & 0x00FC0000)) return 0;
        // Nine characters go to the address and its ':', so valid codes are 11 or 13 long.
        int digits = length - 9;
        if ((digits != 2 && digits != 4) || !hex_at(c, length, 9, digits, &v)) return 0;
        *address = 0x06000000 + (a & 0x3FFFF);
        *value = (uint16_t)v;
        return length;
    }
    }
    return 0;
}

uint8_t ror2(uint8_t x) { return (uint8_t)((x >> 2) | (x << 6)); }
uint8_t rol2(uint8_t x) { return (uint8_t)((x << 2) | (x >> 6)); }

// Like decode_md it writes its outputs on success only. A compare of 0 stands for "no compare
// byte": the forms without one leave k at 0, and the engine then patches without checking the old
// byte.
int decode_8bit(const char *c, int length, uint32_t *address, uint16_t *value, uint8_t *compare)
{
    if (length <= 6) return 0;
    uint32_t a = 0, v = 0, k = 0;
    int result;
    if (c[3] == '-') {
        // Game Genie ABC-DEF, with a compare byte ABC-DEF-GHI.
        uint32_t d[6];
        static const int at[6] = {0, 1, 2, 4, 5, 6};
        for (int i = 0; i < 6; i++)
            if (!hex_at(c, length, at[i], 1, &d[i])) return 0;
        // ABC-DEF gives the value AB and the address 0CDE: the last digit is the top address digit
        // with its bits inverted, so F becomes 0.
        a = ((d[5] ^ 0xF) << 12) + (d[2] << 8) + (d[3] << 4) + d[4];
        v = (d[0] << 4) + d[1];
        result = 7;
        if (length >= 8 && c[7] == '-') {
            uint32_t g, i;
            if (!hex_at(c, length, 8, 1, &g) || length < 10 || !hex_at(c, length, 10, 1, &i)) return 0;
            // The character at index 9 is skipped unread. Example: C03 as the last group gives C3,
            // rotated right by two F0, and F0 ^ BA is the compare byte 4A.
            k = ror2((uint8_t)((g << 4) + i)) ^ 0xBA;
            result = 11;
        }
    } else if (length <= 8) {
        if (c[4] != ':' || !hex_at(c, length, 0, 4, &a) || !hex_at(c, length, 5, 2, &v)) return 0;
        result = 7;
    } else if (c[4] == '-') {
        uint32_t hi, lo;
        // The first two digits are not looked at. 00D1-2305 reads D1 and 23 as the address D123
        // and 05 as the value; the RAM step below then makes it FF1123.
        if (!hex_at(c, length, 2, 2, &hi) || !hex_at(c, length, 5, 2, &lo) || !hex_at(c, length, 7, 2, &v)) return 0;
        a = (hi << 8) | lo;
        result = 9;
    } else if (c[4] == ':') {
        if (!hex_at(c, length, 0, 4, &a) || !hex_at(c, length, 5, 2, &v)) return 0;
        result = 7;
    } else if (c[6] == ':') {
        // Here the compare byte leads: kkaaaa:dd. This is also how the converter prints a raw code
        // that has one.
        if (!hex_at(c, length, 0, 2, &k) || !hex_at(c, length, 2, 4, &a) || !hex_at(c, length, 7, 2, &v)) return 0;
        result = 9;
    } else {
        return 0;
    }
    // Console RAM at $C000-$DFFF and its mirror become the 8 KB from $FF0000.
    if (a > 0xBFFF) a = 0xFF0000 + (a & 0x1FFF);
    *address = a;
    *value = (uint16_t)v;
    *compare = (uint8_t)k;
    return result;
}

}  // namespace

void cheat_normalize_code(const char *text, char out[CHEAT_CODE_SIZE])
{
    int n = 0;
    // A null text gives an empty code. The limit counts kept characters, so blanks do not use up
    // room.
    for (const char *p = text ? text : ""; *p && n < CHEAT_CODE_SIZE - 1; p++) {
        char c = *p;
        if (c == ' ' || c == '\t') continue;
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        out[n++] = c;
    }
    out[n] = 0;
}

// The Mega Drive family forms carry no compare byte, so it is set to 0 there even when decoding
// fails. Address and value stay untouched on 0, so read them only after a nonzero result.
int cheat_decode_for(const char *code, uint8_t model, int is_32x, uint32_t *address, uint16_t *value, uint8_t *compare)
{
    if (!code) return 0;
    int length = (int)strnlen(code, CHEAT_CODE_SIZE - 1);
    if (is_md_family(model, is_32x)) {
        *compare = 0;
        return decode_md(code, length, is_32x, address, value);
    }
    return decode_8bit(code, length, address, value, compare);
}

int cheat_decode(const char *code, uint32_t *address, uint16_t *value, uint8_t *compare)
{
    return cheat_decode_for(code, console_model, lib32x_ops.active() != 0, address, value, compare);
}

void cheat_accepted_forms_text_for(int game_loaded, uint8_t model, int is_32x, char *out, int size)
{
    const char *text;
    if (!game_loaded) text = "Open a game first: how a code is read depends on the console.";
    else if (is_32x)
        text = "Accepted: Game Genie ABCD-EFGH, Action Replay aaaaaa:dddd, RAM byte aaaaaa:dd, or SH-2 06aaaaaa:dd";
    else if (model_is_md_family(model))
        text = "Accepted: Game Genie ABCD-EFGH, Action Replay aaaaaa:dddd, or RAM byte aaaaaa:dd";
    else text = "Accepted: Game Genie ABC-DEF(-GHI), Action Replay 00XX-YYYY, or aaaa:dd";
    // A size of 0 or less writes nothing; a longer text is cut and still terminated.
    if (size > 0) std::snprintf(out, (size_t)size, "%s", text);
}

void cheat_accepted_forms_text(char *out, int size)
{
    cheat_accepted_forms_text_for(game_running || current_game_stem[0], console_model, lib32x_ops.active() != 0, out,
                                  size);
}

int cheat_converter_rows(const char *text, uint8_t model, int is_32x, CheatConverterRow rows[CHEAT_CONVERTER_ROWS])
{
    // One byte more than a normalised code, for the ':' that may be inserted below. The move takes
    // five bytes: four digits and the terminator.
    char code[CHEAT_CODE_SIZE + 1];
    cheat_normalize_code(text, code);
    bool md = is_md_family(model, is_32x);
    if (md && std::strlen(code) == 10 && code[6] != ':') {
        // aaaaaadddd is read as aaaaaa:dddd.
        std::memmove(code + 7, code + 6, 5);
        code[6] = ':';
    }
    uint32_t a;
    uint16_t v;
    uint8_t k;
    if (!cheat_decode_for(code, model, is_32x, &a, &v, &k)) return 0;
    if (md) {
        if ((a >> 24) == 0x06) {
            // The 24-bit forms would name another address: the SH-2 form alone.
            rows[0].label = "Raw (32X SDRAM)";
            // The engine writes a single byte for values below 100 hex, so two digits show what
            // will really be written, even for a code typed with four.
            std::snprintf(rows[0].text, sizeof rows[0].text, v < 0x100 ? "%08X:%02X" : "%08X:%04X", (unsigned)a,
                          (unsigned)v);
            return 1;
        }
        uint32_t a24 = a & 0xFFFFFF;
        rows[0].label = "Raw / Action Replay";
        std::snprintf(rows[0].text, sizeof rows[0].text, "%06X:%04X", (unsigned)a24, (unsigned)v);
        int g[8];
        genie_pack(a24, v, g);
        rows[1].label = "Game Genie";
        std::snprintf(rows[1].text, sizeof rows[1].text, "%c%c%c%c-%c%c%c%c", kGenie[g[0]], kGenie[g[1]], kGenie[g[2]],
                      kGenie[g[3]], kGenie[g[4]], kGenie[g[5]], kGenie[g[6]], kGenie[g[7]]);
        return 2;
    }
    // Undoes the decoder's RAM mapping: FF1123 becomes D123 again. The low twelve bits are the
    // same in a and r, so only the top digit below needs r.
    unsigned r = a > 0xFEFFFF ? (a & 0x1FFF) + 0xC000 : a;
    unsigned genie[6] = {(unsigned)(v >> 4) & 0xF, (unsigned)v & 0xF, (a >> 8) & 0xF,
                         (a >> 4) & 0xF,           a & 0xF,           ((r >> 12) & 0xF) ^ 0xF};
    rows[0].label = k ? "Raw (ROM)" : "Raw (RAM)";
    if (k) std::snprintf(rows[0].text, sizeof rows[0].text, "%02X%04X:%02X", (unsigned)k, r, (unsigned)v & 0xFF);
    else std::snprintf(rows[0].text, sizeof rows[0].text, "%04X:%02X", r, (unsigned)v & 0xFF);
    rows[1].label = "Action Replay";
    // This notation has no place for a compare byte, so converting a code that has one loses it
    // here.
    std::snprintf(rows[1].text, sizeof rows[1].text, "00%02X-%02X%02X", (r >> 8) & 0xFF, a & 0xFF, (unsigned)v & 0xFF);
    rows[2].label = "Game Genie";
    int n = std::snprintf(rows[2].text, sizeof rows[2].text, "%X%X%X-%X%X%X", genie[0], genie[1], genie[2], genie[3],
                          genie[4], genie[5]);
    // The reverse of the decoder: rotate k ^ BA left by two and print its two digits around a 0.
    // For 4A that is F0, then C3, printed as -C03. The first digit takes a shortcut, shifting k
    // and the constant separately.
    if (k)
        std::snprintf(rows[2].text + n, sizeof rows[2].text - (size_t)n, "-%X0%X", ((k >> 2) & 0xF) ^ 0xE,
                      rol2((uint8_t)(k ^ 0xBA)) & 0xF);
    return 3;
}
