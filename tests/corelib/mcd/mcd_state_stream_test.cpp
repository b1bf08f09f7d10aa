// The Mega CD in the library's whole save state: its chunks after the console's, word RAM
// in the 2M layout while the running one stays in 1M mode, round trips (one in the middle
// of a data read and a DMA), a refused stream that changes nothing, and the MegaSD's record.
#include "mcd_fixture.h"

#include <cstring>
#include <vector>

#include "carthw.h"
#include "lumo_bytes.h"
#include "megasd.h"
#include "state.h"
#include "state_stream.h"

// Saves the machine to one byte stream, disturbs it, loads the stream back and compares, so an
// untouched field cannot pass for a restored one. A stream is a header followed by records of a
// one-byte id, a four-byte length and the data, which with_record() can rebuild with one record
// swapped. The disc tests compare program RAM, the controller, the drive and the gate registers
// through snapshot(). The machine is global state, so what a test leaves outside the fixture's
// care it has to put back itself.
TEST_F(McdTest, TheWholeStateHoldsTheMegaCdAfterTheConsole)
{
    // The ids from 12 to 18 and 23 to 57 stand in the same order as in lmcd_chunks, and the
    // closing 0 ends the list.
    const std::vector<int> want = {1,  2,  6,  24, 61, 60, 59, 10, 9,  4,  3,  5,  7,  58, 8,
                                   12, 13, 14, 15, 16, 17, 18, 23, 50, 51, 52, 53, 57, 0};
    EXPECT_EQ(state_stream_ids(state_stream_save()), want);
}

TEST_F(McdTest, AStateIn1MModeKeepsWordRamIn2MLayoutAndLoadsBack)
{
    // The mode bit is set in the register array directly, not through a register write, and the
    // two banks are then filled by hand in their 1M places.
    Lumo_mcd->s68k_regs[3] |= MCD_MODE_1M;
    Lumo_mcd->word_ram1M[0][0] = 0x1111;
    Lumo_mcd->word_ram1M[1][0] = 0x2222;
    Lumo_mcd->prg_ram[5] = 0xABCD;
    const std::vector<uint8_t> s = state_stream_save();
    size_t at = 0;
    state_stream_ids(s, 14, &at);
    ASSERT_NE(at, 0u);
    EXPECT_EQ(get16(&s[at]), 0x1111u);  // bank 0's word, then bank 1's
    EXPECT_EQ(get16(&s[at + 2]), 0x2222u);
    EXPECT_TRUE(Lumo_mcd->s68k_regs[3] & MCD_MODE_1M);
    EXPECT_EQ(Lumo_mcd->word_ram1M[1][0], 0x2222u);

    // Cleared first, so the values below can only come from the stream.
    Lumo_mcd->prg_ram[5] = 0;
    Lumo_mcd->word_ram1M[1][0] = 0;
    ASSERT_TRUE(state_stream_load(s));
    EXPECT_EQ(Lumo_mcd->prg_ram[5], 0xABCDu);
    EXPECT_EQ(Lumo_mcd->word_ram1M[1][0], 0x2222u);
    EXPECT_EQ(state_stream_save(), s);
}

TEST_F(McdTest, TheMegaSdRecordTravelsInItsChunk)
{
    std::memset(&Lumo_msd, 0, sizeof Lumo_msd);
    Lumo_msd.flags = MSD_ENABLED | MSD_PLAYING;
    Lumo_msd.track = 0;  // this machine has no disc: the track is outside it
    Lumo_msd.data[5] = 0xBEEF;
    Lumo_msd.result[1] = 0x300;
    Lumo_msd.current = 1234;
    const std::vector<uint8_t> s = state_stream_save();
    size_t at = 0;
    state_stream_ids(s, 57, &at);
    ASSERT_NE(at, 0u);
    // The saved record still has the playing flag. It is the load that drops it, since track 0 is
    // no track that could go on playing.
    EXPECT_EQ(s[at + 2052], MSD_ENABLED | MSD_PLAYING);
    std::memset(&Lumo_msd, 0, sizeof Lumo_msd);
    ASSERT_TRUE(state_stream_load(s));
    EXPECT_EQ(Lumo_msd.data[5], 0xBEEF);
    EXPECT_EQ(Lumo_msd.result[1], 0x300);
    EXPECT_EQ(Lumo_msd.current, 1234);
    EXPECT_EQ(Lumo_msd.flags, MSD_ENABLED);
    EXPECT_EQ(LumoResetHook, msd_reset);
    // The load installed this hook in a global, so it is taken out again before other tests run.
    LumoResetHook = nullptr;
    std::memset(&Lumo_msd, 0, sizeof Lumo_msd);
}

