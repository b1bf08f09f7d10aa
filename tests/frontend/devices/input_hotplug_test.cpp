/*
 * Drives the handling of controllers that come, go or change places through a fake device host. A
 * test describes the machine in `plugged`, usually calls start() to make that the known state,
 * edits the lists and calls input_devices_changed. It then checks the player bindings and the
 * notices, pauses and resumes that the fake callbacks wrote back into `plugged`. Bindings a test
 * needs at start-up must be set before start(), which already enumerates.
 */
#include "input_devices.h"
#include "input_hotplug.h"
#include "input_test_host.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The mask and the two lists are the test's input; the last three vectors are what the callbacks
// recorded. Bit n of the mask stands for XInput slot n, so 0x5 means slots 0 and 2.
struct Plugged {
    std::vector<JoystickInfo> joysticks;
    std::vector<std::string> xinput_names;
    int mask = 0;
    std::vector<std::string> notices, paused, resumed;
};
Plugged plugged;

// The id goes into both the instance and the product id, so two joysticks can share a name and
// still be different devices.
JoystickInfo joystick(uint8_t id, const char *name)
{
    JoystickInfo j{};
    j.instance[0] = id;
    std::snprintf(j.name, sizeof j.name, "%s", name);
    j.vendor_id = 0x0F0D;
    j.product_id = id;
    return j;
}

const InputDeviceHost fake_devices = {
    [](void) -> long {
        // The total serves as write index and count at once, so it must be zeroed first or a
        // second enumeration would append to the old list. The lists in `plugged` must fit the
        // input layer's arrays.
        input_joystick_total = 0;
        for (const JoystickInfo &j : plugged.joysticks) input_joysticks[input_joystick_total++] = j;
        input_xinput_name_count = 0;
        for (const std::string &n : plugged.xinput_names)
            std::snprintf(input_xinput_names[input_xinput_name_count++], 64, "%s", n.c_str());
        return 0;
    },
    [](void) { return plugged.mask; },
    [](void) { return (uint32_t)1000; },
    [](const char *t) { plugged.notices.push_back(t); },
    [](const char *n) { plugged.paused.push_back(n); },
    [](const char *n) { plugged.resumed.push_back(n); },
    nullptr,
    nullptr,
};

struct HotplugFixture : ::testing::Test {
    void SetUp() override
    {
        scripted_reset();
        // Clears the recorded callbacks as well as the devices, so the size and back() checks see
        // this test's events alone.
        plugged = Plugged{};
        input_hotplug_reset();
        input_set_device_host(&fake_devices);
    }
    void TearDown() override
    {
        input_set_device_host(nullptr);
        input_hotplug_reset();
        input_joystick_total = 0;
        input_set_host(nullptr);
    }
    // The state at start-up: enumerate and remember the connected slots.
    void start()
    {
        // Enumeration comes first because it fills the XInput names that the slots are then given.
        // The known mask is what the next change is compared with: with 0x1 stored and 0 read
        // later, slot 0 counts as pulled.
        input_enumerate_controllers();
        input_known_xinput_mask = plugged.mask;
        input_refresh_slot_names(plugged.mask);
    }
};

TEST_F(HotplugFixture, PulledPadPausesAndReturningPadResumes)
{
    plugged.mask = 0x1;
    plugged.xinput_names = {"Wireless Controller"};
    start();
    plugged.mask = 0;
    // The name list is empty by the time the change is noticed, so the name in the notice has to
    // come from the slot names remembered in start().
    plugged.xinput_names = {};
    input_devices_changed();
    ASSERT_EQ(plugged.notices.size(), 1u);
    EXPECT_EQ(plugged.notices[0], "Controller disconnected: Wireless Controller");
    EXPECT_EQ(plugged.paused, std::vector<std::string>{"Wireless Controller"});

    // The slot returns but the name list stays empty, hence the fallback name "Gamepad" below.
    plugged.mask = 0x1;
    input_devices_changed();
    EXPECT_EQ(plugged.notices.back(), "Controller connected: Gamepad");
    EXPECT_EQ(plugged.resumed, std::vector<std::string>{"Gamepad"});
    EXPECT_EQ(input_settings.players[0].device_index, 0);
}

