// The cartridge database reader.
#include "carthw_cfg.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "cart.h"
#include "lumo.h"
#include "lumo_systems.h"

namespace {

// Reads the cartridge database line by line and applies the commands of matching entries to the
// running cartridge. parse_carthw drives the rest: next_line supplies a line, a "[" line opens an
// entry, and the results of check and command decide whether the entry goes on or is skipped up to
// the next "[". Commands take effect at once in LumoIn, Lumo.sram and the two out-parameters, so
// those taken before a later check fails stay in force. Lumo.rom, Lumo.rom_size and the hardware
// bits must be set beforehand, since the checks read them.
const int LINE_BYTES = 256;  // 255 characters and the end

// Codes 9 to 13 run from tab to carriage return, so a line ending in CR LF parses like one ending
// in LF.
bool is_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }

char *skip_space(char *p)
{
    while (is_space(*p)) p++;
    return p;
}

// A number as strtoul reads it with base 0; false when there is none.
bool read_number(char **p, uint32_t *value)
{
    // strtoul also takes a sign, so "-1" arrives as 0xFFFFFFFF; callers that need a non-negative
    // number test the value as int32_t.
    char *end;
    unsigned long v = std::strtoul(*p, &end, 0);
    if (end == *p) return false;
    *value = (uint32_t)v;
    *p = end;
    return true;
}

// A source of lines: a file, or the built-in copy.
struct Source {
    RFILE *file;
    const char *text;
};

bool next_line(Source &s, char *line)
{
    if (s.file) return filestream_gets(s.file, line, LINE_BYTES) != nullptr;
    if (!*s.text) return false;
    // For the built-in text, a line longer than 255 characters is cut and its tail dropped, as
    // s.text moves on by the full length n. A run of newlines then counts as one line end, so
    // empty lines inside the text do not raise the line number.
    const char *end = std::strchr(s.text, '\n');
    size_t n = end ? (size_t)(end - s.text) : std::strlen(s.text);
    size_t used = n < LINE_BYTES - 1 ? n : LINE_BYTES - 1;
    std::memcpy(line, s.text, used);
    line[used] = 0;
    s.text += n;
    while (*s.text == '\n') s.text++;
    return true;
}

// Keeps the checksum for one parse_carthw run, so the image is summed at the first check_crc32 and
// not again for later entries.
struct Crc {
    bool known;
    uint32_t value;
};

uint32_t image_crc(Crc &crc)
{
    if (crc.known) return crc.value;
    log_event("calculating CRC32..\n");
    // The sum covers at most the first 64 KB. Bytes go through cart_byte in pieces of up to 256,
    // because the image may be held as host-order words and crc32 needs them in cartridge order.
    uint32_t n = Lumo.rom_size < 0x10000 ? Lumo.rom_size : 0x10000;
    uint8_t bytes[256];
    uLong c = crc32(0, Z_NULL, 0);
    for (uint32_t at = 0; at < n;) {
        uint32_t k = n - at < sizeof bytes ? n - at : (uint32_t)sizeof bytes;
        for (uint32_t i = 0; i < k; i++) bytes[i] = cart_byte(Lumo.rom, at + i);
        c = crc32(c, bytes, k);
        at += k;
    }
    crc.known = true;
    crc.value = (uint32_t)c;
    return crc.value;
}

enum Outcome { PASSED, FAILED, UNRECOGNISED };

// Tests one condition of an entry. FAILED skips the entry silently, while UNRECOGNISED makes
// parse_carthw log the line as well.
Outcome check(char *p, int line_no, Crc &crc)
{
    uint32_t v;
    if (is_expr("check_str", &p)) {
        if (!read_number(&p, &v)) return UNRECOGNISED;
        if ((int32_t)v < 0) {
            log_event("carthw:%d: check_str offs out of range: %d\n\n", line_no, (int32_t)v);
            return UNRECOGNISED;
        }
        p = skip_space(p);
        if (*p++ != ',') return UNRECOGNISED;
        p = skip_space(p);
        if (*p++ != '"') return UNRECOGNISED;
        // The text runs to the next quote, so it cannot contain one itself. The closing quote is
        // overwritten in the line buffer to end the string for rom_strcmp.
        char *close = std::strchr(p, '"');
        if (!close) return UNRECOGNISED;
        *close = 0;
        return rom_strcmp(Lumo.rom, (int)Lumo.rom_size, (int)v, p) == 0 ? PASSED : FAILED;
    }
    if (is_expr("check_size_gt", &p)) {
        if (!read_number(&p, &v) || (int32_t)v < 0) return UNRECOGNISED;
        // Strictly greater: an image of 0x200000 bytes fails check_size_gt = 0x200000.
        return Lumo.rom_size > v ? PASSED : FAILED;
    }
    if (is_expr("check_csum", &p)) {
        if (!read_number(&p, &v) || v > 0xFFFF) return UNRECOGNISED;
        // The Mega Drive header keeps its checksum big-endian at 0x18E, so bytes 0x12 and 0x34
        // give 0x1234. An image under 0x190 bytes has no such field and fails even when the wanted
        // value is 0.
        uint32_t sum =
            Lumo.rom_size >= 0x190 ? (uint32_t)cart_byte(Lumo.rom, 0x18E) << 8 | cart_byte(Lumo.rom, 0x18F) : 0;
        return Lumo.rom_size >= 0x190 && sum == v ? PASSED : FAILED;
    }
    if (is_expr("check_crc32", &p)) {
        if (!read_number(&p, &v)) return UNRECOGNISED;
        return image_crc(crc) == v ? PASSED : FAILED;
    }
    return UNRECOGNISED;
}

