// The VDP's ports: the command word, data writes and reads, register writes, the status and
// HV counter, and the DMA kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw.h"
#include "machine_fixture.h"
#include "test_cases.h"
#include "vdp.h"
#include "vdp_fifo.h"

namespace {

struct Ports : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        make_image(0x20000);
        for (uint32_t i = 0; i < 0x100; i++)  // ROM words at 0x10000: 0x1000 + i
            image[0x10000 + 2 * i] = 0x10, image[0x10001 + 2 * i] = (uint8_t)i;
        insert();
        LumoLoopPrepare();  // the line kind of the registers power-on set
        // The queue the reset left, emptied; an active line, Mode 5, H40.
        std::memset(VdpFIFO.fifo_queue, 0, sizeof VdpFIFO.fifo_queue);
        VdpFIFO.fifo_ql = VdpFIFO.fifo_qx = VdpFIFO.fifo_total = 0;
        Lumo.video.status &= ~(VDP_ST_READ_WAITS | VDP_ST_WRITES_QUEUED);
        Lumo.m.scanline = 100;
        reg(1, 0x04 | 0x10);  // DMA on, display off
        reg(15, 2);
        at(0);
        draw_next_line = 0;
    }
    static void at(int cycle)
    {
        Lumo.m68k_line_start = 5000;
        set_now(5000 + (uint32_t)cycle);
    }
    static void ctl(uint16_t w) { LumoVideoWrite(0xC00004, w); }
    static void data(uint16_t w) { LumoVideoWrite(0xC00000, w); }
    static void reg(int r, int v) { ctl((uint16_t)(0x8000 | r << 8 | v)); }
    // The two command words of an access of code cd at address a.
    static void command(int cd, uint32_t a)
    {
        ctl((uint16_t)((cd & 3) << 14 | (a & 0x3FFF)));
        ctl((uint16_t)((cd & 0x3C) << 2 | (a >> 14)));
    }
    static uint8_t vram_byte(uint32_t host_index) { return ((uint8_t *)LumoMem.vram)[host_index]; }
    static void dma_regs(uint32_t length, uint32_t source_word, int kind)
    {
        reg(19, length & 0xFF);
        reg(20, (length >> 8) & 0xFF);
        reg(21, source_word & 0xFF);
        reg(22, (source_word >> 8) & 0xFF);
        reg(23, kind >= 2 ? kind << 6 | (int)((source_word >> 16) & 0x3F) : (int)((source_word >> 16) & 0x7F));
    }
};

struct CommandCase {
    const char *name;
    uint16_t first, second;
    uint8_t reg1;
    int type, addr, addr_u;
};
VANTREL_PRINT_CASE_BY_NAME(CommandCase)
struct Command : ::testing::TestWithParam<CommandCase> {};

TEST_P(Command, Decodes)
{
    const CommandCase &c = GetParam();
    std::memset(&Lumo.video, 0, sizeof Lumo.video);
    Lumo.video.reg[1] = c.reg1;
    Lumo.video.command = (uint32_t)c.first << 16 | c.second;
    CommandChange();
    EXPECT_EQ(Lumo.video.type, c.type);
    EXPECT_EQ(Lumo.video.addr, c.addr);
    EXPECT_EQ(Lumo.video.addr_u, c.addr_u);
}

