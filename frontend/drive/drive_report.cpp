// Finding the drives that hold a Mega CD disc, and the report of every optical drive.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drive.h"
#include "drive_device.h"
#include "drive_reads.h"
#include "base/log.h"

namespace {

// A sector buffer for one raw sector, freed with the report or the probe.
struct SectorBuffer {
    // raw has to stay declared before bytes. Members are initialised in declaration order, so raw
    // is null first and drive_buffer_alloc then fills it in; the other way round, its own
    // initialiser would wipe the pointer that the destructor must free.
    void *raw = nullptr;
    // 2,352 bytes hold a full raw sector and so also the 2,048 of a plain read. bytes is null when
    // memory runs out, so users test it before reading into it.
    uint8_t *bytes = drive_buffer_alloc(2352, &raw);
    ~SectorBuffer() { std::free(raw); }
};

// A name field of the header: bytes outside 32-126 become spaces, trailing spaces go.
void header_name(const uint8_t *field, char *out)
{
    // The field is 48 bytes with no terminator of its own, so the loop counts instead of looking
    // for a zero.
    for (int i = 0; i < 48; i++) out[i] = field[i] >= 32 && field[i] <= 126 ? (char)field[i] : ' ';
    int n = 48;
    while (n > 0 && out[n - 1] == ' ') n--;
    // n can still be 48 here, so out needs room for 49 bytes. A field of nothing but spaces or
    // unprintable bytes gives an empty string.
    out[n] = 0;
}

// Takes the name at 0x150 and falls back to the one at 0x120 when the first is blank. Both may be
// blank, so title can still end up empty.
void title_from_sector(const uint8_t *sector, char *title)
{
    header_name(sector + 0x150, title);
    if (!title[0]) header_name(sector + 0x120, title);
}

// Returns an index into rows, not a track number, or -1 when there is no data track or count is 0.
int first_data_row(const DriveTocEntry *rows, int count)
{
    for (int i = 0; i < count; i++)
        if (rows[i].is_data) return i;
    return -1;
}

// The report being built in the caller's buffer. length leaves out the closing zero, and the text
// stays terminated after each line added.
struct ReportText {
    char *text;
    int size, length;
};

// Formats one line, logs it, then appends it with a line break. A line that does not fit is left
// out whole, but it has still reached the log.
void report_printf(ReportText *r, const char *format, ...)
{
    // Longer lines are cut to 511 characters, here and in the log.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log_printf("Disc: %s", line);
    int n = (int)std::strlen(line);
    // The sum is where the closing zero lands, so it must be below size. With size 100 and length
    // 90, a line of 7 characters fits (99) and one of 8 is dropped (100).
    if (r->length + n + 2 < r->size) {
        std::memcpy(r->text + r->length, line, (size_t)n);
        // Three bytes: the line break and the zero that ends the text, which the next line
        // overwrites.
        std::memcpy(r->text + r->length + n, "\r\n", 3);
        r->length += n + 2;
    }
}

void cut_spaces(char *text)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

// Tries each way of reading the disc once and reports every result, so a failed read does not stop
// the later ones. Only a drive that cannot be opened, a missing disc or an unreadable table of
// contents ends the report early, and the latter two close the device first.
void drive_report(ReportText *out, char letter)
{
    uint32_t error = 0;
    DriveDevice *device = drive_device_ops.open(letter, 0, &error);
    if (!device) {
        report_printf(out, "Drive %c: cannot be opened (error %lu)", letter, (unsigned long)error);
        return;
    }
    if (!drive_device_ops.check_verify(device, &error)) {
        report_printf(out, "Drive %c: no disc in the drive (error %lu)", letter, (unsigned long)error);
        drive_device_ops.close(device);
        return;
    }
    char vendor[64] = {}, product[64] = {}, revision[32] = {};
    if (drive_device_ops.query_property(device, vendor, product, revision)) {
        // Ends each field by force, so that cut_spaces and the %s below stop inside the arrays
        // even if one was filled to its last byte.
        vendor[63] = product[63] = revision[31] = 0;
        cut_spaces(vendor);
        cut_spaces(product);
        cut_spaces(revision);
        if (vendor[0] || product[0] || revision[0]) {
            // The longest result is 63 + 63 + 31 characters and two spaces, 159 in all, so 192 is
            // enough.
            char is[192];
            std::snprintf(is, sizeof is, "%s %s %s", vendor, product, revision);
            report_printf(out, "Drive %c: is %s", letter, is);
        }
    }
    uint8_t toc[DRIVE_TOC_BYTES];
    // 100 rows match the limit of drive_toc_parse, which stores no more than that.
    DriveTocEntry rows[100];
    int32_t lead_out = 0;
    int count = 0;
    if (drive_device_ops.read_toc(device, toc, &error)) count = drive_toc_parse(toc, rows, &lead_out);
    // A count of 0 covers both a failed read and a table without a usable track.
    if (!count) {
        report_printf(out, "Drive %c: a disc is in the drive, but its table of contents cannot be read (error %lu)",
                      letter, (unsigned long)error);
        drive_device_ops.close(device);
        return;
    }
    int data_tracks = 0, first_audio = -1;
    for (int i = 0; i < count; i++) {
        // is_data is 0 or 1, so the sum is the number of data tracks and the rest of count is
        // audio.
        data_tracks += rows[i].is_data;
        if (!rows[i].is_data && first_audio < 0) first_audio = i;
    }
    int data_row = first_data_row(rows, count);
    SectorBuffer sector;
    uint32_t ms = 0, sector_error = 0;
    int sector_ok = 0, sega = 0;
    char title[64] = {};
    // This read comes before the first disc line because that line already names the game; ms and
    // sector_error are kept for the result printed further down.
    if (data_row >= 0 && sector.bytes) {
        sector_ok = drive_read_sector(device, rows[data_row].start, sector.bytes, &ms, &sector_error);
        sega = sector_ok && drive_sector_is_sega(sector.bytes);
        if (sega) title_from_sector(sector.bytes, title);
    }
    report_printf(out, "Drive %c: a disc with %d data and %d audio tracks%s%s%s", letter, data_tracks,
                  count - data_tracks, sega ? ", a Sega CD disc" : "", sega ? ": " : "", sega ? title : "");
    for (int i = 0; i < count; i++)
        report_printf(out, "  track %d: %s, starts at sector %ld", rows[i].track, rows[i].is_data ? "data" : "audio",
                      (long)rows[i].start);
    report_printf(out, "  the disc ends at sector %ld", (long)lead_out);
    uint32_t done = 0;
    if (data_row < 0) {
        report_printf(out, "  no data track: not a game disc");
    } else if (sector.bytes) {
        if (sector_ok) report_printf(out, "  data track, sector read: ok (%lu ms)", (unsigned long)ms);
        else report_printf(out, "  data track, sector read: failed (error %lu)", (unsigned long)sector_error);
        // The offset counts 2,048 bytes per sector although 2,352 come back. The product is taken
        // in 64 bits, since a start above 1,048,575 would overflow 32. A read that succeeds but
        // delivers fewer than 2,352 bytes counts as failed.
        if (drive_device_ops.raw_read(device, (int64_t)rows[data_row].start * 2048, 1, DRIVE_MODE_YELLOW2, sector.bytes,
                                      2352, &done, &error) &&
            done >= 2352)
            report_printf(out, "  data track, raw sector read (2352 bytes): ok");
        else report_printf(out, "  data track, raw sector read (2352 bytes): failed (error %lu)", (unsigned long)error);
    }
    if (first_audio >= 0 && sector.bytes) {
        if (drive_device_ops.raw_read(device, (int64_t)rows[first_audio].start * 2048, 1, DRIVE_MODE_CDDA, sector.bytes,
                                      2352, &done, &error) &&
            done >= 2352)
            report_printf(out, "  audio track %d, raw sector read: ok", rows[first_audio].track);
        else
            report_printf(out, "  audio track %d, raw sector read: failed (error %lu)", rows[first_audio].track,
                          (unsigned long)error);
    }
    // The SCSI reads need a second handle, opened in the other mode while the first stays open.
    // Failing to get it costs only these lines of the report.
    DriveDevice *scsi = drive_device_ops.open(letter, 1, &error);
    if (!scsi) {
        report_printf(out, "  SCSI read: the drive cannot be opened for it (error %lu)", (unsigned long)error);
    } else if (sector.bytes) {
        uint32_t sense = 0;
        if (data_row >= 0) {
            if (scsi_read_cd(scsi, rows[data_row].start, 1, 0, sector.bytes, &error, &sense))
                report_printf(out, "  data track, SCSI READ CD (2352 bytes): ok");
            else
                report_printf(out, "  data track, SCSI READ CD (2352 bytes): failed (error %lu, sense %06X)",
                              (unsigned long)error, (unsigned)sense);
        }
        if (first_audio >= 0) {
            // The second 1 asks for audio; the data read above passes 0 there. Both reuse the one
            // sector buffer, whose earlier contents are no longer needed.
            if (scsi_read_cd(scsi, rows[first_audio].start, 1, 1, sector.bytes, &error, &sense))
                report_printf(out, "  audio track %d, SCSI READ CD: ok", rows[first_audio].track);
            else
                report_printf(out, "  audio track %d, SCSI READ CD: failed (error %lu, sense %06X)",
                              rows[first_audio].track, (unsigned long)error, (unsigned)sense);
        }
    }
    if (scsi) drive_device_ops.close(scsi);
    if (first_audio < 0) report_printf(out, "  (no audio track on this disc, so no audio read was tried)");
    drive_device_ops.close(device);
}

}  // namespace

