// PNG (through zlib), WAV and raw files; picture CRCs; the pad input script.
#include "headless_files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "byte_order.h"

namespace {

// Formats that use only one text leave b unread, which printf allows. A null or zero-size error
// buffer means that the caller wants no message.
void put_error(char *error, size_t size, const char *format, const char *a, const char *b = "")
{
    if (error && size) std::snprintf(error, size, format, a, b);
}

// PNG stores its numbers with the highest byte first, whatever the host's order.
void put_be32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// One PNG chunk: length, type, data, CRC over type and data.
uint8_t *put_chunk(uint8_t *p, const char *type, const uint8_t *data, uint32_t size)
{
    // The length counts the data alone. The caller must have size + 12 bytes free at p.
    put_be32(p, size);
    std::memcpy(p + 4, type, 4);
    // IEND passes a null pointer with size 0, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (size) std::memcpy(p + 8, data, size);
    // Type and data now lie side by side in the output, so one call covers both.
    uLong crc = crc32(0L, p + 4, 4 + size);
    put_be32(p + 8 + size, (uint32_t)crc);
    // The place for the next chunk, which lets the calls be chained.
    return p + 12 + size;
}

// Writes the parts to path + ".tmp", then renames it over path.
int write_atomically(const char *path, const uint8_t *const *parts, const size_t *sizes, int count, char *error,
                     size_t error_size)
{
    if (!path || !*path) {
        put_error(error, error_size, "%s", "no output file name");
        return 0;
    }
    size_t n = std::strlen(path);
    // Five more bytes: ".tmp" and its terminating zero.
    char *temp = static_cast<char *>(std::malloc(n + 5));
    if (!temp) {
        put_error(error, error_size, "%s", "out of memory");
        return 0;
    }
    std::memcpy(temp, path, n);
    std::memcpy(temp + n, ".tmp", 5);
    FILE *f = std::fopen(temp, "wb");
    if (!f) {
        put_error(error, error_size, "cannot create \"%s\": %s", temp, std::strerror(errno));
        std::free(temp);
        return 0;
    }
    bool ok = true;
    // Stops at the first short write. Empty parts are skipped, so their pointer may be null.
    for (int i = 0; i < count && ok; i++) ok = sizes[i] == 0 || std::fwrite(parts[i], 1, sizes[i], f) == sizes[i];
    // Buffered data may reach the disk only here, so a full disk can show up as a failed close
    // after every fwrite succeeded.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        put_error(error, error_size, "cannot write \"%s\"", temp);
        std::remove(temp);
        std::free(temp);
        return 0;
    }
    // The old file stays untouched until the new one is complete and closed. Where rename replaces
    // its target, this first call is enough.
    if (std::rename(temp, path) != 0) {
        // Windows does not rename over an existing file.
        std::remove(path);
        if (std::rename(temp, path) != 0) {
            put_error(error, error_size, "cannot replace \"%s\": %s", path, std::strerror(errno));
            std::remove(temp);
            std::free(temp);
            return 0;
        }
    }
    std::free(temp);
    return 1;
}

// Gives the bit number of a button name in any letter case, or -1. The name is a piece of a longer
// text and has no terminator, hence the length.
int button_bit(const char *name, size_t len)
{
    static const struct {
        const char *name;
        int bit;
    } names[] = {
        {"up", 0}, {"u", 0}, {"down", 1},  {"d", 1}, {"left", 2}, {"l", 2}, {"right", 3}, {"r", 3},     {"b", 4},
        {"c", 5},  {"a", 6}, {"start", 7}, {"s", 7}, {"z", 8},    {"y", 9}, {"x", 10},    {"mode", 11}, {"m", 11},
    };
    char lower[8];
    // Names of up to 7 characters fit with their zero; the longest known one, "start", has 5, so
    // anything longer cannot match.
    if (len == 0 || len >= sizeof lower) return -1;
    // tolower is undefined for negative values, which a plain char above 127 may be; hence the
    // cast.
    for (size_t i = 0; i < len; i++) lower[i] = (char)std::tolower((unsigned char)name[i]);
    lower[len] = 0;
    for (const auto &n : names)
        if (std::strcmp(n.name, lower) == 0) return n.bit;
    return -1;
}

