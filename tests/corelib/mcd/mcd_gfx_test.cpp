// The graphics ASIC on small maps: each drawn dot checked against the dot of the stamp the
// trace reaches, turned as its orientation says, under the priority mode.
#include "mcd_fixture.h"

#include <cstring>

#include "test_cases.h"

namespace {

// Byte offsets that keep the areas apart: stamps 4 and 8 end below 0x8000 even at 32 dots, the
// image lies at 0x8000, the trace at 0x10000. The map has the whole upper half, which the largest
// one fills: 256 x 256 entries of 2 bytes are 0x20000 bytes.
enum : uint32_t {
    MAP_AT = 0x20000,  // bytes of word RAM (2M)
    IMAGE_AT = 0x8000,
    TRACE_AT = 0x10000,
    VCELLS = 2,  // image cells per column
};

uint8_t *wram(void) { return reinterpret_cast<uint8_t *>(Lumo_mcd->word_ram2M); }

// Nibble q is the high half of byte q / 2 when q is even, the low half when odd. Word RAM is kept
// as host words, so the byte index is flipped with ^ 1: nibble 5 is the low half of byte 2, found
// at index 3.
uint32_t get_nibble(uint32_t q)
{
    uint8_t b = wram()[(q >> 1) ^ 1];
    return (q & 1) ? b & 0xF : b >> 4;
}

void put_nibble(uint32_t q, uint32_t v)
{
    uint8_t &b = wram()[(q >> 1) ^ 1];
    b = (q & 1) ? (uint8_t)((b & 0xF0) | v) : (uint8_t)((b & 0x0F) | v << 4);
}

// The byte address must be even. A whole word is stored in host order and needs no flip, unlike
// the nibble accesses.
void put_word(uint32_t at, uint16_t v) { Lumo_mcd->word_ram2M[at / 2] = v; }

// A stamp's dots lie in 8 x 8 cells of 64 nibbles, stored column by column.
uint32_t stamp_dot_address(uint32_t stamp, uint32_t size, uint32_t sx, uint32_t sy)
{
    // A column holds size / 8 cells, so the cell number depends on the stamp size. In a 16-dot
    // stamp, dot (9, 10) is in cell 1 * 2 + 1 = 3, at nibble 3 * 64 + 1 + 16 = 209.
    uint32_t cell = (sx >> 3) * (size / 8) + (sy >> 3);
    // Stamp numbers count units of 256 nibbles, one 16-dot stamp. A 32-dot stamp takes four units,
    // so its number has to be a multiple of 4.
    return (stamp << 8) + cell * 64 + (sx & 7) + 8 * (sy & 7);
}

// Gives 1 to 15 and never 0, so a 0 from map_dot can only mean no stamp or a position off the map.
// The different steps in x and y make a wrong turn or flip show.
uint32_t pattern(uint32_t stamp, uint32_t sx, uint32_t sy) { return (sx * 3 + sy * 5 + stamp) % 15 + 1; }

// The image dot of a line: 8 dots a cell row, lines down the cells of a column.
uint32_t image_address(uint32_t line, uint32_t i) { return IMAGE_AT * 2 + line * 8 + (i >> 3) * VCELLS * 64 + (i & 7); }

struct GfxCase {
    const char *name;
    bool big_stamps;  // 32 x 32
    bool big_map;     // 4096 x 4096
    bool repeat;
    int pm;
    int orientation;
    int32_t x0, y0;   // dots
    int32_t dx, dy;   // 5.11
    // The second stamp goes one place to the right of this one, wrapping to column 0 at the map's
    // edge.
    uint32_t mx, my;  // where in the map the stamps go (in stamps)
};
VANTREL_PRINT_CASE_BY_NAME(GfxCase)

class McdGfxTest : public McdTest, public ::testing::WithParamInterface<GfxCase> {
protected:
    // Five cell columns wide, and 12 lines fit in the 16 that VCELLS gives a column. More than 16
    // lines would run into the next column.
    static constexpr uint32_t W = 40, H = 12;

    // Set by place() from the case. put_map, map_entry and map_dot all index with them, so place()
    // has to come first.
    uint32_t stamp_size = 16, map_stamps = 16;

