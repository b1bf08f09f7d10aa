// The program end to end: Vantrel.exe opens a demo ROM from its command line, runs it
// for a few seconds, is closed, and its log tells the console, the region and the
// frames run; the game's cheat file is read at the start and written back at the close.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mcd_test_disc.h"
#include "win32_program.h"
#include "win32_screenshot.h"

static std::string own_folder(void)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dir(self);
    dir.resize(dir.find_last_of("\\/") + 1);
    return dir;
}

// A copy of the program in a folder of its own: its settings, log and states are
// apart from the other program tests that run at the same time. A crash report that an
// earlier run left there would put its question before the game.
static std::string private_copy(const char *folder)
{
    std::string dir = own_folder() + folder + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    CopyFileA((own_folder() + VANTREL_EXE).c_str(), (dir + VANTREL_EXE).c_str(), FALSE);
    for (const char *name : {"vantrel-crash.txt", "vantrel-crash.new", "vantrel-crash.dmp"})
        DeleteFileA((dir + "Logs\\" + name).c_str());
    return dir;
}

// The program's main window; without one before a hang's time the program is ended, so
// that no copy outlives the test.
static HWND wait_main_window(const PROCESS_INFORMATION &pi)
{
    HWND hwnd = nullptr;
    if (test_wait_until([&] { return (hwnd = test_program_main_window(pi.dwProcessId)) != nullptr; })) return hwnd;
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return nullptr;
}

