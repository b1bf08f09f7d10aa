// The dialog runner under a real window manager: tool dialogs logged and nested with the
// combo animation and cursor depth restored, a message box centred over the dialog of
// the main window, a dialog larger than the screen shrunk with scroll bars, the trackbar
// set-up and the column-fit header menu.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/ui/dialogs_win32.h"
#include "frontend/ui/scroll_area_win32.h"
#include "frontend/ui/tab_strip_win32.h"
#include "frontend/ui/theme_win32.h"
#include "frontend/ui/toolbar_win32.h"
#include "ui_test_host.h"

namespace {

// Collected by logged() and emptied in SetUp, so a test can search for several lines in any order.
std::vector<std::string> lines;
HWND fake_main;
int main_dpi = 96;

// The lines logged since the last call (kept in lines).
bool logged(const std::string &start)
{
    // Reading the log takes the lines out of it. They are appended to lines first, otherwise a
    // later search could not find what an earlier one had passed over.
    std::vector<std::string> more = logged_lines();
    lines.insert(lines.end(), more.begin(), more.end());
    for (const std::string &l : lines)
        if (l.compare(0, start.size(), start) == 0) return true;
    return false;
}

// Asks the system for the current state; if the query fails, on keeps FALSE and the nested dialog
// test skips itself.
BOOL combo_animation(void)
{
    BOOL on = FALSE;
    SystemParametersInfoA(SPI_GETCOMBOBOXANIMATION, 0, &on, 0);
    return on;
}

// Centre in screen coordinates. The halves are rounded, which is why the tests allow a difference
// of 1 pixel.
POINT centre_of(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class DialogRunner : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VantrelTestMain";
        RegisterClassA(&wc);
        // Off the centre of the screen, so that centring over it differs from centring on the monitor.
        fake_main = CreateWindowExA(0, "VantrelTestMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 60, 700, 500,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        // The host gets the address of fake_main, not its value, so the variable has to stay alive
        // as long as the pointer is set.
        theme_host.main_window = &fake_main;
        theme_host.ui_dpi = &main_dpi;
    }
    static void TearDownTestSuite()
    {
        DestroyWindow(fake_main);
        theme_host.main_window = nullptr;
    }
    void SetUp() override
    {
        // Discards lines logged before this test, since some tests check the exact number or
        // position of lines.
        logged_lines();
        lines.clear();
    }
};

// The nested tool dialogs: what each saw once it was placed.
struct Seen {
    // Read inside the dialog procedures and checked after both dialogs have closed, because the
    // run calls block until then.
    BOOL animation_outer_before, animation_inner, animation_outer_after;
    int depth_outer, depth_inner;
    INT_PTR inner_result;
    LONG inner_ex_style;
    POINT inner_centre, outer_centre;
    char label[32];
    LRESULT ticks;
    // Number of tools in the outer dialog's tooltip window, or -1 when no such window was found.
    LRESULT tools;
    int label_notifies;
} seen;
int pumped_in, pumped_out, tools_disabled, tools_enabled;

// Measures one timer tick after WM_INITDIALOG, because the dialog is not placed yet while that
// message is handled. It then ends with 7, which must come back as the inner result.
INT_PTR CALLBACK inner_proc(HWND d, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG) SetTimer(d, 1, 30, nullptr);
    if (msg == WM_TIMER) {
        KillTimer(d, 1);
        seen.animation_inner = combo_animation();
        seen.depth_inner = ui_modal_depth;
        seen.inner_ex_style = GetWindowLongA(d, GWL_EXSTYLE);
        seen.inner_centre = centre_of(d);
        seen.outer_centre = centre_of(GetWindow(d, GW_OWNER));
        EndDialog(d, 7);
    }
    return FALSE;
}

