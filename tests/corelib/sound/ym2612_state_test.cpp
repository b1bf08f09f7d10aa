// The YM2612's state formats: format 3 written and read, format 2 read after the replay
// of an old register image.
#include "sound_fixture.h"

// Saves the global chip as a format 3 record, changes or reinitialises the chip, loads the record
// back and compares; other tests alter single bytes or lengths first. The offsets used follow from
// the layout: each channel is four 23-byte slot records and 16 channel bytes, 108 in all, so the
// chip values start at 6 * 108 = 648. A slot record opens with a length byte that does not count
// itself, normally 22. Format 2 has no buffer of its own: its tests plant bytes in ym2612.regs,
// and the loader reads them there.
class Ym2612State3 : public SoundTest {
protected:
    uint8_t rec[4096];

    // A chip with something in every field the format carries.
    static void busy_chip(void)
    {
        reg(0, 0x22, 0x0F);
        reg(0, 0xB0, 0x3C);
        reg(1, 0xB4, 0x95);
        reg(0, 0x27, 0x40);
        // The high byte has to come first, as it is only latched until the low byte at 0xA9
        // completes the pair: block 2 and 0x344 give 0x1344.
        reg(0, 0xAC, 0x13);
        reg(0, 0xA9, 0x44);
        reg(0, 0x2B, 0x80);
        reg(0, 0x2A, 0x00);
        for (int c = 0; c < 6; c++)
            for (int k = 0; k < 4; k++) {
                Ym2612Slot &s = ym2612.ch[c].slot[k];
                s.dt_sel = (uint8_t)(k + 1);
                s.ar = (uint8_t)(40 + c);
                s.d1r = 50;
                s.d2r = 52;
                s.rr = 38;
                s.mul = 6;
                s.phase = 0x01020304u * (uint32_t)(c + k + 1);
                s.ksr_shift = 2;
                s.key = 1;
                s.state = EG_DECAY;
                s.tl = 0x7F << 3;
                // Differs in every slot, from 100 to 153, so swapped slots show up here; phase
                // repeats wherever c + k is equal.
                s.volume = (int16_t)(100 + c * 10 + k);
                s.sl = 448;
                s.ssg = 0x0C;
                s.ssgn = 4;
            }
        for (int c = 0; c < 6; c++) {
            Ym2612Channel &ch = ym2612.ch[c];
            // Bits in both 16-bit halves, so a field saved too narrow fails the comparison.
            ch.op1_out = (int32_t)0xFFF01234;
            ch.mem_value = -1234;
            ch.kcode = 17;
            ch.eg_update_count = 2;
            ch.am_mask = 5;
        }
        ym2612.eg_cnt = 4000;
        ym2612.eg_timer = 0xABCD;
        ym2612.lfo_cnt = 0x12345678;
        ym2612.lfo_ampm = 0x3A05;
        ym2612.status = 3;
        ym2612.ssg_mask = 0x00F00F;
    }
};

