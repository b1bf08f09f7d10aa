/*
 * Checks combo text from parsing through to the pad word it plays. The ComboText tests pass
 * strings to input_parse_combos and compare the parsed steps. The ComboRun tests write text into
 * the global input_settings, script keys and a clock, and read the resulting pad word. A press is
 * noticed as a change between two reads, so the order of key changes and reads matters. Settings,
 * combo state and host outlive a test, so the fixture resets them.
 */
#include "input_combos.h"
#include "input_test_host.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace {

// A hold of 1 with hold_ms 0 is a hold without a time; start_ms counts from the trigger press.
struct ParsedStep {
    uint16_t button;
    int hold, hold_ms, start_ms;
};

TEST(ComboText, ParsesTriggersAndSteps)
{
    // The duration is the latest end of a tap or timed hold, a tap lasting 50 ms: in F=B:H500+A
    // the tap runs from 70 to 120 and the hold to 500, giving 500. A lone hold without a time sets
    // toggle and leaves the duration 0. Two pauses in a row do not add up (MODE starts at 200, not
    // 250), a leading pause is dropped, hold times are capped at 60000, and a repeated button adds
    // no step.
    struct Case {
        const char *text;
        int32_t key;
        PadButtonMask pad;
        uint32_t buttons;
        int timed, toggle, duration;
        std::vector<ParsedStep> steps;
    } cases[] = {
        {"E=A+B+C", 'E', 0, 0x70, 0, 0, 50, {{0x40, 0, 0, 0}, {0x10, 0, 0, 0}, {0x20, 0, 0, 0}}},
        {"e=a+b", 'E', 0, 0x50, 0, 0, 50, {{0x40, 0, 0, 0}, {0x10, 0, 0, 0}}},
        {"PAD:RB=A P100 B P100 C", 0, 0x200, 0x70, 1, 0, 250, {{0x40, 0, 0, 0}, {0x10, 0, 0, 100}, {0x20, 0, 0, 200}}},
        {"F=B:H500+A", 'F', 0, 0x50, 1, 0, 500, {{0x10, 1, 500, 0}, {0x40, 0, 0, 70}}},
        {"G=A:H", 'G', 0, 0x40, 1, 1, 0, {{0x40, 1, 0, 0}}},
        {"Q=A+A", 'Q', 0, 0x40, 0, 0, 50, {{0x40, 0, 0, 0}}},
        {" F12 = START P50 P200 MODE ", 123, 0, 0x880, 1, 0, 250, {{0x80, 0, 0, 0}, {0x800, 0, 0, 200}}},
        {"NUM7=P300 UP:X", 103, 0, 0x1, 0, 0, 50, {{0x1, 0, 0, 0}}},
        {"SPACE=Z:H99999", 32, 0, 0x100, 1, 0, 60000, {{0x100, 1, 60000, 0}}},
        {"PAD:LT=X:H+Y", 0, 0x10000, 0x600, 1, 0, 120, {{0x400, 1, 0, 0}, {0x200, 0, 0, 70}}},
        {"LEFT=RIGHT:H1X", 37, 0, 0x8, 0, 0, 50, {{0x8, 0, 0, 0}}},
        // "Hold" (any case) is a hold without a time; other letters after H are no hold.
        {"G=A:Hold", 'G', 0, 0x40, 1, 1, 0, {{0x40, 1, 0, 0}}},
        {"G=A:HOLD+B", 'G', 0, 0x50, 1, 0, 120, {{0x40, 1, 0, 0}, {0x10, 0, 0, 70}}},
        {"G=A:Holds", 'G', 0, 0x40, 0, 0, 50, {{0x40, 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        ButtonCombo out[COMBO_MAX];
        ASSERT_EQ(input_parse_combos(c.text, out), 1) << c.text;
        const ButtonCombo &b = out[0];
        EXPECT_EQ(b.trigger_key, c.key) << c.text;
        EXPECT_EQ(b.trigger_pad_mask, c.pad) << c.text;
        EXPECT_EQ(b.buttons, c.buttons) << c.text;
        EXPECT_EQ(b.timed, c.timed) << c.text;
        EXPECT_EQ(b.toggle, c.toggle) << c.text;
        EXPECT_EQ(b.duration_ms, c.duration) << c.text;
        // Must stop the test on a mismatch, because the loop below indexes the parsed steps by the
        // expected count.
        ASSERT_EQ(b.step_count, (int)c.steps.size()) << c.text;
        for (size_t i = 0; i < c.steps.size(); i++) {
            EXPECT_EQ(b.steps[i].button, c.steps[i].button) << c.text << " step " << i;
            EXPECT_EQ(b.steps[i].hold, c.steps[i].hold) << c.text << " step " << i;
            EXPECT_EQ(b.steps[i].hold_ms, c.steps[i].hold_ms) << c.text << " step " << i;
            EXPECT_EQ(b.steps[i].start_ms, c.steps[i].start_ms) << c.text << " step " << i;
        }
    }
}

TEST(ComboText, SkipsWhatItCannotRead)
{
    ButtonCombo out[COMBO_MAX];
    const char *none[] = {"W=FOO", "F13=A", "AB=A", "PAD:ZZ=A", "no equals sign", "X=", "", ";;\r\n", "F0=A"};
    for (const char *t : none) EXPECT_EQ(input_parse_combos(t, out), 0) << t;

    // Semicolons and line ends both separate entries. The unreadable W entry takes no slot, so the
    // combo for 1 lands in out[0].
    EXPECT_EQ(input_parse_combos("W=FOO;1=A\r\n\r\n2=B;;3=START", out), 3);
    EXPECT_EQ(out[0].trigger_key, '1');
    EXPECT_EQ(out[2].buttons, 0x80u);

    std::string many;
    // Builds thirteen valid entries, A to M. Parsing stops at twelve, so L is the last one kept
    // and M is dropped.
    for (int i = 0; i < 13; i++) many += std::string(1, (char)('A' + i)) + "=B;";
    EXPECT_EQ(input_parse_combos(many.c_str(), out), 12);
    EXPECT_EQ(out[11].trigger_key, 'L');

    // Thirteen buttons cannot all be steps; only twelve names exist anyway.
    EXPECT_EQ(input_parse_combos("K=A B C X Y Z START MODE UP DOWN LEFT RIGHT A", out), 1);
    EXPECT_EQ(out[0].step_count, 12);
}

struct ComboRun : ::testing::Test {
    void SetUp() override { scripted_reset(); }
    void TearDown() override
    {
        input_settings.combos[0] = 0;
        input_reset_combos();
        input_set_host(nullptr);
    }
    // Writes the text alone; the combos are parsed again when the code under test next looks at
    // them.
    void set(const char *text) { std::snprintf(input_settings.combos, sizeof input_settings.combos, "%s", text); }
    // Player 1's pad word at time t (ms after 50000).
    uint16_t at(int t)
    {
        // Sets the clock instead of advancing it, so the times in a test are absolute and must not
        // run backwards.
        script.now = 50000 + t;
        return input_pad_word(0);
    }
};

TEST_F(ComboRun, PlainComboWhileHeld)
{
    set("V=A+B+C");
    EXPECT_EQ(at(0), 0);
    script.keys['V'] = true;
    EXPECT_EQ(at(16), 0x70);
    script.keys['V'] = false;
    // An untimed combo follows its trigger: it is off at 32 ms, although its parsed duration is
    // 50.
    EXPECT_EQ(at(32), 0);
}

TEST_F(ComboRun, ShortPressPlaysTheWholeSequence)
{
    set("PAD:RB=A P100 B P100 C");
    input_settings.players[0].buttons[ROW_Y] = 0;  // RB not bound to Y for this test
    script.xinput_connected[0] = true;
    script.xinput[0].buttons = 0x200;
    input_update();
    // The trigger is released before the clock moves, so everything checked below plays from that
    // single press. A tap covers its start up to 49 ms later and is off at 50.
    script.xinput[0].buttons = 0;
    struct Step {
        int t;
        uint16_t want;
    } steps[] = {
        {0, 0x40}, {49, 0x40}, {50, 0}, {100, 0x10}, {149, 0x10}, {150, 0}, {200, 0x20}, {249, 0x20}, {250, 0},
    };
    // Trigger pressed at 0 (the update above ran at time 50000).
    for (const Step &s : steps) {
        script.now = 50000 + s.t;
        input_update();
        EXPECT_EQ(input_slots.pad[0], s.want) << s.t;
    }
}

TEST_F(ComboRun, TimedHoldAndFollowingTap)
{
    set("F=B:H500+A");
    script.keys['F'] = true;
    EXPECT_EQ(at(0), PAD_B);
    EXPECT_EQ(at(69), PAD_B);
    EXPECT_EQ(at(70), PAD_B | PAD_A);
    EXPECT_EQ(at(300), PAD_B | PAD_A);  // the tap lasts while the trigger is held
    script.keys['F'] = false;
    // Letting go ends the tap, which was already past its 120 ms, while the timed hold runs on to
    // 500.
    EXPECT_EQ(at(400), PAD_B);
    EXPECT_EQ(at(500), 0);
}

TEST_F(ComboRun, LatchedToggleReleasedByOwnPress)
{
    set("G=A:H");
    script.keys['G'] = true;
    EXPECT_EQ(at(0), PAD_A);
    script.keys['G'] = false;
    EXPECT_EQ(at(1000), PAD_A);  // stays on
    // The player's own A: a new press releases the latch.
    script.keys['A'] = true;
    EXPECT_EQ(at(1100), PAD_A);  // own button
    script.keys['A'] = false;
    // This is the check that proves the release: at 1100 the player's own A gave the same word as
    // the latch would.
    EXPECT_EQ(at(1200), 0);
    // G again latches, G once more releases.
    script.keys['G'] = true;
    EXPECT_EQ(at(1300), PAD_A);
    script.keys['G'] = false;
    EXPECT_EQ(at(1400), PAD_A);
    script.keys['G'] = true;
    // The latch drops on the second press itself, not when the key is let go.
    EXPECT_EQ(at(1500), 0);
    script.keys['G'] = false;
    EXPECT_EQ(at(1600), 0);
}

TEST_F(ComboRun, HoldWithoutTimeInASequenceAndReset)
{
    set("H=C:H+B");
    script.keys['H'] = true;
    EXPECT_EQ(at(0), PAD_C);
    script.keys['H'] = false;
    EXPECT_EQ(at(70), PAD_C | PAD_B);  // the tap after a hold still plays after release
    EXPECT_EQ(at(200), PAD_C);         // C latched
    input_reset_combos();
    EXPECT_EQ(at(300), 0);
    // Losing the focus stops a latched combo as well.
    script.keys['H'] = true;
    EXPECT_EQ(at(400), PAD_C);
    script.keys['H'] = false;
    // No frame runs between losing and regaining the focus, so the loss itself has to stop the
    // combo. The trigger is already up, and C would otherwise still be latched at 600.
    input_set_window_focus(0);
    input_set_window_focus(1);
    EXPECT_EQ(at(600), 0);
}

TEST_F(ComboRun, HoldWrittenInFullLatchesLikeH)
{
    set("J=A:Hold");
    script.keys['J'] = true;
    EXPECT_EQ(at(0), PAD_A);
    script.keys['J'] = false;
    EXPECT_EQ(at(1000), PAD_A);  // still held after the trigger is let go
    script.keys['J'] = true;
    EXPECT_EQ(at(1100), 0);
}

TEST_F(ComboRun, TextChangeReparses)
{
    set("E=A");
    EXPECT_EQ(input_combo_count(), 1);
    set("E=A;R=B");
    EXPECT_EQ(input_combo_count(), 2);
    EXPECT_EQ(input_combo(1)->trigger_key, 'R');
    // An index at or past the count gives null.
    EXPECT_EQ(input_combo(2), nullptr);
    set("");
    EXPECT_EQ(input_combo_count(), 0);
}

}  // namespace
