// The Hotkeys and Gamepad Hotkeys windows under a real window manager: each window is
// driven from a thread timer, one step per tick, while its modal loop runs; keys come
// through SendInput and the capture hook, pads from the scripted input host.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hotkey_windows_win32.h"
#include "input_test_host.h"
#include "pad_hotkeys.h"
#include "frontend/ui/theme_menus_win32.h"

namespace {

using Step = std::function<void(HWND)>;
// TIMERPROC carries no user pointer, so drive finds the script, its position and the window in
// these globals. One window can be driven at a time.
std::vector<Step> steps;
// Index of the step the next tick runs. drive raises it before calling a step, so a step that
// lowers it by one is called again on the following tick.
size_t next_step;
HWND window;
std::vector<std::string> asked;  // caption + ": " + text of each question
int answer;
int saves;

// EnumThreadWindows calls this for the thread's windows until it returns FALSE, so the first
// visible dialog is taken. "#32770" is the class Windows gives to dialog boxes.
BOOL CALLBACK find_dialog(HWND w, LPARAM)
{
    char name[16];
    if (IsWindowVisible(w) && GetClassNameA(w, name, sizeof name) && !std::strcmp(name, "#32770")) {
        window = w;
        return FALSE;
    }
    return TRUE;
}

// Runs inside the modal loop of the window under test, which dispatches the thread timer. The
// steps are therefore on the window's own thread, where SendMessage calls the dialog procedure
// directly and returns when it is done.
void CALLBACK drive(HWND, UINT, UINT_PTR, DWORD)
{
    if (!window || !IsWindow(window)) {
        window = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), find_dialog, 0);
        if (!window) return;
        // SendInput names no target window: keys go to whatever has the focus, so the dialog must
        // be in front before a step sends any.
        SetForegroundWindow(window);
        return;  // the first step runs on the next tick
    }
    // With three steps the ticks run 0, 1 and 2. A window still open on the tick after that gets
    // the result -1, which matches neither IDOK nor IDCANCEL.
    if (next_step < steps.size()) steps[next_step++](window);
    else EndDialog(window, -1);  // a test that left its window open ends it
}

// Blocks until the window shown by open has closed. open must run its modal loop on this thread,
// since the timer and the window search belong to it. A window that closes early leaves next_step
// short of steps.size() and fails the check.
INT_PTR run_window(const std::function<INT_PTR()> &open, std::vector<Step> script)
{
    steps = std::move(script);
    next_step = 0;
    window = nullptr;
    // With a null window SetTimer ignores the id passed in and returns a new one, which KillTimer
    // needs. A tick comes about every 60 ms.
    UINT_PTR timer = SetTimer(nullptr, 0, 60, drive);
    INT_PTR result = open();
    KillTimer(nullptr, timer);
    EXPECT_EQ(next_step, steps.size()) << "steps left undone";
    return result;
}

std::string cell(HWND dialog, int list, int row, int column)
{
    char text[128] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendDlgItemMessageA(dialog, list, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
    return text;
}

std::string item_text(HWND dialog, int id)
{
    char text[512] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

void select_row(HWND dialog, int list, int row)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendDlgItemMessageA(dialog, list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
}

// Hands the dialog the notification a list view sends for a double click, so mouse position and
// scrolling do not matter. The row is selected first, as a real click would do. The dialog has
// handled it on return, so the cell can be checked at once.
void double_click(HWND dialog, int list, int row)
{
    select_row(dialog, list, row);
    NMITEMACTIVATE n = {};
    n.hdr.hwndFrom = GetDlgItem(dialog, list);
    n.hdr.idFrom = (UINT_PTR)list;
    n.hdr.code = NM_DBLCLK;
    n.iItem = row;
    SendMessageA(dialog, WM_NOTIFY, (WPARAM)list, (LPARAM)&n);
}

// Synchronous, so lists and status text can be checked on the next line. Context menu commands go
// the same way, because BN_CLICKED is 0, like the notification code of a menu choice.
void command(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// One SendInput call inserts the whole sequence with no other input in between. Results are
// checked in a later step, after the modal loop has had time to handle the keys.
void send_keys(std::initializer_list<std::pair<WORD, bool>> keys)
{
    std::vector<INPUT> in;
    for (auto [vk, down] : keys) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        i.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        in.push_back(i);
    }
    SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
}

// Takes the place of a message box, which would open a modal loop of its own and wait for a click.
int record_question(HWND, const char *text, const char *caption, UINT)
{
    asked.push_back(std::string(caption) + ": " + text);
    return answer;
}

constexpr int LIST = 1500, STATUS = 1504, DISABLE = 1505, RESTORE_DEFAULTS = 1503;
constexpr int F1 = 112, F2 = 113, F3 = 114;

class HotkeysWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_reset();
        hotkey_settings = HotkeySettings{};
        hotkey_set_defaults(hotkey_settings.keys);
        for (int row = 0; row < PAD_HOTKEY_COUNT; row++)
            hotkey_settings.pad_buttons[row] = pad_hotkey_default_button(row);
        asked.clear();
        answer = IDCANCEL;
        saves = 0;
        hotkey_window_host.ask = record_question;
        hotkey_window_host.saved = [] { saves++; };
    }
    // A default host drops the callbacks set above, so later tests in the same process do not
    // write into asked or saves.
    void TearDown() override { hotkey_window_host = HotkeyWindowHost{}; }
    INT_PTR run(std::vector<Step> script)
    {
        return run_window([] { return hotkey_open_dialog(nullptr); }, script);
    }
};