TEST_F(Ym2612State3, RoundTripsEveryCarriedField)
{
    busy_chip();
    ASSERT_EQ(YM2612LumoStateSave3(rec, sizeof rec), YM_STATE3_SIZE);
    // A full copy is needed because the chip is one global that the next line resets.
    const Ym2612State kept = ym2612;
    YM2612Init_(7670453, 44100, YM_FLAG_DISCRETE);
    YM2612LumoStateLoad3(rec, YM_STATE3_SIZE);
    for (int c = 0; c < 6; c++) {
        const Ym2612Channel &a = ym2612.ch[c], &b = kept.ch[c];
        for (int k = 0; k < 4; k++) {
            const Ym2612Slot &s = a.slot[k], &t = b.slot[k];
            EXPECT_EQ(s.dt_sel, t.dt_sel);
            EXPECT_EQ(s.ar, t.ar);
            EXPECT_EQ(s.d1r, t.d1r);
            EXPECT_EQ(s.d2r, t.d2r);
            EXPECT_EQ(s.rr, t.rr);
            EXPECT_EQ(s.mul, t.mul);
            EXPECT_EQ(s.phase, t.phase);
            EXPECT_EQ(s.ksr_shift, t.ksr_shift);
            EXPECT_EQ(s.key, t.key);
            EXPECT_EQ(s.state, t.state);
            EXPECT_EQ(s.tl, t.tl);
            EXPECT_EQ(s.volume, t.volume);
            EXPECT_EQ(s.sl, t.sl);
            EXPECT_EQ(s.ssg, t.ssg);
            EXPECT_EQ(s.ssgn, t.ssgn);
            // Checked against a formula, not against kept, because busy_chip sets volume without
            // updating vol_out. For the first slot: 0x200 - 100 = 412, plus 0x7F << 3 = 1016,
            // gives 1428.
            EXPECT_EQ(s.vol_out, ((0x200 - t.volume) & 0x3FF) + t.tl);
            EXPECT_EQ(s.ksr, 0xFF);
            EXPECT_EQ(s.incr, -1);
        }
        EXPECT_EQ(a.algo, b.algo);
        EXPECT_EQ(a.fb, b.fb);
        EXPECT_EQ(a.op1_out, b.op1_out);
        EXPECT_EQ(a.mem_value, b.mem_value);
        EXPECT_EQ(a.pms, b.pms);
        EXPECT_EQ(a.ams, b.ams);
        EXPECT_EQ(a.kcode, b.kcode);
        EXPECT_EQ(a.eg_update_count, b.eg_update_count);
        EXPECT_EQ(a.block_fnum, b.block_fnum);
        EXPECT_EQ(a.am_mask, b.am_mask);
    }
    EXPECT_EQ(ym2612.address, kept.address);
    EXPECT_EQ(ym2612.status, kept.status);
    EXPECT_EQ(ym2612.mode, kept.mode);
    EXPECT_EQ(ym2612.flags, YM_FLAG_DISCRETE);  // not taken from the record
    EXPECT_EQ(ym2612.fn_h, kept.fn_h);
    EXPECT_EQ(ym2612.sl3_fn_h, kept.sl3_fn_h);
    for (int e = 0; e < 3; e++) {
        EXPECT_EQ(ym2612.sl3_kcode[e], kept.sl3_kcode[e]);
        EXPECT_EQ(ym2612.sl3_block_fnum[e], kept.sl3_block_fnum[e]);
    }
    EXPECT_EQ(ym2612.pan, kept.pan);
    EXPECT_EQ(ym2612.eg_cnt, kept.eg_cnt);
    EXPECT_EQ(ym2612.eg_timer, kept.eg_timer);
    EXPECT_EQ(ym2612.lfo_cnt, kept.lfo_cnt);
    EXPECT_EQ(ym2612.lfo_ampm, kept.lfo_ampm);
    EXPECT_EQ(ym2612.lfo_inc, ym2612.lfo_freq[7]);
    EXPECT_EQ(ym2612.addr_a1, kept.addr_a1);
    EXPECT_EQ(ym2612.dacen, 0x80);
    EXPECT_EQ(ym2612.dacout, -8192);
    // Every slot has ssg set, yet the mask is 0x00F00F, so it must come from the record and not be
    // rebuilt from the slots.
    EXPECT_EQ(ym2612.ssg_mask, kept.ssg_mask);
    // Expected from the keys: busy_chip sets key in all 24 slots but leaves slot_mask itself
    // alone.
    EXPECT_EQ(ym2612.slot_mask, 0xFFFFFFu);
}

TEST_F(Ym2612State3, SmallBufferGetsNothing)
{
    std::memset(rec, 0xEE, sizeof rec);
    EXPECT_EQ(YM2612LumoStateSave3(rec, YM_STATE3_SIZE - 1), 0);
    EXPECT_EQ(rec[0], 0xEE);
}

TEST_F(Ym2612State3, LongerSlotRecordsAreSkipped)
{
    busy_chip();
    YM2612LumoStateSave3(rec, sizeof rec);
    const Ym2612State kept = ym2612;
    // Every slot record 8 bytes longer.
    std::vector<uint8_t> longer;
    size_t o = 0;
    for (int c = 0; c < 6; c++) {
        for (int k = 0; k < 4; k++, o += 23) {
            // The new length is the 22 payload bytes plus 8 of filler. A loader that moved on by a
            // fixed 23 bytes would take a filler byte, 0x5A, for the next length.
            longer.push_back(30);
            longer.insert(longer.end(), rec + o + 1, rec + o + 23);
            longer.insert(longer.end(), 8, 0x5A);
        }
        longer.insert(longer.end(), rec + o, rec + o + 16);
        o += 16;
    }
    longer.insert(longer.end(), rec + o, rec + o + 35);
    YM2612Init_(7670453, 44100, 0);
    YM2612LumoStateLoad3(longer.data(), (int)longer.size());
    EXPECT_EQ(logged("broken ym2612 state"), 0);
    // By the last slot the 23 longer records before it have shifted the data by 184 bytes, so a
    // correct phase shows that each length was followed.
    EXPECT_EQ(ym2612.ch[5].slot[3].phase, kept.ch[5].slot[3].phase);
    EXPECT_EQ(ym2612.ssg_mask, kept.ssg_mask);
}

TEST_F(Ym2612State3, BrokenRecordChangesNothing)
{
    busy_chip();
    YM2612LumoStateSave3(rec, sizeof rec);
    YM2612Init_(7670453, 44100, 0);
    const Ym2612State before = ym2612;
    uint8_t bad[YM_STATE3_SIZE];
    std::memcpy(bad, rec, sizeof bad);
    // Offset 108 is a length byte, and 21 is one short of the payload. Channel 1 before it is
    // valid, so a loader that stored values while still checking would already have changed the
    // chip.
    bad[23 * 4 + 16] = 21;  // channel 2's first slot
    YM2612LumoStateLoad3(bad, sizeof bad);
    EXPECT_EQ(logged("broken ym2612 state"), 1);
    EXPECT_EQ(std::memcmp(&ym2612, &before, sizeof before), 0);
    YM2612LumoStateLoad3(rec, YM_STATE3_SIZE - 1);  // the chip values cut short
    EXPECT_EQ(logged("broken ym2612 state"), 2);
    EXPECT_EQ(std::memcmp(&ym2612, &before, sizeof before), 0);
}

