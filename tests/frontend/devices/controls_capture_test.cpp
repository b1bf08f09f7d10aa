/*
 * Drives the learn mode that binds a key or pad button to a row of the controls page, along with
 * the row labels, the notes in its messages and the test report. Changes go to
 * controls_state.edit, a copy of player 1, while player 2's stored binding is changed directly
 * when it loses an input. controls_learn_begin opens a capture, and controls_learn_tick moves its
 * state from 1, waiting for release, to 2, listening, and back to 0. Several tests skip the ticks
 * and hand the input straight to controls_learn_store.
 */
#include "controls_capture.h"
#include "hotkeys.h"
#include "input_devices.h"
#include "input_learn.h"
#include "input_test_host.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Gives fixed names, so expected messages don't depend on the keyboard layout. F keys are counted
// from 0x6F: 0x70 gives "F1" and 0x7B gives "F12". Other codes are printed as characters, which
// suits the letters used here.
void test_key_name(int vk, char *out, size_t size)
{
    if (vk == 0x20) std::snprintf(out, size, "Space");
    else if (vk >= 0x70 && vk <= 0x7B) std::snprintf(out, size, "F%d", vk - 0x6F);
    else if (vk == 0xA0) std::snprintf(out, size, "Shift");
    else std::snprintf(out, size, "%c", vk);
}

// Collects lines passed to the host's log callback; SetUp empties it so counts start at zero.
std::vector<std::string> logged;
void test_log(const char *line) { logged.push_back(line); }

// Sets up both players as keyboard users with nothing bound, plus the default shortcuts. The
// state, host and hotkey settings are globals, so they have to be put back for each test.
struct Controls : ::testing::Test {
    void SetUp() override
    {
        scripted_reset();
        input_learn_reset();
        controls_state = ControlsState{};
        controls_host.key_name = test_key_name;
        controls_host.log_line = test_log;
        logged.clear();
        hotkey_set_defaults(hotkey_settings.keys);
        for (int p = 0; p < 2; p++) {
            PadBinding &b = controls_state.players[p].binding;
            b.device_index = -1;
        }
        // Copied after the loop so that edit also gets device_index -1. From here on, a change to
        // edit doesn't reach players[0].
        controls_state.edit = controls_state.players[0];
    }
    void TearDown() override
    {
        // Drops the pointers to this file's callbacks so that later tests don't log into them.
        controls_host = ControlsHost{};
        input_set_host(nullptr);
    }
    PadBinding &edit() { return controls_state.edit.binding; }
    PadBinding &player2() { return controls_state.players[1].binding; }
    // Ticks of 15 ms until learning leaves state want or n ticks pass.
    void ticks(int n)
    {
        // Runs all n ticks without stopping early. The clock moves before the tick, so the last
        // one sees the start time plus 15 * n ms.
        for (int i = 0; i < n; i++) {
            script.now += 15;
            controls_learn_tick(1);
        }
    }
};

// A key may serve one button across both players, so storing it here clears player 2's slot at
// once and the message names the place it came from.
TEST_F(Controls, KeyTakenFromPlayer2AndTheMessageSaysWhere)
{
    player2().keys[ROW_START] = 0x20;
    edit().keys[ROW_A] = 'A';
    controls_learn_begin(ROW_A, 0, 0);
    controls_learn_store(1, 0x20);
    EXPECT_EQ(edit().keys[ROW_A], 0x20);
    EXPECT_EQ(player2().keys[ROW_START], 0);
    EXPECT_STREQ(controls_state.learn.message, "Space is now on A. It was on Player 2 Start: removed there.");
}

// Button masks clash only between players on the same device: 0x1000 on pad 0 and on pad 1 are
// separate physical buttons.
TEST_F(Controls, PadButtonsStayOnTheOtherPlayersOtherDevice)
{
    edit().device_index = 0;
    player2().device_index = 1;
    player2().buttons[ROW_B] = 0x1000;
    controls_learn_begin(ROW_A, 0, 0);
    controls_learn_store(0, 0x1000);
    EXPECT_EQ(player2().buttons[ROW_B], 0x1000u);
    // The same device: taken away.
    player2().device_index = 0;
    controls_learn_begin(ROW_A, 0, 0);
    controls_learn_store(0, 0x1000);
    EXPECT_EQ(player2().buttons[ROW_B], 0u);
}

