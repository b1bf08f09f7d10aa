// The YM2612's state formats: format 3 (683 bytes, self-delimiting records) written and
// read, and format 2 (the internal state kept in unused register slots) read, with the
// replay of an old state's register image.
#include <cstring>

#include "lumo.h"
#include "lumo_bytes.h"
#include "sound.h"

// Saves and restores the chip through byte records, leaving out values that can be derived again.
// Format 3 is one run of six channels, each with four slot records and a channel record, followed
// by the chip block: 6 x (4 x 23 + 16) + 35 = 683 bytes. Its loader walks the data once to check
// it and once to apply it. Older states arrive as an image in ym2612.regs: ym2612_unpack_state_old
// resets the chip, replays the registers, then lets YM2612LumoStateLoad2 put the internal state on
// top and hands the timers to ym2612_unpack_timers.
enum { SLOT_BYTES = 22, CHAN_BYTES = 15, CHIP_BYTES = 35 };

// The LFO speed is saved as its table place plus one, so a load takes the increment from the table
// in use then; 0 means no entry matched, as with the LFO off.
static int lfo_code(void)
{
    for (int i = 0; i < 8; i++)
        if (ym2612.lfo_inc == ym2612.lfo_freq[i]) return i + 1;
    return 0;
}

int YM2612LumoStateSave3(uint8_t *buf, int size)
{
    if (!buf || size < YM_STATE3_SIZE) return 0;
    uint8_t *p = buf;
    for (const Ym2612Channel &ch : ym2612.ch) {
        for (const Ym2612Slot &s : ch.slot) {
            // The first byte of a record is the count of bytes after it, which lets walk3 step
            // over longer records.
            p[0] = SLOT_BYTES;
            p[1] = s.dt_sel;
            p[2] = s.ar;
            p[3] = s.d1r;
            p[4] = s.d2r;
            p[5] = s.rr;
            p[6] = (uint8_t)s.mul;
            put32(p + 7, s.phase);
            p[11] = s.ksr_shift;
            p[12] = s.key;
            p[13] = s.state;
            // The total level is held times 8; the register's 7 bits fit a byte.
            p[14] = (uint8_t)(s.tl >> 3);
            put16(p + 15, (uint16_t)s.volume);
            put32(p + 17, s.sl);
            p[21] = s.ssg;
            p[22] = s.ssgn;
            p += SLOT_BYTES + 1;
        }
        p[0] = CHAN_BYTES;
        p[1] = ch.algo;
        p[2] = ch.fb;
        put32(p + 3, (uint32_t)ch.op1_out);
        put16(p + 7, (uint32_t)ch.mem_value);
        p[9] = (uint8_t)ch.pms;
        p[10] = ch.ams;
        p[11] = ch.kcode;
        p[12] = ch.eg_update_count;
        put16(p + 13, ch.block_fnum);
        p[15] = ch.am_mask;
        p += CHAN_BYTES + 1;
    }
    p[0] = ym2612.address;
    p[1] = ym2612.status;
    p[2] = ym2612.mode;
    p[3] = ym2612.flags;
    p[4] = ym2612.fn_h;
    p[5] = ym2612.sl3_fn_h;
    for (int e = 0; e < 3; e++) {
        // Three bytes for each entry, the key code and then the 14-bit frequency, fill offsets 6
        // to 14.
        p[6 + 3 * e] = ym2612.sl3_kcode[e];
        put16(p + 7 + 3 * e, ym2612.sl3_block_fnum[e]);
    }
    put16(p + 15, ym2612.pan);
    put16(p + 17, ym2612.eg_cnt);
    put16(p + 19, ym2612.eg_timer);
    put32(p + 21, ym2612.lfo_cnt);
    put16(p + 25, ym2612.lfo_ampm);
    p[27] = (uint8_t)lfo_code();
    p[28] = (uint8_t)ym2612.addr_a1;
    p[29] = (uint8_t)ym2612.dacen;
    // The DAC output is a signed byte times 64, so the shift loses nothing: 8,128 is saved as 127.
    p[30] = (uint8_t)(int8_t)(ym2612.dacout >> 6);
    put32(p + 31, ym2612.ssg_mask);
    return (int)(p + CHIP_BYTES - buf);
}