const CommandCase command_cases[] = {
    {"VRAM write", 0x4000, 0x0000, 0x00, 1, 0, 0},       {"VRAM write 128K", 0x4000, 0x0000, 0x80, 0x81, 0, 0},
    {"CRAM write", 0xC000, 0x0000, 0, 3, 0, 0},          {"VSRAM write", 0x4000, 0x0010, 0, 5, 0, 0},
    {"CRAM read", 0x0000, 0x0020, 0, 8, 0, 0},           {"VRAM byte read", 0x0000, 0x0030, 0, 12, 0, 0},
    {"top address", 0x7FFF, 0x0003, 0, 1, 0xFFFF, 0},    {"bit 16", 0x7FFF, 0x0007, 0, 1, 0xFFFF, 1},
    {"DMA bit not in type", 0x4000, 0x0080, 0, 1, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Words, Command, ::testing::ValuesIn(command_cases), case_name<CommandCase>);

TEST_F(Ports, FirstWordThenDataTakesTheOldSecondWord)
{
    command(0x01, 0x2345);  // VRAM write at 0x2345 (bits 15-14 from word two: 0)
    ctl(0x4000 | 0x0100);   // a new first word only: address 0x0100
    data(0xBEEF);
    EXPECT_EQ(LumoMem.vram[0x0100 >> 1], 0xBEEF);
    EXPECT_EQ(Lumo.video.pending, 0);
    EXPECT_EQ(Lumo.video.addr, 0x0102);
}

TEST_F(Ports, DataWritesByTypeAndAutoIncrement)
{
    command(0x01, 0x0101);  // odd VRAM address: bytes swapped
    data(0x1234);
    EXPECT_EQ(LumoMem.vram[0x0100 >> 1], 0x3412);
    command(0x03, 0x0004);
    data(0xFFFF);
    EXPECT_EQ(LumoMem.cram[2], 0x0EEE);
    command(0x05, 0x0002);
    data(0xFFFF);
    EXPECT_EQ(LumoMem.vsram[1], 0x07FF);
    // Reads: the CRAM read keeps the oldest ring word's other bits.
    command(0x08, 0x0004);
    uint32_t oldest = VdpFIFO.fifo_data[(VdpFIFO.fifo_dx + 1) & 3];
    EXPECT_EQ(LumoVideoRead(0xC00000), (oldest & 0xF111) | 0x0EEE);
    reg(15, 0xFF);
    command(0x01, 0xFFFF);
    EXPECT_EQ(Lumo.video.addr_u, 0);
    data(0);
    EXPECT_EQ(Lumo.video.addr, 0x00FE);
    EXPECT_EQ(Lumo.video.addr_u, 1);
}

TEST_F(Ports, SameCramValueWithTheDisplayOnDoesNotSync)
{
    reg(1, 0x44);
    draw_next_line = 0;
    command(0x03, 0);
    data(0x0222);
    EXPECT_EQ(draw_next_line, 100);  // the change draws the lines before it
    draw_next_line = 0;
    command(0x03, 0);
    data(0x0222);
    EXPECT_EQ(draw_next_line, 0);
}

TEST_F(Ports, DisplayToggleLateInTheLineTakesTheNextLine)
{
    struct Row {
        int cycle;
        int line;
        int offset;
    };
    for (Row r : {Row{470, 100, 470}, Row{471, 101, 0}}) {
        reg(1, 0x04);
        at(r.cycle);
        reg(1, 0x44);
        EXPECT_EQ(lineenabled, r.line) << r.cycle;
        EXPECT_EQ(lineoffset, r.offset) << r.cycle;
        EXPECT_EQ(linedisabled, -1);
        EXPECT_EQ(Lumo.video.status & VDP_ST_VBLANK, 0u);
        at(0);
    }
    reg(1, 0x04);
    EXPECT_NE(Lumo.video.status & VDP_ST_VBLANK, 0u);
}

TEST_F(Ports, RegistersAboveTenInMode4AreNotStored)
{
    reg(1, 0x00);  // Mode 4
    reg(11, 0x08);
    EXPECT_EQ(Lumo.video.reg[11], 0);
    EXPECT_EQ(logged("08 written to reg 0b in SMS mode"), LUMO_ACCESS_LOG ? 1 : 0);
}

TEST_F(Ports, HvCounterWithAndWithoutTheGunLatch)
{
    Lumo.video.v_counter = 100;
    at(0);
    EXPECT_EQ(LumoVideoRead(0xC00008), (uint32_t)(100 << 8 | hcounts_40[0]));
    LumoVideoTriggerTH(100, 100);  // H40: h = 50
    EXPECT_EQ(Lumo.video.hv_latch, 100 << 8 | 50);
    at(200);
    EXPECT_EQ(LumoVideoRead(0xC00008), (uint32_t)(100 << 8 | (50 + 228 * 210 / 488)));
    Lumo.m.scanline = 101;
    Lumo.video.v_counter = 101;
    EXPECT_EQ(LumoVideoRead(0xC00008), (uint32_t)(101 << 8 | hcounts_40[100]));
    EXPECT_EQ(Lumo.video.status & VDP_ST_HV_GUN, 0u);
}

TEST_F(Ports, StatusBits)
{
    at(40);  // H40 horizontal blanking from line cycle 34 for 86
    uint32_t s = LumoVideoRead(0xC00004);
    EXPECT_EQ(s & (VDP_ST_FIXED | VDP_ST_HBLANK | VDP_ST_FIFO_EMPTY | VDP_ST_VBLANK),
              VDP_ST_FIXED | VDP_ST_HBLANK | VDP_ST_FIFO_EMPTY | VDP_ST_VBLANK);
    at(200);
    reg(1, 0x44);
    command(0x03, 0);
    for (int i = 0; i < 4; i++) data(0);
    s = LumoVideoRead(0xC00004);
    EXPECT_EQ(s & (VDP_ST_HBLANK | VDP_ST_FIFO_EMPTY | VDP_ST_FIFO_FULL), VDP_ST_FIFO_FULL);
}

TEST_F(Ports, LengthZeroMovesSixtyFiveThousandFiveHundredThirtySix)
{
    // 68000 DMA from work RAM: every word of VRAM.
    for (int i = 0; i < 0x8000; i++) LumoMem.ram[i] = (uint16_t)(i | 1);
    dma_regs(0, 0xFF0000 >> 1, 0);
    command(0x21, 0);
    for (int i = 0; i < 0x8000; i += 0x1111) ASSERT_EQ(LumoMem.vram[i], (uint16_t)(i | 1)) << i;
    EXPECT_EQ(Lumo.video.reg[19] | Lumo.video.reg[20], 0);
    EXPECT_EQ(Lumo.video.addr_u, 0);  // 65,536 words of 2 bytes: round the 128 KB space
    EXPECT_EQ(Lumo.video.addr, 0);

    // A fill: 65,536 bytes at increment 1.
    std::memset(LumoMem.vram, 0, sizeof LumoMem.vram);
    reg(15, 1);
    dma_regs(0, 0, 2);
    command(0x21, 0);
    data(0xAB00);
    int n = 0;
    for (int i = 0; i < 0x10000; i++) n += vram_byte(i) == 0xAB;
    EXPECT_EQ(n, 0x10000);

    // A copy: 65,536 bytes.
    for (int i = 0; i < 0x8000; i++) LumoMem.vram[i] = 0;
    ((uint8_t *)LumoMem.vram)[0] = 0x5A;
    reg(15, 1);
    dma_regs(0, 0, 3);
    command(0x31, 0x8000);
    EXPECT_EQ(Lumo.video.addr, 0x8000);
    EXPECT_EQ(Lumo.video.addr_u, 1);
    EXPECT_EQ(Lumo.video.reg[21] | Lumo.video.reg[22] << 8, 0);
}

TEST_F(Ports, EvenFillWritesTheHighByteAtTheHostIndex)
{
    reg(15, 1);
    dma_regs(3, 0, 2);
    command(0x21, 0x0100);
    data(0xCD12);
    // The data write stored the word, then the fill put 0xCD from host index 0x101 on.
    EXPECT_EQ(vram_byte(0x100), 0x12);
    EXPECT_EQ(vram_byte(0x101), 0xCD);
    EXPECT_EQ(vram_byte(0x102), 0xCD);
    EXPECT_EQ(vram_byte(0x103), 0xCD);
    EXPECT_EQ(vram_byte(0x104), 0x00);
    EXPECT_NE(Lumo.video.status & VDP_ST_FILL_QUEUED, 0u);
}

TEST_F(Ports, CramAndVsramFillsTakeTheOldestRingWord)
{
    struct Row {
        int cd;
        uint16_t *mem;
        uint16_t mask;
    };
    for (Row r : {Row{0x03, LumoMem.cram, 0x0EEE}, Row{0x05, LumoMem.vsram, 0x07FF}}) {
        command(0x01, 0x400);
        data(0x0111);  // the oldest of the four after the next three
        data(0x0222);
        data(0x0333);
        dma_regs(4, 0, 2);
        command(r.cd | 0x20, 0);
        data(0x0444);
        for (int i = 1; i < 4; i++) EXPECT_EQ(r.mem[i], 0x0111 & r.mask) << r.cd << " " << i;
        EXPECT_EQ(r.mem[0], 0x0444 & r.mask);
    }
}

TEST_F(Ports, InvalidSourceMovesNothingButEndsTheTransfer)
{
    m68k_map_unmap(0x200000, 0x3FFFFF);
    dma_regs(0x10, 0x200000 >> 1, 0);
    command(0x21, 0x40);
    for (int i = 0; i < 0x40; i++) ASSERT_EQ(LumoMem.vram[0x20 + i], 0) << i;
    EXPECT_EQ(Lumo.video.reg[19] | Lumo.video.reg[20], 0);
    EXPECT_EQ(Lumo.video.reg[21] | Lumo.video.reg[22] << 8, (0x100000 + 0x10) & 0xFFFF);
    EXPECT_EQ(Lumo.video.addr, 0x40);
    EXPECT_EQ(logged("invalid src"), LUMO_ACCESS_LOG ? 1 : 0);
}

TEST_F(Ports, RomSourceIntoVramAndTheSpriteCache)
{
    reg(5, 0x7E);  // H40: table at 0xFC00
    dma_regs(4, 0x10000 >> 1, 0);
    command(0x21, 0xFC00);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(LumoMem.vram[(0xFC00 >> 1) + i], 0x1000 + i);
        EXPECT_EQ(VdpSATCache[i], 0x1000 + i);
    }
    EXPECT_EQ(Lumo.video.reg[21] | Lumo.video.reg[22] << 8, (0x8000 + 4) & 0xFFFF);
}

