// The tests' own boot ROM with its sub program, run on both CPUs through the scheduler.
#include "mcd_fixture.h"

namespace {

class McdProgramTest : public McdTest {
protected:
    void SetUp() override
    {
        std::vector<uint16_t> bios = load_words(MCD_BOOT);
        ASSERT_FALSE(bios.empty()) << MCD_BOOT;
        start(bios);
    }
    // Line slices until the boot ROM leaves its result, at most a few frames.
    bool run_until_result(void)
    {
        for (int i = 0; i < 262 * 4; i++) {
            lmcd_run_cpus(488);
            if (LumoMem.ram[0] == 0x600D) return true;
        }
        return false;
    }
};

TEST_F(McdProgramTest, BootRomLoadsTheSubProgramAndBothHandShake)
{
    ASSERT_TRUE(run_until_result());
    EXPECT_EQ(misc().sub_reset_busreq, 1);
    EXPECT_EQ(Lumo_mcd->prg_ram[0x1000 / 2], 1);    // one level-2 interrupt taken
    EXPECT_FALSE(misc().run_flags & MCD_RUN_IFL2);  // the acknowledge cleared IFL2
    EXPECT_EQ(regs()[0x21], 0x35);
    EXPECT_EQ(m68k_read16(0xA12022), 0x5555);
    EXPECT_EQ(regs()[3] & 3, MCD_MODE_RET);  // word RAM back with the main CPU
    EXPECT_EQ(Lumo_mcd->word_ram2M[1], 0xCAFE);
    // The program-RAM window is closed while the sub CPU runs.
    EXPECT_EQ(m68k_read16(0x020000), 0);
}

}  // namespace
