// HV counter, DMA timing and the write FIFO.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "machine.h"
#include "vdp.h"
#include "vdp_fakes.h"

namespace {

// The H counter of a line as runs of (first value, clocks per step, number of steps).
struct HRun {
    uint32_t first, clocks, steps;
};
// The steps must add up to the 3420 clocks of a line: 15 * 20 + 156 * 20 here. The last run goes
// past 0xFF, and the cast in expand cuts it to a byte, so 0xE9 plus 155 further steps ends at
// 0x84.
const HRun h32_runs[] = {{0x85, 20, 15}, {0xE9, 20, 156}};
// The first 17 steps and the lone 0xB6 step take 17 * 16 + 8 = 280 clocks, so the jump to 0xE4
// falls at clock 280. From there to 0xF7 the step length varies between 8 and 20 clocks.
const HRun h40_runs[] = {{0xA5, 16, 17}, {0xB6, 8, 1},  {0xE4, 8, 1},  {0xE5, 16, 1},  {0xE6, 17, 1},
                         {0xE7, 20, 3},  {0xEA, 18, 1}, {0xEB, 20, 3}, {0xEE, 19, 2},  {0xF0, 20, 3},
                         {0xF3, 18, 1},  {0xF4, 20, 3}, {0xF7, 17, 1}, {0xF8, 16, 173}};

// Flattens the runs to one byte per clock, so the index is the clock offset within the line: for
// H32, entry 299 is 0x93 and entry 300 is 0xE9.
std::vector<uint8_t> expand(const HRun *runs, size_t n)
{
    std::vector<uint8_t> v;
    for (size_t i = 0; i < n; i++)
        for (uint32_t s = 0; s < runs[i].steps; s++)
            for (uint32_t c = 0; c < runs[i].clocks; c++) v.push_back((uint8_t)(runs[i].first + s));
    return v;
}

void setup_live_hv(bool h40)
{
    vdp_test_md_mode5(0, h40);
    vdp.hv_latch = 0;
    vdp.current_line = 5;
    line_start_cycle = 5 * 3420;
}

}  // namespace

TEST(VdpHCounter, EveryClockOfTheLine)
{
    struct Case {
        bool h40;
        std::vector<uint8_t> expect;
    };
    const Case cases[] = {{false, expand(h32_runs, 2)}, {true, expand(h40_runs, sizeof h40_runs / sizeof h40_runs[0])}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.h40 ? "H40" : "H32");
        // Must hold before the clock loop, which indexes expect up to 3419.
        ASSERT_EQ(c.expect.size(), 3420u);
        setup_live_hv(c.h40);
        for (uint32_t clock = 0; clock < 3420; clock++) {
            uint32_t hv = vdp_read_hv_counter(line_start_cycle + clock);
            ASSERT_EQ(hv & 0xFF, c.expect[clock]) << "clock " << clock;
            ASSERT_EQ(hv >> 8, 5u);
        }
    }
    // Landmarks: the last step of each line and the jumps.
    setup_live_hv(false);
    EXPECT_EQ(vdp_read_hv_counter(line_start_cycle + 299) & 0xFF, 0x93u);
    EXPECT_EQ(vdp_read_hv_counter(line_start_cycle + 300) & 0xFF, 0xE9u);
    setup_live_hv(true);
    // The first clock of 0xE7 is 280 + 8 + 16 + 17 = 321, and 635 is likewise the first clock of
    // 0xF7. The line ends at 0xF8 + 172 = 0x1A4, cut to 0xA4.
    EXPECT_EQ(vdp_read_hv_counter(line_start_cycle + 321) & 0xFF, 0xE7u);
    EXPECT_EQ(vdp_read_hv_counter(line_start_cycle + 635) & 0xFF, 0xF7u);
    EXPECT_EQ(vdp_read_hv_counter(line_start_cycle + 3419) & 0xFF, 0xA4u);
}

