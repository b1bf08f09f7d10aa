// The sound register shadow.
#include "sound_shadow.h"

#include <cstring>

#include "audio_mix.h"
#include "host.h"
#include "machine.h"
#include "ops/sound_shadow_ops.h"
#include "sound_chips/pico_pcm.h"
#include "sound_chips/sn76489.h"
#include "sound_chips/soundchips.h"
#include "vgm_log.h"

// Mirrors the FM and PSG registers from the writes the core reports, and turns that copy back into
// chip writes. Each observed write updates the one global shadow and then goes to the VGM log if
// one runs. sound_shadow_fm_writes and sound_shadow_psg_bytes put the shadow into write order,
// both for the replay here and for the log's starting state. The init and reset wrappers install
// the observer again and clear the shadow, except that a soft reset keeps the PSG part.
SoundRegisterShadow sound_shadow;

namespace {

SoundRegisterShadow &s = sound_shadow;

const uint8_t kKeyOn = 0x28;
const uint8_t kChannel3Mode = 0x27;

void state_reset(void) { sound_shadow_clear(); }

const SoundWriteObserver observer = {sound_shadow_psg_write, sound_shadow_fm_write, state_reset};

}  // namespace

int sound_shadow_is_ym2612(void) { return model_is_md_family(console_model) ? 1 : 0; }

void sound_shadow_fm_write(uint32_t time, uint32_t flags, uint32_t value)
{
    // Flags 0 and 1 are address and data on port 0, 2 and 3 the same on port 1.
    const int port = (flags >> 1) & 1;
    const int ym2612 = sound_shadow_is_ym2612();
    value &= 0xFF;
    if (!(flags & 1)) {
        s.address_latch[port] = (uint8_t)value;
    } else if (!ym2612) {
        // Bit 1 is the 8-bit consoles' FM control port, not a register.
        if (!port) {
            // The mask keeps the index inside the YM2413's 64 registers.
            const uint8_t reg = s.address_latch[0] & 0x3F;
            s.fm_regs[0][reg] = (uint8_t)value;
            s.fm_written[0][reg] = 1;
        }
    } else if (port || s.address_latch[0] != kKeyOn) {
        // Address 0x28 means key-on only on port 0; on port 1 it is stored like any other.
        const uint8_t reg = s.address_latch[port];
        s.fm_regs[port][reg] = (uint8_t)value;
        s.fm_written[port][reg] = 1;
    } else if ((value & 3) != 3) {
        // The low three bits name the channel and the high four its operators: 0xF5 stores 0x0F in
        // key_on[5]. Codes 3 and 7 name no channel and are skipped.
        s.key_on[value & 7] = (uint8_t)(value >> 4);
    }

    if (vgm_log_active()) vgm_log_fm_write(time, flags, value);
}

void sound_shadow_psg_write(uint32_t time, uint8_t data)
{
    // A byte without bit 7 goes to the register latched last. Even registers below 6 are tones,
    // odd ones volumes.
    uint32_t r = s.psg_latched;
    if (data & 0x80) {
        r = (data >> 4) & 7;
        s.psg_latched = r;
    }
    if (r == 6) {
        s.psg_noise = data & 7;
    } else if (r == 7) {
        s.psg_volume[3] = data & 0x0F;
    } else if (r & 1) {
        s.psg_volume[r >> 1] = data & 0x0F;
    } else if (data & 0x80) {
        s.psg_tone[r >> 1] = (s.psg_tone[r >> 1] & 0x3F0) | (data & 0x0F);
    } else {
        // A latch byte sets the low four bits and a data byte the upper six: 0x8B then 0x1A makes
        // channel 0's tone 0x1AB.
        s.psg_tone[r >> 1] = (s.psg_tone[r >> 1] & 0x0F) | ((uint32_t)(data << 4) & 0x3F0);
    }
    if (vgm_log_active()) vgm_log_psg_write(time, data);
}

void sound_shadow_install_hook(void) { core_set_sound_observer(&observer); }

void sound_shadow_clear(void)
{
    std::memset(&s, 0, sizeof s);
    // Zero attenuation is full volume, so the volumes cannot stay at the cleared value.
    std::memset(s.psg_volume, 0x0F, sizeof s.psg_volume);
}

void sound_shadow_system_init(void)
{
    core_init();
    sound_shadow_clear();
    sound_shadow_install_hook();
    pico_pcm_install();
}

void sound_shadow_system_reset(void)
{
    // The reset of a state load, which clears the shadow through the observer.
    sound_shadow_install_hook();
    core_reset_for_state();
}

void sound_shadow_system_soft_reset(void)
{
    // The PSG keeps its registers across the reset button; the FM chip's are cleared.
    std::memset(s.fm_regs, 0, sizeof s.fm_regs);
    std::memset(s.fm_written, 0, sizeof s.fm_written);
    std::memset(s.key_on, 0, sizeof s.key_on);
    std::memset(s.address_latch, 0, sizeof s.address_latch);
    // Register 0x27 is then left out of a replay until it is written or rebuilt from the chip.
    s.fm_mode_known = 0;
    sound_shadow_install_hook();
    pico_pcm_reset();
    bus_reset(0);
}

