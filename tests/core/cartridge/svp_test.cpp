// The SVP's SSP1601 DSP, run on small programs assembled here.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "cart8_fakes.h"
#include "cpu68k.h"
#include "machine.h"
#include "svp.h"

namespace {

// Instruction words.
uint16_t ld(int d, int s) { return (uint16_t)(d << 4 | s); }
uint16_t ldi(int d) { return (uint16_t)(4 << 9 | d << 4); }
// Pointers 0-3 and 4-7 are told apart by bit 8: ri & 4 shifted by 6 lands there, while ri & 3
// stays in bits 0-1 and the mode sits in bits 2-3. Pointer 7 gives 0x100 | 3.
uint16_t ld_ind(int d, int ri, int m) { return (uint16_t)(1 << 9 | (ri & 4) << 6 | d << 4 | m << 2 | (ri & 3)); }
uint16_t st_ind(int s, int ri, int m) { return (uint16_t)(2 << 9 | (ri & 4) << 6 | s << 4 | m << 2 | (ri & 3)); }
uint16_t ld_a_ram(int addr) { return (uint16_t)(3 << 9 | addr); }
uint16_t st_ram_a(int addr) { return (uint16_t)(7 << 9 | addr); }
uint16_t ldi_ptr(int ri, int imm) { return (uint16_t)(12 << 9 | ri << 8 | imm); }
uint16_t alu_imm(int cls, int imm) { return (uint16_t)(cls << 9 | imm); }
// The target is the next program word. Condition 0 jumps unconditionally; condition 5 with flag 0
// jumps while the zero flag is clear.
uint16_t branch(int cond, int flag) { return (uint16_t)(38 << 9 | flag << 8 | cond << 4); }
uint16_t call(int cond, int flag) { return (uint16_t)(36 << 9 | flag << 8 | cond << 4); }
const uint16_t RET = 0x0065;  // ld PC, STACK

class SvpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cart8_reset_fakes();
        svp_init();
    }

    // Puts words into the ROM at program address 0x400 on, then resets the DSP.
    void load(std::initializer_list<uint16_t> words)
    {
        // The index counts 16-bit words, so program address 0x400 is byte 0x800 of the ROM. The
        // reset comes last, which is why the tests set registers only after load().
        uint16_t *rom_words = reinterpret_cast<uint16_t *>(cart8_buffer());
        uint32_t at = 0x400;
        for (uint16_t w : words) rom_words[at++] = w;
        svp_reset();
    }

    Ssp1601State &s() { return svp()->ssp; }
    // A general register is 32 bits wide with its 16-bit value in the upper half; set() keeps the
    // lower half. Tests of A's arithmetic read all 32 bits.
    uint16_t reg(int n) { return (uint16_t)(s().gr[n] >> 16); }
    void set(int n, uint16_t v) { s().gr[n] = (s().gr[n] & 0xFFFF) | (uint32_t)v << 16; }
};

}  // namespace

TEST_F(SvpTest, ResetStartsAtTheRomCopy)
{
    load({ldi(SSP_X), 0x1234});
    EXPECT_EQ(reg(SSP_DUMMY), 0xFFFF);
    EXPECT_EQ(reg(SSP_PC), 0x400);
    svp_dsp_run(1);
    EXPECT_EQ(reg(SSP_X), 0x1234);
    EXPECT_EQ(reg(SSP_PC), 0x402);
    EXPECT_EQ(svp()->program[0x3FF], 0);  // instruction RAM is not overwritten
}

TEST_F(SvpTest, PointerPostModifyAndModuloWidth)
{
    // The width in ST sets the modulo block: 3 means 8 words, 0 means 256. On reads, modes 3 and 2
    // step up and down within that block, so 0x07 goes to 0x00 and 0x08 to 0x0F, while mode 1
    // steps up without the modulo. Writes in modes 3 and 2 ignore the block: 0x07 goes to 0x08.
    const struct {
        uint16_t width;
        uint8_t start;
        int mode;
        bool write;
        uint8_t after;
    } cases[] = {
        {3, 0x07, 3, false, 0x00}, {3, 0x08, 2, false, 0x0F}, {3, 0x07, 1, false, 0x08},
        {0, 0xFF, 3, false, 0x00}, {0, 0x00, 2, false, 0xFF}, {3, 0x07, 3, true, 0x08},
        {3, 0x08, 2, true, 0x07},  {2, 0x13, 3, false, 0x10}, {0, 0x05, 0, false, 0x05},
    };
    for (auto &c : cases) {
        load({c.write ? st_ind(SSP_X, 0, c.mode) : ld_ind(SSP_X, 0, c.mode)});
        set(SSP_ST, c.width);
        s().r[0] = c.start;
        s().ram[c.start] = 0xABCD;
        set(SSP_X, 0x5555);
        svp_dsp_run(1);
        EXPECT_EQ(s().r[0], c.after) << int(c.start) << " mode " << c.mode << " w " << c.width;
        if (c.write) EXPECT_EQ(s().ram[c.start], 0x5555);
        else EXPECT_EQ(reg(SSP_X), 0xABCD);
        s().ram[c.start] = 0;
    }
}

