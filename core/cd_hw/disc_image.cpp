// Opening and closing disc images: cue sheets, bare ISO and BIN images with audio files
// found beside them by name, the built-in track tables, and the .sub file. CHD images are
// read in disc_chd.cpp, track audio in disc_audio.cpp.
#include "disc_image.h"

#include <chd_reader.h>

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/host.h"
#include "base/text_utf16.h"
#include "disc_files.h"

DiscImage disc_image = {0, 0, {}, nullptr, nullptr, nullptr, 0, -1, 0};

namespace {

const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The first 528 bytes of user data of frame 0, kept until the open succeeds.
uint8_t header_bytes[DISC_HEADER_BYTES];
bool sheet_has_loop;
bool sheet_named_file;  // a FILE line was seen

// Why the open gave no disc; the first reason set stands.
char refusal[DISC_PATH_CHARS + 200];

// The cue sheet being read, whole, as UTF-8 text: a UTF-8 byte-order mark dropped, UTF-16
// of either byte order converted (with its mark, or told by the zero bytes of its first
// character). UTF-16 of n bytes takes at most 3n/2 bytes of UTF-8.
char sheet_text[DISC_SHEET_BYTES / 2 * 3 + 4];
size_t sheet_length, sheet_at;
uint8_t sheet_raw[DISC_SHEET_BYTES];

bool ends_with(const char *s, const char *tail)
{
    size_t n = std::strlen(s), m = std::strlen(tail);
    if (n < m) return false;
    for (size_t i = 0; i < m; i++)
        if (std::tolower((unsigned char)s[n - m + i]) != tail[i]) return false;
    return true;
}

bool starts_with(const char *s, const char *head) { return std::strncmp(s, head, std::strlen(head)) == 0; }

// Copies text into a buffer of DISC_PATH_CHARS + 1; a longer text is refused, never cut
// (a cut name could open another file).
bool set_path(char *out, const char *text, size_t length)
{
    if (length > DISC_PATH_CHARS) return false;
    std::memcpy(out, text, length);
    out[length] = 0;
    return true;
}

// The extension from the last "." within the first 252 characters, or the end, becomes ext.
// A "." of a folder name is no extension.
bool replace_extension(char *name, const char *ext)
{
    size_t n = std::strlen(name), cut = n;
    for (size_t i = 0; i < n && i < 252; i++) {
        if (name[i] == '.') cut = i;
        else if (name[i] == '/' || name[i] == '\\') cut = n;
    }
    char out[DISC_PATH_CHARS + 1];
    size_t e = std::strlen(ext);
    if (cut + e > DISC_PATH_CHARS) return false;
    std::memcpy(out, name, cut);
    std::memcpy(out + cut, ext, e + 1);
    std::memcpy(name, out, cut + e + 1);
    return true;
}

int32_t clamp_frames(int64_t v) { return v > DISC_MAX_FRAMES + 1 ? DISC_MAX_FRAMES + 1 : (int32_t)v; }

// Reads the whole sheet; false (with the reason) when it is longer than a sheet can be.
bool sheet_load(FILE *sheet)
{
    sheet_length = sheet_at = 0;
    size_t n = 0, got;
    while (n < sizeof sheet_raw && (got = file_read(sheet_raw + n, 1, sizeof sheet_raw - n, sheet)) > 0) n += got;
    uint8_t extra;
    if (n == sizeof sheet_raw && file_read(&extra, 1, 1, sheet) == 1) {
        disc_refuse("The file is too long to be a cue sheet.");
        return false;
    }
    const uint8_t *p = sheet_raw;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        sheet_length = utf16_to_utf8(p + 2, n - 2, false, sheet_text);
    } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        sheet_length = utf16_to_utf8(p + 2, n - 2, true, sheet_text);
    } else if (n >= 2 && p[0] != 0 && p[1] == 0) {
        sheet_length = utf16_to_utf8(p, n, false, sheet_text);
    } else if (n >= 2 && p[0] == 0 && p[1] != 0) {
        sheet_length = utf16_to_utf8(p, n, true, sheet_text);
    } else {
        size_t skip = n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ? 3 : 0;
        std::memcpy(sheet_text, p + skip, n - skip);
        sheet_length = n - skip;
    }
    sheet_text[sheet_length] = 0;
    return true;
}

