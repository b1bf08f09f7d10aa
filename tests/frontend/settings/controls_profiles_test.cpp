// The keyboard table through the real settings file, and the profile files: loading
// into the settings, the profile row's commands, the list and a save that fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/app_settings.h"
#include "program/controls_profiles.h"
#include "core/core.h"
#include "devices/hotkeys.h"
#include "devices/pad_hotkeys.h"
#include "base/paths.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace {

// Runs the settings file and the controls profiles against real files in the test's own folder. A
// profile is a .cfg file under Profiles. controls_load_profile puts one straight into the
// settings, while the profile row edits its own working copy, which is filled from the settings
// first. The row's commands take the name from box_text and leave their outcome in status, current
// and the button flags, so the steps of a row test build on each other.
class ProfilesTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        profiles = folder + "/Profiles";
        platform_make_folder(win(profiles).c_str());
    }
    std::string cfg(const std::string &name) { return profiles + "/" + name + ".cfg"; }
    std::string profiles;
};

TEST_F(ProfilesTest, RealTableRoundTripsThroughTheSettingsFile)
{
    // The settings code reaches the hotkey tables through these pointers. They are set before
    // settings_defaults so that the defaults and the file's key names come from the real tables.
    settings_host.hotkey_name = hotkey_name;
    settings_host.hotkey_default_key = hotkey_default_key;
    settings_host.hotkey_ini_key = hotkey_ini_key;
    settings_host.pad_hotkey_default_button = pad_hotkey_default_button;
    settings_host.pad_hotkey_ini_key = pad_hotkey_ini_key;
    settings_defaults();
    // Slots 3 and 4 are the two keys of one command: they are saved as cmd200_0 and cmd200_1.
    app_settings.hotkey_keys[4] = HOTKEY_CTRL | 'Q';
    settings_save();
    // The file is finished by a separate writer, so reading it before this wait could find old or
    // no text.
    settings_wait_writer();
    std::string text = read_file(ini);
    EXPECT_NE(text.find("cmd200_0=113"), std::string::npos);
    EXPECT_NE(text.find("cmd200_1=" + std::to_string(HOTKEY_CTRL | 'Q')), std::string::npos);
    EXPECT_NE(text.find("rev=10"), std::string::npos);
    // Both slots are cleared so that the checks below pass only if settings_load puts the values
    // back.
    app_settings.hotkey_keys[3] = app_settings.hotkey_keys[4] = 0;
    settings_load();
    EXPECT_EQ(app_settings.hotkey_keys[3], 113);
    EXPECT_EQ(app_settings.hotkey_keys[4], (int)(HOTKEY_CTRL | 'Q'));
}

TEST_F(ProfilesTest, LoadGoesIntoTheSettingsAndLeavesPortsAndDevices)
{
    // Device index, joystick name and port kind are given marked values here. The profile below
    // has no line for them, and they must come through the load unchanged.
    app_settings.players[0].device_index = 2;
    std::snprintf(app_settings.players[1].joystick_name, 64, "Stick");
    configured_port_kinds[0] = 7;
    write_file(cfg("Fighter"), "# Vantrel controls profile\r\nturbo_speed=4\r\np0.padtype=1\r\np1.deadzone=40\r\n"
                               "p0.key=65,66\r\np1.button=1,2\r\ncombos=A+B=0x70\r\n");
    // Despite its name, up holds the left key. The profile lists only two keys, 65 and 66, which
    // go to the up and down rows, so left must keep this value.
    int up = app_settings.players[0].keys[ROW_LEFT];
    ASSERT_EQ(controls_load_profile("Fighter"), 1);
    EXPECT_EQ(app_settings.turbo_speed, 4);
    EXPECT_EQ(core_config.pad_type[0], 1);
    EXPECT_EQ(app_settings.deadzone_p2, 40);
    EXPECT_EQ(app_settings.players[0].keys[ROW_UP], 65);
    EXPECT_EQ(app_settings.players[0].keys[ROW_DOWN], 66);
    EXPECT_EQ(app_settings.players[0].keys[ROW_LEFT], up);
    EXPECT_EQ(app_settings.players[1].buttons[ROW_DOWN], 2u);
    EXPECT_STREQ(app_settings.combos, "A+B=0x70");
    EXPECT_EQ(app_settings.players[0].device_index, 2);
    EXPECT_STREQ(app_settings.players[1].joystick_name, "Stick");
    EXPECT_EQ(configured_port_kinds[0], 7);
    EXPECT_EQ(controls_load_profile("Missing"), 0);
}

TEST_F(ProfilesTest, CommandLineNameIsCleanedLikeTheBox)
{
    // A file one folder up must not be reachable through the name.
    write_file(folder + "/outside.cfg", "turbo_speed=0\n");
    // Differs from the 0 in outside.cfg, so a load that reached that file would show in the
    // setting.
    app_settings.turbo_speed = 3;
    EXPECT_EQ(controls_load_profile("..\\outside"), 0);
    EXPECT_EQ(controls_load_profile("../outside"), 0);
    EXPECT_EQ(app_settings.turbo_speed, 3);
    write_file(cfg("Pad"), "turbo_speed=1\n");
    // Spaces at both ends and the trailing dot are dropped, so this opens Pad.cfg.
    EXPECT_EQ(controls_load_profile("  Pad. "), 1);
    EXPECT_EQ(app_settings.turbo_speed, 1);
}

