// The Cheats window's decisions on the machine's globals: the Status texts, sorting, the
// header's switch of every cheat, nothing changing while cheats are off, the Add and Save
// messages, the similar-files rule, the converter's messages and rows, the summary on
// closing and every change refused during netplay.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "debugger/cheat_engine.h"
#include "debugger/cheats_window.h"
#include "machine.h"
#include "ops/netplay_ops.h"
#include "ops/shell_ops.h"

namespace cheats_window_test {

namespace {

// Kept outside the fixture because netplay_ops.state takes a plain function, which has no object
// to read from.
int window_netplay_state;
int window_netplay(void) { return window_netplay_state; }

class CheatsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_ops_reset_all();
        std::memset(&cheat_list, 0, sizeof cheat_list);
        // Column -1 stands for no sorted column, so a case's first click on a column sorts it
        // ascending.
        cheats_sort = CheatsSort{-1, 0};
        app_settings.cheats_enabled = 1;
        console_model = MODEL_MEGA_DRIVE;
        game_running = 1;
        window_netplay_state = 0;
    }
    void TearDown() override
    {
        cheats_clear();
        cheats_sort = CheatsSort{-1, 0};
        game_running = 0;
        shell_ops_reset_all();
    }
    // Refilled by the next window call, so a check on the text belongs right after the call that
    // wrote it.
    char m[CHEATS_MESSAGE];  // each call's message
    // Reads the rows in list order, which is what sorting changes. A column other than number,
    // code or description gives the status text, worked out afresh from the globals on each call.
    std::vector<std::string> column(int c) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < cheat_list.count; i++) {
            const CheatEntry &e = cheat_list.entries[i];
            out.push_back(c == CHEATS_COLUMN_NUMBER        ? std::to_string(e.number)
                          : c == CHEATS_COLUMN_CODE        ? std::string(e.code)
                          : c == CHEATS_COLUMN_DESCRIPTION ? std::string(e.description)
                                                           : std::string(cheats_status_text(e)));
        }
        return out;
    }
    // The switch stored in each entry, in list order; it stays 1 even for a code that is not valid
    // and so not active.
    std::vector<int> enabled() const
    {
        std::vector<int> out;
        for (int i = 0; i < cheat_list.count; i++) out.push_back(cheat_list.entries[i].enabled);
        return out;
    }
};

TEST_F(CheatsWindow, TheFiveStatusTexts)
{
    cheats_add("FF0010:01", "on");
    cheats_add("FF0012:02", "off");
    cheats_add("C100:D2", "8-bit");
    // Indexes count from 0, so this is the second row. The first is left alone and still reads
    // Active, because an added cheat starts switched on.
    cheats_set_enabled(1, 0);
    EXPECT_EQ((std::vector<std::string>{"Active", "Off", "Code not valid for this system"}),
              column(CHEATS_COLUMN_STATUS));
    // The master switch hides the differences between rows, the invalid code's text included.
    app_settings.cheats_enabled = 0;
    EXPECT_EQ(std::vector<std::string>(3, "Cheats are off"), column(CHEATS_COLUMN_STATUS));
    // Cheats are still off here, so this also checks the precedence: a stopped game is reported
    // before the switched-off setting.
    game_running = 0;
    EXPECT_EQ(std::vector<std::string>(3, "Game not running"), column(CHEATS_COLUMN_STATUS));
}