// The next line of the sheet without its end (LF, CR LF or a lone CR) and with its
// leading blanks skipped; the rest of a line longer than the buffer is dropped.
bool sheet_line(char *out, size_t size)
{
    if (sheet_at >= sheet_length) return false;
    size_t end = sheet_at;
    while (end < sheet_length && sheet_text[end] != '\n' && sheet_text[end] != '\r') end++;
    size_t from = sheet_at;
    while (from < end && (sheet_text[from] == ' ' || sheet_text[from] == '\t')) from++;
    size_t n = end - from < size - 1 ? end - from : size - 1;
    std::memcpy(out, sheet_text + from, n);
    out[n] = 0;
    if (end < sheet_length && sheet_text[end] == '\r' && end + 1 < sheet_length && sheet_text[end + 1] == '\n') end++;
    sheet_at = end + 1;
    return true;
}

// Keywords are read in any letter case: the line with its letters in capitals.
void upper_copy(char *out, const char *in)
{
    for (; *in; in++) *out++ = (char)std::toupper((unsigned char)*in);
    *out = 0;
}

void close_entry(DiscTrack &t, const DiscTrack *previous)
{
    bool shared = previous && previous->file && previous->file == t.file;
    if (!shared) {
        if (t.vorbis) disc_vorbis_close(t.vorbis);
        else if (t.file) file_close(t.file);
    }
    t = DiscTrack{};
}

bool is_wav(const uint8_t *head) { return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0; }

// The running state of a cue sheet: the pregap count, and the file the sheet last named
// with the disc frame its start lies at, for the tracks that share it.
struct SheetState {
    int64_t pregap;
    int64_t owner_pregap;  // the pregap count when the file's first track started
    int64_t owner_base;    // disc frame of the file's first byte of audio or data
    int32_t owner_offset;  // that track's offset
};

// FILE: opens the named file beside the sheet into the current track. false ends parsing.
// line is the sheet's own text, upper the same in capitals.
bool sheet_file(DiscTrack &t, const DiscTrack *previous, const char *sheet_path, const char *line, const char *upper)
{
    sheet_named_file = true;
    const char *s = line + 4;
    while (*s == ' ' || *s == '\t') s++;
    const char *name = s;
    size_t length;
    if (*s == '"') {
        name = ++s;
        const char *close = std::strchr(s, '"');
        length = close ? (size_t)(close - s) : std::strlen(s);
    } else {
        length = std::strcspn(s, " \t");
    }
    const char *sep = nullptr;
    for (const char *p = sheet_path; *p; p++)
        if (*p == '\\' || *p == '/') sep = p;
    size_t dir = sep ? (size_t)(sep - sheet_path) + 1 : 0;
    char path[DISC_PATH_CHARS + 1];
    if (dir + length > DISC_PATH_CHARS) {
        disc_refuse("The sheet asks for a file whose path is longer than %d characters.", (int)DISC_PATH_CHARS);
        return false;
    }
    std::memcpy(path, sheet_path, dir);
    std::memcpy(path + dir, name, length);
    path[dir + length] = 0;
    const char *shown = path + dir;

    // A second FILE line before the track's INDEX 01 replaces the first.
    if (t.file && !(previous && previous->file == t.file)) close_entry(t, previous);
    t.file = file_open(path, "rb");
    t.offset = 0;
    // A folder opens on some systems and tells a length it never holds: only a file whose
    // first byte can be read, or an empty one, is there.
    uint8_t first;
    if (t.file && disc_file_size(t.file) != 0) {
        if (disc_file_read_at(t.file, 0, &first, 1) == 1) {
            file_seek(t.file, 0, SEEK_SET);
        } else {
            file_close(t.file);
            t.file = nullptr;
        }
    }
    if (!t.file) {
        disc_refuse("The sheet asks for the file '%s', which is not beside it.", shown);
        return false;
    }
    if (std::strstr(upper, "BINARY") || std::strstr(upper, "MOTOROLA")) return true;
    uint8_t head[12] = {0};
    disc_file_read_at(t.file, 0, head, sizeof head);
    if (is_wav(head)) {
        long p = disc_wav_data_position(t.file);
        if (p > 0) {
            t.offset = (int32_t)-p;
            return true;
        }
        disc_refuse("The sheet asks for the file '%s', a WAV file that holds no sound.", shown);
        file_close(t.file);
        t.file = nullptr;
        return false;
    }
    t.vorbis = disc_vorbis_open(t.file);
    if (!t.vorbis) {
        disc_refuse("The sheet asks for the file '%s', which is none of the track files a disc may have (BIN, WAV "
                    "or Ogg Vorbis).",
                    shown);
        file_close(t.file);
        t.file = nullptr;
        return false;
    }
    if (!disc_vorbis_is_cd_format(t.vorbis)) {
        disc_refuse("The sheet asks for the file '%s', an Ogg Vorbis file that is not 44,100 Hz stereo.", shown);
        disc_vorbis_close(t.vorbis);
        t.vorbis = nullptr;
        t.file = nullptr;
        return false;
    }
    return true;
}

