// CD audio of raw sectors. MP3 and Ogg Vorbis tracks have decoders of their own.
#include "cdda.h"

#include <cstring>

#include "lumo.h"
#include "mcd.h"
#include "mcd_cdda_stream.h"
#include "media.h"
#include "mix.h"
#include "sound.h"

namespace {

const int SECTOR_BYTES = 2352;
const int SECTOR_FRAMES = 588;
const int WAV_HEADER_BYTES = 44;

}  // namespace

void cdda_start_play(int base, int offset, int length)
{
    if (!Lumo_mcd) return;
    McdCddaHandoff &c = Lumo_mcd->cdda;
    if (!c.stream) return;
    if (c.type == CT_MP3) {
        mp3_start_play((RFILE *)c.stream, length > 0 ? (int)((int64_t)offset * 1024 / length) : 0);
        return;
    }
    if (c.type == CT_OGG) {
        ogg_start_play((RFILE *)c.stream, (int)Lumo_mcd->m.audio_sector_phase + offset * SECTOR_FRAMES);
        return;
    }
    LmFile *f = static_cast<LmFile *>(c.stream);
    int64_t at = ((int64_t)base + offset) * SECTOR_BYTES + (int64_t)Lumo_mcd->m.audio_sector_phase * 4;
    if (at < 0 || at > 0x7FFFFFFF) return;
    lm_seek(f, (int)at, 0);
    if (c.type == CT_WAV) lm_seek(f, WAV_HEADER_BYTES, 1);
}

// The track's file stays open; an Ogg track's decoder is closed with the play.
void cdda_stop_play(void)
{
    if (!Lumo_mcd) return;
    if (Lumo_mcd->cdda.type == CT_OGG) ogg_stop_play();
    Lumo_mcd->cdda.stream = nullptr;
}

void cdda_update(int32_t *buffer, int length, int stereo)
{
    if (!Lumo_mcd) return;
    McdCddaHandoff &c = Lumo_mcd->cdda;
    if (!c.stream || c.type == CT_MP3 || c.type == CT_OGG) return;
    LmFile *f = static_cast<LmFile *>(c.stream);
    uint32_t &phase = Lumo_mcd->m.audio_sector_phase;
    const LumoSoundPos &s = Lumo.snd;
    uint32_t start = ((uint32_t)c.skip * (uint32_t)s.cdda_step_inv) >> 16;
    c.skip = 0;
    if ((int)start >= length) return;
    uint32_t n = (uint32_t)length - start;
    uint32_t frames = ((uint32_t)s.cdda_step * n) >> 16;
    // The buffer holds 1,152 frames, more than a frame at the rates the library plays; a
    // longer span is cut to what it holds.
    if (frames > CDDA_BUFFER_BYTES / 4 && s.cdda_step > 0) {
        n = (uint32_t)(((uint64_t)(CDDA_BUFFER_BYTES / 4) << 16) / (uint32_t)s.cdda_step);
        frames = ((uint32_t)s.cdda_step * n) >> 16;
    }
    int bytes = (int)frames * 4;
    phase = (phase + frames) % SECTOR_FRAMES;

    int got = f->type == LM_CHD ? _lm_read_chd(cdda_out_buffer, bytes, f, 1) : lm_read(cdda_out_buffer, bytes, f);
    if (got < bytes) {
        // The file ended: silence for the rest, and nothing plays afterwards.
        std::memset(cdda_out_buffer + (got > 0 ? got : 0), 0, (size_t)(bytes - (got > 0 ? got : 0)));
        c.stream = nullptr;
    }
    const int16_t *src = reinterpret_cast<const int16_t *>(cdda_out_buffer);
    if (stereo) {
        int32_t *dest = buffer + 2 * start;
        switch (s.cdda_step) {
        case 0x10000: mix_16h_to_32(dest, src, (int)(2 * n)); break;
        case 0x20000: mix_16h_to_32_s1(dest, src, (int)(2 * n)); break;
        case 0x40000: mix_16h_to_32_s2(dest, src, (int)(2 * n)); break;
        default: mix_16h_to_32_resample_stereo(dest, src, n, (uint32_t)s.cdda_step); break;
        }
    } else {
        mix_16h_to_32_resample_mono(buffer + start, src, n, (uint32_t)s.cdda_step);
    }
}
