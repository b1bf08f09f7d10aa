// SSF2, X-in-1, Radica, Realtec and Pier Solar on generated ROMs.
#include <cstring>

#include "carthw_fixture.h"
#include "eeprom.h"
#include "test_cases.h"

using CartBanks = CartHwTest;

TEST_F(CartBanks, Ssf2SwitchesWindowsAndRefusesBanksPastTheRom)
{
    make_rom(0x500000);
    insert(carthw_ssf2_startup);
    EXPECT_EQ(logged("SSF2 mapper startup"), 1);
    EXPECT_EQ(unit_at(0x080000), 0x80u);

    m68k_write8(0xA130F3, 5);
    EXPECT_EQ(unit_at(0x080000), 0x280u);
    EXPECT_EQ(unit_at(0x0FFFFE), 0x2FFu);

    // The same value again does not remap: a page moved behind its back stays moved.
    cpu68k_map_read_mem(0x080000, 0x08FFFF, Lumo.rom, 0);
    m68k_write8(0xA130F3, 5);
    EXPECT_EQ(unit_at(0x080000), 0x000u);

    m68k_write8(0xA130FF, 10);  // 0x500000: the ROM's size
    EXPECT_EQ(logged("carthw: missing bank @ 500000"), 1);
    EXPECT_EQ(carthw_ssf2_banks[7], 7);
    EXPECT_EQ(unit_at(0x380000), 0x380u);

    m68k_write16(0xA130F4, 9);  // a word acts at the odd address above it
    EXPECT_EQ(carthw_ssf2_banks[2], 9);
    EXPECT_EQ(unit_at(0x100000), 0x480u);
    m68k_write16(0xA130F6, 0x0101);  // the whole word is the value
    EXPECT_EQ(carthw_ssf2_banks[3], 3);

    m68k_write8(0xA130F1, 3);  // the save-RAM switch stays the machine's
    EXPECT_EQ(Lumo.m.sram_control & 3, 3);
}

TEST_F(CartBanks, Ssf2StateReappliesCheckedBanks)
{
    make_rom(0x500000);
    insert(carthw_ssf2_startup);
    const uint8_t saved[8] = {0, 9, 2, 3, 0x40, 5, 6, 1};
    restore(64, saved, sizeof saved);
    EXPECT_EQ(unit_at(0x080000), 0x480u);
    EXPECT_EQ(unit_at(0x380000), 0x080u);
    EXPECT_EQ(logged("carthw: missing bank @ 2000000"), 1);
    EXPECT_EQ(carthw_ssf2_banks[4], 4);
    EXPECT_EQ(unit_at(0x200000), 0x200u);

    LumoCartUnloadHook();
    EXPECT_EQ(carthw_ssf2_active, 0);
}

TEST_F(CartBanks, Xin1SelectsByAddressOnly)
{
    make_rom(0x100000);
    insert(carthw_Xin1_startup);
    EXPECT_EQ(carthw_Xin1_baddr, 0xA13000u);

    m68k_write8(0xA13005, 0xFF);  // bank 2: 0x40000
    EXPECT_EQ(unit_at(0x000000), 0x40u);
    EXPECT_EQ(unit_at(0x0B0000), 0xF0u);
    EXPECT_EQ(unit_at(0x0C0000), 0xC0u);  // pages above the ROM's rest keep theirs
    m68k_write8(0xA13004, 0x00);          // the same select with other data
    EXPECT_EQ(unit_at(0x000000), 0x40u);

    m68k_write16(0xA13010, 0);  // bank 8 (at the address + 1): 0x100000, past the ROM
    EXPECT_EQ(logged("X-in-1: missing bank @ 100000"), 1);
    EXPECT_EQ(unit_at(0x000000), 0x40u);

    const uint32_t saved = 0xA13007;  // bank 3
    restore(64, &saved, sizeof saved);
    EXPECT_EQ(unit_at(0x000000), 0x60u);

    LumoReset();
    EXPECT_EQ(unit_at(0x000000), 0x00u);
}

