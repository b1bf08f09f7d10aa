// The Settings window under Wine over a fake program: the tab it opens at, the commands a
// change, Cancel and Restore Defaults send, the shader box without the library, and the
// Large window's width.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frontend/ui/settings_window_win32.h"
#include "frontend/base/command_ids.h"
#include "frontend/ui/tab_strip_win32.h"
#include "frontend/ui/theme.h"
#include "frontend/base/translation.h"
#include "ui_test_host.h"
#include "win32_controls.h"
#include "win32_folder.h"
#include "win32_screenshot.h"

namespace settings_window_win32_test {

using namespace win32_controls;

// The fake program's settings by name. The window reads them through value_of and changes them
// through send_of, so a test sees both what was sent and what came of it.
std::map<std::string, int> values;
// Commands in the order the window sent them; the tests compare the whole list, so an extra or
// repeated command fails them too.
std::vector<int> sent;
// What the running test does with the open dialog. It is a global because a timer procedure has no
// room for a captured context.
std::function<void(HWND)> steps;
// The expected caption goes from answer_box to box_timer, and the text that was found comes back
// in box_text.
std::string box_caption, box_text;
const char *const tab_names_for_pictures[SETTINGS_TAB_COUNT] = {"general", "video",     "audio",
                                                                "input",   "emulation", "osd"};

// A name that is not set reads as 0. The lookup uses find, so reading a setting does not add it to
// the map.
int value_of(const char *name)
{
    auto it = values.find(name);
    return it == values.end() ? 0 : it->second;
}

// Theme 4040-4049 and Accent 3700-3720 follow their settings; every other Choice of
// the table shows its first choice.
int radio_of(int command)
{
    // With theme_mode 1, command 4041 gives 1 and 4040 gives 0. This range and the accent one are
    // tested before the table, whose loop would report the first choice whatever the setting.
    if (command >= CMD_THEME_SYSTEM && command <= CMD_THEME_DIAMOND)
        return value_of("theme_mode") == command - CMD_THEME_SYSTEM;
    if (command >= CMD_ACCENT && command <= CMD_ACCENT_LAST) return value_of("accent") == command - CMD_ACCENT;
    for (const SettingsTab &t : settings_tabs)
        for (int i = 0; i < t.count; i++) {
            const SettingsEntry &e = t.entries[i];
            // A Choice owns choice_count consecutive commands from e.command on; the end of the
            // range belongs to the next entry.
            if (e.type == SETTINGS_CHOICE && command >= e.command && command < e.command + e.choice_count)
                return command == e.command;
        }
    // -1 tells a command that belongs to no Choice from one that is merely not chosen, which gives
    // 0.
    return -1;
}

// Logs the command, then changes the setting it stands for, so that the window reads the new value
// when it next asks. Commands with no setting here are just logged.
void send_of(int command)
{
    sent.push_back(command);
    // A tick box command carries no value and flips the setting, so sending it a second time puts
    // it back. Theme and accent commands name the value itself.
    if (command == CMD_COLOR_ICONS) values["color_icons"] = !values["color_icons"];
    if (command == CMD_HIGH_CONTRAST) values["follow_high_contrast"] = !values["follow_high_contrast"];
    if (command >= CMD_THEME_SYSTEM && command <= CMD_THEME_DIAMOND) values["theme_mode"] = command - CMD_THEME_SYSTEM;
    if (command >= CMD_ACCENT && command <= CMD_ACCENT_LAST) values["accent"] = command - CMD_ACCENT;
}

void library_error(char *out, int size) { std::snprintf(out, size, "No shader library here."); }
std::vector<std::string> applied;
void apply_of(const char *path) { applied.push_back(path); }

// Lets the visitor see the default values for the length of one call. The visitor has to read what
// it needs before it returns.
void defaults_of(void (*visit)(void *), void *context)
{
    // The whole map is saved and put back, so a command sent from inside visit would have its
    // effect on values undone. Restoring a tab therefore has to send its commands after this
    // returns.
    std::map<std::string, int> saved = values;
    values["color_icons"] = 1;
    values["theme_mode"] = 0;
    values["accent"] = 0;
    // Differs from the 0 that SetUp gives, so a restore that wrongly reached the tab with Enable
    // Rewind would show in the sent commands.
    values["rewind_enabled"] = 1;
    visit(context);
    values = saved;
}

// #32770 is the system's class for dialogs, and message boxes share it, so the title is what tells
// the Settings window from a box.
HWND find_settings(void) { return FindWindowA("#32770", "Settings"); }

// Returns when the click has been handled, including any message box it opens; answer_box must
// therefore be called before it.
void click_control(HWND control) { SendMessageA(control, BM_CLICK, 0, 0); }

// Runs every 30 ms from the message loop of whatever is modal at the time, and leaves its timer
// going until the box exists.
void CALLBACK box_timer(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = FindWindowA("#32770", box_caption.c_str());
    if (!box) return;
    // A timer without a window is known by its id alone, the one passed in here. It is stopped
    // first so that the box is answered once.
    KillTimer(nullptr, timer);
    char text[512] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    box_text = text;
    // The text is copied before this, since the box's controls go away with it. The answer is
    // posted, so this procedure returns before the box closes.
    PostMessageA(box, WM_COMMAND, GetDlgItem(box, IDYES) ? IDYES : IDOK, 0);
}

// Answers the next message box with that caption: Yes, or OK when it has no Yes.
void answer_box(const char *caption)
{
    box_caption = caption;
    // Cleared so that a box that does not appear leaves an empty text and not the one from an
    // earlier test.
    box_text.clear();
    SetTimer(nullptr, 0, 30, box_timer);
}

// Waits for the Settings window as box_timer waits for a box, then runs the test's steps from
// within the dialog's own message loop.
void CALLBACK open_timer(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = find_settings();
    if (!dialog) return;
    // Must come before the steps: they pump messages themselves, and a timer still running would
    // start them a second time.
    KillTimer(nullptr, timer);
    steps(dialog);
}

// Opens the window modally and returns its result. The call blocks until the dialog ends, so drive
// has to finish by pressing OK or Cancel.
INT_PTR run_settings(int tab, std::function<void(HWND)> drive)
{
    steps = std::move(drive);
    UINT_PTR timer = SetTimer(nullptr, 0, 30, open_timer);
    INT_PTR result = settings_window_open_at(nullptr, tab);
    // Stops the timer in case the window returned without being found; after a normal run it is
    // already gone and the call does nothing.
    KillTimer(nullptr, timer);
    return result;
}

// Compares just the start of a line, because what follows it, such as a measured time, differs
// from run to run.
bool was_logged(const std::vector<std::string> &lines, const char *start)
{
    for (const std::string &l : lines)
        if (l.compare(0, std::strlen(start), start) == 0) return true;
    return false;
}

// Gives each test a fresh fake program: known settings, empty logs and a host with the callbacks
// above.
class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Colorful Icons starts off, and the theme starts at 1, so both differ from what
        // defaults_of shows.
        values = {{"theme_mode", 1}, {"accent", 0}, {"color_icons", 0}, {"rewind_enabled", 0}, {"resume_choice", 0}};
        sent.clear();
        applied.clear();
        // Emptied before it is filled, so a callback that one test adds, such as
        // accent_right_click, is not there in the next.
        settings_window_host = {};
        settings_window_host.state = {value_of, radio_of, [](int) { return -1; }, nullptr, nullptr};
        settings_window_host.send_command = send_of;
        settings_window_host.shader_load_error = library_error;
        settings_window_host.shader_preset_apply = apply_of;
        settings_window_host.with_defaults = defaults_of;
        logged_lines();
    }
    void TearDown() override
    {
        // The host and the theme's settings outlive the fixture, so what a test may have changed
        // is put back here. theme_mode is not among them: the test that changes it restores it
        // itself.
        settings_window_host = {};
        *theme_settings.large_ui = 0;
    }
};