// A time "mm:ss:ff" after the keyword as frames, or -1.
int64_t sheet_time(const char *text)
{
    int m, s, f;
    if (std::sscanf(text, "%2d:%2d:%2d", &m, &s, &f) != 3 || m < 0 || s < 0 || f < 0) return -1;
    return (int64_t)m * 4500 + s * 75 + f;
}

void parse_sheet(const char *sheet_path)
{
    DiscImage &d = disc_image;
    DiscToc &toc = d.toc;
    SheetState st = {0, 0, 0, 0};
    char line[DISC_SHEET_LINE], s[DISC_SHEET_LINE];
    while (toc.last < DISC_MAX_TRACKS && sheet_line(line, sizeof line)) {
        upper_copy(s, line);
        DiscTrack &cur = toc.tracks[toc.last];
        DiscTrack *prev = toc.last > 0 ? &toc.tracks[toc.last - 1] : nullptr;

        if (starts_with(s, "FILE")) {
            st.pregap = 0;
            // A track that shared the file before ends where that file ends.
            if (prev && prev->end == 0) prev->end = toc.end;
            if (!sheet_file(cur, prev, sheet_path, line, s)) break;
        } else if (starts_with(s, "TRACK")) {
            if (prev && !cur.file) prev->end = 0;
            int number;
            char mode[16] = {0};
            if (!prev && std::sscanf(s, "TRACK %d %15s", &number, mode) == 2) {
                if (std::strcmp(mode, "MODE1/2048") == 0) cur.type = DISC_TRACK_MODE1, d.sector_size = 2048;
                else if (std::strcmp(mode, "MODE1/2352") == 0) cur.type = DISC_TRACK_MODE1, d.sector_size = 2352;
                else if (std::strcmp(mode, "MODE2/2352") == 0) cur.type = DISC_TRACK_MODE2, d.sector_size = 2352;
                if (cur.type != DISC_TRACK_AUDIO && cur.file && !cur.vorbis) {
                    std::memset(header_bytes, 0, sizeof header_bytes);
                    disc_file_read_at(cur.file, d.sector_size == 2352 ? 16 : 0, header_bytes, sizeof header_bytes);
                    file_seek(cur.file, 0, SEEK_SET);
                }
            }
        } else if (starts_with(s, "REM LOOP")) {
            int count;
            cur.loop = 1;
            if (std::sscanf(s, "REM LOOP %d", &count) == 1) cur.loop_offset = count;
            sheet_has_loop = true;
        } else if (starts_with(s, "REM NOLOOP")) {
            cur.loop = -1;
            sheet_has_loop = true;
        } else if (starts_with(s, "PREGAP")) {
            int64_t t = sheet_time(s + 6 + std::strspn(s + 6, " \t"));
            if (t >= 0) st.pregap = st.pregap + t > DISC_MAX_FRAMES + 1 ? DISC_MAX_FRAMES + 1 : st.pregap + t;
        } else if (starts_with(s, "INDEX")) {
            int index, used = 0;
            if (std::sscanf(s, "INDEX %d %n", &index, &used) != 1 || used == 0) continue;
            int64_t t = sheet_time(s + used);
            if (t < 0) continue;
            int64_t extra = st.pregap - st.owner_pregap;  // pregap since the file's first track
            if (index == 0) {
                // Ends the previous track, counted in the file it shares.
                if (prev && prev->end == 0)
                    prev->end = clamp_frames(cur.file ? t + st.pregap : st.owner_base + extra + t);
            } else if (index == 1) {
                if (cur.file || !prev) {
                    int64_t start = (int64_t)toc.end + st.pregap;
                    int64_t end;
                    if (start > DISC_MAX_FRAMES) {
                        toc.end = DISC_MAX_FRAMES + 1;
                        break;
                    }
                    cur.offset += (int32_t)(start * DISC_RAW_FRAME_BYTES);
                    if (cur.vorbis) {
                        cur.offset /= 4;  // bytes to samples
                        end = start + disc_vorbis_samples(cur.vorbis) / DISC_SAMPLES_PER_FRAME;
                        if (start >= end) {
                            close_entry(cur, prev);
                            break;
                        }
                    } else {
                        long size = cur.file ? disc_file_size(cur.file) : 0;
                        int unit = cur.type != DISC_TRACK_AUDIO && d.sector_size ? (int)d.sector_size
                                                                                 : (int)DISC_RAW_FRAME_BYTES;
                        end = start + (size > 0 ? size : 0) / unit;
                    }
                    st.owner_pregap = st.pregap;
                    st.owner_base = start;
                    st.owner_offset = cur.offset;
                    cur.start = clamp_frames(start + t);
                    cur.end = clamp_frames(end);
                    toc.end = cur.end;
                } else {
                    // The track goes on in the previous track's file.
                    cur.file = prev->file;
                    cur.vorbis = prev->vorbis;
                    int64_t unit = cur.vorbis ? DISC_SAMPLES_PER_FRAME : DISC_RAW_FRAME_BYTES;
                    cur.offset = (int32_t)(st.owner_offset + extra * unit);
                    cur.start = clamp_frames(st.owner_base + extra + t);
                    if (prev->end == 0) prev->end = cur.start;
                }
                toc.last++;
            }
        }
    }
    if (toc.last > 0 && toc.tracks[toc.last - 1].end == 0) {
        int64_t extra = st.pregap - st.owner_pregap;
        toc.end = clamp_frames((int64_t)toc.end + extra);
        toc.tracks[toc.last - 1].end = toc.end;
    }
}

