// The gate array as both CPUs see it: reset and bus request, the program-RAM window, word
// RAM in 2M and 1M with its views, write protection, backup RAM, the font registers and
// the RAM cartridge.
#include "mcd_fixture.h"

#include <cstring>

#include "lumo32x.h"
#include "test_cases.h"

namespace {

uint16_t main_word(uint32_t a) { return m68k_read16(a); }
uint16_t sub_word(uint32_t a) { return s68k_read16(a); }

TEST_F(McdTest, ReleasedSubCpuStartsFromProgramRamVectors40CyclesLater)
{
    Lumo_mcd->prg_ram[0] = 0x0007, Lumo_mcd->prg_ram[1] = 0xFF00;
    Lumo_mcd->prg_ram[2] = 0x0000, Lumo_mcd->prg_ram[3] = 0x1234;
    main_at(1000);
    uint32_t now = lmcd_cycles_m68k_to_s68k(1000);
    m68k_write8(0xA12001, 1);
    EXPECT_EQ(misc().sub_reset_busreq, 1);
    EXPECT_EQ(misc().run_flags & MCD_RUN_RESET_HELD, 0u);
    EXPECT_EQ(LumoCpuFS68k.stored_pc, 0x1234u);
    EXPECT_EQ(LumoCpuFS68k.regs[15], 0x7FF00u);
    EXPECT_EQ(SekCycleCntS68k, now + 40);
    EXPECT_EQ(main_word(0xA12000) & 3, 1);

    // A bus request alone stops it without a reset; releasing it goes on where it was.
    m68k_write8(0xA12001, 3);
    LumoCpuFS68k.stored_pc = 0x2000;
    m68k_write8(0xA12001, 1);
    EXPECT_EQ(LumoCpuFS68k.stored_pc, 0x2000u);
}

TEST_F(McdTest, ProgramRamWindowShowsTheBankWhileTheSubCpuIsHeld)
{
    for (uint32_t bank = 0; bank < 4; bank++) Lumo_mcd->prg_ram[bank * 0x10000] = (uint16_t)(0xA000 + bank);
    for (uint32_t bank = 0; bank < 4; bank++) {
        m68k_write8(0xA12003, (uint8_t)(bank << 6));
        EXPECT_EQ(regs()[3] >> 6, bank);
        EXPECT_EQ(main_word(0x020000), 0xA000 + bank);
        m68k_write16(0x020002, (uint16_t)(0xB000 + bank));
        EXPECT_EQ(Lumo_mcd->prg_ram[bank * 0x10000 + 1], 0xB000 + bank);
    }
    EXPECT_EQ(regs()[3] & MCD_MODE_RET, MCD_MODE_RET);  // word RAM stays with the main CPU
    m68k_write8(0xA12001, 1);
    EXPECT_EQ(main_word(0x020000), 0);
    m68k_write8(0xA12001, 2);
    EXPECT_EQ(main_word(0x020000), 0xA003);
}

TEST_F(McdTest, WordRamIn2MGoesToTheSubCpuByDmnaAndBackByRet)
{
    m68k_write16(0x200000, 0x1234);
    EXPECT_EQ(Lumo_mcd->word_ram2M[0], 0x1234);
    m68k_write8(0xA12003, MCD_MODE_DMNA);
    EXPECT_EQ(regs()[3] & 7, MCD_MODE_DMNA);
    EXPECT_EQ(main_word(0x200000), 0);
    EXPECT_EQ(sub_word(0x080000), 0x1234);
    s68k_write16(0x0BFFFE, 0x5678);
    EXPECT_EQ(Lumo_mcd->word_ram2M[0x1FFFF], 0x5678);
    EXPECT_FALSE(misc().run_flags & MCD_RUN_SUB_WRAM_STOP);

    s68k_write8(0xFF8003, MCD_MODE_RET);
    EXPECT_EQ(regs()[3] & 7, MCD_MODE_RET);
    EXPECT_EQ(main_word(0x23FFFE), 0x5678);
    EXPECT_EQ(main_word(0xA12002) & 3, MCD_MODE_RET);
}

TEST_F(McdTest, SubCpuStopsOnMainOwnedWordRamUntilARemap)
{
    Lumo_mcd->word_ram2M[8] = 0x4321;
    SekCycleCntS68k = 2000;
    LumoCpuFS68k.cycles_left = 500;
    EXPECT_EQ(sub_word(0x080010), 0x4321);  // the access completes
    EXPECT_TRUE(misc().run_flags & MCD_RUN_SUB_WRAM_STOP);
    EXPECT_EQ(LumoCpuFS68k.cycles_left, 0);
    EXPECT_EQ(SekCycleCntS68k, 1500u);
    s68k_write8(0x080011, 0x99);
    EXPECT_EQ(Lumo_mcd->word_ram2M[8], 0x4399);
    // Stopped, its time passes without running.
    const std::vector<uint16_t> loop = {0x60FE};
    Lumo_mcd->prg_ram[0] = 0x0007, Lumo_mcd->prg_ram[1] = 0xFF00, Lumo_mcd->prg_ram[3] = 0x0200;
    put_prg(0x200, loop);
    misc().sub_reset_busreq = 1;
    sub_at(2000);
    uint32_t pc = LumoCpuFS68k.stored_pc;
    lmcd_sync_s68k(100000);
    EXPECT_EQ(LumoCpuFS68k.stored_pc, pc);
    m68k_write8(0xA12003, MCD_MODE_DMNA);
    EXPECT_FALSE(misc().run_flags & MCD_RUN_SUB_WRAM_STOP);
}

TEST_F(McdTest, WordRamIn1MSwapsBanksByRetAndKeepsTheDmnaRules)
{
    s68k_write8(0xFF8003, MCD_MODE_1M);  // RET 0: main bank 0, sub bank 1
    EXPECT_EQ(regs()[3] & 7, MCD_MODE_1M);
    m68k_write16(0x200000, 0xAAAA);
    s68k_write16(0x0C0000, 0xBBBB);
    EXPECT_EQ(Lumo_mcd->word_ram1M[0][0], 0xAAAA);
    EXPECT_EQ(Lumo_mcd->word_ram1M[1][0], 0xBBBB);

    m68k_write8(0xA12003, MCD_MODE_DMNA);  // 1 leaves DMNA
    EXPECT_EQ(regs()[3] & MCD_MODE_DMNA, 0);
    m68k_write8(0xA12003, 0);  // 0 asks for the swap
    EXPECT_EQ(regs()[3] & MCD_MODE_DMNA, MCD_MODE_DMNA);

    s68k_write8(0xFF8003, MCD_MODE_1M | MCD_MODE_RET);
    EXPECT_EQ(regs()[3] & 7, MCD_MODE_1M | MCD_MODE_RET);  // swapped, DMNA cleared
    EXPECT_EQ(main_word(0x200000), 0xBBBB);
    EXPECT_EQ(sub_word(0x0C0000), 0xAAAA);
}

TEST_F(McdTest, Switching2MTo1MAndBackKeepsWhatBothCpusSee)
{
    for (uint32_t i = 0; i < 0x20000; i++) m68k_write16(0x200000 + 2 * i, (uint16_t)(i * 7 + 1));
    s68k_write8(0xFF8003, MCD_MODE_1M);
    // 1M: the words at 4j go to bank 0, those at 4j + 2 to bank 1.
    for (uint32_t j : {0u, 1u, 0x7FFFu, 0xFFFFu}) {
        EXPECT_EQ(main_word(0x200000 + 2 * j), (uint16_t)(2 * j * 7 + 1)) << j;
        EXPECT_EQ(sub_word(0x0C0000 + 2 * j), (uint16_t)((2 * j + 1) * 7 + 1)) << j;
    }
    s68k_write8(0xFF8003, MCD_MODE_RET);
    EXPECT_EQ(regs()[3] & 7, MCD_MODE_RET);
    for (uint32_t i = 0; i < 0x20000; i++) ASSERT_EQ(main_word(0x200000 + 2 * i), (uint16_t)(i * 7 + 1)) << i;
}

struct CellCase {
    const char *name;
    uint32_t a;
    uint32_t bank_byte;
};
VANTREL_PRINT_CASE_BY_NAME(CellCase)

class McdCellTest : public McdTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(McdCellTest, CellViewAddressesTheBank)
{
    const CellCase &c = GetParam();
    EXPECT_EQ(lmcd_cell_address(c.a), c.bank_byte);
    s68k_write8(0xFF8003, MCD_MODE_1M | MCD_MODE_RET);  // the main CPU has bank 1
    reinterpret_cast<uint8_t *>(Lumo_mcd->word_ram1M[1])[c.bank_byte ^ 1] = 0x5C;
    EXPECT_EQ(m68k_read8(0x220000 + c.a), 0x5C);
    m68k_write8(0x220000 + c.a, 0xC5);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(Lumo_mcd->word_ram1M[1])[c.bank_byte ^ 1], 0xC5);
}

