// Assembled programs for both CPUs run in slices as the frame loop gives them: the Z80's
// bus handed over and back, the bank window into work RAM with its cost to both CPUs, the
// Z80 area refused while the Z80 owns the bus, and a real wait loop patched after frame 360
// and restored at the next reset.
#include <fstream>
#include <iterator>

#include "machine_fixture.h"

namespace {

std::vector<uint8_t> read_file(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class Programs : public MachineTest {
protected:
    uint32_t wait_loop = 0;  // the BEQ of the 68000's wait loop

    void SetUp() override
    {
        MachineTest::SetUp();
        std::vector<uint8_t> program = read_file(MACHINE_M68K);
        ASSERT_GT(program.size(), 0x200u);
        make_image(0x10000);
        std::memcpy(image.data(), program.data(), program.size());
        // TST.B 0xFF0000 and BEQ.S back to it.
        const uint8_t loop[] = {0x4A, 0x39, 0x00, 0xFF, 0x00, 0x00, 0x67, 0xF8};
        for (uint32_t a = 0x200; a + sizeof loop <= program.size(); a += 2)
            if (std::memcmp(&image[a], loop, sizeof loop) == 0)
                wait_loop = a + 6;
        ASSERT_NE(wait_loop, 0u);
        insert();
    }
    // Slices of a line each; the Z80 catches up after each while it runs.
    void run_lines(int lines)
    {
        for (int i = 0; i < lines; i++) {
            Lumo.m68k_target += 488;
            SekExecM68k((int)(Lumo.m68k_target - Lumo.m68k_cycles));
            if (Lumo.m.z80_run && !Lumo.m.z80_reset_held && (LumoIn.option_word & OPT_Z80))
                LumoSyncZ80(Lumo.m68k_cycles);
        }
    }
    uint8_t ram_byte(uint32_t a) const { return reinterpret_cast<const uint8_t*>(LumoMem.ram)[(a & 0xFFFF) ^ 1]; }
    uint16_t rom_word(uint32_t a) const { return rom[a >> 1]; }
};

TEST_F(Programs, BusHandOverBankWindowAndWaitLoop)
{
    run_lines(40);  // payload copied, the bus handed over, the 68000 waits
    EXPECT_EQ(Lumo.m.z80_run, 1);
    EXPECT_EQ(std::memcmp(LumoMem.zram, read_file(MACHINE_Z80).data(), 4), 0);
    EXPECT_EQ(logged("68k z80 read with no bus! [a00100]"), LUMO_ACCESS_LOG ? 1 : 0);
    EXPECT_EQ(rom_word(wait_loop), 0x67F8);  // judged too early: left alone
    EXPECT_EQ(idle_patch_count, 0);

    Lumo.m.frame_count = 360;
    run_lines(2);
    EXPECT_EQ(rom_word(wait_loop), 0x75F8);  // a wait-loop marker
    EXPECT_EQ(idle_patch_count, 1);
    EXPECT_EQ(Lumo.m68k_stall, 0);

    LumoMem.zram[0x100] = 1;  // the Z80 goes on
    run_lines(40);
    EXPECT_EQ(ram_byte(0xFF0000), 1);
    EXPECT_EQ(Lumo.m68k_stall, 2 * 128);  // one window read, one window write
    EXPECT_EQ(LumoMem.zram[0x101], 0xFF);  // work RAM is not readable through the window
    EXPECT_EQ(ram_byte(0xFF0004), 1);      // the 68000 took the bus back
    EXPECT_EQ(ram_byte(0xFF0002), 0xFF);
    EXPECT_EQ(ram_byte(0xFF0003), 0x5A);
    EXPECT_EQ(Lumo.m.z80_run, 0);
    EXPECT_EQ(Lumo.m.z80_bank, 0x1FE);

    LumoReset();
    EXPECT_EQ(rom_word(wait_loop), 0x67F8);
}

}  // namespace