// Audio files named after a bare image, by the patterns in order; the first pattern that
// finds a file gives every track.
void search_audio_files(const char *image_path)
{
    static const char *const kPatterns[] = {"%02d.ogg", " %02d.ogg", "-%02d.ogg", "_%02d.ogg", " - %02d.ogg",
                                            "%d.ogg",   " %d.ogg",   "-%d.ogg",   "_%d.ogg",   " - %d.ogg",
                                            "%02d.wav", " %02d.wav", "-%02d.wav", "_%02d.wav", " - %02d.wav",
                                            "%d.wav",   " %d.wav",   "-%d.wav",   "_%d.wav",   " - %d.wav"};
    DiscToc &toc = disc_image.toc;
    char stem[DISC_PATH_CHARS + 1];
    size_t n = std::strlen(image_path), cut = n;
    for (size_t i = 0; i < n; i++) {
        if (image_path[i] == '.') cut = i;
        else if (image_path[i] == '/' || image_path[i] == '\\') cut = n;
    }
    if (!set_path(stem, image_path, cut)) return;
    for (const char *pattern : kPatterns) {
        char path[DISC_PATH_CHARS + 16];
        FILE *f = nullptr;
        int next = toc.last;
        for (int k = 0; k < 2 && !f; k++) {
            int len = std::snprintf(path, sizeof path, "%s", stem);
            len += std::snprintf(path + len, sizeof path - len, pattern, toc.last + k);
            if (len <= DISC_PATH_CHARS) f = file_open(path, "rb");
            next = toc.last + k;
        }
        if (!f) continue;
        int skip = next - toc.last;  // file numbers run ahead of the track count by this
        while (f) {
            DiscTrack &t = toc.tracks[toc.last];
            uint8_t head[12] = {0};
            disc_file_read_at(f, 0, head, sizeof head);
            if (is_wav(head)) {
                long p = disc_wav_data_position(f);
                long size = disc_file_size(f);
                if (p < 0) {
                    file_close(f);
                    return;
                }
                int64_t start = (int64_t)toc.end + 150;
                int64_t end = start + (size - p + 2351) / DISC_RAW_FRAME_BYTES;
                int64_t offset = start * DISC_RAW_FRAME_BYTES;
                uint8_t probe[4];
                if (disc_file_read_at(f, 235200, probe, 4) == 4 && (probe[0] | probe[1] | probe[2] | probe[3]) == 0) {
                    offset -= 352800;  // the file begins with the 2-second gap
                    end -= 150;
                }
                if (end > DISC_MAX_FRAMES) {
                    file_close(f);
                    toc.end = DISC_MAX_FRAMES + 1;
                    return;
                }
                t.file = f;
                t.offset = (int32_t)(offset - p);
                t.start = (int32_t)start;
                t.end = (int32_t)end;
            } else {
                DiscVorbis *v = disc_vorbis_open(f);
                if (!v) {
                    file_close(f);
                    return;
                }
                if (!disc_vorbis_is_cd_format(v)) {
                    disc_vorbis_close(v);
                    return;
                }
                int64_t start = (int64_t)toc.end + 150;
                int64_t end = start + (disc_vorbis_samples(v) + 587) / DISC_SAMPLES_PER_FRAME;
                if (start >= end || end > DISC_MAX_FRAMES) {
                    disc_vorbis_close(v);
                    if (end > DISC_MAX_FRAMES) toc.end = DISC_MAX_FRAMES + 1;
                    return;
                }
                int64_t offset = start * DISC_SAMPLES_PER_FRAME;
                if (disc_vorbis_silent_at(v, 58800)) {
                    offset -= 88200;
                    end -= 150;
                }
                t.file = f;
                t.vorbis = v;
                t.offset = (int32_t)offset;
                t.start = (int32_t)start;
                t.end = (int32_t)end;
            }
            t.type = DISC_TRACK_AUDIO;
            toc.end = t.end;
            toc.last++;
            if (toc.last >= DISC_MAX_TRACKS) return;
            int len = std::snprintf(path, sizeof path, "%s", stem);
            len += std::snprintf(path + len, sizeof path - len, pattern, toc.last + skip);
            f = len <= DISC_PATH_CHARS ? file_open(path, "rb") : nullptr;
        }
        return;
    }
}