TEST_F(CheatsWindow, SortingByStatusAndTwiceByNumberIsStable)
{
    struct Row {
        const char *code, *name;
        int on;
    };
    // Row "c" is switched on but its code is not valid, so it sorts by that text and not among the
    // active rows.
    const Row rows[] = {{"FF0010:01", "b", 0},
                        {"FF0012:02", "a", 1},
                        {"C100:D2", "c", 1},
                        {"FF0014:03", "d", 0},
                        {"FF0016:04", "e", 1}};
    for (const Row &r : rows) cheats_set_enabled(cheats_add(r.code, r.name), r.on);
    EXPECT_EQ(1, cheats_sort_click(CHEATS_COLUMN_STATUS, m));
    // Rows sort by the text shown: Active (a, e), Code not valid (c), Off (b, d). Within equal
    // texts the order of adding remains.
    EXPECT_EQ((std::vector<std::string>{"a", "e", "c", "b", "d"}), column(CHEATS_COLUMN_DESCRIPTION));
    EXPECT_EQ(1, cheats_sort_click(CHEATS_COLUMN_NUMBER, m));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4", "5"}), column(CHEATS_COLUMN_NUMBER));
    // A second click on the same column turns the direction round; a click on another column
    // starts ascending again.
    EXPECT_EQ(1, cheats_sort_click(CHEATS_COLUMN_NUMBER, m));
    EXPECT_EQ((std::vector<std::string>{"5", "4", "3", "2", "1"}), column(CHEATS_COLUMN_NUMBER));
    EXPECT_EQ(1, cheats_sort.descending);
    // Descending by Status keeps equal rows in their order.
    EXPECT_EQ(1, cheats_sort_click(CHEATS_COLUMN_STATUS, m));
    EXPECT_EQ(1, cheats_sort_click(CHEATS_COLUMN_STATUS, m));
    // The number sort left e, d, c, a, b. Ascending by status makes that e, a, c, d, b, and
    // descending gives d, b, c, e, a. Merely reversing the ascending list would give b, d, c, a, e
    // and break the order of equal rows.
    EXPECT_EQ((std::vector<std::string>{"d", "b", "c", "e", "a"}), column(CHEATS_COLUMN_DESCRIPTION));
    EXPECT_EQ(1, cheats_sort_click(CHEATS_COLUMN_CODE, m));
    EXPECT_EQ((std::vector<std::string>{"C100:D2", "FF0010:01", "FF0012:02", "FF0014:03", "FF0016:04"}),
              column(CHEATS_COLUMN_CODE));
    // The tick column has no sort order; its click returns 0 for an unchanged list.
    EXPECT_EQ(0, cheats_sort_click(CHEATS_COLUMN_CHECK, m));
    // The engine's lists follow the new order: the RAM codes still hold their bytes.
    cheats_apply_frame();
    // Work RAM holds its words in host order, so the byte at FF0016 sits at index 0x16 ^ 1 = 0x17.
    EXPECT_EQ(0x04, work_ram[0x16 ^ 1]);
    EXPECT_EQ(0x02, work_ram[0x12 ^ 1]);
    cheats_clear();
    cheats_add("FF0010:01", "only");
    // With a single row there is nothing to reorder, so the click reports no change.
    EXPECT_EQ(0, cheats_sort_click(CHEATS_COLUMN_NUMBER, m));
}

TEST_F(CheatsWindow, TheHeaderTickSwitchesAllOnThenOffAndNothingWhileCheatsAreOff)
{
    EXPECT_EQ(0, cheats_switch_all(m));  // an empty list
    for (const char *c : {"FF0010:01", "FF0012:02", "FF0014:03"}) cheats_add(c, "x");
    // Leaves the switches at 1, 0, 1. One row that is off is enough for the header to switch
    // everything on; only a list that is wholly on gets switched off.
    cheats_set_enabled(1, 0);
    EXPECT_EQ(1, cheats_switch_all(m));
    EXPECT_EQ((std::vector<int>{1, 1, 1}), enabled());
    EXPECT_EQ(3, cheats_active_count());
    EXPECT_EQ(1, cheats_switch_all(m));
    EXPECT_EQ((std::vector<int>{0, 0, 0}), enabled());
    EXPECT_EQ(0, cheats_active_count());
    app_settings.cheats_enabled = 0;
    EXPECT_EQ(0, cheats_switch_all(m));
    EXPECT_EQ(0, cheats_switch_one(0, 1, m));
    // Both refused calls must leave the stored switches alone, not just return 0.
    EXPECT_EQ((std::vector<int>{0, 0, 0}), enabled());
    app_settings.cheats_enabled = 1;
    EXPECT_EQ(1, cheats_switch_one(2, 1, m));
    EXPECT_EQ((std::vector<int>{0, 0, 1}), enabled());
}

