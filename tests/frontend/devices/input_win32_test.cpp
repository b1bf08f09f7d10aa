/*
 * Runs the input layer on the real Windows hosts rather than a script, from start to stop. The
 * machine running the tests may or may not have controllers attached, so device counts are checked
 * as ranges. Hosts installed by a test are removed at its end.
 */
#include "input_devices.h"
#include "input_win32.h"
#include "devices_setup_win32.h"

#include <gtest/gtest.h>
#include <cstring>
#include "sound/audio_output.h"

namespace {

// The readers start, enumerate, feed frames and stop without any controller.
TEST(InputWin32, StartReadStopWithoutControllers)
{
    // The input layer keeps pointers to these two locals, so both must be detached before the test
    // returns.
    InputHost host{};
    input_win32_fill_host(&host);
    InputDeviceHost devices{};
    input_win32_fill_device_host(&devices);
    input_set_host(&host);
    input_set_device_host(&devices);
    // Binds player 1 to a joystick that is not there, so updates must cope with a missing device.
    input_settings.players[0].device_index = 4;
    std::strcpy(input_settings.players[0].joystick_name, "No Such Stick");
    input_start();
    EXPECT_GE(input_enumerate_controllers(), 0);
    EXPECT_LE(input_joystick_count(), 8);
    for (int i = 0; i < 3; i++) EXPECT_EQ(input_update(), 1);
    EXPECT_GE(input_xinput_rescan(), 0);
    input_devices_changed();
    input_stop();
    input_set_host(nullptr);
    input_set_device_host(nullptr);
}

TEST(InputWin32, KeyNames)
{
    char name[64];
    key_display_name(0, name, sizeof name);
    EXPECT_STREQ(name, "(Unassigned)");
    key_display_name('A', name, sizeof name);
    EXPECT_STREQ(name, "A");
    // The name of this code depends on the system, so the test just asks for some text.
    key_display_name(0xFF, name, sizeof name);
    EXPECT_GT(std::strlen(name), 0u);
    // The test program carries no controller database.
    EXPECT_EQ(controller_db_use_resource(), 0);
}

}  // namespace

namespace {

TEST(DevicesSetupWin32, WiresTheTablesTheShellExtends)
{
    // Setup installs the hosts itself, as the input_host() check shows, so this test has to detach
    // them and the audio devices too.
    devices_win32_setup(nullptr, nullptr);
    ASSERT_NE(devices_win32_input_host()->key_down, nullptr);
    ASSERT_NE(devices_win32_device_host()->enumerate, nullptr);
    EXPECT_EQ(input_host(), devices_win32_input_host());
    // Without the main window the pointer never maps to the picture.
    int x, y;
    EXPECT_EQ(input_pointer_to_picture(&x, &y), 0);
    EXPECT_EQ(input_update(), 1);
    input_set_host(nullptr);
    input_set_device_host(nullptr);
    audio_set_devices(nullptr, nullptr);
}

}  // namespace
