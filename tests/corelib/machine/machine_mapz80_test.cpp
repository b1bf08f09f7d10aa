// The Mega Drive's Z80 map and the 68000's bus request and reset of the Z80.
#include "machine_fixture.h"
#include "sound.h"

namespace {

// Drives the Z80's page tables and the 68000's bus request and reset registers directly, for the
// most part without a Z80 program. The helpers send one address through the tables, and the tests
// then check what the access leaves behind: memory, cycle counters, chip registers or the access
// log. Tests that stop or reset the Z80 first start it through the 68000's own register writes.
// SetUp inserts a 64 KB image, which the bank window test reads back.
class MapZ80 : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        make_image(0x10000);
        insert();
    }
    // An entry covers 1 KB, so 0x2010 looks up entry 8. A handler gets the whole address; a memory
    // base already has the range's start taken off, so the whole address is added to it too.
    static uint8_t z80_read(uint16_t a)
    {
        LumoMapEntry e = z80_read_map[a >> 10];
        if (lumo_map_is_handler(e)) return reinterpret_cast<Cz80ReadHandler>(lumo_map_base(e))(a);
        return *reinterpret_cast<const uint8_t *>(lumo_map_base(e) + a);
    }
    static void z80_write(uint16_t a, uint8_t v)
    {
        LumoMapEntry e = z80_write_map[a >> 10];
        if (lumo_map_is_handler(e)) reinterpret_cast<Cz80WriteHandler>(lumo_map_base(e))(a, v);
        else *reinterpret_cast<uint8_t *>(lumo_map_base(e) + a) = v;
    }
    // The Z80 running: reset released, bus given to it.
    static void z80_runs()
    {
        m68k_write16(0xA11200, 0x100);
        m68k_write16(0xA11100, 0x000);
    }
};

TEST_F(MapZ80, RamIsMirroredAt0x2000)
{
    // LD A,0x42; LD (0x0010),A; LD A,(0x2010); LD (0x0011),A; HALT. The data lies past the 12
    // bytes of code, and the program needs 50 of the 60 cycles.
    const uint8_t code[] = {0x3E, 0x42, 0x32, 0x10, 0x00, 0x3A, 0x10, 0x20, 0x32, 0x11, 0x00, 0x76};
    std::memcpy(LumoMem.zram, code, sizeof code);
    Cz80_Exec(&CZ80, 60);
    EXPECT_EQ(LumoMem.zram[0x11], 0x42);
    EXPECT_EQ(z80_read(0x2010), 0x42);
}

TEST_F(MapZ80, BankWindowOntoWorkRamReadsFFAndWrites)
{
    // 0x1FE << 15 is 0xFF0000, the start of work RAM.
    Lumo.m.z80_bank = 0x1FE;
    LumoMem.ram[0] = 0x3344;
    CZ80.icount = 100;
    Lumo.z80_bus_delay = 0;
    EXPECT_EQ(z80_read(0x8000), 0xFF);
    EXPECT_EQ(Lumo.m68k_stall, 128);
    EXPECT_EQ(CZ80.icount, 97);  // 3 cycles and a quarter
    z80_write(0x8000, 0x12);
    EXPECT_EQ(LumoMem.ram[0], 0x1244);
    EXPECT_EQ(Lumo.m68k_stall, 256);
    EXPECT_EQ(CZ80.icount, 94);
    // The two quarter cycles left over, in 256ths.
    EXPECT_EQ(Lumo.z80_bus_delay, 0x80u);
    Lumo.m.z80_bank = 0;  // the ROM through the window
    EXPECT_EQ(z80_read(0x8000), image[0]);
}

TEST_F(MapZ80, NineBankWritesLowestBitFirst)
{
    // The first bit ends in bit 0 and the last two in bits 7 and 8: 0x001 + 0x080 + 0x100.
    for (int bit : {1, 0, 0, 0, 0, 0, 0, 1, 1}) z80_write(0x6000, (uint8_t)bit);
    EXPECT_EQ(Lumo.m.z80_bank, 0x181);
}