INT_PTR CALLBACK outer_proc(HWND d, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        // Called for its side effect on static 1002. The text "&Level" then turns that static into
        // a label for the tooltips, and the second call further down writes "50%" over it.
        dialog_setup_trackbar(d, 1001, 1002, 0, 200, 50, "%");
        SetDlgItemTextA(d, 1002, "&Level");
        // Only the first entry is complete. Id 0 names no control and the last has no text, and
        // both must be passed over without adding a tool.
        static const DialogTooltip tips[] = {
            {1001, "Level", "How loud"}, {0, nullptr, "no control"}, {1002, nullptr, nullptr}};
        dialog_create_tooltips(d, tips, 3);
        HWND tooltip = nullptr;
        // Walks the top-level tooltip windows, each search starting after the previous hit, until
        // it finds the one this dialog owns; other windows may have tooltips too.
        while ((tooltip = FindWindowExA(nullptr, tooltip, TOOLTIPS_CLASSA, nullptr)) &&
               GetWindow(tooltip, GW_OWNER) != d) {
        }
        seen.tools = tooltip ? SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0) : -1;
        // A static control without SS_NOTIFY lets the mouse through to its parent, so its tooltip
        // would not show.
        seen.label_notifies = (GetWindowLongA(GetDlgItem(d, 1002), GWL_STYLE) & SS_NOTIFY) != 0;
        dialog_setup_trackbar(d, 1001, 1002, 0, 200, 50, "%");
        SetTimer(d, 1, 30, nullptr);
    }
    if (msg == WM_TIMER) {
        // The inner dialog runs its own message loop inside this handler. A timer left running
        // would come round again there and open a second inner dialog.
        KillTimer(d, 1);
        GetDlgItemTextA(d, 1002, seen.label, sizeof seen.label);
        seen.ticks = SendDlgItemMessageA(d, 1001, TBM_GETNUMTICS, 0, 0);
        seen.animation_outer_before = combo_animation();
        seen.depth_outer = ui_modal_depth;
        // Blocks until the inner dialog ends, so the animation read on the next line is the state
        // after the inner close.
        seen.inner_result = run_tool_dialog(940, d, inner_proc);
        seen.animation_outer_after = combo_animation();
        EndDialog(d, 5);
    }
    return FALSE;
}

TEST_F(DialogRunner, NestedToolDialogsLogAndRestoreTheAnimationAndTheCursorDepth)
{
    // The animation has to be on at the start, otherwise there is nothing to switch off and
    // restore. The last argument 0 keeps the change out of the user profile.
    SystemParametersInfoA(SPI_SETCOMBOBOXANIMATION, 0, (PVOID)(INT_PTR)TRUE, 0);
    if (!combo_animation()) GTEST_SKIP() << "the combo-box animation cannot be switched on here";
    int old_depth = ui_modal_depth;
    // Counts the on and off calls of two host callbacks separately, so a missing or doubled call
    // shows in the totals.
    dialog_host = {[] { return 1; }, [](int on) { (on ? pumped_in : pumped_out)++; },
                   [](int on) { (on ? tools_enabled : tools_disabled)++; }, nullptr, nullptr};
    seen = {};
    INT_PTR result = run_tool_dialog(930, fake_main, outer_proc);
    // Cleared before the checks, so dialogs of later tests do not count into these totals.
    dialog_host = {};
    EXPECT_EQ(result, 5);
    EXPECT_EQ(seen.inner_result, 7);
    EXPECT_FALSE(seen.animation_outer_before);
    EXPECT_FALSE(seen.animation_inner);
    EXPECT_FALSE(seen.animation_outer_after);  // back only when the outer one closes
    EXPECT_TRUE(combo_animation());
    // One level for the outer dialog and two while the inner one is open, counted from the depth
    // found before.
    EXPECT_EQ(seen.depth_outer, old_depth + 1);
    EXPECT_EQ(seen.depth_inner, old_depth + 2);
    EXPECT_EQ(ui_modal_depth, old_depth);
    // One call for each of the two dialogs, in and out.
    EXPECT_EQ(pumped_in, 2);
    EXPECT_EQ(pumped_out, 2);
    EXPECT_EQ(tools_disabled, 2);
    EXPECT_EQ(tools_enabled, 2);
    EXPECT_EQ(seen.inner_ex_style & WS_EX_DLGMODALFRAME, 0);   // the tool frame
    EXPECT_NEAR(seen.inner_centre.x, seen.outer_centre.x, 1);  // centred over the dialog it belongs to
    EXPECT_NEAR(seen.inner_centre.y, seen.outer_centre.y, 1);
    EXPECT_STREQ(seen.label, "50%");
    EXPECT_EQ(seen.tools, 2);  // the trackbar and the static whose text is the label
    EXPECT_TRUE(seen.label_notifies);
    // The range 0..200 gets a tick every 25, and both ends count: 200 / 25 + 1 = 9.
    EXPECT_EQ(seen.ticks, 200 / 25 + 1);
    EXPECT_TRUE(logged("Window opened: SETTINGS (930)"));
    EXPECT_TRUE(logged("Window opened: HOTKEYS (940)"));
    EXPECT_TRUE(logged("Window closed: HOTKEYS (940) after "));
    EXPECT_TRUE(logged("Window closed: SETTINGS (930) after "));
    // The time between the two parts of this line varies, so the loop looks for both parts in the
    // same line instead of comparing the whole text.
    bool result_logged = false;
    for (const std::string &l : lines)
        if (l.find("SETTINGS (930) after") != std::string::npos && l.find(", result 5") != std::string::npos)
            result_logged = true;
    EXPECT_TRUE(result_logged);
}

// A message box asked for with the main window as owner while a dialog is open.
struct BoxSeen {
    HWND box, owner, owner_of_owner;
    POINT centre, dialog_centre;
} box_seen;