// Returns 1 and the name from the disc header when the first data track starts with the Sega
// signature. On any failure it returns 0 with an empty title. title needs at least 49 bytes, and
// the name is not yet fit for a file name.
int drive_probe_sega_cd(char letter, char *title)
{
    title[0] = 0;
    uint32_t error = 0;
    DriveDevice *device = drive_device_ops.open(letter, 0, &error);
    if (!device) return 0;
    int found = 0;
    uint8_t toc[DRIVE_TOC_BYTES];
    DriveTocEntry rows[100];
    int32_t lead_out = 0;
    SectorBuffer sector;
    // The order matters: the table is asked for only once a disc is known to be present, and toc
    // is parsed only after it has been filled.
    if (sector.bytes && drive_device_ops.check_verify(device, &error) &&
        drive_device_ops.read_toc(device, toc, &error)) {
        int count = drive_toc_parse(toc, rows, &lead_out);
        int row = first_data_row(rows, count);
        uint32_t ms = 0;
        if (row >= 0 && drive_read_sector(device, rows[row].start, sector.bytes, &ms, &error) &&
            drive_sector_is_sega(sector.bytes)) {
            title_from_sector(sector.bytes, title);
            found = 1;
        }
    }
    // Every path after a successful open comes through here, so the handle is closed whether or
    // not a game was found.
    drive_device_ops.close(device);
    return found;
}