// Worked by hand from the column and row parts of each q.
INSTANTIATE_TEST_SUITE_P(Quarters, McdCellTest,
                         ::testing::Values(CellCase{"q0", 0x00406, 0x00106}, CellCase{"q3", 0x0FFFF, 0x0FFFF},
                                           CellCase{"q4", 0x10204, 0x10104}, CellCase{"q5", 0x17C01, 0x100F9},
                                           CellCase{"q6", 0x1810C, 0x18304}, CellCase{"q7", 0x1C1A5, 0x1C90D}),
                         case_name<CellCase>);

struct PixelCase {
    const char *name;
    int pm;
    bool word;
    uint8_t old_byte;  // the bank byte behind sub addresses 0x080000 and 0x080001
    uint32_t value;
    uint32_t address;
    uint8_t new_byte;
};
VANTREL_PRINT_CASE_BY_NAME(PixelCase)

class McdPixelTest : public McdTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(McdPixelTest, PixelViewWritesByPriorityMode)
{
    const PixelCase &c = GetParam();
    s68k_write8(0xFF8003, (uint8_t)(MCD_MODE_1M | c.pm << 3));  // the sub CPU has bank 1
    uint8_t *bank = reinterpret_cast<uint8_t *>(Lumo_mcd->word_ram1M[1]);
    bank[0x1000 ^ 1] = c.old_byte;
    uint32_t a = 0x080000 + 0x2000 + c.address;
    if (c.word) s68k_write16(a, (uint16_t)c.value);
    else s68k_write8(a, (uint8_t)c.value);
    EXPECT_EQ(bank[0x1000 ^ 1], c.new_byte);
    // Reads: each nibble on its address, both in a word.
    EXPECT_EQ(s68k_read8(0x082000), c.new_byte >> 4);
    EXPECT_EQ(s68k_read8(0x082001), c.new_byte & 0xF);
    EXPECT_EQ(s68k_read16(0x082000), (c.new_byte >> 4) << 8 | (c.new_byte & 0xF));
}

