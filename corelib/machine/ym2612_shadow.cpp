// The host's register shadow of the YM2612 rebuilt from the chip, and the replay of the
// sound chips' state through the sound log.
#include <cstring>

#include "lumo_host.h"
#include "sn76496.h"
#include "ym2612.h"

// Turns the chip's decoded state back into register values and plays them, with the PSG's, to a
// sound log callback. vtrl_ym_from_chip undoes the chip's scaling field by field and stores the
// results through shadow_set, which also marks each register as known. vtrl_sound_dump runs that
// rebuild first, then sends the known registers in an order the chip can take, with the keys after
// the voices and the PSG last. All its calls carry time 0.
static void shadow_set(int r, uint32_t v)
{
    vtrl_ym_reg[r] = (uint8_t)v;
    vtrl_ym_set[r] = 1;
}

// The chip holds a nonzero rate as 32 + 2 x value, so 94 gives back 31; 0 stands for itself.
static uint32_t rate_register(uint8_t rate) { return rate ? (rate - 32u) / 2 : 0; }

// Finds the 4-bit level whose table entry matches; a value not in the table counts as level 0.
static uint32_t sustain_level(uint32_t sl)
{
    for (uint32_t i = 0; i < 16; i++)
        if (sl_table[i] == sl) return i;
    return 0;
}

static uint32_t ams_register(uint8_t shift)
{
    for (uint32_t i = 0; i < 4; i++)
        if (lfo_ams_depth_shift[i] == shift) return i;
    return 0;
}

void vtrl_ym_from_chip(void)
{
    // Slots lie in register order, key bits in operator order, so the middle two are swapped.
    static const int op_bit_of_slot[4] = {0, 2, 1, 3};  // slot k holds operator bit
    for (int c = 0; c < 6; c++) {
        const Ym2612Channel &ch = ym2612.ch[c];
        // Channels 3 to 5 sit in the second part: channel 4 has base 0x101.
        const int base = (c >= 3 ? 0x100 : 0) + c % 3;
        uint32_t keys = 0;
        for (int k = 0; k < 4; k++) {
            const Ym2612Slot &s = ch.slot[k];
            const int r = base + 4 * k;
            // The chip holds twice the multiple, with 1 standing for register value 0 (one half):
            // 6 gives 3.
            const uint32_t mul = s.mul == 1 ? 0 : s.mul / 2;
            shadow_set(0x30 + r, (uint32_t)(s.dt_sel & 7) << 4 | (mul & 0xF));
            shadow_set(0x40 + r, (uint32_t)(s.tl >> 3) & 0x7F);
            shadow_set(0x50 + r, (uint32_t)((3 - s.ksr_shift) & 3) << 6 | rate_register(s.ar));
            shadow_set(0x60 + r, (uint32_t)((ch.am_mask >> k) & 1) << 7 | rate_register(s.d1r));
            shadow_set(0x70 + r, rate_register(s.d2r));
            // The release rate is held as 34 + 4 x value, so 94 gives 15.
            shadow_set(0x80 + r, sustain_level(s.sl) << 4 | ((s.rr - 34u) / 4 & 0xF));
            // ssgn holds an inversion folded into ssg; the XOR takes it out again.
            shadow_set(0x90 + r, (uint32_t)(s.ssg ^ s.ssgn) & 0xF);
            if (s.key) keys |= 1u << op_bit_of_slot[k];
        }
        shadow_set(0xA0 + base, ch.block_fnum & 0xFF);
        shadow_set(0xA4 + base, (ch.block_fnum >> 8) & 0x3F);
        // Feedback is held as value + 6, or 0 for none: 13 gives 7.
        const int fb = ch.fb ? ch.fb - 6 : 0;
        shadow_set(0xB0 + base, (uint32_t)(fb & 7) << 3 | (ch.algo & 7));
        const uint32_t pan = (ym2612.pan >> (2 * c)) & 3;
        shadow_set(0xB4 + base, pan << 6 | ams_register(ch.ams) << 4 | ((uint32_t)(ch.pms >> 5) & 7));
        // Key codes skip 3, so channel 3 is stored at 4.
        vtrl_ym_keyon[c < 3 ? c : c + 1] = (uint8_t)keys;
    }
    for (int e = 0; e < 3; e++) {
        shadow_set(0xA8 + e, ym2612.sl3_block_fnum[e] & 0xFF);
        shadow_set(0xAC + e, (ym2612.sl3_block_fnum[e] >> 8) & 0x3F);
    }
    // Just the channel 3 mode bits are kept; timer run, flag and reset bits are left out.
    shadow_set(0x27, ym2612.mode & 0xC0);
    shadow_set(0x2B, ym2612.dacen ? 0x80 : 0);
    if (!ym2612.lfo_inc) {
        shadow_set(0x22, 0);
    } else {
        // The increment is looked up to find the rate: entry 3 gives 0x0B, with bit 3 as the
        // enable. Without a match the register keeps its old shadow value.
        for (uint32_t i = 0; i < 8; i++) {
            if (ym2612.lfo_freq[i] == ym2612.lfo_inc) {
                shadow_set(0x22, 8 | i);
                break;
            }
        }
    }
}

