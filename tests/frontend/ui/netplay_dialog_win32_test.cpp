// The Netplay dialog under Wine over a fake netplay: the port edits and delay list on
// opening, a refused Host showing its reason and storing nothing, Find Hosts with none and
// with hosts, and a join that connects through the 100 ms poll.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "frontend/ui/netplay_dialog_win32.h"

namespace netplay_dialog_win32_test {

// Holds the settings the dialog reads and writes, the scripted answers and the call counts. It is
// global because the host table points at its fields and its lambdas capture nothing.
struct Fake {
    int32_t port = 55455, delay = 2, upnp = 0;
    char address[64] = "";
    bool host_ok = false;
    int saves = 0, hosted_delay = 0, polls = 0, poll_answer = 0, cancels = 0;
    std::vector<NetplayDialogFound> hosts;
    std::string notice;
} fake;

// Must run before the dialog opens, and before a test sets its own hosts or answers, since it
// starts by resetting the fake.
void install()
{
    fake = Fake();
    netplay_dialog_host = {
        [] { return "192.168.0.4"; },
        [](NetplayDialogFound *out, int capacity) {
            int n = 0;
            for (const NetplayDialogFound &h : fake.hosts)
                if (n < capacity) out[n++] = h;
            return n;
        },
        [](int, const char *, int delay, char *reason, int size) {
            // Stored before the refusal, so a test can see which delay the dialog chose even when
            // hosting fails.
            fake.hosted_delay = delay;
            if (!fake.host_ok) std::snprintf(reason, (size_t)size, "%s", "Load a game first.");
            return fake.host_ok;
        },
        [](const char *, int, const char *, char *, int) { return true; },
        [](char *reason, int size) {
            fake.polls++;
            if (fake.poll_answer < 0) std::snprintf(reason, (size_t)size, "%s", "Wrong session code.");
            // The first poll after install answers 0, so the connecting state can be seen before
            // poll_answer takes effect on the second. polls runs on across joins: a second join in
            // the same test gets poll_answer at once.
            return fake.polls < 2 ? 0 : fake.poll_answer;
        },
        [] { fake.cancels++; },
        [](int) {},
        &fake.port,
        &fake.delay,
        &fake.upnp,
        fake.address,
        [] { fake.saves++; },
        [](const char *format, const char *a, int port) {
            char text[200];
            std::snprintf(text, sizeof text, format, a, port);
            fake.notice = text;
        },
    };
}

// Returns an empty text when the control has none.
std::string text_of(HWND dialog, int id)
{
    char text[400] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

INT_PTR run(std::function<void(HWND)> steps)
{
    return dialog_driver::run("Netplay", open_netplay_dialog, std::move(steps));
}

// SendMessageA waits for the dialog's handler, so the status and the button states can be read
// right after it.
void click(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

TEST(NetplayDialogWindow, OpensWithTheDefaultPortAndARefusedHostStoresNothing)
{
    install();
    std::vector<std::string> seen;
    int delays = 0, selected = -1;
    INT_PTR result = run([&](HWND d) {
        seen = {text_of(d, NETPLAY_HOST_PORT), text_of(d, NETPLAY_JOIN_PORT), text_of(d, NETPLAY_ADDRESS_LINE),
                text_of(d, NETPLAY_STATUS)};
        // Read while the dialog is open, as the control is gone afterwards. Index 1 of the four
        // entries is the stored delay of 2 frames.
        delays = (int)SendDlgItemMessageA(d, NETPLAY_DELAY, CB_GETCOUNT, 0, 0);
        selected = (int)SendDlgItemMessageA(d, NETPLAY_DELAY, CB_GETCURSEL, 0, 0);
        // An index of -1 clears the combo box, so Host is pressed with nothing selected and the
        // fallback delay is used.
        SendDlgItemMessageA(d, NETPLAY_DELAY, CB_SETCURSEL, (WPARAM)-1, 0);
        // Differs from the stored 55455, so the port check at the end would notice a refused Host
        // that saved the edited value.
        SetDlgItemTextA(d, NETPLAY_HOST_PORT, "50000");
        click(d, NETPLAY_HOST_BUTTON);
        seen.push_back(text_of(d, NETPLAY_STATUS));
        click(d, NETPLAY_FIND);
        seen.push_back(text_of(d, NETPLAY_STATUS));
        // Closes the window as its title bar would; the dialog must then return IDCANCEL.
        SendMessageA(d, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "55455", "55455", "Your address on this network: 192.168.0.4",
                        "Both players must open the same game and use the same Vantrel.exe.", "Load a game first.",
                        "No hosts found. Type the host's address below, or ask them to Host first."}));
    EXPECT_EQ(delays, 4);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(fake.hosted_delay, 2);  // no selection hosts with 2
    EXPECT_EQ(fake.port, 55455);
    EXPECT_EQ(fake.saves, 0);
}

TEST(NetplayDialogWindow, FoundHostsFillTheJoinFieldsAndAJoinEndsTheDialog)
{
    install();
    // Zeroed first, so the copied strings are terminated and a, whose game is not set, shows as
    // "no game".
    NetplayDialogFound a = {}, b = {};
    std::strcpy(a.address, "192.168.0.9");
    a.port = 55460;
    std::strcpy(a.computer, "DESK");
    a.code_required = 1;
    std::strcpy(b.address, "192.168.0.10");
    b.port = 55461;
    std::strcpy(b.computer, "LAPTOP");
    std::strcpy(b.game, "Sonic");
    fake.hosts = {a, b};
    fake.poll_answer = 1;
    std::vector<std::string> seen;
    BOOL join_enabled = TRUE;
    INT_PTR result = run([&](HWND d) {
        click(d, NETPLAY_FIND);
        HWND list = GetDlgItem(d, NETPLAY_HOST_LIST);
        // The list cell is wide text while the other values are narrow, so the comparison is
        // reduced to "row" or nothing to fit the same vector. The address and port read next
        // belong to the first host: Find fills them without a click on the list.
        seen = {dialog_driver::list_cell(list, 0, 0) == L"DESK  -  no game  (192.168.0.9)  [code needed]" ? "row" : "",
                text_of(d, NETPLAY_JOIN_ADDRESS), text_of(d, NETPLAY_JOIN_PORT), text_of(d, NETPLAY_STATUS)};
        // Selecting the second row in code notifies the dialog just as a click would, and the join
        // fields change to that host before the next line reads them.
        ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
        seen.push_back(text_of(d, NETPLAY_JOIN_ADDRESS) + ":" + text_of(d, NETPLAY_JOIN_PORT));
        // The last button the steps press. They send no close, so the dialog has to end itself:
        // one poll answers 0, a later one 1, and it returns IDOK.
        click(d, NETPLAY_JOIN_BUTTON);
        seen.push_back(text_of(d, NETPLAY_STATUS));
        // Checked before the steps return, because the poll may close the dialog soon after.
        join_enabled = IsWindowEnabled(GetDlgItem(d, NETPLAY_JOIN_BUTTON));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"row", "192.168.0.9", "55460",
                                              "Found a host. Enter its session code, then Join.", "192.168.0.10:55461",
                                              "Connecting... (Cancel stops it)"}));
    EXPECT_FALSE(join_enabled);
    EXPECT_GE(fake.polls, 2);
    // The address of the selected second host, stored once the join connected.
    EXPECT_STREQ(fake.address, "192.168.0.10");
    EXPECT_EQ(fake.saves, 1);
}

// One dialog goes through two joins: the first is refused by a poll, the second is still open when
// the window closes.
TEST(NetplayDialogWindow, AFailedJoinKeepsTheAddressAndCloseCancelsAJoin)
{
    install();
    std::strcpy(fake.address, "saved.example");
    fake.poll_answer = -1;
    std::string status;
    BOOL enabled = FALSE;
    INT_PTR result = run([&](HWND d) {
        SetDlgItemTextA(d, NETPLAY_JOIN_ADDRESS, "other.example");
        click(d, NETPLAY_JOIN_BUTTON);
        // While the steps run, the dialog's own loop takes no messages, so the poll's messages are
        // dispatched here. Two polls at 100 ms need about 200 ms; 100 turns of 20 ms allow about
        // two seconds, after which the checks below fail instead of the test hanging.
        for (int i = 0; i < 100 && fake.polls < 2; i++) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            Sleep(20);
        }
        // The second poll has answered -1 by now, so the reason is in the status and Join can be
        // pressed again.
        status = text_of(d, NETPLAY_STATUS);
        enabled = IsWindowEnabled(GetDlgItem(d, NETPLAY_JOIN_BUTTON));
        // Needed before the second join: polls is already 2, so its next poll returns poll_answer
        // directly, and -1 would end the join before the close.
        fake.poll_answer = 0;
        click(d, NETPLAY_JOIN_BUTTON);  // a second try, still connecting when closed
        SendMessageA(d, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(status, "Wrong session code.");
    EXPECT_TRUE(enabled);
    EXPECT_STREQ(fake.address, "saved.example");
    EXPECT_EQ(fake.saves, 0);
    // One cancel, from the close. The join that failed by itself did not call it.
    EXPECT_EQ(fake.cancels, 1);
}

}  // namespace netplay_dialog_win32_test