// Discs that hold only their data track in the image and come without audio files.
struct FixedToc {
    const char *code;
    int count;
    int32_t lengths[52];
};

const FixedToc kFixedTocs[] = {
    {"T-95035", 21, {56014, 495,  10120, 20555, 1580, 5417, 12502, 16090, 6553, 9681, 8148,
                     20228, 8622, 6142,  5858,  1287, 7424, 3535,  31697, 2485, 31380}},
    {"T-127015", 52, {5422, 1057, 7932, 5401, 6380, 6592, 5862, 5937, 5478,  5870, 6673, 6613, 6429,
                      4996, 4977, 5657, 3720, 5892, 3140, 3263, 6351, 5187,  3249, 1464, 1596, 1750,
                      1751, 6599, 4578, 5205, 1550, 1827, 2328, 1346, 1569,  1613, 7199, 4928, 1656,
                      2549, 1875, 3901, 1850, 2399, 2028, 1724, 4889, 14551, 1184, 2132, 685,  3167}},
    {"T-113045",
     15,
     {10226, 70054, 11100, 12532, 12444, 11923, 10059, 10167, 10138, 13792, 11637, 2547, 2521, 3856, 900}},
    {"T-143025", 13, {2250, 22950, 16350, 24900, 13875, 19950, 13800, 15375, 17400, 17100, 3325, 6825, 25275}},
    {"MK-4410", 26, {11994, 9742, 10136, 9685, 9553, 14588, 9430, 8721, 9975,  9764,  9704, 12796, 585,
                     754,   951,  624,   9047, 1068, 817,   9191, 1024, 14562, 10320, 8627, 3795,  3047}},
    {"G-6013", 29, {11994, 9752, 10119, 9690, 9567, 14575, 9431,  8731, 9965,  9763, 9716, 12791, 579,  751, 958,
                    630,   9050, 1052,  825,  9193, 1026,  14553, 9834, 10542, 1699, 1792, 1781,  3783, 3052}},
    {"T-06201-01", 1, {0}},
};