INSTANTIATE_TEST_SUITE_P(Modes, McdPixelTest,
                         ::testing::Values(PixelCase{"pm0_byte_high", 0, false, 0x57, 0x0, 0, 0x07},
                                           PixelCase{"pm0_byte_low", 0, false, 0x57, 0xA, 1, 0x5A},
                                           PixelCase{"pm1_byte_onto_zero", 1, false, 0x07, 0x9, 0, 0x97},
                                           PixelCase{"pm1_byte_onto_set", 1, false, 0x57, 0x9, 0, 0x57},
                                           PixelCase{"pm1_byte_zero_onto_zero", 1, false, 0x07, 0x0, 0, 0x07},
                                           PixelCase{"pm2_byte_zero_kept", 2, false, 0x57, 0x0, 1, 0x57},
                                           PixelCase{"pm2_byte_over", 2, false, 0x57, 0x3, 1, 0x53},
                                           PixelCase{"pm3_byte_over", 3, false, 0x57, 0x3, 0, 0x37},
                                           PixelCase{"pm0_word", 0, true, 0x57, 0x0C00, 0, 0xC0},
                                           PixelCase{"pm1_word", 1, true, 0x50, 0x0C0D, 0, 0x5D},
                                           PixelCase{"pm2_word", 2, true, 0x57, 0x0C00, 0, 0xC7},
                                           PixelCase{"pm3_word", 3, true, 0x57, 0x000D, 0, 0x5D}),
                         case_name<PixelCase>);