// Runs from the message box's own loop, because the dialog procedure is blocked in
// show_message_box. It records the owners and the centre before answering.
void CALLBACK answer_box(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    HWND box = FindWindowA("#32770", "Vantrel");
    box_seen.box = box;
    if (!box) return;
    box_seen.owner = GetWindow(box, GW_OWNER);
    box_seen.owner_of_owner = GetWindow(box_seen.owner, GW_OWNER);
    box_seen.centre = centre_of(box);
    // Posted, so the box closes after this callback has returned.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

INT_PTR CALLBACK box_dialog_proc(HWND d, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG) SetTimer(d, 1, 30, nullptr);
    if (msg == WM_TIMER && GetWindow(d, GW_OWNER) == fake_main) {
        KillTimer(d, 1);
        box_seen.dialog_centre = centre_of(d);
        // Started before the box opens, since the next call does not return until someone answers
        // it.
        SetTimer(nullptr, 0, 100, answer_box);
        show_message_box(fake_main, "Could not find:\n\nC:\\x.md", "Vantrel", MB_OK);
        EndDialog(d, 1);
    }
    return FALSE;
}

TEST_F(DialogRunner, AMessageBoxForTheMainWindowIsCentredOverItsOpenDialog)
{
    box_seen = {};
    run_modal_dialog(940, fake_main, box_dialog_proc, 0);
    ASSERT_NE(box_seen.box, nullptr);
    // The box was asked for with the main window as owner, but must belong to the dialog in front
    // of it, whose owner in turn is the main window.
    EXPECT_NE(box_seen.owner, fake_main);  // owned by the dialog
    EXPECT_EQ(box_seen.owner_of_owner, fake_main);
    EXPECT_NEAR(box_seen.centre.x, box_seen.dialog_centre.x, 1);
    EXPECT_NEAR(box_seen.centre.y, box_seen.dialog_centre.y, 1);
    lines = logged_lines();
    // Exactly two lines: the box and its answer. The dialog itself was opened with
    // run_modal_dialog, which logs no opening or closing here.
    ASSERT_EQ(lines.size(), 2u);
    // The two line feeds of the text appear as two blanks, and the 1 in the next line is IDOK.
    EXPECT_EQ(lines[0], "Message box \"Vantrel\": Could not find:  C:\\x.md");
    EXPECT_EQ(lines[1], "Message box answered: 1");
}

// A window of a kind the main window opens, as it shows.
struct Placed {
    HWND window;
    POINT centre;
};
Placed placed;

// Finds the first visible system dialog among the windows of a thread. Returning FALSE ends the
// enumeration, so the first hit stays in out.
BOOL CALLBACK find_thread_dialog(HWND w, LPARAM out)
{
    char cls[16] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (!std::strcmp(cls, "#32770") && IsWindowVisible(w)) {
        *(HWND *)out = w;
        return FALSE;
    }
    return TRUE;
}

// Records the dialog of this thread that shows and closes it as its kind asks.
UINT close_message;
// Set for each kind before it opens: dialogs and message boxes close on WM_COMMAND, the task
// dialog on TDM_CLICK_BUTTON.
WPARAM close_wparam;
void CALLBACK take_placed(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND w = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_thread_dialog, (LPARAM)&w);
    // Not visible yet: the timer keeps running and looks again.
    if (!w) return;
    KillTimer(nullptr, id);
    placed.window = w;
    // The centre has to be read now, as the window is gone by the time the test continues.
    placed.centre = centre_of(w);
    PostMessageA(w, close_message, close_wparam, 0);
}

// Ends with the id of the command, so the posted IDCANCEL closes it. Other messages go to the
// default handling.
INT_PTR CALLBACK plain_proc(HWND d, UINT msg, WPARAM wp, LPARAM)
{
    if (msg != WM_COMMAND) return FALSE;
    EndDialog(d, LOWORD(wp));
    return TRUE;
}