bool is_command(char *p)
{
    static const char *const keys[] = {"hw", "sram_range", "prop", "eeprom_type", "eeprom_lines"};
    for (const char *k : keys) {
        // Works on a copy of the cursor, since command has to parse the key again from the start.
        char *q = p;
        if (is_expr(k, &q)) return true;
    }
    return false;
}

// A command's value ends at its first white space: all of it becomes string ends.
bool command_is(const char *key, char **p)
{
    // What follows the first blank is lost, so a list such as 1,2,3 must be written without blanks
    // for its later numbers to be read.
    if (!is_expr(key, p)) return false;
    for (char *q = *p; *q; q++)
        if (is_space(*q)) *q = 0;
    return true;
}

// 0 done, 1 skip the rest of the entry, -1 unrecognised.
int command(char *p, int line_no, int *fill_sram, int *hw_set)
{
    // Commands that log their own message return 1; those returning -1 leave the message to
    // parse_carthw. Both skip the rest of the entry.
    uint32_t a, b;
    if (command_is("hw", &p)) {
        *hw_set = 1;
        if (std::strcmp(p, "svp") == 0) {
            // Assigns rather than ORs: the hardware bits set before are replaced.
            LumoIn.hardware = HW_SVP;
        } else if (std::strcmp(p, "pico") == 0) {
            LumoIn.hardware = HW_PICO;
        } else if (CarthwStartup startup = LumoSystems.carthw.startup_of(p)) {
            // Runs at once, so later commands of the same entry act on what the startup has set
            // up.
            startup();
        } else {
            log_event("carthw:%d: unsupported mapper: %s\n", line_no, p);
            *hw_set = 0;
            return 1;
        }
        return 0;
    }
    if (command_is("sram_range", &p)) {
        if (!read_number(&p, &a) || *p++ != ',' || !read_number(&p, &b)) return -1;
        // Addresses have 24 bits. Equal start and end are accepted.
        if ((a | b) > 0xFFFFFF || (int32_t)a > (int32_t)b) {
            log_event("carthw:%d: bad sram_range: %08x - %08x\n", line_no, a, b);
            return 1;
        }
        Lumo.sram.start = a;
        Lumo.sram.end = b;
        return 0;
    }
    if (command_is("prop", &p)) {
        static const struct {
            const char *name;
            uint16_t quirk;
        } quirks[] = {{"force_6btn", QUIRK_FORCE_6BTN},
                      {"blackthorne_hack", QUIRK_BLACKTHORNE},
                      {"wwfraw_hack", QUIRK_WWFRAW},
                      {"no_z80_bus_lock", QUIRK_NO_Z80_BUS_LOCK}};
        if (std::strcmp(p, "no_sram") == 0) {
            Lumo.sram.flags &= (uint8_t)~SRAM_ENABLED;
        } else if (std::strcmp(p, "no_eeprom") == 0) {
            Lumo.sram.flags &= (uint8_t)~SRAM_EEPROM;
        } else if (std::strcmp(p, "filled_sram") == 0) {
            *fill_sram = 1;
        } else {
            bool known = false;
            for (const auto &q : quirks) {
                if (std::strcmp(p, q.name) == 0) {
                    // Quirks add up over lines and entries; no command here clears one.
                    LumoIn.quirks |= q.quirk;
                    known = true;
                }
            }
            if (!known) {
                log_event("carthw:%d: unsupported prop: %s\n", line_no, p);
                return 1;
            }
        }
        log_event("game prop: %s\n", p);
        return 0;
    }
    if (command_is("eeprom_type", &p)) {
        if (!read_number(&p, &a) || (int32_t)a < 0) return -1;
        Lumo.sram.flags |= SRAM_EEPROM;
        Lumo.sram.eeprom_type = (uint8_t)a;
        return 0;
    }
    if (command_is("eeprom_lines", &p)) {
        int l[3];
        if (!parse_3_vals(p, &l[0], &l[1], &l[2])) return -1;
        // All three are tested before the first is stored, so a bad line leaves the earlier
        // eeprom_lines whole.
        for (int i = 0; i < 3; i++)
            if (l[i] < 0 || l[i] > 15) return -1;
        for (int i = 0; i < 3; i++) Lumo.sram.eeprom_lines[i] = (uint8_t)l[i];
        return 0;
    }
    return -1;
}

}  // namespace