TEST(VdpHCounter, LatchHoldsTheCounter)
{
    setup_live_hv(true);
    // Setting bit 1 of register 0 captures the counter at the cycle passed in. Both the line and
    // the time are moved afterwards, so an equal reading shows that the V byte is held along with
    // H in Mode 5. Clearing the bit zeroes hv_latch.
    vdp_write_register(0, 0x06, line_start_cycle + 1000);
    uint32_t latched = vdp_read_hv_counter(line_start_cycle + 1000);
    vdp.current_line = 9;
    EXPECT_EQ(vdp_read_hv_counter(line_start_cycle + 3000), latched);
    vdp_write_register(0, 0x04, line_start_cycle + 3000);
    EXPECT_EQ(vdp.hv_latch, 0u);
    // Outside Mode 5 only the H part is held.
    vdp_test_machine(MODEL_SMS, 0);
    // Bit 16 lies above both counter bytes and does not show in the result. H stays at 0x3C while
    // V follows the current line, 20, giving 0x143C.
    vdp.hv_latch = 0x10000 | 0x3C;
    vdp.current_line = 20;
    EXPECT_EQ(vdp_read_hv_counter(1234), (20u << 8) | 0x3C);
}

TEST(VdpVCounter, JumpBackPerModeAndRegion)
{
    struct Case {
        const char *name;
        uint8_t model, pal, reg0, reg1;  // reg1 bits 3 (V30) and 2 (Mode 5), or SMS line modes
        int last;                        // last line shown as itself
    };
    const Case cases[] = {
        {"mode4 192 ntsc", MODEL_MEGA_DRIVE, 0, 0x04, 0x40, 218},
        {"mode4 192 pal", MODEL_MEGA_DRIVE, 1, 0x04, 0x40, 242},
        {"mode5 v28 ntsc", MODEL_MEGA_DRIVE, 0, 0x04, 0x44, 234},
        {"mode5 v28 pal", MODEL_MEGA_DRIVE, 1, 0x04, 0x44, 258},
        {"mode5 v30 ntsc", MODEL_MEGA_DRIVE, 0, 0x04, 0x4C, 262},
        {"mode5 v30 pal", MODEL_MEGA_DRIVE, 1, 0x04, 0x4C, 266},
        {"sms 192 ntsc", MODEL_SMS2, 0, 0x06, 0x40, 218},
        {"sms 224 ntsc", MODEL_SMS2, 0, 0x06, 0x50, 234},
        {"sms 224 pal", MODEL_SMS2, 1, 0x06, 0x50, 258},
        {"sms 240 pal", MODEL_SMS2, 1, 0x06, 0x48, 266},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vdp_test_machine(c.model, c.pal);
        if (model_is_md_family(c.model)) {
            vdp_write_register(0, c.reg0, 0);
            // Mode 5 is switched on first and V30 added by the next write, so 0x4C arrives as 0x44
            // and then 0x4C.
            vdp_write_register(1, c.reg1 & 0x44, 0);
            vdp_write_register(1, c.reg1, 0);
        } else {
            // Register writes on this port take two bytes, the value first and then 0x80 plus the
            // register number.
            vdp_write_control_sms(c.reg0);
            vdp_write_control_sms(0x80);
            vdp_write_control_sms(c.reg1);
            vdp_write_control_sms(0x81);
        }
        ASSERT_EQ(vdp.vcount_last, c.last);
        int lines = c.pal ? 313 : 262;
        for (int line = 0; line < lines; line++) {
            vdp.current_line = (uint16_t)line;
            line_start_cycle = 0;
            int expect = (line <= c.last ? line : line - lines) & 0xFF;
            ASSERT_EQ((int)(vdp_read_hv_counter(100) >> 8), expect) << "line " << line;
        }
    }
    // The published sequences.
    vdp_test_machine(MODEL_SMS, 0);
    vdp.current_line = 218;
    EXPECT_EQ(vdp_read_hv_counter(0) >> 8, 0xDAu);
    vdp.current_line = 219;
    EXPECT_EQ(vdp_read_hv_counter(0) >> 8, 0xD5u);
}