TEST_F(DialogRunner, DialogsBoxesAndTaskDialogsOfTheMainWindowAreCentredOverItWhereverItIs)
{
    // One way of opening a window over fake_main, with the message that closes it. open blocks
    // until the window closes and gives 0 on failure; for the dialogs that is the result -1.
    struct Kind {
        const char *what;
        UINT close;
        WPARAM close_wparam;
        int (*open)(void);  // 0 when the kind is not there to test
    } kinds[] = {
        {"a modal dialog", WM_COMMAND, IDCANCEL,
         [] { return (int)(run_modal_dialog(940, fake_main, plain_proc, 0) != -1); }},
        {"a tool dialog", WM_COMMAND, IDCANCEL,
         [] { return (int)(run_tool_dialog(930, fake_main, plain_proc) != -1); }},
        {"a message box", WM_COMMAND, IDOK,
         []() -> int { return show_message_box(fake_main, "Exit?", "Vantrel", MB_OK) != 0; }},
        {"a task dialog", TDM_CLICK_BUTTON, IDOK,
         []() -> int {
             TASKDIALOGCONFIG c = {};
             c.cbSize = sizeof c;
             c.hwndParent = fake_main;
             c.pszWindowTitle = L"Vantrel";
             c.pszMainInstruction = L"Exit?";
             c.dwCommonButtons = TDCBF_OK_BUTTON;
             int button = 0;
             BOOL ticked = FALSE;
             // Both the return value and the reported button are checked, so a task dialog that
             // closed in another way counts as a failure.
             return run_task_dialog(&c, &button, &ticked) == 1 && button == IDOK;
         }},
    };
    // Away from the middle of the screen, at two places, so that neither the monitor's
    // middle nor the main window's first place passes.
    const RECT places[] = {{40, 60, 740, 560}, {420, 300, 1020, 700}};
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    for (const RECT &at : places) {
        // A place outside the work area would bring clamping into play, and the centres would
        // differ for that reason.
        if (at.right > work.right || at.bottom > work.bottom) GTEST_SKIP() << "the screen is too small";
        SetWindowPos(fake_main, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // Read back from the window and not computed from the rectangle, in case the window
        // manager changed the placement.
        POINT want = centre_of(fake_main);
        for (const Kind &k : kinds) {
            SCOPED_TRACE(std::string(k.what) + " at " + std::to_string(at.left) + "," + std::to_string(at.top));
            placed = {};
            close_message = k.close;
            close_wparam = k.close_wparam;
            // The timer must exist before open() blocks. The KillTimer after it covers a window
            // that failed to appear.
            UINT_PTR timer = SetTimer(nullptr, 0, 30, take_placed);
            int opened = k.open();
            KillTimer(nullptr, timer);
            // A skip is allowed for the task dialog alone, and only if no window was seen. One
            // that showed and then failed still fails the test.
            if (!opened && !placed.window && !std::strcmp(k.what, "a task dialog")) continue;  // no comctl32 6
            ASSERT_TRUE(opened);
            ASSERT_NE(placed.window, nullptr);
            EXPECT_NEAR(placed.centre.x, want.x, 1);
            EXPECT_NEAR(placed.centre.y, want.y, 1);
        }
    }
    // Back to the place from SetUpTestSuite, because the main window is shared by the whole suite.
    SetWindowPos(fake_main, nullptr, 40, 60, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
}

struct HugeSeen {
    RECT window, work;
    int vertical, horizontal;
    int scrolled_y;
    RECT focused;
    RECT client;
} huge;

// Works in two phases driven by a 50 ms timer. The first tick records the size and scroll bars and
// moves the focus; later ticks wait for the scroll area to follow, then record the position and
// close.
INT_PTR CALLBACK huge_proc(HWND d, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG) SetTimer(d, 1, 50, nullptr);
    if (msg == WM_TIMER) {
        // Counts ticks across calls and is set back to 0 before closing, so another run starts at
        // the first phase.
        static int step;
        if (step++ == 0) {
            GetWindowRect(d, &huge.window);
            MONITORINFO mi = {};
            mi.cbSize = sizeof mi;
            GetMonitorInfoA(MonitorFromWindow(fake_main, MONITOR_DEFAULTTONEAREST), &mi);
            huge.work = mi.rcWork;
            huge.vertical = (GetWindowLongA(d, GWL_STYLE) & WS_VSCROLL) != 0;
            huge.horizontal = (GetWindowLongA(d, GWL_STYLE) & WS_HSCROLL) != 0;
            SetFocus(GetDlgItem(d, 1102));  // below and right of the visible part
            return FALSE;
        }
        // Gives up at the tenth tick, about 500 ms in, so a dialog that does not scroll fails the
        // check on scrolled_y instead of hanging the test.
        if (step < 10 && scroll_area_y(d) == 0) return FALSE;  // the scroll area's timer runs every 250 ms
        KillTimer(d, 1);
        step = 0;
        huge.scrolled_y = scroll_area_y(d);
        GetWindowRect(GetDlgItem(d, 1102), &huge.focused);
        // Two points make up the rectangle, so both corners move from screen to client coordinates
        // and can be compared with the client area.
        MapWindowPoints(nullptr, d, (POINT *)&huge.focused, 2);
        GetClientRect(d, &huge.client);
        EndDialog(d, 1);
    }
    return FALSE;
}

TEST_F(DialogRunner, ADialogLargerThanTheScreenIsShrunkAndScrollsToTheFocus)
{
    huge = {};
    run_modal_dialog(990, fake_main, huge_proc, 0);
    EXPECT_LE(huge.window.right - huge.window.left, huge.work.right - huge.work.left);
    EXPECT_LE(huge.window.bottom - huge.window.top, huge.work.bottom - huge.work.top);
    EXPECT_TRUE(huge.vertical);
    EXPECT_TRUE(huge.horizontal);
    // logged() must come first in this condition, because it fills lines, which the size check and
    // the next two checks read.
    EXPECT_TRUE(logged("Window ") && lines.size() >= 2);
    EXPECT_NE(lines[0].find("does not fit the screen's work area"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(": scroll bars shown"), std::string::npos) << lines[1];
    EXPECT_GT(huge.scrolled_y, 0);
    // The focused control ends 8 pixels above the lower edge: the area scrolls just far enough to
    // show it.
    EXPECT_EQ(huge.focused.bottom, huge.client.bottom - 8);  // in view with the margin
}

// The column-fit menu, chosen by the keyboard while its popup is open.
void CALLBACK choose_fit(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    // While a popup menu is open, its loop takes the keys from the thread's queue. Down selects
    // the first item and Return chooses it.
    PostMessageA(fake_main, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(fake_main, WM_KEYDOWN, VK_RETURN, 0);
}

TEST_F(DialogRunner, ColumnFitMenuSizesEveryColumnToItsTextOrHeader)
{
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 600, 300, fake_main,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(list, nullptr);
    // The first column has a heading wider than its cell "x", the second a cell wider than its
    // heading "B", so each side of the comparison wins once.
    const char *headers[] = {"A very long column heading", "B"};
    for (int i = 0; i < 2; i++) {
        LVCOLUMNA c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        // Narrower than both results, so a column the menu leaves alone is noticed.
        c.cx = 30;
        c.pszText = (LPSTR)headers[i];
        SendMessageA(list, LVM_INSERTCOLUMNA, i, (LPARAM)&c);
    }
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.pszText = (LPSTR) "x";
    SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    LVITEMA sub = {};
    sub.iSubItem = 1;
    sub.pszText = (LPSTR) "A row text that is much wider than its header";
    SendMessageA(list, LVM_SETITEMTEXTA, 0, (LPARAM)&sub);
    add_column_fit_menu(list);
    HWND header = (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
    RECT h;
    GetWindowRect(header, &h);
    // The context menu message below returns only after the popup has closed, so the keys have to
    // be arranged beforehand.
    SetTimer(nullptr, 0, 100, choose_fit);
    SendMessageA(header, WM_CONTEXTMENU, (WPARAM)header, MAKELPARAM(h.left + 5, h.top + 5));
    int widths[2], fitted[2];
    for (int i = 0; i < 2; i++) {
        // Read before the automatic sizing on the next line overwrites the width the menu had set.
        widths[i] = (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, i, 0);
        SendMessageA(list, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(LVSCW_AUTOSIZE, 0));
        int text = (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, i, 0);
        int head = listview_header_text_width(list, i);
        // The expected width is the larger of cell text and heading plus 8 pixels, worked out here
        // from the list's own sizing and the heading's text width.
        fitted[i] = (text > head ? text : head) + 8;
    }
    EXPECT_GT(listview_header_text_width(list, 0), 28);
    // There is no column 5, and asking for its width gives 0.
    EXPECT_EQ(listview_header_text_width(list, 5), 0);
    EXPECT_EQ(widths[0], fitted[0]);  // the header wins
    EXPECT_EQ(widths[1], fitted[1]);  // the row's text wins
    EXPECT_GT(widths[1], listview_header_text_width(list, 1) + 8);
    // The popup must leave the modal depth as balanced as a dialog does.
    EXPECT_EQ(ui_modal_depth, 0);
    DestroyWindow(list);
}

// The tab strip in a modal dialog: clicks, Left and Right, Alt with the access keys.
struct TabsSeen {
    // The two lists together tell a quiet step from a change: current has an entry for every step,
    // notified only for those that sent a notice.
    std::vector<int> notified;  // the current tab at each notification
    std::vector<int> current;   // after each step
} tabs_seen;
HWND strip;
const char *const tab_names_under_test[] = {"General", "Game", "Ga"};

void tab_step(HWND d, int step)
{
    // Records the outcome of the previous step before doing the next. The final call with step 10
    // therefore adds the tenth entry and then ends the dialog.
    if (step > 0) tabs_seen.current.push_back((int)GetWindowLongPtrA(strip, GWLP_USERDATA));
    int middle_of_1 = 0;
    {
        HDC dc = GetDC(strip);
        // The widths depend on the font, so the dialog's font is selected while measuring, and the
        // old one goes back before the DC is released.
        HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageA(d, WM_GETFONT, 0, 0));
        int w0 = tab_strip_tab_width(strip, dc, 0), w1 = tab_strip_tab_width(strip, dc, 1);
        SelectObject(dc, old);
        ReleaseDC(strip, dc);
        // The tabs start at x = 2, so the middle of the second is 2 plus the first width plus half
        // its own.
        middle_of_1 = 2 + w0 + w1 / 2;
    }
    switch (step) {
    case 0: SendMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(middle_of_1, 10)); break;
    case 1: SendMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(middle_of_1, 10)); break;  // current: quiet
    case 2: SendMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(middle_of_1, 30)); break;  // below the strip
    case 3: SendMessageA(strip, WM_KEYDOWN, VK_LEFT, 0); break;
    case 4: SendMessageA(strip, WM_KEYDOWN, VK_LEFT, 0); break;  // at the first tab
    case 5:
        SendMessageA(strip, WM_KEYDOWN, VK_RIGHT, 0);
        SendMessageA(strip, WM_KEYDOWN, VK_RIGHT, 0);
        break;
    case 6: SendMessageA(strip, WM_KEYDOWN, VK_RIGHT, 0); break;                    // at the last tab
    // Bit 29 of lParam, 0x20000000, says that Alt is held. The message is posted to reach the hook
    // on the message loop; posted messages are taken before WM_TIMER, so the next tick already
    // sees the result.
    case 7: PostMessageA(GetDlgItem(d, IDOK), WM_SYSCHAR, 'A', 0x20000000); break;  // through the hook
    case 8: PostMessageA(d, WM_SYSCHAR, 'g', 0x20000000); break;
    case 9: PostMessageA(d, WM_SYSCHAR, 'x', 0x20000000); break;  // no tab has it
    default: EndDialog(d, 1);
    }
}