TEST_F(Ym2612State3, LfoCodes)
{
    ym2612.lfo_inc = 0;
    YM2612LumoStateSave3(rec, sizeof rec);
    EXPECT_EQ(rec[648 + 27], 0);
    // A value the load has to replace, so that the 0 below is seen to come from the record.
    ym2612.lfo_inc = 99;
    YM2612LumoStateLoad3(rec, YM_STATE3_SIZE);
    EXPECT_EQ(ym2612.lfo_inc, 0u);
    // Code 0 is off and code n selects entry (n - 1) & 7, so 8 gives entry 7 and 9 wraps round to
    // entry 0.
    rec[648 + 27] = 8;
    YM2612LumoStateLoad3(rec, YM_STATE3_SIZE);
    EXPECT_EQ(ym2612.lfo_inc, ym2612.lfo_freq[7]);
    rec[648 + 27] = 9;  // taken modulo 8
    YM2612LumoStateLoad3(rec, YM_STATE3_SIZE);
    EXPECT_EQ(ym2612.lfo_inc, ym2612.lfo_freq[0]);
}

TEST_F(Ym2612State3, OutOfRangeFieldsAreHeldToTheChip)
{
    YM2612LumoStateSave3(rec, sizeof rec);
    // 92 is 4 * 23, the start of channel 1's own bytes after its four slot records.
    rec[92 + 2] = 200;    // feedback shift
    rec[92 + 10] = 100;   // AM shift
    rec[92 + 11] = 0xFF;  // key code
    rec[11] = 0xFF;       // key-scale shift
    rec[648 + 28] = 7;    // bank
    YM2612LumoStateLoad3(rec, YM_STATE3_SIZE);
    EXPECT_LE(ym2612.ch[0].fb, 13);
    EXPECT_LE(ym2612.ch[0].ams, 8);
    EXPECT_LT(ym2612.ch[0].kcode, 32);
    EXPECT_LE(ym2612.ch[0].slot[0].ksr_shift, 3);
    EXPECT_LE(ym2612.addr_a1, 1);
    int32_t buf[8] = {};
    // Marks channel 1's four slots as active so that the render works with the values just loaded;
    // the buffer's eight ints hold four stereo pairs.
    ym2612.slot_mask = 0xF;
    YM2612UpdateOne_(buf, 4, 1, 1);  // renders without fault
}

// Format 2 -------------------------------------------------------------------------------------
using Ym2612State2 = SoundTest;

TEST_F(Ym2612State2, MissingMarkIsAnOldState)
{
    reg(0, 0xB0, 0x05);
    ym2612_unpack_state_old();
    EXPECT_EQ(logged("old ym2612 state"), 1);
    // The same value that marks a stopped timer: without the mark there are no timer values to
    // restore.
    EXPECT_EQ(Lumo.timer_a_next, 0x70000000);
    EXPECT_EQ(ym2612.ch[0].algo, 5);  // the replayed registers stay
    EXPECT_EQ(YM2612LumoStateLoad2(nullptr, nullptr, nullptr), -1);
}

TEST_F(Ym2612State2, SubVersionZeroTakesTheLatchesFromTheFirstBytes)
{
    uint8_t *r = ym2612.regs;
    r[0xA0] = 0x69;
    r[0x1A1] = 0x11;
    // The high bytes sit at 1 + 2 * channel. 0x22 is block 4 with upper bits 2, and with 0x69 from
    // 0xA0 it makes 4 << 11 | 0x269 = 0x2269.
    r[0x01] = 0x22;          // channel 1: block 4
    r[0x01 + 2 * 4] = 0x0B;  // channel 5
    std::memcpy(r + 0x100, "YMSA", 4);
    r[0x107] = 0;
    r[0x120] = 0x01;  // slot 0 of channel 1 keyed
    // The volume is stored low byte first, so 0x40, 0x00 reads as 0x0040.
    r[0x0B8 + 4] = 0x40;
    r[0x0B8 + 5] = 0x00;  // volume 0x40
    // Set beforehand because a sub-version 0 load must leave these two as they are.
    ym2612.ch[0].op1_out = 0x1234;
    ym2612.ch[0].mem_value = 77;
    // Starts at -1 so that the 0 expected in ta shows the loader wrote it.
    int ta = -1, tb = -1, busy = -1;
    ASSERT_EQ(YM2612LumoStateLoad2(&ta, &tb, &busy), 0);
    EXPECT_EQ(ym2612.ch[0].block_fnum, 0x2269u);
    EXPECT_EQ(ym2612.ch[4].block_fnum, (0x0Bu >> 3) << 11 | 0x300u | 0x11u);
    EXPECT_EQ(ym2612.ch[0].op1_out, 0x1234);
    EXPECT_EQ(ym2612.ch[0].mem_value, 77);
    EXPECT_EQ(ym2612.ch[0].slot[0].key, 1);
    EXPECT_EQ(ym2612.ch[0].slot[0].volume, 0x40);
    EXPECT_EQ(ym2612.slot_mask, 1u);
    EXPECT_EQ(ta, 0);
}