TEST_F(CheatsWindow, AddAndSaveMessages)
{
    struct Row {
        const char *code;
        int added;
        const char *message;
    };
    // The return value tells whether the list grew, not whether the code works: an invalid code is
    // added with a warning, while spaces alone count as no code.
    const Row rows[] = {
        {"", 0, "Type a code before adding it."},
        {"  ", 0, "Type a code before adding it."},
        {"FF0010:01", 1, ""},
        {"C100:D2", 1, "Added, but that code is not valid for the running game."},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.added, cheats_add_code(r.code, "name", m)) << r.code;
        EXPECT_STREQ(r.message, m) << r.code;
    }
    EXPECT_EQ(2, cheat_list.count);
    struct SaveRow {
        int index;
        const char *code, *name;
        int saved;
        const char *message;
    };
    // Works on the two entries added above, in order. Index -1 means no row is selected and is
    // refused although its code is good.
    const SaveRow saves[] = {
        {-1, "FF0010:01", "n", 0, "Select a code to edit it."},
        {0, "", "n", 0, "Type a code before saving it."},
        {0, "FF0020:05", "", 1, ""},
        {1, "C200:01", "eight", 1, "Saved, but that code is not valid for the running game."},
    };
    for (const SaveRow &s : saves) {
        EXPECT_EQ(s.saved, cheats_save_code(s.index, s.code, s.name, m)) << s.code;
        EXPECT_STREQ(s.message, m) << s.code;
    }
    EXPECT_STREQ("FF0020:05", cheat_list.entries[0].code);
    EXPECT_STREQ("Unnamed", cheat_list.entries[0].description);
    cheats_apply_frame();
    // The edited code must reach the engine, not only the list: FF0020:05 writes 5 to index 0x20 ^
    // 1 = 0x21.
    EXPECT_EQ(0x05, work_ram[0x20 ^ 1]);
    EXPECT_EQ(0, cheats_remove_code(-1, m));
    EXPECT_STREQ("Select a code to remove it.", m);
    // Fills the list through the engine with one repeated code. The loop ends only because
    // duplicates are accepted and each raises the count.
    cheat_list.batch = 1;
    while (cheat_list.count < CHEATS_MAX) cheats_add("FF0000:01", "filler");
    cheat_list.batch = 0;
    EXPECT_EQ(0, cheats_add_code("FF0002:01", "one more", m));
    EXPECT_STREQ("The list is full.", m);
    EXPECT_EQ(1, cheats_remove_all(m));
    EXPECT_EQ(0, cheat_list.count);
}

TEST_F(CheatsWindow, TheSummaryOnClosing)
{
    char s[CHEATS_MESSAGE];
    cheats_summary_text(s);
    EXPECT_STREQ("No cheats active", s);
    cheats_add("FF0010:01", "a");
    cheats_add("C100:D2", "not valid");
    // Two rows, but only the valid one counts as active, which also exercises the singular
    // wording.
    cheats_summary_text(s);
    EXPECT_STREQ("1 cheat active", s);
    cheats_add("FF0012:01", "b");
    cheats_summary_text(s);
    EXPECT_STREQ("2 cheats active", s);
    app_settings.cheats_enabled = 0;
    cheats_summary_text(s);
    EXPECT_STREQ("No cheats active", s);
}

TEST_F(CheatsWindow, TheSimilarFilesRule)
{
    const char *names[] = {"Sonic The Hedgehog (USA, Europe).cht", "sonic the hedgehog [b1].CHT",
                           "Sonic The Hedgehog 2 (World).cht",     "Sonic.cht",
                           "Sonic The Hedgehog (Japan).txt",       "Streets of Rage.cht",
                           "SONIC THE HEDGEHOG (Japan).cht"};
    char out[CHEATS_SIMILAR_MAX][CHEATS_FILE_NAME];
    // The bracketed part is dropped from the title, leaving "Sonic The Hedgehog", which is matched
    // without regard to case. "Sonic.cht" is too short, the .txt has the wrong ending, and the
    // last name is the game's own file in other capitals. The sequel does match, and hits keep the
    // order of the input.
    int n = cheats_similar_files("Sonic The Hedgehog (Japan)", "Sonic The Hedgehog (Japan).cht", names, 7, out,
                                 CHEATS_SIMILAR_MAX);
    // Only the first n rows of out are filled, so the copy stops there.
    std::vector<std::string> got(out, out + n);
    EXPECT_EQ((std::vector<std::string>{"Sonic The Hedgehog (USA, Europe).cht", "sonic the hedgehog [b1].CHT",
                                        "Sonic The Hedgehog 2 (World).cht"}),
              got);
    char base[CHEATS_FILE_NAME];
    cheats_similar_base("Columns [!] (J)", base);
    EXPECT_STREQ("Columns", base);
    // A title that is nothing but brackets leaves no base to compare; it must give no hits, as an
    // empty base would otherwise fit every name.
    EXPECT_EQ(0, cheats_similar_files("(Prototype)", "x.cht", names, 7, out, CHEATS_SIMILAR_MAX));
    // At most 32.
    std::vector<std::string> many;
    for (int i = 0; i < 40; i++) many.push_back("Game " + std::to_string(i) + ".cht");
    std::vector<const char *> pointers;
    // The pointers are taken once the vector is complete, because push_back can move the strings
    // and leave earlier c_str() results dangling.
    for (auto &s : many) pointers.push_back(s.c_str());
    EXPECT_EQ(CHEATS_SIMILAR_MAX,
              cheats_similar_files("Game", "Game.cht", pointers.data(), 40, out, CHEATS_SIMILAR_MAX));
}

