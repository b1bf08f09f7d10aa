// Ogg Vorbis tracks decoded a block of 1,152 stereo frames at a time into the shared CD
// audio buffer and mixed at 5/8 level, nearest-sample resampled to the output rate.
#include "mcd_cdda_stream.h"

#include <tremor/ivorbisfile.h>

#include <cstring>

#include "cdda.h"
#include "lumo.h"
#include "lumo_host.h"
#include "mcd.h"
#include "megasd.h"
#include "mix.h"
#include "sound.h"

namespace {

const int BLOCK_FRAMES = CDDA_BUFFER_BYTES / 4;  // 1,152

OggVorbis_File ogg_current_file;
int32_t ogg_active;
int32_t ogg_ended;  // the stream ran out: nothing more is mixed until the next start
int ogg_stream_index;
int32_t ogg_read_pos;  // the buffer's next source frame

struct Mp3Slot {
    RFILE *stream;
    int64_t length, position;
    int32_t read_pos;
    int32_t active;
};
Mp3Slot mp3_slot;

size_t ov_fread(void *ptr, size_t size, size_t nmemb, void *datasource)
{
    if (!ptr || !size || !nmemb || !datasource) return 0;
    RFILE *f = (RFILE *)datasource;
    size_t got = rfread(ptr, size, nmemb, f);
    if (got == 0 && rferror(f)) return (size_t)-1 / size;
    return got;
}

int ov_fseek(void *datasource, ogg_int64_t offset, int whence)
{
    if (!datasource || whence < 0 || whence > 2) return -1;
    return rfseek((RFILE *)datasource, offset, whence) == 0 ? 0 : -1;
}

long ov_ftell(void *datasource)
{
    if (!datasource) return -1;
    int64_t at = rftell((RFILE *)datasource);
    return at < 0 || at > 0x7FFFFFFF ? -1 : (long)at;
}

const ov_callbacks ogg_callbacks = {ov_fread, ov_fseek, nullptr, ov_ftell};

void mix_frames(int32_t *dest, int from, int count, int stereo)
{
    if (count <= 0) return;
    const int16_t *src = reinterpret_cast<const int16_t *>(cdda_out_buffer) + 2 * from;
    uint32_t step = (uint32_t)Lumo.snd.cdda_step;
    if (stereo) mix_16h_to_32_resample_stereo(dest, src, (uint32_t)count, step);
    else mix_16h_to_32_resample_mono(dest, src, (uint32_t)count, step);
}

// Output samples that frames [from, BLOCK_FRAMES) of the buffer serve.
int samples_left(int from)
{
    uint32_t step = (uint32_t)Lumo.snd.cdda_step;
    int m = (int)(((int64_t)(BLOCK_FRAMES - from) * Lumo.snd.cdda_step_inv) >> 16);
    // Never past the buffer: the last sample's frame must lie inside it.
    while (m > 0 && from + (int)(((uint64_t)(m - 1) * step) >> 16) >= BLOCK_FRAMES) m--;
    return m;
}

bool refill(void)
{
    int filled = 0;
    char *out = reinterpret_cast<char *>(cdda_out_buffer);
    while (filled < CDDA_BUFFER_BYTES) {
        long got = ov_read(&ogg_current_file, out + filled, CDDA_BUFFER_BYTES - filled, &ogg_stream_index);
        if (got <= 0) break;
        filled += (int)got;
    }
    if (filled == CDDA_BUFFER_BYTES) return true;
    // The end of the track (or a decoding error): silence from here on, not the last
    // block over again.
    std::memset(out, 0, CDDA_BUFFER_BYTES);
    return false;
}

}  // namespace

void ogg_stop_play(void)
{
    if (ogg_active) ov_clear(&ogg_current_file);
    ogg_active = 0;
    ogg_ended = 0;
}

bool ogg_playing(void) { return ogg_active != 0; }

