// Stand-in until the YM2612 and the PSG land: silent chips that record the last byte
// written to them (sound_absent.h).
#include "sound.h"

#include "lumo.h"
#include "sound_absent.h"

Ym2612State ym2612;
SoundAbsent sound_absent;

void LsndInit(void) {}
void LsndExit(void) {}
void LsndRerate(int) {}
void YM2612ResetChip_(void) { sound_absent.ym_resets++; }

int ym2612_write_local(uint32_t port, uint32_t value, int)
{
    sound_absent.ym_writes++;
    sound_absent.ym_port = port;
    sound_absent.ym_value = value;
    return 0;
}

void z80_md_ym2612_write(uint16_t a, uint8_t value) { ym2612_write_local(a & 3, value, 1); }
uint8_t ym2612_read_local_z80(uint16_t) { return ym2612.status; }
uint32_t ym2612_read_local_68k(uint32_t) { return ym2612.status; }

void SN76496Write(uint32_t value)
{
    sound_absent.psg_writes++;
    sound_absent.psg_value = value;
}

void SN76496Update(int16_t*, int, int) {}

void LsndStartFrame(void)
{
    sound_absent.frames_started++;
    Lumo.snd.len_use = Lumo.snd.len;
}

// Renders silence: the frame's samples go to the host when it takes them.
void LsndGetSamples(void)
{
    sound_absent.renders++;
    const int samples = Lumo.snd.len_use;
    if (LumoIn.write_sound && LumoIn.sound_out) {
        sound_absent.sound_bytes = samples * ((LumoIn.option_word & OPT_STEREO) ? 4 : 2);
        LumoIn.write_sound(sound_absent.sound_bytes);
    }
    sound_absent.clears++;
}

void ym2612_sync_timers(int32_t, int, int) { sound_absent.timer_syncs++; }
