// Every block of the state on a running machine: its size is what its writer writes,
// and its reader refuses a block one byte short with the machine left as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "cartridge/md_cart.h"
#include "cartridge/sms_mappers.h"
#include "cd_hw/megacd_state.h"
#include "config.h"
#include "core_state.h"
#include "cpu_z80/z80.h"
#include "io_chip.h"
#include "machine.h"
#include "sound_chips/pico_pcm.h"
#include "sound_chips/sn76489.h"
#include "sound_chips/soundchips.h"
#include "sound_chips/ym2413.h"
#include "sound_chips/ym2612.h"
#include "state_machine.h"
#include "vdp.h"

namespace {

// One block's size, save and load functions, gathered so that check can put each of them through
// the same steps. A load returns the number of bytes it took, or 0 when it refuses.
struct Block {
    const char *name;
    uint32_t (*size)(void);
    uint32_t (*save)(uint8_t *);
    uint32_t (*load)(const uint8_t *, uint32_t);
};

// Checked on both machines. The sizes are asked afresh each time, because the sound block's size
// depends on the console family.
const Block kChips[] = {
    {"video chip", vdp_state_size, vdp_save_state, vdp_load_state},
    {"sound", soundchips_state_size, soundchips_save_state, soundchips_load_state},
    {"PSG", sn76489_state_size, sn76489_save_state, sn76489_load_state},
    {"Z80", z80_state_size, z80_save_state, z80_load_state},
    {"I/O registers", io_state_size, io_save_state, io_load_state},
};
const Block kMegaDrive[] = {
    {"68000", main68k_state_size, main68k_save_state, main68k_load_state},
    {"YM2612", ym2612_state_size, ym2612_save_state, ym2612_load_state},
    {"cartridge", mdcart_state_size, mdcart_save_state, mdcart_load_state},
    {"cartridge hardware", mdcart_hw_state_size, mdcart_hw_save_state, mdcart_hw_load_state},
};
const Block kEightBit[] = {
    {"YM2413", ym2413_state_size, ym2413_save_state, ym2413_load_state},
    {"cartridge", eightbit_cart_state_size, eightbit_cart_save_state, eightbit_cart_load_state},
};

// The save comes first, because its bytes supply both the shortened copy and the final good load.
// A failed ASSERT leaves only this function, so the calling test still goes on to its next block.
void check(const Block &b)
{
    SCOPED_TRACE(b.name);
    const uint32_t size = b.size();
    ASSERT_GT(size, 0u);
    // The 16 extra bytes are a guard: a writer that runs past its stated size overwrites the 0xEE
    // there.
    std::vector<uint8_t> block(size + 16, 0xEE);
    ASSERT_EQ(b.save(block.data()), size);
    for (uint32_t i = size; i < size + 16; i++) ASSERT_EQ(block[i], 0xEE) << "wrote past its size";
    // Drops the guard bytes, so that the last byte of the vector is the last byte of the block and
    // end() - 1 below cuts off real state.
    block.resize(size);

    // Takes the whole machine, not just this block, so a refused load that disturbs another chip
    // shows up as well.
    const std::vector<uint8_t> before = state_machine_save();
    // An exact-size copy one byte short: a read past it is caught by the sanitizer.
    std::vector<uint8_t> short_block(block.begin(), block.end() - 1);
    EXPECT_EQ(b.load(short_block.data(), size - 1), 0u);
    // The length is right here, so the refusal has to come from the null pointer alone.
    EXPECT_EQ(b.load(nullptr, size), 0u);
    EXPECT_TRUE(state_machine_save() == before) << "a refused block changed the machine";
    // The same bytes at full length are accepted, which ties the first refusal to the missing
    // byte. It also puts back what was saved above.
    EXPECT_EQ(b.load(block.data(), size), size);
}

TEST(StateBlocks, EachBlockSavesItsSizeAndRefusesOneByteLess)
{
    ASSERT_TRUE(state_machine_load(state_md_program(false, false), ".bin"));
    state_machine_run(3);
    for (const Block &b : kChips) check(b);
    for (const Block &b : kMegaDrive) check(b);

    ASSERT_TRUE(state_machine_load(state_8bit_program(true), ".sms"));
    state_machine_run(3);
    for (const Block &b : kChips) check(b);
    for (const Block &b : kEightBit) check(b);
}

TEST(StateBlocks, TheWholeStateIsItsBlocksInARow)
{
    ASSERT_TRUE(state_machine_load(state_md_program(false, false), ".bin"));
    state_machine_run(3);
    // Equal totals show that no block is left out or written twice, but say nothing about their
    // order. The PSG, YM2612 and cartridge hardware have no terms of their own here.
    EXPECT_EQ(state_machine_save().size(), CORE_STATE_MD_PREFIX + vdp_state_size() + soundchips_state_size() +
                                               main68k_state_size() + z80_state_size() + mdcart_state_size());

    ASSERT_TRUE(state_machine_load(state_8bit_program(true), ".sms"));
    state_machine_run(3);
    EXPECT_EQ(state_machine_save().size(), CORE_STATE_8BIT_PREFIX + vdp_state_size() + soundchips_state_size() +
                                               z80_state_size() + eightbit_cart_state_size());

    // Puts the fake back to its initial values before the load, so nothing set earlier carries
    // over.
    mcd_block = MegaCdBlockFake{};
    ASSERT_TRUE(state_machine_load(state_md_program(false, false), ".bin", MODEL_MEGA_CD));
    state_machine_run(2);
    // With this model, 4 bytes and the Mega CD block stand where the cartridge block was in the
    // first sum.
    EXPECT_EQ(state_machine_save().size(), CORE_STATE_MD_PREFIX + vdp_state_size() + soundchips_state_size() +
                                               main68k_state_size() + z80_state_size() + 4 + megacd_state_size());
}

// The sound block's size follows from its FM core byte and the console family, so a
// stream of either core is measured before it is read.
TEST(StateBlocks, TheSoundBlockSizeFollowsItsFmCoreByte)
{
    // The load has to come first: the same argument 1 means the OPN2 size on this machine and the
    // OPLL size after the 8-bit load below.
    ASSERT_TRUE(state_machine_load(state_md_program(false, false), ".bin"));
    EXPECT_EQ(soundchips_block_size(1), (uint32_t)SOUND_BLOCK_OPN2_CYCLE);
    EXPECT_EQ(soundchips_block_size(0), (uint32_t)SOUND_BLOCK_YM2612);
    ASSERT_TRUE(state_machine_load(state_8bit_program(true), ".sms"));
    EXPECT_EQ(soundchips_block_size(1), (uint32_t)SOUND_BLOCK_OPLL_CYCLE);
    EXPECT_EQ(soundchips_block_size(0), (uint32_t)SOUND_BLOCK_YM2413);
}

// The block sizes docs/save_states.md gives, against the states of running machines: every
// console family with each of its FM cores.
struct ConsoleLayout {
    const char *name;
    bool md;       // the Mega Drive program, else the 8-bit one
    bool variant;  // a Pico header, or the 8-bit program in Mode 4
    const char *ext;
    bool cycle_exact;  // the FM core
    // Sizes in bytes. The 68000 is 0 on the 8-bit consoles, and speech is not counted in total.
    uint32_t prefix, vdp, sound, cpu68k, z80, cartridge, speech, total;
};

// Changing the core moves only the sound size and the total: on the Mega Drive 3753 - 1489 = 2264,
// and 144650 - 142386 = 2264 too.
const ConsoleLayout kLayouts[] = {
    {"Mega Drive, cycle-exact OPN2", true, false, ".bin", true, 73765, 66886, 1489, 90, 88, 68, 0, 142386},
    {"Mega Drive, table-driven YM2612", true, false, ".bin", false, 73765, 66886, 3753, 90, 88, 68, 0, 144650},
    {"Pico", true, true, ".bin", true, 73765, 66886, 1489, 90, 88, 68, 140, 142386},
    {"Master System, cycle-exact OPLL", false, true, ".sms", true, 8224, 66886, 677, 0, 88, 4, 0, 75879},
    {"Master System, table-driven YM2413", false, true, ".sms", false, 8224, 66886, 6113, 0, 88, 4, 0, 81315},
    {"Game Gear", false, true, ".gg", true, 8224, 66886, 677, 0, 88, 4, 0, 75879},
    {"SG-1000", false, false, ".sg", false, 8224, 66886, 6113, 0, 88, 4, 0, 81315},
};

TEST(StateBlocks, EachConsoleWritesTheBlocksOfTheWrittenLayout)
{
    for (const ConsoleLayout &c : kLayouts) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            state_machine_load(c.md ? state_md_program(false, c.variant) : state_8bit_program(c.variant), c.ext));
        // Sets both flags, so one line serves the OPN2 rows and the OPLL rows. It comes before the
        // init and reset that set the sound chips up again.
        core_config.ym3438 = core_config.opll_nuked = c.cycle_exact ? 1 : 0;
        soundchips_init();
        soundchips_reset();
        pico_pcm_install();  // as the program does at start-up
        state_machine_run(3);
        const std::vector<uint8_t> s = state_machine_save();
        // Taken from the loaded model rather than the row, so the next line proves that the
        // program and extension chose the right family.
        const bool md = model_is_md_family(console_model);
        EXPECT_EQ(md, c.md);
        EXPECT_EQ(md ? (uint32_t)CORE_STATE_MD_PREFIX : (uint32_t)CORE_STATE_8BIT_PREFIX, c.prefix);
        EXPECT_EQ(vdp_state_size(), c.vdp);
        EXPECT_EQ(soundchips_state_size(), c.sound);
        // Guards the index below: on the Mega Drive the core byte sits at 73765 + 66886 = 140651,
        // so the state must be longer than that.
        ASSERT_GT(s.size(), (size_t)(c.prefix + c.vdp));
        EXPECT_EQ(s[c.prefix + c.vdp], c.cycle_exact ? 1 : 0) << "the FM core byte";
        EXPECT_EQ(md ? main68k_state_size() : 0u, c.cpu68k);
        EXPECT_EQ(z80_state_size(), c.z80);
        EXPECT_EQ(md ? mdcart_state_size() : eightbit_cart_state_size(), c.cartridge);
        // The Pico row has 140 here, yet its total equals the Mega Drive's 142386, so these bytes
        // lie outside the state measured below.
        EXPECT_EQ(pico_pcm_state_size(), c.speech);
        // Checks the table against itself first, so a mistyped row is told apart from a state of
        // the wrong size.
        EXPECT_EQ(c.prefix + c.vdp + c.sound + c.cpu68k + c.z80 + c.cartridge, c.total);
        EXPECT_EQ(s.size(), c.total);
        // Here the length is worked out from the saved bytes and must agree with the size actually
        // written.
        EXPECT_EQ(core_state_length(s.data(), (uint32_t)s.size()), (int32_t)c.total);
    }
}

}  // namespace
