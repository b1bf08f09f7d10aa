// Track files as CD audio: raw and WAV files, Ogg Vorbis streams through Tremor, CHD
// audio frames; and the .sub file beside an image.
#include <tremor/ivorbisfile.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/byte_order.h"
#include "base/host.h"
#include "disc_files.h"
#include "disc_image.h"

// Gives the drive one way to seek, save and read a track's audio over three kinds of source, each
// with its own position: one byte position for a whole CHD, the decoder's own position for an Ogg
// stream, and a byte position per track for raw and WAV files. disc_image_seek_audio or
// disc_image_set_audio_position sets it, and disc_image_read_audio continues from there and moves
// it on. The remaining functions measure and open track files and step through the subcode file,
// whose position is the file's own.
struct DiscVorbis {
    OggVorbis_File stream;
};

namespace {

// Byte positions of raw and WAV audio, one per track: the track's file may also be the
// data track's, whose sector reads move the file.
int32_t file_audio_position[DISC_TABLE_TRACKS];

// Audio is read here, never into a buffer of the emulated hardware.
constexpr uint32_t kScratchSamples = 2048;
// Four bytes make one stereo sample, so this holds 8,192 bytes; larger requests take several
// rounds in disc_image_read_audio.
uint8_t scratch[kScratchSamples * 4];

size_t vorbis_read(void *buffer, size_t size, size_t count, void *file)
{
    return file_read(buffer, size, count, (FILE *)file);
}
int vorbis_seek(void *file, ogg_int64_t offset, int whence)
{
    // long can be 32 bits wide; without this test a large offset would be cut down and seek to the
    // wrong place.
    if (offset < LONG_MIN || offset > LONG_MAX) return -1;
    return file_seek((FILE *)file, (long)offset, whence);
}
// Called by the library from ov_clear, so an opened stream owns its file and closes it.
int vorbis_close(void *file) { return file_close((FILE *)file); }
long vorbis_tell(void *file) { return file_tell((FILE *)file); }

}  // namespace

long disc_file_size(FILE *file)
{
    if (file_seek(file, 0, SEEK_END) != 0) return -1;
    long size = file_tell(file);
    // Leaves the file at its start, so a caller's earlier position is lost.
    file_seek(file, 0, SEEK_SET);
    return size;
}

size_t disc_file_read_at(FILE *file, long offset, void *buffer, size_t count)
{
    // A negative offset or failed seek counts as nothing read; a short count is returned as it is.
    if (offset < 0 || file_seek(file, offset, SEEK_SET) != 0) return 0;
    return file_read(buffer, 1, count, file);
}

// RIFF chunks from byte 12: an identifier, a 32-bit length, the payload (padded to an
// even length).
long disc_wav_data_position(FILE *file)
{
    long size = disc_file_size(file);
    // A 64-bit position cannot overflow when a chunk claims a length near 4 GB; such a chunk just
    // ends the loop.
    int64_t at = 12;
    while (size > 0 && at + 8 <= size) {
        uint8_t head[8];
        if (disc_file_read_at(file, (long)at, head, 8) != 8) return -1;
        uint32_t length = get_le32(head + 4);
        if (std::memcmp(head, "data", 4) == 0) return (long)(at + 8);
        // The odd bit adds the padding byte. A 16-byte chunk at 12 leads to 12 + 8 + 16 = 36, and
        // if the data chunk starts there the result is 44.
        at += 8 + (int64_t)length + (length & 1);
    }
    return -1;
}

DiscVorbis *disc_vorbis_open(FILE *file)
{
    DiscVorbis *v = (DiscVorbis *)std::calloc(1, sizeof(DiscVorbis));
    if (!v) return nullptr;
    file_seek(file, 0, SEEK_SET);
    ov_callbacks callbacks = {vorbis_read, vorbis_seek, vorbis_close, vorbis_tell};
    if (ov_open_callbacks(file, &v->stream, nullptr, 0, callbacks) != 0) {
        // After a failed open the file has not been closed and still belongs to the caller.
        std::free(v);
        return nullptr;
    }
    return v;
}