TEST_F(McdTest, WriteProtectionCoversProtectSizeTimes512)
{
    const struct {
        uint8_t size;
        uint32_t a;
        bool lands;
    } cases[] = {{0, 0x000000, true},     {0x10, 0x001FFE, false}, {0x10, 0x002000, true},
                 {0xFF, 0x01FDFE, false}, {0xFF, 0x01FE00, true},  {0xFF, 0x020000, true}};
    for (const auto &c : cases) {
        m68k_write8(0xA12002, c.size);
        EXPECT_EQ(main_word(0xA12002) >> 8, c.size);
        s68k_write16(c.a, 0x1357);
        s68k_write8(c.a + 1, 0x24);
        uint16_t w = Lumo_mcd->prg_ram[c.a / 2];
        EXPECT_EQ(w, c.lands ? 0x1324 : 0) << std::hex << c.a;
        Lumo_mcd->prg_ram[c.a / 2] = 0;
    }
    // The sub CPU's byte write to $FF8002 is a memory-mode write.
    s68k_write8(0xFF8002, 0x40);
    EXPECT_EQ(regs()[2], 0xFF);
}

TEST_F(McdTest, BackupRamUsesTheOddBytes)
{
    // Power-on formats it: the directory's last 64 bytes.
    EXPECT_EQ(std::memcmp(Lumo_mcd->bram + 0x1FE0, "SEGA_CD_ROM", 11), 0);
    EXPECT_EQ(std::memcmp(Lumo_mcd->bram + 0x1FF0, "RAM_CARTRIDGE___", 16), 0);
    EXPECT_EQ(Lumo_mcd->bram[0x1FC0], 0x5F);
    Lumo.sram.changed = 0;
    s68k_write8(0xFE0001, 0x5A);
    s68k_write8(0xFE0002, 0x77);  // even: ignored
    EXPECT_EQ(Lumo_mcd->bram[0], 0x5A);
    EXPECT_EQ(Lumo_mcd->bram[1], 0);
    EXPECT_EQ(Lumo.sram.changed, 1);
    EXPECT_EQ(s68k_read8(0xFE0000), 0x5A);
    EXPECT_EQ(s68k_read8(0xFE4001), 0x5A);  // every 16 KB again
    s68k_write16(0xFE3FFE, 0x1288);
    EXPECT_EQ(Lumo_mcd->bram[0x1FFF], 0x88);
    EXPECT_EQ(s68k_read16(0xFE3FFE), 0x88);
}

TEST_F(McdTest, FontRegistersExpandBitsIntoColours)
{
    s68k_write8(0xFF804C, 0x3A);  // either byte sets the colours: foreground 3, background A
    EXPECT_EQ(sub_word(0xFF804C), 0x003A);
    s68k_write16(0xFF804E, 0x8421);
    EXPECT_EQ(sub_word(0xFF8050), 0x3AAA);
    EXPECT_EQ(sub_word(0xFF8052), 0xA3AA);
    EXPECT_EQ(sub_word(0xFF8054), 0xAA3A);
    EXPECT_EQ(sub_word(0xFF8056), 0xAAA3);
}

TEST_F(McdTest, SubRegisterWordWritesKeepTheirHalves)
{
    s68k_write16(0xFF800E, 0x1234);
    EXPECT_EQ(regs()[0x0E], 0);
    EXPECT_EQ(regs()[0x0F], 0x34);
    m68k_write16(0xA1200E, 0x5678);  // the main CPU writes only its own flags
    EXPECT_EQ(main_word(0xA1200E), 0x5634);
    s68k_write16(0xFF8030, 0x1234);
    EXPECT_EQ(sub_word(0xFF8030), 0x0034);
    s68k_write16(0xFF8034, 0xFFFF);
    EXPECT_EQ(regs()[0x34], 0x7F);
    EXPECT_EQ(sub_word(0xFF8034), 0);
    // Command words are the main CPU's, status words the sub CPU's.
    s68k_write16(0xFF8010, 0x1111);
    m68k_write16(0xA12020, 0x2222);
    EXPECT_EQ(main_word(0xA12010), 0);
    EXPECT_EQ(sub_word(0xFF8020), 0);
}

