// The VDP's access slots: the H counter and slot tables, the queue and the 68000's waits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fm68k.h"
#include "lumo.h"
#include "test_cases.h"
#include "vdp_fifo.h"

namespace {

struct FifoTest : ::testing::Test {
    void SetUp() override
    {
        std::memset(&Lumo, 0, sizeof Lumo);
        LumoCpuFM68k.cycles_left = 0;
        LumoVideoInit();
        Lumo.video.reg[12] = VDP_R12_H40;
        Lumo.video.reg[1] = VDP_R1_DISPLAY;
        LumoVideoFIFOMode(1, 1);
        at(0);
    }
    // The 68000 at a line cycle of the current line.
    static void at(int cycle)
    {
        Lumo.m68k_line_start = 10000;
        Lumo.m68k_cycles = 10000 + (uint32_t)cycle;
        LumoCpuFM68k.cycles_left = 0;
    }
    // A 68000 data write as the port queues it.
    static int write(int kind) { return LumoVideoFIFOWrite(1, kind, 0, VDP_ST_WRITES_QUEUED); }
};

// Rows of consecutive H counter values: where each run starts and ends over a line.
struct HcountCase {
    const char *name;
    const uint8_t *table;
    std::vector<int> runs;    // first, last of each run, in line order
    std::vector<int> active;  // half line cycles of the active slots
    std::vector<int> first_blank;
    int active_slots, blank_slots;
    const uint16_t *ac_sl2cyc, *bl_sl2cyc, *ac_cyc2sl;
};
VANTREL_PRINT_CASE_BY_NAME(HcountCase)

struct Tables : ::testing::TestWithParam<HcountCase> {
    void SetUp() override { LumoVideoInit(); }
};

TEST_P(Tables, CounterRunsAndSlots)
{
    const HcountCase &t = GetParam();
    std::vector<int> runs = {t.table[0]};
    for (int i = 1; i < 244; i++)
        if (t.table[i] != t.table[i - 1] + 1 && t.table[i] != t.table[i - 1]) {
            runs.push_back(t.table[i - 1]);
            runs.push_back(t.table[i]);
        }
    runs.push_back(t.table[243]);
    EXPECT_EQ(runs, t.runs);
    for (int i = 0; i < 244; i++) ASSERT_EQ(t.table[i], t.table[i + 244]) << i;

    std::vector<int> active;
    for (int n = 1; n <= t.active_slots; n++) active.push_back(t.ac_sl2cyc[n]);
    EXPECT_EQ(active, t.active);
    std::vector<int> blank;
    for (int n = 1; n <= (int)t.first_blank.size(); n++) blank.push_back(t.bl_sl2cyc[n]);
    EXPECT_EQ(blank, t.first_blank);
    // The second line repeats the first one slot count later.
    EXPECT_EQ(t.ac_sl2cyc[t.active_slots + 1], t.ac_sl2cyc[1] + 244);
    EXPECT_EQ(t.bl_sl2cyc[2 * t.blank_slots + 1], t.bl_sl2cyc[t.blank_slots + 1] + 244);
    EXPECT_EQ(t.ac_cyc2sl[243], t.active_slots);
    EXPECT_EQ(t.ac_cyc2sl[487], 2 * t.active_slots);
}

const HcountCase hcount_cases[] = {
    {"H32",
     hcounts_32,
     {133, 147, 233, 255, 0, 132},
     {18, 36, 58, 69, 80, 103, 115, 126, 149, 160, 172, 195, 206, 217, 239, 240},
     {0, 2, 3, 5, 6, 8},
     16,
     166,
     vdpsl2cyc_32_ac,
     vdpsl2cyc_32_bl,
     vdpcyc2sl_32_ac},
    {"H40",
     hcounts_40,
     {165, 182, 229, 255, 0, 164},
     {25, 55, 64, 74, 92, 102, 111, 129, 139, 148, 167, 176, 185, 204, 213, 222, 240, 241},
     {0, 2, 3, 4, 5, 6},
     18,
     204,
     vdpsl2cyc_40_ac,
     vdpsl2cyc_40_bl,
     vdpcyc2sl_40_ac},
};
INSTANTIATE_TEST_SUITE_P(Widths, Tables, ::testing::ValuesIn(hcount_cases), case_name<HcountCase>);

TEST_F(FifoTest, FourWordsPassTheFifthWaitsForAWordToGo)
{
    // CRAM words take one slot, VRAM words two: the fifth waits for the first slot (25) or
    // the second (55) of the line.
    struct Row {
        int kind;
        int wait;
    };
    for (Row r : {Row{0, 50}, Row{FQ_BYTE, 110}}) {
        SetUp();
        for (int i = 0; i < 4; i++) EXPECT_EQ(write(r.kind), 0) << i;
        EXPECT_EQ(write(r.kind), r.wait) << r.kind;
        EXPECT_EQ(VdpFIFO.fifo_total, 4u);
        EXPECT_EQ(VdpFIFO.fifo_qx, 1u);
        EXPECT_EQ(VdpFIFO.fifo_queue[VdpFIFO.fifo_ql] >> 3, r.kind ? 8u : 4u);
    }
}

TEST_F(FifoTest, LateInTheLineTheWaitRunsToTheLineEnd)
{
    at(470);  // two slots left (half cycles 240 and 241)
    for (int i = 0; i < 4; i++) EXPECT_EQ(write(FQ_BYTE), 0);
    EXPECT_EQ(write(FQ_BYTE), 482 - 470);  // the fifth takes the last two slots
    EXPECT_EQ(write(FQ_BYTE), 488 - 470);  // the sixth has none left in the line
    EXPECT_NE(Lumo.video.status & VDP_ST_WRITES_QUEUED, 0u);
    // The next line carries the wait on: the word's two slots are the line's first two.
    at(0);
    EXPECT_EQ(LumoVideoFIFOHint(), 110);
    EXPECT_EQ(VdpFIFO.fifo_total, 4u);
}

TEST_F(FifoTest, AReadWaitsForTheEmptyQueueAndOneSlotMore)
{
    write(0);
    write(0);
    // Slots 1 and 2 (cycles 50 and 110) empty the queue; the read takes slot 3 (128).
    EXPECT_EQ(LumoVideoFIFORead(), 128);
    EXPECT_EQ(VdpFIFO.fifo_qx, 0u);
    EXPECT_EQ(Lumo.video.status & VDP_ST_READ_WAITS, 0u);
}

TEST_F(FifoTest, AReadThatCannotFinishInTheLineCompletesInTheNext)
{
    at(470);
    write(FQ_BYTE);
    write(FQ_BYTE);  // four slots; two are left in the line
    EXPECT_EQ(LumoVideoFIFORead(), 18);
    EXPECT_NE(Lumo.video.status & VDP_ST_READ_WAITS, 0u);
    at(0);
    // Slots 1 and 2 of the new line (cycles 50, 110), then slot 3 for the read.
    EXPECT_EQ(LumoVideoFIFOHint(), 128);
    EXPECT_EQ(Lumo.video.status & VDP_ST_READ_WAITS, 0u);
}

TEST_F(FifoTest, AFillDoesNotCountTowardsTheFourWordsButAReadWaitsForIt)
{
    LumoVideoFIFOWrite(100, FQ_BGDMA, 0, VDP_ST_FILL_QUEUED | VDP_ST_DMA_BUSY);
    for (int i = 0; i < 4; i++) EXPECT_EQ(write(0), 0);
    // The words go before the fill.
    EXPECT_EQ(VdpFIFO.fifo_qx, 2u);
    EXPECT_EQ(VdpFIFO.fifo_queue[VdpFIFO.fifo_ql], 4u << 3);
    EXPECT_EQ(VdpFIFO.fifo_queue[(VdpFIFO.fifo_ql + 1) & 7], 100u << 3 | FQ_BGDMA);
    EXPECT_EQ(LumoVideoFIFORead(), 488);
    EXPECT_NE(Lumo.video.status & VDP_ST_READ_WAITS, 0u);
    EXPECT_NE(Lumo.video.status & VDP_ST_DMA_BUSY, 0u);
}

TEST_F(FifoTest, DisplayOffMidLineSwitchesToTheBlankSlots)
{
    at(200);
    LumoVideoFIFOMode(0, 1);
    EXPECT_EQ(VdpFIFO.fifo_cyc2sl, vdpcyc2sl_40_bl);
    EXPECT_EQ(VdpFIFO.fifo_slot, vdpcyc2sl_40_bl[100]);
    for (int i = 0; i < 4; i++) write(0);
    // The next blank slot after the queue's start, not the next active one (222 x 2).
    const int first = vdpcyc2sl_40_bl[(200 + 7) / 2];
    EXPECT_EQ(write(0), 2 * vdpsl2cyc_40_bl[first + 1] - 200);
    EXPECT_LT(2 * vdpsl2cyc_40_bl[first + 1], 2 * 204);
}

TEST_F(FifoTest, TheRingNeverTakesANinthEntry)
{
    // Alternating kinds make one entry a word; with the four-word wait off every entry stays.
    for (int i = 0; i < 12; i++) LumoVideoFIFOWrite(1, (i & 1) ? (int)FQ_BYTE : 0, 0, 0);
    EXPECT_LE(VdpFIFO.fifo_qx, 8u);
    uint32_t words = 0;
    for (uint32_t i = 0; i < VdpFIFO.fifo_qx; i++) {
        uint32_t e = VdpFIFO.fifo_queue[(VdpFIFO.fifo_ql + i) & 7];
        words += (e >> 3) >> (e & FQ_BYTE);
    }
    EXPECT_EQ(words, VdpFIFO.fifo_total);
}

TEST_F(FifoTest, StatusClearsWithTheQueue)
{
    LumoVideoFIFOWrite(2, FQ_M68K_DMA, 0, VDP_ST_WRITES_QUEUED | VDP_ST_DMA_BUSY);
    Lumo.video.command = VDP_CMD_DMA;
    LumoVideoFIFOSync(487);
    EXPECT_EQ(VdpFIFO.fifo_qx, 0u);
    EXPECT_EQ(Lumo.video.status & (VDP_ST_WRITES_QUEUED | VDP_ST_DMA_BUSY), 0u);
    EXPECT_EQ(Lumo.video.command, 0u);
}

}  // namespace
