// The cheat engine with the real machine and assembled test programs, each frame run by
// the shell's frame runner: a RAM code holds the byte a program counts up, a ROM code
// changes what a program does and comes out again byte for byte, and 8-bit codes follow
// the banks the mapper shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "cartridge/backup_ram.h"
#include "cartridge/md_cart.h"
#include "core_state.h"
#include "cartridge/sms_mappers.h"
#include "debugger/cheat_engine.h"
#include "debugger/cheat_search.h"
#include "debugger/cheats_bind.h"
#include "debugger/cheats_window.h"
#include "shell/battery_save.h"
#include "program_games.h"
#include "shell/frame_runner.h"
#include "shell/game_session.h"
#include "machine.h"
#include "ops/shell_ops.h"
#include "base/paths.h"
#include "shell_road.h"
#include "shell/state_slots.h"

namespace {

namespace fs = std::filesystem;

// The program's backslash paths as this system's.
std::string cheat_programs_host_path(std::string path)
{
    for (char &c : path)
        if (c == '\\') c = '/';
    return path;
}

class CheatPrograms : public ::testing::Test {
protected:
    ProgramGames games;
    void SetUp() override
    {
        games.begin("vantrel-cheat-programs-");
        cheats_bind();
        app_settings.cheats_enabled = 1;
    }
    void TearDown() override
    {
        games.end();
        eightbit_hooks.pages_changed = nullptr;
    }
    bool open(const char *program) { return games.open(program); }
    // The wait before ROM codes is its own test; here they go in at once.
    void rom_codes_now()
    {
        cheat_list.rom_delay = 0;
        cheats_rebuild();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; i++) runloop_run_frame(1, 1);
    }
    uint16_t counter() const { return (uint16_t)(work_ram[1] << 8 | work_ram[0]); }  // word $FF0000
    std::vector<uint8_t> rom_now() const
    {
        return std::vector<uint8_t>(cart_rom_buffer(), cart_rom_buffer() + cart_rom_size());
    }
};

TEST_F(CheatPrograms, ARamCodeHoldsTheByteTheProgramCountsUp)
{
    ASSERT_TRUE(open("md_vint.bin"));
    frames(10);
    EXPECT_GE(counter(), 8);
    cheats_add("FF0001:05", "low byte of the frame count");
    for (int i = 0; i < 5; i++) {
        frames(1);
        EXPECT_EQ(0x0006, counter());  // 5 before the frame, one frame interrupt in it
    }
    cheats_remove_at(0);
    frames(3);
    EXPECT_EQ(0x0009, counter());
}

TEST_F(CheatPrograms, AMegaDriveRomCodeAtAnOddAddressPatchesTheWholeWord)
{
    std::vector<uint8_t> file = shell_road_read(std::string(VANTREL_PROGRAMS) + "/md_vint.bin");
    // The frame interrupt's addq.w #1,$FF0000.
    const uint8_t addq1[6] = {0x52, 0x79, 0x00, 0xFF, 0x00, 0x00};
    auto at = std::search(file.begin(), file.end(), addq1, addq1 + 6);
    ASSERT_NE(file.end(), at);
    uint32_t handler = (uint32_t)(at - file.begin());
    ASSERT_TRUE(open("md_vint.bin"));
    std::vector<uint8_t> original = rom_now();
    char code[16];
    std::snprintf(code, sizeof code, "%06X:5479", handler + 1);  // addq.w #2
    cheats_add(code, "count by two");
    rom_codes_now();
    frames(2);
    uint16_t before = counter();
    frames(10);
    EXPECT_EQ(before + 20, counter());
    std::snprintf(code, sizeof code, "%06X:5679", handler);  // addq.w #3, the same word
    cheats_add(code, "count by three");
    rom_codes_now();
    before = counter();
    frames(10);
    EXPECT_EQ(before + 30, counter());
    cheats_remove_patches();
    EXPECT_TRUE(original == rom_now());
    before = counter();
    frames(10);
    EXPECT_EQ(before + 10, counter());
}