TEST_F(McdTest, ByteWriteToFF8067StartsTheAsicWithTheByteRepeated)
{
    s68k_write8(0xFF8067, 0x13);
    EXPECT_EQ(sub_word(0xFF8066), 0x1312);
    EXPECT_EQ(regs()[0x58], 0x80);
    EXPECT_EQ(gfx.trace_off, (0x1312u / 2) * 8);
    // In 1M a start does nothing.
    regs()[0x58] = 0;
    s68k_write8(0xFF8003, MCD_MODE_1M);
    s68k_write16(0xFF8066, 0x0100);
    EXPECT_EQ(regs()[0x58], 0);
    EXPECT_EQ(gfx.trace_off, (0x1312u / 2) * 8);
}

TEST_F(McdTest, RamCartridgeReportsSize3AndKeepsDataAfter8192Bytes)
{
    EXPECT_EQ(m68k_read8(0x400001), 0);  // no option: nothing there
    LumoIn.option_word |= OPT_RAM_CART;
    LumoReset();
    ASSERT_NE(Lumo.sram.data, nullptr);
    EXPECT_EQ(m68k_read8(0x400001), 3);
    EXPECT_EQ(m68k_read8(0x400000), 0);
    m68k_write8(0x600003, 0x77);  // write-protected
    EXPECT_EQ(Lumo.sram.data[MCD_RAMCART_DATA + 1], 0);
    m68k_write8(0x700001, 1);
    EXPECT_EQ(m68k_read8(0x700001), 1);
    m68k_write8(0x600003, 0x77);
    m68k_write16(0x61FFFE, 0x1266);
    EXPECT_EQ(Lumo.sram.data[MCD_RAMCART_DATA + 1], 0x77);
    EXPECT_EQ(Lumo.sram.data[MCD_RAMCART_DATA + 0xFFFF], 0x66);
    EXPECT_EQ(m68k_read8(0x600003), 0x77);
    EXPECT_EQ(Lumo.sram.data[0x0001], 0);
}

TEST_F(McdTest, BlockMadeByTheMapBuilderHoldsSegaAt0x100)
{
    LumoExitMCD();
    LumoMemSetupCD();
    ASSERT_NE(Lumo_mcd, nullptr);
    char text[5] = {};
    for (int i = 0; i < 4; i++) text[i] = (char)m68k_read8(0x100 + (uint32_t)i);
    EXPECT_STREQ(text, "SEGA");
}

}  // namespace

