// The program itself with catalogues in its Languages folder: the Language menu, a
// language chosen by its menu command and the restart it asks for, the translated menu
// after the restart, the refused entry in the log, right-to-left windows, the 30-file limit.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_window.h"
#include "win32_folder.h"
#include "win32_program.h"
#include "win32_screenshot.h"

namespace {

// Binary mode keeps "\r\n" and the UTF-8 bytes as given, where text mode would write "\r\r\n". The
// stream closes on return, so a program started afterwards reads the whole text.
void write_file(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// The menu as the program wrote it through its test hook: depth, id, text per line.
struct MenuLine {
    // Depth 0 is the menu bar itself, and a separator has id 0.
    int depth, id;
    std::string text;
};

// %n stores how many characters were read before the text and is not counted in sscanf's result,
// hence the test for 2. "1 4002 Italiano" gives depth 1, id 4002 and used 7, so the text starts at
// "Italiano". A line without two numbers is dropped.
std::vector<MenuLine> read_menu(const std::string &path)
{
    std::vector<MenuLine> lines;
    std::istringstream in(test_read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        MenuLine m = {};
        int used = 0;
        if (std::sscanf(line.c_str(), "%d %d %n", &m.depth, &m.id, &used) >= 2) {
            m.text = line.substr((size_t)used);
            lines.push_back(m);
        }
    }
    return lines;
}

// The items of the submenu that holds id 4000.
std::vector<MenuLine> language_items(const std::vector<MenuLine> &menu)
{
    std::vector<MenuLine> items;
    for (size_t i = 0; i < menu.size(); i++) {
        if (menu[i].id != 4000) continue;
        // Walks back over the items of equal depth to the first one of the submenu.
        size_t start = i;
        while (start > 0 && menu[start - 1].depth == menu[i].depth) start--;
        // Goes forward until a shallower line ends the submenu. Deeper lines belong to nested
        // submenus and are passed over.
        for (size_t k = start; k < menu.size() && menu[k].depth >= menu[i].depth; k++)
            if (menu[k].depth == menu[i].depth) items.push_back(menu[k]);
        break;
    }
    return items;
}

// Only the file's existence is tested, so a file left from an earlier run of the program must be
// deleted before waiting for a new one.
bool wait_for_file(const std::string &path, DWORD ms = TEST_HANG_MS)
{
    for (DWORD t = 0; t < ms; t += 50) {
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            Sleep(100);  // let the writer finish
            return true;
        }
        Sleep(50);
    }
    return false;
}

// pid goes in, and box comes back with the window found, or stays null.
struct FindBox {
    DWORD pid;
    HWND box;
};

// #32770 is the Windows class of dialogs and message boxes. Returning FALSE ends the enumeration
// at the first visible one of the wanted process.
BOOL CALLBACK find_box(HWND w, LPARAM param)
{
    FindBox *f = (FindBox *)param;
    char cls[32];
    DWORD owner = 0;
    GetClassNameA(w, cls, sizeof cls);
    GetWindowThreadProcessId(w, &owner);
    if (owner == f->pid && std::string(cls) == "#32770" && IsWindowVisible(w)) {
        f->box = w;
        return FALSE;
    }
    return TRUE;
}

// Finds whichever dialog of the process is visible, so an earlier one must be gone before the next
// is awaited. Returns null when the time runs out.
HWND wait_for_box(DWORD pid)
{
    for (DWORD t = 0; t < TEST_HANG_MS; t += 50) {
        FindBox f = {pid, nullptr};
        EnumWindows(find_box, (LPARAM)&f);
        if (f.box) {
            Sleep(300);  // drawn
            return f.box;
        }
        Sleep(50);
    }
    return nullptr;
}

DWORD window_pid(HWND w)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid;
}

// A process that cannot be opened is taken as already gone. Otherwise the wait needs only the
// SYNCHRONIZE right, and false means the process was still running at the time limit.
bool wait_exit(DWORD pid)
{
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p) return true;
    bool gone = WaitForSingleObject(p, TEST_HANG_MS) == WAIT_OBJECT_0;
    CloseHandle(p);
    return gone;
}

// In a PO file the entry with the empty msgid holds the header. The header lines must come already
// quoted, as they continue the string of that msgstr.
std::string po(const std::string &header, const std::string &entries)
{
    return "msgid \"\"\nmsgstr \"\"\n" + header + "\n" + entries;
}