TEST_F(MapZ80, SecondBusRequestRunsNothing)
{
    set_now(1000);
    z80_runs();
    set_now(5000);
    m68k_write16(0xA11100, 0x100);
    uint32_t cycles = Lumo.z80_cycles, delay = Lumo.z80_bus_delay;
    uint32_t pc = Cz80_Get_Reg(&CZ80, CZ80_PC);
    // Shows the first request ran the Z80 up to its time; without this the equal values below
    // would prove nothing.
    EXPECT_GT(pc, 0u);
    set_now(6000);
    m68k_write16(0xA11100, 0x100);
    EXPECT_EQ(Lumo.z80_cycles, cycles);
    EXPECT_EQ(Lumo.z80_bus_delay, delay);
    EXPECT_EQ(Cz80_Get_Reg(&CZ80, CZ80_PC), pc);
}

TEST_F(MapZ80, VdpWritesAreDroppedAndThePsgIsServed)
{
    ono_sn.registers[1] = 0xF;
    z80_write(0x7F00, 0x55);
    EXPECT_EQ(logged("z80 invalid w8 [007f00] 55"), LUMO_ACCESS_LOG ? 1 : 0);
    // Latches channel 0's volume with data 3, replacing the 0xF set above.
    z80_write(0x7F11, 0x93);
    EXPECT_EQ(ono_sn.registers[1], 3);
    EXPECT_EQ(z80_read(0x6100), 0xFF);
    EXPECT_EQ(logged("z80 invalid r8 [006100] ff"), LUMO_ACCESS_LOG ? 1 : 0);
}

TEST_F(MapZ80, HCounterReadsAreConsecutive)
{
    uint8_t n = Lumo.m.noise;
    CZ80.icount = 100;
    EXPECT_EQ(z80_read(0x7F09), n);
    EXPECT_EQ(z80_read(0x7F0D), (uint8_t)(n + 1));
    // The first read takes 2 cycles and carries the half, the second takes 3.
    EXPECT_EQ(CZ80.icount, 100 - 2 - 2 - 1);  // 2.5 cycles each
}

TEST_F(MapZ80, VCounterFromTheZ80sTime)
{
    Lumo.vcount_wrap = 235;
    Lumo.vcount_adjust = 6;
    Lumo.z80_scanline = 0;
    CZ80.icount = 0;
    CZ80.extra_cycles = 0;
    Lumo.z80_target = 228 * 10 + 5;  // inside line 10
    EXPECT_EQ(z80_read(0x7F08), 10);
    Lumo.z80_target = 58361u * 240 / 256 + 10;  // line 240 reads 234
    EXPECT_EQ(z80_read(0x7F08), 234);
}

TEST_F(MapZ80, ReleasedResetRestartsAtZeroTwoCyclesOn)
{
    z80_runs();
    // A PC other than 0, so that the restart shows.
    Cz80_Set_Reg(&CZ80, CZ80_PC, 0x1234);
    set_now(2000);
    ym2612.regs[0x27] = 0;
    m68k_write16(0xA11200, 0x000);  // assert
    EXPECT_EQ(Lumo.m.z80_reset_held, 1);
    EXPECT_EQ(ym2612.regs[0x27], 0x30);  // the YM2612 was reset
    set_now(4000);
    m68k_write16(0xA11200, 0x100);  // release
    EXPECT_EQ(Lumo.z80_cycles, lumo_z80_time_of(4000) + 2);
    EXPECT_EQ(Lumo.z80_target, Lumo.z80_cycles);
    EXPECT_EQ(Cz80_Get_Reg(&CZ80, CZ80_PC), 0u);
    EXPECT_EQ(Cz80_Get_Reg(&CZ80, CZ80_SP), 0xFFFFu);
}

TEST_F(MapZ80, PortsReadFF)
{
    EXPECT_EQ(CZ80.in_port(0x12), 0xFF);
    CZ80.out_port(0x34, 0x56);
    EXPECT_EQ(logged("Z80 port 0012 read"), LUMO_ACCESS_LOG ? 1 : 0);
    EXPECT_EQ(logged("Z80 port 0034 write 56"), LUMO_ACCESS_LOG ? 1 : 0);
}

}  // namespace