TEST_F(CheatPrograms, EightBitCodesFollowTheMappedBanksAndLeaveCartridgeRamAlone)
{
    ASSERT_TRUE(open("sms_mapper.sms"));
    std::vector<uint8_t> original = rom_now();
    cheats_add("B2BF00:55", "only while bank 2 is in slot 2");
    cheats_add("8000:99", "slot 2's first byte, also where battery RAM is mapped");
    rom_codes_now();
    for (int i = 0; i < 20 && work_ram[0x1FF] != 1; i++) frames(1);
    ASSERT_EQ(1, work_ram[0x1FF]);
    const uint8_t banks[8] = {0xB0, 0xB1, 0x55, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
    for (int n = 0; n < 8; n++) EXPECT_EQ(banks[n], work_ram[0x100 + n]) << n;
    EXPECT_EQ(0x77, work_ram[0x11C]);
    EXPECT_EQ(0x77, work_ram[0x11D]);  // the battery RAM kept the game's byte
    EXPECT_EQ(0x55, work_ram[0x11E]);  // bank 2 back in slot 2: patched again
    EXPECT_EQ(0x77, backup_ram.data[0]);
    EXPECT_EQ(0x55, cart_rom_buffer()[0xBF00]);
    eightbit_bank16k_write(3, 3);  // bank 3 into slot 2: bank 2's byte goes back
    EXPECT_EQ(0xB2, cart_rom_buffer()[0xBF00]);
    EXPECT_EQ(0x99, cart_rom_buffer()[0xC000]);
    cheats_remove_patches();
    EXPECT_TRUE(original == rom_now());
    EXPECT_EQ(0x77, backup_ram.data[0]);
}

// Cheat Search on the program's frame counter (the word at $FF0000): the scans find it,
// Freeze holds it, Add Cheat's two codes hold it through the engine, and a reset or a
// state load drops the search.
TEST_F(CheatPrograms, CheatSearchFindsTheFrameCounterAndHoldsIt)
{
    ASSERT_TRUE(open("md_vint.bin"));
    std::memset(&cheat_search, 0, sizeof cheat_search);
    frames(3);
    EXPECT_EQ(CHEAT_MEMORY_WORK_RAM, cheat_search_opening(game_path()));
    cheat_search_choose_size(1);
    cheat_search_first_scan(game_path());
    EXPECT_EQ(0x8000, cheat_search.scan.candidate_count);
    char m[CHEAT_SEARCH_MESSAGE];
    frames(2);
    ASSERT_EQ(1, cheat_search_next_scan(CHEAT_FIND_INCREASED, "", game_path(), nullptr, m));
    ASSERT_EQ(1, cheat_search_next_scan(CHEAT_FIND_UNCHANGED, "", game_path(), nullptr, m));
    frames(1);
    char now[8];
    std::snprintf(now, sizeof now, "%u", counter());
    ASSERT_EQ(1, cheat_search_next_scan(CHEAT_FIND_EQUAL, now, game_path(), nullptr, m));
    int32_t found[CHEAT_SEARCH_ROWS];
    ASSERT_EQ(1, cheat_search_rows(found, CHEAT_SEARCH_ROWS));
    EXPECT_EQ(0, found[0]);
    // Frozen before every frame; the frame's interrupt adds one.
    ASSERT_EQ(1, cheat_search_toggle_freeze(0, "1000", m));
    frames(3);
    EXPECT_EQ(1001, counter());
    ASSERT_EQ(1, cheat_search_toggle_freeze(0, "", m));
    ASSERT_EQ(1, cheat_search_add_cheat(0, "frames", "500", m));
    ASSERT_EQ(2, cheats_count());
    EXPECT_STREQ("FF0000:0001", cheat_list.entries[0].code);
    EXPECT_STREQ("FF0001:00F4", cheat_list.entries[1].code);
    frames(2);
    EXPECT_EQ(501, counter());
    // A reset and a state load drop the search; the state's own values come back.
    ResetMachine saved_reset = reset_machine;
    game_reset(0);
    reset_machine = saved_reset;
    EXPECT_EQ(0, cheat_search.started);
    cheats_clear();
    frames(2);
    // The states through the real core (the program's own binding is Windows code).
    StateMachine saved = state_machine;
    state_machine.game_running = [] { return 1; };
    state_machine.core_state_save = [](uint8_t *b) { return (int)core_state_save(b); };
    state_machine.core_state_load = [](const uint8_t *b, int n) { return (int)core_state_load(b, (uint32_t)n); };
    EXPECT_EQ(1, state_slot_save(1));
    cheat_search_first_scan(game_path());
    EXPECT_EQ(1, state_slot_load(1));
    state_machine = saved;
    EXPECT_EQ(0, cheat_search.started);
    game_close();
    EXPECT_EQ(0, cheat_search.frozen_count);
}

// The Cheats window opened for a game that is loaded but not started: its cheats show
// "Game not running" and a change is still saved to the game's own file, beside which the
// similar files are found.
TEST_F(CheatPrograms, AGameNotRunningKeepsItsListAndFindsItsSimilarFiles)
{
    // The program's own path hooks (bound at its start-up).
    PathHost saved_paths = path_host;
    path_host = PathHost{};
    path_host.game_path = game_path;
    path_host.game_stem = game_stem;
    path_host.console_folder = game_console_folder;
    std::string path = std::string(VANTREL_PROGRAMS) + "/md_vint.bin";
    ASSERT_EQ(1, game_load_without_start(path.c_str()));
    ASSERT_EQ(0, game_running);
    char m[CHEATS_MESSAGE];
    ASSERT_EQ(1, cheats_add_code("FF0010:0005", "lives", m));
    EXPECT_STREQ("", m);
    EXPECT_STREQ("Game not running", cheats_status_text(cheat_list.entries[0]));
    cheats_save_current();
    char own[1024];
    asset_path("Cheats", ".cht", own, sizeof own);
    std::vector<uint8_t> bytes = shell_road_read(cheat_programs_host_path(own));
    EXPECT_NE(std::string::npos, std::string(bytes.begin(), bytes.end()).find("1 FF0010:0005 lives")) << own;
    std::string folder(own, std::strrchr(own, '\\') - own);
    for (const char *name : {"md_vint (Beta).cht", "MD_VINT [h1].cht", "other.cht", "md_vint (Beta).txt"})
        std::ofstream(cheat_programs_host_path(folder + "\\" + name)) << "cheats = 0\r\n";
    char found_folder[CHEATS_FILE_NAME];
    char found[CHEATS_SIMILAR_MAX][CHEATS_FILE_NAME];
    int n = cheats_find_similar_files(found_folder, found, CHEATS_SIMILAR_MAX);
    std::vector<std::string> names(found, found + n);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"MD_VINT [h1].cht", "md_vint (Beta).cht"}), names);
    EXPECT_EQ(folder, found_folder);
    cheats_clear();
    game_close();
    path_host = saved_paths;
}

}  // namespace