// Each test runs its own copy of the program in a new folder, so the settings, catalogues, log and
// menu file of one test do not reach another.
class LanguageProgram : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        dir = std::string(temp) + "vantrel-lang-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(GetTickCount());
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
        ASSERT_TRUE(CopyFileA((test_own_folder() + VANTREL_EXE).c_str(), (dir + "\\Vantrel.exe").c_str(), FALSE));
        ASSERT_TRUE(CreateDirectoryA((dir + "\\Languages").c_str(), nullptr));
        // A child process inherits the environment, so this must be set before start(). The
        // program that replaces it after a restart writes its menu to the same file.
        SetEnvironmentVariableA("VANTREL_TEST_MENU_FILE", (dir + "\\menu.txt").c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("VANTREL_TEST_MENU_FILE", nullptr);
        test_folder_remove(dir);
    }
    HWND start(void)
    {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        // The path is quoted because the temporary folder's name may contain spaces.
        std::string exe = dir + "\\Vantrel.exe", cmd = "\"" + exe + "\"";
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi))
            return nullptr;
        // Closing the handles does not end the process. From here on it is followed by its process
        // id and its window.
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return e2e_wait_main_window(pi.dwProcessId, TEST_HANG_MS);
    }
    void close(HWND main)
    {
        // The id is read first, because the window no longer exists once WM_CLOSE has been
        // handled.
        DWORD pid = window_pid(main);
        PostMessageA(main, WM_CLOSE, 0, 0);
        EXPECT_TRUE(wait_exit(pid));
    }
};

TEST_F(LanguageProgram, ChosenFromTheMenuAfterARestart)
{
    write_file(dir + "\\vantrel.ini", "[general]\r\nlog=1\r\n");
    // Two entries are usable. The fuzzy one must be ignored, and "Slot %d" must be refused because
    // its translation has %s in place of %d.
    write_file(dir + "\\Languages\\it.po", po("\"Language-Name: Italiano\\n\"\n\"Language: it\\n\"\n",
                                              "msgid \"&File\"\nmsgstr \"&Archivio \xc3\xa8\"\n"
                                              "msgid \"&Options\"\nmsgstr \"&Opzioni \xc3\xb9\"\n"
                                              "#, fuzzy\nmsgid \"&Help\"\nmsgstr \"&Aiuto\"\n"
                                              "msgid \"Slot %d\"\nmsgstr \"Posizione %s\"\n"));
    HWND main = start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(wait_for_file(dir + "\\menu.txt"));
    std::vector<MenuLine> items = language_items(read_menu(dir + "\\menu.txt"));
    // System, a separator, English, and the one catalogue. English has id 4001, so the first file
    // gets 4002.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, "System");
    EXPECT_EQ(items[1].id, 0);
    EXPECT_EQ(items[2].text, "English");
    EXPECT_EQ(items[3].id, 4002);
    EXPECT_EQ(items[3].text, "Italiano");

    // Removed so that the wait after the restart cannot be satisfied by the first program's menu.
    DeleteFileA((dir + "\\menu.txt").c_str());
    DWORD first = window_pid(main);
    // Posted, not sent: the command opens a question box, and SendMessage would not return until
    // that box was answered.
    PostMessageA(main, WM_COMMAND, 4002, 0);
    HWND box = wait_for_box(first);
    ASSERT_NE(box, nullptr);
    save_screenshot(test_own_folder() + "language_restart_question.bmp");
    PostMessageA(box, WM_COMMAND, IDYES, 0);
    EXPECT_TRUE(wait_exit(first));

    // The id of the new process is not known, so 0 is passed and the folder tells which program is
    // meant.
    HWND restarted = e2e_wait_main_window(0, TEST_HANG_MS, dir);
    ASSERT_NE(restarted, nullptr);
    EXPECT_NE(window_pid(restarted), first);
    ASSERT_TRUE(wait_for_file(dir + "\\menu.txt"));
    std::vector<MenuLine> menu = read_menu(dir + "\\menu.txt");
    std::vector<std::string> bar;
    for (const MenuLine &m : menu)
        if (m.depth == 0) bar.push_back(m.text);
    ASSERT_GE(bar.size(), 2u);
    EXPECT_EQ(bar[0], "&Archivio \xc3\xa8");
    EXPECT_NE(std::find(bar.begin(), bar.end(), "&Opzioni \xc3\xb9"), bar.end());
    EXPECT_NE(std::find(bar.begin(), bar.end(), "&Help"), bar.end());  // fuzzy: not used
    Sleep(300);
    save_screenshot(test_own_folder() + "language_menu_bar.bmp");
    close(restarted);

    // Both files are read after close() has waited for the process to end.
    std::string ini = test_read_file(dir + "\\vantrel.ini");
    EXPECT_NE(ini.find("language=it"), std::string::npos) << ini;
    std::string log = test_read_file(dir + "\\Logs\\vantrel.log");
    EXPECT_NE(log.find("Language file: translation not used, its % markers differ from the English: Slot %d"),
              std::string::npos)
        << log;
    // The count is 1: the fuzzy entry is not among the refused ones.
    EXPECT_NE(log.find("Language file: 1 translations not used (their % markers differ from the English; "
                       "tools/check_po.py shows which)"),
              std::string::npos);
}