// The source counter wraps within its 128 KB window: from the last words of a page the DMA
// goes on at the window's first page, here another block of memory.
TEST_F(Ports, SourceWrapsIntoTheWindowsOtherPageWhereverItIsMapped)
{
    std::vector<uint16_t> high(0x8000), low(0x8000);
    for (uint32_t i = 0; i < 0x8000; i++) high[i] = (uint16_t)(0xA000 + (i & 0xFFF)), low[i] = (uint16_t)(0xB000 + i);
    cpu68k_map_read_mem(0x210000, 0x21FFFF, high.data(), 0);
    cpu68k_map_read_mem(0x200000, 0x20FFFF, low.data(), 0);
    dma_regs(8, 0x21FFF8 >> 1, 0);
    command(0x21, 0x40);
    const uint16_t want[8] = {0xAFFC, 0xAFFD, 0xAFFE, 0xAFFF, 0xB000, 0xB001, 0xB002, 0xB003};
    for (int i = 0; i < 8; i++) EXPECT_EQ(LumoMem.vram[0x20 + i], want[i]) << i;
}

// The level is raised at once; when it is taken is the 68000's affair (after the next
// instruction, within the slice): nothing of the machine's time moves here.
TEST_F(Ports, EnablingAPendingInterruptRaisesItsLevel)
{
    struct Row {
        int r, v;
        uint8_t pending;
        int level;
    };
    for (Row row : {Row{1, 0x24, VDP_PEND_VINT, 6}, Row{0, 0x14, VDP_PEND_HINT, 4}, Row{0, 0x04, VDP_PEND_HINT, 0}}) {
        Lumo.video.pending_ints = row.pending;
        LumoCpuFM68k.pending_irq = 0;
        Lumo.m68k_cycles = 6000;
        LumoCpuFM68k.cycles_left = 300;  // inside a slice: the present is 5700
        reg(row.r, row.v);
        EXPECT_EQ(LumoCpuFM68k.pending_irq, row.level) << row.r;
        EXPECT_EQ(LumoCpuFM68k.cycles_left, 300) << row.r;
        EXPECT_EQ(lumo_m68k_now(), 5700u);
        reg(0, 0x04);
        reg(1, 0x14);
    }
    // Switched off again, a pending level at or above the line level is withdrawn unless
    // the 68000 is about to take it.
    for (uint8_t mask : {7, 0}) {
        LumoCpuFM68k.cycles_left = 0;
        LumoCpuFM68k.sr_mask = mask;
        Lumo.video.pending_ints = VDP_PEND_VINT;
        reg(1, 0x34);
        EXPECT_EQ(LumoCpuFM68k.pending_irq, 6);
        reg(1, 0x14);
        EXPECT_EQ(LumoCpuFM68k.pending_irq, mask ? 0 : 6) << (int)mask;
    }
}

}  // namespace