// BUTTONS of one line; false when a name or number is not understood.
bool parse_buttons(const char *text, uint16_t *pad)
{
    if (std::strcmp(text, "-") == 0) {
        *pad = 0;
        return true;
    }
    // No button name begins with a digit, so the first character decides between a number and
    // names.
    if (std::isdigit((unsigned char)text[0])) {
        errno = 0;
        char *end = nullptr;
        // Base 0 takes the usual C prefixes: 0x80 is hexadecimal, and a leading zero means octal,
        // so 010 is 8.
        unsigned long v = std::strtoul(text, &end, 0);
        // *end must be the terminator, so a mix such as "1+A" is refused, as is a value wider than
        // the 16-bit pad word.
        if (errno || !end || *end || v > 0xFFFF) return false;
        *pad = (uint16_t)v;
        return true;
    }
    uint16_t word = 0;
    const char *p = text;
    while (*p) {
        size_t len = std::strcspn(p, "+,");
        // Two separators in a row give a length of 0, which button_bit refuses. A name given twice
        // only sets its bit again.
        int bit = button_bit(p, len);
        if (bit < 0) return false;
        word |= (uint16_t)(1u << bit);
        p += len;
        if (*p) {
            p++;
            // A separator must be followed by a name. Without this check "A+" would leave the loop
            // as if it were "A".
            if (!*p) return false;
        }
    }
    *pad = word;
    return true;
}

}  // namespace

// Hashes the visible pixels as little-endian 16-bit words, row by row, so hosts of either byte
// order get the same value and the padding in the pitch has no part in it. An empty picture gives
// zlib's starting value, 0.
uint32_t headless_crc_of_picture(const HeadlessPicture &p)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    if (p.width <= 0 || p.height <= 0) return (uint32_t)crc;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The pixels are already little-endian words: each row is hashed where it is drawn,
    // and rows without a gap between them in one run.
    const size_t row_bytes = (size_t)p.width * 2;
    // With no padding between the rows, one call over the whole block gives the same CRC as a call
    // for each row.
    if ((size_t)p.pitch == row_bytes)
        return (uint32_t)crc32_z(crc, reinterpret_cast<const Bytef *>(p.pixels), row_bytes * (size_t)p.height);
    for (int32_t y = 0; y < p.height; y++) {
        // The pitch is in bytes and the pointer steps in 16-bit pixels, hence the half.
        const uint16_t *src = p.pixels + (size_t)y * (size_t)(p.pitch / 2);
        crc = crc32_z(crc, reinterpret_cast<const Bytef *>(src), row_bytes);
    }
#else
    // Holds 128 pixels, so a row of 320 is converted and hashed in runs of 128, 128 and 64.
    uint8_t row[256];
    for (int32_t y = 0; y < p.height; y++) {
        const uint16_t *src = p.pixels + (size_t)y * (size_t)(p.pitch / 2);
        for (int32_t x = 0; x < p.width;) {
            int32_t n = 0;
            for (; n < (int32_t)sizeof row / 2 && x < p.width; n++, x++) put_le16(row + 2 * n, src[x]);
            crc = crc32(crc, row, (uInt)(n * 2));
        }
    }
#endif
    return (uint32_t)crc;
}