// The product code in the header text from 0x180 on (within the header, up to a NUL).
bool header_has_code(const char *code)
{
    size_t m = std::strlen(code);
    size_t limit = 0x180;
    while (limit < DISC_HEADER_BYTES && header_bytes[limit]) limit++;
    for (size_t i = 0x180; i + m <= limit; i++)
        if (std::memcmp(header_bytes + i, code, m) == 0) return true;
    return false;
}

void apply_fixed_toc(void)
{
    DiscToc &toc = disc_image.toc;
    for (const FixedToc &f : kFixedTocs) {
        if (!header_has_code(f.code)) continue;
        if (f.count == 1) return;  // the data track alone
        int32_t at = 0;
        for (int i = 0; i < f.count; i++) {
            DiscTrack &t = toc.tracks[i];
            if (i > 0) t.type = DISC_TRACK_AUDIO;
            t.start = at;
            at += f.lengths[i];
            t.end = at;
        }
        toc.last = f.count;
        toc.end = at;
        return;
    }
    // Any other disc: 2-second tracks after 2-second gaps, up to 56 minutes.
    while (toc.end <= 251999 && toc.last < DISC_MAX_TRACKS) {
        DiscTrack &t = toc.tracks[toc.last++];
        t.type = DISC_TRACK_AUDIO;
        t.start = toc.end + 150;
        t.end = t.start + 150;
        toc.end = t.end;
    }
}

int32_t give_header(uint8_t *header, uint32_t header_size)
{
    uint32_t n = header_size < (uint32_t)DISC_HEADER_BYTES ? header_size : (uint32_t)DISC_HEADER_BYTES;
    if (header && n) std::memcpy(header, header_bytes, n);
    return n ? (int32_t)n : 1;
}

}  // namespace

const char disc_too_long_text[] = "The disc is longer than 99 minutes, more than a CD holds.";

void disc_refuse(const char *format, ...)
{
    if (refusal[0]) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(refusal, sizeof refusal, format, args);
    va_end(args);
}

const char *disc_image_refusal(void) { return refusal; }