TEST_F(LanguageProgram, RightToLeftWindowsAndThirtyFiles)
{
    write_file(dir + "\\vantrel.ini", "[general]\r\nlanguage=ar\r\n");
    write_file(dir + "\\Languages\\ar.po", po("\"Language-Name: Arabic\\n\"\n\"Language-Direction: RTL\\n\"\n",
                                              "msgid \"&File\"\nmsgstr \"\xd9\x85\xd9\x84\xd9\x81\"\n"));
    // With ar.po this makes 31 catalogues, one more than the menu takes.
    for (int i = 0; i < 30; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "\\Languages\\l%02d.po", i);
        write_file(dir + name, po("", ""));
    }
    HWND main = start();
    ASSERT_NE(main, nullptr);
    HWND status = FindWindowExA(main, nullptr, "msctls_statusbar32", nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(GetWindowLongA(status, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);

    ASSERT_TRUE(wait_for_file(dir + "\\menu.txt"));
    std::vector<MenuLine> items = language_items(read_menu(dir + "\\menu.txt"));
    // System, the separator and English, then 30 files with the ids 4002 to 4031.
    ASSERT_EQ(items.size(), 33u);
    EXPECT_EQ(items.back().id, 4031);

    // English differs from the running Arabic, so the program asks about a restart. The answer No
    // below keeps this process alive for close().
    PostMessageA(main, WM_COMMAND, 4001, 0);
    HWND box = wait_for_box(window_pid(main));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    save_screenshot(test_own_folder() + "language_rtl_message_box.bmp");
    PostMessageA(box, WM_COMMAND, IDNO, 0);
    Sleep(300);
    close(main);
}

// The tab strip's current tab of the Settings window.
int settings_tab(HWND settings)
{
    // The current tab's index is read from the strip's window data. A missing strip gives -1,
    // which equals none of the expected tabs.
    HWND strip = FindWindowExA(settings, nullptr, "VNSettingsTabs", nullptr);
    return strip ? (int)GetWindowLongPtrA(strip, GWLP_USERDATA) : -1;
}

TEST_F(LanguageProgram, SettingsWindowOpensAtItsTabsAndWidensForLongLabels)
{
    write_file(dir + "\\vantrel.ini", "[general]\r\nlog=1\r\nlanguage=de\r\n");
    const std::string long_label(160, 'W');
    write_file(dir + "\\Languages\\de.po",
               po("\"Language-Name: Deutsch\\n\"\n", "msgid \"Colorful Icons\"\nmsgstr \"" + long_label + "\"\n"));
    HWND main = start();
    ASSERT_NE(main, nullptr);
    // Command and tab belong together by position. Tab 0 comes last, so the picture and the width
    // checked after the loop are of that tab.
    const int commands[3] = {280, 281, 279}, tabs[3] = {1, 2, 0};
    int width = 0;
    for (int k = 0; k < 3; k++) {
        PostMessageA(main, WM_COMMAND, commands[k], 0);
        HWND settings = wait_for_box(window_pid(main));
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings_tab(settings), tabs[k]) << commands[k];
        RECT c;
        GetClientRect(settings, &c);
        // A client rectangle starts at 0, so right is the width. On a screen 1024 wide the check
        // after the loop expects 942, give or take 2.
        width = c.right;
        if (k == 2) save_screenshot(test_own_folder() + "settings_general_long_labels.bmp");
        PostMessageA(settings, WM_COMMAND, IDCANCEL, 0);
        // The next round's wait_for_box would find this window again if it were still open.
        test_wait_until([&] { return !IsWindow(settings); });
        EXPECT_FALSE(IsWindow(settings));
    }
    // The widest label asks for more than the screen: 92 % of it.
    EXPECT_NEAR(width, GetSystemMetrics(SM_CXSCREEN) * 92 / 100, 2);
    close(main);
    std::string log = test_read_file(dir + "\\Logs\\vantrel.log");
    EXPECT_NE(log.find("Settings: window made in "), std::string::npos) << log;
}

}  // namespace
