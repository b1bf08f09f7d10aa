// The shortcut table, key texts, accelerators, menu and help texts, and the keyboard
// and pad polls over scripted devices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hotkeys.h"
#include "frontend/base/command_ids.h"
#include "input_test_host.h"
#include "pad_hotkeys.h"
#include "tests/support/test_cases.h"

namespace {

constexpr int CTRL = HOTKEY_CTRL, SHIFT = HOTKEY_SHIFT, ALT = HOTKEY_ALT;

// Settings, host callbacks and the polls' held-key marks are global. Both poll resets are needed:
// a key marked as held by one test would otherwise hide the same key's first press in the next. It
// runs after each test as well, so changed settings do not leak out of this fixture.
void defaults_in_place(void)
{
    hotkey_settings = HotkeySettings{};
    hotkey_set_defaults(hotkey_settings.keys);
    for (int row = 0; row < PAD_HOTKEY_COUNT; row++) hotkey_settings.pad_buttons[row] = pad_hotkey_default_button(row);
    hotkey_host = HotkeyHost{};
    hotkey_polls_reset();
    pad_hotkey_polls_reset();
}

class HotkeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_reset();
        defaults_in_place();
    }
    void TearDown() override { defaults_in_place(); }
};

std::string key_text(int key)
{
    char text[64];
    hotkey_key_text(key, text, sizeof text);
    return text;
}

// Pins the row order as well as the contents. Other tests address rows by number, such as 6 for
// Stop, 13 for Load State from Slot 3 and 44 for Leave Fullscreen, so a row inserted in the middle
// shifts them too.
TEST_F(HotkeyTest, TableHoldsEveryRowWithItsCommandAndDefaultKey)
{
    struct Row {
        const char *name;
        int command;
        int key;
    };
    // Keys are Windows virtual-key codes with the modifier bits added by OR: 112 is F1, 19 Pause,
    // 27 Esc and 220 the backslash key on a US layout. Command 200 appears twice because Pause has
    // two key rows.
    static const Row rows[] = {
        {"Keyboard Shortcuts", 600, 112},
        {"Open Game", 100, CTRL | 'O'},
        {"Game Folder", 107, CTRL | 'R'},
        {"Pause and Resume", 200, 113},
        {"Pause and Resume (Second Key)", 200, 19},
        {"Advance One Frame While Paused", 2599, 220},
        {"Stop", 203, 114},
        {"Reset", 201, 115},
        {"Hard Reset", 202, CTRL | 115},
        {"Load State (Current Slot)", 701, 119},
        {"Load State from Slot 0", 2540, '0'},
        {"Load State from Slot 1", 2541, '1'},
        {"Load State from Slot 2", 2542, '2'},
        {"Load State from Slot 3", 2543, '3'},
        {"Load State from Slot 4", 2544, '4'},
        {"Load State from Slot 5", 2545, '5'},
        {"Load State from Slot 6", 2546, '6'},
        {"Load State from Slot 7", 2547, '7'},
        {"Load State from Slot 8", 2548, '8'},
        {"Load State from Slot 9", 2549, '9'},
        {"Undo Load State", 260, CTRL | 119},
        {"Save State (Current Slot)", 700, 116},
        {"Save State to Slot 0", 2550, SHIFT | '0'},
        {"Save State to Slot 1", 2551, SHIFT | '1'},
        {"Save State to Slot 2", 2552, SHIFT | '2'},
        {"Save State to Slot 3", 2553, SHIFT | '3'},
        {"Save State to Slot 4", 2554, SHIFT | '4'},
        {"Save State to Slot 5", 2555, SHIFT | '5'},
        {"Save State to Slot 6", 2556, SHIFT | '6'},
        {"Save State to Slot 7", 2557, SHIFT | '7'},
        {"Save State to Slot 8", 2558, SHIFT | '8'},
        {"Save State to Slot 9", 2559, SHIFT | '9'},
        {"Undo Save State", 2560, CTRL | 116},
        {"Previous Slot", 703, 117},
        {"Next Slot", 702, 118},
        {"Fast Forward (Hold)", 2598, 9},
        {"Rewind (Hold)", 2597, 8},
        {"Game Speed: Slower", 2612, CTRL | 189},
        {"Game Speed: Normal", 2613, CTRL | '0'},
        {"Game Speed: Faster", 2611, CTRL | 187},
        {"Run-Ahead: Off, 1 Frame, 2 Frames", 4132, CTRL | 'E'},
        {"Hide / Show All Bars", 3795, CTRL | 'H'},
        {"Show / Hide the Search Bar", 278, CTRL | 'F'},
        {"Fullscreen", 310, ALT | 13},
        {"Leave Fullscreen", 704, 27},
        {"Show / Hide the Frame Rate", 360, CTRL | 'T'},
        {"Mute", 400, CTRL | 'M'},
        {"Mute FM Sound", 2503, CTRL | 'N'},
        {"Mute PSG Sound", 2504, CTRL | 'B'},
        {"Mute DAC Sound", 2515, CTRL | 'L'},
        {"Mute PWM Sound", 2509, CTRL | 'K'},
        {"Mute CD Audio", 2516, CTRL | 'J'},
        {"Console Model (Audio): Default", 2860, CTRL | SHIFT | '3'},
        {"Console Model (Audio): Model 1", 2861, CTRL | SHIFT | '1'},
        {"Console Model (Audio): Model 2", 2862, CTRL | SHIFT | '2'},
        {"Pause Menu", 2665, CTRL | 'P'},
        {"Cheats", 243, CTRL | 'C'},
        {"Record Animated GIF", 187, CTRL | 123},
        {"Record Video + Audio", 181, SHIFT | 122},
        {"Record Audio Only", 182, CTRL | 122},
        {"Record VGM File", 2694, SHIFT | 121},
        {"Stop Recording", 183, ALT | 122},
        {"Save a Screenshot", 104, 123},
        {"Sega Pico Storyware: Previous Page", 2805, 33},
        {"Sega Pico Storyware: Next Page", 2804, 34},
    };
    ASSERT_EQ(hotkey_count(), (int)(sizeof rows / sizeof rows[0]));
    for (int row = 0; row < hotkey_count(); row++) {
        SCOPED_TRACE(row);
        EXPECT_STREQ(hotkey_name(row), rows[row].name);
        EXPECT_EQ(hotkey_command(row), rows[row].command);
        EXPECT_EQ(hotkey_default_key(row), rows[row].key);
    }
    // Row 65 is one past the last; its name is an empty string, not null.
    EXPECT_STREQ(hotkey_name(65), "");
}