// Fills entries in letter order and returns how many were written, never more than max. Drives
// after the last free entry are not probed.
int drive_list_sega_cds(DriveDiscEntry *entries, int max)
{
    uint32_t mask = drive_device_ops.logical_drives();
    int n = 0;
    for (int i = 0; i < 26 && n < max; i++) {
        char letter = (char)('A' + i);
        // Bit 0 stands for A, so bit 3 is drive D. The mask is tested first, so is_optical is
        // asked only about letters in use.
        if (!(mask & (1u << i)) || !drive_device_ops.is_optical(letter)) continue;
        char title[64];
        if (!drive_probe_sega_cd(letter, title)) continue;
        // Also gives a disc with a blank header name a title, so no entry is left without one.
        disc_title_sanitize(title);
        entries[n].letter = letter;
        std::memcpy(entries[n].title, title, sizeof title);
        n++;
    }
    return n;
}

// Returns the number of optical drives, counting those that are empty or cannot be opened. With
// none, it returns 0 but the text still says so.
int drive_report_all(char *text, int size)
{
    ReportText out{text, size, 0};
    // Leaves a valid empty string even if no line fits. With size 0 nothing is written at all,
    // since report_printf then refuses every line.
    if (size > 0) text[0] = 0;
    uint32_t mask = drive_device_ops.logical_drives();
    int drives = 0;
    for (int i = 0; i < 26; i++) {
        char letter = (char)('A' + i);
        if (!(mask & (1u << i)) || !drive_device_ops.is_optical(letter)) continue;
        drives++;
        drive_report(&out, letter);
    }
    if (!drives) report_printf(&out, "No optical drive found (a virtual drive counts too)");
    return drives;
}