    void place(const GfxCase &c)
    {
        stamp_size = c.big_stamps ? 32 : 16;
        map_stamps = (c.big_map ? 4096u : 256u) / stamp_size;
        // Stamps 4 and 8 (multiples of 4 for 32-dot stamps), side by side in the map.
        for (uint32_t s : {4u, 8u})
            for (uint32_t sy = 0; sy < stamp_size; sy++)
                for (uint32_t sx = 0; sx < stamp_size; sx++)
                    put_nibble(stamp_dot_address(s, stamp_size, sx, sy), pattern(s, sx, sy));
        // The orientation takes the top three bits of a map entry and the stamp number the low
        // ones: orientation 5 with stamp 4 is 0xA004.
        put_map(c.mx, c.my, (uint16_t)(c.orientation << 13 | 4));
        put_map((c.mx + 1) % map_stamps, c.my, (uint16_t)(c.orientation << 13 | 8));
        for (uint32_t line = 0; line < H; line++) {
            uint32_t t = TRACE_AT + line * 8;
            // Trace positions have three fraction bits, the steps eleven. A start of -6 dots is
            // stored as 0xFFD0, which is 8,186 dots unsigned: still outside a 256 map, and the
            // same place once a repeating map wraps it.
            put_word(t, (uint16_t)(c.x0 * 8));
            put_word(t + 2, (uint16_t)((c.y0 + (int32_t)line) * 8));
            put_word(t + 4, (uint16_t)c.dx);
            put_word(t + 6, (uint16_t)c.dy);
        }
        // The old image: a pattern with zeros in it.
        for (uint32_t line = 0; line < H; line++)
            for (uint32_t i = 0; i < W; i++)
                put_nibble(image_address(line, i), (line + i) % 3 == 0 ? 0 : (line * 7 + i) % 16);
    }

    // Entries go row by row, two bytes each. In the 256-stamp-wide map, (254, 250) is at 0x20000 +
    // 2 * 64254 = 0x3F5FC.
    void put_map(uint32_t mx, uint32_t my, uint16_t entry) { put_word(MAP_AT + 2 * (my * map_stamps + mx), entry); }

    uint32_t map_entry(uint32_t mx, uint32_t my)
    {
        return Lumo_mcd->word_ram2M[(MAP_AT + 2 * (my * map_stamps + mx)) / 2];
    }

    // The dot the map shows at a position in dots, by geometry.
    uint32_t map_dot(const GfxCase &c, int64_t X, int64_t Y)
    {
        int64_t size = (int64_t)map_stamps * stamp_size;
        // The remainder of a negative number is negative in C++, so the size is added before a
        // second remainder: -5 in a 256 map becomes 251.
        if (c.repeat) {
            X = ((X % size) + size) % size;
            Y = ((Y % size) + size) % size;
        } else if (X < 0 || Y < 0 || X >= size || Y >= size) {
            return 0;
        }
        uint32_t entry = map_entry((uint32_t)X / stamp_size, (uint32_t)Y / stamp_size);
        // With 32-dot stamps the low two bits of the number do not count. Stamp 0 is blank
        // whatever nibbles lie at its address.
        uint32_t stamp = entry & (c.big_stamps ? 0x7FCu : 0x7FFu);
        if (!stamp) return 0;
        // The steps go from map dot to stamp dot and must keep this order, since a flip and a
        // quarter turn do not commute. Orientation 7 on a 16-dot stamp takes (1, 0) to (14, 0),
        // then (1, 15), then (0, 1).
        uint32_t o = entry >> 13, last = stamp_size - 1;
        uint32_t x = (uint32_t)X % stamp_size, y = (uint32_t)Y % stamp_size;
        if (o & 4)  // horizontal flip
            x = last - x;
        if (o & 2)  // half turn
            x = last - x, y = last - y;
        uint32_t sx = x, sy = y;
        if (o & 1)  // quarter turn
            sx = last - y, sy = x;
        // Computed from the pattern and not read from word RAM, so a wrong cell layout in the
        // drawing shows too. It holds only for the stamps place() has filled.
        return pattern(stamp, sx, sy);
    }