// The number after the underscore counts earlier rows with the same command. Rows 3 and 4 both
// have command 200, so they become cmd200_0 and cmd200_1 and do not overwrite each other in the
// settings.
TEST_F(HotkeyTest, SettingsKeysCountEarlierRowsOfTheSameCommand)
{
    char key[32];
    hotkey_ini_key(3, key, sizeof key);
    EXPECT_STREQ(key, "cmd200_0");
    hotkey_ini_key(4, key, sizeof key);
    EXPECT_STREQ(key, "cmd200_1");
    hotkey_ini_key(0, key, sizeof key);
    EXPECT_STREQ(key, "cmd600_0");
}

struct KeyTextCase {
    const char *name;
    int key;
    const char *text;
};

// Modifiers come out as Ctrl, Shift, Alt whatever the order of the OR. Function keys are numbered
// from code 112, so 124 is F13 and 135 is F24. A code with no known name shows its decimal value:
// 0xE9 gives "Key 233".
const KeyTextCase key_text_cases[] = {
    {"none", 0, ""},
    {"ctrl_shift_digit", CTRL | SHIFT | '3', "Ctrl+Shift+3"},
    {"all_modifiers_in_order", ALT | SHIFT | CTRL | 'X', "Ctrl+Shift+Alt+X"},
    {"backslash", 220, "\\"},
    {"f13", 124, "F13"},
    {"f24", 135, "F24"},
    {"page_down", 34, "Page Down"},
    {"alt_enter", ALT | 13, "Alt+Enter"},
    {"comma", 188, ","},
    {"unnamed", 0xE9, "Key 233"},
};

class KeyTextTest : public HotkeyTest, public ::testing::WithParamInterface<KeyTextCase> {};