TEST(VdpVCounter, NextLineAndInterlace)
{
    vdp_test_md_mode5(0, false);
    vdp.hv_latch = 0;
    vdp.current_line = 261;
    line_start_cycle = 0;
    EXPECT_EQ(vdp_read_hv_counter(3420) >> 8, 0u);  // past the line: the next one, wrapped
    EXPECT_EQ(vdp_read_hv_counter(3419) >> 8, (uint32_t)((261 - 262) & 0xFF));
    vdp.interlaced = 1;
    vdp.interlace_mode2 = 1;
    vdp.current_line = 0x90;
    EXPECT_EQ(vdp_read_hv_counter(10) >> 8, 0x21u);  // 0x120: bit 8 replaces bit 0
    vdp.current_line = 0x41;
    // Doubling 0x41 gives 0x82 with bit 8 clear, so bit 0 is clear too. Without mode 2 the line is
    // not doubled but bit 0 is still replaced, which turns 0x41 into 0x40.
    EXPECT_EQ(vdp_read_hv_counter(10) >> 8, 0x82u);
    vdp.interlace_mode2 = 0;
    EXPECT_EQ(vdp_read_hv_counter(10) >> 8, 0x40u);
}

// DMA ---------------------------------------------------------------------------

namespace {

// Mega Drive in Mode 5 with DMA on, line 100 of an active frame.
void dma_machine(bool h40, bool display)
{
    vdp_test_md_mode5(0, h40);
    vdp_write_control_68k(display ? 0x8154 : 0x8114);
    vdp.current_line = 100;
    line_start_cycle = 100 * 3420;
    cpu68k_main_state.cycles = line_start_cycle;
}

// Fills registers 19 to 23. The source is a word address of which only the low 16 bits are used
// here; the upper bits, or the fill or copy mode, must come in through reg23. Byte address
// 0xFF0100 becomes 0x8080 with reg23 0x7F.
void set_length_source(uint32_t length, uint32_t source_word, uint8_t reg23)
{
    vdp_write_control_68k(0x9300 | (length & 0xFF));
    vdp_write_control_68k(0x9400 | ((length >> 8) & 0xFF));
    vdp_write_control_68k(0x9500 | (source_word & 0xFF));
    vdp_write_control_68k(0x9600 | ((source_word >> 8) & 0xFF));
    vdp_write_control_68k(0x9700 | reg23);
}

// Command word pair for an access code and address.
void command(uint32_t code, uint32_t address)
{
    vdp_write_control_68k(((code & 3) << 14) | (address & 0x3FFF));
    vdp_write_control_68k(((code & 0x3C) << 2) | (address >> 14));
}

}  // namespace

TEST(VdpDma, WorkRamToVramInVerticalBlanking)
{
    dma_machine(true, true);
    vdp.status |= 8;  // first blanking line: frame time 0
    vdp.current_line = 224;
    line_start_cycle = 0;
    cpu68k_main_state.cycles = 0;
    // Twice the transfer length is filled, so a copy that ran too far would leave a nonzero byte
    // at vram[200].
    for (int i = 0; i < 200; i++) {
        uint16_t w = (uint16_t)(0x1000 + i);
        memcpy(work_ram + 0x100 + 2 * i, &w, 2);
    }
    set_length_source(100, 0xFF0100 >> 1, 0x7F);
    command(0x21, 0x0000);
    // H40 blanking moves 102 words a line, and the 68000 is held for that share of it: 342000 /
    // 102, rounded down to 3352.
    EXPECT_EQ(cpu68k_main_state.cycles, 100u * 3420 / 102);
    EXPECT_EQ(cpu68k_main_state.cycles, 3352u);
    EXPECT_EQ(vdp.dma_remaining, 0u);
    EXPECT_EQ(vdp.regs[19], 0);
    EXPECT_EQ(vdp.regs[20], 0);
    // The source registers end just past the last word read: 0x8080 + 100 = 0x80E4. Register 23 is
    // not advanced.
    EXPECT_EQ(((uint32_t)vdp.regs[22] << 8) | vdp.regs[21], ((0xFF0100u >> 1) + 100) & 0xFFFF);
    EXPECT_EQ(vdp.regs[23], 0x7F);
    for (int i = 0; i < 100; i++) ASSERT_EQ(vdp.vram[2 * i] | (vdp.vram[2 * i + 1] << 8), 0x1000 + i) << "word " << i;
    EXPECT_EQ(vdp.vram[200], 0);
}

