// The table of contents of a disc in a drive, its title and the cue sheet made from them.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "drive.h"
#include "drive_device.h"

// Turns the raw table of contents of a disc into track rows, works out the length of its data part
// and writes a cue sheet from both, and makes disc titles usable as file names. The rows and
// lead-out from the parser feed the length, and the rows and that length feed the sheet, so the
// calls go in that order. Nothing is kept between calls.
void disc_title_sanitize(char *text)
{
    for (char *p = text; *p; p++)
        if (std::strchr("\"*/:<>?\\|", *p)) *p = '-';
    // Windows does not keep spaces or dots at the end of a file name. "SONIC: CD ." becomes
    // "SONIC- CD".
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '.')) text[--n] = 0;
    if (!n) std::snprintf(text, 64, "%s", "Sega CD disc");
}

int drive_toc_parse(const uint8_t *toc, DriveTocEntry *rows, int32_t *lead_out)
{
    int length = (toc[0] << 8) | toc[1];
    *lead_out = 0;
    // The length leaves out its own two bytes but counts the two track-number bytes, so one 8-byte
    // descriptor needs at least 10.
    if (length <= 9) return 0;
    int descriptors = (length - 2) / 8;
    if (descriptors > 100) descriptors = 100;
    int count = 0, have_lead_out = 0;
    for (int i = 0; i < descriptors; i++) {
        const uint8_t *d = toc + 4 + i * 8;
        // Minutes, seconds and frames at 75 frames a second, less the 150 frames before sector 0:
        // 00:02:00 gives 0 and 10:30:15 gives 47115.
        int32_t lba = d[5] * 4500 + d[6] * 75 + d[7] - 150;
        // 0xAA marks the lead-out, which sets the end of the disc and gets no row.
        if (d[2] == 0xAA) {
            *lead_out = lba;
            have_lead_out = 1;
            continue;
        }
        rows[count].track = d[2];
        rows[count].is_data = (d[1] >> 2) & 1;  // control is the low nibble
        rows[count].start = lba;
        count++;
    }
    // Without a lead-out, the last track is taken to be one sector long.
    if (!have_lead_out && count) *lead_out = rows[count - 1].start + 1;
    return count;
}

int32_t drive_data_length(const DriveTocEntry *rows, int count, int32_t lead_out)
{
    for (int i = 1; i < count; i++) {
        if (rows[i].is_data) continue;
        int32_t gap = rows[i].start - rows[0].start;
        // Takes the two-second gap before the audio off the data: a distance of 10000 gives 9850.
        // A distance of 150 or less is kept whole, so the length does not drop to 0.
        return gap >= 151 ? gap - 150 : gap;
    }
    return lead_out - rows[0].start;
}

namespace {

struct SheetText {
    char *text;
    int size, length;
};

// Appends while the text stays within its size; the length counts what was asked for.
void sheet_printf(SheetText *s, const char *format, ...)
{
    char line[128];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    // The extra byte is the closing zero. Lines must stay under 128 bytes, as n is the length
    // before any cut.
    if (s->length + n < s->size) std::memcpy(s->text + s->length, line, (size_t)n + 1);
    s->length += n;
}

}  // namespace

int drive_sheet_build(const DriveTocEntry *rows, int count, int32_t data_length, char *sheet, int size)
{
    SheetText s{sheet, size, 0};
    sheet[0] = 0;
    int first_audio = 1;
    for (int i = 0; i < count; i++) {
        sheet_printf(&s, "FILE \"track%02d.bin\" BINARY\r\n", rows[i].track);
        sheet_printf(&s, rows[i].is_data ? "  TRACK %02d MODE1/2048\r\n" : "  TRACK %02d AUDIO\r\n", rows[i].track);
        if (!rows[i].is_data && first_audio) {
            first_audio = 0;
            // The sectors between the end of the data and the first audio track. With data from 0,
            // length 9850 and audio at 10000, p is 150, written as 00:02:00.
            int32_t p = rows[i].start - data_length - rows[0].start;
            if (p > 0) sheet_printf(&s, "    PREGAP %02d:%02d:%02d\r\n", p / 4500, (p / 75) % 60, p % 75);
        }
        sheet_printf(&s, "    INDEX 01 00:00:00\r\n");
    }
    if (s.length > 16375 || s.length >= size) {
        sheet[0] = 0;
        return 0;
    }
    return 1;
}