TEST_P(KeyTextTest, ComesOutAsShown) { EXPECT_EQ(key_text(GetParam().key), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Keys, KeyTextTest, ::testing::ValuesIn(key_text_cases), case_name<KeyTextCase>);

// The host callback returns 1 when it has written a name and 0 when it has none. 0x6B gets 0 here
// and falls back to its number, 107.
TEST_F(HotkeyTest, OtherKeysTakeTheNameWindowsGives)
{
    hotkey_host.key_name = [](int vk, char *out, int size) {
        if (vk != 0x6A) return 0;
        std::snprintf(out, (size_t)size, "Num *");
        return 1;
    };
    EXPECT_EQ(key_text(0x6A), "Num *");
    EXPECT_EQ(key_text(0x6B), "Key 107");
}

// Rewind, fast forward and frame advance are read by polling, so an accelerator for them would be
// a second path to the same key. The array has room for 80, so its size does not limit the count.
TEST_F(HotkeyTest, AcceleratorsLeaveOutPolledRowsAndKeepTableOrder)
{
    HotkeyAccelerator a[80];
    int n = hotkey_accelerators(a, 80);
    EXPECT_LE(n, HOTKEY_MAX_ACCELERATORS);
    EXPECT_EQ(n, 62);  // 65 rows less rewind, fast forward and frame advance
    for (int i = 0; i < n; i++) {
        EXPECT_NE(a[i].command, 2597);
        EXPECT_NE(a[i].command, 2598);
        EXPECT_NE(a[i].command, 2599);
    }
    EXPECT_EQ(a[0].command, 600);
    EXPECT_EQ(a[0].key, 112);
    // 1 is FVIRTKEY alone, since F1 has no modifier. Shift adds 4 and Ctrl adds 8.
    EXPECT_EQ(a[0].flags, 1);
    // Ctrl+Shift+3 for the Default console model: virtual key, Shift and Ctrl flags.
    bool found = false;
    for (int i = 0; i < n; i++)
        if (a[i].command == CMD_CONSOLE_MODEL_DEFAULT) found = a[i].key == '3' && a[i].flags == (1 | 4 | 8);
    EXPECT_TRUE(found);
}

// The letters repeat after 26 rows, so rows 0 and 26 both hold Ctrl+Alt+A; such duplicates still
// get an entry each. The count stays at 65 - 3 = 62, below the limit of 64. With room for 10 the
// function stops at 10.
TEST_F(HotkeyTest, AcceleratorsCapAtSixtyFour)
{
    // Every row bound (hold rows too) still gives no more than 64 entries.
    for (int row = 0; row < HOTKEY_COUNT; row++) hotkey_settings.keys[row] = CTRL | ALT | (0x41 + row % 26);
    HotkeyAccelerator a[80];
    EXPECT_EQ(hotkey_accelerators(a, 80), 62);
    EXPECT_EQ(hotkey_accelerators(a, 10), 10);
}

// Turning shortcuts off leaves row 44, Leave Fullscreen on Esc, so there is still a key out of
// fullscreen. The lookups by command and by key answer 0 and null, although the keys remain in the
// settings.
TEST_F(HotkeyTest, DisabledShortcutsLeaveOnlyEsc)
{
    hotkey_settings.disabled = 1;
    HotkeyAccelerator a[64];
    ASSERT_EQ(hotkey_accelerators(a, 64), 1);
    EXPECT_EQ(a[0].command, 704);
    EXPECT_EQ(a[0].key, 27);
    EXPECT_EQ(hotkey_key_for_command(2598), 0);
    EXPECT_EQ(hotkey_frame_advance_key(), 0);
    EXPECT_EQ(hotkey_name_for_key(112), nullptr);
    // Esc is taken from its row like other keys, not built in: with row 44 empty no accelerator is
    // left.
    hotkey_settings.keys[44] = 0;
    EXPECT_EQ(hotkey_accelerators(a, 64), 0);
}

// One change in the settings must show in both places. The menu function replaces what follows the
// tab, so the old F3 does not stay beside Ctrl+S.
TEST_F(HotkeyTest, CtrlSBoundToStopReachesAcceleratorsAndMenu)
{
    hotkey_settings.keys[6] = CTRL | 'S';
    HotkeyAccelerator a[64];
    int n = hotkey_accelerators(a, 64);
    bool found = false;
    for (int i = 0; i < n; i++)
        if (a[i].command == CMD_STOP) found = a[i].key == 'S' && a[i].flags == (1 | 8);
    EXPECT_TRUE(found);
    char text[160];
    ASSERT_TRUE(hotkey_menu_text("&Stop\tF3", 203, text, sizeof text));
    EXPECT_STREQ(text, "&Stop\tCtrl+S");
}

// The result says whether the command has a row in the table, not whether it has a key. With rows
// 3 and 4 empty the call still succeeds and returns the label without its tab; 9999 has no row and
// gives false. Disabled shortcuts drop the key text too, though F3 is still stored.
TEST_F(HotkeyTest, MenuTextJoinsKeysAndDropsAClearedOne)
{
    char text[160];
    ASSERT_TRUE(hotkey_menu_text("&Pause", 200, text, sizeof text));
    EXPECT_STREQ(text, "&Pause\tF2 / Pause");
    hotkey_settings.keys[3] = hotkey_settings.keys[4] = 0;
    ASSERT_TRUE(hotkey_menu_text("&Pause\tF2 / Pause", 200, text, sizeof text));
    EXPECT_STREQ(text, "&Pause");
    EXPECT_FALSE(hotkey_menu_text("&About", 9999, text, sizeof text));
    hotkey_settings.disabled = 1;
    ASSERT_TRUE(hotkey_menu_text("Stop\tF3", 203, text, sizeof text));
    EXPECT_STREQ(text, "Stop");
}

// Ten slot rows fold into one line while they hold their regular digits. Putting Z on row 13
// breaks the pattern for the load group, which is then written as ten lines, while the save group
// stays folded. The two Pause rows share one line with their keys joined.
TEST_F(HotkeyTest, HelpTextFoldsSlotRowsUntilOneChanges)
{
    static char help[8192];
    hotkey_help_text(help, sizeof help);
    std::string h = help;
    EXPECT_NE(h.find("Load State from Slot 0-9\t0-9\r\n"), std::string::npos);
    EXPECT_NE(h.find("Save State to Slot 0-9\tShift+0-9\r\n"), std::string::npos);
    EXPECT_NE(h.find("Pause and Resume\tF2 / Pause\r\n"), std::string::npos);
    EXPECT_EQ(h.find("Pause and Resume (Second Key)"), std::string::npos);
    EXPECT_EQ(h.find("Load State from Slot 3"), std::string::npos);

    hotkey_settings.keys[13] = 'Z';  // Load State from Slot 3
    hotkey_help_text(help, sizeof help);
    h = help;
    EXPECT_EQ(h.find("Load State from Slot 0-9"), std::string::npos);
    EXPECT_NE(h.find("Load State from Slot 3\tZ\r\n"), std::string::npos);
    int lines = 0;
    // at++ moves past the start of the last match; without it find would return the same place
    // again.
    for (size_t at = 0; (at = h.find("Load State from Slot ", at)) != std::string::npos; at++) lines++;
    EXPECT_EQ(lines, 10);
    EXPECT_NE(h.find("Save State to Slot 0-9"), std::string::npos);
}

// The first line takes 23 bytes and "Stop\tF3\r\n" takes 9, which with the terminator makes 33 of
// the 34. Lines between them are too long for the rest and are skipped whole, and the search goes
// on to later rows instead of stopping at the first that does not fit.
TEST_F(HotkeyTest, HelpTextLeavesOutLinesThatDoNotFit)
{
    // 34 bytes: after the first line only the short "Stop" line still fits.
    char help[34];
    hotkey_help_text(help, sizeof help);
    EXPECT_STREQ(help, "Keyboard Shortcuts\tF1\r\nStop\tF3\r\n");
}

// A held key answers once, on the poll that first sees it down. The frame advance poll also
// answers to the fast forward key, so Tab gives 1 here as well.
TEST_F(HotkeyTest, FrameAdvanceAndFastForwardFireOnNewPresses)
{
    script.keys[220] = true;
    EXPECT_EQ(hotkey_poll_frame_advance(), 1);
    EXPECT_EQ(hotkey_poll_frame_advance(), 0);
    script.keys[220] = false;
    EXPECT_EQ(hotkey_poll_frame_advance(), 0);
    script.keys[9] = true;  // Tab, fast forward
    EXPECT_EQ(hotkey_poll_frame_advance(), 1);
    EXPECT_EQ(hotkey_poll_frame_advance(), 0);
    script.keys[9] = false;
    // Without focus (and with the Storyware window not in front) keys do not count.
    input_window_focused = 0;
    script.keys[220] = true;
    EXPECT_EQ(hotkey_poll_frame_advance(), 0);
}

// Rows 10 to 31 cover both slot groups and the two rows between them. With their keys gone a bare
// digit belongs to the load poll and a digit with Shift to the save poll.
TEST_F(HotkeyTest, SlotKeysSplitOnShift)
{
    // Slot rows without keys, so no accelerator takes the digits.
    for (int row = 10; row < 32; row++) hotkey_settings.keys[row] = 0;
    script.keys['4'] = true;
    // The save poll turns down a digit without Shift but does not mark it as used, so the load
    // poll right after still gets 4. The same holds the other way round for Shift+7.
    EXPECT_EQ(hotkey_poll_save_slot_keys(), -1);
    EXPECT_EQ(hotkey_poll_load_slot_keys(), 4);
    EXPECT_EQ(hotkey_poll_load_slot_keys(), -1);  // still held
    script.keys['4'] = false;
    EXPECT_EQ(hotkey_poll_load_slot_keys(), -1);
    script.keys[16] = true;
    script.keys['7'] = true;
    EXPECT_EQ(hotkey_poll_load_slot_keys(), -1);
    EXPECT_EQ(hotkey_poll_save_slot_keys(), 7);
    EXPECT_EQ(hotkey_poll_save_slot_keys(), -1);
    // Shift let go while 7 stays down: the mark holds, no load fires.
    script.keys[16] = false;
    EXPECT_EQ(hotkey_poll_load_slot_keys(), -1);
}

// A digit press the accelerator table acts on is left to it, so nothing acts twice.
struct SlotKeyCase {
    const char *name;
    int cleared_row;  // -1 none
    bool disabled;
    int modifiers;  // HOTKEY_* held with the digit
    int digit;
    int save, load;  // what the polls answer
};
VANTREL_PRINT_CASE_BY_NAME(SlotKeyCase)

class SlotKeyAccelerators : public HotkeyTest, public ::testing::WithParamInterface<SlotKeyCase> {};

// Both polls look at the same press, save first. A press that belongs to an accelerator gets -1
// from both and still counts as seen, so it cannot fire later while the digit stays down.
TEST_P(SlotKeyAccelerators, PollAnswersOnlyKeysNoAcceleratorTakes)
{
    const SlotKeyCase &c = GetParam();
    if (c.cleared_row >= 0) hotkey_settings.keys[c.cleared_row] = 0;
    hotkey_settings.disabled = c.disabled;
    script.keys[16] = (c.modifiers & SHIFT) != 0;
    script.keys[17] = (c.modifiers & CTRL) != 0;
    script.keys[18] = (c.modifiers & ALT) != 0;
    // The virtual-key codes of the digit keys equal their characters, so '0' + 3 is the code of
    // the 3 key.
    script.keys['0' + c.digit] = true;
    EXPECT_EQ(hotkey_poll_save_slot_keys(), c.save);
    EXPECT_EQ(hotkey_poll_load_slot_keys(), c.load);
    // The press is marked either way: holding it on answers nothing.
    EXPECT_EQ(hotkey_poll_save_slot_keys(), -1);
    EXPECT_EQ(hotkey_poll_load_slot_keys(), -1);
}

// Rows 13 and 25 are load and save for slot 3, row 10 is load for slot 0. Clearing a row hands its
// digit to the poll. Ctrl+Shift+3 and Ctrl+0 still answer -1 with the slot row cleared, because
// they are the keys of the console model and normal speed rows.
const SlotKeyCase slot_key_cases[] = {
    {"default_digit_is_an_accelerator", -1, false, 0, 3, -1, -1},
    {"default_shift_digit_is_an_accelerator", -1, false, SHIFT, 3, -1, -1},
    {"cleared_load_row_digit_polls", 13, false, 0, 3, -1, 3},
    {"cleared_save_row_shift_digit_polls", 25, false, SHIFT, 3, 3, -1},
    {"console_model_key_never_saves", 25, false, CTRL | SHIFT, 3, -1, -1},
    {"normal_speed_key_never_loads", 10, false, CTRL, 0, -1, -1},
    {"disabled_shortcuts_poll_nothing", 13, true, 0, 3, -1, -1},
};
INSTANTIATE_TEST_SUITE_P(Cases, SlotKeyAccelerators, ::testing::ValuesIn(slot_key_cases), case_name<SlotKeyCase>);

// The result is a set of bits: 1 for up, 2 for down, and 4 and 8 for Start and B together. Up
// stays held while Start and B go down, so the third poll reports 4 | 8 without the 1. Setting the
// device to -1 gives 0 even with the stick still pushed.
TEST_F(HotkeyTest, PauseMenuBitsAreNewPressesOfPlayerOne)
{
    // XInput: D-pad up 0x1; A row is the pad's A, Start row Start, B row B.
    PadBinding &p1 = input_settings.players[0];
    script.xinput_connected[0] = true;
    script.xinput[0].buttons = 0x1;
    EXPECT_EQ(hotkey_poll_pause_menu(), 1);
    EXPECT_EQ(hotkey_poll_pause_menu(), 0);
    script.xinput[0].buttons = (uint16_t)(0x1 | p1.buttons[ROW_START] | p1.buttons[ROW_B]);
    EXPECT_EQ(hotkey_poll_pause_menu(), 4 | 8);
    script.xinput[0].buttons = 0;
    script.xinput[0].thumb_ly = -30000;  // stick down
    EXPECT_EQ(hotkey_poll_pause_menu(), 2);
    p1.device_index = -1;
    EXPECT_EQ(hotkey_poll_pause_menu(), 0);
}

std::string asked;
int answer;
int record_answer(const char *text)
{
    asked = text;
    return answer;
}

// Row 6 (F3, 114) asks for F1 (112), which row 0 holds. Yes swaps, so row 0 gets 114; No leaves
// row 0 with 0; Cancel returns 0 and changes neither row. The edit works on the caller's array, so
// hotkey_settings is not touched.
TEST_F(HotkeyTest, BindingTakenKeyAsksAndFollowsTheAnswer)
{
    struct Case {
        int answer;
        int assigned, stop_key, help_key;
        const char *status;
    };
    const Case cases[] = {
        {HOTKEY_ANSWER_YES, 1, 112, 114, "Stop is now F1 (\"Keyboard Shortcuts\" got the old shortcut)."},
        {HOTKEY_ANSWER_NO, 1, 112, 0, "Stop is now F1 (\"Keyboard Shortcuts\" has none now)."},
        {HOTKEY_ANSWER_CANCEL, 0, 114, 112, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        int32_t keys[HOTKEY_COUNT];
        hotkey_set_defaults(keys);
        answer = c.answer;
        asked.clear();
        char status[300] = "";
        EXPECT_EQ(hotkey_edit_assign(keys, 6, 112, record_answer, status, sizeof status), c.assigned);
        EXPECT_EQ(keys[6], c.stop_key);
        EXPECT_EQ(keys[0], c.help_key);
        EXPECT_STREQ(status, c.status);
        EXPECT_EQ(
            asked.rfind("F1 is already the shortcut for \"Keyboard Shortcuts\".\n\nYes: swap, so \"Stop\" gets F1", 0),
            0u);
    }
}

// Rows 3 and 4 both run command 200, so the same key on both is no conflict: row 3 keeps F2 and no
// question is put.
TEST_F(HotkeyTest, SameCommandRowsShareAKeyWithoutAsking)
{
    int32_t keys[HOTKEY_COUNT];
    hotkey_set_defaults(keys);
    asked.clear();
    char status[300];
    EXPECT_EQ(hotkey_edit_assign(keys, 4, 113, record_answer, status, sizeof status), 1);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(keys[3], 113);
    EXPECT_EQ(keys[4], 113);
    EXPECT_STREQ(status, "Pause and Resume (Second Key) is now F2.");
}

// Restoring takes no question callback: the default key goes back to its row, and the row that
// holds it meanwhile loses it without a swap. Row 0 therefore ends at 0, not at its own F1.
TEST_F(HotkeyTest, RestoreDefaultTakesTheKeyBack)
{
    int32_t keys[HOTKEY_COUNT];
    hotkey_set_defaults(keys);
    keys[6] = 0;
    keys[0] = 114;  // Keyboard Shortcuts moved onto F3
    char status[200];
    hotkey_edit_restore_default(keys, 6, status, sizeof status);
    EXPECT_EQ(keys[6], 114);
    EXPECT_EQ(keys[0], 0);
    EXPECT_STREQ(status, "Stop is back to F3.");
}

// Gamepad hotkeys ----------------------------------------------------------------------

// Advances the fake clock past the live-read cache and polls.
int poll_gamepad(void)
{
    // Without this step a poll could be answered from the previous read and miss a change the test
    // has just made to the pad.
    script.now += 10;
    return hotkey_poll_gamepad();
}

int poll_fast_forward(void)
{
    script.now += 10;
    return hotkey_poll_fast_forward();
}

// The first two rows have command 0, because fast forward and rewind are states held by a button
// and have polls of their own. Their settings keys are fixed names for the same reason, while
// other rows build theirs from the command. A default of 0 means no button.
TEST_F(HotkeyTest, PadTableAndKeys)
{
    ASSERT_EQ(pad_hotkey_count(), 17);
    static const int commands[17] = {0,   0,   700, 701, 703, 702,  2564, 200, 201,
                                     104, 310, 360, 400, 181, 2611, 2612, 2665};
    for (int row = 0; row < 17; row++) EXPECT_EQ(pad_hotkey_command(row), commands[row]) << row;
    char key[64];
    pad_hotkey_ini_key(0, key);
    EXPECT_STREQ(key, "pad_fast_forward");
    pad_hotkey_ini_key(1, key);
    EXPECT_STREQ(key, "pad_rewind");
    pad_hotkey_ini_key(6, key);
    EXPECT_STREQ(key, "padhk_cmd2564");
    EXPECT_EQ(pad_hotkey_default_button(2), 0x40000u);
    EXPECT_EQ(pad_hotkey_default_button(7), 0u);
}

// LT alone gives 0, LT with LB gives 1, and LB alone gives 0 again. A required hold button that
// was not chosen blocks the pad instead of opening the gate. Tab passes in that state, as the gate
// does not apply to the keyboard.
TEST_F(HotkeyTest, HoldButtonGatesFastForward)
{
    script.xinput_connected[0] = true;
    hotkey_settings.hold_on = 1;
    hotkey_settings.hold_button = 0x100;       // LB
    hotkey_settings.pad_buttons[0] = 0x10000;  // fast forward on LT
    script.xinput[0].left_trigger = 255;
    EXPECT_EQ(poll_fast_forward(), 0);
    script.xinput[0].buttons = 0x100;
    EXPECT_EQ(poll_fast_forward(), 1);
    script.xinput[0].left_trigger = 0;
    EXPECT_EQ(poll_fast_forward(), 0);
    // No hold button chosen while one is required: nothing acts.
    hotkey_settings.hold_button = 0;
    script.xinput[0].left_trigger = 255;
    EXPECT_EQ(poll_fast_forward(), 0);
    // The keyboard row still does.
    script.keys[9] = true;
    EXPECT_EQ(poll_fast_forward(), 1);
}

// Up and right together match no direction, and the diagonal must not mark RS Up as held either,
// or straightening the stick would give nothing. After 700 the stick has to come back to the
// centre before it can fire again.
TEST_F(HotkeyTest, RightStickFiresOnceAndNeverOnADiagonal)
{
    script.xinput_connected[0] = true;
    script.xinput[0].thumb_ry = 30000;
    script.xinput[0].thumb_rx = 30000;  // up-right
    EXPECT_EQ(poll_gamepad(), 0);
    script.xinput[0].thumb_rx = 0;
    EXPECT_EQ(poll_gamepad(), 700);  // RS Up: Save State
    EXPECT_EQ(poll_gamepad(), 0);    // held: no repeat
    script.xinput[0].thumb_ry = 0;
    EXPECT_EQ(poll_gamepad(), 0);
    script.xinput[0].thumb_ry = 30000;
    EXPECT_EQ(poll_gamepad(), 700);
}

// RSB pressed before the hold button is not lost: it fires 2564 when RB joins it. Letting RB go
// clears the marks, so RSB held throughout fires again on the next press of RB.
TEST_F(HotkeyTest, ReleasingTheHoldButtonForgetsHeldRows)
{
    script.xinput_connected[0] = true;
    hotkey_settings.hold_on = 1;
    hotkey_settings.hold_button = 0x200;  // RB
    script.xinput[0].buttons = 0x80;      // RSB: Toggle Turbo, held before the hold button
    EXPECT_EQ(poll_gamepad(), 0);
    script.xinput[0].buttons = 0x80 | 0x200;
    EXPECT_EQ(poll_gamepad(), 2564);
    EXPECT_EQ(poll_gamepad(), 0);
    script.xinput[0].buttons = 0x80;
    EXPECT_EQ(poll_gamepad(), 0);
    script.xinput[0].buttons = 0x80 | 0x200;
    EXPECT_EQ(poll_gamepad(), 2564);
}

// With both shoulder buttons down one poll turns one page, and RB is marked as pressed although LB
// won. RB therefore does nothing until a poll has seen it released. The stick and the speed
// buttons belong to the game here, so their hotkeys answer 0.
TEST_F(HotkeyTest, PicoGameTurnsPagesAndIgnoresTheStick)
{
    hotkey_host.pico_game_running = [] { return 1; };
    script.xinput_connected[0] = true;
    // The book window's numbering: 2805 the previous page (LB), 2804 the next (RB).
    script.xinput[0].buttons = 0x100 | 0x200;  // LB and RB at once: previous wins
    EXPECT_EQ(poll_gamepad(), 2805);
    EXPECT_EQ(poll_gamepad(), 0);  // RB counted as pressed already
    script.xinput[0].buttons = 0x200;
    EXPECT_EQ(poll_gamepad(), 0);
    script.xinput[0].buttons = 0;
    EXPECT_EQ(poll_gamepad(), 0);
    script.xinput[0].buttons = 0x200;
    EXPECT_EQ(poll_gamepad(), 2804);
    script.xinput[0].buttons = 0;
    script.xinput[0].thumb_ry = 30000;
    EXPECT_EQ(poll_gamepad(), 0);  // RS Up steers the pen
    script.xinput[0].buttons = 0x100;
    script.xinput[0].left_trigger = 255;
    EXPECT_EQ(poll_fast_forward(), 0);
    EXPECT_EQ(hotkey_poll_rewind(), 0);
    EXPECT_TRUE(storyware_pad_button_used(0, 0x40000));
    EXPECT_FALSE(storyware_pad_button_used(0, 0x1000));
}

// The fixture requires no hold button, so pad_hotkey_hold_held answers 1 even with no device. It
// reports an open gate, not a button seen on a pad, and the polls themselves must check for the
// device.
TEST_F(HotkeyTest, NoDeviceGivesNothing)
{
    input_settings.players[0].device_index = -1;
    EXPECT_EQ(poll_gamepad(), 0);
    EXPECT_EQ(poll_fast_forward(), 0);
    EXPECT_EQ(pad_hotkey_hold_held(), 1);
}

// Device index 4 is a joystick, whose buttons are numbered differently from XInput bits, so its
// masks are kept in pad_buttons_di. Row 2 shows 0 although pad_buttons has a default for it.
TEST_F(HotkeyTest, JoystickUsesItsOwnSet)
{
    input_settings.players[0].device_index = 4;
    hotkey_settings.pad_buttons_di[9] = 1u << 3;
    EXPECT_EQ(pad_hotkey_mask(9), 1u << 3);
    EXPECT_EQ(pad_hotkey_mask(2), 0u);  // joysticks have no defaults
    EXPECT_STREQ(pad_hotkey_name_for_mask(1u << 3), "Save a Screenshot");
    // Unassigned rows hold 0 as well, so a mask of 0 must not be matched against them.
    EXPECT_EQ(pad_hotkey_name_for_mask(0), nullptr);
}

// List row 0 is the hold button and list row n edits masks[n - 1]. Giving LB to list row 3 fills
// masks[2] and empties edit.hold, since one button cannot serve both.
TEST_F(HotkeyTest, PadAssignTakesTheButtonFromTheHoldButtonAndNotesGameButtons)
{
    PadHotkeyEdit edit = {};
    edit.hold = 0x100;  // LB
    for (int row = 0; row < PAD_HOTKEY_COUNT; row++) edit.masks[row] = pad_hotkey_default_button(row);
    edit.masks[0] = 0;
    PadBinding p1 = {};
    char status[300];
    pad_hotkey_edit_assign(&edit, 3, 0x100, 0, &p1, status, sizeof status);  // list row 3: Save State
    EXPECT_EQ(edit.hold, 0u);
    EXPECT_EQ(edit.masks[2], 0x100u);
    EXPECT_STREQ(status, "Save State (Current Slot) is now LB (it was on \"the Hold Button\").");

    // The note looks at the second set of game buttons too. Unlike a clash between hotkeys, a
    // shared game button is allowed and just mentioned.
    p1.buttons2[ROW_A] = 0x1000;
    pad_hotkey_edit_assign(&edit, 0, 0x1000, 0, &p1, status, sizeof status);
    EXPECT_EQ(edit.hold, 0x1000u);
    EXPECT_STREQ(status,
                 "The Hold Button is now A. Note: it is also the Player 1 game button A (Controls), so it does both.");

    // Save State gave up RS Up when it got LB, so the status names no earlier owner.
    pad_hotkey_edit_assign(&edit, 1, 0x40000, 0, &p1, status, sizeof status);  // RS Up is free now
    EXPECT_EQ(edit.masks[0], 0x40000u);
    EXPECT_STREQ(status, "Fast Forward (Hold) is now RS Up.");
}

}  // namespace
