/*
 * Turns a cartridge header and the facts its caller gathers into a text table, then cuts that
 * table back into rows that can be copied later. game_info_format_table cleans the header's texts,
 * has the checksum functions sum the ROM and writes one "field, tab, value" line per fact.
 * game_info_fill_rows splits such a text, hands each row to a callback and appends it to the
 * global game_info_rows, from which the two copy functions read. Filling appends without clearing,
 * so game_info_free_rows has to run before a new fill or the earlier rows stay in front.
 */
#include "game_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Zeroed at program start, so freeing or copying before the first fill finds a count of 0 and
// touches no pointer.
GameInfoRows game_info_rows;

uint32_t rom_header_end_address(const RomHeaderInfo *header) { return header->rom_end; }

// The end address is inclusive, hence the + 1: start 0 and end $7FFFF give $80000 bytes, 512 KB.
uint32_t rom_header_rom_size(const RomHeaderInfo *header) { return header->rom_end - header->rom_start + 1; }

uint32_t rom_checksum_length(const RomHeaderInfo *header, uint32_t loaded_size, int *end_unusable)
{
    // 64-bit: an end of $FFFFFFFF must not wrap to 0.
    uint64_t n = (uint64_t)rom_header_end_address(header) + 1;
    // The end must cover at least the first 512 bytes. With an end of $7FFFF, n is 524288: a file
    // of that size accepts it, while a file of 262144 bytes finds it unusable and its own 262144
    // is returned.
    int unusable = !(n > 511 && n <= loaded_size && n >= header->rom_start);
    if (end_unusable) *end_unusable = unusable;
    return unusable ? loaded_size : (uint32_t)n;
}

// The file's byte at offset i (i < size).
static uint32_t file_byte(RomImage rom, uint32_t i)
{
    // Flipping the lowest bit undoes the swap within each word: file byte 0 is at data[1] and byte
    // 1 at data[0]. In a ROM of 5 bytes the partner of byte 4 would be data[5], outside the
    // buffer, so data[4] is read instead.
    uint32_t at = i ^ 1;
    return at < rom.size ? rom.data[at] : rom.data[i];
}

uint16_t rom_compute_checksum(RomImage rom, uint32_t start, uint32_t end)
{
    // Fewer than two bytes give 0: start $200 with end $201 stops here. The addition is 64-bit so
    // that a start of $FFFFFFFF does not wrap to 0 and pass the test.
    if (!rom.data || (uint64_t)start + 1 >= end) return 0;
    uint32_t limit = end < rom.size ? end : rom.size;
    uint32_t sum = 0;
    // A 32-bit counter could step from $FFFFFFFE back to 0 and never reach a limit near 4 GB.
    for (uint64_t i = start; i < limit; i += 2) {
        uint32_t word = file_byte(rom, (uint32_t)i) << 8;
        // After the file's last byte the low half stays 0, so a final odd byte $12 adds $1200.
        if (i + 1 < rom.size) word |= file_byte(rom, (uint32_t)i + 1);
        sum += word;
    }
    // Dropping the upper half is the 16-bit wrap: $FFFF + $0002 is $10001 and returns $0001. An
    // overflow of the 32-bit sum does not disturb these low 16 bits.
    return (uint16_t)sum;
}

// The order of the tests matters. The 32X flag wins over any model, and $84 and $82 come before
// the general test because they too have bit 7 set and bit 0 clear and would be named Genesis /
// Mega Drive. $80 passes that general test; $81 has bit 0 set and ends as Unknown.
const char *game_info_console_name(uint8_t model, int lib32x_active)
{
    if (lib32x_active) return "32X";
    if (model == 0x84) return "Sega CD / Mega CD";
    if (model == 0x82) return "Sega Pico";
    if ((model & 0x80) && !(model & 0x01)) return "Genesis / Mega Drive";
    if (model == 0x40 || model == 0x41) return "Game Gear";
    if (model == 0x20 || model == 0x21) return "Master System";
    if (model >= 1 && model <= 3) return "SG-1000";
    return "Unknown";  // Mark III, Power Base Converter
}

