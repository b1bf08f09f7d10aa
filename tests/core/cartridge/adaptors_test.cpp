// Game Genie and Action Replay: hand-over of bank $00, code patches and their removal.
#include <gtest/gtest.h>

#include <cstring>

#include "adaptors.h"
#include "cart_fakes.h"
#include "config.h"
#include "md_cart.h"

namespace {

// Goes through fake_rom_get, which undoes the byte swap of the ROM buffer, so the result is the
// word in cartridge order: bytes 0x11, 0x22 put at 0x123456 read back as 0x1122.
uint16_t rom_word(uint32_t a) { return uint16_t((fake_rom_get(a) << 8) | fake_rom_get(a + 1)); }
Cpu68kMapEntry &bank(uint32_t n) { return cpu68k_main_state.memory_map[n]; }
uint16_t *cart_bank0(void) { return reinterpret_cast<uint16_t *>(md_cart.rom); }
uint16_t *addon(void) { return reinterpret_cast<uint16_t *>(md_cart.addon_rom); }

class GameGenie : public ::testing::Test {
protected:
    // The order matters: fake_cart_reset clears the ROM, so the test words go in after it, and
    // both the adaptor file and lock_on must be in place before mdcart_hw_init looks for them.
    void SetUp() override
    {
        fake_cart_reset(0x200000);
        std::vector<uint8_t> file(0x8000);
        for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 3);
        fake_files.clear();
        fake_files["BIOS\\ggenie.bin"] = file;
        core_config.lock_on = 1;
        fake_rom_put(0x123456, "\x11\x22", 2);
        fake_rom_put(0x000100, "\x33\x44", 2);
        mdcart_hw_init();
        mdcart_hw_reset(1);
    }
    // The shutdown puts patched ROM words back, and lock_on and fake_files are globals that would
    // otherwise fit the adaptor in later tests.
    void TearDown() override
    {
        game_genie_shutdown();
        core_config.lock_on = 0;
        fake_files.clear();
    }
    // Writes go through the handler that bank 0 has at that moment, so once a hand-over installs
    // mem68k_write16_unused, further register writes do nothing.
    static void reg(uint32_t r, uint16_t v) { bank(0).write16(r * 2, v); }
};

TEST_F(GameGenie, RomAtBankZeroInStoredOrder)
{
    ASSERT_EQ(game_genie.enabled, 1);
    EXPECT_EQ(bank(0).base, addon());
    EXPECT_EQ(addon()[0], uint16_t((0 << 8) | 3));  // file bytes 0, 3 as one big-endian word
    // Word index 0x4000 is byte 0x8000, the first one past the 32 KB file.
    EXPECT_EQ(addon()[0x4000], addon()[0]);         // second half mirrors the first
}

// Each code takes three registers: address high, address low and data. Registers 2 to 4 hold code
// 0, so 0x12 and 0x3456 make address 0x123456. In the control value 0x0503 the low bits 0 and 1
// enable codes 0 and 1, and code 2 in registers 8 to 10 stays off.
TEST_F(GameGenie, ControlAppliesCodesAndHandsOver)
{
    reg(2, 0x12);
    reg(3, 0x3456);
    reg(4, 0xBEEF);
    reg(5, 0x00);
    reg(6, 0x0100);
    reg(7, 0xCAFE);
    reg(8, 0x00);
    reg(9, 0x0200);
    reg(10, 0xDEAD);  // code 2 is not enabled
    reg(0, 0x0503);
    EXPECT_EQ(rom_word(0x123456), 0xBEEF);
    EXPECT_EQ(rom_word(0x000100), 0xCAFE);
    // Still the zero that fake_cart_reset filled the ROM with, as the disabled code must not touch
    // it.
    EXPECT_EQ(rom_word(0x000200), 0x0000);
    EXPECT_EQ(bank(0).base, cart_bank0());
    EXPECT_EQ(bank(0).write16, mem68k_write16_unused);
    game_genie_shutdown();
    EXPECT_EQ(rom_word(0x123456), 0x1122);
    EXPECT_EQ(rom_word(0x000100), 0x3344);
}

TEST_F(GameGenie, HandOverWithoutPatching)
{
    reg(2, 0x12);
    reg(3, 0x3456);
    reg(4, 0xBEEF);
    // Differs from the 0x0501 of the reset test only in bit 8. Without that bit the cartridge gets
    // bank 0 but no code is applied, and the register write handler stays in place.
    reg(0, 0x0401);
    EXPECT_EQ(rom_word(0x123456), 0x1122);
    EXPECT_EQ(bank(0).base, cart_bank0());
    EXPECT_EQ(bank(0).write16, game_genie_write16);
}

