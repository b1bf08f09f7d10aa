// The cycle-exact OPN2's record in the sound block: its fields in declaration order, each
// where the record's natural alignment puts it, the gaps between them as zeros.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "opn2.h"
#include "base/state_io.h"

namespace {

// Carries every field of an Opn2Chip through one StateIO, so a single walk serves whichever
// direction that StateIO was opened for. The helpers hand whole arrays or lists of bytes to the
// state_ calls, and opn2_state_fields calls them in the order of the struct. A field's place in
// the record comes only from the order and sizes of the calls before it, so a field added, moved
// or resized in Opn2Chip needs the same change here, with the gaps counted again.
template <typename T, size_t N> void words(StateIO &io, T (&values)[N])
{
    for (T &v : values) state_le16(io, v);
}

template <size_t N> void longs(StateIO &io, uint32_t (&values)[N])
{
    for (uint32_t &v : values) state_le32(io, v);
}

template <size_t N> void bytes(StateIO &io, uint8_t (&values)[N]) { state_bytes(io, values, N); }

// Takes pointers so that state_u8 gets the chip's own field and a load can store into it. The
// order of the list is the order in the record.
void each_u8(StateIO &io, std::initializer_list<uint8_t *> fields)
{
    for (uint8_t *field : fields) state_u8(io, *field);
}

}  // namespace

void opn2_state_fields(StateIO &io, Opn2Chip &c)
{
    state_le32(io, c.cycles);
    state_le32(io, c.channel);
    state_le16(io, c.mol);
    state_le16(io, c.mor);
    state_le16(io, c.write_data);
    each_u8(io, {&c.write_a, &c.write_d, &c.write_a_en, &c.write_d_en, &c.write_busy, &c.write_busy_cnt,
                 &c.write_fm_address, &c.write_fm_data});
    state_le16(io, c.write_fm_mode_a);
    state_le16(io, c.address);
    each_u8(io, {&c.data, &c.pin_test_in, &c.pin_irq, &c.busy, &c.lfo_en, &c.lfo_freq, &c.lfo_pm, &c.lfo_am, &c.lfo_cnt,
                 &c.lfo_inc, &c.lfo_quotient});
    // The bytes above end at offset 36, and the 16-bit pg_fnum needs an even one: 38.
    state_zeros(io, 1);

    // Phase generator.
    state_le16(io, c.pg_fnum);
    state_u8(io, c.pg_block);
    state_u8(io, c.pg_kcode);
    // pg_kcode is at offset 41, and the 32-bit pg_inc needs a multiple of four: 44.
    state_zeros(io, 2);
    longs(io, c.pg_inc);
    longs(io, c.pg_phase);
    bytes(io, c.pg_reset);
    state_le32(io, c.pg_read);

    // Envelope generator.
    each_u8(io, {&c.eg_cycle, &c.eg_cycle_stop, &c.eg_shift, &c.eg_shift_lock, &c.eg_timer_low_lock});
    state_zeros(io, 1);
    state_le16(io, c.eg_timer);
    state_u8(io, c.eg_timer_inc);
    state_zeros(io, 1);
    state_le16(io, c.eg_quotient);
    each_u8(io, {&c.eg_custom_timer, &c.eg_rate, &c.eg_ksv, &c.eg_inc, &c.eg_ratemax});
    bytes(io, c.eg_sl);
    state_u8(io, c.eg_lfo_am);
    bytes(io, c.eg_tl);
    bytes(io, c.eg_state);
    words(io, c.eg_level);
    words(io, c.eg_out);
    // Pointers to whole arrays keep the length 24 in the type, from which bytes deduces its N; a
    // plain uint8_t pointer would lose it.
    for (uint8_t(*slots)[24] :
         {&c.eg_kon, &c.eg_kon_csm, &c.eg_kon_latch, &c.eg_csm_mode, &c.eg_ssg_enable, &c.eg_ssg_pgrst_latch,
          &c.eg_ssg_repeat_latch, &c.eg_ssg_hold_up_latch, &c.eg_ssg_dir, &c.eg_ssg_inv})
        bytes(io, *slots);
    // The ten arrays of 24 bytes end at offset 646, so two bytes bring eg_read to 648.
    state_zeros(io, 2);
    longs(io, c.eg_read);
    state_u8(io, c.eg_read_inc);
    state_zeros(io, 1);

    // Operators and channels.
    for (int16_t(&pair)[2] : c.fm_op1) words(io, pair);
    words(io, c.fm_op2);
    words(io, c.fm_out);
    words(io, c.fm_mod);
    words(io, c.ch_acc);
    words(io, c.ch_out);
    state_le16(io, c.ch_lock);
    state_u8(io, c.ch_lock_l);
    state_u8(io, c.ch_lock_r);
    state_le16(io, c.ch_read);

    // Timers.
    state_le16(io, c.timer_a_cnt);
    state_le16(io, c.timer_a_reg);
    each_u8(io, {&c.timer_a_load_lock, &c.timer_a_load, &c.timer_a_enable, &c.timer_a_reset, &c.timer_a_load_latch,
                 &c.timer_a_overflow_flag, &c.timer_a_overflow});
    state_zeros(io, 1);
    state_le16(io, c.timer_b_cnt);
    state_u8(io, c.timer_b_subcnt);
    state_zeros(io, 1);
    state_le16(io, c.timer_b_reg);
    // No gap follows these seven flags: mode_test_21 is a byte array and may start at the odd
    // offset 845.
    each_u8(io, {&c.timer_b_load_lock, &c.timer_b_load, &c.timer_b_enable, &c.timer_b_reset, &c.timer_b_load_latch,
                 &c.timer_b_overflow_flag, &c.timer_b_overflow});

    // Mode registers and the register file.
    bytes(io, c.mode_test_21);
    bytes(io, c.mode_test_2c);
    state_u8(io, c.mode_ch3);
    state_u8(io, c.mode_kon_channel);
    bytes(io, c.mode_kon_operator);
    bytes(io, c.mode_kon);
    each_u8(io, {&c.mode_csm, &c.mode_kon_csm, &c.dacen});
    state_le16(io, c.dacdata);
    for (uint8_t(*slots)[24] : {&c.ks, &c.ar, &c.sr, &c.dt, &c.multi, &c.sl, &c.rr, &c.dr, &c.am, &c.tl, &c.ssg_eg})
        bytes(io, *slots);
    words(io, c.fnum);
    bytes(io, c.block);
    bytes(io, c.kcode);
    words(io, c.fnum_3ch);
    bytes(io, c.block_3ch);
    bytes(io, c.kcode_3ch);
    state_u8(io, c.reg_a4);
    state_u8(io, c.reg_ac);
    for (uint8_t(*channels)[6] : {&c.connect, &c.fb, &c.pan_l, &c.pan_r, &c.ams, &c.pms}) bytes(io, *channels);
    state_u8(io, c.status);
    // status is at offset 1246; this byte brings status_time to 1248, and its four bytes end the
    // record at 1252.
    state_zeros(io, 1);
    state_le32(io, c.status_time);
}
