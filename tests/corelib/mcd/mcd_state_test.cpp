// The Mega CD's save-state chunks: their table, word RAM's layout in them, the checks a
// stream passes, the values held to their ranges, the after-load fix-ups and a round trip.
#include "mcd_fixture.h"

#include <cstring>
#include <map>

#include "cpu_glue.h"
#include "state_stream.h"

namespace {

// Saves the Mega CD's chunks one at a time into a map from id to bytes, where a test can edit,
// shorten or drop a chunk before loading it back. Loading has a fixed order: begin, check every
// chunk, load every chunk, then the fix-ups that need all the loaded values together. The tests
// cover the chunk table, word RAM's layout, the length checks, the limits put on loaded values and
// the fix-ups. The round trips then play a tone on the sub CPU and compare sound and memory with a
// run that was not interrupted.
typedef std::map<int, std::vector<uint8_t>> Chunks;

Chunks save_all(void)
{
    Chunks out;
    for (const McdChunkInfo &c : lmcd_chunks) {
        std::vector<uint8_t> data(c.size);
        // The length returned by the save must match the table, since the buffer was sized from
        // the table.
        EXPECT_EQ(lmcd_chunk_save(c.id, data.data()), c.size) << (int)c.id;
        out[c.id] = data;
    }
    return out;
}

void load_all(const Chunks &chunks)
{
    lmcd_state_load_begin();
    // All checks come before the first load. A failed assertion returns from this helper, so
    // nothing has been loaded into the machine by then.
    for (const auto &c : chunks) ASSERT_EQ(lmcd_chunk_check(c.first, (uint32_t)c.second.size(), 0), 1) << c.first;
    for (const auto &c : chunks) lmcd_chunk_load(c.first, c.second.data(), (uint32_t)c.second.size());
    // Has to come last: it compares and corrects values that arrive in different chunks, such as
    // the CPU counters and the PCM clock.
    lmcd_state_loaded();
}

TEST_F(McdTest, ChunksHaveTheirIdsNamesAndLengths)
{
    // A null name here means that the table entry itself has none, which is checked below as well.
    const struct {
        int id;
        const char *name;
        uint32_t size;
    } expect[] = {{12, "S68K state", 96}, {13, "PRG_RAM", 524288}, {14, "WORD_RAM", 262144},
                  {15, "PCM_RAM", 65536}, {16, "BRAM", 8192},      {17, "GATE ARRAY regs", 512},
                  {18, "PCM state", 136}, {23, "MCD state", 64},   {50, nullptr, 64},
                  {51, nullptr, 28},      {52, nullptr, 18769},    {53, nullptr, 25},
                  {57, nullptr, 2104}};
    ASSERT_EQ(sizeof expect / sizeof expect[0], sizeof lmcd_chunks / sizeof lmcd_chunks[0]);
    for (size_t i = 0; i < sizeof expect / sizeof expect[0]; i++) {
        EXPECT_EQ(lmcd_chunks[i].id, expect[i].id);
        EXPECT_EQ(lmcd_chunks[i].size, expect[i].size) << expect[i].id;
        if (expect[i].name) EXPECT_STREQ(lmcd_chunks[i].name, expect[i].name);
        else EXPECT_EQ(lmcd_chunks[i].name, nullptr);
    }
    // Chunk 50: the four event times, then zeros.
    lmcd_event_times[MCD_EV_GFX] = 0x12345679;
    Chunks c = save_all();
    // The graphics event's time takes bytes 8 to 11, low byte first, so 0x12345679 starts with
    // 0x79 and ends with 0x12.
    EXPECT_EQ(c[50][8], 0x79);
    EXPECT_EQ(c[50][11], 0x12);
    EXPECT_EQ(c[50][16], 0);
}

TEST_F(McdTest, StateSavedIn1MHoldsThe2MLayoutAndResumesIn1M)
{
    // Neighbouring words differ, so a word that ends up in the wrong place of the saved layout is
    // noticed.
    for (uint32_t i = 0; i < 0x20000; i++) Lumo_mcd->word_ram2M[i] = (uint16_t)(i * 5 + 3);
    // Goes through the register, so word RAM is really rearranged into its two banks, and the save
    // has to undo that in its copy.
    s68k_write8(0xFF8003, MCD_MODE_1M | MCD_MODE_RET);
    // Each CPU's view is read before the save; the same addresses must give the same words after
    // the load.
    uint16_t main_sees = m68k_read16(0x200006), sub_sees = s68k_read16(0x0C0006);
    m68k_write8(0xA12006, 0x47);  // the H-INT vector word goes with the state
    Chunks saved = save_all();
    for (uint32_t i = 0; i < 0x20000; i++)
        ASSERT_EQ(saved[14][2 * i] | saved[14][2 * i + 1] << 8, (uint16_t)(i * 5 + 3)) << i;
    EXPECT_EQ(regs()[3] & MCD_MODE_1M, MCD_MODE_1M);  // the running machine stays in 1M

    // Power-on puts word RAM back in 2M mode, so the load has to switch the mode and rearrange the
    // memory again.
    LumoPower();
    LumoMemSetupCD();
    EXPECT_EQ(regs()[3], MCD_MODE_RET);
    load_all(saved);
    EXPECT_EQ(regs()[3] & 7, MCD_MODE_1M | MCD_MODE_RET);
    EXPECT_EQ(m68k_read16(0x200006), main_sees);
    EXPECT_EQ(s68k_read16(0x0C0006), sub_sees);
    EXPECT_EQ(m68k_read8(0xA12006), 0x47);
}

TEST_F(McdTest, LoadedCountersLaggingByAFrameAreMovedForward)
{
    // 200,000 main cycles are 325,924 sub cycles. A counter at 0 lags by all of that and is moved
    // up, while one at 80,000 lags by 245,924 and is left alone, as is one at 0 when the main CPU
    // is only at 162,962.
    const struct {
        uint32_t main_target;
        uint32_t sub_aim, pcm_clock;
        bool sub_moves, pcm_moves;
    } cases[] = {{100000, 0, 0, false, false}, {200000, 0, 0, true, true}, {200000, 300000, 80000, false, false}};
    for (const auto &c : cases) {
        Chunks saved = save_all();
        uint32_t conv = lmcd_cycles_m68k_to_s68k(c.main_target);
        Lumo.m68k_target = c.main_target;
        SekCycleAimS68k = SekCycleCntS68k = c.sub_aim;
        // Chunk 12 carries the sub CPU's own counters and would overwrite the ones just set, so it
        // is left out of the load.
        saved.erase(12);
        McdPcm pcm;
        // The PCM clock travels inside chunk 18, so the record is copied out, changed and copied
        // back.
        std::memcpy(&pcm, saved[18].data(), sizeof pcm);
        pcm.clock = c.pcm_clock;
        std::memcpy(saved[18].data(), &pcm, sizeof pcm);
        load_all(saved);
        EXPECT_EQ(SekCycleCntS68k, c.sub_moves ? conv : c.sub_aim) << c.main_target;
        EXPECT_EQ(Lumo_mcd->pcm.clock, c.pcm_moves ? conv : c.pcm_clock) << c.main_target;
    }
}

TEST_F(McdTest, StateWithoutTheTickEventGetsItAndTheTimer)
{
    Chunks saved = save_all();
    // Zeroes the four event times, which leaves a state with nothing scheduled.
    std::memset(saved[50].data(), 0, 16);
    saved[17][0x31] = 3;
    SekCycleAimS68k = SekCycleCntS68k = 0;
    saved.erase(12);
    load_all(saved);
    EXPECT_EQ(lmcd_event_times[MCD_EV_TICK], 166667u);
    // The timer is started again from its register: (3 + 1) * 384 = 1536, made odd gives 1537,
    // counted from a sub time of 0.
    EXPECT_EQ(lmcd_event_times[MCD_EV_TIMER], (4u * 384) | 1);
}

TEST_F(McdTest, ShortChunkFillsTheStartAndALongOneFailsTheCheck)
{
    std::vector<uint8_t> part(100, 0xAB);
    // A chunk shorter than the table says is accepted, with a warning in the log.
    EXPECT_EQ(lmcd_chunk_check(16, 100, 0x40), 1);
    ASSERT_FALSE(LogCapture::lines.empty());
    EXPECT_NE(LogCapture::lines.back().text.find("unexpected len 100, wanted 8192 (sizeof(Lumo_mcd->bram))"),
              std::string::npos);
    lmcd_chunk_load(16, part.data(), 100);
    EXPECT_EQ(Lumo_mcd->bram[99], 0xAB);
    EXPECT_EQ(Lumo_mcd->bram[100], 0);

    // Chunks 16 and 23 are one byte over their own size. Chunks 51 and 19 are held to a common
    // limit of 67,936 bytes instead, although the table gives 51 only 28 bytes and has no entry
    // for 19.
    const struct {
        int id;
        uint32_t len;
        const char *message;
    } refused[] = {{16, 8193, "load_state @ 1234: failed."},
                   {23, 65, "load_state @ 1234: failed."},
                   {51, 67937, "load_state @ 1234: chunk size over limit."},
                   {19, 67937, "load_state @ 1234: chunk size over limit."}};
    for (const auto &r : refused) {
        LogCapture::lines.clear();
        // The offset passed in is printed in hexadecimal, so 0x1234 shows up as 1234 in the
        // message.
        EXPECT_EQ(lmcd_chunk_check(r.id, r.len, 0x1234), -1) << r.id;
        ASSERT_FALSE(LogCapture::lines.empty());
        EXPECT_NE(LogCapture::lines.back().text.find(r.message), std::string::npos) << LogCapture::lines.back().text;
    }
    EXPECT_EQ(lmcd_chunk_check(51, 67936, 0), 1);
    EXPECT_EQ(lmcd_chunk_check(19, 100, 0), 1);
    EXPECT_EQ(lmcd_chunk_check(20, 100, 0), 0);  // not the Mega CD's: skipped as unknown
    // Without the Mega CD its memory chunks fail the load; 50-57 are accepted.
    LumoIn.hardware = 0;
    // The check has three answers: 1 accepts the chunk, 0 says it belongs to someone else, and -1
    // fails the whole load.
    EXPECT_EQ(lmcd_chunk_check(13, MCD_PRG_SIZE, 0), -1);
    EXPECT_EQ(lmcd_chunk_check(50, 64, 0), 1);
    // This setting is global, so it is put back for whatever runs next.
    LumoIn.hardware = HW_MCD;
}

TEST_F(McdTest, LoadedValuesAreHeldToTheirRanges)
{
    Chunks saved = save_all();
    // Filled with ones, the level must come out as 7, the highest a 68000 has.
    saved[12][0x4C] = 0xFF;  // pending level
    saved[12][0x4D] = 0xFE;  // stopped bit clear
    McdMisc m;
    std::memcpy(&m, saved[23].data(), sizeof m);
    m.sub_reset_busreq = 0xFF;
    m.wram_2m_bits = 0xFF;
    std::memcpy(saved[23].data(), &m, sizeof m);
    // Gives the graphics offsets values far outside word RAM; the load must bring both below
    // MCD_WRAM_SIZE.
    std::memset(saved[51].data(), 0xFF, 28);
    load_all(saved);
    EXPECT_EQ(LumoCpuFS68k.pending_irq, 7);
    EXPECT_EQ(LumoCpuFS68k.run_state & RUN_STOPPED, 0);
    EXPECT_EQ(misc().sub_reset_busreq, 3);
    EXPECT_EQ(misc().wram_2m_bits, 3);
    EXPECT_LT(gfx.map_off, MCD_WRAM_SIZE);
    EXPECT_LT(gfx.trace_off, MCD_WRAM_SIZE);
    // An operation from such a state stays inside word RAM.
    std::vector<uint8_t> wave(Lumo_mcd->pcm_ram, Lumo_mcd->pcm_ram + MCD_PCM_RAM_SIZE);
    regs()[0x58] = 0x80;
    regs()[0x62] = regs()[0x63] = regs()[0x64] = regs()[0x65] = 0xFF;
    gfx_update(1);
    // PCM RAM was copied before the operation; any difference would mean the graphics code wrote
    // outside word RAM.
    EXPECT_EQ(std::memcmp(wave.data(), Lumo_mcd->pcm_ram, MCD_PCM_RAM_SIZE), 0);
}

class McdRoundTripTest : public McdTest {
protected:
    // The sub CPU playing its PCM tone for three frames.
    void SetUp() override
    {
        McdTest::SetUp();
        std::vector<uint16_t> prog = load_words(MCD_PCM_TONE);
        ASSERT_FALSE(prog.empty());
        put_prg(0, prog);
        main_at(0);
        release_sub();
        // Gets the tone going before a test saves, so the state holds a chip in the middle of
        // playing.
        run(3);
    }
    // A frame as the loop runs it, with the PCM chip's output taken at the end.
    static std::vector<int32_t> frame(void)
    {
        lmcd_prepare_frame();
        for (int line = 0; line < 262; line++) lmcd_run_cpus(488);
        lmcd_sync_s68k(Lumo.m68k_target);
        // A frame is 262 * 488 = 127,856 main cycles, about 208,357 sub cycles, and at 384 cycles
        // a sample that makes about 542.6 samples. Taking 544 covers a frame.
        std::vector<int32_t> out(2 * 544, 0);
        lmcd_pcm_update(out.data(), 544, 1);
        return out;
    }
    struct Run {
        std::vector<int32_t> sound;
        std::vector<uint8_t> memories;
    };
    static Run run(int frames)
    {
        Run r;
        for (int i = 0; i < frames; i++) {
            std::vector<int32_t> s = frame();
            r.sound.insert(r.sound.end(), s.begin(), s.end());
        }
        const uint8_t *b = reinterpret_cast<const uint8_t *>(Lumo_mcd->prg_ram);
        // Takes everything the structure holds from prg_ram up to m as one block, so it depends on
        // the order of the members; m itself is not compared.
        r.memories.assign(b, reinterpret_cast<const uint8_t *>(&Lumo_mcd->m));
        return r;
    }
};

TEST_F(McdRoundTripTest, SaveLoadAndMoreFramesMatchAnUninterruptedRun)
{
    Chunks saved = save_all();
    uint8_t main_cpu[CPU_RECORD_SIZE];
    // The Mega CD's chunks do not hold the main CPU, so it is packed separately. Without it the
    // second run would start with the main CPU 30 frames further on.
    SekPackCpu(main_cpu, 0);
    Run first = run(30);

    SekUnpackCpu(main_cpu, 0);
    load_all(saved);
    Run second = run(30);
    EXPECT_TRUE(first.sound == second.sound);
    EXPECT_TRUE(first.memories == second.memories);
    int32_t loudest = 0;
    for (int32_t v : first.sound) loudest = v > loudest ? v : loudest;
    // Two silent runs would match as well; the peak shows that there was sound to compare.
    EXPECT_EQ(loudest, 510);  // the tone plays through
}

TEST_F(McdRoundTripTest, TheWholeMachinesStateResumesTheSubProgramAsAnUninterruptedRun)
{
    const std::vector<uint8_t> saved = state_stream_save();
    // Long enough for a small difference in timing to grow into one that shows in the sound or the
    // memories.
    Run first = run(300);
    const std::vector<uint8_t> after_first = state_stream_save();

    ASSERT_TRUE(state_stream_load(saved));
    Run second = run(300);
    EXPECT_TRUE(first.sound == second.sound);
    EXPECT_TRUE(first.memories == second.memories);
    EXPECT_TRUE(state_stream_save() == after_first);  // every chunk, both CPUs included
}

}  // namespace