// The index in names is the bit number, so the order of the array must not change; bit 15 has no
// name and is ignored. A mask of $0003 gives "3-Button Pad, 6-Button Pad". All fifteen names with
// their separators take 168 characters, which fits the 200 bytes game_info_format_table passes.
void game_info_controllers(uint16_t mask, char *out, size_t size)
{
    static const char *const names[15] = {"3-Button Pad", "6-Button Pad", "Keyboard",    "Printer",    "Control Ball",
                                          "Floppy Drive", "Activator",    "Team Player", "MS Joypad",  "RS232C Serial",
                                          "Tablet",       "Paddle",       "CD-ROM",      "Mega Mouse", "Menacer"};
    if (!size) return;
    out[0] = 0;
    size_t used = 0;
    for (int bit = 0; bit < 15; bit++) {
        if (!(mask & (1u << bit))) continue;
        int n = std::snprintf(out + used, size - used, "%s%s", used ? ", " : "", names[bit]);
        // A name that does not fit is left cut off but terminated, and the loop ends there. Going
        // on would let used pass size and make size - used wrap to a huge number.
        if (n < 0 || (size_t)n >= size - used) return;
        used += (size_t)n;
    }
}

namespace {

// A header text field, which need not be terminated: at most its field size and limit.
void field_text(const char *field, size_t field_size, size_t limit, char *out)
{
    // Both bounds are tested before the byte is read, so an unterminated field is not read past
    // its end. The caller's buffer needs room for limit + 1 bytes.
    size_t n = 0;
    while (n < field_size && n < limit && field[n]) n++;
    std::memcpy(out, field, n);
    out[n] = 0;
    // A tab or line break would split the table's line.
    for (size_t i = 0; i < n; i++)
        if ((unsigned char)out[i] < 0x20) out[i] = ' ';
}

// Converts in place by way of a second buffer, so text stays as it was when there is no converter
// or it returns 0. UTF-8 can be longer than the source: 49 single-byte katakana become 147 bytes,
// which is why the converted texts need far more room than their field limits.
void from_932(const GameInfoSource *s, char *text, size_t size)
{
    char converted[600];
    if (text[0] && s->from_shift_jis && s->from_shift_jis(text, converted, sizeof converted))
        std::snprintf(text, size, "%s", converted);
}

// Stands in for a null text as well as an empty one, so no null reaches a %s.
const char *or_text(const char *text, const char *empty) { return text && text[0] ? text : empty; }

// Compares the first two characters and nothing after them; an unknown type gives "", which the
// table shows as "(none)".
const char *type_name(const char *type)
{
    if (type[0] == 'G' && type[1] == 'M') return "Game";
    if (type[0] == 'A' && type[1] == 'L') return "Educational Program";
    if (type[0] == 'B' && type[1] == 'R') return "Boot ROM";
    return "";
}

}  // namespace