// Builds the whole file in memory. On success the caller owns *out and must free it; on any
// failure the result is 0 and *out is null.
size_t headless_encode_png(const HeadlessPicture &picture, uint8_t **out)
{
    *out = nullptr;
    if (picture.width <= 0 || picture.height <= 0 || !picture.pixels) return 0;
    // Each row is led by its filter byte: 320 pixels take 961 bytes, and 224 such rows 215264.
    size_t row_bytes = 1 + (size_t)picture.width * 3;
    size_t raw_size = row_bytes * (size_t)picture.height;
    uint8_t *raw = static_cast<uint8_t *>(std::malloc(raw_size));
    if (!raw) return 0;
    for (int32_t y = 0; y < picture.height; y++) {
        uint8_t *dst = raw + (size_t)y * row_bytes;
        const uint16_t *src = picture.pixels + (size_t)y * (size_t)(picture.pitch / 2);
        *dst++ = 0;  // filter: none
        for (int32_t x = 0; x < picture.width; x++) {
            uint32_t c = src[x];
            // Splits a 5-6-5 pixel. Below, the top bits of each channel are repeated in the low
            // ones so that full scale stays full: 31 becomes 248 + 7 = 255, while 0 stays 0.
            uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
            *dst++ = (uint8_t)((r << 3) | (r >> 2));
            *dst++ = (uint8_t)((g << 2) | (g >> 4));
            *dst++ = (uint8_t)((b << 3) | (b >> 2));
        }
    }
    // The worst case for the buffer; compress2 then replaces packed_size with the true length,
    // which the file size below is built on.
    uLongf packed_size = compressBound((uLong)raw_size);
    uint8_t *packed = static_cast<uint8_t *>(std::malloc(packed_size));
    if (!packed || compress2(packed, &packed_size, raw, (uLong)raw_size, 9) != Z_OK) {
        // packed may be null here, which free accepts.
        std::free(packed);
        std::free(raw);
        return 0;
    }
    std::free(raw);

    // The signature, then IHDR with its 13 bytes, IDAT with the packed rows and an empty IEND,
    // each chunk with 12 bytes of its own.
    size_t total = 8 + (12 + 13) + (12 + packed_size) + 12;
    uint8_t *file = static_cast<uint8_t *>(std::malloc(total));
    if (!file) {
        std::free(packed);
        return 0;
    }
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::memcpy(file, signature, 8);
    uint8_t header[13];
    put_be32(header, (uint32_t)picture.width);
    put_be32(header + 4, (uint32_t)picture.height);
    header[8] = 8;   // bits per channel
    header[9] = 2;   // RGB
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filters
    header[12] = 0;  // no interlace
    uint8_t *p = put_chunk(file + 8, "IHDR", header, 13);
    p = put_chunk(p, "IDAT", packed, (uint32_t)packed_size);
    put_chunk(p, "IEND", nullptr, 0);
    std::free(packed);
    *out = file;
    return total;
}

int headless_write_png(const char *path, const HeadlessPicture &picture, char *error, size_t error_size)
{
    uint8_t *file = nullptr;
    size_t size = headless_encode_png(picture, &file);
    // A size of 0 means that nothing was allocated, so there is nothing to free on this path.
    if (!size) {
        put_error(error, error_size, "cannot encode the picture for \"%s\"", path);
        return 0;
    }
    const uint8_t *parts[1] = {file};
    int ok = write_atomically(path, parts, &size, 1, error, error_size);
    std::free(file);
    return ok;
}

// The size parameter serves as a one-element array. A size of 0 writes an empty file, and data may
// then be null.
int headless_write_raw(const char *path, const uint8_t *data, size_t size, char *error, size_t error_size)
{
    const uint8_t *parts[1] = {data};
    return write_atomically(path, parts, &size, 1, error, error_size);
}

namespace {

// Fills the 44 bytes for 16-bit stereo. The RIFF size is 36 + data_size because it leaves out the
// first 8 bytes; one frame is 4 bytes, so the byte rate is four times the rate.
void wav_header(uint8_t *header, uint32_t data_size, int32_t rate)
{
    std::memcpy(header, "RIFF", 4);
    put_le32(header + 4, 36 + data_size);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_le32(header + 16, 16);
    put_le16(header + 20, 1);  // PCM
    put_le16(header + 22, 2);  // stereo
    put_le32(header + 24, (uint32_t)rate);
    put_le32(header + 28, (uint32_t)rate * 4);
    put_le16(header + 32, 4);
    put_le16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put_le32(header + 40, data_size);
}

// Returns an allocated text that the caller frees, or null when memory runs out. The second copy
// takes b + 1 bytes to bring the terminator along.
char *copy_text(const char *text, const char *suffix)
{
    size_t a = std::strlen(text), b = std::strlen(suffix);
    char *out = static_cast<char *>(std::malloc(a + b + 1));
    if (out) {
        std::memcpy(out, text, a);
        std::memcpy(out + a, suffix, b + 1);
    }
    return out;
}

// Drops whatever the writer still holds. A temp_path that is still set marks an unfinished file to
// delete, and the file is closed first because Windows does not delete an open one. Everything
// ends up zero, so a second call does nothing.
void wav_release(HeadlessWavFile *wav)
{
    if (wav->file) std::fclose(wav->file);
    if (wav->temp_path) std::remove(wav->temp_path);
    std::free(wav->temp_path);
    std::free(wav->path);
    std::memset(wav, 0, sizeof *wav);
}

}  // namespace