TEST(VdpDma, ActiveDisplayMovesNineWordsAPerLineAndHoldsThe68000)
{
    dma_machine(true, true);
    set_length_source(100, 0xFF0000 >> 1, 0x7F);
    command(0x21, 0x0000);
    // The command itself runs the DMA up to the end of the current line, so 9 of the 100 words are
    // already gone and the 68000 stands at the start of the next line.
    EXPECT_EQ(vdp.dma_remaining, 91u);
    EXPECT_EQ(cpu68k_main_state.cycles, line_start_cycle + 3420);
    // A control word during the transfer waits for its end.
    vdp_write_control_68k(0x8F04);
    EXPECT_EQ(vdp.regs[15], 2);
    int lines = 1;
    // Each pass plays one more line. Eleven lines move 99 words and the twelfth moves the last
    // one, after which the held control word takes effect and deferred_control returns to -1. The
    // limit of 20 ends the loop if the DMA stalls.
    while (vdp.dma_remaining) {
        line_start_cycle += 3420;
        vdp.current_line++;
        vdp_dma_update(line_start_cycle);
        lines++;
        ASSERT_LT(lines, 20);
    }
    EXPECT_EQ(lines, 12);  // 100 words at 9 a line
    EXPECT_EQ(vdp.regs[15], 4);
    EXPECT_EQ(vdp.deferred_control, -1);
}

TEST(VdpDma, UnitsPerLineByKindAndWidth)
{
    struct Case {
        const char *name;
        bool h40, display;
        uint32_t code;
        uint8_t reg23;
        uint32_t units;
    };
    const Case cases[] = {
        {"cram blank h32", false, false, 0x23, 0x7F, 161}, {"cram blank h40", true, false, 0x23, 0x7F, 198},
        {"vsram blank h40", true, false, 0x25, 0x7F, 198}, {"vram blank h32", false, false, 0x21, 0x7F, 83},
        {"vram blank h40", true, false, 0x21, 0x7F, 102},  {"cram active h32", false, true, 0x23, 0x7F, 16},
        {"cram active h40", true, true, 0x23, 0x7F, 18},   {"vram active h32", false, true, 0x21, 0x7F, 8},
        {"copy blank h40", true, false, 0x30, 0xC0, 102},  {"copy blank h32", false, false, 0x30, 0xC0, 83},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dma_machine(c.h40, c.display);
        // 1000 is more than the largest rate in the table, 198, so the transfer cannot finish
        // within the line and the drop in dma_remaining is the rate per line.
        set_length_source(1000, 0xFF0000 >> 1, c.reg23);
        command(c.code, 0);
        EXPECT_EQ(1000 - vdp.dma_remaining, c.units);
    }
}

TEST(VdpDma, LengthZeroMeans64K)
{
    dma_machine(true, false);
    set_length_source(0, 0x0000, 0xC0);
    command(0x30, 0x0000);
    EXPECT_EQ(vdp.dma_remaining, 0x10000u - 102);
    int lines = 1;
    while (vdp.dma_remaining && lines < 1000) {
        line_start_cycle += 3420;
        vdp_dma_update(line_start_cycle);
        lines++;
    }
    // Rounds up: 642 lines move 65484 units and one more takes the remaining 52.
    EXPECT_EQ(lines, (0x10000 + 101) / 102);
    EXPECT_EQ(vdp.regs[19] | vdp.regs[20], 0);
}