INT_PTR CALLBACK tabs_proc(HWND d, UINT msg, WPARAM wp, LPARAM lp)
{
    static int step;
    if (msg == WM_INITDIALOG) {
        step = 0;
        strip = CreateWindowExA(0, "VNSettingsTabs", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 400,
                                tab_strip_height(), d, (HMENU)77, GetModuleHandleA(nullptr), nullptr);
        tab_strip_set_tabs(strip, tab_names_under_test, 3);
        SetTimer(d, 1, 20, nullptr);
    }
    // Checks the id, the notice code and the sending window before counting, then reads the tab
    // that is current while the notice arrives.
    if (msg == WM_COMMAND && LOWORD(wp) == 77 && HIWORD(wp) == TAB_STRIP_CHANGED && (HWND)lp == strip)
        tabs_seen.notified.push_back((int)GetWindowLongPtrA(strip, GWLP_USERDATA));
    if (msg == WM_TIMER) tab_step(d, step++);
    return FALSE;
}

TEST_F(DialogRunner, TabStripAnswersClicksArrowsAndAccessKeys)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = tab_strip_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "VNSettingsTabs";
    // The class must be registered before the dialog opens, as tabs_proc creates the strip by this
    // class name.
    RegisterClassA(&wc);
    tabs_seen = {};
    run_modal_dialog(940, fake_main, tabs_proc, 0);
    // Trace: the click selects 1 and two further clicks change nothing; Left gives 0 and stays
    // there; two Rights give 2 and a third stays; Alt+A picks "Game", Alt+G "General", and Alt+X
    // changes nothing.
    EXPECT_EQ(tabs_seen.current, (std::vector<int>{1, 1, 1, 0, 0, 2, 2, 1, 0, 0}));
    // The double Right of step 5 sends two notices, 1 and 2, while steps that leave the tab as it
    // was send none.
    EXPECT_EQ(tabs_seen.notified, (std::vector<int>{1, 0, 1, 2, 1, 0}));
}