namespace {

TEST_F(McdTest, VdpDmaSourcesInTheMegaCdWindows)
{
    const uint16_t *base = nullptr;
    uint32_t mask = 0, source;
    // The boot ROM as it is; the program-RAM window and word RAM one word early.
    source = 0x100;
    ASSERT_EQ(lmcd_dma_window(0x200, &source, &base, &mask), 1);
    EXPECT_EQ(base, Lumo_mcd->bios_image);
    EXPECT_EQ(mask, 0x1FFFFu);
    EXPECT_EQ(source, 0x100u);
    m68k_write8(0xA12003, 0x80);
    source = 0x10000;
    ASSERT_EQ(lmcd_dma_window(0x20000, &source, &base, &mask), 1);
    EXPECT_EQ(base, Lumo_mcd->prg_ram + 2 * 0x10000);
    EXPECT_EQ(source, 0xFFFFu);
    source = 0x110000;
    ASSERT_EQ(lmcd_dma_window(0x220000, &source, &base, &mask), 1);
    EXPECT_EQ(base, Lumo_mcd->word_ram2M + 0x10000);
    EXPECT_EQ(source, 0x10FFFFu);
    s68k_write8(0xFF8003, MCD_MODE_1M | MCD_MODE_RET);
    source = 0x100000;
    ASSERT_EQ(lmcd_dma_window(0x200000, &source, &base, &mask), 1);
    EXPECT_EQ(base, Lumo_mcd->word_ram1M[1]);
    source = 0x110000;
    ASSERT_EQ(lmcd_dma_window(0x220000, &source, &base, &mask), MCD_DMA_CELL_VIEW);
    EXPECT_EQ(base, Lumo_mcd->word_ram1M[1]);
    EXPECT_EQ(source, 0x10FFFFu);
    EXPECT_EQ(lmcd_dma_window(0x400000, &source, &base, &mask), 0);
}

// The 68000's DMA to the video chip: length words from a byte address, to the destination
// of a control-port command.
void vdp_dma(uint32_t source_byte, int words, uint16_t command_high, uint16_t command_low)
{
    const uint32_t src = source_byte >> 1;
    for (uint16_t w :
         {(uint16_t)0x8114, (uint16_t)0x8F02, (uint16_t)(0x9300 | (words & 0xFF)), (uint16_t)(0x9400 | (words >> 8)),
          (uint16_t)(0x9500 | (src & 0xFF)), (uint16_t)(0x9600 | ((src >> 8) & 0xFF)),
          (uint16_t)(0x9700 | ((src >> 16) & 0x7F)), command_high, command_low})
        m68k_write16(0xC00004, w);
}

// A DMA from the 1M cell-arranged view reads each word through the arrangement, one word
// early as from the rest of word RAM. Cell-view byte 0x1C104 (the eighth 16 KB part) is
// cell 0x1C1, row 2: byte 0x1C108 of the bank, word 0xE084. CRAM takes words until its end.
TEST_F(McdTest, VdpDmaFromTheCellViewReadsThroughTheArrangement)
{
    s68k_write8(0xFF8003, MCD_MODE_1M | MCD_MODE_RET);  // the main CPU's bank: 1
    for (uint32_t i = 0; i < 0x10000; i++) Lumo_mcd->word_ram1M[1][i] = (uint16_t)i;
    vdp_dma(0x220000 + 0x1C106, 64, 0x4000, 0x0080);  // VRAM at 0
    EXPECT_EQ(LumoMem.vram[0], 0xE084);
    for (uint32_t k = 0; k < 64; k++)
        ASSERT_EQ(LumoMem.vram[k], m68k_read16(0x220000 + 0x1C104 + 2 * k)) << "word " << k;
    EXPECT_EQ(LumoMem.vram[1], 0xE085);  // the other half of the same four bytes
    EXPECT_EQ(LumoMem.vram[2], 0xE104);  // byte 0x1C108: the next cell, 0x1C208 of the bank

    LumoMem.cram[0] = 0x0222;
    vdp_dma(0x220000 + 0x1C106, 64, 0xC07C, 0x0080);  // CRAM entries 62 and 63, then its end
    EXPECT_EQ(LumoMem.cram[62], m68k_read16(0x220000 + 0x1C104) & 0x0EEE);
    EXPECT_EQ(LumoMem.cram[63], m68k_read16(0x220000 + 0x1C106) & 0x0EEE);
    EXPECT_EQ(LumoMem.cram[0], 0x0222);
}

}  // namespace

