// The YM2612 part of the sound register shadow, rebuilt from the running FM core's state:
// each core keeps its registers in its own form, which is turned back into register values.
#include "machine.h"
#include "sound_chips/opn2.h"
#include "sound_chips/soundchips.h"
#include "sound_chips/ym2612.h"
#include "sound_shadow.h"
#include "base/state_io.h"

namespace {

SoundRegisterShadow &s = sound_shadow;

uint8_t scratch[8192];

// The sound block of the running core; its first byte is 1 for the cycle-exact core.
bool running_core_state(int cycle_exact)
{
    if (!model_is_md_family(console_model)) return false;
    static_assert(SOUND_BLOCK_MAX <= sizeof scratch, "scratch holds a sound block");
    soundchips_save_state(scratch);
    return (scratch[0] != 0) == (cycle_exact != 0);
}

void put(int port, int reg, uint32_t value)
{
    s.fm_regs[port][reg] = (uint8_t)value;
    s.fm_written[port][reg] = 1;
}

// The channel index of a 0x28 channel code (0-2, 4-6), or -1.
int key_channel(int code) { return (code & 3) == 3 ? -1 : (code & 3) + ((code >> 2) & 1) * 3; }

const uint8_t kLfoPeriods[8] = {108, 77, 71, 67, 62, 44, 8, 5};

}  // namespace

void sound_shadow_refresh_cycle_exact(void)
{
    if (!running_core_state(1)) return;
    Opn2Chip c{};
    StateIO io = state_reader(scratch + 1);
    opn2_state_fields(io, c);
    for (int port = 0; port < 2; port++) {
        for (int j = 0; j < 16; j++) {
            const int ch = j & 3;
            if (ch == 3) continue;
            // Slot of the register: channel, bank, then operator bits 2 and 3 of the offset.
            const int k = ch + 3 * port + 6 * ((j >> 2) & 1) + 12 * ((j >> 3) & 1);
            put(port, 0x30 + j, (uint32_t)c.dt[k] << 4 | (uint32_t)(c.multi[k] >> 1));
            put(port, 0x40 + j, c.tl[k]);
            put(port, 0x50 + j, (uint32_t)c.ks[k] << 6 | c.ar[k]);
            put(port, 0x60 + j, (uint32_t)c.am[k] << 7 | c.dr[k]);
            put(port, 0x70 + j, c.sr[k]);
            put(port, 0x80 + j, (uint32_t)(c.sl[k] == 31 ? 15 : c.sl[k]) << 4 | c.rr[k]);
            put(port, 0x90 + j, c.ssg_eg[k]);
        }
        for (int ch = 0; ch < 3; ch++) {
            const int i = ch + 3 * port;
            put(port, 0xA4 + ch, (uint32_t)c.block[i] << 3 | (uint32_t)(c.fnum[i] >> 8));
            put(port, 0xA0 + ch, c.fnum[i] & 0xFF);
            put(port, 0xB0 + ch, (uint32_t)c.fb[i] << 3 | c.connect[i]);
            put(port, 0xB4 + ch,
                (uint32_t)c.pan_l[i] << 7 | (uint32_t)c.pan_r[i] << 6 | (uint32_t)c.ams[i] << 4 | c.pms[i]);
        }
    }
    for (int i = 0; i < 3; i++) {
        put(0, 0xAC + i, (uint32_t)c.block_3ch[i] << 3 | (uint32_t)(c.fnum_3ch[i] >> 8));
        put(0, 0xA8 + i, c.fnum_3ch[i] & 0xFF);
    }
    for (int code = 0; code < 8; code++) {
        const int ch = key_channel(code);
        if (ch < 0) continue;
        // Key bits S1, S2, S3, S4 by the chip's slot order.
        s.key_on[code] =
            (uint8_t)(c.mode_kon[ch] | c.mode_kon[ch + 12] << 1 | c.mode_kon[ch + 6] << 2 | c.mode_kon[ch + 18] << 3);
    }
    put(0, 0x22, (c.lfo_en ? 8u : 0u) | c.lfo_freq);
    put(0, 0x27,
        (uint32_t)c.mode_ch3 << 6 | (uint32_t)c.timer_b_enable << 3 | (uint32_t)c.timer_a_enable << 2 |
            (uint32_t)c.timer_b_load << 1 | c.timer_a_load);
    s.fm_mode_known = 1;
    put(0, 0x2B, (uint32_t)c.dacen << 7);
}

void sound_shadow_refresh_table(void)
{
    if (!running_core_state(0)) return;
    Ym2612Context y{};
    StateIO io = state_reader(scratch + 1);
    ym2612_state_fields(io, y);
    auto rate = [](uint32_t r) { return r ? (r - 32) / 2 : 0u; };
    for (int ch6 = 0; ch6 < 6; ch6++) {
        const Ym2612Channel &ch = y.ch[ch6];
        const int port = ch6 / 3, c = ch6 % 3;
        for (int i = 0; i < 4; i++) {
            // Slot i of the channel is the register offset 4 x i.
            const Ym2612Slot &o = ch.slot[i];
            const int j = 4 * i + c;
            put(port, 0x30 + j, (o.dt & 7) << 4 | (o.mul >> 1));
            put(port, 0x40 + j, o.tl >> 3);
            put(port, 0x50 + j, (uint32_t)(3 - (o.ksr_shift & 3)) << 6 | rate(o.ar));
            put(port, 0x60 + j, (o.am_mask ? 0x80u : 0u) | rate(o.d1r));
            put(port, 0x70 + j, rate(o.d2r));
            put(port, 0x80 + j, (o.sl >= 992 ? 15u : o.sl / 32) << 4 | ((o.rr - 34) / 4 & 15));
            put(port, 0x90 + j, o.ssg & 15);
        }
        put(port, 0xA4 + c, (ch.block_fnum >> 8) & 0x3F);
        put(port, 0xA0 + c, ch.block_fnum & 0xFF);
        put(port, 0xB0 + c, (uint32_t)(10 - ch.fb) << 3 | ch.algo);
        const uint32_t ams = ch.ams == 8 ? 0 : ch.ams == 3 ? 1 : ch.ams == 1 ? 2 : 3;
        put(port, 0xB4 + c,
            (y.pan[2 * ch6] ? 0x80u : 0u) | (y.pan[2 * ch6 + 1] ? 0x40u : 0u) | ams << 4 | (uint32_t)(ch.pms / 32));
    }
    for (int i = 0; i < 3; i++) {
        put(0, 0xAC + i, (y.sl3_block_fnum[i] >> 8) & 0x3F);
        put(0, 0xA8 + i, y.sl3_block_fnum[i] & 0xFF);
    }
    for (int code = 0; code < 8; code++) {
        const int ch = key_channel(code);
        if (ch < 0) continue;
        // Memory order S1, S3, S2, S4 against the key bits S1, S2, S3, S4.
        const Ym2612Slot *o = y.ch[ch].slot;
        s.key_on[code] = (uint8_t)(o[0].key | o[2].key << 1 | o[1].key << 2 | o[3].key << 3);
    }
    uint32_t lfo = 0;
    for (uint32_t f = 0; f < 8; f++) {
        if (y.lfo_timer_overflow && y.lfo_timer_overflow == kLfoPeriods[f]) lfo = 8 | f;
    }
    put(0, 0x22, lfo);
    put(0, 0x27, y.mode & 0xFF);
    s.fm_mode_known = 1;
    put(0, 0x2B, y.dac_enable & 0x80);
}