TEST_F(HotplugFixture, KeyboardPlayerTakesANewPadWithItsDefaults)
{
    PadBinding &p1 = input_settings.players[0];
    // Device index -1 is the keyboard, 0 to 3 are XInput slots and joysticks start at 4. Mask 0x4
    // has bit 2 set, so the player ends up on device 2.
    p1.device_index = -1;
    input_device_default_buttons(4, p1.buttons);  // joystick layout left over
    // A leftover second binding, which must be cleared along with the old layout when the pad is
    // taken.
    p1.buttons2[ROW_A] = 0x99;
    start();
    plugged.mask = 0x4;
    input_devices_changed();
    EXPECT_EQ(p1.device_index, 2);
    EXPECT_EQ(p1.buttons[ROW_A], 0x4000u);
    EXPECT_EQ(p1.buttons2[ROW_A], 0u);
    EXPECT_TRUE(plugged.paused.empty());

    // A joystick plugged in later does not steal a working pad.
    plugged.joysticks = {joystick(1, "Arcade Stick")};
    input_devices_changed();
    EXPECT_EQ(p1.device_index, 2);
    EXPECT_EQ(plugged.notices.back(), "Controller connected: Arcade Stick");
}

TEST_F(HotplugFixture, JoysticksComeAndGo)
{
    PadBinding &p1 = input_settings.players[0];
    p1.device_index = -1;
    start();
    plugged.joysticks = {joystick(1, "Arcade Stick")};
    input_devices_changed();
    // The first joystick in the list has index 4 + 0.
    EXPECT_EQ(p1.device_index, 4);
    EXPECT_STREQ(p1.joystick_name, "Arcade Stick");
    EXPECT_EQ(p1.buttons[ROW_UP], 0x1000000u);
    EXPECT_EQ(plugged.resumed, std::vector<std::string>{"Arcade Stick"});

    plugged.joysticks = {};
    input_devices_changed();
    EXPECT_EQ(plugged.notices.back(), "Controller disconnected: Arcade Stick");
    EXPECT_EQ(plugged.paused, std::vector<std::string>{"Arcade Stick"});
}

TEST_F(HotplugFixture, RenumberingKeepsEachPlayerOnTheirJoystick)
{
    // These get indices 4, 5 and 6, so player 1 starts on the second Twin Pad and player 2 on the
    // wheel.
    plugged.joysticks = {joystick(1, "Twin Pad"), joystick(2, "Twin Pad"), joystick(3, "Wheel")};
    PadBinding &p1 = input_settings.players[0], &p2 = input_settings.players[1];
    p1.device_index = 5;
    std::snprintf(p1.joystick_name, 64, "Twin Pad");
    p2.device_index = 6;
    // Lower case on purpose: the saved name still has to match "Wheel".
    std::snprintf(p2.joystick_name, 64, "wheel");
    start();
    EXPECT_EQ(p1.device_index, 5);
    EXPECT_EQ(p2.device_index, 6);
    // The wheel moves to the front; two identical pads follow.
    plugged.joysticks = {joystick(3, "Wheel"), joystick(1, "Twin Pad"), joystick(2, "Twin Pad")};
    // Index 6 now holds a Twin Pad, so player 2 follows the name "Wheel" to index 4. Index 5 still
    // carries player 1's name and is kept.
    input_enumerate_controllers();
    EXPECT_EQ(p1.device_index, 5);
    EXPECT_EQ(p2.device_index, 4);
    // Player 2 on the second identical pad never lands on player 1's.
    std::snprintf(p2.joystick_name, 64, "Twin Pad");
    // Both players now claim index 5 under the same name; player 1 keeps it and player 2 moves to
    // the other Twin Pad at 6.
    p2.device_index = 5;
    input_enumerate_controllers();
    EXPECT_EQ(p2.device_index, 6);
}

TEST_F(HotplugFixture, SlotNamesFollowTheConnectedOrder)
{
    plugged.xinput_names = {"First", "Second"};
    // Names are dealt to connected slots in ascending order: slot 0 takes the first, slot 2 the
    // second, and the empty slot 1 gets the fallback.
    plugged.mask = 0x5;
    start();
    EXPECT_STREQ(input_xinput_slot_names[0], "First");
    EXPECT_STREQ(input_xinput_slot_names[1], "Gamepad");
    EXPECT_STREQ(input_xinput_slot_names[2], "Second");
    // With mask 0xF slot 3 is the fourth connected pad, but there are only two names, so the
    // result is empty. Slot 4 is outside the four slots.
    EXPECT_STREQ(input_xinput_pad_name_for(3, 0xF), "");
    EXPECT_STREQ(input_xinput_pad_name_for(4, 0xF), "");
}

}  // namespace