// Collects every value into local buffers first and then writes the table with a single snprintf.
// A value that does not apply is left as an empty string, which or_text turns into "(none)" or
// "(unknown)" at the end.
size_t game_info_format_table(const GameInfoSource *s, char *out, size_t size)
{
    if (!size) return 0;
    out[0] = 0;
    // A missing header is replaced by a zeroed one, so the code below needs no null tests. Its
    // texts come out as "(none)" and its ROM size as 0 KB, since 0 - 0 + 1 is 1 byte and 1 / 1024
    // rounds down.
    RomHeaderInfo none = {};
    const RomHeaderInfo *h = s->header ? s->header : &none;

    // Each buffer must be at least one byte larger than the limit given to field_text below, for
    // the terminator: 20 for 19, 14 for 13, 18 for 17.
    char console[20], domestic[600], overseas[600], product[14], region[18], copyright[600];
    field_text(h->console, sizeof h->console, 19, console);
    for (size_t n = std::strlen(console); n && console[n - 1] == ' '; n--) console[n - 1] = 0;
    field_text(h->domestic_name, sizeof h->domestic_name, 49, domestic);
    field_text(h->overseas_name, sizeof h->overseas_name, 49, overseas);
    field_text(h->product_code, sizeof h->product_code, 13, product);
    field_text(h->region, sizeof h->region, 17, region);
    field_text(h->maker_date, sizeof h->maker_date, 17, copyright);
    // Conversion comes after field_text has blanked the control characters. That does not damage
    // Shift-JIS pairs, whose second byte is never below $40.
    from_932(s, domestic, sizeof domestic);
    from_932(s, overseas, sizeof overseas);
    from_932(s, copyright, sizeof copyright);
    char controllers[200];
    game_info_controllers(h->peripherals, controllers, sizeof controllers);
    char save_ram[40] = "No";
    // Both addresses are inclusive and the size is rounded up to whole KB. $200001 to $203FFF
    // differ by 16382; adding 1024 gives 17406, and dividing by 1024 gives 16 KB.
    if (s->backup_present && s->backup_end >= s->backup_start)
        std::snprintf(save_ram, sizeof save_ram, "Yes (%lu KB)",
                      (unsigned long)(((uint64_t)s->backup_end - s->backup_start + 1024) / 1024));

    char file_size[32] = "", crc[16];
    // Rounds up too: 1025 bytes show as 2 KB. An unknown size leaves the text empty and the row
    // reads "(unknown)", whereas a known size of 0 reads "0 KB".
    if (s->file_size_known)
        std::snprintf(file_size, sizeof file_size, "%llu KB", (unsigned long long)((s->file_size + 1023) / 1024));
    std::snprintf(crc, sizeof crc, "%08lX", (unsigned long)s->crc32);

    char range[120] = "", range_sum[24] = "";
    uint8_t model = s->console_model;
    // The same bit test as in game_info_console_name, so $84 and $82 pass it as well. For other
    // models, or a ROM of 512 bytes or less, both range rows stay empty and show "(none)".
    if ((model & 0x80) && !(model & 0x01) && s->rom.data && s->rom.size > 512) {
        int unusable = 0;
        uint32_t n = rom_checksum_length(h, s->rom.size, &unusable);
        uint16_t sum = 0;
        // The sum starts behind the first 512 bytes and needs one whole word there, hence 514;
        // below that it stays 0.
        if (n >= 514 && s->rom.size >= 514)
            sum = rom_compute_checksum(s->rom, 0x200, n < s->rom.size ? n : s->rom.size);
        // n is a length and the row shows the last address: 524288 bytes read as "$200 - $7FFFF".
        std::snprintf(range, sizeof range, "$200 - $%lX%s", (unsigned long)(n - 1),
                      unusable ? " (the ROM End of the header is not in the file: the end of the file)" : "");
        // This sum is worked out here from the ROM bytes, while the Calculated Checksum row prints
        // the header's computed_checksum, so the two rows can differ.
        std::snprintf(range_sum, sizeof range_sum, "%04X %s", sum,
                      sum == h->header_checksum ? "(match)" : "(mismatch)");
    }

    const char *unknown = "(unknown)", *none_text = "(none)";
    // The layout is what game_info_fill_rows relies on: a tab marks a field with its value, a line
    // without one becomes a section title, and blank lines are dropped. A new row needs its tab
    // and its "\r\n". The arguments must follow the order of the conversions in the format text.
    int n = std::snprintf(
        out, size,
        "GAME\r\nName:\t%s\r\nConsole:\t%s\r\nGenre:\t%s\r\nFavorite:\t%s\r\nFile Size:\t%s\r\nCRC32:\t%s\r\n"
        "Location:\t%s\r\n\r\nCARTRIDGE HEADER\r\nConsole Name:\t%s\r\nType:\t%s\r\nDomestic Title:\t%s\r\n"
        "International Title:\t%s\r\nProduct Code:\t%s\r\nRegion:\t%s\r\nCopyright:\t%s\r\nControllers:\t%s\r\n"
        "Save RAM:\t%s\r\n\r\nROM\r\nROM Size:\t%lu KB\r\nHeader Checksum:\t%04X\r\nCalculated Checksum:\t%04X %s\r\n"
        "Header Range:\t%s\r\nChecksum of Header Range:\t%s\r\n",
        or_text(s->name, unknown), game_info_console_name(model, s->lib32x_active), or_text(s->genre, unknown),
        s->favorite ? "Yes" : "No", or_text(file_size, unknown), crc, or_text(s->location, unknown),
        or_text(console, none_text), or_text(type_name(h->type), none_text), or_text(domestic, none_text),
        or_text(overseas, none_text), or_text(product, none_text), or_text(region, none_text),
        or_text(copyright, none_text), or_text(controllers, none_text), save_ram,
        (unsigned long)(rom_header_rom_size(h) / 1024), h->header_checksum, h->computed_checksum,
        h->computed_checksum == h->header_checksum ? "(match)" : "(mismatch)", or_text(range, none_text),
        or_text(range_sum, none_text));
    if (n < 0) {
        out[0] = 0;
        return 0;
    }
    // snprintf returns the length the whole text would have had, so a cut table reports what is
    // really in the buffer.
    return (size_t)n < size ? (size_t)n : size - 1;
}

// A letter is lowered unless it comes first or follows a space, so "CARTRIDGE HEADER" becomes
// "Cartridge Header". The previous character is read from line, not from the changed copy.
void game_info_section_title(const char *line, char *out, size_t size)
{
    if (!size) return;
    size_t n = 0;
    for (; line[n] && n < 63 && n + 1 < size; n++) {
        char c = line[n];
        if (c >= 'A' && c <= 'Z' && n > 0 && line[n - 1] != ' ') c = (char)(c - 'A' + 'a');
        out[n] = c;
    }
    out[n] = 0;
    // The loop above has turned "ROM" into "Rom"; this puts the capitals back. The replacement has
    // the same length, so it can be done in place.
    for (char *p = out; (p = std::strstr(p, "Rom")) != nullptr; p += 3) std::memcpy(p, "ROM", 3);
}

