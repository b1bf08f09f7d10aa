// File > Open Game through the common file dialog: the program opens a demo ROM,
// titles its window after the game and runs frames until it is closed.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program_support.h"
#include "win32_controls.h"

namespace {

using namespace program_support;

// Puts the path into the dialog's file name box and presses Open.
bool choose_file(HWND dialog, const std::string &path)
{
    HWND edit = nullptr;
    // The dialog's controls appear a moment after its window.
    wait_for([&] { return (edit = win32_controls::file_name_box(dialog)) != nullptr; });
    if (!edit) return false;
    SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)path.c_str());
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
    return true;
}

TEST(OpenGame, TheDialogOpensADemoRomAndItRuns)
{
    std::string rom = testdata_path("md/sega-logo.bin");
    ASSERT_NE(GetFileAttributesA(rom.c_str()), INVALID_FILE_ATTRIBUTES) << rom;
    ProgramRun run;
    run.count_frames = true;
    // The GDI renderer: Wine draws Direct3D with the processor, which a loaded machine starves.
    ASSERT_TRUE(run.start("[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\n[video]\r\nrenderer=0\r\n"));

    PostMessageA(run.main, WM_COMMAND, 100, 0);
    HWND dialog = nullptr;
    EXPECT_TRUE(
        wait_for([&] { return (dialog = find_window_of(run.pi.dwProcessId, "#32770", "Open Game")) != nullptr; }));
    std::string title;
    if (dialog) {
        EXPECT_TRUE(choose_file(dialog, rom));
        EXPECT_TRUE(wait_for([&] {
            char t[256] = "";
            GetWindowTextA(run.main, t, sizeof t);
            title = t;
            return title.size() > 10 && title.compare(title.size() - 10, 10, " - Vantrel") == 0;
        })) << "title: "
            << title;
        EXPECT_EQ(title, "SAMPLE PROGRAM - Vantrel") << "the header's overseas name, trailing spaces cut";
        EXPECT_TRUE(run.run_frames(61)) << "frames run: " << run.frames_run();
    }
    EXPECT_TRUE(run.close()) << "the program did not close";

    std::string text = run.log_text();
    EXPECT_NE(text.find("Command 100: File > Open Game..."), std::string::npos) << text;
    size_t played = text.find("Played ");
    ASSERT_NE(played, std::string::npos) << text;
    unsigned long minutes = 0, seconds = 0, frames = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + played, "Played %lu:%lu: %lu frames", &minutes, &seconds, &frames), 3);
    EXPECT_GT(frames, 60ul) << "the game ran no frames";
}

unsigned long frames_played(const std::string &log)
{
    size_t played = log.find("Played ");
    unsigned long minutes = 0, seconds = 0, frames = 0;
    if (played == std::string::npos ||
        std::sscanf(log.c_str() + played, "Played %lu:%lu: %lu frames", &minutes, &seconds, &frames) != 3)
        return (unsigned long)-1;
    return frames;
}

TEST(OpenGame, PauseHoldsTheGame)
{
    std::string rom = testdata_path("md/sega-logo.bin");
    ProgramRun run;
    run.count_frames = true;
    ASSERT_TRUE(run.start("[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\npause_on_focus_loss=0\r\n",
                          "\"" + rom + "\""));
    ASSERT_TRUE(run.game_titled());
    SendMessageA(run.main, WM_COMMAND, 200, 0);
    size_t at_pause = run.frames_run();
    Sleep(3000);  // a running game would show up to some 180 frames by now
    // A frame under way when the command came may still end.
    EXPECT_LE(run.frames_run(), at_pause + 1) << "frames ran while paused";
    EXPECT_TRUE(run.close());
    std::string log = run.log_text();
    EXPECT_NE(log.find("  Paused\n"), std::string::npos) << log;
    unsigned long frames = frames_played(log);
    ASSERT_NE(frames, (unsigned long)-1) << log;
    EXPECT_LE(frames, at_pause + 1) << "the session counts frames past the pause";
}

// The Sega logo demo in a fresh copy of the program, drawn with GDI, never paused for the
// focus.
bool start_logo_demo(ProgramRun &run)
{
    return run.start("[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\npause_on_focus_loss=0\r\n"
                     "[video]\r\nrenderer=0\r\n",
                     "\"" + testdata_path("md/sega-logo.bin") + "\"");
}