TEST_F(SvpTest, PointerThreeAndSevenAddressWordsDirectly)
{
    load({ld_ind(SSP_X, 3, 2), ld_ind(SSP_Y, 7, 1)});
    // 0x40 is a decoy: for pointers 3 and 7 the mode number is the address, so words 2 and 256 + 1
    // are read and r[3] stays unchanged.
    s().r[3] = 0x40;
    s().ram[2] = 0x1111;
    s().ram[256 + 1] = 0x2222;
    svp_dsp_run(2);
    EXPECT_EQ(reg(SSP_X), 0x1111);
    EXPECT_EQ(reg(SSP_Y), 0x2222);
    EXPECT_EQ(s().r[3], 0x40);
}

TEST_F(SvpTest, StackWrapsBothWays)
{
    load({ld(SSP_X, SSP_STACK), ld(SSP_STACK, SSP_Y)});
    // The stack has six words, 0-5. Popping at 0 wraps to word 5; pushing at 6 wraps to word 0 and
    // leaves STACK at 1.
    s().stack[5] = 0x5EAF;
    set(SSP_Y, 0x0BAD);
    svp_dsp_run(1);  // pop with STACK 0
    EXPECT_EQ(reg(SSP_X), 0x5EAF);
    EXPECT_EQ(reg(SSP_STACK), 5);
    set(SSP_STACK, 6);
    svp_dsp_run(1);  // push with STACK 6
    EXPECT_EQ(s().stack[0], 0x0BAD);
    EXPECT_EQ(reg(SSP_STACK), 1);
}

TEST_F(SvpTest, CallWithFullStackStoresAtWordZero)
{
    load({call(0, 0), 0x0500});
    set(SSP_STACK, 6);
    svp_dsp_run(1);
    EXPECT_EQ(reg(SSP_PC), 0x500);
    // The return address is the word after the two-word call at 0x400.
    EXPECT_EQ(s().stack[0], 0x402);
    EXPECT_EQ(reg(SSP_STACK), 1);
}

TEST_F(SvpTest, ProgrammableMemorySetUpByPmc)
{
    load({ldi(SSP_PMC), 0x1234, ldi(SSP_PMC), 0x0018, ld(SSP_PM1, SSP_DUMMY), ldi(SSP_ST), 0x0060, ldi(SSP_PM1), 0xBEEF,
          ld(SSP_X, SSP_PMC)});
    svp_dsp_run(3);
    // The two PMC writes supply the low half, 0x1234, and then the high half, 0x0018; the access
    // to PM1 with ST still 0 takes them as its write set-up. Once ST is 0x0060, a write to PM1
    // stores data instead, at DRAM word 0x1234.
    EXPECT_EQ(s().pm_write[1], 0x00181234u);
    EXPECT_EQ(s().emu_status & 3, 0u);
    svp_dsp_run(2);
    EXPECT_EQ(svp()->dram[0x1234], 0xBEEF);
    EXPECT_EQ(s().pm_write[1], 0x00181234u);
}

