// The Mega CD in the library's whole save state: its chunks after the console's, word RAM
// in the 2M layout while the running one stays in 1M mode, a round trip, and the MegaSD's
// record.
#include "mcd_fixture.h"

#include <cstring>
#include <vector>

#include "carthw.h"
#include "lumo_bytes.h"
#include "megasd.h"
#include "state_stream.h"

TEST_F(McdTest, TheWholeStateHoldsTheMegaCdAfterTheConsole)
{
    const std::vector<int> want = {1, 2, 6, 24, 61, 60, 59, 10, 9, 4, 3, 5, 7, 58, 8,
                                   12, 13, 14, 15, 16, 17, 18, 23, 50, 51, 52, 53, 57, 0};
    EXPECT_EQ(state_stream_ids(state_stream_save()), want);
}

TEST_F(McdTest, AStateIn1MModeKeepsWordRamIn2MLayoutAndLoadsBack)
{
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
    EXPECT_EQ(s[at + 2052], MSD_ENABLED | MSD_PLAYING);
    std::memset(&Lumo_msd, 0, sizeof Lumo_msd);
    ASSERT_TRUE(state_stream_load(s));
    EXPECT_EQ(Lumo_msd.data[5], 0xBEEF);
    EXPECT_EQ(Lumo_msd.result[1], 0x300);
    EXPECT_EQ(Lumo_msd.current, 1234);
    EXPECT_EQ(Lumo_msd.flags, MSD_ENABLED);
    EXPECT_EQ(LumoResetHook, msd_reset);
    LumoResetHook = nullptr;
    std::memset(&Lumo_msd, 0, sizeof Lumo_msd);
}