// Sends an address and data pair, on ports 0 and 1 or 2 and 3. Registers not marked as set are
// skipped, so the listener keeps its own values there.
static void replay_register(VtrlSoundLog cb, int r)
{
    if (!vtrl_ym_set[r]) return;
    const int part = r >> 8;
    cb(1, 2 * part, r & 0xFF, 0);
    cb(1, 2 * part + 1, vtrl_ym_reg[r], 0);
}

void vtrl_sound_dump(VtrlSoundLog cb)
{
    if (!cb) return;
    // Must come first, since the registers replayed below are read from the shadow it fills.
    vtrl_ym_from_chip();
    for (int part = 0; part < 2; part++) {
        const int p = part << 8;
        for (int r = 0x30; r < 0xA0; r++) replay_register(cb, p | r);
        // The chip keeps one latch for the high bytes of all frequencies: each high byte
        // goes just before its low byte, from the top register down.
        for (int r = 0xAE; r >= 0xAC; r--) {
            replay_register(cb, p | r);
            replay_register(cb, p | (r - 4));
        }
        for (int r = 0xA6; r >= 0xA4; r--) {
            replay_register(cb, p | r);
            replay_register(cb, p | (r - 4));
        }
        for (int r = 0xB0; r < 0xC0; r++) replay_register(cb, p | r);
    }
    for (int r = 0x22; r <= 0x2F; r++) {
        // Register 0x27 is sent apart, with its reset bits masked off.
        if (r != 0x27) replay_register(cb, r);
    }
    if (vtrl_ym_set[0x27]) {
        cb(1, 0, 0x27, 0);
        cb(1, 1, vtrl_ym_reg[0x27] & ~0x30, 0);  // not the timer resets
    }
    static const int codes[6] = {0, 1, 2, 4, 5, 6};
    // Keys follow the voice and frequency registers, so notes start with their settings in place.
    // Channels with no key down send nothing: the dump contains no key-offs.
    for (int code : codes) {
        if (vtrl_ym_keyon[code]) {
            cb(1, 0, 0x28, 0);
            cb(1, 1, vtrl_ym_keyon[code] << 4 | code, 0);
        }
    }
    // The PSG's registers: tone period and volume pairs, then the noise.
    const int32_t *regs = ono_sn.registers;
    for (int t = 0; t < 3; t++) {
        // A period goes out as its low 4 bits with the tone number, then its high 6 bits: 0x1AB on
        // tone 1 sends 0xAB, 0x1A.
        const int32_t period = regs[2 * t] & 0x3FF;
        cb(2, 0, 0x80 | t << 5 | (period & 0xF), 0);
        cb(2, 0, (period >> 4) & 0x3F, 0);
        cb(2, 0, 0x90 | t << 5 | (regs[2 * t + 1] & 0xF), 0);
    }
    cb(2, 0, 0xE0 | (regs[6] & 7), 0);
    cb(2, 0, 0xF0 | (regs[7] & 0xF), 0);
}