TEST_F(SvpTest, ProgrammableMemoryStreams)
{
    // Read set-up 0x08000100 (ROM words from 0x100), then DRAM writes that advance by 2
    // (code 2) and an overwrite store that keeps the nibbles written as zero.
    uint16_t *rom_words = reinterpret_cast<uint16_t *>(cart8_buffer());
    rom_words[0x100] = 0x1111;
    rom_words[0x101] = 0x2222;
    load({ldi(SSP_PMC),
          0x0100,
          ldi(SSP_PMC),
          0x0800,
          ld(SSP_DUMMY, SSP_PM0),
          ldi(SSP_PMC),
          0x0040,
          ldi(SSP_PMC),
          0x1018,
          ld(SSP_PM2, SSP_DUMMY),
          ldi(SSP_PMC),
          0x0050,
          ldi(SSP_PMC),
          0x0418,
          ld(SSP_PM4, SSP_DUMMY),
          ldi(SSP_ST),
          0x0020,
          ld(SSP_X, SSP_PM0),
          ld(SSP_Y, SSP_PM0),
          ld(SSP_PM2, SSP_X),
          ld(SSP_PM2, SSP_Y),
          ldi(SSP_PM4),
          0x0A0B});
    svp()->dram[0x50] = 0x1234;
    svp_dsp_run(10);
    EXPECT_EQ(s().pm_read[0], 0x08000100u);
    EXPECT_EQ(s().pm_write[2], 0x10180040u);
    svp_dsp_run(5);
    EXPECT_EQ(reg(SSP_X), 0x1111);
    EXPECT_EQ(reg(SSP_Y), 0x2222);
    // Two reads moved the ROM address on by 1 each, and two writes the DRAM address by 2 each. In
    // the last store, 0x0A0B over 0x1234 changes only the nonzero nibbles, giving 0x1A3B.
    EXPECT_EQ(s().pm_read[0], 0x08000102u);
    EXPECT_EQ(svp()->dram[0x40], 0x1111);
    EXPECT_EQ(svp()->dram[0x42], 0x2222);
    EXPECT_EQ(s().pm_write[2], 0x10180044u);
    EXPECT_EQ(svp()->dram[0x50], 0x1A3B);
}

TEST_F(SvpTest, WaitsForTheMainCpu)
{
    load({ld(SSP_X, SSP_PM0)});
    svp_dsp_run(100);
    EXPECT_EQ(s().emu_status & SSP_WAIT_XST, SSP_WAIT_XST);
    EXPECT_EQ(reg(SSP_PC), 0x401);  // stopped after one instruction

    s().emu_status = SSP_WAIT_30FE06 | SSP_WAIT_30FE08;
    // Writing 0 does not end a wait; a nonzero word clears only the flag of its own address. Byte
    // address 0x30FE08 is DRAM word 0x7F04.
    svp_dram_write16(0x30FE06, 0);
    EXPECT_EQ(s().emu_status, SSP_WAIT_30FE06 | SSP_WAIT_30FE08);
    svp_dram_write16(0x30FE06, 1);
    EXPECT_EQ(s().emu_status, (uint32_t)SSP_WAIT_30FE08);
    svp_dram_write16(0x30FE08, 0x100);
    EXPECT_EQ(s().emu_status, 0u);
    EXPECT_EQ(svp()->dram[0xFE08 / 2], 0x100);
}

TEST_F(SvpTest, HighOpcodesDoNothingForOneCycle)
{
    for (uint32_t word : {0xFA00u, 0xFC33u, 0xFFFFu, 0x1000u}) {
        load({(uint16_t)word, ldi(SSP_X), 0x7777});
        std::vector<uint8_t> before(sizeof(Ssp1601State));
        memcpy(before.data(), &s(), before.size());
        svp_dsp_run(1);
        EXPECT_EQ(reg(SSP_PC), 0x401) << std::hex << word;
        set(SSP_PC, 0x400);
        // Putting PC back makes the two states comparable byte for byte, so a register, flag or
        // RAM word changed by the opcode shows up.
        EXPECT_EQ(memcmp(before.data(), &s(), before.size()), 0) << std::hex << word;
    }
}

TEST_F(SvpTest, DotProductWithMultiplyAccumulate)
{
    load({ldi_ptr(0, 0), ldi_ptr(4, 0), 0xB644, 0x9644, 0x9644, 0x9644, 0x8007, branch(0, 0), 0x0407});
    const int16_t a[4] = {3, -2, 5, 7}, b[4] = {4, 6, -1, 2};
    for (int i = 0; i < 4; i++) {
        s().ram[i] = (uint16_t)a[i];
        s().ram[256 + i] = (uint16_t)b[i];
    }
    svp_dsp_run(20);
    // 3 * 4 - 2 * 6 - 5 * 1 + 7 * 2 = 9, and the products count double, so A holds 18. The branch
    // at 0x407 jumps to itself and uses up the rest of the run.
    EXPECT_EQ((int32_t)s().gr[SSP_A], 2 * 9);
    EXPECT_EQ(s().r[0], 4);
    EXPECT_EQ(s().r[4], 4);
    EXPECT_EQ(reg(SSP_PC), 0x407);
}