// Starts a sound file of unknown length: a header with size 0 goes first to hold the place, and
// headless_wav_close writes the true one over it. After a return of 1 the caller must call close,
// which also frees the paths.
int headless_wav_open(HeadlessWavFile *wav, const char *path, int32_t rate, char *error, size_t error_size)
{
    // Done before any check, so that after a failed open the append does nothing and the close
    // reports that no file is open.
    std::memset(wav, 0, sizeof *wav);
    if (!path || !*path) {
        put_error(error, error_size, "%s", "no output file name");
        return 0;
    }
    wav->rate = rate;
    wav->path = copy_text(path, "");
    wav->temp_path = copy_text(path, ".tmp");
    if (!wav->path || !wav->temp_path) {
        wav_release(wav);
        put_error(error, error_size, "%s", "out of memory");
        return 0;
    }
    wav->file = std::fopen(wav->temp_path, "wb");
    if (!wav->file) {
        put_error(error, error_size, "cannot create \"%s\": %s", wav->temp_path, std::strerror(errno));
        std::free(wav->temp_path);
        wav->temp_path = nullptr;  // nothing to remove
        wav_release(wav);
        return 0;
    }
    uint8_t header[44];
    wav_header(header, 0, rate);
    // A failed write does not fail the open; it is remembered and reported by the close.
    if (std::fwrite(header, 1, sizeof header, wav->file) != sizeof header) wav->failed = 1;
    return 1;
}

// Returns no status. The first failure is kept in wav->failed, later calls do nothing, and the
// close turns it into a message: 1 for a write error, 2 for too much sound.
void headless_wav_append(HeadlessWavFile *wav, const int16_t *samples, size_t frames)
{
    if (!wav->file || wav->failed || !frames) return;
    // The header's sizes are 32 bits wide and the RIFF size adds 36, so at 4 bytes a frame the
    // most is 1073741814 frames.
    if (wav->frames + frames > (0xFFFFFFFFu - 36) / 4) {
        wav->failed = 2;
        return;
    }
    // Samples are stored little-endian whatever the host.
    uint8_t block[4096];
    // Counted in single samples, two to a frame. A block holds 2048 of them, so 3000 frames go out
    // as 2048, 2048 and 1904 samples.
    size_t values = frames * 2, done = 0;
    while (done < values) {
        size_t n = values - done < sizeof block / 2 ? values - done : sizeof block / 2;
        for (size_t i = 0; i < n; i++) put_le16(block + 2 * i, (uint16_t)samples[done + i]);
        if (std::fwrite(block, 1, 2 * n, wav->file) != 2 * n) {
            wav->failed = 1;
            return;
        }
        done += n;
    }
    wav->frames += frames;
}

// Finishes the file and gives it its real name. Each path past the first check releases the
// writer, so it must be opened anew before further use.
int headless_wav_close(HeadlessWavFile *wav, char *error, size_t error_size)
{
    if (!wav->file) {
        put_error(error, error_size, "%s", "no sound file open");
        return 0;
    }
    if (wav->failed) {
        // The message is made before the release, which frees the path it names.
        put_error(error, error_size, wav->failed == 2 ? "too much sound for \"%s\"" : "cannot write \"%s\"", wav->path);
        wav_release(wav);
        return 0;
    }
    uint8_t header[44];
    wav_header(header, (uint32_t)(wav->frames * 4), wav->rate);
    bool ok =
        std::fseek(wav->file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, wav->file) == sizeof header;
    // The close stands on the left so that it runs even when the header could not be written.
    ok = std::fclose(wav->file) == 0 && ok;
    // Keeps wav_release from closing the same file a second time.
    wav->file = nullptr;
    if (!ok) {
        put_error(error, error_size, "cannot write \"%s\"", wav->temp_path);
        wav_release(wav);
        return 0;
    }
    if (std::rename(wav->temp_path, wav->path) != 0) {
        // Windows does not rename over an existing file.
        std::remove(wav->path);
        if (std::rename(wav->temp_path, wav->path) != 0) {
            put_error(error, error_size, "cannot replace \"%s\": %s", wav->path, std::strerror(errno));
            wav_release(wav);
            return 0;
        }
    }
    std::free(wav->temp_path);
    // The temporary name is no longer this writer's file, so the release must not try to delete
    // it.
    wav->temp_path = nullptr;
    wav_release(wav);
    return 1;
}

// The append's failures need no check here, as the close reports them.
int headless_write_wav(const char *path, const int16_t *samples, size_t frames, int32_t rate, char *error,
                       size_t error_size)
{
    HeadlessWavFile wav;
    if (!headless_wav_open(&wav, path, rate, error, error_size)) return 0;
    headless_wav_append(&wav, samples, frames);
    return headless_wav_close(&wav, error, error_size);
}