TEST_F(CartBanks, RadicaSelectsByWordRead)
{
    make_rom(0x100000);
    insert(carthw_radica_startup);
    EXPECT_EQ(m68k_read8(0xA13004), 0u);  // byte reads select nothing
    EXPECT_EQ(unit_at(0x000000), 0x00u);
    EXPECT_EQ(m68k_read16(0xA13004), 0u);  // bank 2: 0x20000
    EXPECT_EQ(unit_at(0x000000), 0x20u);
    EXPECT_EQ(carthw_Xin1_baddr, 0xA13004u);
    LumoReset();
    EXPECT_EQ(unit_at(0x000000), 0x00u);
    const uint32_t saved = 0xA13006;  // bank 3
    restore(64, &saved, sizeof saved);
    EXPECT_EQ(unit_at(0x000000), 0x30u);
}

TEST_F(CartBanks, RealtecShowsTheLastUnitsUntilBankAndSizeAreSet)
{
    make_rom(0x80000);
    insert(carthw_realtec_startup);
    ASSERT_NE(LumoResetHook, nullptr);
    for (uint32_t a : {0x000000u, 0x002000u, 0x20E000u, 0x3FE000u})
        EXPECT_EQ(unit_at(a), (a & 0x1000) ? 0x7Fu : 0x7Eu) << std::hex << a;

    m68k_write8(0x404000, 1);  // bank 0x20000
    m68k_write8(0x400000, 0);
    EXPECT_EQ(unit_at(0x000000), 0x7Eu);  // no size yet
    m68k_write8(0x402000, 1);             // size 0x20000
    EXPECT_EQ(unit_at(0x000000), 0x20u);
    EXPECT_EQ(unit_at(0x010000), 0x30u);
    EXPECT_EQ(unit_at(0x020000), 0x20u);  // repeated every size
    EXPECT_EQ(unit_at(0x3F0000), 0x30u);

    m68k_write8(0x402000, 0);  // size 0: the mapping stays
    EXPECT_EQ(unit_at(0x020000), 0x20u);
    m68k_write8(0x402000, 4);  // 0x80000 from 0x20000 runs past the 0x80000 ROM
    EXPECT_EQ(unit_at(0x020000), 0x20u);
    m68k_write8(0x402000, 0);
    m68k_write8(0x400000, 2);  // bank 0x220000, above the ROM
    m68k_write8(0x402000, 1);
    EXPECT_EQ(unit_at(0x020000), 0x20u);
    EXPECT_EQ(unit_at(0x030000), 0x30u);
}

TEST_F(CartBanks, RealtecWithoutRoomToGrowStaysOff)
{
    make_rom(0x80000);
    Lumo.rom_alloc_size = 0;  // a buffer the library did not make
    carthw_realtec_startup();
    EXPECT_EQ(logged("OOM"), 1);
    EXPECT_EQ(LumoResetHook, nullptr);
}

TEST_F(CartBanks, PierSolarGatesBanksOnItsControlBit)
{
    make_rom(0x100000);
    insert(carthw_pier_startup);
    ASSERT_EQ(Lumo.sram.size, 0x10000u);
    EXPECT_EQ(unit_at(0x280000), 0x00u);  // the windows show offset 0 after reset
    EXPECT_EQ(unit_at(0x210000), 0x10u);  // 0x000000-0x27FFFF linear, the 1 MB ROM repeating

    m68k_write8(0xA13003, 1);
    EXPECT_EQ(logged("-- unmapped w8 [a13003] 01"), 1);
    EXPECT_EQ(unit_at(0x280000), 0x00u);

    m68k_write8(0xA13001, 2);
    m68k_write8(0xA13005, 1);
    EXPECT_EQ(unit_at(0x300000), 0x80u);
    m68k_write8(0xA13007, 2);  // 0x100000: the ROM's size
    EXPECT_EQ(logged("carthw: missing bank @ 100000"), 1);
    EXPECT_EQ(unit_at(0x380000), 0x00u);

    for (uint32_t a : {0xA13009u, 0xA13019u}) {
        Lumo.sram.changed = 0;
        m68k_write8(a, 0x0F);
        EXPECT_EQ(Lumo.sram.changed, 1) << std::hex << a;
    }
    EXPECT_EQ(m68k_read8(0xA1300B), 1u);  // the EEPROM's idle data-out
    EXPECT_EQ(m68k_read8(0xA13001), 0u);

    // A state: the banks replay with the checks, the control register comes back.
    const uint8_t saved[8] = {0, 1, 0x30, 1};
    restore(64, saved, sizeof saved);
    EXPECT_EQ(unit_at(0x280000), 0x80u);
    EXPECT_EQ(unit_at(0x300000), 0x80u);  // 0x30 is past the ROM: the window stays
    EXPECT_EQ(pier_regs[0], 0);
}
