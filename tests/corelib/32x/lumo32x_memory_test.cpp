// Both CPUs' 32X maps: the frame buffer and its overwrite image, VDP registers and fill,
// the palette and FM, the system registers from either side, the DREQ FIFO, the ROM bank
// window, the poll FIFO and the DMA's bulk copy.
#include "lumo32x_fixture.h"

#include "carthw.h"
#include "carthw_mappers.h"
#include "cz80.h"
#include "fm68k.h"
#include "platform_log_capture.h"

namespace lumo32x_memory_test {

namespace {

class Memory : public Lumo32xTest {
protected:
    void SetUp() override
    {
        Lumo32xTest::SetUp();
        make_32x_image(0x100000);
        start();
        hold_sh2s();  // register accesses only move the SH-2 clocks
    }
    static uint16_t *hidden(void) { return Lumo32xMem->dram[(Lumo32x.vdp_regs[5] & P32X_FB_FS) ^ 1]; }
};

struct FbCase {
    const char *name;
    int cpu;  // -1 the 68000
    uint32_t address;
    int width;
    uint32_t value;
    uint16_t want;  // the word at offset 0 after writing over 0xABCD
};

const FbCase fb_cases[] = {
    {"m68k_byte0_low", -1, 0x840001, 1, 0x00, 0xABCD},     {"m68k_byte0_ow", -1, 0x860000, 1, 0x00, 0xABCD},
    {"m68k_byte_ow", -1, 0x860000, 1, 0x12, 0x12CD},       {"m68k_word_ow", -1, 0x860000, 2, 0x1200, 0x12CD},
    {"m68k_word_low", -1, 0x840000, 2, 0x1200, 0x1200},    {"sh2_byte0", 0, 0x04000000, 1, 0x00, 0xABCD},
    {"sh2_word_ow", 0, 0x04020000, 2, 0x00FF, 0xABFF},     {"sh2_word_low", 1, 0x24000000, 2, 0x00FF, 0x00FF},
    {"sh2_long_ow", 0, 0x04020000, 4, 0x00120000, 0xAB12},
};

class FrameBuffer : public Memory, public ::testing::WithParamInterface<FbCase> {};

TEST_P(FrameBuffer, ZeroBytesOfTheOverwriteImageKeepTheOld)
{
    const FbCase &c = GetParam();
    hidden()[0] = 0xABCD;
    if (c.cpu < 0) {
        c.width == 1 ? m68k_write8(c.address, (uint8_t)c.value) : m68k_write16(c.address, (uint16_t)c.value);
    } else if (c.width == 1) {
        sh2_write8(c.cpu, c.address, c.value);
    } else if (c.width == 2) {
        sh2_write16(c.cpu, c.address, c.value);
    } else {
        sh2_write32(c.cpu, c.address, c.value);
    }
    EXPECT_EQ(hidden()[0], c.want);
}

INSTANTIATE_TEST_SUITE_P(Lumo32x, FrameBuffer, ::testing::ValuesIn(fb_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A store instruction run by the SH-2 leaves every buffer as its region's write handler
// does: the run loop makes plain-memory writes itself.
struct StoreCase {
    const char *name;
    uint32_t address;
    int width;
    uint32_t value;
    bool swapped;  // the frame buffers swapped first
};

const StoreCase store_cases[] = {
    {"sdram_byte_even", 0x06001000, 1, 0x5A, false},
    {"sdram_byte_odd", 0x06001001, 1, 0xA5, false},
    {"sdram_byte_zero", 0x26001003, 1, 0x00, false},
    {"sdram_word", 0x0603FFFE, 2, 0x1234, false},
    {"sdram_word_odd", 0x06001003, 2, 0x00FF, false},
    {"sdram_long", 0x26001004, 4, 0x89ABCDEF, false},
    {"sdram_long_split", 0x06001006, 4, 0x01020304, false},
    {"sdram_mirror", 0x06841000, 4, 0xCAFEF00D, false},
    {"fb_byte_even", 0x04000100, 1, 0x12, false},
    {"fb_byte_odd", 0x24000101, 1, 0x34, false},
    {"fb_byte_zero", 0x04000102, 1, 0x00, false},
    {"fb_byte_zero_ow", 0x04020103, 1, 0x00, false},
    {"fb_byte_ow", 0x24020104, 1, 0x56, false},
    {"fb_word", 0x04000106, 2, 0x0000, false},
    {"fb_word_ow", 0x04020108, 2, 0x00F0, false},
    {"fb_long", 0x2400010C, 4, 0x00FF0000, false},
    {"fb_long_split", 0x0400010E, 4, 0x11220033, false},
    {"fb_long_split_into_ow", 0x0401FFFE, 4, 0x00440055, false},
    {"fb_long_ow", 0x24020110, 4, 0x66007700, false},
    {"fb_long_end", 0x0401FFFC, 4, 0x8899AABB, false},
    {"fb_swapped_byte", 0x04000200, 1, 0x77, true},
    {"fb_swapped_long", 0x24000204, 4, 0x12345678, true},
    {"data_array_byte", 0xC0000FFF, 1, 0x00, false},
    {"data_array_word", 0xC0000802, 2, 0xBEEF, false},
    {"data_array_long", 0xC0000FFE, 4, 0xDEADBEEF, false},
    {"cs0_comm", 0x20004020, 2, 0x4321, false},
};

class Stores : public Memory, public ::testing::WithParamInterface<StoreCase> {
protected:
    struct Image {
        std::vector<uint16_t> sdram, dram;
        std::vector<uint8_t> data_array;
        uint16_t comm;
        bool operator==(const Image &o) const
        {
            return sdram == o.sdram && dram == o.dram && data_array == o.data_array && comm == o.comm;
        }
    };
    static Image image()
    {
        const uint16_t *dram = Lumo32xMem->dram[0];
        return {{Lumo32xMem->sdram, Lumo32xMem->sdram + 0x20000},
                {dram, dram + 2 * 0x10000},
                {sh2s[0].data_array, sh2s[0].data_array + 0x1000},
                Lumo32x.regs[0x20 / 2]};
    }
    static void restore(const Image &m)
    {
        std::copy(m.sdram.begin(), m.sdram.end(), Lumo32xMem->sdram);
        std::copy(m.dram.begin(), m.dram.end(), Lumo32xMem->dram[0]);
        std::copy(m.data_array.begin(), m.data_array.end(), sh2s[0].data_array);
        Lumo32x.regs[0x20 / 2] = m.comm;
    }
};

TEST_P(Stores, RunLoopStoresAsTheHandlers)
{
    const StoreCase &c = GetParam();
    if (c.swapped) Lumo32xSwapDRAM(Lumo32x.vdp_regs[5] & P32X_FB_FS);
    for (uint32_t i = 0; i < 0x20000; i++) Lumo32xMem->sdram[i] = (uint16_t)(i * 0x9E37 + 0x1357);
    for (uint32_t i = 0; i < 2 * 0x10000; i++) Lumo32xMem->dram[0][i] = (uint16_t)(i * 0x7F4B + 0xABCD);
    for (uint32_t i = 0; i < 0x1000; i++) sh2s[0].data_array[i] = (uint8_t)(i * 29 + 3);
    // MOV.B, MOV.W or MOV.L R2,@R1 at SDRAM 0x30000.
    const uint16_t op = c.width == 1 ? 0x2120 : c.width == 2 ? 0x2121 : 0x2122;
    Lumo32xMem->sdram[0x30000 / 2] = op;
    const Image before = image();

    if (c.width == 1) sh2_write8(0, c.address, c.value);
    else if (c.width == 2) sh2_write16(0, c.address, c.value);
    else sh2_write32(0, c.address, c.value);
    const Image by_handler = image();
    if (c.value) {
        ASSERT_FALSE(by_handler == before) << "the case writes nothing";
    }

    restore(before);
    Sh2Context *sh = &sh2s[0];
    sh->pc = 0x06030000;
    sh->r[1] = c.address;
    sh->r[2] = c.value | (c.width == 1 ? 0xFFFFFF00u : c.width == 2 ? 0xFFFF0000u : 0);
    sh->sr = 0xF0;
    sh->irq_check = 0;
    sh2_execute_interpreter(sh, 1);
    EXPECT_EQ(sh->pc, 0x06030002u);
    EXPECT_TRUE(image() == by_handler);
}

INSTANTIATE_TEST_SUITE_P(Lumo32x, Stores, ::testing::ValuesIn(store_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Memory, FillWrapsInItsRow)
{
    m68k_write16(0xA15184, 3);       // length: 4 words
    m68k_write16(0xA15186, 0x01FE);  // start
    m68k_write16(0xA15188, 0x7777);  // data: fill now
    for (uint32_t a : {0x1FEu, 0x1FFu, 0x100u, 0x101u}) EXPECT_EQ(hidden()[a], 0x7777u) << std::hex << a;
    EXPECT_EQ(hidden()[0x200], 0u);
    EXPECT_EQ(Lumo32x.vdp_regs[3], 0x0102u);
    // Length 0 writes one word.
    m68k_write16(0xA15184, 0);
    m68k_write16(0xA15186, 0x0500);
    m68k_write16(0xA15188, 0x1111);
    EXPECT_EQ(hidden()[0x500], 0x1111u);
    EXPECT_EQ(hidden()[0x501], 0u);
}

TEST_F(Memory, SlaveFillIsBusyUntilItsEvent)
{
    Lumo32x.regs[0] |= P32X_FM;
    sh2_write16(1, 0x20004104, 8);
    sh2_write16(1, 0x20004106, 0);
    sh2_write16(1, 0x20004108, 0x4242);
    EXPECT_TRUE(Lumo32x.vdp_regs[5] & P32X_FB_FEN);
    EXPECT_NE(q32x_event_times[P32X_EVENT_FILLEND], 0u);
    q32x_run_events(q32x_event_times[P32X_EVENT_FILLEND]);
    EXPECT_FALSE(Lumo32x.vdp_regs[5] & P32X_FB_FEN);
}

TEST_F(Memory, FmGivesTheVdpAndPaletteToOneSide)
{
    // FM clear: the 68000 writes, the SH-2 writes are dropped, reads work on both.
    m68k_write16(0xA15200, 0x1234);
    sh2_write16(0, 0x20004202, 0x5678);
    sh2_write16(0, 0x20004104, 0x22);
    EXPECT_EQ(Lumo32xMem->pal[0], 0x1234u);
    EXPECT_EQ(Lumo32xMem->pal[1], 0u);
    EXPECT_EQ(Lumo32x.vdp_regs[2], 0u);
    EXPECT_EQ(sh2_read16(0, 0x20004200), 0x1234u);
    // FM set by the SH-2: now the other way round.
    sh2_write8(0, 0x20004000, 0x80);
    EXPECT_TRUE(Lumo32x.regs[0] & P32X_FM);
    m68k_write16(0xA15202, 0x9999);
    sh2_write16(0, 0x20004202, 0x5678);
    sh2_write16(0, 0x20004104, 0x22);
    EXPECT_EQ(Lumo32xMem->pal[1], 0x5678u);
    EXPECT_EQ(Lumo32x.vdp_regs[2], 0x22u);
    EXPECT_EQ(m68k_read16(0xA15202), 0x5678u);
}

// FULL: no room for another block of four. A write to a FIFO of eight words waits (the
// 68000 is held on the bus) until words are taken, then enters in order.
TEST_F(Memory, NinthDreqWordWaitsForRoom)
{
    m68k_write16(0xA15106, P32X_DREQ_68S);
    m68k_write16(0xA15110, 0x40);
    for (uint16_t i = 1; i <= 4; i++) m68k_write16(0xA15112, i);
    EXPECT_FALSE(Lumo32x.regs[3] & P32X_DREQ_FULL);  // the second block is free
    m68k_write16(0xA15112, 5);
    EXPECT_FALSE(Lumo32x.regs[3] & P32X_DREQ_FULL);  // the block being filled has room
    for (uint16_t i = 6; i <= 8; i++) m68k_write16(0xA15112, i);
    EXPECT_TRUE(Lumo32x.regs[3] & P32X_DREQ_FULL);
    m68k_write16(0xA15112, 9);
    EXPECT_EQ(Lumo32x.dreq_fifo_count, 9u);  // eight and the write that waits
    EXPECT_EQ(Lumo32x.dreq_held, 9u);
    EXPECT_TRUE(LumoCpuFM68k.run_state & RUN_BUS_WAIT);
    EXPECT_EQ(Lumo32x.regs[8], 0x40u - 8);
    EXPECT_EQ(logged("DREQ FIFO overflow!"), 0);
    // The SH-2 takes the oldest word first; the waiting word enters behind the rest.
    EXPECT_EQ(sh2_read16(0, 0x20004012), 1u);
    EXPECT_EQ(Lumo32x.dreq_fifo_count, 8u);
    EXPECT_EQ(Lumo32x.dreq_fifo[7], 9u);
    EXPECT_FALSE(LumoCpuFM68k.run_state & RUN_BUS_WAIT);
    EXPECT_EQ(Lumo32x.regs[8], 0x40u - 9);
    for (uint16_t i = 2; i <= 9; i++) EXPECT_EQ(sh2_read16(0, 0x20004012), i);
    EXPECT_EQ(sh2_read16(0, 0x20004012), 9u);  // empty: the last word taken
    // Clearing 68S empties it and lets a waiting write go.
    for (uint16_t i = 1; i <= 9; i++) m68k_write16(0xA15112, i);
    m68k_write16(0xA15106, 0);
    EXPECT_EQ(Lumo32x.dreq_fifo_count, 0u);
    EXPECT_FALSE(Lumo32x.regs[3] & P32X_DREQ_FULL);
    EXPECT_FALSE(LumoCpuFM68k.run_state & RUN_BUS_WAIT);
}

TEST_F(Memory, BankPastTheRomReadsThroughTheLowMap)
{
    m68k_write16(0xA15104, 3);  // 3 MB: past this 1 MB ROM
    EXPECT_TRUE(lumo_map_is_handler(m68k_read16_map[0x90]));
    EXPECT_EQ(m68k_read16(0x900000), m68k_read16(0x300000));
    EXPECT_EQ(logged("missing bank @ 300000"), LUMO_ACCESS_LOG ? 1 : 0);
    // Where the save RAM starts, the window reads through its handlers, unlogged.
    m68k_write16(0xA15104, 2);
    m68k_write8(0x200001, 0x77);
    EXPECT_EQ(m68k_read8(0x900001), 0x77u);
    EXPECT_EQ(logged("missing bank @ 200000"), 0);
    // Bank 0 maps the ROM directly.
    m68k_write16(0xA15104, 0);
    EXPECT_FALSE(lumo_map_is_handler(m68k_read16_map[0x90]));
    EXPECT_EQ(m68k_read16(0x900100), m68k_read16(0x880100));
}

// With the SSF2 mapper the ROM bank window shows the mapper's two 512 KB banks of the
// megabyte chosen, and follows the bank registers as the 68000 writes them.
TEST_F(Lumo32xTest, Ssf2BanksShowInTheRomBankWindow)
{
    make_32x_image(0x200000);
    for (uint32_t b = 0; b < 4; b++) put_words(b * 0x80000 + 0x40000, {(uint16_t)(0x5000 + b)});
    carthw_ssf2_startup();
    start();
    hold_sh2s();
    ASSERT_EQ(carthw_ssf2_active, 1);
    m68k_write16(0xA15104, 1);  // the second megabyte: windows 2 and 3
    EXPECT_EQ(m68k_read16(0x940000), 0x5002u);
    EXPECT_EQ(m68k_read16(0x9C0000), 0x5003u);
    m68k_write8(0xA130F5, 1);  // window 2 takes bank 1
    EXPECT_EQ(m68k_read16(0x940000), 0x5001u);
    EXPECT_EQ(m68k_read16(0x9C0000), 0x5003u);
    m68k_write16(0xA130F6, 0);  // a word write: window 3
    EXPECT_EQ(m68k_read16(0x9C0000), 0x5000u);
    m68k_write8(0xA130F7, 4);  // past the 2 MB ROM: logged, the bank kept
    EXPECT_EQ(logged("carthw: missing bank @ 200000"), 1);
    EXPECT_EQ(m68k_read16(0x9C0000), 0x5000u);
    carthw_clear_hooks();
    EXPECT_EQ(carthw_ssf2_active, 0);
}

TEST_F(Memory, AdapterOffClearsTheFlagAndRestoresTheMegaDriveMap)
{
    m68k_write16(0xA15100, 0);
    EXPECT_FALSE(LumoIn.hardware & HW_32X);
    EXPECT_TRUE(Lumo32x.regs[0] & P32X_RES);
    EXPECT_EQ(m68k_read32(4), 0x200u);  // the cartridge's own vectors again
    EXPECT_EQ(m68k_read16(0xA130EC), 0x4D41u);
}

TEST_F(Memory, Sh2SeesItsOwnMaskAndTheSharedBits)
{
    sh2_write16(1, 0x20004000, 0x0085);  // slave: HEN, H and PWM enables
    EXPECT_EQ(Lumo32x.irq_mask[1], 0x5);
    EXPECT_EQ(Lumo32x.irq_mask[0], 0);
    EXPECT_EQ(sh2_read16(1, 0x20004000), P32X_SH2_ADEN | P32X_SH2_HEN | 0x5u);
    EXPECT_EQ(sh2_read16(0, 0x20004000), (uint32_t)(P32X_SH2_ADEN | P32X_SH2_HEN));
    EXPECT_EQ(sh2_read16(0, 0x20004006) & 0x4000, 0x4000u);
}

// The writable bits of the 68000's system registers.
struct RegCase {
    const char *name;
    uint32_t address;
    int width;
    uint32_t value;
    int reg;
    uint16_t want;
};

const RegCase reg_cases[] = {
    {"int_control", 0xA15102, 2, 0xFFFF, 1, 0x0003},
    {"int_control_high_byte", 0xA15102, 1, 0xFF, 1, 0x0000},
    {"int_control_low_byte", 0xA15103, 1, 0xFF, 1, 0x0003},
    {"bank", 0xA15104, 2, 0xFFFF, 2, 0x0003},
    {"dreq_control", 0xA15106, 2, 0xFFFF, 3, 0x0007},
    {"dreq_source_high", 0xA15108, 2, 0xFFFF, 4, 0x00FF},
    {"dreq_source_low", 0xA1510A, 2, 0xFFFF, 5, 0xFFFE},
    {"dreq_source_low_high_byte", 0xA1510A, 1, 0xFF, 5, 0xFF00},
    {"dreq_dest_high", 0xA1510C, 2, 0xFFFF, 6, 0x00FF},
    {"dreq_dest_low", 0xA1510E, 2, 0xFFFF, 7, 0xFFFF},
    {"dreq_length", 0xA15110, 2, 0xFFFF, 8, 0xFFFC},
    {"word_1a", 0xA1511A, 2, 0xFFFF, 13, 0x0101},
    {"byte_1b", 0xA1511B, 1, 0xFF, 13, 0x0001},
    {"comm_low_byte", 0xA15121, 1, 0x5A, 16, 0x005A},
    {"unused", 0xA15114, 2, 0xFFFF, 10, 0x0000},
};

class Registers : public Memory, public ::testing::WithParamInterface<RegCase> {};

TEST_P(Registers, KeepOnlyTheirWritableBits)
{
    const RegCase &c = GetParam();
    Lumo32x.regs[c.reg] = 0;
    if (c.width == 1) m68k_write8(c.address, (uint8_t)c.value);
    else m68k_write16(c.address, (uint16_t)c.value);
    EXPECT_EQ(Lumo32x.regs[c.reg], c.want);
    EXPECT_EQ(m68k_read16(0xA15100 + 2 * (uint32_t)c.reg), c.want);
}

INSTANTIATE_TEST_SUITE_P(Lumo32x, Registers, ::testing::ValuesIn(reg_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// ADEN alone starts the 32X with the SH-2s held; RES then resets them.
TEST_F(Lumo32xTest, AdenAloneHoldsTheSh2sUntilRes)
{
    make_32x_image(0x10000);
    insert();
    LumoLoopPrepare();
    m68k_write16(0xA15100, P32X_ADEN);
    ASSERT_TRUE(LumoIn.hardware & HW_32X);
    EXPECT_EQ(Lumo32x.regs[0] & (P32X_ADEN | P32X_RES), P32X_ADEN);
    EXPECT_EQ(sh2s[0].pc, 0u);
    m68k_write16(0xA15100, P32X_ADEN | P32X_RES);
    EXPECT_EQ(sh2s[0].pc, 0x204u);
    EXPECT_EQ(sh2s[1].pc, 0x204u);
}

// The poll FIFO: a lagging SH-2 sees the 68000's recent writes of a comm register once
// each and in order.
struct FifoCase {
    const char *name;
    uint32_t gap;  // 68000 cycles between the two writes
    std::vector<uint16_t> seen;
};

const FifoCase fifo_cases[] = {
    {"within30", 30, {0x2222, 0x2222}},
    {"after31", 31, {0x1111, 0x2222}},
};

class PollFifo : public Memory, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(PollFifo, LaggingReaderSeesTheWrites)
{
    const FifoCase &c = GetParam();
    const uint32_t t0 = lumo_m68k_now() + 1000;
    set_now(t0);
    m68k_write16(0xA15120, 0x1111);
    set_now(t0 + c.gap);
    m68k_write16(0xA15120, 0x2222);
    std::vector<uint16_t> seen;
    for (uint32_t t : {t0 + 10, t0 + c.gap + 10})
        seen.push_back((uint16_t)sh2_poll_read(0x20, Lumo32x.regs[16], t, &sh2s[1]));
    EXPECT_EQ(seen, c.seen);
}

INSTANTIATE_TEST_SUITE_P(Lumo32x, PollFifo, ::testing::ValuesIn(fifo_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Memory, PollFifoForgetsWritesOlderThanTheReadersLimit)
{
    const uint32_t t0 = lumo_m68k_now() + 1000;
    set_now(t0);
    m68k_write16(0xA15120, 0x1111);
    EXPECT_EQ(sh2_poll_read(0x20, 0x9999, t0 + 61, &sh2s[0]), 0x9999u);
    EXPECT_EQ(sh2_poll_read(0x20, 0x9999, t0 + 60, &sh2s[1]), 0x1111u);
}

// The DMA's bulk copy: only ranges wholly inside their region.
struct CopyCase {
    const char *name;
    uint32_t dst, src, count, size;
    uint32_t result;
};

const CopyCase copy_cases[] = {
    {"sdram_inside", 0x06001000, 0x02000800, 16, 4, 16},
    {"sdram_dst_past_end", 0x0603FFF0, 0x02000800, 8, 4, 0},
    {"sdram_src_past_end", 0x06001000, 0x0603FFF8, 4, 4, 0},
    {"rom_src_past_end", 0x06001000, 0x020FFFF0, 8, 4, 0},
    {"data_array_past_end", 0xC0000FF0, 0x02000800, 8, 4, 0},
    {"boot_rom", 0x06001000, 0x00000000, 2, 4, 2},
    {"unmapped", 0x06001000, 0x10000000, 1, 2, 0},
};

class BulkCopy : public Memory, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(BulkCopy, CopiesOnlyWhollyInsideRanges)
{
    const CopyCase &c = GetParam();
    put_long(0x800, 0xAFFE0009);
    Lumo32xMem->sdram[0x800] = 0x4444;  // SDRAM 0x1000
    EXPECT_EQ(q32x_sh2_memcpy(c.dst, c.src, c.count, c.size, &sh2s[0]), c.result);
    if (c.result && c.src == 0x02000800) {
        EXPECT_EQ(Lumo32xMem->sdram[0x800], 0xAFFEu);
    } else if (!c.result && c.dst == 0x06001000) {
        EXPECT_EQ(Lumo32xMem->sdram[0x800], 0x4444u);
    }
}

INSTANTIATE_TEST_SUITE_P(Lumo32x, BulkCopy, ::testing::ValuesIn(copy_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Memory, ByteCopyIntoTheFrameBufferIsTransparent)
{
    Lumo32xMem->sdram[0] = 0x0012;  // bytes 00 12
    Lumo32xMem->sdram[1] = 0x3400;  // bytes 34 00
    uint16_t *fb = hidden();
    fb[0] = 0xAAAA;
    fb[1] = 0xBBBB;
    EXPECT_EQ(q32x_sh2_memcpy(0x04000000, 0x06000000, 4, 1, &sh2s[0]), 4u);
    EXPECT_EQ(fb[0], 0xAA12u);
    EXPECT_EQ(fb[1], 0x34BBu);
}

// The Z80 reaches the 32X page through its bank window; the frame loop then keeps it in
// step line by line.
TEST_F(Memory, Z80WindowWriteIntoTheRegisterPageIsMarked)
{
    Lumo.m.z80_bank = 0xA15000 >> 15;
    const LumoMapEntry e = z80_write_map[0xD120 >> 10];
    ASSERT_TRUE(lumo_map_is_handler(e));
    reinterpret_cast<void (*)(uint16_t, uint8_t)>(lumo_map_base(e))(0xD120, 0x12);
    EXPECT_EQ(Lumo32x.regs[16] >> 8, 0x12u);
    EXPECT_TRUE(Lumo32x.emu_flags & P32X_EMU_Z80_WROTE);
}

// The "wwfraw_hack" writes: 0x3E0000-0x3FFFFF only, and only inside the cartridge block.
TEST_F(Memory, RomWritesOfTheQuirkStayInsideTheBlock)
{
    const uint16_t mirror = Lumo.rom[0xE0000 >> 1];
    LumoIn.quirks |= QUIRK_WWFRAW;
    sh2_write16(0, 0x023E0000, 0x1234);  // past this 1 MB ROM
    sh2_write32(0, 0x023FFFFC, 0x12345678);
    LumoIn.quirks &= (uint16_t)~QUIRK_WWFRAW;
    EXPECT_EQ(Lumo.rom[0xE0000 >> 1], mirror);
}

TEST_F(Lumo32xTest, RomWritesNeedTheQuirkAndTheTopOffsets)
{
    make_32x_image(0x400000);
    start();
    sh2_write16(0, 0x023E0000, 0x1234);
    EXPECT_EQ(Lumo.rom[0x3E0000 >> 1], 0u);
    LumoIn.quirks |= QUIRK_WWFRAW;
    sh2_write16(0, 0x023E0000, 0x1234);
    sh2_write16(0, 0x02100000, 0x5678);
    LumoIn.quirks &= (uint16_t)~QUIRK_WWFRAW;
    EXPECT_EQ(Lumo.rom[0x3E0000 >> 1], 0x1234u);
    EXPECT_EQ(Lumo.rom[0x100000 >> 1], 0u);
    EXPECT_EQ(sh2_read16(0, 0x023E0000), 0x1234u);
}

}  // namespace

namespace {

// A cartridge block followed by a page that faults: a copy that ran past the ROM would
// end the test.
TEST_F(Memory, DmaFromTheRomEndStopsAtTheBlock)
{
    Lumo32xGuardedBlock block(0x10000);
    ASSERT_NE(block.data(), nullptr);
    make_32x_image(0x10000);
    start();
    std::memcpy(block.data(), rom.data(), 0x10000);
    Lumo.rom = reinterpret_cast<uint16_t *>(block.data());
    Lumo.rom_size = 0x10000;
    Lumo32xSh2MemSetup();
    EXPECT_EQ(q32x_sh2_memcpy(0x06001000, 0x0200FFF0, 8, 4, &sh2s[0]), 0u);
    EXPECT_EQ(q32x_sh2_memcpy(0x06001000, 0x0200FFF0, 4, 4, &sh2s[0]), 4u);
    EXPECT_EQ(q32x_sh2_memcpy(0x06001000, 0x0200FFFF, 2, 1, &sh2s[0]), 0u);
    EXPECT_EQ(sh2_read16(0, 0x0200FFFE), rom[0x7FFF]);
    Lumo.rom = rom.data();
    Lumo32xSh2MemSetup();
}

}  // namespace

}  // namespace lumo32x_memory_test
