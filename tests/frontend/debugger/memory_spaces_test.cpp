// The debugger's memory layer on the real machine core, with a fake 32X library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cartridge/md_cart.h"
#include "cd_hw/megacd.h"
#include "cd_hw/megacd_hw.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "debugger/memory_spaces.h"
#include "machine.h"
#include "ops/lib32x_ops.h"
#include "ops/notice_ops.h"
#include "ops/shell_ops.h"
#include "test_cases.h"
#include "vdp.h"

namespace {

// Reads and writes console memories a byte at a time through the memory_space calls, then checks
// the core's own state (vdp, the CPU registers, pixel_palette) for the stored result and its side
// effects. The state is global, so the fixture puts it back to a Mega Drive fresh from reset
// before a test, and a case that needs another console calls game itself. Most checks sit in a
// table of captureless lambdas run by one parameterized test. For the 32X, hooks in lib32x_ops
// lead to a fake that holds plain arrays and logs the calls it gets.
std::vector<std::string> notices;

// A 32X game's library: its memories and the calls the debugger makes.
struct Fake32x {
    // The video memories may be larger than what the layer shows of them: vsram has 0x80 (128)
    // bytes here, yet the 32X case expects a MEM_VSRAM of 80.
    alignas(2) uint8_t ram[0x10000], rom[0x400], sdram[0x40000], vram[0x10000], cram[0x200], vsram[0x80], regs[24];
    std::vector<std::string> calls;
};
Fake32x fake;

// The region number is the index into the table, so the order of its rows matters: region 4 is
// cram, which is why a CRAM write is logged as "poke 4 ...". A number outside 0 to 6 gives a null
// pointer and a size of 0.
uint8_t *fake_memory(int region, uint32_t *size)
{
    struct Area {
        uint8_t *p;
        uint32_t n;
    };
    const Area areas[] = {{fake.rom, sizeof fake.rom},   {fake.ram, sizeof fake.ram},   {fake.sdram, sizeof fake.sdram},
                          {fake.vram, sizeof fake.vram}, {fake.cram, sizeof fake.cram}, {fake.vsram, sizeof fake.vsram},
                          {fake.regs, sizeof fake.regs}};
    if (region < 0 || region > 6) return *size = 0, nullptr;
    *size = areas[region].n;
    return areas[region].p;
}

// Installs the hooks as captureless lambdas, which convert to plain function pointers and so reach
// their data through the global fake. Only ram and the call log are cleared; the other arrays keep
// what they held.
void use_fake_32x(void)
{
    std::memset(fake.ram, 0, sizeof fake.ram);
    fake.calls.clear();
    lib32x_ops.active = [] { return 1; };
    lib32x_ops.memory = fake_memory;
    lib32x_ops.poke_vdp = [](int region, uint32_t offset, uint8_t value) {
        fake.calls.push_back("poke " + std::to_string(region) + " " + std::to_string(offset) + " " +
                             std::to_string(value));
        return 1;
    };
    lib32x_ops.registers = [](int cpu, uint32_t *out, int room) {
        fake.calls.push_back("registers " + std::to_string(cpu));
        // The call is logged before this check, so a refused request still shows up in fake.calls.
        if (cpu > 1 || room < 18) return -1;
        for (int i = 0; i < 18; i++) out[i] = 0x1100u * (uint32_t)(i + 1);
        out[2] = 0x44A1;  // AF with F high, as the library keeps it
        return 18;
    };
}

// A console with its video chip fresh from reset and an empty pattern cache.
void game(uint8_t model)
{
    console_model = model;
    vdp_init();
    vdp_reset();
    // Cases count changed patterns from zero, so marks left by the reset or by an earlier case
    // must not remain in the cache lists.
    std::memset(vdp.pattern_dirty, 0, sizeof vdp.pattern_dirty);
    vdp.dirty_count = 0;
    std::memset(work_ram, 0, sizeof work_ram);
}

class MemorySpaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before the notify hook is set, so that it cannot take the hook away
        // again.
        shell_ops_reset_all();
        notices.clear();
        notice_ops.notify = [](const char *t) { notices.push_back(t); };
        game(MODEL_MEGA_DRIVE);
    }
    void TearDown() override
    {
        // The word RAM case ends with MCD_MODE_1M still set in this register; clearing it here
        // keeps the mode out of later tests.
        megacd_hw.regs[MCD_REG_MEMORY] = 0;
        cart_set_rom_size(0);
        shell_ops_reset_all();
    }
};

