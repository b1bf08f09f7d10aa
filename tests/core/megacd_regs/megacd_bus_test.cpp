// The gate-array page as the whole machine's 68000 map reaches it: the control area of
// bank $A1 sends $A12000-$A1203F to the main-side registers on the Mega CD only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cd_hw/megacd_regs.h"
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "input_devices.h"
#include "machine.h"
#include "rom_loader.h"
#include "test_machine.h"

namespace {

std::vector<uint16_t> bitmap(720 * 576);

// A Mega Drive image whose program only idles; the console is forced to the model.
bool load_machine(uint8_t model)
{
    std::vector<uint8_t> rom(0x400, 0);
    const uint8_t vectors[8] = {0x00, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x02, 0x00};
    std::memcpy(rom.data(), vectors, sizeof vectors);
    std::memcpy(rom.data() + 0x100, "SEGA MEGA DRIVE ", 16);
    std::memcpy(rom.data() + 0x1F0, "JUE", 3);
    rom[0x200] = 0x60;  // bra.s self
    rom[0x201] = 0xFE;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = ::testing::TempDir() + "megacd_bus_" + test->name() + ".bin";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(rom.data(), 1, rom.size(), f);
    std::fclose(f);
    test_machine_prepare(bitmap.data());
    core_config.console = model;
    const int loaded = rom_load_game(path.c_str());
    std::remove(path.c_str());
    if (!loaded) return false;
    core_init();
    core_reset();
    return console_model == model;
}

const Cpu68kMapEntry &control_area(void) { return cpu68k_main_state.memory_map[0xA1]; }

TEST(MegaCdBus, TheControlAreaReachesTheGateArrayOnTheMegaCd)
{
    ASSERT_TRUE(load_machine(MODEL_MEGA_CD));
    control_area().write16(0xA12010, 0x1234);
    control_area().write8(0xA1201F, 0x56);
    EXPECT_EQ(megacd_hw.regs[8], 0x1234);
    EXPECT_EQ(control_area().read16(0xA12010), 0x1234u);
    EXPECT_EQ(control_area().read8(0xA1201F), 0x56u);
    control_area().write16(0xA1200E, 0x0102);
    EXPECT_EQ(control_area().read8(0xA1200E), 0x02u);
}

TEST(MegaCdBus, AMegaDriveLeavesTheGateArrayAlone)
{
    ASSERT_TRUE(load_machine(MODEL_MEGA_DRIVE));
    std::memset(megacd_hw.regs, 0, sizeof megacd_hw.regs);
    control_area().write16(0xA12010, 0x1234);
    control_area().write8(0xA1200E, 0x55);
    EXPECT_EQ(megacd_hw.regs[8], 0);
    EXPECT_EQ(megacd_hw.regs[7], 0);
}

}  // namespace