// The text of the window's tooltip for a control.
std::string tip_of(HWND dialog, HWND control)
{
    // Carries the owner into the enumeration and the tooltip out of it, as the callback gets a
    // single LPARAM.
    struct Find {
        HWND dialog, tip;
    } find = {dialog, nullptr};
    // A tooltip is a popup owned by the dialog and not one of its children, so it is looked for
    // among the thread's windows.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM lp) -> BOOL {
            Find *f = (Find *)lp;
            char cls[32] = "";
            GetClassNameA(w, cls, sizeof cls);
            // Returning TRUE goes on to the next window. strcmp is nonzero for another class, and
            // the owner test passes over tooltips of other windows.
            if (std::strcmp(cls, "tooltips_class32") || GetWindow(w, GW_OWNER) != f->dialog) return TRUE;
            f->tip = w;
            return FALSE;
        },
        (LPARAM)&find);
    if (!find.tip) return "";
    // The wide form: Wine gives at most 80 bytes through the ANSI one.
    wchar_t text[1024] = L"";
    TOOLINFOW info = {};
    info.cbSize = sizeof info;
    info.hwnd = dialog;
    // A tool is found by window and id together; here the id is the control's handle, so hwnd must
    // be the dialog.
    info.uId = (UINT_PTR)control;
    info.lpszText = text;
    SendMessageW(find.tip, TTM_GETTEXTW, 1024, (LPARAM)&info);
    char out[2048] = "";
    // The length -1 converts the terminating null as well, which makes out a finished string.
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