// Rewind (on by default) steps back through the history the run recorded: a fraction of a
// second of rewinding after some seconds of play does not reach its limit.
TEST(OpenGame, RewindStepsBackThroughTheHistory)
{
    ProgramRun run;
    run.count_frames = true;
    ASSERT_TRUE(start_logo_demo(run));
    ASSERT_TRUE(run.game_titled());
    ASSERT_TRUE(run.run_frames(180)) << "frames run: " << run.frames_run();
    SendMessageA(run.main, WM_COMMAND, 2597, 0);
    Sleep(300);
    SendMessageA(run.main, WM_COMMAND, 2597, 0);
    EXPECT_TRUE(run.close());
    std::string log = run.log_text();
    size_t on = log.find("  Rewinding\n"), off = log.find("  Rewind off\n");
    ASSERT_NE(on, std::string::npos) << log;
    ASSERT_NE(off, std::string::npos) << log;
    EXPECT_EQ(log.substr(on, off - on).find("Rewind limit reached"), std::string::npos) << log.substr(on);
}

// A game that is not there: the box is centred over the main window and logs its text on
// one line and its answer.
TEST(OpenGame, AMissingGameIsReportedInABoxOverTheWindow)
{
    ProgramRun run;
    ASSERT_TRUE(run.start("[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\n", "\"Z:\\no such folder\\gone.md\""));
    HWND box = nullptr;
    ASSERT_TRUE(wait_for([&] { return (box = find_window_of(run.pi.dwProcessId, "#32770", "Vantrel")) != nullptr; }));
    Sleep(300);  // placed once activated
    RECT b, m;
    GetWindowRect(box, &b);
    GetWindowRect(run.main, &m);
    EXPECT_NEAR((b.left + b.right) / 2, (m.left + m.right) / 2, 1);
    EXPECT_NEAR((b.top + b.bottom) / 2, (m.top + m.bottom) / 2, 1);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(run.close());
    std::string log = run.log_text();
    EXPECT_NE(log.find("Message box \"Vantrel\": Could not find:  Z:\\no such folder\\gone.md\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Message box answered: 1\n"), std::string::npos) << log;
}

}  // namespace

namespace {

using namespace program_support;

// The titles of the program's window: "<game> - Vantrel" once a game runs.
std::string window_title(HWND hwnd)
{
    char t[256] = "";
    GetWindowTextA(hwnd, t, sizeof t);
    return t;
}

bool temp_has_patched_game(DWORD pid)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char pattern[MAX_PATH + 32];
    std::snprintf(pattern, sizeof pattern, "%svtrlpatch%lu.*", temp, pid);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

// File > Apply Patch on a running game: an IPS patch renames the game in its header, the
// game is opened again patched under its own name (its states stay the unpatched game's)
// and no patched copy is left in the temporary folder.
TEST(ApplyPatch, TheRunningGameIsOpenedAgainPatchedUnderItsOwnName)
{
    ProgramRun run;
    ASSERT_TRUE(start_logo_demo(run));
    ASSERT_TRUE(wait_for([&] { return window_title(run.main) == "SAMPLE PROGRAM - Vantrel"; }))
        << window_title(run.main);

    // The overseas name at $150: "PATCHED PROGRAM " over the first 16 of its 48 bytes.
    std::string ips = std::string("PATCH") + std::string("\x00\x01\x50\x00\x10", 5) + "PATCHED PROGRAM " + "EOF";
    std::string patch = run.dir + "\\rename.ips";
    {
        std::ofstream f(patch, std::ios::binary);
        f << ips;
    }
    PostMessageA(run.main, WM_COMMAND, 2664, 0);
    HWND dialog = nullptr;
    ASSERT_TRUE(
        wait_for([&] { return (dialog = find_window_of(run.pi.dwProcessId, "#32770", "Apply a Patch")) != nullptr; }));
    ASSERT_TRUE(choose_file(dialog, patch));
    EXPECT_TRUE(wait_for([&] { return window_title(run.main) == "PATCHED PROGRAM - Vantrel"; }))
        << window_title(run.main);
    EXPECT_FALSE(temp_has_patched_game(run.pi.dwProcessId));

    // Save State to slot 0 writes the unpatched game's slot file.
    SendMessageA(run.main, WM_COMMAND, 2550, 0);
    std::string slot = run.dir + "\\States\\MegaDrive\\sega-logo\\sega-logo.vn0";
    EXPECT_TRUE(wait_for([&] { return GetFileAttributesA(slot.c_str()) != INVALID_FILE_ATTRIBUTES; })) << slot;
    DWORD pid = run.pi.dwProcessId;
    EXPECT_TRUE(run.close());
    EXPECT_FALSE(temp_has_patched_game(pid));
    std::string log = run.log_text();
    EXPECT_NE(log.find("Patch applied: rename.ips"), std::string::npos) << log;
}

}  // namespace
