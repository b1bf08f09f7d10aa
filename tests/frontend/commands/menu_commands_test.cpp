// Menu commands sent to the running program over a demo ROM: Pause, a state saved to
// slot 3 and loaded back, Mute: All Sound, Region: Europe, and the option messages: a
// command that notified nothing gets its automatic one, one that notified does not.
// Enable Log switched off and on again writes its line and the environment lines. A VGM
// log stops at Alt+F11 while the game runs.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"
#include "win32_program.h"

namespace {

using namespace program_support;

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(MenuCommands, TheRunningGameFollowsTheMenu)
{
    std::string rom = testdata_path("md/sega-logo.bin");
    ProgramRun run;
    ASSERT_TRUE(run.start("[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\npause_on_focus_loss=0\r\n"
                          "[osd]\r\noption_messages=1\r\n[video]\r\nrenderer=0\r\n",
                          "\"" + rom + "\""));
    ASSERT_TRUE(run.game_titled());

    SendMessageA(run.main, WM_COMMAND, 200, 0);   // Pause
    SendMessageA(run.main, WM_COMMAND, 2553, 0);  // Save State to Slot 3
    SendMessageA(run.main, WM_COMMAND, 2543, 0);  // Load State from Slot 3
    SendMessageA(run.main, WM_COMMAND, 400, 0);   // Mute: All Sound
    SendMessageA(run.main, WM_COMMAND, 212, 0);   // Region: Europe
    SendMessageA(run.main, WM_COMMAND, 2502, 0);  // Integer Scaling, which says nothing itself
    SendMessageA(run.main, WM_COMMAND, 3530, 0);  // Enable Log: off
    SendMessageA(run.main, WM_COMMAND, 3530, 0);  // and on again
    SendMessageA(run.main, WM_COMMAND, 200, 0);   // Resume

    // A VGM log of the running game stopped with its shortcut, Alt+F11: the file is
    // written while the game goes on.
    SendMessageA(run.main, WM_COMMAND, 2694, 0);  // Record VGM File
    Sleep(300);
    SetForegroundWindow(run.main);
    Sleep(100);
    test_send_key(VK_MENU, false);
    test_send_key(VK_F11, false);
    test_send_key(VK_F11, true);
    test_send_key(VK_MENU, true);
    const std::string vgm_folder = run.dir + "\\Recordings\\VGM\\MegaDrive\\";
    DWORD vgm_size = 0;
    EXPECT_TRUE(wait_for(
        [&] {
            WIN32_FIND_DATAA found;
            HANDLE h = FindFirstFileA((vgm_folder + "*.vgm").c_str(), &found);
            if (h == INVALID_HANDLE_VALUE) return false;
            FindClose(h);
            vgm_size = found.nFileSizeLow;
            return vgm_size > 64;
        },
        5000))
        << "the log written at Alt+F11, " << vgm_size << " bytes";
    EXPECT_TRUE(run.game_titled()) << "the game still runs";
    ASSERT_TRUE(run.close());

    std::string log = run.log_text();
    EXPECT_NE(log.find("Command 200: Emulation > Pause\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  Paused\n"), std::string::npos);
    EXPECT_NE(log.find("  Resumed\n"), std::string::npos);
    EXPECT_NE(log.find("  Saved to slot 3\n"), std::string::npos);
    EXPECT_NE(log.find("  Loaded slot 3\n"), std::string::npos);
    // Without a sound device the output starts off, so the first Mute turns it on.
    EXPECT_TRUE(log.find("  Sound muted\n") != std::string::npos || log.find("  Sound unmuted\n") != std::string::npos);
    EXPECT_NE(log.find("  Region: Europe\n"), std::string::npos) << "the radio item's automatic message";
    EXPECT_NE(log.find("  Integer Scaling: On\n"), std::string::npos) << "the toggle's automatic message";
    // Commands that notified themselves get no automatic message.
    EXPECT_EQ(log.find("Pause: On"), std::string::npos);
    EXPECT_EQ(log.find("All Sound: O"), std::string::npos);
    EXPECT_NE(log.find("  Recording the sound chips (VGM)\n"), std::string::npos);
    EXPECT_NE(log.find("Recording file: " + vgm_folder), std::string::npos) << "Stop Recording";
    EXPECT_EQ(count_of(log, "  Logging switched on\n"), 1u);
    size_t on = log.find("  Logging switched on\n");
    ASSERT_NE(on, std::string::npos);
    EXPECT_NE(log.find("Settings file (", on), std::string::npos) << "the environment lines follow";

    std::string ini = file_text(run.dir + "\\vantrel.ini");
    EXPECT_NE(ini.find("\r\nregion=2\r\n"), std::string::npos);
    EXPECT_NE(ini.find("\r\ninteger_scale=1\r\n"), std::string::npos);
    EXPECT_NE(GetFileAttributesA((run.dir + "\\States\\MegaDrive\\sega-logo\\sega-logo.vn3").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

}  // namespace