TEST_F(SettingsWindow, OpensAtTheAskedTabAndLogsItsMaking)
{
    // Starting values that would fail the checks, so that steps which did not run cannot pass for
    // a success.
    int current = -1, video_visible = 0, general_built = 1;
    std::string tip;
    INT_PTR result = run_settings(1, [&](HWND d) {
        current = (int)GetWindowLongPtrA(GetDlgItem(d, SETTINGS_TAB_STRIP), GWLP_USERDATA);
        HWND render = control_named(d, "Render Filter:");
        // Looks at the page's own style bit. IsWindowVisible would also ask about the dialog,
        // which may not be on the screen yet.
        video_visible = render && (GetWindowLongA(GetParent(render), GWL_STYLE) & WS_VISIBLE);
        general_built = control_named(d, "Colorful Icons") != nullptr;  // built when first shown
        tip = tip_of(d, combo_after(d, "Fullscreen Mode:"));
        SendMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(current, 1);
    EXPECT_TRUE(video_visible);
    EXPECT_FALSE(general_built);
    // Opening the window and pressing OK without a change sends nothing.
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(was_logged(logged_lines(), "Settings: window made in "));
    // A tip of several lines ends each in CR LF.
    EXPECT_EQ(tip.compare(0, 26, "How fullscreen is made.\r\nB"), 0) << tip;
    int bare = 0;
    // Counts line feeds without a carriage return before them; the test for i == 0 keeps the index
    // from going below the start.
    for (size_t i = 0; i < tip.size(); i++) bare += tip[i] == '\n' && (i == 0 || tip[i - 1] != '\r');
    EXPECT_EQ(bare, 0) << tip;
}

// With a catalogue the tip is translated line by line, its lines still ending in CR LF.
TEST_F(SettingsWindow, TranslatedTipsOfSeveralLines)
{
    // Hands over heap copies made by strdup, since the arguments are string literals.
    auto pair = [](const char *english, const char *translated) {
        tr_catalogue_insert(strdup(english), strdup(translated));
    };
    // Two of the tip's four lines get a translation. The other two must come through in English,
    // in their old places.
    pair("How fullscreen is made.", "So entsteht das Vollbild.");
    pair("Exclusive Fullscreen: the program owns the screen.", "Exklusiv: das Programm hat den Bildschirm fuer sich.");
    tr_catalogue_active = 1;
    std::string tip;
    run_settings(1, [&](HWND d) {
        tip = tip_of(d, combo_after(d, "Fullscreen Mode:"));
        SendMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
    });
    // Dropped and switched off before the check, because TearDown leaves the catalogue alone and
    // later tests look for English labels.
    tr_catalogue_drop();
    tr_catalogue_active = 0;
    EXPECT_EQ(tip, "So entsteht das Vollbild.\r\nBorderless Window: a window covering the screen, quick to switch.\r\n"
                   "Exklusiv: das Programm hat den Bildschirm fuer sich.\r\nTrue Exclusive Fullscreen: also "
                   "sets the screen mode chosen below.");
}

TEST_F(SettingsWindow, LargeWindowIsAtLeast871Wide)
{
    *theme_settings.large_ui = 1;
    int width = 0;
    run_settings(0, [&](HWND d) {
        RECT c;
        GetClientRect(d, &c);
        // A client rectangle starts at 0, so its right side is the width.
        width = c.right;
        SendMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_GE(width, 871);
}

TEST_F(SettingsWindow, CancelSendsTheCommandsThatPutTheRowsBack)
{
    INT_PTR result = run_settings(0, [](HWND d) {
        // Colorful Icons goes from 0 to 1 with 3724, then the third theme sends 4040 + 2 = 4042.
        // Cancel sends 4041 for the old theme 1 and 3724 again, which flips the icons back to 0.
        click_control(control_named(d, "Colorful Icons"));
        choose(combo_after(d, "Theme:"), 2);  // Dark
        // A page's WM_COMMAND that no row owns sends nothing, whatever its id.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(4041, BN_CLICKED), (LPARAM)d);
        SendMessageA(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(sent, (std::vector<int>{3724, 4042, 4041, 3724}));
    EXPECT_EQ(values["color_icons"], 0);
    EXPECT_EQ(values["theme_mode"], 1);
}

TEST_F(SettingsWindow, OkKeepsTheChosenAccent)
{
    INT_PTR result = run_settings(0, [](HWND d) {
        // Item 4 of the list is command 3700 + 4 = 3704. OK adds no command of its own.
        choose(combo_after(d, "Accent Color:"), 4);
        SendMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(sent, (std::vector<int>{3704}));
    EXPECT_EQ(values["accent"], 4);
}

TEST_F(SettingsWindow, CancelReturnsToTheHiddenAccent)
{
    // Accent 20 is the last command, 3720. The list shows it as a 21st item because it is the
    // current choice, and Cancel must be able to return to it.
    values["accent"] = 20;
    int items = 0;
    run_settings(0, [&](HWND d) {
        HWND combo = combo_after(d, "Accent Color:");
        items = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
        choose(combo, 4);
        SendMessageA(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(items, 21);
    EXPECT_EQ(sent, (std::vector<int>{3704, 3720}));
    EXPECT_EQ(values["accent"], 20);
}

TEST_F(SettingsWindow, TheSeventhRightClickOnAccentColorChoosesTheHiddenAccent)
{
    // Static so that the lambda can use it without a capture and still become a plain function
    // pointer; set to 0 separately because a static keeps its value if the test is repeated.
    static int clicks;
    clicks = 0;
    settings_window_host.accent_right_click = [] { return ++clicks == 7 ? 1 : 0; };
    int items_before = 0, items_after = 0;
    run_settings(0, [&](HWND d) {
        HWND combo = combo_after(d, "Accent Color:");
        items_before = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
        // The message goes to the combo's parent with the combo as its source, the way a control's
        // right click is passed up. The first six must change nothing; the seventh adds the item
        // and sends 3720.
        for (int k = 0; k < 7; k++) SendMessageA(GetParent(combo), WM_CONTEXTMENU, (WPARAM)combo, MAKELPARAM(10, 10));
        items_after = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
        SendMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(items_before, 20);
    EXPECT_EQ(items_after, 21);
    EXPECT_EQ(sent, (std::vector<int>{3720}));
}

TEST_F(SettingsWindow, RestoreDefaultsOfOneTabLeavesTheOthers)
{
    // Set away from the defaults so that both rows have something to restore: 2 becomes 0 with
    // 4040, and 5 becomes 0 with 3700.
    values["theme_mode"] = 2;
    values["accent"] = 5;
    run_settings(0, [](HWND d) {
        // Another tab built first: its rows are left alone (Enable Rewind is off, on by default).
        tab_strip_select(GetDlgItem(d, SETTINGS_TAB_STRIP), 4);
        // The strip's change notice is sent by hand after the selection, so that the dialog
        // switches to the page and builds it.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(SETTINGS_TAB_STRIP, TAB_STRIP_CHANGED),
                     (LPARAM)GetDlgItem(d, SETTINGS_TAB_STRIP));
        tab_strip_select(GetDlgItem(d, SETTINGS_TAB_STRIP), 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(SETTINGS_TAB_STRIP, TAB_STRIP_CHANGED),
                     (LPARAM)GetDlgItem(d, SETTINGS_TAB_STRIP));
        // Set up first, since the question is asked inside settings_restore_defaults, which waits
        // for the answer.
        answer_box("Restore Tab Defaults");
        settings_restore_defaults(d, 0);
        SendMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(box_text, "Put every setting on this tab back to its default?\n\nThe other tabs are left as they are.");
    // Theme to System, Accent to Default, Colorful Icons on; nothing of Interface Size or Language.
    EXPECT_EQ(sent, (std::vector<int>{4040, 3700, 3724}));
    EXPECT_EQ(values["theme_mode"], 0);
    EXPECT_EQ(values["color_icons"], 1);
    // Still 0 although defaults_of showed 1 for it, so the tab built earlier was not restored
    // along with this one.
    EXPECT_EQ(values["rewind_enabled"], 0);
}

TEST_F(SettingsWindow, EnableShaderWithoutTheLibraryExplainsAndStaysUnticked)
{
    int ticked = -1;
    run_settings(1, [&](HWND d) {
        HWND box = control_named(d, "Enable Shader");
        answer_box("Enable Shader");
        click_control(box);
        // Read after the click has returned, so the box has been answered and this is the final
        // state of the tick.
        ticked = (int)SendMessageA(box, BM_GETCHECK, 0, 0);
        SendMessageA(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(box_text, "No shader library here.");
    EXPECT_EQ(ticked, BST_UNCHECKED);
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(sent.empty());
}

// Reads what is really on the screen, in screen coordinates; a window lying over the point would
// be read instead.
COLORREF screen_pixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

// Shows the window (the dialog manager shows it only when its queue runs empty) and
// pumps messages for a tenth of a second, so that it reaches the screen.
void show_and_settle(HWND window)
{
    ShowWindow(window, SW_SHOW);
    // Ten rounds of 10 ms. Each round empties the queue before it sleeps, so paint messages that
    // arrive late are still handled.
    for (int t = 0; t < 100; t += 10) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(10);
    }
}

// The plain mean of the three channels, 0 to 255; pure red gives 85.
int brightness(COLORREF c) { return (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3; }

// The General and Video tabs (groups, drop-downs, the shader area) in Light and Dark,
// Normal and Large are painted in the look's background; the Normal Video pages are kept
// as pictures beside the test (a capture takes a while under Wine).
TEST_F(SettingsWindow, PagesArePaintedInTheLightAndTheDarkLook)
{
    // Kept here because TearDown resets the Large setting but not the theme mode.
    const int saved_mode = *theme_settings.theme_mode;
    for (int look = 1; look <= 2; look++)
        for (int large = 0; large <= 1; large++) {
            *theme_settings.theme_mode = look;
            *theme_settings.large_ui = large;
            run_settings(0, [&](HWND d) {
                show_and_settle(d);
                HWND strip = GetDlgItem(d, SETTINGS_TAB_STRIP);
                for (int tab = 0; tab < 2; tab++) {
                    tab_strip_select(strip, tab);
                    SendMessageA(d, WM_COMMAND, MAKEWPARAM(SETTINGS_TAB_STRIP, TAB_STRIP_CHANGED), (LPARAM)strip);
                    // RDW_UPDATENOW paints before the call returns; without it the pixel below
                    // could still show the page before.
                    RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                    char name[96];
                    std::snprintf(name, sizeof name, "settings_%s_%s_%s.bmp", look == 1 ? "light" : "dark",
                                  large ? "large" : "normal", tab_names_for_pictures[tab]);
                    if (!large && tab == 1) save_window_picture(d, test_own_folder() + name);
                    // A point of the page's margin, below the strip.
                    RECT strip_rect;
                    GetWindowRect(strip, &strip_rect);
                    // Six pixels in from the strip's left edge and six below it, where no control
                    // lies.
                    COLORREF margin = screen_pixel(strip_rect.left + 6, strip_rect.bottom + 6);
                    // The limits leave a wide gap between them, so the shades of a look may change
                    // a little without failing the test.
                    if (look == 1) EXPECT_GT(brightness(margin), 180) << name;
                    else EXPECT_LT(brightness(margin), 80) << name;
                    // The buttons are checked for the Dark General page alone, and just where the
                    // system does not draw dark buttons itself.
                    if (look != 2 || tab != 0 || theme_system_dark_mode) continue;
                    // Its push buttons too, where the system has no dark buttons (Wine): a
                    // point of the face left of the label.
                    if (!large) save_window_picture(d, test_own_folder() + name);
                    for (const char *label : {"Clear Cover Cache", "Data Folders...", "Game Folders..."}) {
                        HWND button = win32_controls::control_named(d, label);
                        ASSERT_NE(button, nullptr) << label;
                        RECT r;
                        GetWindowRect(button, &r);
                        // Five pixels in from the left edge at half height, past the border and
                        // short of the centred label.
                        EXPECT_LT(brightness(screen_pixel(r.left + 5, (r.top + r.bottom) / 2)), 80)
                            << name << " " << label;
                    }
                }
                SendMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
            });
        }
    *theme_settings.theme_mode = saved_mode;
    // Four openings with tab changes and OK must not have sent a command.
    EXPECT_TRUE(sent.empty());
}

}  // namespace settings_window_win32_test

// The program's folders: none here.
const char *path_resolve(const char *name) { return name; }