TEST_F(GameGenie, RegisterReadsAndByteWrites)
{
    // A zero byte written here still leaves 0x0001, so register 1 does not simply store what it is
    // given.
    bank(0).write8(0x0003, 0x00);  // low byte of register 1
    EXPECT_EQ(game_genie.regs[1], 0x0001);
    bank(0).write8(0x0004, 0xAB);
    bank(0).write8(0x0005, 0xCD);
    EXPECT_EQ(game_genie.regs[2], 0xABCD);
    reg(0, 0x0200);  // adaptor ROM stays, reads show the registers
    EXPECT_EQ(bank(0).read16(0x0004), 0xABCDu);
    EXPECT_EQ(bank(0).read8(0x0004), 0xABu);
    // 32 registers of two bytes span 0x40 bytes, so 0x45 falls on offset 5, the low byte of
    // register 2.
    EXPECT_EQ(bank(0).read8(0x0045), 0xCDu);  // 32 registers repeat
}

TEST_F(GameGenie, ResetPutsWordsBack)
{
    reg(2, 0x00);
    reg(3, 0x0100);
    reg(4, 0x9999);
    reg(0, 0x0501);
    EXPECT_EQ(rom_word(0x0100), 0x9999);
    // A soft reset undoes the patch in ROM and maps the adaptor again, but the registers survive
    // it; only the hard reset below clears them.
    mdcart_hw_reset(0);
    EXPECT_EQ(rom_word(0x0100), 0x3344);
    EXPECT_EQ(bank(0).base, addon());
    EXPECT_EQ(game_genie.regs[3], 0x0100);  // soft reset keeps the codes
    mdcart_hw_reset(1);
    EXPECT_EQ(game_genie.regs[3], 0);
}

TEST(GameGenieMissing, StaysAbsent)
{
    fake_cart_reset(0x100000);
    fake_files.clear();
    core_config.lock_on = 1;
    mdcart_hw_init();
    mdcart_hw_reset(1);
    // lock_on alone is not enough: with no file to load, the adaptor stays off and bank 0 remains
    // the cartridge's.
    EXPECT_EQ(game_genie.enabled, 0);
    EXPECT_EQ(bank(0).base, cart_bank0());
    core_config.lock_on = 0;
}

class ActionReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_cart_reset(0x200000);
        std::vector<uint8_t> file(0x10000, 0);
        // Byte 1 and the text at 0x120 together select type 0x12; the same text with 0x43 in byte
        // 1 gives type 0, as KindsByText shows.
        file[1] = 0x42;
        std::memcpy(file.data() + 0x120, "ACTION REPLAY 2 ", 16);
        fake_files.clear();
        fake_files["BIOS\\areplay.bin"] = file;
        core_config.lock_on = 2;
        fake_rom_put(0x000200, "\x12\x34", 2);
        mdcart_hw_init();
        mdcart_hw_reset(1);
    }
    void TearDown() override
    {
        action_replay_shutdown();
        core_config.lock_on = 0;
        fake_files.clear();
    }
    // The registers sit in bank 1, one word each from 0x010000; writing 0xFFFF to register 3 hands
    // bank 0 to the cartridge.
    static void reg(uint32_t r, uint16_t v) { bank(1).write16(0x010000 + r * 2, v); }
    static void enter_code(void)
    {
        reg(0, 0xABCD);  // patch word
        reg(1, 0x0100);  // word address low: byte address 0x200
        reg(2, 0x0000);
    }
};

TEST_F(ActionReplay, RamByteWritesFillTheWord)
{
    ASSERT_EQ(action_replay.type, 0x12);
    EXPECT_EQ(bank(0x42).base, reinterpret_cast<uint16_t *>(action_replay.ram));
    EXPECT_EQ(action_replay.ram[0], 0xFF);
    // A byte write to the odd offset 0x11 must fill the even byte 0x10 as well.
    bank(0x42).write8(0x420011, 0x5A);
    EXPECT_EQ(action_replay.ram[0x10], 0x5A);
    EXPECT_EQ(action_replay.ram[0x11], 0x5A);
}

TEST_F(ActionReplay, HandOverWithSwitchOffDoesNotPatch)
{
    action_replay_set_switch(0);
    enter_code();
    reg(3, 0xFFFF);
    EXPECT_EQ(bank(0).base, cart_bank0());
    EXPECT_EQ(rom_word(0x200), 0x1234);
}