namespace {

// A program's VDP accesses, then the HV counter stored at 0xFF0000: the waits the 68000 is
// charged move the H counter it reads.
struct WaitCase {
    const char *name;
    int cd;                       // the command the accesses use
    std::vector<uint16_t> words;  // the accesses, after lea $C00000,a0
    int after_cycle;              // the slot the wait runs to (line cycle)
};
VANTREL_PRINT_CASE_BY_NAME(WaitCase)
struct ChargedWaits : Ports, ::testing::WithParamInterface<WaitCase> {};

TEST_P(ChargedWaits, MoveTheHCounter)
{
    const WaitCase &c = GetParam();
    for (int with_wait = 0; with_wait < 2; with_wait++) {
        make_image(0x10000);
        std::vector<uint16_t> prog = {0x41F9, 0x00C0, 0x0000};
        for (size_t i = 0; i + (with_wait ? 0 : 1) < c.words.size(); i++) prog.push_back(c.words[i]);
        for (uint16_t w : {0x33F9, 0x00C0, 0x0008, 0x00FF, 0x0000, 0x60FE}) prog.push_back(w);
        put_words(0x200, prog);
        insert();
        LumoLoopPrepare();
        std::memset(VdpFIFO.fifo_queue, 0, sizeof VdpFIFO.fifo_queue);
        VdpFIFO.fifo_ql = VdpFIFO.fifo_qx = VdpFIFO.fifo_total = 0;
        Lumo.video.status &= ~(VDP_ST_READ_WAITS | VDP_ST_WRITES_QUEUED);
        reg(1, 0x44);
        reg(15, 2);
        command(c.cd, 0);
        SekExecM68k(1);  // the reset's vectors
        Lumo.m68k_line_start = lumo_m68k_now();
        SekExecM68k(300);
        // The line cycle the H counter read stands for (the counter is not monotonic).
        const int h = LumoMem.ram[0] & 0xFF;
        int cycle = -1;
        for (int i = 0; i < 244 && cycle < 0; i++)
            if (hcounts_40[i] == h) cycle = 2 * i;
        if (with_wait) {
            // Past the slot, by no more than the rest of the two instructions.
            EXPECT_GE(cycle, c.after_cycle - 2) << c.name;
            EXPECT_LE(cycle, c.after_cycle + 40) << c.name;
        } else {
            EXPECT_LT(cycle, c.after_cycle - 40) << c.name;
        }
    }
}

const WaitCase wait_cases[] = {
    // Five VRAM words: the fifth waits for the second slot (cycle 110).
    {"fifth VRAM write", 0x01, {0x3080, 0x3080, 0x3080, 0x3080, 0x3080}, 110},
    // A read behind two CRAM words: slots 1 and 2, then slot 3 (cycle 128) for the read.
    {"read behind writes", 0x03, {0x3080, 0x3080, 0x3210}, 128},
};
INSTANTIATE_TEST_SUITE_P(Programs, ChargedWaits, ::testing::ValuesIn(wait_cases), case_name<WaitCase>);

}  // namespace