void ogg_start_play(RFILE *stream, int sample)
{
    // The block in the buffer belongs to an earlier track: the first mix decodes anew.
    ogg_read_pos = BLOCK_FRAMES;
    ogg_stop_play();
    if (!(LumoIn.option_word & OPT_CD_AUDIO) || !stream) return;
    if (rfseek(stream, 0, 0) != 0) return;
    if (ov_open_callbacks(stream, &ogg_current_file, nullptr, 0, ogg_callbacks) < 0) return;
    if (!ov_seekable(&ogg_current_file)) {
        ogg_active = 1;
        return;
    }
    ogg_int64_t total = ov_pcm_total(&ogg_current_file, -1);
    if (total < 0) {
        ov_clear(&ogg_current_file);
        return;
    }
    if (sample >= 0 && sample < total) ov_pcm_seek(&ogg_current_file, sample);
    ogg_active = 1;
}

void ogg_update(int32_t *buffer, int count, int stereo)
{
    if (!ogg_active || ogg_ended || !buffer) return;
    uint32_t step = (uint32_t)Lumo.snd.cdda_step;
    int done = 0;
    while (done < count) {
        int n = count - done;
        int32_t *dest = buffer + (stereo ? 2 * done : done);
        int need = (int)(((uint64_t)(n - 1) * step) >> 16);
        if (ogg_read_pos + need < BLOCK_FRAMES) {
            mix_frames(dest, ogg_read_pos, n, stereo);
            ogg_read_pos += (int)(((uint64_t)n * step) >> 16);
            return;
        }
        int m = samples_left(ogg_read_pos);
        mix_frames(dest, ogg_read_pos, m, stereo);
        done += m;
        ogg_read_pos = 0;
        if (!refill()) {
            ogg_ended = 1;
            return;
        }
    }
}

int ogg_get_length(RFILE *stream)
{
    if (!stream || rfseek(stream, 0, 0) != 0) return OV_EREAD;
    // A decoder of its own: a playing track keeps the shared one.
    OggVorbis_File vf;
    int rc = ov_open_callbacks(stream, &vf, nullptr, 0, ogg_callbacks);
    if (rc < 0) return rc;
    int result = OV_EINVAL;
    if (ov_seekable(&vf)) {
        ogg_int64_t ms = ov_time_total(&vf, -1);
        result = ms < 0 ? (int)ms : ms > 0x7FFFFFFF ? 0x7FFFFFFF : (int)ms;
    }
    ov_clear(&vf);
    return result;
}

void mp3_start_play(RFILE *, int) { mp3_slot = Mp3Slot{}; }

void mp3_update(int32_t *, int, int)
{
    // Only an attached stream with an active decoder would mix; neither ever exists.
    if (!mp3_slot.stream || mp3_slot.position >= mp3_slot.length || !mp3_slot.active) return;
}

void lmcd_cdda_update(int32_t *buffer, int length, int stereo)
{
    if (!Lumo_mcd || !Lumo_mcd->cdda.stream) return;
    McdCddaHandoff &c = Lumo_mcd->cdda;
    // The drive plays audio while $FF8036 bit 0 is clear; the MegaSD while it plays unpaused.
    if ((Lumo_mcd->s68k_regs[0x36] & 1) && Lumo_msd.flags != (MSD_ENABLED | MSD_PLAYING)) return;
    if (c.type != CT_OGG && c.type != CT_MP3) {
        cdda_update(buffer, length, stereo);
        return;
    }
    int start = (int)(((uint32_t)c.skip * (uint32_t)Lumo.snd.cdda_step_inv) >> 16);
    c.skip = 0;
    if (start >= length) return;
    int32_t *dest = buffer + (stereo ? 2 * start : start);
    if (c.type == CT_OGG) ogg_update(dest, length - start, stereo);
    else mp3_update(dest, length - start, stereo);
    uint32_t &phase = Lumo_mcd->m.audio_sector_phase;
    phase = (phase + (((uint32_t)(length - start) * (uint32_t)Lumo.snd.cdda_step) >> 16)) % 588;
}
