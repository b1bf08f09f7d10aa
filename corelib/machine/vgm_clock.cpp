// The VGM player's sample clock: the frame's loop over the commands, the DAC streams stepped
// sample by sample, and the chips' time. The commands themselves are decoded in vgm.cpp.
#include "vgm.h"

#include <cstdint>

#include "cpu_glue.h"
#include "cz80.h"
#include "lumo.h"
#include "sound.h"
#include "ym2612.h"

namespace {

// Plays one host frame by alternating between commands and streams. vgm_frame decodes commands
// until one waits, then has step_streams move the running streams through that wait, and at the
// end renders the frame's sound. Chip time is set from a sample number before sound is produced,
// so calls into the chips land at the right place. The overshoot of a long wait stays in
// samples_done for the next frame.
const uint32_t Z80_PER_3840_NTSC = 311689;
const uint32_t Z80_PER_3840_PAL = 308846;

// The 68000 count at sample 0 of the frame. vgm_set_time adds to it, so vgm_frame must take it
// before setting any time.
uint32_t s68k_frame_start;

// Levels add around zero: streams at 0xC0 and 0x40 give 4096 and -4096, which cancel.
int32_t stream_sum(const VgmState *v)
{
    int32_t sum = 0;
    for (uint32_t i = 0; i < v->stream_started_end; i++)
        if (v->streams[i].flags & VGM_STREAM_RUNNING) sum += ((int32_t)v->data[v->streams[i].pos] - 0x80) << 6;
    return sum;
}

// Streams stepped from sample l to n.
void step_streams(VgmState *v, uint32_t l, uint32_t n)
{
    for (;;) {
        bool due = false;
        for (uint32_t i = 0; i < v->stream_started_end; i++) {
            VgmStream &s = v->streams[i];
            if ((s.flags & VGM_STREAM_RUNNING) && (s.flags & VGM_STREAM_DUE)) {
                s.flags &= (uint8_t)~VGM_STREAM_DUE;
                due = true;
            }
        }
        if (due) {
            vgm_set_time(l);
            vgm_dac_out(v, stream_sum(v));
        }
        bool moved;
        do {
            moved = false;
            bool running = false;
            for (uint32_t i = 0; i < v->stream_started_end; i++) {
                VgmStream &s = v->streams[i];
                if (!(s.flags & VGM_STREAM_RUNNING)) continue;
                s.frac += s.step;
                // A step of 0x800000 moves pos on every second sample; rates above 44.1 kHz can
                // skip bytes.
                if (s.frac >> 24) {
                    s.pos += s.frac >> 24;
                    s.frac &= 0xFFFFFF;
                    if (s.pos >= s.end) {
                        s.flags &= (uint8_t)~VGM_STREAM_RUNNING;
                    } else {
                        s.flags |= VGM_STREAM_DUE;
                        moved = true;
                    }
                }
                running |= (s.flags & VGM_STREAM_RUNNING) != 0;
            }
            l++;
            // Samples that fell due on the last step keep their flag and are written at the start
            // of the next call.
            if (l >= n) {
                v->streams_active = running;
                vgm_set_time(n);
                return;
            }
        } while (!moved);
    }
}

}  // namespace

void vgm_set_time(uint32_t n)
{
    // At 60 Hz, n = 735 gives 59659 Z80 cycles. The 32-bit product holds because callers keep n
    // within a frame.
    Lumo.z80_target = ((Lumo.m.pal ? Z80_PER_3840_PAL : Z80_PER_3840_NTSC) * n) / 3840;
    SekCycleCntS68k = s68k_frame_start + ((n * 72563) >> 8);
}

// The chip time of the present, as for any chip access.
uint32_t vgm_chip_time(void) { return Lumo.z80_target - (uint32_t)(CZ80.icount - CZ80.extra_cycles); }

void vgm_dac_out(VgmState *v, int32_t sum)
{
    ym2612.address = 0x2A;
    ym2612.addr_a1 = 0;
    LsndDoDAC(vgm_chip_time());
    ym2612.dacout = v->dac_direct + sum;
}

// Here t is the sample that commands have reached and l the one that streams have reached. A wait
// of 2000 from sample 0 at 60 Hz leaves 1265, so the next frame decodes nothing, leaves 530, and
// the one after starts there.
void vgm_frame(void)
{
    VgmState *v = g_vgm;
    if (!v) return;
    const uint32_t frame = Lumo.m.pal ? 882 : 735;
    s68k_frame_start = SekCycleCntS68k;
    LsndStartFrame();

    uint32_t t = v->samples_done;
    vgm_set_time(t < frame ? t : frame);
    bool any = false;
    for (uint32_t i = 0; i < v->stream_started_end; i++) any |= (v->streams[i].flags & VGM_STREAM_RUNNING) != 0;
    if (any) v->streams_active = 1;
    int32_t sum = stream_sum(v);
    uint32_t l = 0;
    uint32_t t_at_loop = 0xFFFFFFFF;
    while (l < frame && v->pos < v->data_len) {
        if (t < frame) {
            uint64_t at = v->pos;
            vgm_command(v, &t, frame, sum);
            // A loop that comes round without waiting would never end the frame.
            if (v->data[at] == 0x66 && v->pos <= at) {
                // One pass may come round at any t; a second at the same t shows that the loop
                // takes no time.
                if (t == t_at_loop) {
                    log_access("vgm: %06zx: loop without a wait\n", (size_t)at);
                    v->pos = v->data_len;
                }
                t_at_loop = t;
            }
        }
        uint32_t n = t < frame ? t : frame;
        if (v->streams_active && l < n) step_streams(v, l, n);
        if (v->streams_active) sum = stream_sum(v);
        l = n;
    }
    vgm_set_time(t < frame ? t : frame);
    v->samples_done = t - frame;

    LsndDoSMSFM(Lumo.z80_target);
    int samples = LsndRender(Lumo.snd.len_use);
    // The size is in bytes, four for each 16-bit stereo pair and two for a mono sample.
    if (LumoIn.sound_out && LumoIn.write_sound)
        LumoIn.write_sound(samples * ((LumoIn.option_word & OPT_STEREO) ? 4 : 2));
    LsndClear();
}