namespace {

TEST_F(Ports, ExtraBlockRoundTripsAndOutsideIndicesStayInTheRing)
{
    command(0x01, 0);
    data(0x1111);
    data(0x2222);
    VdpSATCache[4] = 0xABCD;  // sprite 1's first word
    uint8_t block[VDP_EXTRA_SIZE];
    EXPECT_EQ(LumoVideoSave(block), VDP_EXTRA_SIZE);
    const VdpFIFORecord saved = VdpFIFO;
    std::memset(&VdpFIFO, 0, VDP_FIFO_SAVED);
    VdpSATCache[4] = 0;
    LumoVideoLoad(block, VDP_EXTRA_SIZE);
    EXPECT_EQ(std::memcmp(&VdpFIFO, &saved, VDP_FIFO_SAVED), 0);
    EXPECT_EQ(VdpSATCache[4], 0xABCD);
    EXPECT_NE(VdpFIFO.fifo_maxslot, 0);

    block[44] = 0x39;  // fifo_ql
    block[48] = 0x40;  // fifo_qx
    LumoVideoLoad(block, VDP_EXTRA_SIZE);
    EXPECT_EQ(VdpFIFO.fifo_ql, 1u);
    EXPECT_EQ(VdpFIFO.fifo_qx, 8u);
    LumoVideoFIFOSync(487);  // walks the ring without leaving it
}

TEST_F(Ports, StateWithoutTheBlockRebuildsTheQueueFromTheOldCounts)
{
    command(0x01, 0);  // VRAM: byte-wide
    Lumo.video.legacy_fifo_cnt = 11;
    Lumo.video.legacy_fifo_bgcnt = 40;
    Lumo.video.status &= ~(VDP_ST_WRITES_QUEUED | VDP_ST_READ_WAITS | VDP_ST_FILL_QUEUED);
    LumoVideoLoad(nullptr, 0);
    EXPECT_EQ(VdpFIFO.fifo_qx, 2u);
    EXPECT_EQ(VdpFIFO.fifo_queue[0], 11u << 3 | FQ_M68K_DMA | FQ_BYTE);
    EXPECT_EQ(VdpFIFO.fifo_queue[1], 40u << 3 | FQ_BGDMA);
    EXPECT_EQ(VdpFIFO.fifo_total, 6u);
    EXPECT_NE(Lumo.video.status & VDP_ST_WRITES_QUEUED, 0u);
    EXPECT_EQ(Lumo.video.status & VDP_ST_FILL_QUEUED, 0u);
}

}  // namespace