TEST_F(SvpTest, LoopWithSubroutine)
{
    // Count a RAM word down from 5, adding 3 to another word in a subroutine each time.
    uint16_t *rom_words = reinterpret_cast<uint16_t *>(cart8_buffer());
    // Placed at 0x410, clear of the nine words load() writes from 0x400 on, so it survives the
    // load.
    const uint16_t sub[] = {ld_a_ram(0x21), alu_imm(76, 3), st_ram_a(0x21), RET};
    memcpy(rom_words + 0x410, sub, sizeof sub);
    load({call(0, 0), 0x0410, ld_a_ram(0x20), alu_imm(28, 1), st_ram_a(0x20), branch(5, 0), 0x0400, branch(0, 0),
          0x0407});
    s().ram[0x20] = 5;
    svp_dsp_run(200);
    // Five passes take the counter from 5 to 0 and the sum to 5 * 3 = 15. STACK is back at 0,
    // since each call was matched by a return.
    EXPECT_EQ(s().ram[0x20], 0);
    EXPECT_EQ(s().ram[0x21], 15);
    EXPECT_EQ(reg(SSP_STACK), 0);
    EXPECT_EQ(reg(SSP_PC), 0x407);
    EXPECT_TRUE(reg(SSP_ST) & 0x2000);
}

TEST_F(SvpTest, CompareAndModifyA)
{
    load({alu_imm(60, 5), alu_imm(60, 6), 0x9006 /* neg */, 0x9007 /* abs */, 0x9002 /* sar */});
    set(SSP_A, 5);
    // Comparing 5 with 5 sets the zero flag, 0x2000; 5 with 6 clears it and sets the negative
    // flag, 0x8000. A keeps its value in both. The later steps work on all 32 bits, so halving 5
    // << 16 gives 5 << 15.
    svp_dsp_run(1);
    EXPECT_TRUE(reg(SSP_ST) & 0x2000);
    svp_dsp_run(1);
    EXPECT_EQ(reg(SSP_ST) & 0xA000, 0x8000);
    EXPECT_EQ(reg(SSP_A), 5);
    svp_dsp_run(1);
    EXPECT_EQ((int32_t)s().gr[SSP_A], -(5 << 16));
    svp_dsp_run(1);
    EXPECT_EQ((int32_t)s().gr[SSP_A], 5 << 16);
    svp_dsp_run(1);
    EXPECT_EQ((int32_t)s().gr[SSP_A], 5 << 15);
}

TEST_F(SvpTest, CellArrangedReadsCoverTheFirstHalfOfDram)
{
    // Each word holds its own index, so a read tells which word it came from. 0x8000 distinct
    // results from 0x8000 reads mean that no word is read twice or left out.
    for (uint32_t w = 0; w < 0x8000; w++) svp()->dram[w] = (uint16_t)w;
    for (auto read : {svp_dram_cell_read1, svp_dram_cell_read2}) {
        std::set<uint32_t> seen;
        for (uint32_t a = 0; a < 0x10000; a += 2) seen.insert(read(0x390000 + a));
        EXPECT_EQ(seen.size(), 0x8000u);
    }
    EXPECT_EQ(svp_dram_cell_read1(0x390000), 0u);
    // Offset bit 8 is 0x100 bytes, which is word 0x80.
    EXPECT_EQ(svp_dram_cell_read1(0x390004), 0x80u);  // address bit 2 becomes offset bit 8
}

TEST_F(SvpTest, DramIsMappedForThe68000AndTheZ80)
{
    const Cpu68kMapEntry *map = cpu68k_main_state.memory_map;
    EXPECT_EQ(map[0x30].base, svp()->dram);
    EXPECT_EQ(map[0x30].read16, nullptr);
    // Block 0x30 needs a write handler because writes to 0x30FE06 and 0x30FE08 can end a DSP wait;
    // those words are not in block 0x31, which has none.
    EXPECT_EQ(map[0x30].write16, svp_dram_write16);
    EXPECT_EQ(map[0x31].base, svp()->dram + 0x8000);
    EXPECT_EQ(map[0x31].write16, nullptr);
    EXPECT_EQ(map[0x39].read16, svp_dram_cell_read1);
    EXPECT_EQ(map[0x3A].read16, svp_dram_cell_read2);
    svp()->dram[0] = 0xA1B2;
    EXPECT_EQ(map[0x39].read8(0x390000), 0xA1u);  // even address: high byte
    EXPECT_EQ(map[0x39].read8(0x390001), 0xB2u);
    EXPECT_EQ(z80_bank_map[0x3A].read(0x3A0001), 0xB2u);
    EXPECT_EQ(svp_record, static_cast<void *>(cart8_buffer() + SVP_RECORD_OFFSET));
}