TEST_F(HotkeysWindow, CaptureTakesAKeyFromSendInputAndOkSaves)
{
    INT_PTR result = run({
        [](HWND d) {
            EXPECT_EQ(cell(d, LIST, 6, 0), "Stop");
            EXPECT_EQ(cell(d, LIST, 6, 1), "F3");
            double_click(d, LIST, 6);
            EXPECT_EQ(cell(d, LIST, 6, 1), "Press a key ...");
            // Ctrl goes down before S and comes up after it, so it is held when S arrives and the
            // stored value is HOTKEY_CTRL | 'S'.
            send_keys({{VK_CONTROL, true}, {'S', true}, {'S', false}, {VK_CONTROL, false}});
        },
        [](HWND d) {
            EXPECT_EQ(cell(d, LIST, 6, 1), "Ctrl+S");
            EXPECT_EQ(item_text(d, STATUS), "Stop is now Ctrl+S.");
            command(d, IDOK);
        },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(hotkey_settings.keys[6], HOTKEY_CTRL | 'S');
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(asked.empty());
}

// A modifier by itself does not complete a shortcut, so the row still shows the prompt after
// Shift. Ending the capture brings the old F2 back, and the K sent afterwards must not land in the
// row.
TEST_F(HotkeysWindow, ShiftAloneKeepsWaitingUntilTheTimerEndsItUnchanged)
{
    INT_PTR result = run({
        [](HWND d) {
            double_click(d, LIST, 3);
            send_keys({{VK_SHIFT, true}, {VK_SHIFT, false}});
        },
        [](HWND d) {
            EXPECT_EQ(cell(d, LIST, 3, 1), "Press a key ...");
            SendMessageA(d, WM_TIMER, 1, 0);  // the 8-second capture timer
            EXPECT_EQ(cell(d, LIST, 3, 1), "F2");
            // No capture now: a key does nothing.
            send_keys({{'K', true}, {'K', false}});
        },
        [](HWND d) {
            EXPECT_EQ(cell(d, LIST, 3, 1), "F2");
            command(d, IDOK);
        },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(hotkey_settings.keys[3], F2);
}

// Stop (row 6, F3) takes F1 from row 0, and Yes gives row 0 the F3 in exchange. Rows 3 and 4 run
// the same command, so F2 on both raises no second question.
TEST_F(HotkeysWindow, TakenKeyAsksAndYesSwapsButTheSecondPauseKeyDoesNotClash)
{
    answer = IDYES;
    run({
        [](HWND d) {
            double_click(d, LIST, 6);
            // Posted rather than sent, so it is handled after this step has returned. That is why
            // the checks are in the next step.
            PostMessageA(d, HOTKEY_CAPTURED_MESSAGE, F1, 0);
        },
        [](HWND d) {
            // A failed ASSERT_EQ leaves just this lambda, before asked[0] is read. The remaining
            // steps still run.
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(
                asked[0].rfind("Shortcut Already Used: F1 is already the shortcut for \"Keyboard Shortcuts\".", 0), 0u);
            EXPECT_EQ(cell(d, LIST, 0, 1), "F3");
            EXPECT_EQ(cell(d, LIST, 6, 1), "F1");
            EXPECT_EQ(item_text(d, STATUS), "Stop is now F1 (\"Keyboard Shortcuts\" got the old shortcut).");
            double_click(d, LIST, 4);
            PostMessageA(d, HOTKEY_CAPTURED_MESSAGE, F2, 0);
        },
        [](HWND d) {
            EXPECT_EQ(asked.size(), 1u);
            EXPECT_EQ(cell(d, LIST, 4, 1), "F2");
            EXPECT_EQ(item_text(d, STATUS), "Pause and Resume (Second Key) is now F2.");
            command(d, IDOK);
        },
    });
    EXPECT_EQ(hotkey_settings.keys[0], F3);
    EXPECT_EQ(hotkey_settings.keys[6], F1);
    EXPECT_EQ(hotkey_settings.keys[3], F2);
    EXPECT_EQ(hotkey_settings.keys[4], F2);
}

// Row 7 gets F3 while Stop has no key. Restoring Stop takes F3 back and empties row 7, as the two
// rows run different commands. At Cancel the window has no keys and a ticked box, yet the settings
// still hold F3 and F1: edits reach them through OK.
TEST_F(HotkeysWindow, RowCommandsAndRestoreDefaultsThenCancelDiscards)
{
    INT_PTR result = run({
        [](HWND d) {
            select_row(d, LIST, 6);
            command(d, HOTKEY_MENU_CLEAR);
            EXPECT_EQ(cell(d, LIST, 6, 1), "");
            // The default comes back and leaves the row that took it meanwhile.
            select_row(d, LIST, 7);
            command(d, HOTKEY_MENU_CLEAR);
            double_click(d, LIST, 7);
            PostMessageA(d, HOTKEY_CAPTURED_MESSAGE, F3, 0);
        },
        [](HWND d) {
            EXPECT_EQ(cell(d, LIST, 7, 1), "F3");
            select_row(d, LIST, 6);
            command(d, HOTKEY_MENU_RESTORE_DEFAULT);
            EXPECT_EQ(cell(d, LIST, 6, 1), "F3");
            EXPECT_EQ(cell(d, LIST, 7, 1), "");
            EXPECT_EQ(item_text(d, STATUS), "Stop is back to F3.");
            command(d, HOTKEY_MENU_CLEAR_ALL);
            for (int row = 0; row < HOTKEY_COUNT; row++) EXPECT_EQ(cell(d, LIST, row, 1), "") << row;
            command(d, RESTORE_DEFAULTS);
            EXPECT_EQ(cell(d, LIST, 0, 1), "F1");
            EXPECT_EQ(cell(d, LIST, 52, 1), "Ctrl+Shift+3");
            command(d, HOTKEY_MENU_CLEAR_ALL);
            CheckDlgButton(d, DISABLE, BST_CHECKED);
            command(d, IDCANCEL);
        },
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(hotkey_settings.disabled, 0);
    EXPECT_EQ(hotkey_settings.keys[6], F3);
    EXPECT_EQ(hotkey_settings.keys[0], F1);
}

// While a capture runs, OK and Cancel stop at ending it: row 9 shows F8 again and the window
// stays. The second OK comes with no capture running, so it stores the box and makes the one save.
TEST_F(HotkeysWindow, OkAndCancelDuringACaptureOnlyEndItAndOkStoresTheBox)
{
    INT_PTR result = run({
        [](HWND d) {
            EXPECT_EQ(IsDlgButtonChecked(d, DISABLE), (UINT)BST_UNCHECKED);
            double_click(d, LIST, 9);
            command(d, IDCANCEL);
            EXPECT_TRUE(IsWindow(d));
            EXPECT_EQ(cell(d, LIST, 9, 1), "F8");
            double_click(d, LIST, 9);
            command(d, IDOK);
            EXPECT_TRUE(IsWindow(d));
            CheckDlgButton(d, DISABLE, BST_CHECKED);
            command(d, IDOK);
        },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(hotkey_settings.disabled, 1);
    EXPECT_EQ(saves, 1);
}

// Gamepad Hotkeys -----------------------------------------------------------------------

constexpr int PAD_LIST = 1521, PAD_STATUS = 1522, ASSIGN = 1523, HOLD_ON = 1526;
constexpr PadButtonMask LB = 0x100, RB = 0x200;

class PadHotkeysWindow : public HotkeysWindow {
protected:
    INT_PTR run(int device, std::vector<Step> script)
    {
        static int d;
        d = device;
        return run_window([] { return pad_hotkeys_open(nullptr, d); }, script);
    }
};

// Waits (one step per tick) until the capture took a button or gave up.
Step wait_capture(int ticks)
{
    // The steps made here share left, so it returns to 0 when a wait ends, and 0 tells the next
    // wait to load its own ticks. With 40 ticks the status is read at most 40 times. A capture
    // still waiting then is left for the next step's checks to report.
    return [ticks](HWND d) {
        static int left;
        if (left == 0) left = ticks;
        if (item_text(d, PAD_STATUS).rfind("Press the gamepad button", 0) == 0 && --left > 0) next_step--;
        else left = 0;
    };
}

// Holds the script (buttons released) until the window has been in front for `ticks`
// ticks: the capture reads the pad only while its window is in front, and another
// program's window may have taken the front meanwhile.
Step released_in_front(int ticks)
{
    // seen counts ticks in a row with the window in front. With ticks = 3 the first two lower
    // next_step and the third lets the script go on; losing the front starts the count again.
    return [ticks](HWND d) {
        static int seen, tries;
        // Windows may refuse the change of foreground window, and the step would then repeat
        // without end. The 101st call gives up and clears both counters for the next use.
        if (++tries > 100) {
            seen = tries = 0;
            return;
        }
        if (GetForegroundWindow() != d) {
            SetForegroundWindow(d);
            seen = 0;
            next_step--;
        } else if (++seen < ticks) {
            next_step--;
        } else {
            seen = tries = 0;
        }
    };
}

// The first list row is the hold button, so list row n belongs to pad_buttons[n - 1]: row 3 ends
// up in pad_buttons[2] and row 7 in pad_buttons[6]. LB moves from the hold button to Save State,
// which leaves the box ticked with no button behind it.
TEST_F(PadHotkeysWindow, HoldButtonTakenByAnActionIsClearedAndNamed)
{
    hotkey_settings.hold_on = 1;
    hotkey_settings.hold_button = LB;
    INT_PTR result =
        run(0, {
                   [](HWND d) {
                       EXPECT_EQ(cell(d, PAD_LIST, 0, 0), "Hold Button (see the box below the list)");
                       EXPECT_EQ(cell(d, PAD_LIST, 0, 1), "LB");
                       EXPECT_EQ(cell(d, PAD_LIST, 3, 1), "RS Up");
                       EXPECT_EQ(IsDlgButtonChecked(d, HOLD_ON), (UINT)BST_CHECKED);
                       select_row(d, PAD_LIST, 3);  // Save State (Current Slot)
                       command(d, ASSIGN);
                       EXPECT_EQ(cell(d, PAD_LIST, 3, 1), "Press a button ...");
                   },
                   [](HWND) { script.xinput_connected[0] = true; },  // everything released first
                   released_in_front(3),
                   [](HWND) { script.xinput[0].buttons = (uint16_t)LB; },
                   wait_capture(40),
                   [](HWND d) {
                       EXPECT_EQ(item_text(d, PAD_STATUS),
                                 "Save State (Current Slot) is now LB (it was on \"the Hold Button\").");
                       EXPECT_EQ(cell(d, PAD_LIST, 0, 1), "");
                       EXPECT_EQ(cell(d, PAD_LIST, 3, 1), "LB");
                       // A game button of player 1 says so.
                       script.xinput[0].buttons = 0;
                       select_row(d, PAD_LIST, 7);  // Toggle Turbo
                       command(d, ASSIGN);
                   },
                   released_in_front(3),
                   [](HWND) { script.xinput[0].buttons = (uint16_t)RB; },
                   wait_capture(40),
                   [](HWND d) {
                       std::string status = item_text(d, PAD_STATUS);
                       EXPECT_EQ(status.rfind("Toggle Turbo is now RB.", 0), 0u) << status;
                       EXPECT_NE(status.find(" Note: it is also the Player 1 game button "), std::string::npos)
                           << status;
                       EXPECT_NE(status.find(" (Controls), so it does both."), std::string::npos) << status;
                       script.xinput[0].buttons = 0;
                       // Ticked with no hold button: OK refuses and keeps the window.
                       command(d, IDOK);
                       ASSERT_EQ(asked.size(), 1u);
                       EXPECT_EQ(asked[0],
                                 "Gamepad Hotkeys: Choose a Hold Button in the first row first, or untick the box.");
                       EXPECT_TRUE(IsWindow(d));
                       CheckDlgButton(d, HOLD_ON, BST_UNCHECKED);
                       command(d, IDOK);
                   },
               });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(hotkey_settings.hold_on, 0);
    EXPECT_EQ(hotkey_settings.hold_button, 0u);
    EXPECT_EQ(hotkey_settings.pad_buttons[2], LB);
    EXPECT_EQ(hotkey_settings.pad_buttons[6], RB);
}

// With device -1 Assign answers with a status text instead of starting a capture. Restore Defaults
// still works, as it needs no pad.
TEST_F(PadHotkeysWindow, WithoutADeviceAssignAsksForOneAndCancelKeepsTheSettings)
{
    HotkeySettings before = hotkey_settings;
    INT_PTR result =
        run(-1, {
                    [](HWND d) {
                        select_row(d, PAD_LIST, 3);
                        command(d, ASSIGN);
                        EXPECT_EQ(item_text(d, PAD_STATUS),
                                  "Player 1 needs a gamepad: pick one under Input Devices in Controls first.");
                        command(d, 1525);  // Restore Defaults
                        EXPECT_EQ(item_text(d, PAD_STATUS),
                                  "Every action is back to its original button (not saved until you click OK).");
                        command(d, IDCANCEL);
                    },
                });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(std::memcmp(&before, &hotkey_settings, sizeof before), 0);
}

}  // namespace

namespace {

// The text of an owner-drawn item sits behind dwItemData, so the item type decides where to look.
// FALSE means lookup by command id, which also searches submenus; callers can therefore pass the
// bar.
std::string menu_text(HMENU menu, UINT id)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    GetMenuItemInfoA(menu, id, FALSE, &info);
    if (info.fType & MFT_OWNERDRAW) return info.dwItemData ? (const char *)info.dwItemData : "";
    char text[160] = "";
    GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

// Both kinds of item, plain and owner-drawn (text kept in the item data).
TEST_F(HotkeysWindow, MenuTextsGetEveryKeyOfTheCommandAndLoseAClearedOne)
{
    for (bool owner_drawn : {false, true}) {
        HMENU bar = CreateMenu(), popup = CreatePopupMenu();
        AppendMenuA(popup, MF_STRING, 200, "&Pause\tF9");
        AppendMenuA(popup, MF_STRING, 203, "Stop");
        AppendMenuA(popup, MF_STRING, 999, "Other\tX");
        AppendMenuA(bar, MF_POPUP, (UINT_PTR)popup, "&Emulation");
        if (owner_drawn) theme_menu_prepare(bar);
        // The first round leaves rows 3 and 4 empty and row 6 on Ctrl+S, so the second needs the
        // defaults again.
        hotkey_set_defaults(hotkey_settings.keys);
        hotkey_menu_texts_apply(bar);
        EXPECT_EQ(menu_text(bar, 200), "&Pause\tF2 / Pause") << owner_drawn;
        EXPECT_EQ(menu_text(bar, 203), "Stop\tF3") << owner_drawn;
        EXPECT_EQ(menu_text(bar, 999), "Other\tX") << owner_drawn;
        // Both rows carry command 200. The text after the tab goes away once neither has a key.
        hotkey_settings.keys[3] = hotkey_settings.keys[4] = 0;
        hotkey_settings.keys[6] = HOTKEY_CTRL | 'S';
        hotkey_menu_texts_apply(bar);
        EXPECT_EQ(menu_text(bar, 200), "&Pause") << owner_drawn;
        EXPECT_EQ(menu_text(bar, 203), "Stop\tCtrl+S") << owner_drawn;
        // Must come before DestroyMenu, which ends the handle. The popup is destroyed along with
        // the bar it is attached to.
        if (owner_drawn) theme_menu_unprepare(bar);
        DestroyMenu(bar);
    }
}

}  // namespace

// The translation layer's Languages folder: none here.
const char *path_resolve(const char *name) { return name; }