// The name labels the row in the test output; run takes nothing and returns nothing, so a case
// works on the global state alone.
struct EdgeCase {
    const char *name;
    void (*run)(void);
};
VANTREL_PRINT_CASE_BY_NAME(EdgeCase)

const EdgeCase edge_cases[] = {
    {"cram stored 1FF reads 0E EE",
     [] {
         // Nine stored bits, three for a colour part, spread out to the word 0000 BBB0 GGG0 RRR0.
         // With all nine set that is 0x0EEE, read high byte first. The size of 128 is 64 entries
         // of two bytes.
         vdp.cram[0] = 0x1FF;
         EXPECT_EQ(0x0E, memory_space_read(MEM_CRAM, 0));
         EXPECT_EQ(0xEE, memory_space_read(MEM_CRAM, 1));
         EXPECT_EQ(128u, memory_space_size(MEM_CRAM));
     }},
    {"cram byte narrowed and its entry refreshed",
     [] {
         // Colour 0x13 (line 1, entry 3) reads 0x00 0x24; its high byte becomes 0x0E.
         vdp.cram[0x13] = 0x00A;
         ASSERT_EQ(0x24, memory_space_read(MEM_CRAM, 0x27));
         // 0xDEAD is a marker: if it is still there after a write, the palette entry was not
         // recomputed.
         pixel_palette[0x13] = 0xDEAD;
         memory_space_write(MEM_CRAM, 0x26, 0x0E);
         // The stored 0x00A is 000 001 010 and reads as 0x0024. A high byte of 0x0E sets the top
         // three bits, giving 111 001 010 = 0x1CA, and the low byte stays 0x24.
         EXPECT_EQ(0x1CA, vdp.cram[0x13]);
         EXPECT_EQ(0x0E, memory_space_read(MEM_CRAM, 0x26));
         EXPECT_EQ(0x24, memory_space_read(MEM_CRAM, 0x27));
         EXPECT_NE(0xDEAD, pixel_palette[0x13]);
         pixel_palette[0x13] = 0xDEAD;
         memory_space_write(MEM_CRAM, 0x26, 0x0E);  // the same byte: nothing
         EXPECT_EQ(0xDEAD, pixel_palette[0x13]);
     }},
    {"cram entry 0 of a line refreshed only as the backdrop",
     [] {
         vdp.regs[7] = 0x20;  // backdrop: line 2, entry 0
         pixel_palette[0] = pixel_palette[0x10] = pixel_palette[0x20] = 0xDEAD;
         // Offset 0x20 is entry 0x10. The colour is stored, but no palette entry is recomputed
         // because the entry is neither drawn nor the backdrop.
         memory_space_write(MEM_CRAM, 0x20, 0x0E);  // line 1, entry 0: transparent
         EXPECT_EQ(0x1C0, vdp.cram[0x10]);
         EXPECT_EQ(0xDEAD, pixel_palette[0x10]);
         EXPECT_EQ(0xDEAD, pixel_palette[0]);
         memory_space_write(MEM_CRAM, 0x40, 0x0E);  // the backdrop
         // The backdrop colour is kept in pixel_palette[0], whichever line it comes from, so slot
         // 0x20 keeps its marker while slot 0 changes.
         EXPECT_EQ(0xDEAD, pixel_palette[0x20]);
         EXPECT_NE(0xDEAD, pixel_palette[0]);
     }},
    {"vram same byte refreshes only the sprite cache",
     [] {
         vdp.sprite_table_base = 0xD800;
         vdp.vram[0xD802] = 0x34;  // host order: offset 0xD803 is stored at 0xD802
         vdp.vram[0xD803] = 0x12;
         vdp.sprite_cache[2] = vdp.sprite_cache[3] = 0;
         // The byte equals the stored one, so no pattern is marked, yet the whole word at 0xD802
         // is copied to the sprite cache: both slots, 2 and 3, are filled.
         memory_space_write(MEM_VRAM, 0xD803, 0x34);
         EXPECT_EQ(0x34, vdp.sprite_cache[2]);
         EXPECT_EQ(0x12, vdp.sprite_cache[3]);
         EXPECT_EQ(0, vdp.dirty_count);
         memory_space_write(MEM_VRAM, 0xD802, 0x56);
         EXPECT_EQ(0x56, vdp.vram[0xD803]);
         EXPECT_EQ(0x56, vdp.sprite_cache[3]);
         ASSERT_EQ(1, vdp.dirty_count);
         // A pattern takes 32 bytes and a row of it 4, so 0xD802 lies in pattern 0x6C0, row 0, and
         // sets bit 0. Offset 0x1C below is 28, row 7 of pattern 0, and sets bit 7, which is 0x80.
         EXPECT_EQ(0xD802 >> 5, vdp.dirty_list[0]);
         EXPECT_EQ(1 << 0, vdp.pattern_dirty[0xD802 >> 5]);
         memory_space_write(MEM_VRAM, 0x1C, 0x01);  // outside the table: row 7 of pattern 0
         EXPECT_EQ(0x80, vdp.pattern_dirty[0]);
         EXPECT_EQ(0x56, vdp.sprite_cache[3]);
     }},
    {"vsram keeps eleven bits",
     [] {
         vdp.vsram[3] = 0x0042;
         memory_space_write(MEM_VSRAM, 6, 0xFF);
         // Offset 6 is the high byte of entry 3: 0x0042 becomes 0xFF42, and keeping the low eleven
         // bits leaves 0x742.
         EXPECT_EQ(0x742, vdp.vsram[3]);
         EXPECT_EQ(80u, memory_space_size(MEM_VSRAM));
         EXPECT_EQ(-1, memory_space_read(MEM_VSRAM, 80));
     }},
    {"68000 registers 66 71 72",
     [] {
         cpu68k_main_write_register(16, 0x00123456);
         cpu68k_main_write_register(17, 0x2700);
         // Registers take four bytes each, highest byte first. Offset 66 is 16 * 4 + 2, so it
         // replaces bits 15 to 8 of register 16; offset 71 is the lowest byte of register 17. The
         // 18 registers end at 71, and a write at 72 changes nothing.
         memory_space_write(MEM_68K_REGS, 66, 0xAB);
         EXPECT_EQ(0x0012AB56u, cpu68k_main_read_register(16));
         EXPECT_EQ(0xAB, memory_space_read(MEM_68K_REGS, 66));
         memory_space_write(MEM_68K_REGS, 71, 0x04);
         EXPECT_EQ(0x2704u, cpu68k_main_read_register(17) & 0xFFFF);
         EXPECT_EQ(72u, memory_space_size(MEM_68K_REGS));
         memory_space_write(MEM_68K_REGS, 72, 0x55);
         EXPECT_EQ(-1, memory_space_read(MEM_68K_REGS, 72));
         EXPECT_EQ(0x0012AB56u, cpu68k_main_read_register(16));
     }},
    {"z80 registers",
     [] {
         z80_state.af = 0x1234;
         z80_state.r = 0x85;
         z80_state.r2 = 0x80;
         z80_state.halt = 1;
         EXPECT_EQ(0x12, memory_space_read(MEM_Z80_REGS, 4));
         EXPECT_EQ(0x34, memory_space_read(MEM_Z80_REGS, 5));
         EXPECT_EQ(0x85, memory_space_read(MEM_Z80_REGS, 24));
         EXPECT_EQ(1, memory_space_read(MEM_Z80_REGS, 29));
         EXPECT_EQ(-1, memory_space_read(MEM_Z80_REGS, 30));
         // The Z80 registers can be read but not written: the write is dropped and AF keeps its
         // value.
         memory_space_write(MEM_Z80_REGS, 4, 0);
         EXPECT_EQ(0x1234u, z80_state.af);
     }},
    {"32X kinds",
     [] {
         use_fake_32x();
         // RAM is kept in host order, so offset 0x10 is stored at index 0x11. The two different
         // bytes prove that MEM_RAM reads the core's work_ram and MEM_32X_RAM the library's.
         work_ram[0x10 ^ 1] = 0x11;
         fake.ram[0x10 ^ 1] = 0x22;
         EXPECT_EQ(0x11, memory_space_read(MEM_RAM, 0x10));
         EXPECT_EQ(0x22, memory_space_read(MEM_32X_RAM, 0x10));
         EXPECT_EQ(80u, memory_space_size(MEM_VSRAM));
         EXPECT_EQ(0x200u, memory_space_size(MEM_CRAM));
         EXPECT_EQ(24u, memory_space_size(MEM_VDP_REGS));
         EXPECT_EQ(0x6000000u, memory_kind_base_address(MEM_32X_SDRAM));
         EXPECT_EQ(0x40000u, memory_space_size(MEM_32X_SDRAM));
         EXPECT_EQ(0, memory_space_get(MEM_68K_REGS).writable);
         // The reads and queries above may have called the library, so the log is emptied to hold
         // just the two writes.
         fake.calls.clear();
         memory_space_write(MEM_68K_REGS, 3, 0x55);
         memory_space_write(MEM_CRAM, 5, 0x99);
         // The write to the read-only CPU registers gets no further than a register read. The CRAM
         // write arrives as region 4, offset 5, value 0x99, which is 153.
         EXPECT_EQ((std::vector<std::string>{"registers 0", "poke 4 5 153"}), fake.calls);
         uint32_t r[CPU_REGISTERS_ROOM];
         ASSERT_EQ(18, cpu_registers_read(REGS_CPU_Z80, r));
         // The fake returned 0x44A1 for AF; the layer swaps its two bytes.
         EXPECT_EQ(0xA144u, r[2]);  // AF with A high
         EXPECT_EQ(-1, cpu_registers_read(REGS_CPU_SH2_MASTER, r));
         lib32x_ops_reset();
         EXPECT_EQ(0u, memory_space_size(MEM_32X_RAM));
     }},
    {"word RAM 1M and 2M",
     [] {
         game(MODEL_MEGA_CD);
         megacd_set_boot_cartridge(0);
         megacd_hw.regs[MCD_REG_MEMORY] = 0;
         EXPECT_EQ(262144u, memory_space_size(MEM_WORD_RAM));
         EXPECT_EQ(524288u, memory_space_size(MEM_PRG_RAM));
         // The case points this map entry at its own banks. It uses only EXPECT checks after this,
         // which do not leave the function, so the entry is put back even when one of them fails.
         Cpu68kMapEntry saved = cpu68k_main_state.memory_map[0x20];
         megacd_hw.regs[MCD_REG_MEMORY] = MCD_MODE_1M;
         megacd_hw.word_ram_1m[0][1] = 0xA0;
         megacd_hw.word_ram_1m[1][1] = 0xB1;
         // In 1M mode the bank shown is the one the 68000's map entry points to, not a fixed one.
         // Index 1 of a bank is offset 0, as its bytes are in host order too.
         cpu68k_main_state.memory_map[0x20].base = (uint16_t *)megacd_hw.word_ram_1m[0];
         EXPECT_EQ(131072u, memory_space_size(MEM_WORD_RAM));
         EXPECT_EQ(0xA0, memory_space_read(MEM_WORD_RAM, 0));
         cpu68k_main_state.memory_map[0x20].base = (uint16_t *)megacd_hw.word_ram_1m[1];  // banks swapped
         EXPECT_EQ(0xB1, memory_space_read(MEM_WORD_RAM, 0));
         cpu68k_main_state.memory_map[0x20] = saved;
         game(MODEL_MEGA_DRIVE);
         EXPECT_EQ(0u, memory_space_size(MEM_WORD_RAM));
     }},
    {"8-bit VRAM and the SG-1000 pattern cache",
     [] {
         game(MODEL_SG1000);
         EXPECT_EQ(16384u, memory_space_size(MEM_VRAM));
         EXPECT_EQ(-1, memory_space_read(MEM_VRAM, 16384));
         // The 8-bit consoles' VRAM is stored without the byte swap, so offset 0x3FFF is index
         // 0x3FFF. The SG-1000 marks no pattern as changed, while the same write on the Master
         // System marks one.
         memory_space_write(MEM_VRAM, 0x3FFF, 0x5A);
         EXPECT_EQ(0x5A, vdp.vram[0x3FFF]);
         EXPECT_EQ(0x5A, memory_space_read(MEM_VRAM, 0x3FFF));
         EXPECT_EQ(0, vdp.dirty_count);
         game(MODEL_SMS);
         memory_space_write(MEM_VRAM, 0x3FFF, 0x5A);
         EXPECT_EQ(1, vdp.dirty_count);
         EXPECT_STREQ("RAM", memory_kind_name(MEM_RAM));
         EXPECT_EQ(0xC000u, memory_kind_base_address(MEM_RAM));
         EXPECT_EQ(8192u, memory_space_size(MEM_RAM));
         EXPECT_EQ(0u, memory_space_size(MEM_68K_REGS));
     }},
    {"8-bit CRAM refreshes the backdrop",
     [] {
         game(MODEL_SMS);
         vdp.regs[0] |= VDP_R0_M4;
         vdp.regs[7] = 0x01;  // backdrop: entry 0x11
         pixel_palette[0x11] = pixel_palette[0x40] = 0xDEAD;
         // Offset 0x22 is entry 0x11. Here the even byte holds the colour, unlike on the Mega
         // Drive, where it is the high one. As the entry is also the backdrop, slot 0x40 is
         // recomputed along with its own slot.
         memory_space_write(MEM_CRAM, 0x22, 0x3F);
         EXPECT_EQ(0x3F, vdp.cram[0x11]);
         EXPECT_EQ(0x3F, memory_space_read(MEM_CRAM, 0x22));
         EXPECT_NE(0xDEAD, pixel_palette[0x11]);
         EXPECT_NE(0xDEAD, pixel_palette[0x40]);
         memory_space_write(MEM_VSRAM, 0, 0x12);  // no VSRAM on the 8-bit chips
         EXPECT_EQ(0, vdp.vsram[0] & 0xFF);
     }},
    {"no kind",
     [] {
         EXPECT_STREQ("", memory_kind_name(14));
         EXPECT_STREQ("", memory_kind_name(-1));
         EXPECT_EQ(0u, memory_kind_base_address(14));
         EXPECT_EQ(-1, memory_space_read(14, 0));
         EXPECT_EQ(-1, memory_space_read(MEM_RAM, -1));
         EXPECT_EQ(-1, memory_space_read(MEM_RAM, 0x10000));
         // There is nothing to read back; the case holds if the call returns.
         memory_space_write(14, 0, 1);
     }},
};