TEST_F(ActionReplay, HandOverWithSwitchOnPatchesAndSoftResetKeepsIt)
{
    // No switch call is needed first: the set-up leaves the switch on.
    enter_code();
    reg(3, 0xFFFF);
    EXPECT_EQ(rom_word(0x200), 0xABCD);
    EXPECT_EQ(bank(0).base, cart_bank0());
    // Re-reading the codes does not save the patched word as the original.
    reg(0, 0x5555);
    // The new data takes effect at once, with no second write to register 3.
    EXPECT_EQ(rom_word(0x200), 0x5555);
    mdcart_hw_reset(0);
    EXPECT_EQ(rom_word(0x200), 0x5555);
    EXPECT_EQ(bank(0).base, cart_bank0());
    action_replay_set_switch(0);
    // Getting 0x1234 rather than 0xABCD proves that the saved original survived the second patch.
    EXPECT_EQ(rom_word(0x200), 0x1234);
}

TEST_F(ActionReplay, HardResetPutsWordsBack)
{
    enter_code();
    reg(3, 0xFFFF);
    mdcart_hw_reset(1);
    EXPECT_EQ(rom_word(0x200), 0x1234);
    EXPECT_EQ(bank(0).base, addon());
    reg(3, 0xFFFF);  // cleared codes must not write over word 0
    action_replay_shutdown();
    EXPECT_EQ(rom_word(0x200), 0x1234);
}

TEST_F(ActionReplay, TrainerPositionRestartsTheAdaptorOnSoftReset)
{
    enter_code();
    reg(3, 0xFFFF);
    action_replay_set_switch(2);
    EXPECT_EQ(action_replay.sw, 2);
    EXPECT_EQ(rom_word(0x200), 0x1234);  // trainer runs without the codes
    mdcart_hw_reset(0);
    EXPECT_EQ(bank(0).base, addon());
    EXPECT_EQ(action_replay.regs[0], 0);
    EXPECT_EQ(action_replay.ram[0], 0xFF);  // RAM kept from the hard reset
    // Marks the RAM, so that the next soft reset shows whether the 0xFF fill is repeated.
    bank(0x42).write8(0x420000, 0x01);
    mdcart_hw_reset(0);
    EXPECT_EQ(action_replay.ram[0], 0x01);
    // The first model has no trainer position.
    action_replay.type = 2;
    action_replay_set_switch(2);
    // Type 2 refuses position 2 and falls back to 0.
    EXPECT_EQ(action_replay.sw, 0);
}

TEST_F(ActionReplay, RegistersPastTheFileAreIgnored)
{
    // Offset 0x1A is register 13 by the count of reg(); even the hand-over value 0xFFFF has no
    // effect there.
    bank(1).write16(0x01001A, 0xFFFF);
    EXPECT_EQ(bank(0).base, addon());
}

TEST(ActionReplayFiles, KindsByText)
{
    struct Case {
        uint8_t byte1;
        uint32_t text_at;
        const char *text;
        uint8_t type;
    } cases[] = {
        {0x00, 0x120, "ACTION REPLAY   ", 2}, {0x42, 0x120, "ACTION REPLAY 2 ", 0x12},
        {0x43, 0x120, "ACTION REPLAY 2 ", 0}, {0x60, 0x3C6, "ACTION REPLAY II", 0x22},
        {0x60, 0x120, "PRO ACTION CART ", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        fake_cart_reset(0x100000);
        std::vector<uint8_t> file(0x10000, 0);
        file[1] = c.byte1;
        // Every text in the table is padded to exactly 16 characters, which this fixed-length copy
        // relies on.
        std::memcpy(file.data() + c.text_at, c.text, 16);
        fake_files.clear();
        fake_files["BIOS\\areplay.bin"] = file;
        core_config.lock_on = 2;
        mdcart_hw_init();
        EXPECT_EQ(action_replay.type, c.type);
        // Type 0x22 leaves through a write in bank 0x10 instead of register 3 in bank 1.
        if (c.type == 0x22) {
            EXPECT_EQ(bank(0x10).write16, action_replay_exit_write);
            mdcart_hw_reset(1);
            bank(0x10).write16(0x100078, 0xFFFF);
            EXPECT_EQ(bank(0).base, cart_bank0());
        }
        // Adaptor state is global, so it is dropped before the next case loads another file.
        action_replay_shutdown();
    }
    core_config.lock_on = 0;
    fake_files.clear();
}

}  // namespace