TEST_F(CheatsWindow, TheConvertersMessagesRowsAndAdd)
{
    CheatConverterRow rows[CHEAT_CONVERTER_ROWS];
    struct Row {
        int running;
        const char *code;
        int n;
        const char *message;
    };
    // The valid code comes last on purpose: the checks after the loop read the rows it filled and
    // need game_running left at 1.
    const Row table[] = {
        {0, "FF0100:0004", 0, "Open a game first: the code forms depend on the console."},
        {1, "", 0, "Type a code first."},
        {1, "ZZZZ", 0, "That is not a valid code for this console."},
        {1, "FF01000004", 2, ""},
    };
    for (const Row &r : table) {
        game_running = r.running;
        EXPECT_EQ(r.n, cheats_converter_convert(r.code, rows, m)) << r.code;
        EXPECT_STREQ(r.message, m) << r.code;
    }
    EXPECT_STREQ("FF0100:0004", rows[0].text);  // the 10-character form repaired
    EXPECT_EQ(1, cheats_converter_add("ff01000004", m));
    EXPECT_STREQ("Added to the cheats list.", m);
    // The code is stored in capitals but as typed, without the colon that the converter's row
    // shows.
    EXPECT_STREQ("FF01000004", cheat_list.entries[0].code);
    EXPECT_STREQ("Converted code", cheat_list.entries[0].description);
    EXPECT_EQ(0, cheats_converter_add("   ", m));
    EXPECT_STREQ("The code could not be added.", m);
}

TEST_F(CheatsWindow, EveryChangeIsRefusedDuringNetplay)
{
    cheats_add("FF0010:01", "a");
    cheats_add("FF0012:02", "b");
    // Leaves one row on and one off, so that switching one, switching all or turning cheats off
    // would each show as a change below.
    cheats_set_enabled(1, 0);
    uint32_t fingerprint = cheats_fingerprint();
    netplay_ops.state = window_netplay;
    const std::string refused = "Not while netplay is on: the other player would not see it.";
    // The loop variable is the very global window_netplay returns, so each pass puts the window in
    // another nonzero netplay state.
    for (window_netplay_state = 1; window_netplay_state <= 3; window_netplay_state++) {
        SCOPED_TRACE(window_netplay_state);
        EXPECT_EQ(0, cheats_switch_one(1, 1, m));
        EXPECT_EQ(refused, m);
        EXPECT_EQ(0, cheats_switch_all(m));
        EXPECT_EQ(refused, m);
        EXPECT_EQ(0, cheats_add_code("FF0014:03", "c", m));
        EXPECT_EQ(refused, m);
        EXPECT_EQ(0, cheats_save_code(0, "FF0014:03", "c", m));
        EXPECT_EQ(refused, m);
        EXPECT_EQ(0, cheats_remove_code(0, m));
        EXPECT_EQ(refused, m);
        EXPECT_EQ(0, cheats_remove_all(m));
        EXPECT_EQ(refused, m);
        EXPECT_EQ(0, cheats_set_switched_on(0, m));
        EXPECT_EQ(refused, m);
        EXPECT_EQ(0, cheats_converter_add("FF0014:03", m));
        EXPECT_EQ(refused, m);
        EXPECT_EQ(1, cheats_netplay_refuses(m));
        // Checked after every state, since a message alone does not prove the refusal: codes,
        // switches, the master setting and the fingerprint must all match what was there before
        // netplay.
        EXPECT_EQ((std::vector<std::string>{"FF0010:01", "FF0012:02"}), column(CHEATS_COLUMN_CODE));
        EXPECT_EQ((std::vector<int>{1, 0}), enabled());
        EXPECT_EQ(1, app_settings.cheats_enabled);
        EXPECT_EQ(fingerprint, cheats_fingerprint());
    }
}

}  // namespace

}  // namespace cheats_window_test
