// The cartridge port beside the Mega CD: the RAM cartridge's size code, data and write
// enable as the main CPU sees them, and a boot cartridge with the Mega CD area moved to
// $400000.
#include <cstring>
#include <vector>

#include "cd_hw/cart_port.h"
#include "cd_hw/megacd.h"
#include "core_state.h"
#include "cpu_68000/cpu68k.h"
#include "machine.h"
#include "mcd_fixture.h"
#include "test_cases.h"

namespace {

using CartridgePort = MegaCdMachine;

// Bits 16-23 of the address select the entry: $600001 gives bank 0x60. The map is looked up on
// each call, so a remap done inside a test is seen by the next access.
const Cpu68kMapEntry &main_bank(uint32_t address) { return cpu68k_main_state.memory_map[(address >> 16) & 0xFF]; }
uint32_t main_read8(uint32_t address)
{
    const Cpu68kMapEntry &e = main_bank(address);
    // A bank without a read handler is plain memory kept as 16-bit words in host order, so a
    // byte's address has its lowest bit flipped: $000100 is read from offset 0x101.
    return e.read8 ? e.read8(address) & 0xFF : reinterpret_cast<const uint8_t *>(e.base)[(address & 0xFFFF) ^ 1];
}
uint32_t main_read16(uint32_t address)
{
    const Cpu68kMapEntry &e = main_bank(address);
    return e.read16 ? e.read16(address) & 0xFFFF : e.base[(address & 0xFFFF) >> 1];
}
// Writes go straight to the bank's handler with no fallback to plain memory, so these two helpers
// only fit banks that have a write handler.
void main_write8(uint32_t address, uint32_t data) { main_bank(address).write8(address, data); }
void main_write16(uint32_t address, uint32_t data) { main_bank(address).write16(address, data); }

struct ReadCase {
    const char *name;
    uint32_t address;
    bool word;
    uint32_t value;
};

TEST_F(CartridgePort, SizeCodeAndWriteEnableRead)
{
    // The word cases join the two byte cases: 0xFF from the even address above the code 6 on the
    // odd one makes 0xFF06. The addresses at both ends show that the one register fills its whole
    // range.
    const ReadCase cases[] = {
        {"id_odd", 0x400001, false, 6}, {"id_even", 0x400000, false, 0xFF}, {"id_word", 0x5FFFFE, true, 0xFF06},
        {"wp_odd", 0x7FFFFF, false, 1}, {"wp_even", 0x700000, false, 0xFF}, {"wp_word", 0x700000, true, 0xFF01},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.word ? main_read16(c.address) : main_read8(c.address), c.value);
    }
}

TEST_F(CartridgePort, DataBytesSitOnTheOddAddresses)
{
    uint8_t *ram = mcd_ram_cart();
    ASSERT_NE(ram, nullptr);
    // k counts bytes of the RAM, each two addresses apart; the last, 0x7FFFF, lands on $6FFFFF,
    // just below the write enable.
    for (uint32_t k : {0u, 1u, 0x1234u, 0x7FFFFu}) {
        SCOPED_TRACE(k);
        // The value depends on k, so a write that went to another cell would show: k = 0x1234
        // stores 0x34 ^ 0x5A = 0x6E.
        main_write8(0x600001 + 2 * k, 0x5A ^ (k & 0xFF));
        EXPECT_EQ(ram[k], 0x5A ^ (k & 0xFF));
        EXPECT_EQ(main_read8(0x600001 + 2 * k), ram[k]);
        EXPECT_EQ(main_read8(0x600000 + 2 * k), 0xFFu);
        EXPECT_EQ(main_read16(0x600000 + 2 * k), 0xFF00u | ram[k]);
    }
    main_write8(0x600000, 0x11);  // even bytes are not there
    EXPECT_EQ(ram[0], 0x5A);
}

TEST_F(CartridgePort, WritesWaitForTheWriteEnable)
{
    uint8_t *ram = mcd_ram_cart();
    main_write8(0x7FFFFF, 0);
    main_write8(0x600001, 0x77);
    // With writes enabled this word would put its low byte, 0x77, in ram[1]; both access sizes
    // have to respect the enable.
    main_write16(0x600002, 0x0077);
    EXPECT_EQ(ram[0], 0);
    EXPECT_EQ(ram[1], 0);
    EXPECT_EQ(main_read8(0x700001), 0u);
    main_write16(0x700000, 1);
    main_write8(0x600001, 0x77);
    EXPECT_EQ(ram[0], 0x77);
}

TEST_F(CartridgePort, RamCartridgeSurvivesAResetAndAStateLoad)
{
    uint8_t *ram = mcd_ram_cart();
    std::vector<uint8_t> state(CORE_STATE_MAX_SIZE);
    // The buffer starts at the largest size and shrinks to what the save returned, which is also
    // the count the load has to report.
    state.resize((size_t)core_state_save(state.data()));
    // Both values are written after the save, so the state was taken without them. Had the load
    // restored either memory, 0x99 or 0x42 would be lost.
    main_write8(0x600001, 0x99);
    megacd_hw.backup_ram[3] = 0x42;
    core_reset();
    EXPECT_EQ(ram[0], 0x99);
    EXPECT_EQ(megacd_hw.backup_ram[3], 0x42);
    ASSERT_EQ(core_state_load(state.data(), (uint32_t)state.size()), (int32_t)state.size());
    EXPECT_EQ(ram[0], 0x99);
    EXPECT_EQ(megacd_hw.backup_ram[3], 0x42);
}

TEST_F(CartridgePort, BootCartridgeMovesTheMegaCdAreaUp)
{
    // 0x40 is the bank number of $400000. It is set before the init and the reset so that both run
    // with the new layout.
    megacd_set_boot_cartridge(0x40);
    megacd_init();
    core_reset();
    EXPECT_EQ(mcd_ram_cart(), nullptr);
    // The cartridge's header at $000100, the BIOS area at $400000.
    char console[17] = {};
    // Sixteen characters fill all but the last element, whose zero ends the string for the
    // comparison.
    for (uint32_t i = 0; i < 16; i++) console[i] = (char)main_read8(0x100 + i);
    EXPECT_STREQ(console, "SEGA MEGA DRIVE ");
    EXPECT_EQ(main_read16(0x400000), 0x00FFu) << "the BIOS's stack vector";
    // Vector 1, the 68000's start address, takes up $4-$7, so this is its low word.
    EXPECT_EQ(main_read16(0x400006), 0x0200u);
    megacd_set_boot_cartridge(0);
    megacd_init();
}

}  // namespace