TEST(VdpDma, FillWritesTheHighByteIntoTheOppositeHalf)
{
    dma_machine(true, false);
    vdp_write_control_68k(0x8F02);
    set_length_source(4, 0, 0x80);
    command(0x21, 0x8000);
    EXPECT_EQ(vdp.status & 2, 2);
    // A fill waits for a data write before it can run, so its end time is unknown and held at the
    // maximum, keeping the busy bit set.
    EXPECT_EQ(vdp.dma_end_cycle, 0xFFFFFFFFu);
    vdp.write_data_68k(0xABCD);
    // The data write first stores a normal word, low byte first, and moves the address on by 2.
    // The four fill steps then start at 0x8002 and write 0xAB to one byte each, leaving the other
    // byte of the word alone.
    EXPECT_EQ(vdp.vram[0x8000], 0xCD);
    EXPECT_EQ(vdp.vram[0x8001], 0xAB);
    for (uint32_t a = 0x8002; a <= 0x8008; a += 2) {
        EXPECT_EQ(vdp.vram[a], 0xAB) << a;
        EXPECT_EQ(vdp.vram[a + 1], 0x00) << a;
    }
    EXPECT_EQ(vdp.vram[0x800A], 0);
    EXPECT_EQ(vdp.dma_fill_pending, 0u);
    // Busy until the end time has passed.
    uint32_t op = cpu68k_main_op_cycles();
    // A status read counts as happening op cycles after the time passed in, so op is subtracted to
    // land one clock before the end time and then exactly on it.
    EXPECT_EQ(vdp_read_status_68k(vdp.dma_end_cycle - op - 1) & 2, 2u);
    EXPECT_EQ(vdp_read_status_68k(vdp.dma_end_cycle - op) & 2, 0u);
}

TEST(VdpDma, CramFillUsesTheOldestFifoWord)
{
    dma_machine(true, false);
    command(0x03, 0x0000);
    // These three words and the 0x0EEE written later make up the four FIFO entries, which leaves
    // 0x0002 as the oldest when the fill starts.
    vdp.write_data_68k(0x0002);
    vdp.write_data_68k(0x0004);
    vdp.write_data_68k(0x0006);
    set_length_source(3, 0, 0x80);
    command(0x23, 0x0010);
    vdp.write_data_68k(0x0EEE);
    // Byte address 0x10 is entry 8. Colours are kept as nine packed bits, three per channel, so
    // 0x0EEE becomes 0x1FF.
    EXPECT_EQ(vdp.cram[8], 0x1FF);                                     // the data write itself
    for (int e = 9; e <= 11; e++) EXPECT_EQ(vdp.cram[e], 0x001) << e;  // 0x0002 as a colour
}

TEST(VdpDma, CopyNeedsCodeBit4)
{
    dma_machine(true, false);
    for (int i = 0; i < 16; i++) vdp.vram[0x1000 + i] = (uint8_t)(0x50 + i);
    vdp_write_control_68k(0x8F01);
    set_length_source(16, 0x1000, 0xC0);
    command(0x20, 0x2000);  // DMA bit without the copy bit
    EXPECT_EQ(vdp.addr, 0x2000);
    EXPECT_EQ(vdp.vram[0x2000], 0);
    set_length_source(16, 0x1000, 0xC0);
    command(0x30, 0x2000);
    for (int i = 0; i < 16; i++) EXPECT_EQ(vdp.vram[0x2000 + i], 0x50 + i);
    EXPECT_EQ(vdp.addr, 0x2010);
    EXPECT_EQ(((uint32_t)vdp.regs[22] << 8) | vdp.regs[21], 0x1010u);
    // The bytes are already in place, yet the copy still counts as busy, since its end time lies
    // ahead of the 68000 clock.
    EXPECT_EQ(vdp.status & 2, 2);
}