    void start_op(const GfxCase &c)
    {
        // RET without the 1M bit keeps word RAM in 2M, where the areas were laid out; the priority
        // mode goes in bits 3 and 4.
        s68k_write8(0xFF8003, (uint8_t)(MCD_MODE_RET | c.pm << 3));
        s68k_write16(0xFF8058, (uint16_t)((c.repeat ? 1 : 0) | (c.big_stamps ? 2 : 0) | (c.big_map ? 4 : 0)));
        s68k_write16(0xFF805A, MAP_AT / 4);
        s68k_write16(0xFF805C, VCELLS - 1);
        s68k_write16(0xFF805E, IMAGE_AT * 2 / 8);
        s68k_write16(0xFF8060, 0);
        s68k_write16(0xFF8062, W);
        s68k_write16(0xFF8064, H);
        // This write starts the operation, so it comes after all the others. The register counts
        // units of 4 bytes: 0x4000 stands for 0x10000.
        s68k_write16(0xFF8066, TRACE_AT / 4);
    }
};

TEST_P(McdGfxTest, DrawsTheDotsTheTraceReaches)
{
    const GfxCase &c = GetParam();
    place(c);
    // The old dots are saved before the start because the drawing overwrites them, and priority
    // modes 1 to 3 are judged against them.
    std::vector<uint32_t> old(W * H);
    for (uint32_t line = 0; line < H; line++)
        for (uint32_t i = 0; i < W; i++) old[line * W + i] = get_nibble(image_address(line, i));
    // The end is timed from the sub CPU's present, so this is set before the start. 40 x 12 dots
    // at 5 cycles are 2,400, hence the run to 3401.
    sub_at(1000);
    start_op(c);
    lmcd_run_events(1000 + W * H * 5 + 1);
    EXPECT_EQ(regs()[0x58] & 0x80, 0);
    uint32_t wrong = 0;
    for (uint32_t line = 0; line < H; line++) {
        for (uint32_t i = 0; i < W; i++) {
            // Positions are carried with 11 fraction bits in 64 bits, and the shift below rounds
            // down, also for negatives. From x 60 with step -0x900, dot 1 is at 58.875 and shows
            // map dot 58.
            int64_t x = (int64_t)c.x0 * 2048 + (int64_t)i * c.dx;
            int64_t y = (int64_t)(c.y0 + (int32_t)line) * 2048 + (int64_t)i * c.dy;
            uint32_t now = map_dot(c, x >> 11, y >> 11), was = old[line * W + i];
            // Mode 0 writes every dot, zeros included. With an old 7 and a new 0 it leaves 0,
            // while modes 1 and 2 leave 7; mode 3 leaves the old dot whatever the new one is.
            uint32_t expect = now;
            if (c.pm == 1) expect = was ? was : now;
            else if (c.pm == 2) expect = now ? now : was;
            else if (c.pm == 3) expect = was;
            uint32_t got = get_nibble(image_address(line, i));
            // Every mismatch is counted but only the first five are printed.
            if (got != expect && wrong++ < 5)
                ADD_FAILURE() << "line " << line << " dot " << i << ": " << got << ", not " << expect;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// The map and stamps at (mx, my); a trace of one dot a step to the right unless given.
INSTANTIATE_TEST_SUITE_P(
    Maps, McdGfxTest,
    ::testing::Values(GfxCase{"s16_o0", false, false, false, 0, 0, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s16_o1", false, false, false, 0, 1, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s16_o2", false, false, false, 0, 2, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s16_o3", false, false, false, 0, 3, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s16_o4", false, false, false, 0, 4, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s16_o5", false, false, false, 0, 5, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s16_o6", false, false, false, 0, 6, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s16_o7", false, false, false, 0, 7, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s32_o0", true, false, false, 0, 0, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s32_o1", true, false, false, 0, 1, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s32_o2", true, false, false, 0, 2, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s32_o3", true, false, false, 0, 3, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s32_o4", true, false, false, 0, 4, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s32_o5", true, false, false, 0, 5, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s32_o6", true, false, false, 0, 6, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"s32_o7", true, false, false, 0, 7, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"pm1", false, false, false, 1, 0, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"pm2", false, false, false, 2, 3, 0, 0, 0x800, 0, 0, 0},
                      GfxCase{"pm3", false, false, false, 3, 5, 0, 0, 0x800, 0, 0, 0},
                      // Past the right edge of a 256 map: dot 0 (pm 0 writes it, pm 2 keeps).
                      GfxCase{"outside_pm0", false, false, false, 0, 0, 230, 3, 0x800, 0, 14, 0},
                      GfxCase{"outside_pm2", false, false, false, 2, 0, 230, 3, 0x800, 0, 14, 0},
                      GfxCase{"outside_above", false, false, false, 0, 2, 4, -6, 0x800, 0, 0, 0},
                      GfxCase{"repeat_wraps", false, false, true, 0, 6, 230, 3, 0x800, 0, 15, 0},
                      GfxCase{"repeat_wraps_up", true, false, true, 0, 1, 20, -5, 0x800, 0, 0, 7},
                      GfxCase{"map4096_s16", false, true, false, 0, 4, 4070, 4000, 0x800, 0, 254, 250},
                      GfxCase{"map4096_s32_repeat", true, true, true, 0, 7, 4080, 3990, 0x800, 0, 127, 124},
                      GfxCase{"scaled_and_turned", false, false, false, 0, 0, 2, 1, 0x2C0, 0x190, 0, 0},
                      GfxCase{"stepping_back", true, false, false, 2, 2, 60, 30, -0x900, -0x100, 1, 0},
                      // Steps of more than half a dot in y: each dot is fetched.
                      GfxCase{"steep", false, false, false, 0, 0, 3, 0, 0x100, 0x500, 0, 0}),
    case_name<GfxCase>);

class McdGfxRunTest : public McdTest {
protected:
    void SetUp() override
    {
        McdTest::SetUp();
        // Turns level 1 on, so that the end of an operation shows as bit 1 (value 2) in
        // sub_irq_pending.
        regs()[0x33] = 1 << 1;
        sub_at(1000);
    }
    // Hides the fixture's start(bios) in this class; McdTest::SetUp still calls its own. The sizes
    // are written before the trace register because that write begins the operation.
    static void start(uint32_t w, uint32_t h)
    {
        s68k_write16(0xFF8062, (uint16_t)w);
        s68k_write16(0xFF8064, (uint16_t)h);
        s68k_write16(0xFF8066, TRACE_AT / 4);
    }
};

TEST_F(McdGfxRunTest, LongOperationsRunInStepsAndInterruptAtTheEnd)
{
    start(200, 50);  // 50,000 cycles: steps of 20 lines
    EXPECT_EQ(gfx.lines_per_step, 20u);
    // A line is 200 * 5 = 1,000 cycles, so 20 lines from cycle 1000 end at 21000, and the event is
    // one past that.
    EXPECT_EQ(lmcd_event_times[MCD_EV_GFX], 21001u);
    const struct {
        uint32_t at;
        uint32_t left;
        bool busy;
    } steps[] = {{21001, 30, true}, {41001, 10, true}, {61001, 0, false}};
    for (const auto &s : steps) {
        // Checked before the events run, so each step must have booked the next. The last one
        // comes a full 20,000 cycles later although only 10 lines are left.
        EXPECT_EQ(lmcd_event_times[MCD_EV_GFX], s.at);
        lmcd_run_events(s.at);
        EXPECT_EQ(s68k_read16(0xFF8064), s.left) << s.at;
        EXPECT_EQ((regs()[0x58] & 0x80) != 0, s.busy) << s.at;
        EXPECT_EQ(misc().sub_irq_pending, s.busy ? 0 : 2) << s.at;
    }
    // The trace pointer moves 8 bytes, one vector, for each line drawn.
    EXPECT_EQ(gfx.trace_off, TRACE_AT + 50u * 8);
    EXPECT_EQ(lmcd_event_times[MCD_EV_GFX], 0u);
}

TEST_F(McdGfxRunTest, WidthZeroEndsAtOnce)
{
    start(0, 30);
    // No dots cost no cycles, so the event is due one past the present; the 30 lines are still
    // counted down to 0.
    EXPECT_EQ(lmcd_event_times[MCD_EV_GFX], 1001u);
    lmcd_run_events(1001);
    EXPECT_EQ(regs()[0x58] & 0x80, 0);
    EXPECT_EQ(misc().sub_irq_pending, 2);
    EXPECT_EQ(s68k_read16(0xFF8064), 0);
}

TEST_F(McdGfxRunTest, RenderingSwitchedOffStillCountsDownAndInterrupts)
{
    LumoIn.option_word &= ~OPT_CD_GFX;
    // A uniform fill lets the loop at the end find a changed word anywhere in word RAM, not just
    // in the image.
    std::memset(Lumo_mcd->word_ram2M, 0x11, sizeof Lumo_mcd->word_ram2M);
    s68k_write16(0xFF805E, IMAGE_AT * 2 / 8);
    start(100, 8);
    lmcd_run_events(1000 + 100 * 8 * 5 + 1);
    EXPECT_EQ(misc().sub_irq_pending, 2);
    EXPECT_EQ(s68k_read16(0xFF8064), 0);
    EXPECT_EQ(gfx.trace_off, (uint32_t)TRACE_AT);  // not advanced
    for (uint32_t i = 0; i < sizeof Lumo_mcd->word_ram2M / 2; i++) ASSERT_EQ(Lumo_mcd->word_ram2M[i], 0x1111) << i;
}

TEST_F(McdGfxRunTest, LargestRegisterValuesStayInsideWordRam)
{
    // Every trace vector and map word all ones; every register at its largest.
    std::memset(Lumo_mcd->word_ram_area, 0xFF, sizeof Lumo_mcd->word_ram_area);
    // The copy runs from wave RAM to the end of backup RAM and relies on their order in the block:
    // 0x10000 bytes of wave RAM, 0x200 of registers, then backup RAM.
    std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(Lumo_mcd->pcm_ram),
                                reinterpret_cast<uint8_t *>(Lumo_mcd->bram) + MCD_BRAM_SIZE);
    for (int rep = 0; rep < 2; rep++) {
        s68k_write16(0xFF8058, 7);
        s68k_write16(0xFF805A, 0xFFFF);
        s68k_write16(0xFF805C, 0xFFFF);
        s68k_write16(0xFF805E, 0xFFFF);
        s68k_write16(0xFF8060, 0xFFFF);
        s68k_write16(0xFF8062, 0xFFFF);
        s68k_write16(0xFF8064, 0xFFFF);
        s68k_write16(0xFF8066, 0xFFFF);
        // The write keeps 9 bits of the width and 8 of the line count, so at most 511 x 255 dots
        // can be asked for this way.
        EXPECT_EQ(s68k_read16(0xFF8062), 0x1FF);
        EXPECT_EQ(s68k_read16(0xFF8064), 0xFF);
        // Jumps from event to event. 400 is more than the 255 lines, enough even at one line a
        // step, and it ends the loop if the busy bit never clears.
        for (int i = 0; i < 400 && (regs()[0x58] & 0x80); i++) lmcd_run_events(lmcd_event_times[MCD_EV_GFX]);
        EXPECT_EQ(regs()[0x58] & 0x80, 0);
        s68k_write16(0xFF8058, 6);  // and without repeat
    }
    // A loaded state may hold any register bytes: a 16-bit line count and width.
    s68k_write16(0xFF8066, 0xFFFF);
    // Stored straight into the register bytes, past the masks that s68k_write16 applies.
    regs()[0x62] = 0xFF, regs()[0x63] = 0xFF;
    regs()[0x64] = 0xFF, regs()[0x65] = 0xFF;
    // As many lines a step as the count just stored, so the single gfx_update call below has to
    // finish the operation.
    gfx.lines_per_step = 0xFFFF;
    lmcd_event_times[MCD_EV_GFX] = 0;
    gfx_update(5000);
    EXPECT_EQ(regs()[0x58] & 0x80, 0);
    std::vector<uint8_t> after(reinterpret_cast<uint8_t *>(Lumo_mcd->pcm_ram),
                               reinterpret_cast<uint8_t *>(Lumo_mcd->bram) + MCD_BRAM_SIZE);
    EXPECT_EQ(after.size(), before.size());
    // The registers between them change; wave RAM and backup RAM must not.
    EXPECT_EQ(std::memcmp(after.data(), before.data(), 0x10000), 0);
    EXPECT_EQ(std::memcmp(after.data() + 0x10200, before.data() + 0x10200, MCD_BRAM_SIZE), 0);
}

}  // namespace