// Joining the fixture with the parameter gives each table row its own SetUp and TearDown, so a row
// may leave another console selected.
class MemoryEdgeCases : public MemorySpaces, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(MemoryEdgeCases, Hold) { GetParam().run(); }
INSTANTIATE_TEST_SUITE_P(Layer, MemoryEdgeCases, ::testing::ValuesIn(edge_cases), case_name<EdgeCase>);

TEST_F(MemorySpaces, RegisterWriteHalfwayThroughACommandLeavesTheCommandWhole)
{
    // DMA is enabled so that a register value wrongly taken as the second command word could
    // really start one, which dma_remaining would show.
    vdp_set_register(1, VDP_R1_MODE5 | VDP_R1_DMA_ENABLE);
    vdp_write_control_68k(0x4000);  // first word of a VRAM write to 0x0000
    ASSERT_EQ(1, vdp.pending);
    // As a second word 0x8C81 would ask for a DMA; it must be a register write instead.
    vdp_set_register(12, 0x81);
    EXPECT_EQ(0x81, vdp.regs[12]);
    EXPECT_EQ(1, vdp.pending);
    EXPECT_EQ(0u, vdp.dma_remaining);
    // The second word completes the command begun above: address 0 and code 1, a VRAM write, both
    // untouched by the register write in between.
    vdp_write_control_68k(0x0000);
    EXPECT_EQ(0, vdp.pending);
    EXPECT_EQ(0x0000, vdp.addr);
    EXPECT_EQ(1, vdp.code & 0x3F);
    memory_space_write(MEM_VDP_REGS, 15, 0x02);
    EXPECT_EQ(0x02, vdp.regs[15]);
}

TEST_F(MemorySpaces, ThirtyTwoXRegisterWriteWithoutTheExportSaysSo)
{
    use_fake_32x();
    // The fake offers poke_vdp but no call that sets a video register, so the request can only end
    // in a notice.
    vdp_set_register(1, 0x44);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ("The 32X library cannot set a video register: use the Plugins folder of the newest zip", notices[0]);
}

}  // namespace
