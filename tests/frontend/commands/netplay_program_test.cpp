// The Netplay window in the real program: without a game the command only says so; with a
// game running, the window opens with the default port in both edits and this PC's address
// line, Find Hosts finds none, and Host starts a session that Stop Netplay ends; the
// settings file keeps the hosted port and delay.
#include <windows.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "program_support.h"

namespace {

using namespace program_support;

std::string item_text(HWND dialog, int id)
{
    char text[400] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

HWND open_netplay(ProgramRun &run)
{
    PostMessageA(run.main, WM_COMMAND, 185, 0);
    HWND dialog = nullptr;
    wait_for([&] { return (dialog = find_window_of(run.pi.dwProcessId, "#32770", "Netplay")) != nullptr; });
    // Found while it is still being filled: its status line is set last.
    if (dialog) wait_for([&] { return !item_text(dialog, 1211).empty() && IsWindowVisible(dialog); });
    return dialog;
}

TEST(NetplayProgram, TheWindowOpensOverAGameAndHostsASession)
{
    ProgramRun run;
    ASSERT_TRUE(run.start("[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\npause_on_focus_loss=0\r\n"));
    SendMessageA(run.main, WM_COMMAND, 185, 0);  // no game: a notice, no window
    Sleep(300);
    EXPECT_EQ(find_window_of(run.pi.dwProcessId, "#32770", "Netplay"), nullptr);
    ASSERT_TRUE(run.close());
    EXPECT_NE(run.log_text().find("Load a game first"), std::string::npos);

    std::string rom = testdata_path("md/sega-logo.bin");
    ProgramRun game;
    ASSERT_TRUE(game.start("[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\npause_on_focus_loss=0\r\n",
                           "\"" + rom + "\""));
    ASSERT_TRUE(game.game_titled());
    HWND dialog = open_netplay(game);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(item_text(dialog, 1200), "55455");
    EXPECT_EQ(item_text(dialog, 1208), "55455");
    EXPECT_EQ(item_text(dialog, 1204).rfind("Your address on this network: ", 0), 0u);
    SendMessageA(dialog, WM_COMMAND, 1206, 0);
    EXPECT_EQ(item_text(dialog, 1211), "No hosts found. Type the host's address below, or ask them to Host first.");
    // A port below 1024 is refused with netplay's reason and the window stays.
    SetDlgItemTextA(dialog, 1200, "80");
    SendMessageA(dialog, WM_COMMAND, 1203, 0);
    EXPECT_EQ(item_text(dialog, 1211), "Choose a port between 1024 and 65535.");
    EXPECT_TRUE(IsWindow(dialog));
    char port[16];
    std::snprintf(port, sizeof port, "%lu", 20000 + GetCurrentProcessId() % 20000);
    SetDlgItemTextA(dialog, 1200, port);
    SendDlgItemMessageA(dialog, 1201, CB_SETCURSEL, 2, 0);
    PostMessageA(dialog, WM_COMMAND, 1203, 0);
    ASSERT_TRUE(wait_for([&] { return !IsWindow(dialog); }));
    // While hosting, the command refuses a second window.
    SendMessageA(game.main, WM_COMMAND, 185, 0);
    Sleep(300);
    EXPECT_EQ(find_window_of(game.pi.dwProcessId, "#32770", "Netplay"), nullptr);
    SendMessageA(game.main, WM_COMMAND, 186, 0);
    ASSERT_TRUE(game.close());
    std::string log = game.log_text();
    EXPECT_NE(log.find(std::string("Hosting: waiting for Player 2 (")), std::string::npos) << log;
    EXPECT_NE(log.find("Netplay is already running"), std::string::npos) << log;
    std::string ini = file_text(game.dir + "\\vantrel.ini");
    EXPECT_NE(ini.find(std::string("port=") + port), std::string::npos) << ini;
    EXPECT_NE(ini.find("\ndelay=3"), std::string::npos) << ini;
}

}  // namespace