void disc_vorbis_close(DiscVorbis *v)
{
    if (!v) return;
    ov_clear(&v->stream);
    std::free(v);
}

// Playback does no resampling or channel conversion: four decoded bytes are taken as one stereo
// sample at 44,100 Hz.
bool disc_vorbis_is_cd_format(DiscVorbis *v)
{
    vorbis_info *info = ov_info(&v->stream, -1);
    return info && info->rate == 44100 && info->channels == 2;
}

int64_t disc_vorbis_samples(DiscVorbis *v)
{
    ogg_int64_t n = ov_pcm_total(&v->stream, -1);
    // The library reports failure as a negative number; callers get 0 instead.
    return n < 0 ? 0 : n;
}

namespace {

// Decodes up to bytes into out; the bytes decoded.
uint32_t vorbis_decode(DiscVorbis *v, uint8_t *out, uint32_t bytes)
{
    uint32_t got = 0;
    int holes = 0;
    // ov_read usually returns less than was asked for, so it is repeated until the request is
    // filled or the stream ends.
    while (got < bytes) {
        int section = 0;
        long n = ov_read(&v->stream, (char *)out + got, (int)(bytes - got), &section);
        // A gap in the stream is skipped up to seven times per call; the eighth ends the decoding,
        // so a damaged file cannot hold the loop.
        if (n == OV_HOLE && ++holes < 8) continue;
        if (n <= 0) break;
        got += (uint32_t)n;
    }
    return got;
}

}  // namespace

// Moves the stream to just after the tested sample, so playback has to seek again afterwards. A
// failed seek or decode counts as not silent.
bool disc_vorbis_silent_at(DiscVorbis *v, int64_t sample)
{
    uint8_t bytes[4];
    if (ov_pcm_seek(&v->stream, sample) != 0 || vorbis_decode(v, bytes, 4) != 4) return false;
    return (bytes[0] | bytes[1] | bytes[2] | bytes[3]) == 0;
}

void disc_audio_reset(void) { std::memset(file_audio_position, 0, sizeof file_audio_position); }

void disc_image_seek_audio(int index, int32_t frame)
{
    if (index < 0 || index >= DISC_TABLE_TRACKS) return;
    DiscTrack &t = disc_image.toc.tracks[index];
    if (!t.file) return;
    if (disc_image.chd) {
        // The track's offset is added here in bytes, but subtracted below, in samples for Ogg and
        // in bytes for raw files. The product is formed in 64 bits before it is narrowed.
        disc_image.chd_audio_position = (int32_t)((int64_t)frame * DISC_CHD_FRAME_BYTES + t.offset);
    } else if (t.vorbis) {
        int64_t sample = (int64_t)frame * DISC_SAMPLES_PER_FRAME - t.offset;
        ov_pcm_seek(&t.vorbis->stream, sample < 0 ? 0 : sample);
    } else {
        file_audio_position[index] = (int32_t)((int64_t)frame * DISC_RAW_FRAME_BYTES - t.offset);
    }
}

// The unit depends on the source, bytes for CHD and raw files and samples for Ogg, so a value is
// meaningful to disc_image_set_audio_position for the same kind of track.
int32_t disc_image_audio_position(int index)
{
    if (index < 0 || index >= DISC_TABLE_TRACKS) return 0;
    DiscTrack &t = disc_image.toc.tracks[index];
    if (!t.file) return 0;
    if (disc_image.chd) return disc_image.chd_audio_position;
    if (t.vorbis) return (int32_t)ov_pcm_tell(&t.vorbis->stream);
    return file_audio_position[index];
}

