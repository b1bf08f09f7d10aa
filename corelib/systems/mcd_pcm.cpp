// The Mega CD's PCM chip (RF5C164): eight channels of 8-bit sign-magnitude samples from
// 64 KB of wave RAM, one sample every 384 sub cycles, made lazily into the frame's mixing
// buffer and taken once a frame by the sound renderer.
#include <cstring>

#include "lumo.h"
#include "mcd.h"

enum : uint32_t {
    PCM_ADDR_MASK = 0x7FFFFFF,  // 16.11 fixed point
    PCM_LOOP_MARK = 0xFF,
};

void lmcd_pcm_sync(uint32_t to)
{
    McdState *mcd = Lumo_mcd;
    McdPcm &pcm = mcd->pcm;
    McdPcmMix &mix = mcd->pcm_mix;
    int32_t due = (int32_t)(to - pcm.clock);
    if (due < (int32_t)MCD_TIMER_UNIT) return;
    int32_t k = due / (int32_t)MCD_TIMER_UNIT;
    if (k > (int32_t)MCD_PCM_MIX_PAIRS - mix.fill) k = (int32_t)MCD_PCM_MIX_PAIRS - mix.fill;
    if (k <= 0) return;

    uint32_t playing = (pcm.control & 0x80) ? pcm.enabled : 0;
    if (playing || mix.regs_written) {
        mix.has_data = 1;
        mix.regs_written = 0;
        for (int n = 0; n < 8; n++) {
            McdPcmChannel &ch = pcm.ch[n];
            if (!(playing & (1u << n))) {
                ch.addr = (uint32_t)ch.regs[6] << 19;
                continue;
            }
            uint32_t step = (uint32_t)ch.regs[3] << 8 | ch.regs[2];
            uint32_t loop = (uint32_t)ch.regs[5] << 8 | ch.regs[4];
            int32_t env = ch.regs[0];
            int32_t left = ch.regs[1] & 0xF, right = ch.regs[1] >> 4;
            int32_t *out = mix.pairs + 2 * mix.fill;
            for (int32_t i = 0; i < k; i++) {
                uint32_t b = mcd->pcm_ram[(ch.addr >> 11) & 0xFFFF];
                if (b == PCM_LOOP_MARK) {
                    ch.addr = loop << 11;
                    b = mcd->pcm_ram[loop];
                    if (b == PCM_LOOP_MARK) break;
                } else {
                    ch.addr = (ch.addr + step) & PCM_ADDR_MASK;
                }
                int32_t s = (b & 0x80) ? -(int32_t)(b & 0x7F) : (int32_t)b;
                out[2 * i] += (s * env * left) >> 5;
                out[2 * i + 1] += (s * env * right) >> 5;
            }
        }
    }
    mix.fill += k;
    pcm.clock += (uint32_t)k * MCD_TIMER_UNIT;
}

void lmcd_pcm_write(uint32_t reg, uint32_t value)
{
    McdPcm &pcm = Lumo_mcd->pcm;
    value &= 0xFF;
    lmcd_pcm_sync(lmcd_s68k_now());
    // Switching the chip off keeps the play addresses; later writes while it is off make
    // the next update reload them.
    bool switching_off = reg == 7 && (pcm.control & 0x80) && !(value & 0x80);
    if (reg < 7) {
        pcm.ch[pcm.cur_ch & 7].regs[reg] = (uint8_t)value;
    } else if (reg == 7) {
        if (value & 0x40) pcm.cur_ch = (uint8_t)(value & 7);
        else pcm.bank = (uint8_t)(value & 0xF);
        pcm.control = (uint8_t)value;
    } else if (reg == 8) {
        pcm.enabled = (uint8_t)~value;
    }
    if (!switching_off) Lumo_mcd->pcm_mix.regs_written = 1;
}

uint32_t lmcd_pcm_read(uint32_t reg)
{
    lmcd_pcm_sync(lmcd_s68k_now());
    uint32_t addr = Lumo_mcd->pcm.ch[(reg >> 1) & 7].addr;
    return (reg & 1) ? (addr >> 19) & 0xFF : (addr >> 11) & 0xFF;
}

void lmcd_pcm_update(int32_t *buffer, int length, int stereo)
{
    McdState *mcd = Lumo_mcd;
    if (!mcd) return;
    McdPcmMix &mix = mcd->pcm_mix;
    lmcd_pcm_sync(lmcd_s68k_now());
    if (mix.has_data && (LumoIn.option_word & OPT_PCM) && buffer && length > 0) {
        // Nearest-sample resampling of the frame's pairs onto the output.
        uint32_t step = ((uint32_t)mix.fill << 16) / (uint32_t)length;
        uint32_t pos = 0, frac = 0;
        for (int i = 0; i < length; i++) {
            int32_t l = mix.pairs[2 * pos], r = mix.pairs[2 * pos + 1];
            if (stereo) {
                buffer[2 * i] += l;
                buffer[2 * i + 1] += r;
            } else {
                buffer[i] += (l + r) >> 1;
            }
            frac += step;
            pos += frac >> 16;
            frac &= 0xFFFF;
        }
    }
    // Emptied whether or not it was played: nothing old is heard later.
    std::memset(mix.pairs, 0, sizeof(int32_t) * 2 * (uint32_t)mix.fill);
    mix.has_data = 0;
    mix.fill = 0;
}

uint8_t *lmcd_pcm_ram(void) { return Lumo_mcd ? Lumo_mcd->pcm_ram : nullptr; }
uint8_t *lmcd_pcm_bank(void) { return Lumo_mcd ? &Lumo_mcd->pcm.bank : nullptr; }
