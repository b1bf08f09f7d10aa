// End to end: two copies of the program in two folders of one prefix play one session
// through their Netplay windows, the host with a session code, the guest joining it over
// loopback, directly or through a small relay. Both start the game alike ("Netplay start:"
// lines equal), a key held on the guest (its Player 1 keys play Player 2) shows in the
// host's picture, both stay in step, one drop by the relay is lost and got back on both
// sides, neither logs the code, and closing the guest tells the host the other player left.
#include "win32_folder.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_window.h"
#include "win32_program.h"

namespace {

const char code[] = "velvet-harbour-7731";

// Waits for an event; the bound is one only a hang exceeds.
template <class F> bool wait_for(F done, DWORD ms = TEST_HANG_MS) { return test_wait_until(done, ms); }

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
        main = e2e_wait_main_window(pi.dwProcessId, TEST_HANG_MS);
        return main && wait_for([&] {
                   char t[256] = "";
                   GetWindowTextA(main, t, sizeof t);
                   return t[0] && std::string(t) != "Vantrel";
               });
    }
    HWND open_netplay(void)
    {
        PostMessageA(main, WM_COMMAND, 185, 0);
        HWND dialog = nullptr;
        wait_for([&] {
            dialog = nullptr;
            while ((dialog = FindWindowExA(nullptr, dialog, "#32770", "Netplay")) != nullptr) {
                DWORD owner = 0;
                GetWindowThreadProcessId(dialog, &owner);
                if (owner == pi.dwProcessId) break;
            }
            return dialog && !item_text(dialog, 1211).empty() && IsWindowVisible(dialog);
        });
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

// A relay on loopback: every stream it takes is carried to the host's port; drop() cuts
// the one running.
struct Relay {
    SOCKET listener = INVALID_SOCKET;
    int port = 0, target = 0;
    volatile LONG stop = 0, cut = 0;
    HANDLE thread = nullptr;

    bool start(int target_port)
    {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
        target = target_port;
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, (sockaddr *)&a, sizeof a) != 0 || listen(listener, 2) != 0) return false;
        int len = sizeof a;
        getsockname(listener, (sockaddr *)&a, &len);
        port = ntohs(a.sin_port);
        thread = CreateThread(nullptr, 0, run, this, 0, nullptr);
        return thread != nullptr;
    }
    static bool readable(SOCKET s, int ms)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval t = {0, ms * 1000};
        return select(0, &set, nullptr, nullptr, &t) > 0;
    }
    static DWORD WINAPI run(void *p)
    {
        Relay *r = (Relay *)p;
        while (!r->stop) {
            if (!readable(r->listener, 100)) continue;
            SOCKET in = accept(r->listener, nullptr, nullptr), out = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons((u_short)r->target);
            if (in != INVALID_SOCKET && connect(out, (sockaddr *)&a, sizeof a) == 0) {
                char buffer[4096];
                bool open = true;
                while (open && !r->stop && !InterlockedExchange(&r->cut, 0)) {
                    fd_set set;
                    FD_ZERO(&set);
                    FD_SET(in, &set);
                    FD_SET(out, &set);
                    timeval t = {0, 50000};
                    if (select(0, &set, nullptr, nullptr, &t) <= 0) continue;
                    for (SOCKET from : {in, out}) {
                        if (!open || !FD_ISSET(from, &set)) continue;
                        int n = recv(from, buffer, sizeof buffer, 0);
                        if (n <= 0 || send(from == in ? out : in, buffer, n, 0) != n) open = false;
                    }
                }
            }
            closesocket(in);
            closesocket(out);
        }
        return 0;
    }
    void drop(void) { InterlockedExchange(&cut, 1); }
    ~Relay()
    {
        stop = 1;
        if (thread) WaitForSingleObject(thread, 5000), CloseHandle(thread);
        if (listener != INVALID_SOCKET) closesocket(listener);
        WSACleanup();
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

// A session of the two copies, the guest joining directly or through the relay, which
// then drops the stream once.
void play(bool through_relay)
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
    ASSERT_TRUE(wait_for([&] { return !IsWindow(h); }));

    Relay relay;
    char guest_port[16];
    std::snprintf(guest_port, sizeof guest_port, "%s", port);
    if (through_relay) {
        ASSERT_TRUE(relay.start(std::atoi(port)));
        std::snprintf(guest_port, sizeof guest_port, "%d", relay.port);
    }
    HWND g = guest.open_netplay();
    ASSERT_NE(g, nullptr);
    SetDlgItemTextA(g, 1207, "127.0.0.1");
    SetDlgItemTextA(g, 1208, guest_port);
    SetDlgItemTextA(g, 1209, code);
    PostMessageA(g, WM_COMMAND, 1210, 0);
    ASSERT_TRUE(wait_for([&] { return !IsWindow(g); })) << item_text(g, 1211);

    ASSERT_TRUE(wait_for([&] { return !start_lines(host.log()).empty() && !start_lines(guest.log()).empty(); }))
        << host.log();
    // The guest's window below the host's, so the host's picture stays in view.
    SetWindowPos(guest.main, nullptr, 0, 600, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetForegroundWindow(guest.main);
    Sleep(300);
    int idle = picture_blue(host.main), held = 0;
    send_key(VK_UP, false);
    EXPECT_TRUE(wait_for([&] { return (held = picture_blue(host.main)) > idle + 20; })) << idle << " " << held;
    send_key(VK_UP, true);
    EXPECT_TRUE(wait_for([&] { return picture_blue(host.main) <= idle + 5; }));

    if (through_relay) relay.drop();
    for (Copy *c : {&host, &guest}) {
        if (!through_relay) break;
        EXPECT_TRUE(wait_for([&] {
            std::string l = c->log();
            size_t lost = l.find("The connection was lost. Trying to get it back...");
            return lost != std::string::npos &&
                   l.find("The connection is back. Carrying on.", lost) != std::string::npos;
        })) << c->log();
    }
    Sleep(4000);
    std::string host_log = host.log(), guest_log = guest.log();
    EXPECT_EQ(host_log.find("went out of sync"), std::string::npos) << host_log;
    EXPECT_EQ(guest_log.find("went out of sync"), std::string::npos) << guest_log;
    EXPECT_EQ(start_lines(host_log), start_lines(guest_log));
    EXPECT_EQ(host_log.find(code), std::string::npos);
    EXPECT_EQ(guest_log.find(code), std::string::npos);

    EXPECT_TRUE(guest.close());
    EXPECT_TRUE(wait_for([&] { return host.log().find("The other player disconnected.") != std::string::npos; }))
        << host.log();
}

TEST(NetplayTwoPrograms, AHostAndAGuestPlayInStepThroughTheirWindows) { play(false); }
TEST(NetplayTwoPrograms, ADroppedStreamIsGotBackOnBothSides) { play(true); }

}  // namespace