// Rebuilds the output level, which no record holds. With both SSG bits 2 and 3 set the envelope is
// mirrored: volume 0x50 becomes 0x1B0 before the total level is added. Needs ssg, volume and tl to
// be set already.
static void set_vol_out_of(Ym2612Slot *s)
{
    const int v = (s->ssg & 0x0C) == 0x0C ? ((0x200 - s->volume) & 0x3FF) : s->volume;
    s->vol_out = (uint16_t)(v + s->tl);
}

static void load_slot(Ym2612Slot *s, const uint8_t *p)
{
    s->dt_sel = p[1];
    s->ar = p[2];
    s->d1r = p[3];
    s->d2r = p[4];
    s->rr = p[5];
    s->mul = p[6];
    s->phase = get32(p + 7);
    s->ksr_shift = p[11] & 3;
    s->key = p[12];
    s->state = p[13];
    s->tl = (uint16_t)(p[14] << 3);
    s->volume = (int16_t)get16(p + 15);
    s->sl = get32(p + 17);
    s->ssg = p[21] & 0xF;
    s->ssgn = p[22] & 4;
    set_vol_out_of(s);
    // Neither value is in the record. A 5-bit key code shifted down can't equal 0xFF, and -1 is
    // the same mark that slots_at_rest leaves.
    s->ksr = 0xFF;
    s->incr = -1;
}

static void load_channel(Ym2612Channel *ch, const uint8_t *p)
{
    // Shift counts and table indices are held to what the chip can hold.
    ch->algo = p[1] & 7;
    // The highest feedback the chip holds is 7 + 6 = 13.
    ch->fb = p[2] > 13 ? 13 : p[2];
    ch->op1_out = (int32_t)get32(p + 3);
    ch->mem_value = (int16_t)get16(p + 7);
    ch->pms = p[9];
    ch->ams = p[10] > 8 ? 8 : p[10];
    ch->kcode = p[11] & 0x1F;
    // The counter runs through 0, 1 and 2.
    ch->eg_update_count = p[12] % 3;
    ch->block_fnum = get16(p + 13) & 0x3FFF;
    ch->am_mask = p[15];
}

// Walks the record; with apply set it also loads it. False when it is broken.
static bool walk3(const uint8_t *buf, int len, bool apply)
{
    int o = 0;
    for (Ym2612Channel &ch : ym2612.ch) {
        for (Ym2612Slot &s : ch.slot) {
            if (o >= len) return false;
            const int l = buf[o];
            // The length must cover the 22 bytes load_slot reads, and the whole record must lie in
            // the buffer. Longer records pass, their extra bytes unread.
            if (l <= 21 || len - o < l + 1) return false;
            if (apply) load_slot(&s, buf + o);
            o += l + 1;
        }
        if (len - o < CHAN_BYTES + 1) return false;
        if (apply) load_channel(&ch, buf + o);
        // Steps by the record's own length, which can lead past the end; the tests that follow
        // catch that.
        o += buf[o] + 1;
    }
    // o > len is tested first, so the subtraction compares a length that is not negative.
    if (o > len || len - o < CHIP_BYTES) return false;
    // The checking pass ends here with the chip untouched.
    if (!apply) return true;
    const uint8_t *p = buf + o;
    ym2612.address = p[0];
    ym2612.status = p[1];
    ym2612.mode = p[2];
    ym2612.fn_h = p[4] & 0x3F;
    ym2612.sl3_fn_h = p[5] & 0x3F;
    for (int e = 0; e < 3; e++) {
        ym2612.sl3_kcode[e] = p[6 + 3 * e] & 0x1F;
        ym2612.sl3_block_fnum[e] = get16(p + 7 + 3 * e) & 0x3FFF;
    }
    ym2612.pan = get16(p + 15);
    ym2612.eg_cnt = get16(p + 17);
    ym2612.eg_timer = get16(p + 19);
    ym2612.lfo_cnt = get32(p + 21);
    ym2612.lfo_ampm = get16(p + 25);
    const int code = p[27];
    // Code 0 stops the LFO; 1 to 8 pick table entries 0 to 7, and the mask keeps larger codes
    // inside the table.
    ym2612.lfo_inc = code ? ym2612.lfo_freq[(code - 1) & 7] : 0;
    ym2612.addr_a1 = p[28] & 1;
    ym2612.dacen = p[29];
    ym2612.dacout = (int8_t)p[30] * 64;
    ym2612.ssg_mask = get32(p + 31);
    // One bit for each of the 24 slots.
    ym2612.slot_mask = 0xFFFFFF;
    return true;
}