TEST_F(Controls, SlotRulesOfOneRow)
{
    // k1 and k2 are the slots before the press, second is the slot asked for, and want1 and want2
    // are the slots after it. With Q and W bound, storing Q in the second slot replaces W and
    // leaves the first slot empty, so one key is never in both.
    struct Case {
        int k1, k2, second, value;
        int want1, want2;
        bool removed_note;
    } cases[] = {
        {0, 0, 1, 'Q', 'Q', 0, false},      // first empty: Shift still fills the first slot
        {'W', 0, 1, 'Q', 'W', 'Q', false},  // second slot
        {'W', 'Q', 0, 'Q', 'Q', 0, true},   // into the first: out of the second
        {'Q', 'W', 1, 'Q', 0, 'Q', true},   // into the second: out of the first
        {'W', 'E', 0, 'Q', 'Q', 'E', false},
    };
    for (const Case &c : cases) {
        edit().keys[ROW_UP] = c.k1;
        edit().keys2[ROW_UP] = c.k2;
        controls_learn_begin(ROW_UP, c.second, 0);
        controls_learn_store(1, (PadButtonMask)c.value);
        EXPECT_EQ(edit().keys[ROW_UP], c.want1) << c.k1 << " " << c.k2;
        EXPECT_EQ(edit().keys2[ROW_UP], c.want2) << c.k1 << " " << c.k2;
        // The note has to appear exactly when the other slot lost its key, and not when a slot is
        // just filled or overwritten.
        EXPECT_EQ(std::strstr(controls_state.learn.message, "other key of this button") != nullptr, c.removed_note);
    }
}

TEST_F(Controls, NotesOnShortcutsAndGamepadHotkeysAndTheCap)
{
    controls_learn_begin(ROW_C, 0, 0);
    controls_learn_store(1, 0x70);  // F1 is a shortcut by default
    EXPECT_NE(std::strstr(controls_state.learn.message, " Note: it is also the shortcut \""), nullptr);
    EXPECT_NE(std::strstr(controls_state.learn.message, "(Input > Hotkeys)."), nullptr);

    edit().device_index = 0;
    // With the other slots cleared, the button in slot 2 is the one source the gamepad hotkey note
    // can have.
    std::memset(hotkey_settings.pad_buttons, 0, sizeof hotkey_settings.pad_buttons);
    hotkey_settings.pad_buttons[2] = 0x4000;
    input_settings.players[0].device_index = 0;
    controls_learn_begin(ROW_A, 0, 0);
    controls_learn_store(0, 0x4000);
    EXPECT_NE(std::strstr(controls_state.learn.message, "(Controls > Gamepad Hotkeys)."), nullptr)
        << controls_state.learn.message;

    // Every row holds the key in both slots: the message stops at 299 characters.
    edit().device_index = -1;
    for (int r = 0; r < BINDING_ROWS; r++) {
        edit().keys[r] = edit().keys2[r] = 'K';
        player2().keys[r] = player2().keys2[r] = 'K';
    }
    controls_learn_begin(ROW_UP, 0, 0);
    controls_learn_store(1, 'K');
    EXPECT_EQ(std::strlen(controls_state.learn.message), 299u);
    // Clearing goes on after the message is full: rows that no longer fit in the text lose the key
    // as well.
    for (int r = 0; r < BINDING_ROWS; r++) EXPECT_EQ(player2().keys2[r], 0) << r;
}

// The A still held must not be bound to the row, so the state stays at 1 until a tick finds it
// released. A press counts only in state 2.
TEST_F(Controls, CaptureWaitsForReleaseThenTakesTheKey)
{
    script.keys['A'] = true;  // held from the click
    controls_learn_begin(ROW_B, 0, 0);
    ticks(3);
    EXPECT_EQ(controls_state.learn.state, 1);
    script.keys['A'] = false;
    ticks(1);
    EXPECT_EQ(controls_state.learn.state, 2);
    char label[64];
    controls_row_label(ROW_B, label, sizeof label);
    EXPECT_STREQ(label, "[Waiting 6s]");
    script.keys['N'] = true;
    ticks(1);
    EXPECT_EQ(controls_state.learn.state, 0);
    EXPECT_EQ(edit().keys[ROW_B], 'N');
    controls_row_label(ROW_B, label, sizeof label);
    EXPECT_STREQ(label, "N");
}

