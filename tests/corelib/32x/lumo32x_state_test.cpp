// The 32X save-state chunks: ids, names and lengths, the record's saved layout, short and
// long chunks, loaded fields held to their ranges and the fix-ups after a load.
#include "lumo32x_fixture.h"

#include "lumo_bytes.h"

namespace {

// Checks the 32X save-state chunks from both sides. On the way out, a test sets the machine's
// globals, saves a chunk by its id and compares the bytes. On the way in, it builds the bytes by
// hand, passes them to q32x_chunk_load and reads the globals back. A chunk load only stores data,
// so the last three tests also call the fix-ups that bring events, clocks and memory maps into
// line with it. Each test begins with the fixture set up and start_held done.
class State : public Lumo32xTest {
protected:
    void SetUp() override
    {
        Lumo32xTest::SetUp();
        start_held();
    }
    std::vector<uint8_t> save(int id)
    {
        // The buffer starts as 0xEE, so a byte that the save leaves unwritten fails the tests that
        // expect zero there.
        std::vector<uint8_t> out(q32x_chunk_size(id), 0xEE);
        EXPECT_EQ(q32x_chunk_save(id, out.data()), out.size());
        return out;
    }
};

struct ChunkCase {
    int id;
    const char *name;
    uint32_t size;
};

// Ids run from 26 to 39 without a gap, and the sizes are in bytes.
const ChunkCase chunk_cases[] = {
    {26, "MSH2", 160},        {27, "MSH2 data", 4096}, {28, "MSH2 peri", 512},       {29, "SSH2", 160},
    {30, "SSH2 data", 4096},  {31, "SSH2 peri", 512},  {32, "32X system regs", 192}, {33, "M68K BIOS", 256},
    {34, "MSH2 BIOS", 2048},  {35, "SSH2 BIOS", 1024}, {36, "SDRAM", 262144},        {37, "DRAM", 262144},
    {38, "32X palette", 512}, {39, "32X events", 64},
};

TEST_F(State, ChunkNamesAndLengths)
{
    for (const ChunkCase &c : chunk_cases) {
        EXPECT_STREQ(q32x_chunk_name(c.id), c.name) << c.id;
        EXPECT_EQ(q32x_chunk_size(c.id), c.size) << c.id;
    }
    // 25 and 40 are the neighbours just outside the range; they have length 0, and an unknown id
    // has a null name.
    EXPECT_EQ(q32x_chunk_size(25), 0u);
    EXPECT_EQ(q32x_chunk_size(40), 0u);
    EXPECT_EQ(q32x_chunk_name(40), nullptr);
}

TEST_F(State, SystemRecordIsSavedAtItsOffsets)
{
    // With the record zeroed first, every byte of the chunk that the table below does not list
    // must be 0.
    std::memset(&Lumo32x, 0, sizeof Lumo32x);
    Lumo32x.regs[0] = 0x0183;
    Lumo32x.regs[20] = 0xBEEF;
    Lumo32x.vdp_regs[5] = 0xA001;
    Lumo32x.sh2_regs[2] = 0x0042;
    Lumo32x.fb_swap_pending = 1;
    Lumo32x.pal_dirty = 1;
    Lumo32x.emu_flags = 0x81;
    Lumo32x.irq_mask[1] = 0x0F;
    Lumo32x.irq_pending[0] = 0x40;
    Lumo32x.irq_held[1] = 0x20;
    Lumo32x.dreq_fifo[0] = 0x1234;
    Lumo32x.dreq_fifo_count = 5;
    Lumo32x.fbcr_read_count = 0x0708;
    Lumo32x.wdt_remainder[1] = 0x0A0B;
    Lumo32x.pwm_irq_count = 3;
    Lumo32x.pwm_fifo_level[1] = 2;
    Lumo32x.pwm_cycle_pos = 0x11223344;
    Lumo32x.hint_fraction = 8;
    Lumo32x.rendered_lines = 224;
    const std::vector<uint8_t> b = save(32);
    // Offset and byte pairs, low byte first: regs[0] = 0x0183 gives 0x83 at 0x00 and 0x01 at 0x01,
    // and regs[20] sits at 20 * 2 = 0x28.
    const std::vector<std::pair<uint32_t, uint8_t>> want = {
        {0x00, 0x83}, {0x01, 0x01}, {0x28, 0xEF}, {0x29, 0xBE}, {0x4A, 0x01}, {0x4B, 0xA0}, {0x64, 0x42},
        {0x66, 1},    {0x67, 1},    {0x68, 0x81}, {0x6D, 0x0F}, {0x6E, 0x40}, {0x72, 0x20}, {0x74, 0x34},
        {0x75, 0x12}, {0x94, 5},    {0x98, 0x08}, {0x99, 0x07}, {0x9C, 0x0B}, {0x9D, 0x0A}, {0x9E, 3},
        {0xA2, 2},    {0xA4, 0x44}, {0xA5, 0x33}, {0xA6, 0x22}, {0xA7, 0x11}, {0xA8, 8},    {0xAC, 224},
    };
    std::vector<uint8_t> expected(192, 0);
    for (const auto &w : want) expected[w.first] = w.second;
    for (uint32_t i = 0; i < 192; i++) EXPECT_EQ(b[i], expected[i]) << "offset " << std::hex << i;
}

TEST_F(State, CpuChunkHoldsTheRegisterBlockAndZeros)
{
    sh2s[1].r[3] = 0x33333333;
    sh2s[1].vbr = 0x06000500;
    sh2s[1].int_irq_level = 9;
    sh2s[1].m68k_time = 0x12345;
    const std::vector<uint8_t> b = save(29);
    EXPECT_EQ(get32(&b[12]), 0x33333333u);
    EXPECT_EQ(get32(&b[84]), 0x06000500u);
    EXPECT_EQ(get32(&b[96]), 9u);
    EXPECT_EQ(get32(&b[104]), 0x12345u);
    // The registers and the clock end at byte 108; the rest of the 160 must be written as zeros,
    // not left at the 0xEE fill.
    for (uint32_t i = 108; i < 160; i++) ASSERT_EQ(b[i], 0) << i;
}

TEST_F(State, ShortChunkKeepsTheRestLongOneIsRefused)
{
    Lumo32x.regs[0] = P32X_ADEN;
    Lumo32x.regs[1] = 0;
    Lumo32x.regs[2] = 3;
    // Two little-endian words, 3 and 2, for regs[0] and regs[1]; regs[2] lies past the four bytes
    // and must keep its 3.
    const uint8_t four[4] = {0x03, 0x00, 0x02, 0x00};
    ASSERT_EQ(q32x_chunk_check(32, 4), 1);
    q32x_chunk_load(32, four, 4);
    EXPECT_EQ(Lumo32x.regs[0], 3u);
    EXPECT_EQ(Lumo32x.regs[1], 2u);
    EXPECT_EQ(Lumo32x.regs[2], 3u);
    EXPECT_EQ(logged("unexpected len 4, wanted 192 (32X system regs)"), 1);

    // One byte too many is enough for a refusal, while the short chunk above is accepted; both are
    // logged.
    EXPECT_EQ(q32x_chunk_check(38, 513), 0);
    EXPECT_EQ(logged("unexpected len 513, wanted 512 (32X palette)"), 1);
}

TEST_F(State, IndexFieldsAreHeldToTheirRanges)
{
    // Starting from the machine's own saved record means that only the fields patched below differ
    // on loading.
    std::vector<uint8_t> b = save(32);
    put32(&b[0x94], 100);
    b[0x70] = 0xFF;  // the words of the block being filled
    put16(&b[0xA0], 7);
    put16(&b[0xA2], 0xFFFF);
    put32(&b[0xA8], 0xDEAD);  // the rest loads raw
    q32x_chunk_load(32, b.data(), (uint32_t)b.size());
    EXPECT_EQ(Lumo32x.dreq_fifo_count, 9u);  // eight words and a write that waits
    EXPECT_EQ(Lumo32x.dreq_block_words, 3u);
    EXPECT_EQ(Lumo32x.pwm_fifo_level[0], 3u);
    EXPECT_EQ(Lumo32x.pwm_fifo_level[1], 3u);
    EXPECT_EQ(Lumo32x.hint_fraction, 0xDEADu);
}

TEST_F(State, ChunkWhileOffStartsThe32x)
{
    // Clearing the adapter control register turns the 32X off, so the palette chunk has to start
    // it before its data has anywhere to go.
    m68k_write16(0xA15100, 0);
    ASSERT_FALSE(LumoIn.hardware & HW_32X);
    std::vector<uint8_t> pal(512, 0);
    pal[0] = 0x34;
    pal[1] = 0x12;
    ASSERT_EQ(q32x_chunk_check(38, 512), 1);
    q32x_chunk_load(38, pal.data(), 512);
    EXPECT_TRUE(LumoIn.hardware & HW_32X);
    EXPECT_EQ(Lumo32xMem->pal[0], 0x1234u);
    EXPECT_EQ(logged("32X startup"), 2);
}

TEST_F(State, PastEventTimesFireAtTheFixUp)
{
    Lumo32x.regs[0] |= P32X_RES;
    Lumo32x.irq_mask[0] = P32X_INT_H;
    const uint32_t aim = Lumo.m68k_target;
    std::vector<uint8_t> ev(64, 0);
    // A time 100 or 101 cycles before the aim, so already past; the | 1 keeps it from ever being
    // 0.
    put32(&ev[4 * P32X_EVENT_HINT], (aim - 101) | 1);
    q32x_chunk_load(39, ev.data(), 64);
    EXPECT_EQ(event_time_next, 0u);  // not restored by the chunk
    Lumo32xStateLoaded(0);
    EXPECT_TRUE(Lumo32x.irq_pending[0] & P32X_PEND_H);
    // The signed difference stays right when the 32-bit clock wraps. The event has fired and been
    // set again for a time after the aim.
    EXPECT_GT((int32_t)(q32x_event_times[P32X_EVENT_HINT] - aim), 0);
    EXPECT_EQ(event_time_next, q32x_event_times[P32X_EVENT_HINT]);
}

// One SH-2's clock against the aim after a load: kept within 500 cycles ahead and a frame
// behind, else both start again at the aim (from a clock far behind, the next frame would
// run the SH-2s for minutes of 68000 time).
TEST_F(State, ClocksFarFromTheAimStartAgainAtIt)
{
    struct ClockCase {
        int cpu;
        int32_t offset;  // from the aim
        bool restarted;
    };
    // A frame of 313 lines at 488 cycles, 152,744 in all. The offsets kept run from -152,744 to
    // 499, and the cases sit on both sides of each limit.
    const int32_t frame = 313 * 488;
    const ClockCase cases[] = {
        {0, 499, false},       {1, 500, true},         {0, 100000, true},    {1, -frame, false},
        {0, -frame - 1, true}, {1, -1549579172, true}, {0, INT32_MIN, true}, {1, 0, false},
    };
    for (const ClockCase &c : cases) {
        const uint32_t aim = Lumo.m68k_target;
        // Both clocks start at the aim, so the other CPU must read the aim whether or not the pair
        // is restarted.
        sh2s[0].m68k_time = sh2s[1].m68k_time = aim;
        sh2s[c.cpu].m68k_time = aim + (uint32_t)c.offset;
        Lumo32xStateLoaded(0);
        EXPECT_EQ(sh2s[c.cpu].m68k_time, c.restarted ? aim : aim + (uint32_t)c.offset) << c.cpu << " " << c.offset;
        EXPECT_EQ(sh2s[1 - c.cpu].m68k_time, aim) << c.cpu << " " << c.offset;
    }
}

TEST_F(State, MemFixUpPointsTheCpusAtTheHiddenBuffer)
{
    // With FS set, the 68000's window at 0x840000 must show dram[0]. The fix-up has to set this up
    // because the test changes the register field directly, without a register write.
    Lumo32x.vdp_regs[5] |= P32X_FB_FS;
    Lumo32xMem->dram[0][0] = 0x0D0D;
    sh2s[0].state_flags = SH2_STATE_CPOLL;
    sh2s[0].poll_count = 7;
    Lumo32xMemStateLoaded();
    EXPECT_EQ(m68k_read16(0x840000), 0x0D0Du);
    // Polling state from before the load is dropped, and the palette is marked for conversion
    // again.
    EXPECT_EQ(sh2s[0].state_flags, 0u);
    EXPECT_EQ(sh2s[0].poll_count, 0u);
    EXPECT_EQ(Lumo32x.pal_dirty, 1);
}

}  // namespace