// Pointers given out by game_info_row_copy_text end here too. Clearing the whole struct makes a
// second call harmless, which the dialog needs, as it calls this both on opening and on being
// destroyed.
void game_info_free_rows(void)
{
    GameInfoRows &r = game_info_rows;
    for (int i = 0; i < r.count; i++) {
        std::free(r.fields[i]);
        std::free(r.values[i]);
    }
    std::free(r.fields);
    std::free(r.values);
    r = {};
}

static char *dup_text(const char *text, size_t n)
{
    char *copy = (char *)std::malloc(n + 1);
    if (!copy) return nullptr;
    std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

// Keeps the row for copying; out of memory, it is only shown.
static void keep_row(const char *field, const char *value)
{
    GameInfoRows &r = game_info_rows;
    if (r.count == r.capacity) {
        // Grows to 32, 64, 128 and so on. The capacity is raised after both arrays have grown: if
        // the second realloc fails, the first array is merely larger than recorded, the stored
        // rows stay valid and the next row tries again.
        int grown = r.capacity ? r.capacity * 2 : 32;
        char **fields = (char **)std::realloc(r.fields, sizeof(char *) * (size_t)grown);
        if (!fields) return;
        r.fields = fields;
        char **values = (char **)std::realloc(r.values, sizeof(char *) * (size_t)grown);
        if (!values) return;
        r.values = values;
        r.capacity = grown;
    }
    // Both copies must exist before the count goes up, so the two arrays never hold half a row.
    char *f = dup_text(field, std::strlen(field)), *v = dup_text(value, std::strlen(value));
    if (!f || !v) {
        std::free(f);
        std::free(v);
        return;
    }
    r.fields[r.count] = f;
    r.values[r.count] = v;
    r.count++;
}

int game_info_fill_rows(const char *table, void (*show)(void *context, const char *field, const char *value),
                        void *context)
{
    int shown = 0;
    const char *p = table;
    while (*p) {
        const char *end = std::strstr(p, "\r\n");
        size_t len = end ? (size_t)(end - p) : std::strlen(p);
        if (len) {
            char line[GAME_INFO_TABLE_MAX];
            // A longer line is cut to 4095 bytes. The next line is found from end, not from len,
            // so the cut does not shift the rows after it.
            if (len >= sizeof line) len = sizeof line - 1;
            std::memcpy(line, p, len);
            line[len] = 0;
            char title[64];
            const char *field = line, *value = "";
            // Cuts at the first tab by writing a terminator over it, so field and value become two
            // strings inside the same local buffer; a further tab would stay in the value.
            if (char *tab = std::strchr(line, '\t')) {
                *tab = 0;
                value = tab + 1;
            } else {
                game_info_section_title(line, title, sizeof title);
                field = title;
            }
            // field and value point into locals of this loop, so the callback must use or copy
            // them before it returns. The rows are shown and kept in the same order, which lets a
            // list position serve as a store index.
            if (show) show(context, field, value);
            keep_row(field, value);
            shown++;
        }
        // A last line without "\r\n" is still shown before the loop ends.
        if (!end) break;
        p = end + 2;
    }
    return shown;
}

char *game_info_copy_text(void)
{
    const GameInfoRows &r = game_info_rows;
    // One byte for the terminator, then 3 per row for the tab, carriage return and line feed. A
    // row with an empty value needs 2, so the buffer is never too small.
    size_t total = 1;
    for (int i = 0; i < r.count; i++) total += std::strlen(r.fields[i]) + std::strlen(r.values[i]) + 3;
    char *text = (char *)std::malloc(total);
    if (!text) return nullptr;
    size_t used = 0;
    for (int i = 0; i < r.count; i++) {
        int n = r.values[i][0] ? std::snprintf(text + used, total - used, "%s\t%s\r\n", r.fields[i], r.values[i])
                               : std::snprintf(text + used, total - used, "%s\r\n", r.fields[i]);
        if (n > 0) used += (size_t)n;
    }
    // Needed for an empty store, where no snprintf has terminated the text.
    text[used] = 0;
    return text;
}

// A section title has an empty value, so its own text is copied. The store keeps ownership of the
// returned text, which is valid until the rows are freed; a row outside the store gives "".
const char *game_info_row_copy_text(int row)
{
    const GameInfoRows &r = game_info_rows;
    if (row < 0 || row >= r.count) return "";
    return r.values[row][0] ? r.values[row] : r.fields[row];
}
