// MP3 decoding through libmpg123, its input read through the file layer or from memory.
#include "mp3_decoder.h"

#include <mpg123.h>

#include <cstdlib>
#include <cstring>

#include "base/host.h"

namespace {

// Where a decoder's bytes come from: a file of the file layer, or a memory buffer.
struct Mp3Source {
    FILE *file;
    const uint8_t *data;
    size_t size;
    size_t pos;
};

mpg123_ssize_t source_read(void *handle, void *buffer, size_t bytes)
{
    Mp3Source *s = static_cast<Mp3Source *>(handle);
    if (s->file) return mpg123_ssize_t(file_read(buffer, 1, bytes, s->file));
    const size_t n = s->pos < s->size ? (bytes < s->size - s->pos ? bytes : s->size - s->pos) : 0;
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return mpg123_ssize_t(n);
}

off_t source_seek(void *handle, off_t offset, int whence)
{
    Mp3Source *s = static_cast<Mp3Source *>(handle);
    if (s->file) {
        if (file_seek(s->file, long(offset), whence) != 0) return -1;
        return off_t(file_tell(s->file));
    }
    long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (long long)s->pos : (long long)s->size;
    const long long to = base + (long long)offset;
    if (to < 0 || to > (long long)s->size) return -1;
    s->pos = size_t(to);
    return off_t(to);
}

bool library_ready(void)
{
    static int state = 0;
    if (!state) state = mpg123_init() == MPG123_OK ? 1 : -1;
    return state > 0;
}

// A decoder that gives signed 16-bit values at the file's own rate and channels.
mpg123_handle *decoder_new(Mp3Source *source)
{
    if (!library_ready()) return nullptr;
    mpg123_handle *h = mpg123_new(nullptr, nullptr);
    if (!h) return nullptr;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(h);
    const long *rates = nullptr;
    size_t n = 0;
    mpg123_rates(&rates, &n);
    for (size_t i = 0; i < n; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(h, source_read, source_seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(h, source) != MPG123_OK) {
        mpg123_delete(h);
        return nullptr;
    }
    return h;
}

bool decoder_format(mpg123_handle *h, int *channels, int *rate)
{
    long r = 0;
    int c = 0, enc = 0;
    if (mpg123_getformat(h, &r, &c, &enc) != MPG123_OK || r <= 0 || (c != 1 && c != 2)) return false;
    mpg123_format_none(h);
    mpg123_format(h, r, c, enc);  // the format stays fixed for the whole file
    *channels = c;
    *rate = int(r);
    return true;
}

}  // namespace

struct Mp3Stream {
    Mp3Source source;
    mpg123_handle *handle;
    int channels;
    int rate;
};

Mp3Stream *mp3_stream_open(FILE *file)
{
    if (!file) return nullptr;
    Mp3Stream *s = static_cast<Mp3Stream *>(std::calloc(1, sizeof(Mp3Stream)));
    if (!s) return nullptr;
    s->source.file = file;
    s->handle = decoder_new(&s->source);
    if (!s->handle || !decoder_format(s->handle, &s->channels, &s->rate)) {
        mp3_stream_close(s);
        return nullptr;
    }
    return s;
}

void mp3_stream_close(Mp3Stream *stream)
{
    if (!stream) return;
    if (stream->handle) {
        mpg123_close(stream->handle);
        mpg123_delete(stream->handle);
    }
    std::free(stream);
}

int mp3_stream_channels(const Mp3Stream *stream) { return stream ? stream->channels : 0; }
int mp3_stream_rate(const Mp3Stream *stream) { return stream ? stream->rate : 0; }

size_t mp3_stream_read(Mp3Stream *stream, int16_t *out, size_t count, int *error)
{
    *error = 0;
    size_t got = 0;
    while (got < count) {
        size_t done = 0;
        const int rc =
            mpg123_read(stream->handle, reinterpret_cast<unsigned char *>(out + got), (count - got) * 2, &done);
        got += done / 2;
        if (rc == MPG123_DONE) break;
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
            *error = 1;
            break;
        }
        if (done == 0 && rc == MPG123_OK) break;
    }
    return got;
}

bool mp3_stream_seek(Mp3Stream *stream, uint64_t sample)
{
    return mpg123_seek(stream->handle, off_t(sample), SEEK_SET) >= 0;
}

uint64_t mp3_stream_tell(Mp3Stream *stream)
{
    const off_t at = mpg123_tell(stream->handle);
    return at < 0 ? 0 : uint64_t(at);
}

namespace {

int decode_whole(Mp3Source *source, Mp3Track *track)
{
    std::memset(track, 0, sizeof *track);
    mpg123_handle *h = decoder_new(source);
    if (!h) return -1;
    int channels = 0, rate = 0;
    int result = -1;
    if (decoder_format(h, &channels, &rate)) {
        size_t capacity = 1 << 16, count = 0;
        int16_t *samples = static_cast<int16_t *>(std::malloc(capacity * 2));
        int rc = MPG123_OK;
        while (samples && rc != MPG123_DONE) {
            if (capacity - count < 8192) {
                int16_t *grown = static_cast<int16_t *>(std::realloc(samples, capacity * 4));
                if (!grown) {
                    std::free(samples);
                    samples = nullptr;
                    break;
                }
                samples = grown;
                capacity *= 2;
            }
            size_t done = 0;
            rc = mpg123_read(h, reinterpret_cast<unsigned char *>(samples + count), (capacity - count) * 2, &done);
            count += done / 2;
            if (rc != MPG123_OK && rc != MPG123_DONE && rc != MPG123_NEW_FORMAT) break;
            if (rc == MPG123_OK && done == 0) break;
        }
        if (samples && count > 0) {
            track->samples = samples;
            track->count = count;
            track->channels = channels;
            track->rate = rate;
            result = 0;
        } else {
            std::free(samples);
        }
    }
    mpg123_close(h);
    mpg123_delete(h);
    return result;
}

}  // namespace

int mp3_decode_file(const char *path, Mp3Track *track)
{
    std::memset(track, 0, sizeof *track);
    FILE *f = path ? file_open(path, "rb") : nullptr;
    if (!f) return -1;
    Mp3Source source = {f, nullptr, 0, 0};
    const int result = decode_whole(&source, track);
    file_close(f);
    return result;
}

int mp3_decode_memory(const uint8_t *data, size_t size, Mp3Track *track)
{
    std::memset(track, 0, sizeof *track);
    if (!data || !size) return -1;
    Mp3Source source = {nullptr, data, size, 0};
    return decode_whole(&source, track);
}

void mp3_track_free(Mp3Track *track)
{
    std::free(track->samples);
    std::memset(track, 0, sizeof *track);
}