TEST(VdpDma, WordRamSourceArrivesOneWordLate)
{
    static uint16_t word_ram[0x8000];
    for (int i = 0; i < 0x8000; i++) word_ram[i] = (uint16_t)(0x4000 + i);
    // Booting from cartridge moves the word RAM source from bank 0x20 to bank 0x60, and the delay
    // must follow it.
    for (int booted_from_cart = 0; booted_from_cart < 2; booted_from_cart++) {
        vdp_test_machine(MODEL_MEGA_CD, 0);
        fakes.boot_cartridge = booted_from_cart ? 0x40 : 0;
        vdp_write_control_68k(0x8114);
        vdp_write_control_68k(0x8F02);
        vdp.current_line = 100;
        line_start_cycle = 100 * 3420;
        uint32_t bank = booted_from_cart ? 0x60 : 0x20;
        Cpu68kMapEntry saved = cpu68k_main_state.memory_map[bank];
        // The map is shared with later tests, so the old entry is saved and put back once the
        // command has run.
        cpu68k_main_state.memory_map[bank] = Cpu68kMapEntry{word_ram, nullptr, nullptr, nullptr, nullptr};
        set_length_source(10, (bank << 16) >> 1, (uint8_t)(bank >> 1));
        command(0x21, 0x0000);
        cpu68k_main_state.memory_map[bank] = saved;
        EXPECT_EQ(vdp.vram[0] | (vdp.vram[1] << 8), 0) << "first destination word skipped";
        // The skipped word still counts towards the length: nine source words land at bytes 2 to
        // 19, the tenth, 0x4009, does not arrive, and the address still ends at 20.
        for (int i = 0; i < 9; i++) EXPECT_EQ(vdp.vram[2 + 2 * i] | (vdp.vram[3 + 2 * i] << 8), 0x4000 + i);
        EXPECT_EQ(vdp.vram[20] | (vdp.vram[21] << 8), 0);
        EXPECT_EQ(vdp.addr, 20);
    }
    // The same source on a plain Mega Drive is not delayed.
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    vdp_write_control_68k(0x8114);
    vdp_write_control_68k(0x8F02);
    cpu68k_main_state.memory_map[0x20] = Cpu68kMapEntry{word_ram, nullptr, nullptr, nullptr, nullptr};
    set_length_source(10, 0x200000 >> 1, 0x10);
    command(0x21, 0x0000);
    cpu68k_main_state.memory_map[0x20] = Cpu68kMapEntry{};
    EXPECT_EQ(vdp.vram[0] | (vdp.vram[1] << 8), 0x4000);
    EXPECT_EQ(vdp.addr, 20);
}

TEST(VdpDma, CpuPastTheLineEndGetsNoTime)
{
    dma_machine(true, true);
    set_length_source(50, 0xFF0000 >> 1, 0x7F);
    // 80 clocks beyond the line end, so no part of this line is left for the DMA, and the 68000
    // clock must not be pulled back.
    cpu68k_main_state.cycles = line_start_cycle + 3500;
    command(0x21, 0x0000);
    EXPECT_EQ(vdp.dma_remaining, 50u);
    EXPECT_EQ(cpu68k_main_state.cycles, line_start_cycle + 3500);
    line_start_cycle += 3420;
    vdp_dma_update(line_start_cycle + 80);
    // The next line is entered 80 clocks late, so just 3340 of its 3420 clocks count: 9 * 3340 /
    // 3420 rounds down to 8, leaving 42 words.
    EXPECT_EQ(vdp.dma_remaining, 50u - 9u * (3420 - 80) / 3420);
}

TEST(VdpDma, Z80WaitingForTheBusIsHeldAndReleased)
{
    dma_machine(true, false);
    z80_bus_state = Z80_DMA_WAIT | Z80_RESET_RELEASED;
    // The Z80 starts behind the 68000. The 20 words fit in one blanking line, so the transfer ends
    // inside the command, and the Z80 is brought up to the 68000's time with its wait bit cleared.
    z80_state.cycles = line_start_cycle + 10;
    set_length_source(20, 0xFF0000 >> 1, 0x7F);
    command(0x21, 0x0000);
    EXPECT_EQ(z80_state.cycles, cpu68k_main_state.cycles);
    EXPECT_EQ(z80_bus_state & Z80_DMA_WAIT, 0);
}

// Write FIFO -----------------------------------------------------------------------