void YM2612LumoStateLoad3(const uint8_t *buf, int len)
{
    // The dry walk comes first so that a record broken halfway leaves the running chip as it was.
    if (!buf || !walk3(buf, len, false)) {
        log_event("broken ym2612 state\n");
        return;
    }
    walk3(buf, len, true);
}

// Format 2 ------------------------------------------------------------------------------------
static void slots_at_rest(void)
{
    for (Ym2612Channel &ch : ym2612.ch) {
        // The clear covers the slots too, so it has to precede their settings.
        std::memset(&ch, 0, sizeof ch);
        for (Ym2612Slot &s : ch.slot) {
            // 0x3FF is the greatest attenuation, so the slots start silent.
            s.volume = 0x3FF;
            s.vol_out = 0x3FF;
            s.incr = -1;
        }
    }
}

// Gives the replay of an old state a known start; values no register write restores would
// otherwise survive from the running game.
void YM2612LumoStateLoad_(void)
{
    ym2612.mode = 0;
    ym2612.ta = 0;
    ym2612.tb = 0;
    slots_at_rest();
    ym2612.slot_mask = 0xFFFFFF;
    ym2612.ssg_mask = 0;
    ym2612.sl3_fn_h = 0;
    std::memset(ym2612.sl3_kcode, 0, sizeof ym2612.sl3_kcode);
    std::memset(ym2612.sl3_block_fnum, 0, sizeof ym2612.sl3_block_fnum);
}

// Reads four slots of 6 bytes: a word with the envelope state in its top 3 bits and the phase
// below, then 16 bits of volume and SSG flags. The low 3 phase bits are not stored: 0x60000001
// gives state 3 and phase 8.
static void load2_slots(int c, const uint8_t *p, uint32_t keys)
{
    for (int k = 0; k < 4; k++, p += 6) {
        Ym2612Slot &s = ym2612.ch[c].slot[k];
        const uint32_t w = get32(p);
        const uint32_t v = get16(p + 4);
        s.ksr = 0xFF;
        s.state = (uint8_t)(w >> 29);
        s.phase = w << 3;
        s.volume = (int16_t)(v & 0x7FF);
        s.ssgn = (v & 0x8000) ? 4 : 0;
        s.ssg = (uint8_t)((v >> 11) & 0xF);
        s.key = (uint8_t)((keys >> (4 * c + k)) & 1);
        // Uses the total level that the register replay has already set.
        set_vol_out_of(&s);
    }
}