int sound_shadow_replay(void)
{
    sound_shadow_install_hook();
    if (!fm_write) return 0;
    uint32_t written = 0, keys = 0;
    for (int p = 0; p < 2; p++) {
        for (int r = 0; r < 256; r++) written += s.fm_written[p][r];
    }
    for (int c = 0; c < 8; c++) keys += s.key_on[c] != 0;
    FrameGeometry geometry;
    core_picture_geometry(&geometry);
    const uint32_t lines = geometry.lines ? (uint32_t)geometry.lines : 262;
    // Spreads the writes over about half a frame of lines * 3420 clocks, two writes per register
    // or key. With 262 lines, 200 registers and 6 keys it is 448020 / 431 = 1039; the next line
    // holds it within 400 to 1500.
    uint32_t step = lines * 1710 / (2 * written + 2 * keys + 19);
    step = step < 400 ? 400 : step > 1500 ? 1500 : step;
    // Through the chip's own write, so nothing is shadowed, logged or scaled again.
    uint32_t time = 0;
    static ShadowWrite writes[SOUND_SHADOW_WRITES_MAX];
    const int count = sound_shadow_fm_writes(writes);
    for (int i = 0; i < count; i++) {
        fm_write(time, (uint32_t)writes[i].port << 1, writes[i].reg);
        time += step;
        fm_write(time, (uint32_t)writes[i].port << 1 | 1, writes[i].value);
        time += step;
    }
    uint8_t psg[SOUND_SHADOW_PSG_BYTES];
    sound_shadow_psg_bytes(psg);
    for (uint8_t byte : psg) {
        sn76489_write(time, byte);
        time += step / 4;
    }

    // The replayed writes end a frame of their own that nobody hears, so they do not
    // reach the speakers as a burst.
    static int16_t scratch[2 * 4096];
    // The mix runs the sound chips to the frame's end first.
    core_set_mix_end(lines * 3420);
    core_audio_mix_frame(scratch, 4096);
    return 1;
}

int sound_shadow_fm_writes(ShadowWrite *out)
{
    // The caller's array must have room for SOUND_SHADOW_WRITES_MAX entries; nothing here checks
    // the count.
    int n = 0;
    auto put = [&](int port, uint32_t reg, uint32_t value) {
        out[n++] = {(uint8_t)port, (uint8_t)reg, (uint8_t)value};
    };
    if (!sound_shadow_is_ym2612()) {
        for (uint32_t r = 0; r < 64; r++) {
            if (s.fm_written[0][r]) put(0, r, s.fm_regs[0][r]);
        }
        return n;
    }
    for (int p = 0; p < 2; p++) {
        for (uint32_t r = 0x30; r < 0xC0; r++) {
            // Runs this range backwards: r = 0xAB gives 0xA4 and r = 0xAF gives 0xA0, so each high
            // byte precedes its low byte.
            const uint32_t reg = r >= 0xA0 && r < 0xB0 ? 0xAF - (r - 0xA0) : r;
            if (s.fm_written[p][reg]) put(p, reg, s.fm_regs[p][reg]);
        }
    }
    for (uint32_t r = 0x22; r < 0x30; r++) {
        // Key-on writes do not mark 0x28 as written on the YM2612, so it does not come out of this
        // loop.
        if (r != kChannel3Mode && s.fm_written[0][r]) put(0, r, s.fm_regs[0][r]);
    }
    // The timer reset bits are left out, so no timer flag is cleared here.
    if (s.fm_mode_known || s.fm_written[0][kChannel3Mode]) put(0, kChannel3Mode, s.fm_regs[0][kChannel3Mode] & 0xCF);
    // Keys come last, so that notes start with their operators and frequencies already set.
    for (uint32_t ch = 0; ch < 8; ch++) {
        if ((ch & 3) != 3 && s.key_on[ch]) put(0, kKeyOn, (uint32_t)s.key_on[ch] << 4 | ch);
    }
    return n;
}

void sound_shadow_psg_bytes(uint8_t out[SOUND_SHADOW_PSG_BYTES])
{
    int n = 0;
    for (uint32_t ch = 0; ch < 3; ch++) {
        // Channel 2 with tone 0x1AB and volume 0x0F gives 0xCB, 0x1A, 0xDF.
        out[n++] = (uint8_t)(0x80 | ch * 0x20 | (s.psg_tone[ch] & 0x0F));
        out[n++] = (uint8_t)((s.psg_tone[ch] >> 4) & 0x3F);
        out[n++] = (uint8_t)(0x90 | ch * 0x20 | (s.psg_volume[ch] & 0x0F));
    }
    out[n++] = (uint8_t)(0xE0 | (s.psg_noise & 7));
    out[n] = (uint8_t)(0xF0 | (s.psg_volume[3] & 0x0F));
}

int sound_shadow_snapshot(uint8_t regs[512], uint8_t key_on[8], uint32_t tones[3], uint8_t volumes[4], uint8_t *noise)
{
    sound_shadow_refresh_cycle_exact();
    sound_shadow_refresh_table();
    // Both ports lie end to end, so port 1 starts at regs[256].
    std::memcpy(regs, s.fm_regs, 512);
    std::memcpy(key_on, s.key_on, 8);
    std::memcpy(tones, s.psg_tone, sizeof s.psg_tone);
    std::memcpy(volumes, s.psg_volume, 4);
    *noise = s.psg_noise;
    return sound_shadow_is_ym2612() ? 1 : 2;
}

namespace {

// Drops the replay's result to fit the shell's pointer, which returns nothing.
void replay_for_shell(void) { sound_shadow_replay(); }

}  // namespace

void sound_shadow_ops_bind(void) { sound_shadow_ops.replay = replay_for_shell; }