namespace {

TEST_F(McdTest, SubRegistersKeepTheirBits)
{
    s68k_write8(0xFF800A, 0x12);  // either half of the DMA address sets both
    EXPECT_EQ(s68k_read16(0xFF800A), 0x1212);
    s68k_write8(0xFF8004, 0xFF);  // the destination clears the DMA address
    EXPECT_EQ(regs()[4], 7);
    EXPECT_EQ(s68k_read16(0xFF800A), 0);
    s68k_write8(0xFF8005, 0xFF);
    EXPECT_EQ(s68k_read16(0xFF8004), 0x071F);
    EXPECT_EQ(m68k_read16(0xA12004), 0x0700);
    s68k_write8(0xFF8000, 0xFF);  // the LEDs
    EXPECT_EQ(s68k_read16(0xFF8000), 0x0301);
    s68k_write8(0xFF804A, 0x5A);
    s68k_write8(0xFF804B, 0x77);  // the command's last byte runs the drive and reads 0
    EXPECT_EQ(regs()[0x4A], 0x5A);
    EXPECT_EQ(regs()[0x4B], 0);
    // HOCK rising while level 4 is on raises it; turning level 4 on while HOCK is set too.
    s68k_write8(0xFF8033, 1 << 4);
    s68k_write8(0xFF8037, 0xFC);
    EXPECT_EQ(regs()[0x37], 4);
    EXPECT_EQ(misc().sub_irq_pending, 1 << 4);
    SekIntAckFS68k(4);
    s68k_write8(0xFF8033, 0);
    s68k_write8(0xFF8033, 1 << 4);
    EXPECT_EQ(misc().sub_irq_pending, 1 << 4);
}

TEST_F(McdTest, PeripheralResetLeavesTheSubCpuRunning)
{
    misc().sub_reset_busreq = 1;
    misc().sub_irq_pending = 0x3E;
    std::memset(regs() + 0x38, 0x55, 10);
    sub_at(5000);
    s68k_write8(0xFF8001, 0);
    EXPECT_EQ(misc().sub_irq_pending, 0);
    EXPECT_EQ(misc().sub_reset_busreq, 1);
    EXPECT_EQ(regs()[0x36], 1);
    for (uint32_t r = 0x38; r < 0x41; r++) EXPECT_EQ(regs()[r], 0) << r;
    EXPECT_EQ(regs()[0x41], 0x0F);
    EXPECT_EQ(lmcd_event_times[MCD_EV_TICK], (5000u + 166666u) | 1);
    s68k_write8(0xFF8001, 1);  // bit 0 set: nothing
    EXPECT_EQ(lmcd_event_times[MCD_EV_TICK], (5000u + 166666u) | 1);
}

TEST_F(McdTest, IoPageOutsideTheGateArrayIsTheMegaDrives)
{
    EXPECT_EQ(m68k_read8(0xA10001), Lumo.m.version);
    EXPECT_EQ(Lumo.m.version & 0x20, 0);  // the Mega CD is attached
    m68k_write8(0xA11100, 1);             // the Z80 bus request
    EXPECT_EQ(Lumo.m.z80_run, 0);
    m68k_write16(0xA11100, 0x0000);
    EXPECT_EQ(Lumo.m.z80_run, 1);
    EXPECT_EQ(m68k_read16(0xA13000), 0);
}

// A Mega CD + 32X disc whose 32X goes off (ADEN cleared, or a state without 32X chunks)
// keeps the Mega CD's map: the BIOS at 0, the gate array and program RAM for the sub CPU.
TEST_F(McdTest, The32xSwitchedOffLeavesTheMegaCdMap)
{
    Lumo_mcd->prg_ram[0x100] = 0x1234;
    Lumo32xStartup();
    ASSERT_NE(LumoIn.hardware & HW_32X, 0);
    Lumo32xShutdown();
    EXPECT_EQ(LumoIn.hardware & (HW_32X | HW_MCD), HW_MCD);
    EXPECT_EQ(main_word(0x000000), 0x00FF);
    EXPECT_EQ(sub_word(0x000200), 0x1234);
    m68k_write8(0xA12001, 1);  // the sub CPU out of reset through the gate array
    EXPECT_EQ(misc().sub_reset_busreq, 1);
    EXPECT_EQ(main_word(0xA12000) & 3, 1);
}

}  // namespace

namespace {

TEST_F(McdTest, WithACartridgeTheWindowsStartAt0x400000)
{
    std::vector<uint16_t> cart(0x8000, 0x4E71);
    Lumo.rom = cart.data();
    Lumo.rom_size = 0x10000;
    LumoMemSetupCD();
    EXPECT_EQ(lmcd_base_address, 0x400000u);
    EXPECT_EQ(m68k_read16(0x000000), 0x4E71);  // the cartridge
    EXPECT_EQ(m68k_read16(0x400004), Lumo_mcd->bios_image[2]);
    Lumo_mcd->prg_ram[1] = 0x2468;
    EXPECT_EQ(m68k_read16(0x420002), 0x2468);
    m68k_write16(0x600000, 0x1357);
    EXPECT_EQ(Lumo_mcd->word_ram2M[0], 0x1357);
    EXPECT_EQ(m68k_read16(0x200000), 0);
    uint32_t source = 0x300000;
    const uint16_t *base = nullptr;
    uint32_t mask = 0;
    EXPECT_EQ(lmcd_dma_window(0x600000, &source, &base, &mask), 1);
    EXPECT_EQ(base, Lumo_mcd->word_ram2M);
    Lumo.rom = nullptr;
    Lumo.rom_size = 0;
}

}  // namespace
