/*
 * Checks how the combo editor turns its rows into one settings text and back, what its edit
 * actions answer, and how a trigger is captured from the keyboard or a pad. The functions share
 * the global combo_editor, so order matters: fill the rows, set selected, then call the action
 * that works on that row. A capture begins with combo_capture_start and moves on through repeated
 * combo_capture_tick calls that see the scripted keys, pads and clock. Actions answer with a
 * message, where an empty string means the change was made.
 */
#include "combos_editor.h"
#include "input_learn.h"
#include "input_test_host.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A refused write becomes "<failed>", so a comparison shows the refusal rather than old buffer
// contents. The 512 bytes hold the longest accepted text, 511 characters, and its terminator.
std::string text_of_rows(void)
{
    char out[512] = "unchanged";
    if (!combos_to_text(out, sizeof out)) return "<failed>";
    return out;
}

// With display 0 this gives the settings form, such as "A:H1500"; with 1 the form shown to the
// user, "A(Hold 1.5s)".
std::string steps(int row, int display)
{
    char out[640];
    combo_steps_text(row, display, out, sizeof out);
    return out;
}

// The empty entry between the two semicolons keeps its place as row 1, so F lands in row 2 and the
// text written back is identical. Closing the gap would move combos to other rows on every load.
TEST(ComboEditorText, ReadsRowsInPlaceAndWritesTheSameText)
{
    const char *text = "Pad:Y = Down:H1000+A;;F = B+P250+C";
    combos_from_text(text);
    EXPECT_STREQ(combo_editor.rows[0].trigger, "Pad:Y");
    EXPECT_STREQ(combo_editor.rows[1].trigger, "");
    EXPECT_STREQ(combo_editor.rows[2].trigger, "F");
    EXPECT_EQ(steps(0, 1), "Down(Hold 1.0s)+A");
    EXPECT_EQ(steps(2, 1), "B+Pause 0.25s+C");
    EXPECT_EQ(text_of_rows(), text);
}

TEST(ComboEditorText, EntriesThatCannotBeReadLeaveTheirRowEmpty)
{
    // Home cannot be a trigger; F repeats row 1's trigger (any case); no "=" at all.
    combos_from_text("F = A;Home = B;f = C;just text;G = A\r\nH = B");
    EXPECT_STREQ(combo_editor.rows[0].trigger, "F");
    for (int r = 1; r <= 3; r++) EXPECT_STREQ(combo_editor.rows[r].trigger, "") << r;
    EXPECT_STREQ(combo_editor.rows[4].trigger, "G");
    // A line break is a row end: CR and LF make two.
    EXPECT_STREQ(combo_editor.rows[6].trigger, "H");
    // Rejected entries are written as empty ones: the four semicolons after "F = A" step over rows
    // 1 to 3, and the two before H step over row 5, which lies between CR and LF.
    EXPECT_EQ(text_of_rows(), "F = A;;;;G = A;;H = B");
}

// A pause before the first button is dropped, and of two pauses in a row the first stays. Buttons
// match in any case and count once. Spaces separate steps as "+" does, an unknown word such as Foo
// is skipped, and an unknown suffix such as ":x" is dropped while its button stays.
TEST(ComboEditorText, StepTokens)
{
    struct Case {
        const char *text, *settings, *display;
    } cases[] = {
        {"E = P100+A", "A", "A"},
        {"E = A+P100+P200+B", "A+P100+B", "A+Pause 0.1s+B"},
        {"E = A+a+B", "A+B", "A+B"},
        {"E = A:Hold", "A:Hold", "A(Hold)"},
        {"E = A:H1500", "A:H1500", "A(Hold 1.5s)"},
        {"E = a:h start:x  Foo mode", "A:Hold+Start+Mode", "A(Hold)+Start+Mode"},
        {"Num7 = up p70", "Up+P70", "Up+Pause 0.07s"},
    };
    for (const Case &c : cases) {
        combos_from_text(c.text);
        EXPECT_EQ(steps(0, 0), c.settings) << c.text;
        EXPECT_EQ(steps(0, 1), c.display) << c.text;
    }
}