// Fixed answers for the row's yes/no question, so that no test waits for a person.
int answer_yes(const char *) { return 1; }
int answer_no(const char *) { return 0; }

TEST_F(ProfilesTest, NewSaveWithRenameLoadAndDelete)
{
    ProfileRowState row = {};
    // Fills the working copy before any command, since New and Save write the profile from it.
    controls_profile_from_settings(&row.working);
    profile_row_list(&row, nullptr);
    EXPECT_EQ(row.count, 0);

    std::snprintf(row.box_text, sizeof row.box_text, "First");
    profile_row_update_buttons(&row, nullptr);
    EXPECT_TRUE(row.buttons.create);
    profile_row_new(&row);
    EXPECT_STREQ(row.status, "New profile saved.");
    EXPECT_TRUE(file_exists(cfg("First")));
    EXPECT_STREQ(row.current, "First");
    EXPECT_EQ(row.count, 1);
    EXPECT_FALSE(row.buttons.save);  // nothing changed since the save

    // The working copy now differs from the state hashed at the last save, which is what turns
    // Save on again.
    row.working.turbo_speed = 0;
    profile_row_update_buttons(&row, nullptr);
    EXPECT_TRUE(row.buttons.save);

    // Save under a new name asks first; No leaves everything.
    std::snprintf(row.box_text, sizeof row.box_text, "Second");
    row.ask_yes_no = answer_no;
    profile_row_save(&row);
    EXPECT_TRUE(file_exists(cfg("First")));
    EXPECT_FALSE(file_exists(cfg("Second")));
    row.ask_yes_no = answer_yes;
    profile_row_save(&row);
    EXPECT_STREQ(row.status, "Profile saved.");
    // Saving under another name is a rename: once Second is written, First is gone.
    EXPECT_FALSE(file_exists(cfg("First")));
    EXPECT_NE(read_file(cfg("Second")).find("\nturbo_speed=0"), std::string::npos);  // CR LF on Windows
    EXPECT_STREQ(row.current, "Second");

    // Load reads it back: the hash equals the unchanged state, so Save stays off.
    row.working.turbo_speed = 4;
    profile_row_load(&row);
    EXPECT_STREQ(row.status, "Profile \"Second\" loaded. Press OK to keep it.");
    EXPECT_EQ(row.working.turbo_speed, 0);
    // A load also renews the unchanged hash, otherwise the freshly loaded profile would count as
    // edited.
    EXPECT_EQ(profile_row_hash(&row), row.unchanged);
    EXPECT_FALSE(row.buttons.save);
    EXPECT_TRUE(row.buttons.load);

    profile_row_delete(&row);
    EXPECT_STREQ(row.status, "Profile deleted.");
    EXPECT_FALSE(file_exists(cfg("Second")));
    EXPECT_STREQ(row.current, "");
    // Types the deleted name again, to show that loading a file that is gone only reports the
    // failure.
    std::snprintf(row.box_text, sizeof row.box_text, "Second");
    profile_row_load(&row);
    EXPECT_STREQ(row.status, "Could not read that profile.");
}

TEST_F(ProfilesTest, FailedSaveKeepsTheOldProfile)
{
    ProfileRowState row = {};
    controls_profile_from_settings(&row.working);
    std::snprintf(row.box_text, sizeof row.box_text, "Keep");
    profile_row_new(&row);
    std::string before = read_file(cfg("Keep"));
    // A folder where the temporary file would go makes the write fail.
    platform_make_folder(win(cfg("Keep") + "." + std::to_string(platform_process_id()) + ".tmp").c_str());
    // Adding one modulo 5 gives a different value within 0 to 4 (3 becomes 4, 4 becomes 0), so
    // there is a real change to save.
    row.working.turbo_speed = (row.working.turbo_speed + 1) % 5;
    profile_row_save(&row);
    EXPECT_STREQ(row.status, "Could not save the profile.");
    // The new text goes to the temporary file first, so a failure there leaves Keep.cfg as it was.
    EXPECT_EQ(read_file(cfg("Keep")), before);
}

TEST_F(ProfilesTest, ListShowsFortyOfFortyFive)
{
    for (int i = 0; i < 45; i++) write_file(cfg("p" + std::to_string(i)), "turbo_speed=1\n");
    write_file(profiles + "/notes.txt", "x");
    // A folder with the right extension must be left out of the list, just like the text file with
    // the wrong one.
    platform_make_folder(win(profiles + "/dir.cfg").c_str());
    ProfileRowState row = {};
    // The second argument is the name to put in the box.
    profile_row_list(&row, "p3");
    EXPECT_EQ(row.count, 40);
    EXPECT_STREQ(row.box_text, "p3");
    for (int i = 0; i < row.count; i++) {
        EXPECT_EQ(row.names[i][0], 'p');
        EXPECT_STRNE(row.names[i], "dir");
    }
}

}  // namespace