// Returns -1 with nothing changed when the tag is absent. Each of the three result pointers may be
// null.
int YM2612LumoStateLoad2(int *timer_a, int *timer_b, int *busy)
{
    const uint8_t *r = ym2612.regs;
    if (std::memcmp(r + 0x100, "YMSA", 4) != 0) return -1;
    ym2612.address = r[0x104];
    ym2612.status = r[0x105];
    ym2612.addr_a1 = r[0x106] & 1;
    const int sub = r[0x107];
    ym2612.eg_cnt = get32(r + 0x110);
    ym2612.eg_timer = get32(r + 0x114);
    ym2612.lfo_cnt = get32(r + 0x118);
    ym2612.lfo_ampm = get16(r + 0x11C);
    const uint32_t keys = get32(r + 0x120);
    ym2612.slot_mask = keys;
    if (timer_a) *timer_a = (int)get32(r + 0x108);
    if (timer_b) *timer_b = (int)get32(r + 0x10C);
    if (busy) *busy = (int16_t)get16(r + 0x11E);
    for (int c = 0; c < 6; c++) {
        Ym2612Channel &ch = ym2612.ch[c];
        // Each part's 72 bytes from 0xB8 to its end hold three channels of 24 bytes.
        load2_slots(c, r + (c < 3 ? 0x0B8 + 24 * c : 0x1B8 + 24 * (c - 3)), keys);
        ch.slot[0].incr = -1;
        if (sub != 0) {
            // The 32-bit output is kept as two halves in different unused slots.
            ch.op1_out = (int32_t)(get16(r + 0x012 + 2 * c) << 16 | get16(r + 2 * c));
            ch.mem_value = (int16_t)get16(r + 0x124 + 2 * c);
            ch.eg_update_count = (uint8_t)((r[0x063 + 4 * c] & 3) % 3);
            // Each channel's own high byte goes into the latch just before its low byte is written
            // below, so that the write rebuilds the right frequency.
            ym2612.fn_h = r[0x043 + 4 * c] & 0x3F;
            if (c <= 2) ym2612.sl3_fn_h = r[0x033 + 4 * c] & 0x3F;
        } else {
            ym2612.fn_h = r[0x001 + 2 * c] & 0x3F;
            if (c <= 2) ym2612.sl3_fn_h = r[0x00D + 2 * c] & 0x3F;
        }
        const int fr = c <= 2 ? 0xA0 + c : 0x1A0 + c - 3;
        OPNWriteReg(fr, r[fr]);
        if (c <= 2) OPNWriteReg(0xA8 + c, r[0xA8 + c]);
    }
    // The loop used both latches as working space; their saved values go in once it is done.
    ym2612.fn_h = r[0x01E] & 0x3F;
    ym2612.sl3_fn_h = r[0x01F] & 0x3F;
    return 0;
}

// Uses the normal port path, address and then data at the 68000's present time, so the shadow, the
// log and the timers follow the replay.
static void replay(int bank, int reg)
{
    const uint8_t v = ym2612.regs[bank << 8 | reg];
    ym2612_write_local((uint32_t)(bank << 1), (uint32_t)reg, 0);
    ym2612_write_local((uint32_t)(bank << 1 | 1), v, 0);
}

void ym2612_unpack_state_old(void)
{
    // The image is kept aside: the replay writes the registers back into it.
    uint8_t image[512];
    std::memcpy(image, ym2612.regs, sizeof image);
    YM2612LumoStateLoad_();
    for (int r = 0x20; r < 0xA0; r++) replay(0, r);
    for (int r = 0x30; r < 0xA0; r++) replay(1, r);
    // Runs downwards so that the high bytes are written before the low bytes, which take effect
    // with them.
    for (int r = 0xAF; r >= 0xA0; r--) {
        replay(1, r);
        replay(0, r);
    }
    for (int r = 0xB0; r < 0xB8; r++) {
        replay(0, r);
        replay(1, r);
    }
    std::memcpy(ym2612.regs, image, sizeof image);
    int ta = 0, tb = 0, busy = 0;
    if (YM2612LumoStateLoad2(&ta, &tb, &busy) != 0) {
        log_event("old ym2612 state\n");
        return;
    }
    // Bytes 4 to 11 stay zero, so a running timer starts a full period from time 0. The 16 bytes
    // end before the status hold, which is left alone.
    uint8_t t[16] = {};
    put16(t, (uint32_t)ta);
    t[2] = (uint8_t)tb;
    put32(t + 12, busy > 0 ? (uint32_t)busy : 0);
    ym2612_unpack_timers(t, 16);
}