int32_t disc_image_open(const char *path, uint8_t *header, uint32_t header_size)
{
    disc_image_close();
    refusal[0] = 0;
    if (!path) return 0;
    // A longer path is refused, never cut (a cut name could open another file): a failure
    // for names of disc images, otherwise no disc (a cartridge is read by its own loader).
    bool disc_name = ends_with(path, ".cue") || ends_with(path, ".chd") || ends_with(path, ".iso");
    if (std::strlen(path) > DISC_PATH_CHARS) {
        if (!disc_name) return 0;
        disc_refuse("The path of the disc image is longer than %d characters.", (int)DISC_PATH_CHARS);
        return -1;
    }
    FILE *file = file_open(path, "rb");
    if (!file) return 0;
    DiscImage &d = disc_image;
    DiscToc &toc = d.toc;
    std::memset(header_bytes, 0, sizeof header_bytes);
    sheet_has_loop = false;
    sheet_named_file = false;

    if (ends_with(path, "chd")) {
        int32_t r = disc_chd_open(file, header_bytes);
        return r > 0 ? give_header(header, header_size) : r;
    }

    char name[DISC_PATH_CHARS + 1];
    set_path(name, path, std::strlen(path));
    int32_t result = 0;
    bool data_track = false;
    bool is_sheet = ends_with(path, "cue");
    FILE *sheet = nullptr;
    if (is_sheet) {
        sheet = file;
        result = 1;
    } else {
        uint8_t head[16] = {0};
        size_t got = file_read(head, 1, sizeof head, file);
        int type = 0;
        if (got == 16 && std::memcmp(head, "SEGADISCSYSTEM", 14) == 0) {
            d.sector_size = 2048;
            type = DISC_TRACK_MODE1;
            std::memcpy(header_bytes, head, 16);
        } else if (got == 16 && std::memcmp(head, kSync, sizeof kSync) == 0) {
            d.sector_size = 2352;
            type = head[15];
            if (type == DISC_TRACK_MODE1 || type == DISC_TRACK_MODE2) file_read(header_bytes, 1, 16, file);
        }
        if (type != DISC_TRACK_MODE1 && type != DISC_TRACK_MODE2) {
            file_close(file);
            d.sector_size = 0;
        } else {
            file_read(header_bytes + 16, 1, DISC_HEADER_BYTES - 16, file);
            long size = disc_file_size(file);
            int64_t frames = size > 0 ? size / d.sector_size : 0;
            DiscTrack &t = toc.tracks[0];
            t.file = file;
            t.type = type;
            t.start = 0;
            t.end = clamp_frames(frames < 150 ? 150 : frames);
            toc.last = 1;
            toc.end = t.end;
            result = 1;
            data_track = true;
        }
        if (replace_extension(name, ".cue")) sheet = file_open(name, "rb");
        if (!sheet) {
            if (!data_track) {
                if (disc_name)
                    disc_refuse("The image is not a Mega CD disc: it does not begin with a Mega CD data track.");
                return 0;
            }
            search_audio_files(path);
            if (toc.last == 1 && toc.tracks[0].type == DISC_TRACK_MODE1) apply_fixed_toc();
        }
    }

    if (sheet) {
        if (sheet_load(sheet)) {
            if (data_track) {
                char line[DISC_SHEET_LINE], upper[DISC_SHEET_LINE];
                while (sheet_line(line, sizeof line)) {
                    upper_copy(upper, line);
                    if (std::strstr(upper, "INDEX 01") || std::strstr(upper, "INDEX 1")) break;
                }
            }
            parse_sheet(name);
        }
        file_close(sheet);
        if (toc.last < DISC_TABLE_TRACKS)
            close_entry(toc.tracks[toc.last], toc.last > 0 ? &toc.tracks[toc.last - 1] : nullptr);
    }

    if (toc.last < 1 || toc.end > DISC_MAX_FRAMES) {
        bool too_long = toc.end > DISC_MAX_FRAMES;
        disc_image_close();
        // Only a file that is a disc by its name or its data track is told about; a
        // cartridge's same-named sheet is not the cartridge's fault.
        if (too_long) disc_refuse("%s", disc_too_long_text);
        else if (!sheet_named_file) disc_refuse("The file is not a cue sheet: it names no track file.");
        else disc_refuse("The sheet lists no tracks: no TRACK line with its INDEX 01 follows the FILE line.");
        if (!is_sheet && !data_track && !disc_name) refusal[0] = 0;
        return 0;
    }
    // A data track that holds no whole sector has no Mega CD data track to begin with,
    // as a bare image of those bytes has not.
    if (toc.tracks[0].type != DISC_TRACK_AUDIO && toc.tracks[0].end <= toc.tracks[0].start) {
        disc_image_close();
        if (is_sheet || data_track || disc_name)
            disc_refuse("The image is not a Mega CD disc: it does not begin with a Mega CD data track.");
        return 0;
    }
    if (result == 0 && disc_name) {
        // An .iso that is no disc, whatever a same-named sheet holds.
        disc_image_close();
        disc_refuse("The image is not a Mega CD disc: it does not begin with a Mega CD data track.");
        return 0;
    }
    refusal[0] = 0;
    toc.tracks[toc.last].start = toc.end;
    d.loaded = sheet_has_loop ? 2 : 1;
    size_t n = std::strlen(name);
    if (n >= 4) {
        std::memcpy(name + n - 4, ".sub", 5);
        d.subcode_file = file_open(name, "rb");
    }
    return result > 0 ? give_header(header, header_size) : 0;
}