// The exit code of a closed copy (0xDEAD when it had to be ended after a hang's time).
static DWORD process_end(PROCESS_INFORMATION &pi)
{
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(pi.hProcess, TEST_HANG_MS) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

static std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The GDI renderer: Wine draws Direct3D with the processor (llvmpipe), which a loaded
// test machine starves to a few frames a second.
static const char gdi_renderer[] = "[video]\r\nrenderer=0\r\n";

// The frames the running program has logged so far, a line a second.
static unsigned long frames_logged(const std::string &log)
{
    unsigned long total = 0;
    for (size_t at = log.find("Frame timing: "); at != std::string::npos; at = log.find("Frame timing: ", at + 1)) {
        unsigned long frames = 0;
        if (std::sscanf(log.c_str() + at, "Frame timing: %lu frames", &frames) == 1) total += frames;
    }
    return total;
}

// Lets the game run until its log counts at least `frames` frames (it counts them in its
// first 12 seconds, which a game that runs at all fills), or a hang's time passes.
static void run_for_frames(const std::string &log_path, unsigned long frames)
{
    test_wait_until([&] { return frames_logged(read_file(log_path)) >= frames; }, TEST_HANG_MS, 100);
}

static unsigned long frames_played(const std::string &log, size_t from)
{
    size_t played = log.find("Played ", from);
    unsigned long minutes = 0, seconds = 0, frames = 0;
    if (played == std::string::npos ||
        std::sscanf(log.c_str() + played, "Played %lu:%lu: %lu frames", &minutes, &seconds, &frames) != 3)
        return 0;
    return frames;
}

TEST(ProgramRun, DemoRomRunsAndTheLogTellsConsoleRegionAndFrames)
{
    std::string rom = std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin";
    // Wine maps the Unix root to Z:.
    std::string win_rom = "Z:" + rom;
    for (char &c : win_rom)
        if (c == '/') c = '\\';
    std::string dir = private_copy("session_run");
    std::string exe = dir + VANTREL_EXE;
    // A controls profile named on the command line sets player 1's dead zone.
    std::string cmd = "\"" + exe + "\" -x --profile pad \"" + win_rom + "\"";
    CreateDirectoryA((dir + "Profiles").c_str(), nullptr);
    {
        std::ofstream cfg(dir + "Profiles\\pad.cfg", std::ios::binary | std::ios::trunc);
        cfg << "p0.deadzone=77\n";
    }
    DeleteFileA((dir + "Logs\\vantrel.log").c_str());
    // No resume point from an earlier run: its question would hold the game.
    std::string resume = dir + "States\\MegaDrive\\sega-logo\\sega-logo.vn10";
    DeleteFileA(resume.c_str());
    // The log is written only with its setting on.
    {
        std::ofstream ini(dir + "vantrel.ini", std::ios::binary | std::ios::trunc);
        ini << "[general]\r\nlog=1\r\n" << gdi_renderer;
    }
    // A cheat list with LF line ends, as a text editor may leave it.
    std::string cheats = dir + "Cheats\\MegaDrive\\sega-logo.cht";
    CreateDirectoryA((dir + "Cheats").c_str(), nullptr);
    CreateDirectoryA((dir + "Cheats\\MegaDrive").c_str(), nullptr);
    {
        std::ofstream cht(cheats, std::ios::binary | std::ios::trunc);
        cht << "# Vantrel cheats\n1 FF0010:01 Held byte\n0 reba-a6ta Nop\n";
    }
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
    HWND hwnd = wait_main_window(pi);
    ASSERT_NE(hwnd, nullptr);
    run_for_frames(dir + "Logs\\vantrel.log", 120);
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(process_end(pi), 0u);

    std::string log = read_file(dir + "Logs\\vantrel.log");
    EXPECT_NE(log.find("Console: hardware 0x80, region "), std::string::npos) << log;
    EXPECT_NE(log.find("Game loaded: sega-logo (hardware 128"), std::string::npos) << log;
    size_t played = log.find("Played ");
    ASSERT_NE(played, std::string::npos) << log;
    unsigned long minutes = 0, seconds = 0, frames = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + played, "Played %lu:%lu: %lu frames", &minutes, &seconds, &frames), 3);
    // Two seconds and more at 60 frames a second.
    EXPECT_GT(frames, 60u);
    EXPECT_NE(log.find("Game closed: sega-logo"), std::string::npos);
    // Auto Resume keeps the closed game's resume point.
    EXPECT_NE(GetFileAttributesA(resume.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(log.find("Cheats: 2 codes read from " + cheats), std::string::npos) << log;
    EXPECT_EQ("# Vantrel cheats\r\n# <enabled> <code> <description>\r\n1 FF0010:01 Held byte\r\n0 REBA-A6TA Nop\r\n",
              read_file(cheats));
    EXPECT_NE(read_file(dir + "vantrel.ini").find("deadzone_p1=77"), std::string::npos)
        << read_file(dir + "vantrel.ini");
    EXPECT_EQ(log.find("Controls profile"), std::string::npos) << log;
}

// A second run finds the resume point and asks; answering Resume lets the game run.
TEST(ProgramRun, TheResumeQuestionComesOnTheNextRun)
{
    std::string rom = std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin";
    std::string win_rom = "Z:" + rom;
    for (char &c : win_rom)
        if (c == '/') c = '\\';
    std::string dir = private_copy("session_resume");
    std::string exe = dir + VANTREL_EXE;
    // A profile that is not there is logged before the game opens, and the game runs.
    std::string cmd = "\"" + exe + "\" -x --profile nosuch \"" + win_rom + "\"";
    {
        std::ofstream ini(dir + "vantrel.ini", std::ios::binary | std::ios::trunc);
        ini << "[general]\r\nlog=1\r\n" << gdi_renderer;
    }
    std::string resume = dir + "States\\MegaDrive\\sega-logo\\sega-logo.vn10";
    DeleteFileA(resume.c_str());
    for (int run = 0; run < 2; run++) {
        DeleteFileA((dir + "Logs\\vantrel.log").c_str());
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        std::string line = cmd;
        ASSERT_TRUE(CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
        HWND hwnd = wait_main_window(pi);
        ASSERT_NE(hwnd, nullptr);
        if (run == 1) {
            HWND ask = test_program_visible_window(pi.dwProcessId, "#32770", "Vantrel");
            EXPECT_NE(ask, nullptr) << "no resume question";
            if (ask) {
                // A task dialog takes TDM_CLICK_BUTTON; the plain box takes the command.
                SendMessageA(ask, WM_USER + 102, IDYES, 0);
                if (IsWindow(ask)) PostMessageA(ask, WM_COMMAND, IDYES, 0);
            }
        }
        run_for_frames(dir + "Logs\\vantrel.log", 60);
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, TEST_HANG_MS) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        std::string log = read_file(dir + "Logs\\vantrel.log");
        EXPECT_GT(frames_played(log, 0), 30u) << "run " << run << "\n" << log;
        size_t missing = log.find("Controls profile 'nosuch' not found in the Profiles folder");
        EXPECT_NE(missing, std::string::npos) << log;
        EXPECT_LT(missing, log.find("Game loaded: sega-logo")) << log;
        EXPECT_NE(GetFileAttributesA(resume.c_str()), INVALID_FILE_ATTRIBUTES) << run;
        // Its thumbnail is the picture the game showed, as a 128 x 96 bitmap.
        std::string thumb = read_file(resume + ".bmp");
        EXPECT_EQ(thumb.size(), 36918u) << run;
        EXPECT_EQ(thumb.compare(0, 2, "BM"), 0) << run;
        // The marker goes once the resumed game has run its frames.
        EXPECT_EQ(GetFileAttributesA((resume + ".resuming").c_str()), INVALID_FILE_ATTRIBUTES) << run;
    }
}

// The lines of the frame CRC file that a run given VANTREL_TEST_FRAME_CRCS writes.
static std::vector<std::string> crc_lines(const std::string &path)
{
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Waits until the CRC file has n lines, or a hang's time passes.
static size_t run_for_crc_lines(const std::string &path, size_t n)
{
    size_t have = 0;
    test_wait_until([&] { return (have = crc_lines(path).size()) >= n; }, TEST_HANG_MS, 100);
    return have;
}

// A run that writes its frames' CRCs, and how many frames ran before its commands.
struct FrameCrcs {
    std::string file;         // the CRC file to write (empty: none)
    unsigned long after = 0;  // frames to run after the commands
    size_t before = 0;        // frames run before the commands (out)
};

// One run of the program in its folder: started with the arguments, a box titled
// "Vantrel" closed when close_box is set, at least `frames` frames run, the commands
// posted, then closed. With a CRC file the frames are counted there, and the commands
// come while the game is paused (command 200), so that the frame they follow is known.
// The log of the run.
static std::string run_once(const std::string &dir, const std::string &args, bool close_box, unsigned long frames,
                            const std::vector<int> &commands, FrameCrcs *crcs = nullptr)
{
    std::string exe = dir + VANTREL_EXE;
    std::string cmd = "\"" + exe + "\" " + args;
    std::string log_path = dir + "Logs\\vantrel.log";
    DeleteFileA(log_path.c_str());
    if (crcs) DeleteFileA(crcs->file.c_str());
    SetEnvironmentVariableA("VANTREL_TEST_FRAME_CRCS", crcs ? crcs->file.c_str() : nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi);
    SetEnvironmentVariableA("VANTREL_TEST_FRAME_CRCS", nullptr);
    if (!started) return "";
    if (close_box) {
        HWND box = test_program_visible_window(pi.dwProcessId, "#32770", "Vantrel");
        EXPECT_NE(box, nullptr) << "no box";
        if (box) PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    HWND hwnd = wait_main_window(pi);
    if (!hwnd) return "";
    if (crcs) {
        run_for_crc_lines(crcs->file, frames);
        SendMessageA(hwnd, WM_COMMAND, 200, 0);
        crcs->before = crc_lines(crcs->file).size();
    } else {
        run_for_frames(log_path, frames);
    }
    for (int id : commands) SendMessageA(hwnd, WM_COMMAND, (WPARAM)id, 0);
    if (crcs) {
        SendMessageA(hwnd, WM_COMMAND, 200, 0);
        run_for_crc_lines(crcs->file, crcs->before + crcs->after);
    }
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, TEST_HANG_MS) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return read_file(log_path);
}

static void write_bytes(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

static bool file_there(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Saves across runs: a same-named other game's states, resume point and battery save stay
// byte for byte; a settings file in UTF-16 or with CR-only line ends keeps its values, a
// cut one is kept as .bak; a stale temporary file goes; slot 3 saved from the menu comes
// back with -s 3, and the frames after it are those that followed the save; a resume
// marker left by a killed run keeps the resume point.
TEST(ProgramRun, SavesAndSettingsSurviveOtherGamesDamagedFilesAndKills)
{
    // A demo whose picture keeps changing, so that the frames after the state tell.
    std::string rom = std::string(VANTREL_TESTDATA) + "/md/fading-test.bin";
    std::string win_rom = "Z:" + rom;
    for (char &c : win_rom)
        if (c == '/') c = '\\';
    std::string dir = private_copy("session_saves");
    for (const char *sub : {"States", "States\\MegaDrive", "States\\MegaDrive\\fading-test", "Saves",
                            "Saves\\MegaDrive", "Saves\\MegaDrive\\fading-test"})
        CreateDirectoryA((dir + sub).c_str(), nullptr);
    // Another ROM's saves under the same name.
    std::string other = dir + "States\\MegaDrive\\fading-test\\fading-test";
    std::string other_srm = dir + "Saves\\MegaDrive\\fading-test\\fading-test.srm";
    const std::pair<std::string, std::string> theirs[] = {
        {other + ".vn3", "their slot 3"},        {other + ".vn3.crc", "DEADBEEF\n"},
        {other + ".vn10", "their resume point"}, {other + ".vn10.crc", "DEADBEEF\n"},
        {other_srm, std::string(65536, '\x5A')},
    };
    for (const auto &f : theirs) write_bytes(f.first, f.second);
    std::string stale = dir + "vantrel.ini.2147483644.tmp";
    write_bytes(stale, "");
    // Notepad's "Unicode": UTF-16 with its mark.
    std::string ini_text =
        std::string("[general]\r\nlog=1\r\nautosave=1\r\nresume_choice=1\r\n") + gdi_renderer + "scale=2\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : ini_text) utf16 += std::string(1, c) + '\0';
    write_bytes(dir + "vantrel.ini", utf16);

    // Run 1: slot 3 saved from the menu; the saves go under the game's own CRC32 name.
    FrameCrcs first;
    first.file = dir + "frames1.txt";
    first.after = 120;
    std::string log = run_once(dir, "-x \"" + win_rom + "\"", false, 60, {2553}, &first);
    EXPECT_FALSE(file_there(stale));
    size_t named = log.find("this game saves as fading-test [");
    ASSERT_NE(named, std::string::npos) << log;
    std::string name = log.substr(named + 19, 22);  // "fading-test [XXXXXXXX]"
    std::string own = dir + "States\\MegaDrive\\" + name + "\\" + name;
    EXPECT_TRUE(file_there(own + ".vn3")) << log;
    EXPECT_TRUE(file_there(own + ".vn10")) << log;
    for (const auto &f : theirs) EXPECT_EQ(read_file(f.first), f.second) << f.first;
    std::string ini = read_file(dir + "vantrel.ini");
    EXPECT_NE(ini.find("\r\nscale=2\r\n"), std::string::npos) << ini;

    // Run 2: a settings file with CR-only line ends, cut in its favourites; -s 3.
    std::string cut = std::string("[general]\rlog=1\rautosave=1\rresume_choice=1\r[video]\rrenderer=0\rscale=4\r") +
                      "[favorites]\rcount=2\rgame0=C:\\a.md\r";
    write_bytes(dir + "vantrel.ini", cut);
    FrameCrcs second;
    second.file = dir + "frames2.txt";
    log = run_once(dir, "-s 3 -x \"" + win_rom + "\"", true, 120, {}, &second);
    EXPECT_EQ(read_file(dir + "vantrel.ini.bak"), cut);
    EXPECT_NE(log.find("The settings file could not be read whole"), std::string::npos) << log;
    EXPECT_NE(log.find("State loaded: slot 3"), std::string::npos) << log;
    // The frames after the loaded state are the ones that followed the save.
    std::vector<std::string> was = crc_lines(first.file), now = crc_lines(second.file);
    ASSERT_GE(was.size(), first.before + 120) << first.before;
    ASSERT_GE(now.size(), 120u);
    std::vector<std::string> after_save(was.begin() + (long)first.before, was.begin() + (long)first.before + 120);
    std::vector<std::string> after_load(now.begin(), now.begin() + 120);
    EXPECT_EQ(after_load, after_save) << "saved after frame " << first.before;
    std::sort(after_save.begin(), after_save.end());
    EXPECT_GE(std::unique(after_save.begin(), after_save.end()) - after_save.begin(), 3) << "the picture changes";
    ini = read_file(dir + "vantrel.ini");
    EXPECT_NE(ini.find("\r\nscale=4\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\r\ngame0=C:\\a.md\r\n"), std::string::npos) << ini;

    // Run 3: the marker of a run killed right after resuming: the point is kept.
    std::string resume = read_file(own + ".vn10");
    ASSERT_FALSE(resume.empty());
    write_bytes(own + ".vn10.resuming", "1");
    log = run_once(dir, "-x \"" + win_rom + "\"", false, 30, {});
    EXPECT_NE(log.find("The resume point of this game was not loaded"), std::string::npos) << log;
    EXPECT_FALSE(file_there(own + ".vn10.resuming"));
    EXPECT_EQ(read_file(own + ".vn10"), resume);
    for (const auto &f : theirs) EXPECT_EQ(read_file(f.first), f.second) << f.first;
}

// A settings file in UTF-16 without its byte-order mark keeps its lists and is kept as
// .bak, and so is one the program wrote that ends before its lists; each start says so in
// a box.
TEST(ProgramRun, SettingsInUnmarkedUtf16OrCutBeforeTheirListsAreKeptAndTold)
{
    std::string rom = "Z:" + std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin";
    for (char &c : rom)
        if (c == '/') c = '\\';
    std::string dir = private_copy("session_settings_shapes");
    std::string ini_text = std::string("[general]\r\nlog=1\r\nautosave=0\r\n") + gdi_renderer +
                           "scale=2\r\n[folders]\r\ncount=1\r\ndir0=C:\\Games\r\n[favorites]\r\ncount=1\r\n"
                           "game0=C:\\Games\\a.md\r\n";
    std::string utf16;
    for (char c : ini_text) utf16 += std::string(1, c) + '\0';
    write_bytes(dir + "vantrel.ini", utf16);
    DeleteFileA((dir + "vantrel.ini.bak").c_str());
    std::string log = run_once(dir, "-x \"" + rom + "\"", true, 10, {});
    EXPECT_EQ(read_file(dir + "vantrel.ini.bak"), utf16);
    EXPECT_NE(log.find("Message box \"Vantrel\": The settings file is in UTF-16 without the mark"), std::string::npos)
        << log;
    std::string written = read_file(dir + "vantrel.ini");
    EXPECT_NE(written.find("\r\ndir0=C:\\Games\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\r\ngame0=C:\\Games\\a.md\r\n"), std::string::npos) << written;

    // The program's own file, ending before its game folders.
    size_t lists = written.find("[folders]");
    ASSERT_NE(lists, std::string::npos);
    std::string cut = written.substr(0, lists);
    write_bytes(dir + "vantrel.ini", cut);
    log = run_once(dir, "-x \"" + rom + "\"", true, 10, {});
    EXPECT_EQ(read_file(dir + "vantrel.ini.bak"), cut);
    EXPECT_NE(log.find("Message box \"Vantrel\": The settings file could not be read whole"), std::string::npos) << log;
}

// A resume point that cannot be written when the game closes (a folder stands where its
// file goes, as a full disk refuses the write) is told in a box after the window has gone.
TEST(ProgramRun, AResumePointThatCannotBeWrittenAtExitIsTold)
{
    std::string rom = "Z:" + std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin";
    for (char &c : rom)
        if (c == '/') c = '\\';
    std::string dir = private_copy("session_states_full");
    for (const char *sub : {"States", "States\\MegaDrive", "States\\MegaDrive\\sega-logo",
                            "States\\MegaDrive\\sega-logo\\sega-logo.vn10"})
        CreateDirectoryA((dir + sub).c_str(), nullptr);
    write_bytes(dir + "vantrel.ini",
                std::string("[general]\r\nlog=1\r\nautosave=1\r\nresume_choice=2\r\n") + gdi_renderer);
    std::string exe = dir + VANTREL_EXE;
    std::string cmd = "\"" + exe + "\" -x \"" + rom + "\"";
    std::string log_path = dir + "Logs\\vantrel.log";
    DeleteFileA(log_path.c_str());
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
    HWND hwnd = wait_main_window(pi);
    ASSERT_NE(hwnd, nullptr);
    run_for_frames(log_path, 30);
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    HWND box = test_program_visible_window(pi.dwProcessId, "#32770", "Vantrel");
    EXPECT_NE(box, nullptr) << "no box at the close";
    std::string log = read_file(log_path);
    if (box) PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(process_end(pi), 0u);
    EXPECT_NE(log.find("Message box \"Vantrel\": The resume point could not be written"), std::string::npos) << log;
    RemoveDirectoryA((dir + "States\\MegaDrive\\sega-logo\\sega-logo.vn10").c_str());
}

// Two files of one name, opened one after the other, each keep their own resume point: the
// second one's saves go by a name with its checksum, and the first one's resume point stays
// byte for byte. games: the two files; their console folder and stem.
static void same_named_games_keep_their_resume_points(const std::string &dir, const std::string (&games)[2],
                                                      const std::string &console, const std::string &stem)
{
    test_folder_remove(dir + "States");
    write_bytes(dir + "vantrel.ini",
                std::string("[general]\r\nlog=1\r\nautosave=1\r\nresume_choice=2\r\n") + gdi_renderer);
    std::string own = dir + "States\\" + console + "\\" + stem + "\\" + stem + ".vn10";
    std::string log = run_once(dir, "-x \"" + games[0] + "\"", false, 60, {});
    std::string first = read_file(own);
    ASSERT_FALSE(first.empty()) << log;
    EXPECT_FALSE(read_file(own + ".crc").empty());
    log = run_once(dir, "-x \"" + games[1] + "\"", false, 60, {});
    size_t named = log.find("this game saves as " + stem + " [");
    ASSERT_NE(named, std::string::npos) << log;
    std::string name = log.substr(named + 19, stem.size() + 11);
    EXPECT_FALSE(read_file(dir + "States\\" + console + "\\" + name + "\\" + name + ".vn10").empty()) << name;
    EXPECT_TRUE(read_file(own) == first) << "the first one's resume point";
    // The first one opens again on its own point.
    log = run_once(dir, "-x \"" + games[0] + "\"", false, 30, {});
    EXPECT_EQ(log.find("this game saves as"), std::string::npos) << log;
}

#ifdef VANTREL_MCD_BIOS
TEST(ProgramRun, TwoSameNamedDiscsKeepEachTheirResumePoint)
{
    std::string dir = private_copy("session_same_discs");
    CreateDirectoryA((dir + "BIOS").c_str(), nullptr);
    for (const char *region : {"U", "E", "J"}) {
        std::string name = std::string("bios_CD_") + region + ".bin";
        std::string from = std::string(VANTREL_MCD_BIOS) + "/" + name;
        write_bytes(dir + "BIOS\\" + name, read_file(from));
    }
    std::string games[2];
    for (int k = 0; k < 2; k++) {
        std::string folder = dir + (k ? "B" : "A");
        CreateDirectoryA(folder.c_str(), nullptr);
        std::vector<uint8_t> iso = mcd_disc_iso(64);
        if (k) iso[3 * 2048 + 100] ^= 0x5A;  // another disc: its data track differs
        write_bytes(folder + "\\game.iso", std::string(iso.begin(), iso.end()));
        games[k] = folder + "\\game.iso";
    }
    same_named_games_keep_their_resume_points(dir, games, "MegaCD", "game");
}
#endif

// Wide paths of the test: a UTF-8 text in UTF-16, and a file read or written through it.
static std::wstring wide(const std::string &utf8)
{
    std::wstring w(utf8.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &w[0], (int)w.size());
    w.resize(n > 0 ? n - 1 : 0);
    return w;
}
// With the long-path prefix, which the test's own calls need past MAX_PATH.
static std::wstring long_form(const std::string &utf8) { return L"\\\\?\\" + wide(utf8); }
static std::string read_wide(const std::string &utf8)
{
    std::string bytes;
    if (FILE *f = _wfopen(long_form(utf8).c_str(), L"rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}
static void write_wide(const std::string &utf8, const std::string &bytes)
{
    if (FILE *f = _wfopen(long_form(utf8).c_str(), L"wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// A run of the program on a game path in UTF-8, started through the wide calls. The log.
static std::string run_wide(const std::string &dir, const std::string &game, bool box_at_close, std::string *box_log)
{
    std::string exe = dir + VANTREL_EXE;
    std::wstring cmd = L"\"" + wide(exe) + L"\" -x \"" + wide(game) + L"\"";
    std::string log_path = dir + "Logs\\vantrel.log";
    DeleteFileA(log_path.c_str());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(wide(exe).c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, wide(dir).c_str(), &si, &pi))
        return "";
    HWND hwnd = wait_main_window(pi);
    if (!hwnd) return "";
    run_for_frames(log_path, 60);
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    if (box_at_close) {
        HWND box = test_program_visible_window(pi.dwProcessId, "#32770", "Vantrel");
        EXPECT_NE(box, nullptr) << "no box after the main window closed";
        *box_log = read_file(log_path);
        if (box) PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    EXPECT_EQ(process_end(pi), 0u);
    return read_file(log_path);
}

// A game named in Japanese (outside the ANSI code page) in a folder past MAX_PATH opens
// from the command line; its 10 MB battery save is kept whole as a backup before the
// game's own 64 KB are written; a battery save that cannot be written is told in a box
// after the main window has gone.
TEST(ProgramRun, AJapaneseNameOnALongPathOpensAndItsBatterySavesAreKeptOrTold)
{
    std::string dir = private_copy("session_wide");
    const std::string sega = "\xE3\x82\xBB\xE3\x82\xAC";  // the game's name, in katakana
    std::string folder = dir + "deep";
    CreateDirectoryW(long_form(folder).c_str(), nullptr);
    for (int i = 0; i < 5; i++) {
        folder += "\\" + std::string(60, (char)('a' + i));
        CreateDirectoryW(long_form(folder).c_str(), nullptr);
    }
    std::string game = folder + "\\" + sega + ".bin";
    ASSERT_GT(wide(game).size(), (size_t)MAX_PATH);
    write_wide(game, read_file(std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin"));
    ASSERT_EQ(read_wide(game).size(), 131072u);
    std::string saves = dir + "Saves\\MegaDrive\\" + sega;
    for (const std::string &sub : {dir + "Saves", dir + "Saves\\MegaDrive", saves})
        CreateDirectoryW(wide(sub).c_str(), nullptr);
    std::string srm = saves + "\\" + sega + ".srm";
    std::string big(10 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 7 + (i >> 16));
    write_wide(srm, big);
    write_bytes(dir + "vantrel.ini",
                std::string("[general]\r\nlog=1\r\nautosave=1\r\nresume_choice=2\r\n") + gdi_renderer);

    std::string log = run_wide(dir, game, false, nullptr);
    EXPECT_NE(log.find("Game loaded: " + sega + " (hardware 128"), std::string::npos) << log;
    EXPECT_EQ(read_wide(srm).size(), 65536u);
    EXPECT_TRUE(read_wide(srm + ".bak") == big) << "the 10 MB save is kept whole";
    EXPECT_NE(log.find("the old file is kept as " + srm + ".bak"), std::string::npos) << log;
    EXPECT_NE(GetFileAttributesW(wide(dir + "States\\MegaDrive\\" + sega + "\\" + sega + ".vn10").c_str()),
              INVALID_FILE_ATTRIBUTES);
    // The recent files keep the path in UTF-8.
    EXPECT_NE(read_file(dir + "vantrel.ini").find(sega + ".bin"), std::string::npos);

    // A folder where the save file belongs: the save fails, and the user is told.
    DeleteFileW(wide(srm).c_str());
    CreateDirectoryW(wide(srm).c_str(), nullptr);
    write_bytes(dir + "vantrel.ini", std::string("[general]\r\nlog=1\r\nautosave=0\r\n") + gdi_renderer);
    std::string box_log;
    run_wide(dir, game, true, &box_log);
    EXPECT_NE(box_log.find("Message box \"Vantrel\": The game's save data could not be written"), std::string::npos)
        << box_log;
    RemoveDirectoryW(wide(srm).c_str());
}

#ifdef X32_DRAW_CART
// The frames a second the running program logs, once a second, for its first 12 seconds.
static std::vector<int> fps_logged(const std::string &log)
{
    static const char line[] = "The first seconds, or after a controller change: ";
    std::vector<int> fps;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        int n = 0;
        if (std::sscanf(log.c_str() + at + sizeof line - 1, "%d fps", &n) == 1) fps.push_back(n);
    }
    return fps;
}

// The frames a second the program paces a game at: its last "Pacing:" line's figure, 0
// without one.
static double paced_fps(const std::string &log)
{
    size_t at = log.rfind("Pacing: ");
    if (at == std::string::npos) return 0;
    size_t end = log.find('\n', at);
    std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t colon = line.rfind(": ");
    double fps = 0;
    if (colon == std::string::npos || std::sscanf(line.c_str() + colon + 2, "%lf frames a second", &fps) != 1) return 0;
    return fps;
}

// A 32X cartridge in Vantrel.exe through the real 64-bit core library in its Plugins folder:
// the library starts the 32X and the window shows the cartridge's still picture. The game
// is paced at the 60 frames a second the library reports, not at the pace of a sound device
// opened at another rate than the library's sound: the program's choice, whatever frames
// this machine manages; and it never runs faster.
TEST(ProgramRun, A32xCartridgeShowsItsPictureThroughTheCoreLibrary)
{
    std::string cart = "Z:" + std::string(X32_DRAW_CART);
    for (char &c : cart)
        if (c == '/') c = '\\';
    std::string dir = private_copy("session_32x");
    std::string exe = dir + VANTREL_EXE;
    CreateDirectoryA((dir + "Plugins").c_str(), nullptr);
    ASSERT_TRUE(
        CopyFileA((own_folder() + KESTRUNE_DLL).c_str(), (dir + "Plugins\\kestrune_libretro-64.dll").c_str(), FALSE));
    DeleteFileA((dir + "Logs\\vantrel.log").c_str());
    DeleteFileA((dir + "States\\32X\\x32_draw\\x32_draw.vn10").c_str());
    {
        std::ofstream ini(dir + "vantrel.ini", std::ios::binary | std::ios::trunc);
        ini << "[general]\r\nlog=1\r\n" << gdi_renderer;
    }
    std::string cmd = "\"" + exe + "\" -x \"" + cart + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
    HWND hwnd = wait_main_window(pi);
    ASSERT_NE(hwnd, nullptr);
    // The pace chosen for the game, and the game running: its first frames-a-second figures.
    std::string log;
    size_t loaded = std::string::npos;
    EXPECT_TRUE(test_wait_until(
        [&] {
            log = read_file(dir + "Logs\\vantrel.log");
            loaded = log.find("32X game loaded in Kestrune (");
            return loaded != std::string::npos && log.find("Pacing: ", loaded) != std::string::npos &&
                   fps_logged(log).size() >= 3;
        },
        TEST_HANG_MS, 100))
        << log;
    int library_fps = 0;
    if (loaded != std::string::npos)
        std::sscanf(log.c_str() + loaded, "32X game loaded in Kestrune (%d fps", &library_fps);
    EXPECT_EQ(library_fps, 60) << log;
    double paced = paced_fps(log.substr(loaded == std::string::npos ? log.size() : loaded));
    RecordProperty("paced_fps_32x", std::to_string(paced));
    EXPECT_NEAR(paced, library_fps, 0.5) << log;
    EXPECT_LE(paced, 61.0);
    // The picture: the colours of the client area.
    RECT r;
    GetClientRect(hwnd, &r);
    HDC dc = GetDC(hwnd);
    std::vector<COLORREF> seen;
    for (int y = r.bottom / 8; y < r.bottom * 7 / 8; y += 7)
        for (int x = r.right / 8; x < r.right * 7 / 8; x += 7) {
            COLORREF c = GetPixel(dc, x, y);
            bool known = false;
            for (COLORREF s : seen) known |= s == c;
            if (!known && seen.size() < 64) seen.push_back(c);
        }
    ReleaseDC(hwnd, dc);
    // Tools > Debugger...: the CPU Debugger's processor choice shows the master SH-2; the New
    // Breakpoint dialog then offers only the processor, that one, and its pc as the address,
    // where the halted SH-2 loops: the breakpoint stops the game; closing the Debugger lets
    // it go on.
    PostMessageA(hwnd, WM_COMMAND, 2802, 0);
    HWND debugger = test_program_visible_window(pi.dwProcessId, "VTRLDebugger", nullptr);
    HWND cpu = debugger ? FindWindowExA(debugger, nullptr, "VTRLCpuDebugger", nullptr) : nullptr;
    EXPECT_NE(cpu, nullptr);
    if (cpu) {
        HWND choice = GetDlgItem(cpu, 112);
        EXPECT_EQ(3, (int)SendMessageA(choice, CB_GETCOUNT, 0, 0));
        SendMessageA(choice, CB_SETCURSEL, 1, 0);
        PostMessageA(cpu, WM_COMMAND, MAKEWPARAM(112, CBN_SELCHANGE), (LPARAM)choice);
        PostMessageA(GetDlgItem(cpu, 109), BM_CLICK, 0, 0);
        HWND dialog = test_program_visible_window(pi.dwProcessId, "VTRLBreakpointEdit", nullptr);
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            EXPECT_EQ(1, (int)SendMessageA(GetDlgItem(dialog, 206), CB_GETCURSEL, 0, 0));
            EXPECT_EQ(nullptr, GetDlgItem(dialog, 207));
            EXPECT_EQ(nullptr, GetDlgItem(dialog, 203));
            PostMessageA(GetDlgItem(dialog, 201), WM_KEYDOWN, VK_RETURN, 1);
        }
        char text[128] = "";
        const char stop[] = "CPU Debugger: Master SH-2: breakpoint at $";
        test_wait_until([&] {
            GetWindowTextA(cpu, text, sizeof text);
            return std::strncmp(text, stop, sizeof stop - 1) == 0;
        });
        EXPECT_EQ(0, std::strncmp(text, stop, sizeof stop - 1)) << text;
        EXPECT_EQ(1, (int)SendMessageA(choice, CB_GETCURSEL, 0, 0));
        EXPECT_FALSE(IsWindowEnabled(hwnd));
        SetWindowPos(debugger, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        Sleep(400);
        save_screenshot(own_folder() + "cpu_debugger_32x.bmp");
        PostMessageA(debugger, WM_CLOSE, 0, 0);
        test_wait_until([&] { return !IsWindow(debugger); });
        EXPECT_FALSE(IsWindow(debugger));
    }
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(process_end(pi), 0u);
    log = read_file(dir + "Logs\\vantrel.log");
    // Never faster than the pace: the mean of every figure from the first second on (a
    // frame that a slow moment delayed is caught up, so a single second may run more).
    std::vector<int> fps = fps_logged(log);
    ASSERT_FALSE(fps.empty());
    double mean = 0;
    for (int f : fps) mean += f / (double)fps.size();
    RecordProperty("fps_32x", std::to_string(mean));
    EXPECT_LE(mean, 61.0) << log;
    EXPECT_NE(log.find("32X library: " + dir + "Plugins\\kestrune_libretro-64.dll (complete)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("32X game loaded in Kestrune"), std::string::npos) << log;
    EXPECT_NE(log.find("32X: the 32X is on after"), std::string::npos) << log;
    EXPECT_NE(log.find("32X: closed"), std::string::npos) << log;
    EXPECT_GE(seen.size(), 4u) << "the still picture has several colours";
}
#endif

#ifdef X32_DRAW_CART
// Two 32X cartridges of one name, in the core library.
TEST(ProgramRun, TwoSameNamed32xGamesKeepEachTheirResumePoint)
{
    std::string dir = private_copy("session_same_32x");
    CreateDirectoryA((dir + "Plugins").c_str(), nullptr);
    ASSERT_TRUE(
        CopyFileA((own_folder() + KESTRUNE_DLL).c_str(), (dir + "Plugins\\kestrune_libretro-64.dll").c_str(), FALSE));
    std::string cart = read_file(X32_DRAW_CART);
    ASSERT_FALSE(cart.empty());
    std::string games[2];
    for (int k = 0; k < 2; k++) {
        std::string folder = dir + (k ? "B" : "A");
        CreateDirectoryA(folder.c_str(), nullptr);
        std::string image = cart;
        if (k) image[image.size() - 1] ^= 0x5A;  // another game: its checksum differs
        write_bytes(folder + "\\x32_draw.32x", image);
        games[k] = folder + "\\x32_draw.32x";
    }
    same_named_games_keep_their_resume_points(dir, games, "32X", "x32_draw");
}
#endif

// A second copy of the program given a state file hands it over (WM_COPYDATA): the first
// copy loads it into the running game, also under a name outside the ANSI code page.
static PROCESS_INFORMATION start_copy(const std::string &exe, const std::string &dir, std::string cmd)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi);
    return pi;
}
static void close_copy(HWND hwnd, PROCESS_INFORMATION &pi)
{
    if (hwnd) PostMessageA(hwnd, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, TEST_HANG_MS) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST(ProgramRun, ASecondCopyHandsOverAStateFile)
{
    std::string rom = "Z:" + std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin";
    for (char &c : rom)
        if (c == '/') c = '\\';
    std::string dir = private_copy("session_handover");
    std::string exe = dir + VANTREL_EXE;
    std::string resume = dir + "States\\MegaDrive\\sega-logo\\sega-logo.vn10";
    // A name outside the ANSI code page ("handed over" in Japanese).
    const std::string handed = "\xE6\xB8\xA1\xE3\x81\x99";
    std::string state = dir + handed + ".vn3";
    DeleteFileA(resume.c_str());
    for (const char *name : {"vantrel.log", "vantrel-crash.txt", "vantrel-crash.new"})
        DeleteFileA((dir + "Logs\\" + name).c_str());
    {
        std::ofstream ini(dir + "vantrel.ini", std::ios::binary | std::ios::trunc);
        ini << "[general]\r\nlog=1\r\nsingle_instance=1\r\nconfirm_exit=0\r\n" << gdi_renderer;
    }
    // A state of the game: the resume point the first run leaves.
    PROCESS_INFORMATION first = start_copy(exe, dir, "\"" + exe + "\" -x \"" + rom + "\"");
    ASSERT_NE(first.hProcess, nullptr);
    HWND hwnd = wait_main_window(first);
    ASSERT_NE(hwnd, nullptr);
    run_for_frames(dir + "Logs\\vantrel.log", 60);
    close_copy(hwnd, first);
    // A copy that faulted on its way out would ask about it at the next start, and hold
    // the game behind that box.
    EXPECT_EQ(read_file(dir + "Logs\\vantrel-crash.txt"), "") << "the first copy crashed at its exit";
    DeleteFileA((dir + "Logs\\vantrel-crash.txt").c_str());
    DeleteFileA((dir + "Logs\\vantrel-crash.new").c_str());
    ASSERT_TRUE(CopyFileW(wide(resume).c_str(), wide(state).c_str(), FALSE));
    DeleteFileA(resume.c_str());
    DeleteFileA((resume + ".bmp").c_str());
    DeleteFileA((dir + "Logs\\vantrel.log").c_str());

    // Without -x: a copy that ends when its window closes keeps no single-instance mark.
    PROCESS_INFORMATION running = start_copy(exe, dir, "\"" + exe + "\" \"" + rom + "\"");
    hwnd = wait_main_window(running);
    ASSERT_NE(hwnd, nullptr);
    run_for_frames(dir + "Logs\\vantrel.log", 30);
    std::wstring second_line = L"\"" + wide(exe) + L"\" \"" + wide(state) + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION second = {};
    ASSERT_TRUE(CreateProcessW(wide(exe).c_str(), &second_line[0], nullptr, nullptr, FALSE, 0, nullptr,
                               wide(dir).c_str(), &si, &second));
    EXPECT_EQ(WaitForSingleObject(second.hProcess, TEST_HANG_MS), WAIT_OBJECT_0)
        << "the second copy ends after the hand-over";
    CloseHandle(second.hThread);
    CloseHandle(second.hProcess);
    std::string log;
    test_wait_until(
        [&] {
            log = read_file(dir + "Logs\\vantrel.log");
            return log.find("State loaded from a file") != std::string::npos;
        },
        TEST_HANG_MS, 100);
    close_copy(hwnd, running);
    EXPECT_NE(log.find("State loaded from a file"), std::string::npos) << log;
    EXPECT_EQ(log.find("Game loaded: " + handed), std::string::npos) << "not opened as a game";
    DeleteFileW(wide(state).c_str());
}