TEST(VdpFifo, FifthVramWriteWaitsForTheFirstSlot)
{
    struct Case {
        bool h40;
        uint32_t stall_to;  // 68000 time after the fifth write, 0 none
        bool blanking;
    };
    // H40 VRAM word: slots 820, 1076, 1460, 1844; the fifth write waits for 820 (826 on the 68000's clock).
    // H32: 510, 970, 1450, 1770; waits for 510 (511).
    const Case cases[] = {{true, 826, false}, {false, 511, false}, {true, 0, true}};
    for (const Case &c : cases) {
        dma_machine(c.h40, true);
        line_start_cycle = 0;
        cpu68k_main_state.cycles = 0;
        if (c.blanking) vdp.status |= 8;
        command(0x01, 0x0000);
        for (int i = 0; i < 4; i++) vdp.write_data_68k(0x1111 * (i + 1));
        EXPECT_EQ(cpu68k_main_state.cycles, 0u);
        uint32_t op = cpu68k_main_op_cycles();
        // The unsigned subtraction wraps, and the read adds op back, so the status is taken at
        // time 0. Bit 8 is full and bit 9 is empty.
        uint32_t s = vdp_read_status_68k(0 - op);
        if (!c.blanking) {
            EXPECT_EQ(s & 0x300, 0x100u) << "full";
        }
        vdp.write_data_68k(0x5555);
        EXPECT_EQ(cpu68k_main_state.cycles, c.stall_to);
        // Memory is updated by the write call itself; the FIFO affects only timing and status.
        EXPECT_EQ(vdp.vram[8] | (vdp.vram[9] << 8), 0x5555);
    }
    // Empty once the newest write has left.
    dma_machine(true, true);
    line_start_cycle = 0;
    cpu68k_main_state.cycles = 0;
    command(0x03, 0x0000);
    vdp.write_data_68k(0x0EEE);  // CRAM: one slot, the first at 352
    uint32_t op = cpu68k_main_op_cycles();
    EXPECT_EQ(vdp_read_status_68k(351 - op) & 0x200, 0u);
    EXPECT_EQ(vdp_read_status_68k(352 - op) & 0x200, 0x200u);
}

namespace {
// Returns the low 16 bits of the word address, so the result reveals which address was passed:
// 0x030010 gives 0x8008, whereas a bank offset of 0x10 would give 8.
uint32_t handler_read16(uint32_t address) { return (address >> 1) & 0xFFFF; }
}  // namespace

TEST(VdpDma, SourcesByRegister23)
{
    static uint16_t rom[0x8000];
    for (int i = 0; i < 0x8000; i++) rom[i] = (uint16_t)(0xA000 + i);
    struct Case {
        const char *name;
        uint32_t source;  // byte address
        uint8_t z80_bus;
        uint16_t first, second;
    };
    const Case cases[] = {
        {"rom bank base", 0x010000, 0, 0xA000, 0xA001},
        {"bank handler", 0x030010, 0, 0x8008, 0x8009},
        {"io registers doubled", 0xA10002, 0, 0x2121, 0x2222},
        {"z80 area with the bus held", 0xA00000, 3, 0xFFFF, 0xFFFF},
        {"z80 area otherwise", 0xA00000, 1, 0x0201, 0x0403},
        {"work ram mirror", 0xE00010, 0, 0x1211, 0x1413},
        {"window wraps at 128K", 0xFFFFFE, 0, 0x00FF, 0x0201},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dma_machine(true, false);
        z80_bus_state = c.z80_bus;
        // Each byte holds its offset plus one, so a word at even offset n reads as n + 1 in the
        // low byte and n + 2 in the high byte. The Z80 area case expects 0x0201, the word at
        // offset 0 of work RAM.
        for (int i = 0; i < 0x10000; i++) work_ram[i] = (uint8_t)(i + 1);
        for (int r = 0; r < 16; r++) fakes.io_registers[r] = (uint8_t)(0x20 + r);
        cpu68k_main_state.memory_map[0x01] = Cpu68kMapEntry{rom, nullptr, nullptr, nullptr, nullptr};
        cpu68k_main_state.memory_map[0x03] = Cpu68kMapEntry{nullptr, nullptr, handler_read16, nullptr, nullptr};
        // Only the low 16 bits of the word address advance. From 0xFFFFFE they go from 0xFFFF to 0
        // while register 23 stays at 0x7F, so the second word comes from 0xFE0000, which mirrors
        // offset 0 of work RAM.
        set_length_source(2, (c.source >> 1) & 0xFFFF, (uint8_t)((c.source >> 17) & 0x7F));
        command(0x21, 0x0000);
        cpu68k_main_state.memory_map[0x01] = Cpu68kMapEntry{};
        cpu68k_main_state.memory_map[0x03] = Cpu68kMapEntry{};
        EXPECT_EQ(vdp.vram[0] | (vdp.vram[1] << 8), c.first);
        EXPECT_EQ(vdp.vram[2] | (vdp.vram[3] << 8), c.second);
    }
}