void disc_image_close(void)
{
    DiscImage &d = disc_image;
    if (d.chd) chd_close(d.chd);
    std::free(d.hunk);
    // From the last entry down, so that a track sharing the previous track's file sees it.
    for (int i = DISC_TABLE_TRACKS - 1; i >= 0; i--)
        close_entry(d.toc.tracks[i], i > 0 ? &d.toc.tracks[i - 1] : nullptr);
    if (d.subcode_file) file_close(d.subcode_file);
    d = DiscImage{};
    d.hunk_number = -1;
    disc_audio_reset();
}

int disc_image_swap(const char *path)
{
    static DiscImage old;
    old = disc_image;
    disc_image = DiscImage{};
    disc_image.hunk_number = -1;
    uint8_t header[DISC_HEADER_BYTES];
    int32_t r = path && path[0] ? disc_image_open(path, header, sizeof header) : -1;
    if (r > 0 && disc_image.loaded) {
        DiscImage fresh = disc_image;
        disc_image = old;
        disc_image_close();
        disc_image = fresh;
        return 1;
    }
    disc_image_close();
    disc_image = old;
    return 0;
}

int disc_image_read_sector(int32_t lba, uint8_t *data, uint8_t *subheader)
{
    DiscImage &d = disc_image;
    const DiscTrack &t = d.toc.tracks[0];
    if (lba < 0 || d.toc.last < 1 || t.type == DISC_TRACK_AUDIO || !t.file || !data) return 0;
    bool raw = d.sector_size == 2352;
    bool mode2 = raw && subheader;
    if (d.chd) {
        const uint8_t *frame = disc_chd_frame((int64_t)lba * DISC_CHD_FRAME_BYTES + t.offset);
        if (!frame) {
            // Past the image: what the hunk buffer would hold for a hunk it cannot read.
            std::memset(data, 0, mode2 ? 2328 : 2048);
            if (mode2) std::memset(subheader, 0, 4);
            return 1;
        }
        if (mode2) {
            std::memcpy(subheader, frame + 16, 4);
            std::memcpy(data, frame + 24, 2328);
        } else {
            std::memcpy(data, frame + (raw ? 16 : 0), 2048);
        }
        return 1;
    }
    // A short read leaves zeros, never bytes of an earlier sector.
    int64_t at = (int64_t)lba * d.sector_size;
    if (at > LONG_MAX - DISC_RAW_FRAME_BYTES) at = -1;
    if (mode2) {
        std::memset(subheader, 0, 4);
        std::memset(data, 0, 2328);
        disc_file_read_at(t.file, (long)(at < 0 ? -1 : at + 20), subheader, 4);
        disc_file_read_at(t.file, (long)(at < 0 ? -1 : at + 24), data, 2328);
    } else {
        std::memset(data, 0, 2048);
        disc_file_read_at(t.file, (long)(at < 0 ? -1 : at + (raw ? 16 : 0)), data, 2048);
    }
    return 1;
}