namespace {

TEST_F(Ports, DebugPortLayerCodes)
{
    const struct {
        uint16_t w;
        uint8_t code;
    } rows[] = {
        {0x0000, 0x00}, {0x0040, 0x0F}, {0x0080, 0x80}, {0x00C0, 0x83},
        {0x0100, 0x20}, {0x0140, 0x2E}, {0x0180, 0x40}, {0x01C0, 0x4D},
    };
    for (auto r : rows) {
        LumoVideoWrite(0xC0001C, r.w);
        EXPECT_EQ(Lumo.video.debug_layers, r.code) << r.w;
        EXPECT_EQ(Lumo.video.debug_reg, r.w);
    }
}

TEST_F(Ports, BackdropCramDmaWithTheDisplayOffGoesToTheRenderer)
{
    for (int i = 0; i < 8; i++) LumoMem.ram[i] = (uint16_t)(0x0100 * i);
    reg(7, 0x05);
    reg(15, 0);
    dma_regs(8, 0xFF0000 >> 1, 0);
    command(0x23, 5 * 2);                // CRAM entry 5: the backdrop
    EXPECT_EQ(BgcDMAbase, LumoMem.ram);  // the run went to the renderer
    EXPECT_EQ(BgcDMAlen, 8 - 6);         // started before the line: its first 6 words are not shown
    EXPECT_EQ(BgcDMAmask, 0x7FFFu);      // the 32K words of work RAM
    EXPECT_EQ(BgcDMAsrc & BgcDMAmask, 6u);
    EXPECT_EQ(LumoMem.cram[5], 0x0700 & 0x0EEE);  // only the last word
}

}  // namespace