namespace mcd_state_stream_test {

// A frame of lines as the frame loop runs them.
void run_frames(int n)
{
    for (int f = 0; f < n; f++) {
        lmcd_prepare_frame();
        for (int line = 0; line < 262; line++) lmcd_run_cpus(488);
        // Slices let the sub CPU lag behind, so it is brought level here. A state or snapshot
        // taken after a frame then sees both CPUs at the same point.
        lmcd_sync_s68k(Lumo.m68k_target);
    }
}

// What two runs are compared by; the drive is held in its saved form and the rest as raw bytes.
struct DiscSnapshot {
    std::vector<uint8_t> prg, cdc_record, drive, regs;
};

DiscSnapshot snapshot(void)
{
    DiscSnapshot s;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(Lumo_mcd->prg_ram);
    s.prg.assign(p, p + MCD_PRG_SIZE);
    const uint8_t *c = reinterpret_cast<const uint8_t *>(&cdc);
    s.cdc_record.assign(c, c + sizeof cdc);
    s.drive.resize(CDD_CONTEXT_SIZE);
    cdd_context_save(s.drive.data());
    s.regs.assign(Lumo_mcd->s68k_regs, Lumo_mcd->s68k_regs + 0x68);
    return s;
}

bool same(const DiscSnapshot &a, const DiscSnapshot &b)
{
    return a.prg == b.prg && a.cdc_record == b.cdc_record && a.drive == b.drive && a.regs == b.regs;
}

// Register 5 of the gate array selects the controller register that cdc_reg_w() writes. It is set
// before each write, so a caller need not know where the last one left it.
void cdc_write(uint8_t a, uint8_t v)
{
    Lumo_mcd->s68k_regs[5] = a;
    cdc_reg_w(v);
}

// The stream with record id's data replaced.
std::vector<uint8_t> with_record(const std::vector<uint8_t> &s, int id, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> out(s.begin(), s.begin() + STATE_HEADER_SIZE);
    // Each step is 5 bytes of id and length plus the data, so a 64-byte record takes 69. Lengths
    // are followed as they stand, which needs a stream made by state_stream_save().
    for (size_t at = STATE_HEADER_SIZE; at + 5 <= s.size(); at += 5 + get32(&s[at + 1])) {
        uint32_t len = get32(&s[at + 1]);
        const uint8_t *from = &s[at + 5];
        std::vector<uint8_t> rec(from, from + len);
        if (s[at] == id) rec = data;
        out.push_back(s[at]);
        out.resize(out.size() + 4);
        // The length is written from the new data, so the altered stream still parses and only the
        // record's size is out of the ordinary.
        put32(&out[out.size() - 4], (uint32_t)rec.size());
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

}  // namespace mcd_state_stream_test

TEST_F(McdDiscTest, AStateInTheMiddleOfAReadAndADmaResumesAsAnUninterruptedRun)
{
    using namespace mcd_state_stream_test;
    at(0, 20, CD_PLAY);
    cdc_write(10, 0x84);  // decode and store
    run_frames(2);
    // A program-RAM DMA of 4 KB from the ring, due in the next frame.
    regs()[4] = 5;
    regs()[0x0A] = 0x01, regs()[0x0B] = 0x00;
    cdc_write(1, 0x42);
    // The two length registers hold the byte count less one: 0x0FFF is 4,096 bytes.
    cdc_write(2, 0xFF);
    cdc_write(3, 0x0F);
    cdc_write(4, 0x00);
    cdc_write(5, 0x00);
    cdc_write(6, 0);
    // The transfer has to be still waiting when the state is saved, otherwise the test would not
    // cover a DMA in progress.
    ASSERT_EQ(cdc.dma_code, CDC_DMA_PRG);
    const std::vector<uint8_t> saved = state_stream_save();
    run_frames(6);
    const DiscSnapshot first = snapshot();
    EXPECT_EQ(cdc.dma_code, 0u);
    EXPECT_GT(cdd.lba, 20 + 6);

    ASSERT_TRUE(state_stream_load(saved));
    EXPECT_EQ(cdc.dma_code, CDC_DMA_PRG);
    // The same number of frames as the first run, from the same moment; a field missing from the
    // state would let the two drift apart.
    run_frames(6);
    EXPECT_TRUE(same(first, snapshot()));
}

TEST_F(McdDiscTest, ARefusedStreamLeavesTheDriveAndTheControllerAsTheyWere)
{
    using namespace mcd_state_stream_test;
    at(1, 1500, CD_PLAY);
    Lumo_mcd->prg_ram[5] = 0x1111;
    const std::vector<uint8_t> saved = state_stream_save();
    at(2, 2500, CD_SCAN);
    cdc.host_address = 0x1234;
    Lumo_mcd->prg_ram[5] = 0x2222;
    const DiscSnapshot before = snapshot();
    for (uint32_t len : {MCD_CONTEXT_LIMIT + 1, CDC_CONTEXT_SIZE + 1}) {
        // Record 52 is made one byte longer than the context limit. Record 17 has a fixed size, so
        // a smaller length is already too much for it.
        std::vector<uint8_t> bad = with_record(saved, len > MCD_CONTEXT_LIMIT ? 52 : 17, std::vector<uint8_t>(len, 0));
        EXPECT_FALSE(state_stream_load(bad)) << len;
        // Program RAM, record 13, comes before both altered records in the stream. That it still
        // holds 0x2222 shows that every record is checked before the first one is loaded.
        EXPECT_TRUE(same(before, snapshot())) << len;
    }
    EXPECT_TRUE(state_stream_load(with_record(saved, 99, {})));  // the stream rebuilt as it was
    EXPECT_EQ(Lumo_mcd->prg_ram[5], 0x1111);
    EXPECT_EQ(cdd.lba, 1500);
}

TEST_F(McdDiscTest, AStoppedDriveFromAStateIsOutOfAudioMode)
{
    for (uint8_t status : {CD_STOP, CD_PLAY}) {
        at(1, 1500, status);
        // Saved as 0 for both drive states, so a 1 after the load was worked out from the drive's
        // status and not read from the stream.
        regs()[0x36] = 0;
        const std::vector<uint8_t> saved = state_stream_save();
        ASSERT_TRUE(state_stream_load(saved));
        EXPECT_EQ(regs()[0x36], status == CD_STOP ? 1 : 0) << (int)status;
    }
}
