// The table builders of both CPUs.
#include <vector>

#include "machine_fixture.h"
#include "mcd.h"

namespace {

// Checks what the table builders store for a range of addresses. A map entry holds the host
// address shifted right by one, with bit 63 marking a handler; a memory address first has the
// range's start subtracted, so a lookup can add the full CPU address. For memory the builders also
// fill the CPU's instruction fetch pages, with the same address unshifted. SetUp clears one read
// table and both 68000 fetch tables after the fixture has filled them, so an entry that a call
// leaves alone reads as 0.
class Setters : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        std::memset(m68k_read8_map, 0, sizeof m68k_read8_map);
        std::memset(LumoCpuFM68k.fetch_pages, 0, sizeof LumoCpuFM68k.fetch_pages);
        std::memset(LumoCpuFS68k.fetch_pages, 0, sizeof LumoCpuFS68k.fetch_pages);
    }
};

// Returns the low byte of its address, so a read shows which address reached it.
uint32_t handler_read(uint32_t a) { return a & 0xFF; }

TEST_F(Setters, FourMegabytesOfMemory)
{
    std::vector<uint16_t> buffer(0x200000);
    buffer[0] = 0x1234;
    cpu68k_map_set(m68k_read8_map, 0x000000, 0x3FFFFF, (uintptr_t)buffer.data(), 0);
    cpu68k_map_set(m68k_read16_map, 0x000000, 0x3FFFFF, (uintptr_t)buffer.data(), 0);
    // Pages are 64 KB, so 4 MB fills 0x40 of them, all with the same value because the range
    // starts at 0.
    for (int p = 0; p < 0x40; p++) {
        EXPECT_EQ(m68k_read8_map[p], (uint64_t)((uintptr_t)buffer.data() >> 1)) << p;
        EXPECT_EQ(LumoCpuFM68k.fetch_pages[p], (uintptr_t)buffer.data()) << p;
    }
    EXPECT_EQ(m68k_read8_map[0x40], 0u);
    EXPECT_EQ(m68k_read8(0x000001), 0x34);  // host word order
    EXPECT_EQ(m68k_read16(0x000000), 0x1234);
    EXPECT_EQ(LumoCpuFS68k.fetch_pages[0], 0u);
}

TEST_F(Setters, OnePageWritesOneEntry)
{
    std::vector<uint16_t> buffer(0x8000);
    cpu68k_map_set(m68k_read8_map, 0x120000, 0x12FFFF, (uintptr_t)buffer.data(), 0);
    for (int p = 0; p < 256; p++) EXPECT_EQ(m68k_read8_map[p] != 0, p == 0x12) << p;
    // Address 0x120000 plus this base gives the first byte of the buffer.
    EXPECT_EQ(LumoCpuFM68k.fetch_pages[0x12], (uintptr_t)buffer.data() - 0x120000);
}

TEST_F(Setters, HandlerEntryLeavesTheFetchPage)
{
    cpu68k_map_set(m68k_read8_map, 0xA10000, 0xA1FFFF, (uintptr_t)handler_read, MAP_FLAG_HANDLER);
    EXPECT_EQ(m68k_read8_map[0xA1], ((uint64_t)(uintptr_t)handler_read >> 1) | (1ull << 63));
    EXPECT_EQ(LumoCpuFM68k.fetch_pages[0xA1], 0u);
    EXPECT_EQ(m68k_read8(0xA10042), 0x42);
}

TEST_F(Setters, SubCpuFetchPages)
{
    std::vector<uint16_t> buffer(0x8000);
    // MAP_FLAG_SUB sends the fetch pages to the sub CPU's table; the main CPU's stays 0.
    cpu68k_map_set(s68k_read16_map, 0x020000, 0x02FFFF, (uintptr_t)buffer.data(), MAP_FLAG_SUB);
    EXPECT_EQ(LumoCpuFS68k.fetch_pages[2], (uintptr_t)buffer.data() - 0x20000);
    EXPECT_EQ(LumoCpuFM68k.fetch_pages[2], 0u);
}

TEST_F(Setters, RefusedRangesAndPointersAreLoggedWithTheFetchPagesSet)
{
    // The spare word keeps the 64 KB range inside the buffer when it starts one byte in, as below.
    std::vector<uint16_t> buffer(0x8000 + 1);
    cpu68k_map_set(m68k_read8_map, 0x120001, 0x12FFFF, (uintptr_t)buffer.data(), 0);
    EXPECT_EQ(logged("xmap_set: tried to map bad range: 120001-12ffff"), 1);
    EXPECT_EQ(m68k_read8_map[0x12], 0u);
    EXPECT_EQ(LumoCpuFM68k.fetch_pages[0x12], (uintptr_t)buffer.data() - 0x120000);

    // The shift in a map entry would lose bit 0 of an odd address.
    uintptr_t odd = (uintptr_t)buffer.data() + 1;
    cpu68k_map_set(m68k_read8_map, 0x130000, 0x13FFFF, odd, 0);
    EXPECT_EQ(logged("xmap_set: ptr is not aligned"), 1);
    EXPECT_EQ(m68k_read8_map[0x13], 0u);
    EXPECT_EQ(LumoCpuFM68k.fetch_pages[0x13], odd - 0x130000);

    z80_map_set(z80_read_map, 0x2001, 0x3FFF, (uintptr_t)LumoMem.zram, 0);
    EXPECT_EQ(logged("xmap_set: tried to map bad range: 002001-003fff"), 1);
}

TEST_F(Setters, Z80RamMirror)
{
    std::memset(z80_read_map, 0, sizeof z80_read_map);
    z80_map_set(z80_read_map, 0x2000, 0x3FFF, (uintptr_t)LumoMem.zram, 0);
    for (int p = 0; p < 64; p++) {
        // 1 KB pages: 0x2000 >> 10 is 8 and 0x3FFF >> 10 is 15.
        bool mirror = p >= 8 && p < 16;
        EXPECT_EQ(z80_read_map[p], mirror ? (uint64_t)(((uintptr_t)LumoMem.zram - 0x2000) >> 1) : 0u) << p;
        if (mirror) {
            // Checked for the mirror alone, since the fetch table was not cleared.
            EXPECT_EQ(CZ80.fetch[p], (uintptr_t)LumoMem.zram - 0x2000) << p;
        }
    }
}

}  // namespace