// Toolbar buttons painted into a bitmap through their WM_DRAWITEM record.
struct Painted {
    std::vector<COLORREF> pixels;
    int w, h;
    // Pixels are stored row by row from the top, so (x, y) is at y * w + x.
    COLORREF at(int x, int y) const { return pixels[y * w + x]; }
};

// Fills the record that Windows would pass with WM_DRAWITEM and has the toolbar paint into a
// memory bitmap, so the result does not depend on what covers the window on the screen.
Painted paint_button(HWND button, int w, int h, UINT state)
{
    Painted p = {std::vector<COLORREF>((size_t)w * h), w, h};
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC: a new memory DC holds a monochrome bitmap, and one compatible with
    // that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT d = {};
    d.CtlType = ODT_BUTTON;
    d.hwndItem = button;
    d.hDC = dc;
    d.rcItem = {0, 0, w, h};
    d.itemState = state;
    EXPECT_EQ(toolbar_paint_button(&d), 1);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) p.pixels[(size_t)y * w + x] = GetPixel(dc, x, y);
    // The old bitmap goes back first, since a bitmap still selected into a DC cannot be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return p;
}

// Sum of the differences in red, green and blue, from 0 for equal colours to 765 between black and
// white.
int channel_distance(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
           std::abs(GetBValue(a) - GetBValue(b));
}