void disc_image_set_audio_position(int index, int32_t position)
{
    if (index < 0 || index >= DISC_TABLE_TRACKS) return;
    DiscTrack &t = disc_image.toc.tracks[index];
    if (!t.file) return;
    // Rounded down to a whole stereo sample, 4705 to 4704. The read loop tests for the exact end
    // of a frame's audio, which an unaligned position would step over.
    if (disc_image.chd) disc_image.chd_audio_position = position & ~3;
    else if (t.vorbis) ov_pcm_seek(&t.vorbis->stream, position < 0 ? 0 : position);
    else file_audio_position[index] = position;
}

uint32_t disc_image_read_audio(int index, int16_t *samples, uint32_t count)
{
    if (index < 0 || index >= DISC_TABLE_TRACKS) return 0;
    DiscTrack &t = disc_image.toc.tracks[index];
    if (!t.file) return 0;

    if (disc_image.chd) {
        // Big-endian samples, 2,352 bytes a frame, the subcode after them skipped.
        int64_t pos = disc_image.chd_audio_position;
        for (uint32_t i = 0; i < count; i++) {
            int64_t in_frame = pos < 0 ? 0 : pos % DISC_CHD_FRAME_BYTES;
            // A position inside the subcode moves to the start of the next frame.
            if (in_frame >= DISC_RAW_FRAME_BYTES) pos += DISC_CHD_FRAME_BYTES - in_frame, in_frame = 0;
            const uint8_t *frame = disc_chd_frame(pos - in_frame);
            if (frame) {
                const uint8_t *s = frame + in_frame;
                samples[2 * i] = (int16_t)(s[0] << 8 | s[1]);
                samples[2 * i + 1] = (int16_t)(s[2] << 8 | s[3]);
            } else {
                // A frame that cannot be had plays as silence and the position still moves on, so
                // a CHD read returns the full count.
                samples[2 * i] = samples[2 * i + 1] = 0;
            }
            pos += 4;
            // Steps over the subcode as soon as the audio ends, so the stored position already
            // points at the next frame.
            if (pos >= 0 && pos % DISC_CHD_FRAME_BYTES == DISC_RAW_FRAME_BYTES)
                pos += DISC_CHD_FRAME_BYTES - DISC_RAW_FRAME_BYTES;
        }
        disc_image.chd_audio_position = pos > INT32_MAX ? INT32_MAX : (int32_t)pos;
        return count;
    }

    uint32_t done = 0;
    while (done < count) {
        uint32_t n = count - done < kScratchSamples ? count - done : kScratchSamples;
        uint32_t got;
        if (t.vorbis) {
            got = vorbis_decode(t.vorbis, scratch, n * 4) / 4;
        } else {
            int32_t &pos = file_audio_position[index];
            size_t bytes = disc_file_read_at(t.file, pos, scratch, n * 4);
            pos += (int32_t)bytes;
            // What a short read did not fill is silence.
            std::memset(scratch + bytes, 0, n * 4 - bytes);
            // Raw files count as fully read because the missing part was zeroed; past the end of
            // the file they go on as silence, while an Ogg track returns a short count.
            got = n;
        }
        if (t.vorbis) std::memcpy(samples + 2 * done, scratch, got * 4);  // the decoder's own byte order
        else
            for (uint32_t i = 0; i < got * 2; i++) samples[2 * done + i] = (int16_t)get_le16(scratch + 2 * i);
        done += got;
        if (got < n) break;  // an Ogg track that ran out
    }
    return done;
}

// Returns 1 on success. A negative frame or a missing file leaves the position alone.
int disc_image_seek_subcode(int32_t frame)
{
    FILE *f = disc_image.subcode_file;
    if (!f || frame < 0) return 0;
    return file_seek(f, (long)frame * DISC_SUBCODE_BYTES, SEEK_SET) == 0;
}

int disc_image_read_subcode(uint8_t *subcode)
{
    FILE *f = disc_image.subcode_file;
    if (!f) return 0;
    // Reads from wherever the file stands: one call per frame follows the disc in order, and a
    // jump needs disc_image_seek_subcode first. A partial frame counts as none.
    return file_read(subcode, 1, DISC_SUBCODE_BYTES, f) == DISC_SUBCODE_BYTES;
}
