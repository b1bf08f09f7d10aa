// End to end: two copies of the program in two folders of one prefix play one session
// through their Netplay windows, the host with a session code, the guest joining it over
// loopback. Both start the game alike ("Netplay start:" lines equal), a key held on the
// guest (its Player 1 keys play Player 2) shows in the host's picture, both stay in step,
// neither logs the code, and closing the guest tells the host the other player left.
#include "win32_folder.h"
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_window.h"

namespace {

const char code[] = "velvet-harbour-7731";

template <class F> bool wait_for(F done, int ms)
{
    for (int t = 0; t < ms; t += 50) {
        if (done()) return true;
        Sleep(50);
    }
    return done();
}

std::string item_text(HWND dialog, int id)
{
    char text[400] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

struct Copy {
    std::string dir;
    PROCESS_INFORMATION pi = {};
    HWND main = nullptr;

    bool start(const char *tag)
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        char folder[80];
        std::snprintf(folder, sizeof folder, "vantrel-netplay-%s-%lu-%lu", tag, GetCurrentProcessId(), GetTickCount());
        dir = std::string(temp) + folder;
        if (!CreateDirectoryA(dir.c_str(), nullptr)) return false;
        std::string exe = dir + "\\Vantrel.exe", rom = dir + "\\both_pads.bin";
        if (!CopyFileA((test_own_folder() + VANTREL_EXE).c_str(), exe.c_str(), FALSE)) return false;
        if (!CopyFileA(e2e_windows_path(BOTH_PADS_ROM).c_str(), rom.c_str(), FALSE)) return false;
        {
            std::ofstream ini(dir + "\\vantrel.ini", std::ios::binary);
            ini << "[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\npause_on_focus_loss=0\r\n"
                   "[video]\r\nrenderer=0\r\n[player1]\r\ndevice=-1\r\n";
        }
        std::string cmd = "\"" + exe + "\" \"" + rom + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi))
            return false;
        main = e2e_wait_main_window(pi.dwProcessId, 30000);
        return main && wait_for(
                           [&] {
                               char t[256] = "";
                               GetWindowTextA(main, t, sizeof t);
                               return t[0] && std::string(t) != "Vantrel";
                           },
                           20000);
    }
    HWND open_netplay(void)
    {
        PostMessageA(main, WM_COMMAND, 185, 0);
        HWND dialog = nullptr;
        wait_for(
            [&] {
                dialog = nullptr;
                while ((dialog = FindWindowExA(nullptr, dialog, "#32770", "Netplay")) != nullptr) {
                    DWORD owner = 0;
                    GetWindowThreadProcessId(dialog, &owner);
                    if (owner == pi.dwProcessId) break;
                }
                return dialog && !item_text(dialog, 1211).empty() && IsWindowVisible(dialog);
            },
            10000);
        return dialog;
    }
    std::string log(void) { return test_read_file(dir + "\\Logs\\vantrel.log"); }
    bool close(void)
    {
        if (!pi.hProcess) return false;
        PostMessageA(main, WM_CLOSE, 0, 0);
        bool ended = WaitForSingleObject(pi.hProcess, 15000) == WAIT_OBJECT_0;
        if (!ended) TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        pi = PROCESS_INFORMATION{};
        return ended;
    }
    ~Copy()
    {
        if (pi.hProcess) close();
        test_folder_remove(dir);
    }
};

// The blue of the middle of the picture: the program shows pad B's up, down and left there.
int picture_blue(HWND hwnd)
{
    RECT a = e2e_picture_area(hwnd);
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, (a.left + a.right) / 2, (a.top + a.bottom) / 2);
    ReleaseDC(nullptr, screen);
    return GetBValue(c);
}

void send_key(WORD vk, bool up)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = (WORD)MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    in.ki.dwFlags = KEYEVENTF_EXTENDEDKEY | (up ? KEYEVENTF_KEYUP : 0);
    SendInput(1, &in, sizeof in);
}

// The "Netplay start:" lines of a log without their time stamps.
std::vector<std::string> start_lines(const std::string &log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("Netplay start:");
        if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
}

TEST(NetplayTwoPrograms, AHostAndAGuestPlayInStepThroughTheirWindows)
{
    Copy host, guest;
    ASSERT_TRUE(host.start("host"));
    ASSERT_TRUE(guest.start("guest"));
    char port[16];
    std::snprintf(port, sizeof port, "%lu", 30000 + GetCurrentProcessId() % 20000);

    HWND h = host.open_netplay();
    ASSERT_NE(h, nullptr);
    SetDlgItemTextA(h, 1200, port);
    SetDlgItemTextA(h, 1202, code);
    PostMessageA(h, WM_COMMAND, 1203, 0);
    ASSERT_TRUE(wait_for([&] { return !IsWindow(h); }, 10000));

    HWND g = guest.open_netplay();
    ASSERT_NE(g, nullptr);
    SetDlgItemTextA(g, 1207, "127.0.0.1");
    SetDlgItemTextA(g, 1208, port);
    SetDlgItemTextA(g, 1209, code);
    PostMessageA(g, WM_COMMAND, 1210, 0);
    ASSERT_TRUE(wait_for([&] { return !IsWindow(g); }, 20000)) << item_text(g, 1211);

    ASSERT_TRUE(wait_for([&] { return !start_lines(host.log()).empty() && !start_lines(guest.log()).empty(); }, 20000))
        << host.log();
    // The guest's window below the host's, so the host's picture stays in view.
    SetWindowPos(guest.main, nullptr, 0, 600, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetForegroundWindow(guest.main);
    Sleep(300);
    int idle = picture_blue(host.main), held = 0;
    send_key(VK_UP, false);
    EXPECT_TRUE(wait_for([&] { return (held = picture_blue(host.main)) > idle + 20; }, 5000)) << idle << " " << held;
    send_key(VK_UP, true);
    EXPECT_TRUE(wait_for([&] { return picture_blue(host.main) <= idle + 5; }, 5000));
    Sleep(6000);
    std::string host_log = host.log(), guest_log = guest.log();
    EXPECT_EQ(host_log.find("went out of sync"), std::string::npos) << host_log;
    EXPECT_EQ(guest_log.find("went out of sync"), std::string::npos) << guest_log;
    EXPECT_EQ(start_lines(host_log), start_lines(guest_log));
    EXPECT_EQ(host_log.find(code), std::string::npos);
    EXPECT_EQ(guest_log.find(code), std::string::npos);

    EXPECT_TRUE(guest.close());
    EXPECT_TRUE(wait_for([&] { return host.log().find("The other player disconnected.") != std::string::npos; }, 15000))
        << host.log();
}

}  // namespace