// Milliseconds are shown as seconds with at least one decimal and no further trailing zeros: 1000
// gives "1.0", 250 gives "0.25" and 70 gives "0.07".
TEST(ComboEditorText, HoldTimeText)
{
    struct Case {
        int ms;
        const char *text;
    } cases[] = {
        {250, "0.25"}, {1000, "1.0"}, {1500, "1.5"}, {70, "0.07"}, {10000, "10.0"}, {0, "0.0"},
    };
    for (const Case &c : cases) {
        char out[16];
        hold_time_text(c.ms, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.ms;
    }
}

TEST(ComboEditorText, LongTextsAreCutAndRefused)
{
    // A huge pause number saturates; text past 511 characters is not read.
    std::string t = "A = B+P99999999999999999999;B = " + std::string(600, 'C');
    combos_from_text(t.c_str());
    EXPECT_EQ(steps(0, 0), "B+P2147483647");
    // 24 steps at most, later tokens dropped.
    std::string many = "Q = A";
    for (int i = 0; i < 30; i++) many += "+P10+B";
    combos_from_text(many.c_str());
    EXPECT_EQ(combo_editor.rows[0].step_count, 4);  // A P10 B P10: repeated B dropped, no pause after a pause
    combo_editor_clear(0);
    std::snprintf(combo_editor.rows[0].trigger, sizeof combo_editor.rows[0].trigger, "Q");
    // Even places hold buttons 0 to 11 and odd ones pauses of 1000000 ms, so no button repeats.
    // The twelve "P1000000" tokens alone take 96 characters a row, which over twelve rows is far
    // past 511.
    for (int i = 0; i < 24; i++) combo_editor.rows[0].steps[i] = ComboEditorStep{i & 1, (i / 2) % 12, 0, 1000000};
    combo_editor.rows[0].step_count = 24;
    // The copied trigger "Q" is changed to B through L, so no two rows share one and length is
    // what makes the write fail.
    for (int r = 1; r < 12; r++) combo_editor.rows[r] = combo_editor.rows[0], combo_editor.rows[r].trigger[0] = 'A' + r;
    char out[512] = "kept";
    EXPECT_EQ(combos_to_text(out, sizeof out), 0);
    // A refused write must leave the caller's buffer as it was, so a caller can keep its earlier
    // text.
    EXPECT_STREQ(out, "kept");
}

// Starts with "E = A" in row 0 and that row selected. The editor is global, so without the clear,
// rows from an earlier test would show up here.
struct ComboEditing : ::testing::Test {
    void SetUp() override
    {
        combo_editor_clear(0);
        combos_from_text("E = A");
        combo_editor.selected = 0;
    }
};

// The checks answer in turn for no selected row, a row without a trigger, a button already present
// and a full row. The argument is a button index: 0 is A and 1 is B.
TEST_F(ComboEditing, StepButtonMessages)
{
    combo_editor.selected = -1;
    EXPECT_STREQ(combo_add_step(1), "Click a row in the list first.");
    combo_editor.selected = 1;
    EXPECT_STREQ(combo_add_step(1), "Click the Trigger button first and press the key or pad button to use.");
    combo_editor.selected = 0;
    EXPECT_STREQ(combo_add_step(0), "That button is already in this combo.");
    EXPECT_STREQ(combo_add_step(1), "");
    EXPECT_EQ(steps(0, 0), "A+B");
    // Only the count is raised to the limit of 24, which is enough to reach the refusal.
    combo_editor.rows[0].step_count = 24;
    EXPECT_STREQ(combo_add_step(2), "This combo is full.");
}

TEST_F(ComboEditing, AStepThatWouldReach512CharactersIsUndone)
{
    // Fill the text close to 511 characters with long pauses on other rows.
    const char *keys = "BCDFGHIJKLM";
    for (int r = 1; r < 12; r++) {
        ComboEditorRow &row = combo_editor.rows[r];
        row.trigger[0] = keys[r - 1];
        row.trigger[1] = 0;
        row.step_count = 0;
        for (int b = 0; b < 3; b++) {
            row.steps[row.step_count++] = ComboEditorStep{0, b, 0, 0};
            // A nine-digit pause makes rows long quickly: "B =
            // A+P100000000+B+P100000000+C+P100000000" is 42 characters. Eleven such rows with
            // their semicolons take 473, and "E = A" brings the text to 478, leaving 33 for added
            // steps.
            row.steps[row.step_count++] = ComboEditorStep{1, 0, 0, 100000000};
        }
    }
    char text[512];
    ASSERT_EQ(combos_to_text(text, sizeof text), 1);
    size_t length = std::strlen(text);
    // Pad row 1 until one more step no longer fits.
    int b = 1;
    const char *msg = "";
    while (msg[0] == 0 && b < 12) msg = combo_add_step(b++);
    EXPECT_STREQ(msg, "The saved combos list is full. Remove an action or a combo to make room.");
    ASSERT_EQ(combos_to_text(text, sizeof text), 1);
    EXPECT_LE(std::strlen(text), 511u);
    EXPECT_GE(std::strlen(text), length);
    // The refused step is not in the row.
    EXPECT_EQ(combo_editor.rows[0].step_count, b - 2 + 1);
}

// Both menus work on the end of the selected row, and their checked functions give the index of
// the entry that matches it, or -1 when the row has no steps.
TEST_F(ComboEditing, HoldAndPauseMenus)
{
    EXPECT_EQ(combo_hold_checked(), 0);
    EXPECT_STREQ(combo_hold_choose(1), "");
    EXPECT_EQ(steps(0, 0), "A:Hold");
    EXPECT_EQ(combo_hold_checked(), 1);
    combo_hold_choose(5);  // 1.5 s
    EXPECT_EQ(steps(0, 1), "A(Hold 1.5s)");
    EXPECT_EQ(combo_hold_checked(), 5);

    // None after a button changes nothing.
    EXPECT_EQ(combo_pause_checked(), 0);
    // The null pointer stands for "nothing changed", unlike the empty string of a successful
    // change.
    EXPECT_EQ(combo_pause_choose(0), nullptr);
    EXPECT_EQ(steps(0, 0), "A:H1500");
    combo_pause_choose(4);  // 0.5 s appended
    EXPECT_EQ(steps(0, 0), "A:H1500+P500");
    EXPECT_EQ(combo_pause_checked(), 4);
    combo_pause_choose(1);  // changed in place
    EXPECT_EQ(steps(0, 0), "A:H1500+P70");
    // The hold menu passes over the trailing pause.
    combo_hold_choose(0);
    EXPECT_EQ(steps(0, 0), "A+P70");
    combo_pause_choose(0);
    EXPECT_EQ(steps(0, 0), "A");

    combo_add_step(1);
    combo_pause_choose(2);
    // Removing only the pause would leave B behind, so the pair goes in one call.
    combo_remove_last();  // the pause and B
    EXPECT_EQ(steps(0, 0), "A");
    combo_delete();
    EXPECT_EQ(combo_hold_checked(), -1);
    EXPECT_EQ(combo_pause_checked(), -1);
    ComboButtonsState st = combo_buttons_state();
    EXPECT_EQ(st.trigger, 1);
    EXPECT_EQ(st.steps, 0);
    EXPECT_EQ(st.delete_combo, 0);
}

// Labels are built from the stored trigger, with "Pad:" shown as "Gamepad". Duplicates are found
// in any case, so "e" clashes with "E", and the message counts rows from 1 while selected counts
// from 0.
TEST_F(ComboEditing, TriggerLabelsAndDuplicates)
{
    char out[64];
    combo_trigger_label_text(out, sizeof out);
    EXPECT_STREQ(out, "Key E");
    combo_editor.selected = 1;
    combo_trigger_label_text(out, sizeof out);
    EXPECT_STREQ(out, "Click here, then press a key or pad button");
    EXPECT_STREQ(combo_store_trigger("e"), "Row 1 already uses that trigger. Choose another.");
    EXPECT_STREQ(combo_store_trigger("Pad:LB"), "");
    combo_trigger_label_text(out, sizeof out);
    EXPECT_STREQ(out, "Gamepad LB");
    combo_editor.selected = -1;
    combo_trigger_label_text(out, sizeof out);
    EXPECT_STREQ(out, "Trigger");
}

// The refused codes sit at the edges of accepted ranges: 0x24 just below the arrows, 0x6A just
// after Num9 and 0x7C just after F12. A refusal must also write an empty name, since out starts
// uninitialised.
TEST(ComboTriggerNames, KeysThatCanBeTriggers)
{
    struct Case {
        int vk;
        const char *name;
    } cases[] = {
        {0x20, "Space"}, {0x25, "Left"}, {0x28, "Down"}, {'7', "7"}, {'Q', "Q"}, {0x60, "Num0"}, {0x69, "Num9"},
        {0x70, "F1"},    {0x7B, "F12"},  {0x24, ""},     {0x7C, ""}, {0x0D, ""}, {0x6A, ""},
    };
    for (const Case &c : cases) {
        char out[16];
        EXPECT_EQ(combo_trigger_key_name(c.vk, out, sizeof out), c.name[0] != 0) << c.vk;
        EXPECT_STREQ(out, c.name) << c.vk;
    }
    EXPECT_STREQ(combo_pad_trigger_name(0x8000), "Pad:Y");
    EXPECT_EQ(combo_pad_trigger_name(0x40), nullptr);  // LSB cannot be a trigger
}

struct TriggerCapture : ::testing::Test {
    void SetUp() override
    {
        scripted_reset();
        input_learn_reset();
        combo_editor_clear(0);
    }
    void TearDown() override { input_set_host(nullptr); }
};

// A key held when capture starts must not become the trigger, so wait_release stays 1 until a tick
// finds nothing held. A refused key leaves capture running. The tick returns null while it goes on
// and "" once the trigger is stored.
TEST_F(TriggerCapture, WaitsForReleaseRefusesHomeThenTakesAKey)
{
    script.keys['E'] = true;  // still held from the click's keyboard use
    combo_capture_start();
    char label[64];
    combo_trigger_label_text(label, sizeof label);
    EXPECT_STREQ(label, "[Waiting 6s]");
    EXPECT_EQ(combo_capture_tick(1), nullptr);
    EXPECT_EQ(combo_editor.capture.wait_release, 1);
    script.keys['E'] = false;
    combo_capture_tick(1);
    EXPECT_EQ(combo_editor.capture.wait_release, 0);

    script.keys[0x24] = true;  // Home
    EXPECT_EQ(combo_capture_tick(1), nullptr);
    combo_trigger_label_text(label, sizeof label);
    EXPECT_STREQ(label, "That key cannot be used - press another");
    EXPECT_EQ(combo_editor.capture.on, 1);
    script.keys[0x24] = false;
    combo_capture_tick(1);
    script.now += 1500;
    script.keys[0x71] = true;  // F2
    EXPECT_STREQ(combo_capture_tick(1), "");
    EXPECT_EQ(combo_editor.capture.on, 0);
    EXPECT_STREQ(combo_editor.rows[0].trigger, "F2");
}

TEST_F(TriggerCapture, PadButtonsEscAndTimeOut)
{
    // The pad sits in slot 2, so the capture has to look beyond the first slot.
    script.xinput_connected[2] = true;
    combo_capture_start();
    combo_capture_tick(1);            // nothing held: ready
    script.xinput[2].buttons = 0x40;  // LSB: not a trigger
    combo_capture_tick(1);
    char label[64];
    combo_trigger_label_text(label, sizeof label);
    EXPECT_STREQ(label, "That button cannot be used - press another");
    script.xinput[2].buttons = 0;
    combo_capture_tick(1);
    script.xinput[2].buttons = 0x200;  // RB
    EXPECT_STREQ(combo_capture_tick(1), "");
    EXPECT_STREQ(combo_editor.rows[0].trigger, "Pad:RB");

    combo_capture_start();
    // RB is still held from the capture before; it must be let go for the next tick to end the
    // wait and let Esc be seen as a new press.
    script.xinput[2].buttons = 0;
    combo_capture_tick(1);
    script.keys[27] = true;
    combo_capture_tick(1);
    EXPECT_EQ(combo_editor.capture.on, 0);
    // The moment of the cancel is kept as well as the end of the capture.
    EXPECT_EQ(combo_editor.capture.cancel_tick, script.now);
    script.keys[27] = false;

    combo_capture_start();
    script.now += 6000;
    combo_capture_tick(1);
    EXPECT_EQ(combo_editor.capture.on, 0);
    combo_capture_start();
    combo_capture_tick(0);  // the window lost the foreground
    EXPECT_EQ(combo_editor.capture.on, 0);
}

}  // namespace