// Reads lines of the form FRAME BUTTONS; blank lines and those starting with "#" are skipped but
// still counted for the messages. On failure the script may hold the lines before the bad one, so
// use it only after a return of 1.
int headless_parse_input(const char *text, size_t size, HeadlessInputScript *script, char *error, size_t error_size)
{
    script->count = 0;
    size_t pos = 0;
    int line_number = 0;
    while (pos < size) {
        size_t start = pos;
        size_t end = pos;
        while (end < size && text[end] != '\n') end++;
        line_number++;
        char line[256];
        size_t len = end - start;
        // Steps over the newline. A last line without one puts pos past size, which ends the loop
        // just the same.
        pos = end + 1;
        char where[32];
        std::snprintf(where, sizeof where, "%d", line_number);
        if (len >= sizeof line) {
            put_error(error, error_size, "input line %s: %s", where, "too long");
            return 0;
        }
        std::memcpy(line, text + start, len);
        line[len] = 0;
        // Drops the carriage return of a file with Windows line ends.
        if (len && line[len - 1] == '\r') line[--len] = 0;
        char *p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (!*p || *p == '#') continue;
        char frame_text[32], buttons[200], extra[2];
        // The third field is there to catch surplus text: "5 A B" gives 3 and "5" alone gives 1,
        // and both are refused. The widths leave room for each terminator.
        int fields = std::sscanf(p, "%31s %199s %1s", frame_text, buttons, extra);
        if (fields != 2) {
            put_error(error, error_size, "input line %s: %s", where, "expected FRAME BUTTONS");
            return 0;
        }
        errno = 0;
        char *fend = nullptr;
        unsigned long frame = std::strtoul(frame_text, &fend, 10);
        // strtoul accepts a minus sign and wraps the value round, so the sign is checked
        // separately. The upper limit matters where unsigned long has 64 bits, as frames are
        // stored in 32.
        if (errno || !fend || *fend || frame_text[0] == '-' || frame > 0xFFFFFFFFul) {
            put_error(error, error_size, "input line %s: bad frame number \"%s\"", where, frame_text);
            return 0;
        }
        // Equal frame numbers pass; headless_input_at then takes the later line. Its scan relies
        // on the order kept here.
        if (script->count && frame < script->frame[script->count - 1]) {
            put_error(error, error_size, "input line %s: %s", where, "frame numbers go backwards");
            return 0;
        }
        uint16_t pad = 0;
        if (!parse_buttons(buttons, &pad)) {
            put_error(error, error_size, "input line %s: unknown buttons \"%s\"", where, buttons);
            return 0;
        }
        if (script->count >= HEADLESS_MAX_INPUT_CHANGES) {
            put_error(error, error_size, "input line %s: %s", where, "too many changes");
            return 0;
        }
        script->frame[script->count] = (uint32_t)frame;
        script->pad[script->count] = pad;
        script->count++;
    }
    return 1;
}

// Reads the whole script, up to 1 MiB, and hands it to headless_parse_input.
int headless_load_input(const char *path, HeadlessInputScript *script, char *error, size_t error_size)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        put_error(error, error_size, "cannot open input script \"%s\": %s", path, std::strerror(errno));
        return 0;
    }
    enum : size_t { LIMIT = 1u << 20 };
    char *text = static_cast<char *>(std::malloc(LIMIT + 1));
    if (!text) {
        std::fclose(f);
        put_error(error, error_size, "%s", "out of memory");
        return 0;
    }
    // Asks for one byte more than the limit, so that a file of exactly the limit can be told from
    // a larger one.
    size_t got = std::fread(text, 1, LIMIT + 1, f);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || got > LIMIT) {
        std::free(text);
        put_error(error, error_size, failed ? "cannot read input script \"%s\"" : "input script \"%s\" is too large",
                  path);
        return 0;
    }
    // The text has no terminating zero; the parser goes by the length.
    int ok = headless_parse_input(text, got, script, error, error_size);
    std::free(text);
    return ok;
}

// The pad of the last change at or before the frame, or 0 before the first one. With A set at
// frame 2 and B at frame 5, frame 4 still gives A. The scan stops at the first later frame, which
// is right only because the script is in order.
uint16_t headless_input_at(const HeadlessInputScript &script, uint32_t frame)
{
    uint16_t pad = 0;
    for (int i = 0; i < script.count && script.frame[i] <= frame; i++) pad = script.pad[i];
    return pad;
}
