// The cheat engine on the machine's memories: the list's limits and numbers, the wait
// before ROM codes, cheats switched off, RAM codes of one address, the Mega CD's and the
// 32X's memories (the 32X library's areas are fakes) and the netplay fingerprint.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/app_settings.h"
#include "cartridge/md_cart.h"
#include "cd_hw/megacd.h"
#include "cd_hw/megacd_hw.h"
#include "cheats_fixture.h"
#include "core/host.h"
#include "cpu_68000/cpu68k.h"
#include "debugger/cheat_engine.h"
#include "debugger/cheats_bind.h"
#include "machine.h"
#include "ops/lib32x_ops.h"
#include "ops/netplay_ops.h"
#include "shell/state_slots.h"
#include "test_cases.h"

namespace {

using CheatEngine = CheatsTest;

// cheats_add returns the new entry's index, or -1 when it refuses. A text of blanks counts as
// empty, and so does a null code, while a null description is accepted and stored as "Unnamed".
TEST_F(CheatEngine, TheListHoldsAThousandAndNoEmptyCode)
{
    start(MODEL_MEGA_DRIVE, 0x400);
    EXPECT_EQ(-1, cheats_add("  \t ", "blank"));
    EXPECT_EQ(-1, cheats_add("", "empty"));
    EXPECT_EQ(-1, cheats_add(nullptr, "none"));
    // The same code is added each time, which shows that duplicates are allowed and that only the
    // list's size sets the limit.
    for (int i = 0; i < CHEATS_MAX; i++) ASSERT_EQ(i, cheats_add("FF0000:01", nullptr));
    EXPECT_EQ(-1, cheats_add("FF0002:02", "one more"));
    EXPECT_EQ(CHEATS_MAX, cheats_count());
    EXPECT_STREQ("FF0000:01", cheat_list.entries[CHEATS_MAX - 1].code);
    EXPECT_STREQ("Unnamed", cheat_list.entries[0].description);
}

TEST_F(CheatEngine, NumbersStayAfterARemovalAndTheNextIsTheHighestPlusOne)
{
    start(MODEL_MEGA_DRIVE, 0x400);
    for (const char *c : {"FF0000:01", "FF0002:02", "FF0004:03", "FF0006:04", "FF0008:05"}) cheats_add(c, "x");
    // Takes an index, not a number: index 2 holds number 3, so 1, 2, 4 and 5 remain.
    cheats_remove_at(2);
    cheats_remove_at(7);  // out of range: nothing
    std::vector<int> numbers;
    for (int i = 0; i < cheats_count(); i++) numbers.push_back(cheat_list.entries[i].number);
    EXPECT_EQ((std::vector<int>{1, 2, 4, 5}), numbers);
    // Removes number 5, leaving 4 as the highest, so the next cheat is number 5 again. A number
    // can therefore return once the highest entry is gone, while a gap in the middle is not
    // filled.
    cheats_remove_at(3);
    EXPECT_EQ(5, cheat_list.entries[cheats_add("FF000A:06", "x")].number);
}

// One run of the wait before ROM codes go in. Both ends of the button's range are included, and 0
// to 0 means no press because frames count from 1.
struct WaitCase {
    const char *name;
    int button_from, button_to;  // frames (counted from 1) with a button held on pad word 0 or 4
    int pad;
    int netplay;
    int applied_at;  // the frame before which the ROM code is in
    const char *log;
};
VANTREL_PRINT_CASE_BY_NAME(WaitCase)

const char kAfterButton[] = "Cheats: ROM codes go in after a button press (120 frames after the start)";
const char kAfterWait[] = "Cheats: ROM codes go in after the waiting time (1200 frames after the start)";
const char kAfterButton300[] = "Cheats: ROM codes go in after a button press (300 frames after the start)";

// A button lets the codes in from frame 120 on; without one they wait until frame 1200. A press
// that ends at frame 119 has no effect later, and one on frame 300 takes effect in that same
// frame. Netplay ignores buttons and waits the full time.
const WaitCase kWait[] = {
    {"no_button", 0, 0, 0, 0, 1200, kAfterWait},
    {"button_held_from_the_start", 1, 2000, 0, 0, 120, kAfterButton},
    {"second_port_button", 1, 2000, 4, 0, 120, kAfterButton},
    {"button_only_before_120", 1, 119, 0, 0, 1200, kAfterWait},
    {"button_at_300", 300, 300, 0, 0, 300, kAfterButton300},
    {"netplay_needs_the_full_wait", 1, 2000, 0, 1, 1200, kAfterWait},
};

int netplay_on(void) { return 1; }

// TEST_P needs a fixture that also carries a parameter. CheatsTest is already a gtest fixture, so
// only the parameter interface is added to it.
class CheatWait : public CheatsTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(CheatWait, RomCodesGoInWhenTheWaitEnds)
{
    const WaitCase &c = GetParam();
    start(MODEL_MEGA_DRIVE, 0x400);
    if (c.netplay) netplay_ops.active = netplay_on;
    cheats_add("000200:4E71", "nop");
    cheats_delay_rom_codes();
    cheats_rebuild();
    // Read after the rebuild but before the first frame. The check below that it is not 4E71
    // proves that the rebuild alone does not patch the ROM while the wait runs.
    uint16_t before = rom_word(0x200);
    int applied = 0;
    // Runs 100 frames past the longest wait and stops at the first frame with the patch in. If the
    // code never goes in, applied stays 0 and matches no row.
    for (int frame = 1; frame <= 1300 && !applied; frame++) {
        // The pad is set before cheats_apply_frame, so a press counts in the frame it belongs to.
        input_state.pad[c.pad] = frame >= c.button_from && frame <= c.button_to ? 0x10 : 0;
        cheats_apply_frame();
        if (rom_word(0x200) == 0x4E71) applied = frame;
    }
    EXPECT_NE(0x4E71, before);
    EXPECT_EQ(c.applied_at, applied);
    EXPECT_NE(std::string::npos, log_text().find(c.log)) << log_text();
    cheats_remove_patches();
    EXPECT_EQ(before, rom_word(0x200));
}
INSTANTIATE_TEST_SUITE_P(Cheats, CheatWait, ::testing::ValuesIn(kWait), case_name<WaitCase>);

// 1000 frames, a rebuild and 200 more make 1200, so the code is in only if the rebuild left the
// count alone. The reset takes the patch out and starts from zero: after 1199 frames the ROM is
// still untouched, and one more frame patches it.
TEST_F(CheatEngine, AStateLoadKeepsTheWaitAndAResetStartsItAgain)
{
    start(MODEL_MEGA_DRIVE, 0x400);
    // Saved before cheats_bind so that the last line can put the old order back. The checks are
    // all EXPECT, which does not leave the test early, so a failed one still reaches that line.
    ResetMachine saved_reset = reset_machine;
    cheats_bind();
    cheats_add("000200:4E71", "nop");
    cheats_delay_rom_codes();
    cheats_rebuild();
    for (int i = 0; i < 1000; i++) cheats_apply_frame();
    cheats_rebuild();  // what a state load or a rewind step does once the state is in
    for (int i = 0; i < 200; i++) cheats_apply_frame();
    EXPECT_EQ(0x4E71, rom_word(0x200));
    game_reset(0);
    EXPECT_NE(0x4E71, rom_word(0x200));
    for (int i = 0; i < 1199; i++) cheats_apply_frame();
    EXPECT_NE(0x4E71, rom_word(0x200));
    cheats_apply_frame();
    EXPECT_EQ(0x4E71, rom_word(0x200));
    reset_machine = saved_reset;  // the later cases reset with the default order
}

TEST_F(CheatEngine, SwitchedOffCodesAreDecodedButDoNothing)
{
    start(MODEL_MEGA_DRIVE, 0x400);
    app_settings.cheats_enabled = 0;
    cheats_add("000200:4E71", "rom");
    cheats_add("FF0010:55", "ram");
    cheats_add("NOT-A-CODE", "bad");
    cheats_apply_frame();
    EXPECT_EQ(1, cheat_list.entries[0].valid);
    EXPECT_EQ(1, cheat_list.entries[1].valid);
    EXPECT_EQ(0, cheat_list.entries[2].valid);
    EXPECT_NE(0x4E71, rom_word(0x200));
    // 68000 memory is kept as host words, so on a little-endian host the two bytes of a word are
    // swapped: the byte at address 10 hex lies at index 11 hex.
    EXPECT_EQ(0, work_ram[0x10 ^ 1]);
    EXPECT_EQ(0u, cheats_fingerprint());
}

TEST_F(CheatEngine, TheEarlierOfTwoRamCodesHoldsTheAddress)
{
    start(MODEL_MEGA_DRIVE, 0x400);
    cheats_add("FF0010:11", "first");
    cheats_add("FF0010:22", "second");
    cheats_add("FF0020:1234", "word");
    cheats_add("C005:77", "8-bit form: not valid here");
    cheats_apply_frame();
    EXPECT_EQ(0x11, work_ram[0x10 ^ 1]);
    EXPECT_EQ(0, work_ram[0x10]);
    uint16_t w;
    std::memcpy(&w, work_ram + 0x20, 2);
    EXPECT_EQ(0x1234, w);
}

// The Z80 consoles' RAM is not swapped, so the indexes have no ^ 1 here. C012 is offset 12 hex,
// and 00DF-FF03 writes 03 to DFFF, offset 1FFF, the end of the 8 KB.
TEST_F(CheatEngine, EightBitRamCodesWriteConsoleRamAsPlainBytes)
{
    start(MODEL_SMS, 0x8000);
    cheats_add("C012:07", "raw");
    cheats_add("00DF-FF03", "action replay on the last byte");
    cheats_apply_frame();
    EXPECT_EQ(0x07, work_ram[0x12]);
    EXPECT_EQ(0x03, work_ram[0x1FFF]);
}

TEST_F(CheatEngine, MegaCdCodesReachPrgRamAndWordRamOnly)
{
    start(MODEL_MEGA_CD, 0);
    megacd_set_boot_cartridge(0);
    std::memset(megacd_hw.prg_ram, 0, sizeof megacd_hw.prg_ram);
    std::memset(megacd_hw.word_ram_2m, 0, sizeof megacd_hw.word_ram_2m);
    megacd_hw.regs[MCD_REG_MEMORY] = 0;
    cheats_add("080000:0001", "past PRG-RAM");
    cheats_add("200100:0001", "word RAM byte");
    cheats_add("010002:ABCD", "PRG-RAM word");
    cheats_add("FF0004:99", "work RAM");
    cheats_apply_frame();
    // Four codes were added but three count: PRG-RAM is 512 KB and ends at 07FFFF, so 080000 names
    // no memory.
    EXPECT_EQ(3, cheat_list.ram_count);
    // 0001 is typed with four digits but written as a byte, since its value fits in one. A word
    // write would have put the 1 at index 100 hex on a little-endian host, not at 101.
    EXPECT_EQ(1, megacd_hw.word_ram_2m[0x100 ^ 1]);
    EXPECT_EQ(0, megacd_hw.word_ram_2m[0x100]);
    uint16_t w;
    std::memcpy(&w, megacd_hw.prg_ram + 0x10002, 2);
    EXPECT_EQ(0xABCD, w);
    EXPECT_EQ(0x99, work_ram[4 ^ 1]);

    // 1M mode: the main CPU's bank, and nothing for addresses with bit 17 set.
    alignas(2) static uint8_t bank[0x20000];
    std::memset(bank, 0, sizeof bank);
    // Map entry 20 hex covers the main CPU's addresses from 200000, where 1M mode shows its bank.
    // The map is shared state, so the entry is kept and put back at the end.
    Cpu68kMapEntry saved = cpu68k_main_state.memory_map[0x20];
    cpu68k_main_state.memory_map[0x20].base = (uint16_t *)bank;
    megacd_hw.regs[MCD_REG_MEMORY] = MCD_MODE_1M;
    cheats_clear();
    // The first half left a 1 in here, which would fail the later check that 1M mode writes
    // nothing to the 2M array.
    std::memset(megacd_hw.word_ram_2m, 0, sizeof megacd_hw.word_ram_2m);
    cheats_add("220100:0005", "bit 17");
    cheats_add("200102:0006", "main bank");
    cheats_apply_frame();
    EXPECT_EQ(6, bank[0x102 ^ 1]);
    // Goes over the whole bank because 220100 with bit 17 dropped would land at offset 100, inside
    // it. Checking only the written byte would miss that.
    for (uint32_t i = 0; i < sizeof bank; i++) {
        if (i != (0x102 ^ 1)) {
            ASSERT_EQ(0, bank[i]) << i;
        }
    }
    for (uint8_t b : megacd_hw.word_ram_2m) ASSERT_EQ(0, b);
    cpu68k_main_state.memory_map[0x20].base = nullptr;
    cheats_apply_frame();  // no bank mapped: nothing
    cpu68k_main_state.memory_map[0x20] = saved;
    megacd_hw.regs[MCD_REG_MEMORY] = 0;
}

alignas(2) uint8_t fake_rom[0x1000], fake_ram[0x10000], fake_sdram[0x40000];
int on(void) { return 1; }
// Stands in for the 32X library: it gives the area's start and stores its size through the
// pointer. An unknown region gets size 0 and null.
uint8_t *fake_memory(int region, uint32_t *size)
{
    switch (region) {
    case LIB32X_REGION_ROM: *size = sizeof fake_rom; return fake_rom;
    case LIB32X_REGION_RAM: *size = sizeof fake_ram; return fake_ram;
    case LIB32X_REGION_SDRAM: *size = sizeof fake_sdram; return fake_sdram;
    }
    *size = 0;
    return nullptr;
}

TEST_F(CheatEngine, ThirtyTwoXCodesReachTheLibrarysAreas)
{
    start(MODEL_SMS, 0x400);  // console_model does not describe a 32X game
    lib32x_ops.active = on;
    lib32x_ops.memory = fake_memory;
    // A fill other than zero makes the original ROM recognisable, so the last loop can tell that
    // removing the patches restored each byte.
    std::memset(fake_rom, 0x11, sizeof fake_rom);
    std::memset(fake_ram, 0, sizeof fake_ram);
    std::memset(fake_sdram, 0, sizeof fake_sdram);
    cheats_add("06001235:42", "SDRAM byte");
    cheats_add("26002000:BEEF", "SDRAM word through the mirror");
    cheats_add("FF0010:33", "68000 RAM");
    cheats_add("000101:4E71", "ROM, odd address");
    cheats_apply_frame();
    EXPECT_EQ(0x42, fake_sdram[0x1235 ^ 1]);
    uint16_t w;
    std::memcpy(&w, fake_sdram + 0x2000, 2);
    EXPECT_EQ(0xBEEF, w);
    EXPECT_EQ(0x33, fake_ram[0x10 ^ 1]);
    // The code names 101 but the word is expected at 100: the lowest address bit is dropped for a
    // ROM word.
    std::memcpy(&w, fake_rom + 0x100, 2);
    EXPECT_EQ(0x4E71, w);
    // With the 32X active, a 68000 RAM code goes to the library's RAM, and the console's own work
    // RAM must stay untouched.
    EXPECT_EQ(0, work_ram[0x10 ^ 1]);
    cheats_remove_patches();
    for (uint8_t b : fake_rom) ASSERT_EQ(0x11, b);
}

TEST_F(CheatEngine, FrozenValuesAreWrittenOutsideNetplayForTheirArea)
{
    start(MODEL_MEGA_DRIVE, 0x400);
    // These are static because the host's callbacks are lambdas without captures, which can use
    // static variables but not ordinary locals. They are filled afresh below for that reason.
    static std::vector<CheatFreeze> frozen;
    static std::vector<std::string> writes;
    frozen = {{CHEAT_MEMORY_WORK_RAM, 0, 0x10, 0x1FF},
              {CHEAT_MEMORY_PRG_RAM, 1, 0x20, 0x1234},
              {CHEAT_MEMORY_SDRAM, 1, 0x30, 0x4321},
              {CHEAT_MEMORY_WORK_RAM, 1, 0x40, 0x5678}};
    writes.clear();
    cheat_freeze_host.count = [] { return (int)frozen.size(); };
    cheat_freeze_host.entry = [](int i) -> const CheatFreeze * { return &frozen[(size_t)i]; };
    cheat_freeze_host.write_byte = [](int kind, int offset, uint8_t v) {
        writes.push_back("byte " + std::to_string(kind) + " " + std::to_string(offset) + " " + std::to_string(v));
    };
    cheat_freeze_host.write_value = [](int kind, int offset, int v) {
        writes.push_back("value " + std::to_string(kind) + " " + std::to_string(offset) + " " + std::to_string(v));
    };
    app_settings.cheats_enabled = 0;  // frozen values do not ask
    cheats_apply_frame();
    // Only the two work RAM entries are written, as a Mega Drive has neither PRG-RAM nor SDRAM.
    // The byte entry's 1FF is cut to FF, or 255, and 5678 hex is 22136.
    EXPECT_EQ((std::vector<std::string>{"byte 0 16 255", "value 0 64 22136"}), writes);
    // Hosting, connecting and running: the other player's machine would not get them.
    static int session;
    for (session = 1; session <= 3; session++) {
        netplay_ops.state = [] { return session; };
        writes.clear();
        cheats_apply_frame();
        EXPECT_TRUE(writes.empty()) << "netplay state " << session;
    }
}

// The first list also holds an invalid code and the second does not, so equal results show that it
// is left out as well as that order does not matter.
TEST_F(CheatEngine, TheFingerprintCountsEnabledValidCodesInAnyOrder)
{
    start(MODEL_MEGA_DRIVE, 0x400);
    cheats_add("FF0010:11", "a");
    cheats_add("REBA-A6TA", "b");
    cheats_add("NOT-A-CODE", "invalid");
    uint32_t one = cheats_fingerprint();
    EXPECT_NE(0u, one);
    cheats_clear();
    cheats_add("REBA-A6TA", "b");
    cheats_add("FF0010:11", "a");
    EXPECT_EQ(one, cheats_fingerprint());
    cheats_set_enabled(0, 0);
    EXPECT_NE(one, cheats_fingerprint());
    cheats_clear();
    cheats_add("FF0010:11", "a");
    // Works out the expected result by hand for one code: the 32-bit FNV-1a hash of its text with
    // the lowest bit set. A single active code can thus never give 0, the result when cheats are
    // switched off.
    uint32_t h = 0x811C9DC5u;
    for (const char *p = "FF0010:11"; *p; p++) h = (h ^ (uint8_t)*p) * 16777619u;
    EXPECT_EQ(h | 1, cheats_fingerprint());
}

}  // namespace
