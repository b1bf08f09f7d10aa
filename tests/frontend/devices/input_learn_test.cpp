/*
 * Checks how the input layer finds what is being pressed while a binding is learnt, and how it
 * names and caches held inputs. Each test sets raw device state in `script` and reads it back as a
 * single input bit, a key code or a text. Ignored inputs and learnt resting values outlive a call,
 * so the fixture resets them before and after each test.
 */
#include "input_devices.h"
#include "input_learn.h"
#include "input_test_host.h"

#include <gtest/gtest.h>

namespace {

struct LearnFixture : ::testing::Test {
    void SetUp() override
    {
        scripted_reset();
        input_learn_reset();
    }
    void TearDown() override
    {
        input_learn_reset();
        input_set_host(nullptr);
    }
};

TEST_F(LearnFixture, FirstPressedFollowsTheFixedOrderAndSkipsIgnoredInputs)
{
    script.xinput_connected[1] = true;
    XInputPadState &s = script.xinput[1];
    s.right_trigger = 255;  // a trigger resting pulled
    // Records what is held at this moment, here just the trigger; inputs pressed later are still
    // reported.
    input_ignore_held(1);
    EXPECT_EQ(input_pad_first_pressed(1), 0u);
    s.buttons = 0x1000 | 0x100;  // A and LB: LB comes first
    EXPECT_EQ(input_pad_first_pressed(1), 0x100u);
    s.buttons = 0;
    s.thumb_lx = -9999;  // below the fixed threshold
    EXPECT_EQ(input_pad_first_pressed(1), 0u);
    s.thumb_lx = -10001;
    EXPECT_EQ(input_pad_first_pressed(1), 0x4u);
    // The trigger is still at 255, so dropping the ignore list makes it show up as 0x20000.
    input_ignore_reset();
    s.thumb_lx = 0;
    EXPECT_EQ(input_pad_first_pressed(1), 0x20000u);
}

TEST_F(LearnFixture, JoystickOrderAndSpareAxes)
{
    input_joystick_total = 1;
    script.joy_ok[0] = true;
    // The right stick is on RX and RY, which leaves Z as a spare axis.
    script.joy_right[0] = JOY_RIGHT_RXRY;
    JoystickState &j = script.joy[0];
    j.z = 30000;                                // a spare axis that rests at one end is ignored once learnt
    EXPECT_EQ(input_pad_first_pressed(4), 0u);  // the first read takes the resting values
    // Button index 5 is bit 5, 0x20. The hat is pressed too and comes earlier in the order, so it
    // is reported first.
    j.buttons[5] = 0x80;
    j.pov[0] = 0;
    EXPECT_EQ(input_pad_first_pressed(4), 0x1000000u);
    j.pov[0] = 0xFFFFFFFF;
    EXPECT_EQ(input_pad_first_pressed(4), 0x20u);
    j.buttons[5] = 0;
    // Falling from the learnt 30000 to 0 is a move in the negative direction, the input named
    // "Axis Z-" below.
    j.z = 0;
    EXPECT_EQ(input_pad_first_pressed(4), 1ull << 32);
    char names[128];
    j.buttons[0] = 0x80;
    input_pad_held_names(4, names, sizeof names);
    EXPECT_STREQ(names, "Button 1, Axis Z-");
    // Twelve bytes hold 11 characters and the terminator; the second name does not fit and is left
    // out whole, with its separator.
    input_pad_held_names(4, names, 12);
    EXPECT_STREQ(names, "Button 1");
    input_joystick_total = 0;
}

TEST_F(LearnFixture, HeldKeysLeaveOutMouseButtonsAndEsc)
{
    for (int vk : {1, 2, 4, 5, 6, 27}) script.keys[vk] = true;
    EXPECT_EQ(input_first_held_key(), 0);
    EXPECT_TRUE(input_any_held(-1));  // Esc still counts as held
    script.keys[27] = false;
    EXPECT_FALSE(input_any_held(-1));
    script.keys[0x41] = script.keys[0x20] = true;
    EXPECT_EQ(input_first_held_key(), 0x20);
}

TEST_F(LearnFixture, CachedLiveReadsLastThreeMilliseconds)
{
    script.xinput_connected[0] = true;
    script.xinput[0].buttons = 0x10;
    EXPECT_TRUE(input_device_held_cached(0, 0x10, 9830));
    script.xinput[0].buttons = 0;
    // At exactly 3 ms the old answer still stands although the button is up; one more millisecond
    // forces a new read.
    script.now += 3;
    EXPECT_TRUE(input_device_held_cached(0, 0x10, 9830));   // reused
    EXPECT_FALSE(input_device_held_cached(0, 0x10, 5000));  // other dead zone: a new read
    script.now += 1;
    EXPECT_FALSE(input_device_held_cached(0, 0x10, 9830));
    EXPECT_TRUE(input_pad_input_held(0, 0x10) == 0);
}

}  // namespace