// A trigger that rests pulled would keep state 1 waiting for good. At the deadline the held input
// is logged and left out, and the following tick can go on to listen.
TEST_F(Controls, AStuckPadButtonIsLoggedAndIgnoredAfterSixSeconds)
{
    edit().device_index = 1;
    script.xinput_connected[1] = true;
    script.xinput[1].right_trigger = 255;  // resting pulled
    controls_learn_begin(ROW_A, 0, 0);
    // 6000 / 15 is 400 ticks, so 399 of them reach 5985 ms, one tick short of the deadline.
    ticks(6000 / 15 - 1);
    EXPECT_EQ(controls_state.learn.state, 1);
    EXPECT_TRUE(logged.empty());
    ticks(1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Controls: the pad keeps reporting RT as held: it is left out");
    EXPECT_EQ(controls_state.learn.state, 1);
    ticks(1);
    EXPECT_EQ(controls_state.learn.state, 2);
    // RT still reads 255 here, yet B is the input that gets stored.
    script.xinput[1].buttons = 0x2000;
    ticks(1);
    EXPECT_EQ(edit().buttons[ROW_A], 0x2000u);
    // Without a stuck input the deadline simply ends learning.
    controls_learn_begin(ROW_B, 0, 0);
    script.xinput[1].buttons = 0;
    // RT is still pulled. The first capture stood at state 2 after 401 ticks, so ending at 0 now
    // depends on RT staying left out across controls_learn_begin.
    ticks(6000 / 15 + 1);
    EXPECT_EQ(controls_state.learn.state, 0);
}

// Codes 27 and 2 are Esc and the right mouse button. The row menu stays shut for 600 ms after the
// cancel, so the right click that ends learning can't open it too: at 599 ms it is still refused,
// at 600 allowed.
TEST_F(Controls, EscAndRightButtonCancelAndKeepTheRowMenuShut)
{
    for (int vk : {27, 2}) {
        controls_learn_begin(ROW_UP, 0, 0);
        ticks(1);
        ASSERT_EQ(controls_state.learn.state, 2);
        EXPECT_FALSE(controls_row_menu_allowed());
        script.keys[vk] = true;
        ticks(1);
        EXPECT_EQ(controls_state.learn.state, 0);
        script.keys[vk] = false;
        EXPECT_FALSE(controls_row_menu_allowed());
        script.now += 599;
        EXPECT_FALSE(controls_row_menu_allowed());
        script.now += 1;
        EXPECT_TRUE(controls_row_menu_allowed());
        EXPECT_EQ(edit().keys[ROW_UP], 0);
    }
    // Losing the foreground leaves learn mode too.
    controls_learn_begin(ROW_UP, 0, 0);
    controls_learn_tick(0);
    EXPECT_EQ(controls_state.learn.state, 0);
}

// Automatic mode moves to the next row after each store and ends after the model's last button.
// The order is read from the quoted name in the prompt, so the prompt and the row being learned
// are checked together.
TEST_F(Controls, AutoAssignOrderFollowsTheModel)
{
    struct Case {
        int model;
        std::string order;
    } cases[] = {
        {1, "Up,Down,Left,Right,Pause,1,2,"},
        {2, "Up,Down,Left,Right,Start,A,B,C,"},
        {0, "Up,Down,Left,Right,Start,Mode,X,Y,Z,A,B,C,"},
    };
    for (const Case &c : cases) {
        controls_state.model = c.model;
        std::string asked;
        controls_learn_begin(ROW_UP, 0, 1);
        int key = 'A';
        // The size limit stops the loop if learning never ends; the longest expected order has 42
        // characters.
        while (controls_state.learn.state && asked.size() < 100) {
            char prompt[200];
            controls_learn_prompt(prompt, sizeof prompt);
            const char *q = std::strchr(prompt, '"');
            const char *end = std::strchr(q + 1, '"');
            asked += std::string(q + 1, (size_t)(end - q - 1)) + ",";
            EXPECT_NE(std::strstr(prompt, " Then moves to the next button."), nullptr);
            // A new letter for each row avoids taking a key away from a row bound just before.
            controls_learn_store(1, (PadButtonMask)key++);
        }
        EXPECT_EQ(asked, c.order) << c.model;
    }
}

TEST_F(Controls, LabelsAndTestReport)
{
    char label[64];
    edit().keys[ROW_UP] = 'W';
    edit().keys2[ROW_UP] = 'E';
    controls_row_label(ROW_UP, label, sizeof label);
    EXPECT_STREQ(label, "W / E");
    controls_row_label(ROW_DOWN, label, sizeof label);
    EXPECT_STREQ(label, "(Unassigned)");
    edit().device_index = 0;
    edit().buttons[ROW_LEFT] = 0x4;
    controls_row_label(ROW_LEFT, label, sizeof label);
    // A direction with an empty second slot also answers to the left stick, and the label says so.
    // Once buttons2 is set, that button takes the stick's place in the label.
    EXPECT_STREQ(label, "D-Pad Left / LS Left");
    edit().buttons2[ROW_LEFT] = 0x1000;
    controls_row_label(ROW_LEFT, label, sizeof label);
    EXPECT_STREQ(label, "D-Pad Left / A");

    edit().device_index = -1;
    edit().keys[ROW_A] = 0x20;
    edit().keys[ROW_START] = 0x10;  // generic Shift
    char report[400];
    controls_test_report_text(report, sizeof report);
    EXPECT_STREQ(report, "Test mode: press any key or pad button and its spot lights. Keys do nothing else here. "
                         "Click Test Keys again to leave.");
    script.keys[0x20] = script.keys[0xA0] = script.keys['J'] = true;
    controls_test_report_text(report, sizeof report);
    // Held keys are listed by rising code: 0x20, then J, then 0xA0. Left Shift, 0xA0, is matched
    // to the Start row although that row stores the generic 0x10.
    EXPECT_STREQ(report, "Keys: Space (A), J (not mapped), Shift (Start).  (Test mode: keys do nothing else here.)");
    // Start isn't lit, because the script holds 0xA0 down but not the stored code 0x10.
    EXPECT_EQ(controls_highlight_rows(), 1u << ROW_A);
}

// Player 1's stored pad 0 is not plugged in: the device list shows "Keyboard Only", so the
// rows name the keys bound to them, the keys light the picture and a capture takes a key.
TEST_F(Controls, AnUnpluggedPadShowsTheKeys)
{
    edit().device_index = 0;
    controls_state.device_not_listed = 1;
    edit().keys[ROW_UP] = 'W';
    edit().buttons[ROW_UP] = 0x1;
    edit().keys[ROW_START] = 'S';
    edit().buttons[ROW_START] = 0x10;
    char label[64];
    controls_row_label(ROW_UP, label, sizeof label);
    EXPECT_STREQ(label, "W");
    controls_row_label(ROW_START, label, sizeof label);
    EXPECT_STREQ(label, "S");
    // What is shown depends on device_not_listed as well as device_index, which stays 0
    // throughout.
    EXPECT_EQ(controls_shown_device(), -1);
    script.keys['S'] = true;
    EXPECT_EQ(controls_highlight_rows(), 1u << ROW_START);
    // S has to be up before learning begins, or the two ticks below would stay in state 1 and K
    // would not be taken as a new press.
    script.keys['S'] = false;

    controls_learn_begin(ROW_B, 0, 0);
    ticks(2);
    script.keys['K'] = true;
    ticks(1);
    EXPECT_EQ(edit().keys[ROW_B], 'K');
    EXPECT_EQ(edit().device_index, 0) << "the stored pad stays until another entry is chosen";

    // Plugged in, the same rows name the pad's buttons.
    controls_state.device_not_listed = 0;
    controls_row_label(ROW_UP, label, sizeof label);
    EXPECT_STREQ(label, "D-Pad Up / LS Up");
}

}  // namespace