TEST_F(DialogRunner, ToolbarButtonsShowTheCheckedStarAndDisabledButtonsWithoutHighlight)
{
    int32_t style = 1, icons = 1, size = 0, labels = 0;
    // The settings structures hold pointers, which are aimed at the locals above. They must be put
    // back at the end, before those locals go out of scope.
    const ThemeSettingsFields saved_theme = theme_settings;
    const auto saved_toolbar = toolbar_settings;
    theme_settings.ui_style = &style;
    theme_settings.color_icons = &icons;
    toolbar_settings.toolbar_size = &size;
    toolbar_settings.toolbar_labels = &labels;
    HWND star = toolbar_create_button(fake_main, 301, TOOLBAR_ICON_STAR, "Show Favorites Only");
    HWND play = toolbar_create_button(fake_main, 302, 2, nullptr);
    HWND sep = toolbar_create_separator(fake_main);
    ASSERT_TRUE(star && play && sep);
    int w = toolbar_button_width(star), h = toolbar_row_height();
    // At size 0 the icon is 20 pixels, with 16 more in width and 12 more in height around it,
    // which makes 36 by 32.
    EXPECT_EQ(w, 20 + 16);
    EXPECT_EQ(h, 20 + 12);
    COLORREF background = toolbar_background_color();
    // The star's middle: empty in the outline, filled once checked, outline again after.
    int cx = w / 2, cy = (h - 20) / 2 + toolbar_grid_px(12.9, 20) / 4;
    Painted outline = paint_button(star, w, h, 0);
    // The checked state belongs to the button and not to the draw record, so each paint picks it
    // up with an item state of 0.
    toolbar_set_checked(star, 1);
    Painted filled = paint_button(star, w, h, 0);
    toolbar_set_checked(star, 0);
    Painted again = paint_button(star, w, h, 0);
    COLORREF gold = toolbar_icon_color(TOOLBAR_ICON_STAR);
    // A small tolerance for the filled star, and a large distance for the outline, whose middle
    // must be clearly something else.
    EXPECT_LT(channel_distance(filled.at(cx, cy), gold), 12);
    EXPECT_GT(channel_distance(outline.at(cx, cy), gold), 100);
    // Comparing every pixel shows that unchecking leaves neither fill nor highlight behind.
    EXPECT_EQ(again.pixels, outline.pixels);
    // Checked: the highlight from 1 pixel in, its corners rounded.
    COLORREF checked_highlight = toolbar_highlight_of(theme_look(), {0, 0, 1}, background);
    // Taken at half the height, away from the rounded corners: column 0 is still background and
    // column 2 is inside the highlight.
    EXPECT_EQ(filled.at(0, h / 2), background);
    EXPECT_EQ(filled.at(2, h / 2), checked_highlight);
    EXPECT_EQ(filled.at(1, 1), background);  // the corner pixel lies outside the rounding
    // Hovered: enabled shows the hot highlight, disabled only the background and a grey icon.
    SendMessageA(play, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    COLORREF hot = toolbar_highlight_of(theme_look(), {0, 1, 0}, background);
    Painted enabled = paint_button(play, w, h, 0);
    Painted disabled = paint_button(play, w, h, ODS_DISABLED);
    EXPECT_EQ(enabled.at(2, h / 2), hot);
    // If the two colours were equal, the checks for a missing highlight would prove nothing.
    EXPECT_NE(hot, background);
    COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    for (size_t i = 0; i < disabled.pixels.size(); i++) {
        COLORREF c = disabled.pixels[i];
        ASSERT_NE(c, hot) << i;
        // Every pixel lies between the background and the grey.
        for (int shift : {0, 8, 16}) {
            // Takes one colour channel per pass. Smoothed icon edges mix grey with background, so
            // each channel has to lie between the two, with 1 to spare for rounding.
            int v = (int)(c >> shift & 255), a = (int)(background >> shift & 255), b = (int)(grey >> shift & 255);
            ASSERT_GE(v, std::min(a, b) - 1) << i;
            ASSERT_LE(v, std::max(a, b) + 1) << i;
        }
    }
    // The separator is a grey line at x = 2 that stops short of the top: the middle is grey, the
    // pixel near the top and the one to the left are background.
    Painted line = paint_button(sep, 4, 30, 0);
    EXPECT_EQ(line.at(2, 15), grey);
    EXPECT_EQ(line.at(2, 2), background);
    EXPECT_EQ(line.at(1, 15), background);
    DestroyWindow(star);
    DestroyWindow(play);
    DestroyWindow(sep);
    theme_settings = saved_theme;
    toolbar_settings = saved_toolbar;
}

// The 17 masks at three sizes in one picture (an artefact), and mirror symmetry where the
// shapes have it.
TEST_F(DialogRunner, IconMasksContactSheetAndSymmetry)
{
    const int sizes[3] = {20, 26, 32};
    // Each cell is 36 pixels, the largest mask of 32 with 2 on every side, so the sheet is 612 by
    // 108.
    int sheet_w = 17 * 36, sheet_h = 3 * 36;
    std::vector<uint8_t> sheet((size_t)sheet_w * sheet_h, 0);
    for (int s = 0; s < 3; s++) {
        int size = sizes[s];
        for (int icon = 0; icon < TOOLBAR_ICON_COUNT; icon++) {
            const uint8_t *m = toolbar_icon_mask(icon, size);
            ASSERT_NE(m, nullptr);
            std::vector<uint8_t> mask(m, m + size * size);  // the next size frees the cache
            int total = 0;
            for (int y = 0; y < size; y++)
                for (int x = 0; x < size; x++) {
                    total += mask[y * size + x];
                    // The cell is chosen by size row and icon column. Icon 2 at the second size,
                    // for instance, starts at x = 74, y = 38.
                    sheet[(size_t)(s * 36 + 2 + y) * sheet_w + icon * 36 + 2 + x] = mask[y * size + x];
                }
            // Guards against an empty or nearly empty mask: at size 20 the total must pass 2550,
            // as much as ten fully covered pixels.
            EXPECT_GT(total, 255 * size / 2) << "icon " << icon << " at " << size;
            // Compares the mask with its mirror image, left to right or top to bottom, and divides
            // by the total coverage. A symmetric shape gives 0, and one that does not overlap its
            // mirror image at all gives 2.
            auto asymmetry = [&](bool across) {
                long sum = 0;
                for (int y = 0; y < size; y++)
                    for (int x = 0; x < size; x++) {
                        int mx = across ? size - 1 - x : x, my = across ? y : size - 1 - y;
                        sum += std::abs(mask[y * size + x] - mask[my * size + mx]);
                    }
                return sum / (double)total;
            };
            // Pens centre on sample corners, so a mirrored mask differs by about half a
            // sample along every edge; a shape without the symmetry differs far more.
            for (int mirrored : {3, 5, 6, 8, 12, 13, 16}) {
                if (icon == mirrored) {
                    EXPECT_LT(asymmetry(true), 0.3) << "icon " << icon << " at " << size;
                }
            }
            for (int flipped : {2, 3, 6, 16}) {
                if (icon == flipped) {
                    EXPECT_LT(asymmetry(false), 0.3) << "icon " << icon << " at " << size;
                }
            }
            // The counter-check: these shapes must score high, which shows that the measure does
            // tell a lopsided shape from a symmetric one.
            for (int lopsided : {0, 10, 14}) {
                if (icon == lopsided) {
                    EXPECT_GT(asymmetry(true), 0.45) << "icon " << icon << " at " << size;
                }
            }
        }
    }
    // A grey 8-bit bottom-up BMP.
    FILE *f = std::fopen("toolbar_icons.bmp", "wb");
    ASSERT_NE(f, nullptr);
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    RGBQUAD palette[256];
    for (int i = 0; i < 256; i++) palette[i] = {(BYTE)i, (BYTE)i, (BYTE)i, 0};
    ih.biSize = sizeof ih;
    ih.biWidth = sheet_w;
    // A positive height means that the rows are stored from the bottom up, which is why the write
    // loop runs backwards.
    ih.biHeight = sheet_h;
    ih.biPlanes = 1;
    ih.biBitCount = 8;
    ih.biClrUsed = 256;
    // The letters "BM" as a little-endian 16-bit value.
    fh.bfType = 0x4D42;
    // The pixels follow both headers and the 256 palette entries: 14 + 40 + 1024 = 1078 bytes.
    fh.bfOffBits = sizeof fh + sizeof ih + sizeof palette;
    fh.bfSize = fh.bfOffBits + (DWORD)sheet.size();
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&ih, sizeof ih, 1, f);
    std::fwrite(palette, sizeof palette, 1, f);
    for (int y = sheet_h - 1; y >= 0; y--) std::fwrite(&sheet[(size_t)y * sheet_w], 1, sheet_w, f);  // width % 4 == 0
    std::fclose(f);
}

}  // namespace

// Returns the name unchanged, as the same pointer and not a copy. It stands outside the unnamed
// namespace so that it has external linkage and other translation units can call it.
const char *path_resolve(const char *name) { return name; }