// A longer word that begins with key does not match, because "=" must come next: key "hw" refuses
// "hwx=1". The cursor is written on success alone, which lets check try one key after another on
// the same text.
int is_expr(const char *key, char **cursor)
{
    size_t n = std::strlen(key);
    char *p = *cursor;
    if (std::strncmp(p, key, n) != 0) return 0;
    p = skip_space(p + n);
    if (*p != '=') return 0;
    *cursor = skip_space(p + 1);
    return 1;
}

int parse_3_vals(char *text, int *a, int *b, int *c)
{
    int *out[3] = {a, b, c};
    char *p = text;
    for (int i = 0; i < 3; i++) {
        if (i > 0) {
            p = skip_space(p);
            if (*p++ != ',') return 0;
            p = skip_space(p);
        }
        uint32_t v;
        if (!read_number(&p, &v)) return 0;
        *out[i] = (int)v;
    }
    return 1;
}

int rom_strcmp(const void *image, int size, int offset, const char *text)
{
    int n = (int)std::strlen(text);
    // The sum is made in 64 bits so that a large offset cannot overflow. Text ending exactly at
    // the image's end fits: offset 6 with 2 characters in 8 bytes is compared.
    if (offset < 0 || (int64_t)offset + n > size) return 1;
    const uint8_t *bytes = static_cast<const uint8_t *>(image);
    if (LumoIn.hardware & HW_SMS) {
        for (int i = 0; i < n; i++)
            if (bytes[offset + i] != (uint8_t)text[i]) return bytes[offset + i] < (uint8_t)text[i] ? -1 : 1;
        return 0;
    }
    for (int i = 0; i < n; i++)
        if (cart_byte(image, (uint32_t)(offset + i)) != (uint8_t)text[i]) return 1;
    return 0;
}

void parse_carthw(const char *path, int *fill_sram, int *hw_set)
{
    Source s{nullptr, nullptr};
    s.file = path ? rfopen(path, "r") : nullptr;
    if (!s.file) s.file = rfopen("lumo/carthw.cfg", "r");
    if (!s.file) {
        log_event("couldn't open carthw.cfg!\n");
        s.text = builtin_carthw_cfg;
    }
    char line[LINE_BYTES];
    int line_no = 0;
    // skip drops lines until the next "["; passed records that a check has held, without which a
    // command is refused.
    bool skip = false, passed = false;
    Crc crc{false, 0};
    while (next_line(s, line)) {
        line_no++;
        // check and command cut this buffer up in place, so a line logged after them may appear
        // shortened.
        char *p = skip_space(line);
        if (*p == 0 || *p == '#') continue;
        if (*p == '[') {
            skip = passed = false;
            continue;
        }
        if (skip) continue;
        int rc;
        if (is_command(p)) {
            if (!passed) {
                log_event("carthw:%d: command without any checks before it: %s\n", line_no, line);
                skip = true;
                continue;
            }
            rc = command(p, line_no, fill_sram, hw_set);
            if (rc == 0) passed = true;
        } else {
            Outcome o = check(p, line_no, crc);
            // Brings check to the codes of command: 0 goes on, 1 skips quietly, -1 logs and skips.
            // With check_str passed and check_crc32 failed, a following hw line is never reached.
            rc = o == PASSED ? 0 : o == FAILED ? 1 : -1;
            if (o == PASSED) passed = true;
        }
        if (rc < 0) {
            log_event("carthw:%d: unrecognized expression: %s\n", line_no, line);
            skip = true;
        } else if (rc > 0) {
            skip = true;
        }
    }
    if (s.file) rfclose(s.file);
}
