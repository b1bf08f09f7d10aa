// The Controls window under a real window manager: driven from a thread timer one step
// per tick while its modal loop runs; pads and the clock come from the scripted input
// host, keys from it or from SendInput, and a fake main window takes the port commands.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls_window_win32.h"
#include "win32_program.h"
#include "frontend/base/command_ids.h"
#include "input_hotplug.h"
#include "input_test_host.h"
#include "tests/frontend/ui/ui_test_host.h"
#include "pad_picture.h"
#include "frontend/ui/tab_strip_win32.h"
#include "frontend/ui/theme.h"
#include "frontend/base/translation.h"

namespace controls_window_test {

using Step = std::function<void(HWND)>;
// File-level state, because a timer callback gets no pointer of its own: run_window fills these
// three and drive works through them.
std::vector<Step> steps;
// Index of the step to run next. A step may lower it by one to be run again on the next tick, as
// once_ready and after do.
size_t next_step;
// Null until a tick finds the dialog; drive also clears it when the handle no longer names a
// window.
HWND window;

// Takes the first visible window of class "#32770", the system's class for dialog boxes; returning
// FALSE ends the enumeration. A class name longer than the buffer arrives cut to 15 characters and
// cannot match.
BOOL CALLBACK find_dialog(HWND w, LPARAM)
{
    char name[16];
    if (IsWindowVisible(w) && GetClassNameA(w, name, sizeof name) && !std::strcmp(name, "#32770")) {
        window = w;
        return FALSE;
    }
    return TRUE;
}

// The dialog's modal loop dispatches this on the test's own thread, so steps may touch controls
// and globals without locks. The tick that finds the window only brings it to the front; the first
// step comes one tick later.
void CALLBACK drive(HWND, UINT, UINT_PTR, DWORD)
{
    if (!window || !IsWindow(window)) {
        window = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), find_dialog, 0);
        if (!window) return;
        // SendInput delivers to the foreground window, so the steps that send keys depend on this.
        SetForegroundWindow(window);
        return;
    }
    // The index moves on before the step is called, which is why a step that wants repeating takes
    // one off. When the steps run out with the window still open, the EndDialog below closes it
    // with -1, so a script that forgets to close it does not hang the run.
    if (next_step < steps.size()) steps[next_step++](window);
    else EndDialog(window, -1);
}

// Plays a script against a window and returns what open returned, such as IDOK or IDCANCEL, or -1
// if drive had to end the dialog. The script must be complete before open is called, because open
// blocks until the window closes.
INT_PTR run_window(const std::function<INT_PTR()> &open, std::vector<Step> script_steps)
{
    steps = std::move(script_steps);
    next_step = 0;
    window = nullptr;
    // Started before open, since nothing after open runs while the modal loop does. A timer
    // without a window gets a new id, and KillTimer needs that returned id, not the 0 passed in.
    UINT_PTR timer = SetTimer(nullptr, 0, 60, drive);
    INT_PTR result = open();
    KillTimer(nullptr, timer);
    // Catches a window that closed too early, when later steps and their expectations would
    // otherwise be skipped in silence.
    EXPECT_EQ(next_step, steps.size()) << "steps left undone";
    return result;
}

// Text longer than 511 characters is cut; a control that does not exist gives an empty string.
std::string text(HWND dialog, int id)
{
    char t[512] = "";
    GetDlgItemTextA(dialog, id, t, sizeof t);
    return t;
}

// Sent, not posted: the dialog has finished handling the click when this returns, so a step can
// check the outcome on its next line. It does not flip a check box, so callers set the check mark
// themselves first.
void click(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's choice would cause
// is sent by hand afterwards.
void choose(HWND dialog, int id, int pos)
{
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, (WPARAM)pos, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)GetDlgItem(dialog, id));
}

// Stores the index where the strip keeps its selection, then sends the change notice; in the other
// order the dialog would read the old tab. Tabs 0 and 1 are the players and 2 is Extras.
void select_tab(HWND dialog, int tab)
{
    HWND strip = GetDlgItem(dialog, 1099);
    SetWindowLongPtrA(strip, GWLP_USERDATA, tab);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1099, TAB_STRIP_CHANGED), (LPARAM)strip);
}

// The fake main window: port commands change the port positions.
std::vector<int> commands;
// List position of each port, written by owner_proc and read back by the window through
// port_index. Both start at 1 in SetUp.
int ports[2] = {1, 1};
int running_32x;
// The last settings handed to store. Tests assert that stores is 1 before they read it, so
// leftovers from an earlier test cannot pass for a result.
ControlsSettings stored;
int stores;

// Records each command in order and turns a port command into a list position by its distance from
// the first id of its range. Choosing position 2 for port A sends 512, which sets ports[0] to 2;
// 511 sets it back to 1.
LRESULT CALLBACK owner_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COMMAND) {
        int id = LOWORD(wp);
        commands.push_back(id);
        if (id >= CMD_PORT_A_FIRST && id <= CMD_PORT_A_LAST) ports[0] = id - CMD_PORT_A_FIRST;
        if (id >= CMD_PORT_B_FIRST && id <= CMD_PORT_B_LAST) ports[1] = id - CMD_PORT_B_FIRST;
        return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

// Bindings come from input_settings, so a test that wants another key must set it before it opens
// the window. Dead zone 25 and turbo 4 differ from the values that Restore Defaults brings, so a
// restore is visible in the results.
void load(ControlsSettings *out)
{
    std::memset(out, 0, sizeof *out);
    for (int p = 0; p < 2; p++) {
        out->players[p].binding = input_settings.players[p];
        out->players[p].pad_type = 3;
        out->players[p].dead_zone = 25;
    }
    out->turbo_speed = 4;
    std::snprintf(out->combos, sizeof out->combos, "F = A+B");
}

void defaults(int, PlayerControls *out)
{
    std::memset(&out->binding, 0, sizeof out->binding);
    out->binding.keys[ROW_UP] = 'U';
    out->pad_type = 3;
    out->dead_zone = 20;
}

// Copies the whole struct, so tests can read the settings after the window has closed.
void store(const ControlsSettings *in)
{
    stored = *in;
    stores++;
}

int port_index(int port) { return ports[port]; }

// A profile row with one saved profile "pad", which binds Player 1's Up to Z.
std::vector<std::string> profile_commands;
// Logs each call as "command:box", for example "1:pad" for a load with pad in the name box. The
// row is filled in on every call, but the bindings and status change on a load alone, and that is
// the one case that returns 1.
int fake_profile(int command, const char *box, ControlsProfile *p, ControlsProfileRow *out)
{
    profile_commands.push_back(std::to_string(command) + ":" + box);
    out->count = 1;
    std::snprintf(out->names[0], sizeof out->names[0], "pad");
    out->buttons = ProfileButtons{1, 1, 0, 1};
    if (command == PROFILE_LOAD) {
        p->keys[0][ROW_UP] = 'Z';
        std::snprintf(out->current, sizeof out->current, "pad");
        std::snprintf(out->status, sizeof out->status, "Profile \"pad\" loaded. Press OK to keep it.");
        return 1;
    }
    return 0;
}

std::vector<std::string> asked;
// Answers Yes at once and keeps the question. A real message box would open a second modal loop
// and hold up the step that caused it.
int record_question(HWND, const char *text, const char *caption, UINT)
{
    asked.push_back(std::string(caption) + ": " + text);
    return IDYES;
}

// What choose_menu returns as the user's pick. SetUp puts it back to 0; the restore test sets 1
// for This Tab.
int menu_choice;
std::vector<std::string> menu_items;
// Stands in for showing the popup menu: it copies the item texts by position, for checking
// afterwards, and returns the prepared choice without waiting for a user.
int choose_menu(HMENU menu, int, int)
{
    menu_items.clear();
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        char t[64] = "";
        GetMenuStringA(menu, (UINT)i, t, sizeof t, MF_BYPOSITION);
        menu_items.push_back(t);
    }
    return menu_choice;
}

// Puts all events into one SendInput call, so no other input gets between them. Each pair is a key
// and whether it goes down. A key sent down stays held for the whole desktop until a later step
// sends it up.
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
int lib32x_running(void) { return running_32x; }

void screenshot(HWND d, const char *path);

// A step that waits, repeating, until ready says so (at most timeout_ms), then does then.
Step once_ready(std::function<bool(HWND)> ready, Step then, DWORD timeout_ms = 3000)
{
    // Holds the tick of the first attempt, 0 before that. It is shared because the lambda's
    // captures are const and std::function may copy it. Time counts from the first call, not from
    // when the script was built.
    auto first = std::make_shared<DWORD>(0);
    return [=](HWND d) {
        if (!*first) *first = GetTickCount();
        if (!ready(d) && GetTickCount() - *first < timeout_ms) {
            // Undoes the increment in drive, so this same step runs again on the next tick. After
            // the timeout, then runs anyway, and its expectations report what did not happen.
            next_step--;
            return;
        }
        then(d);
    };
}

// The scripted host with the keyboard's real state, so keys sent with SendInput count.
InputHost real_keys_host;
// Call this before opening the window. It keeps the pads and clock of the scripted host and
// replaces the key query alone. The copy is a global because the input code is given a pointer to
// it, which TearDown takes back.
void use_real_keys(void)
{
    real_keys_host = scripted_host;
    // The top bit says the key is down now. The other bits are masked out, so an earlier press
    // that has ended does not count.
    real_keys_host.key_down = [](int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0 ? 1 : 0; };
    input_set_host(&real_keys_host);
}

int screen_dpi(void)
{
    HDC dc = GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi;
}

// The window's width rule at this screen for a translation stretch.
ControlsLayout layout_at(int percent)
{
    // Uses the layout function with this screen's own measures, so expected positions follow the
    // DPI and screen width instead of being fixed pixels.
    return controls_layout(0, screen_dpi(), GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CXFIXEDFRAME),
                           percent);
}

// A point of the six-button picture in client coordinates, in per mille of the picture
// box; percent is the translation stretch (the box keeps its size and moves with its centre).
POINT picture_point(int x_permille, int y_permille, int percent = 100)
{
    // Starts from the unstretched layout even for a translated window, because the stretch moves
    // the box but does not resize it.
    ControlsLayout l = layout_at(100);
    int left = l.margin + l.left + l.gap;
    // Scales the centre, then steps back half a width. With left 150, a box 100 wide and percent
    // 150, the centre goes from 200 to 300 and left becomes 250. Scaling left directly would give
    // 225 and miss the spots.
    left = (left + l.box_width / 2) * percent / 100 - l.box_width / 2;
    // The stretch does not enter here: it works horizontally, while the box stays centred in the
    // height of its band.
    int top = l.tab_height + l.margin + controls_size(8, 9, 0, screen_dpi()) + (l.band - l.box_height) / 2;
    return POINT{left + (int)std::lround(x_permille * l.box_width / 1000.0),
                 top + (int)std::lround(y_permille * l.box_height / 1000.0)};
}

// Coordinates are in the client area of the window passed in, which may be a button as well as the
// dialog. UpdateWindow carries out pending painting first; without it the pixel could still show
// the state before the last change.
COLORREF pixel_at(HWND window, int x, int y)
{
    UpdateWindow(window);
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

// At the six-button pad's A spot, dx pixels to the right of its centre.
COLORREF a_spot_colour(HWND d, int dx = 0)
{
    POINT p = picture_point(669, 595);
    return pixel_at(d, p.x + dx, p.y);
}
// The lit spot's warm white at its centre; the learn animation's amber disc off its centre.
bool lit(COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) > 170; }
// Amber has little blue: (255, 170, 0) passes, since 0 is below 127, while a white such as (255,
// 255, 255) does not.
bool learning_spot(COLORREF c) { return GetRValue(c) > 120 && GetBValue(c) < GetRValue(c) / 2; }
bool dark_button(COLORREF c) { return GetRValue(c) < 90 && GetGValue(c) < 90; }

// Gives each test a hidden owner window and fresh shared state. The globals above outlive a single
// test, so whatever a test may change has to be set again in SetUp or undone in TearDown.
class ControlsWindow : public ::testing::Test {
protected:
    HWND owner = nullptr;
    void SetUp() override
    {
        scripted_reset();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = owner_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ControlsTestOwner";
        // The class stays registered for the life of the process, so from the second test on this
        // call changes nothing and the first registration serves.
        RegisterClassA(&wc);
        // Created without WS_VISIBLE and of another class than "#32770", so find_dialog cannot
        // mistake it for the Controls window.
        owner = CreateWindowExA(0, "ControlsTestOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        commands.clear();
        ports[0] = ports[1] = 1;
        running_32x = 0;
        stores = 0;
        input_settings.players[0].device_index = -1;
        input_settings.players[1].device_index = -1;
        // Different keys for the two players, so the text of the Up button tells which player's
        // tab is shown.
        input_settings.players[0].keys[ROW_UP] = 'W';
        input_settings.players[1].keys[ROW_UP] = 'I';
        // Filled by position: the order here has to match the order of the fields in
        // ControlsWindowHost.
        controls_window_host = {load,           defaults,        store,       port_index,
                                lib32x_running, record_question, choose_menu, fake_profile};
        profile_commands.clear();
        asked.clear();
        menu_choice = 0;
    }
    void TearDown() override
    {
        DestroyWindow(owner);
        controls_window_host = ControlsWindowHost{};
        // Drops the host that use_real_keys may have set, so the next test does not read the real
        // keyboard.
        input_set_host(nullptr);
    }
};

// The font of a control has a glyph for the character.
bool font_has_glyph(HWND control, WCHAR ch)
{
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(control, WM_GETFONT, 0, 0));
    WORD glyph = 0xFFFF;
    // The flag makes a missing character come back as 0xFFFF. Without it the font's default glyph
    // would be returned and a missing arrow would look present.
    DWORD r = GetGlyphIndicesW(dc, &ch, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
    // The control's font is not ours, so the context gets its old font back before it is released.
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return r != GDI_ERROR && glyph != 0xFFFF;
}

LOGFONTA font_of(HWND window)
{
    // Stays all zero if the window reports no font, so a comparison against an expected height
    // fails.
    LOGFONTA lf = {};
    GetObjectA((HFONT)SendMessageA(window, WM_GETFONT, 0, 0), sizeof lf, &lf);
    return lf;
}

// A click into the Saved Combos list below its last row, where no row is.
void click_list_space(HWND d)
{
    HWND list = GetDlgItem(d, 1622);
    // Row 11 counts from zero. Scrolling to it first leaves any free space of the list directly
    // below it.
    SendMessageA(list, LVM_ENSUREVISIBLE, 11, FALSE);
    // LVM_GETITEMRECT reads the wanted kind of rectangle from the left field, so LVIR_BOUNDS is an
    // input there and is overwritten by the answer.
    RECT item = {LVIR_BOUNDS, 0, 0, 0}, client;
    SendMessageA(list, LVM_GETITEMRECT, 11, (LPARAM)&item);
    GetClientRect(list, &client);
    LVHITTESTINFO hit = {};
    hit.pt = POINT{20, item.bottom + 2};
    // These two checks make sure the click really lands on empty space; on a row it would select
    // that row and the caller's expectation would mean something else.
    ASSERT_LT(hit.pt.y, client.bottom) << "no empty space below the rows";
    ASSERT_EQ(SendMessageA(list, LVM_HITTEST, 0, (LPARAM)&hit), -1) << "no empty space below the rows";
    // The list tracks the button until it is let go: the release waits in its queue.
    PostMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(hit.pt.x, hit.pt.y));
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hit.pt.x, hit.pt.y));
    // Takes messages for the list alone. The thread timer's tick belongs to no window, so it stays
    // queued and cannot start the next step in the middle of this one.
    MSG m;
    while (PeekMessageA(&m, list, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// Opens the window twice, once on each entry point, and in each run switches tabs to see that one
// page's controls hide while the other's show.
TEST_F(ControlsWindow, OpensOnPlayer1AndOnExtrasThenShowsPlayer1)
{
    run_window([&] { return controls_open(owner, 0); },
               {[](HWND d) {
                    EXPECT_EQ(GetWindowLongPtrA(GetDlgItem(d, 1099), GWLP_USERDATA), 0);
                    // The window's font is the template's at 110 %, normal weight, on every child.
                    LOGFONTA lf = font_of(GetDlgItem(d, 1071));
                    // At 96 DPI MulDiv rounds 8 points to 11 pixels, and -11 * 110 / 100 is cut to
                    // -12; at 144 DPI it is 16 and then -17. Keep this order of integer steps, or
                    // the result may be off by one.
                    EXPECT_EQ(lf.lfHeight, -MulDiv(8, screen_dpi(), 72) * 110 / 100);
                    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
                    // Compares font handles, so the child must use the dialog's own font and not
                    // merely one that looks the same.
                    EXPECT_EQ(SendDlgItemMessageA(d, 1071, WM_GETFONT, 0, 0), SendMessageA(d, WM_GETFONT, 0, 0));
                    EXPECT_EQ(SendDlgItemMessageA(d, 1016, WM_GETFONT, 0, 0), SendMessageA(d, WM_GETFONT, 0, 0));
                    EXPECT_TRUE(font_has_glyph(GetDlgItem(d, 1088), 0x21BB)) << font_of(GetDlgItem(d, 1088)).lfFaceName;
                    EXPECT_EQ(text(d, 1071), "W");
                    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 1071)));
                    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 1611)));
                    select_tab(d, 1);
                    EXPECT_EQ(text(d, 1071), "I");
                },
                [](HWND d) { click(d, IDCANCEL); }});
    run_window([&] { return controls_open_extras(owner); },
               {[](HWND d) {
                    EXPECT_EQ(GetWindowLongPtrA(GetDlgItem(d, 1099), GWLP_USERDATA), 2);
                    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 1611)));
                    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 1071)));
                    // Row 1 stays selected after a click on empty list space.
                    EXPECT_EQ(SendDlgItemMessageA(d, 1622, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 0);
                    click_list_space(d);
                    EXPECT_EQ(SendDlgItemMessageA(d, 1622, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 0);
                    // Comes from the combo text "F = A+B" that load supplies.
                    EXPECT_EQ(text(d, 1624), "Key F");
                    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1628)));
                    select_tab(d, 0);
                    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 1071)));
                    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 1611)));
                    EXPECT_EQ(text(d, 1071), "W");
                },
                [](HWND d) { click(d, IDCANCEL); }});
    // No timer drives this call, so an unknown tab has to be refused with 0 before any modal loop
    // starts; a window opened here would wait for a user.
    EXPECT_EQ(controls_open(owner, 5), 0);
}

// Runs the same choice twice, ended by Cancel and then by OK. The port command goes out at the
// moment of choice in both, and the end decides whether a second command takes it back.
TEST_F(ControlsWindow, PortChoiceActsAtOnceCancelPutsItBackOkKeepsIt)
{
    INT_PTR r = run_window([&] { return controls_open_extras(owner); },
                           {[](HWND d) {
                                choose(d, 1611, 2);  // Mouse
                                EXPECT_EQ(commands, std::vector<int>{512});
                                EXPECT_EQ(SendDlgItemMessageA(d, 1611, CB_GETCURSEL, 0, 0), 2);
                            },
                            [](HWND d) { click(d, IDCANCEL); }});
    EXPECT_EQ(r, IDCANCEL);
    // Cancel sends a command for the position held when the window opened: 511 for position 1.
    EXPECT_EQ(commands, (std::vector<int>{512, 511}));
    EXPECT_EQ(ports[0], 1);

    commands.clear();
    r = run_window([&] { return controls_open_extras(owner); },
                   {[](HWND d) { choose(d, 1611, 2); }, [](HWND d) { click(d, IDOK); }});
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(commands, std::vector<int>{512});
    EXPECT_EQ(ports[0], 2);
    // The count is not reset between the two runs, so 1 also shows that Cancel stored nothing.
    EXPECT_EQ(stores, 1);
    EXPECT_STREQ(stored.combos, "F = A+B");
    EXPECT_EQ(stored.turbo_speed, 4);
}

// Follows a profile from the name box through fake_profile into the edited bindings, and from
// there to store when OK is pressed.
TEST_F(ControlsWindow, ProfileRowLoadsIntoTheWindow)
{
    run_window([&] { return controls_open(owner, 0); },
               {[](HWND d) {
                    EXPECT_EQ(SendDlgItemMessageA(d, 1640, CB_GETCOUNT, 0, 0), 1);
                    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1642)));  // Save
                    // Loading goes by the text in the box, so the name is put there before the
                    // click.
                    SetDlgItemTextA(d, 1640, "pad");
                    click(d, 1646);  // Load
                    EXPECT_EQ(text(d, 1071), "Z");
                    EXPECT_EQ(text(d, 1016), "Profile \"pad\" loaded. Press OK to keep it.");
                },
                [](HWND d) { click(d, IDOK); }});
    ASSERT_EQ(stores, 1);
    EXPECT_EQ(stored.players[0].binding.keys[ROW_UP], 'Z');
    // The first call comes with the window's opening, while the name box is still empty; it is the
    // one that fills the list.
    EXPECT_EQ(profile_commands.at(0), "0:");
    // Searched for, not expected at a fixed place, since other calls may come between opening and
    // loading.
    EXPECT_NE(std::find(profile_commands.begin(), profile_commands.end(), "1:pad"), profile_commands.end());
}

// A click at a point of the picture box, in per mille of the six-button picture.
void click_picture(HWND d, int x_permille, int y_permille, int percent = 100)
{
    POINT p = picture_point(x_permille, y_permille, percent);
    SendMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(d, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

TEST_F(ControlsWindow, AClickOnASpotStartsItsCaptureAndBetweenSpotsNothing)
{
    run_window([&] { return controls_open(owner, 0); },
               {[](HWND d) {
                    // The labels still read Left and Right afterwards, so neither row has gone
                    // into capture.
                    click_picture(d, 248, 426);  // between Left and Right, farther than the radius from both
                    EXPECT_EQ(text(d, 1071 + ROW_LEFT), "Left");
                    EXPECT_EQ(text(d, 1071 + ROW_RIGHT), "Right");
                    click_picture(d, 247, 326);  // Up
                    // A search backwards from position 0 can match at the start alone, so this
                    // tests a prefix; the message shows the real text on failure.
                    EXPECT_EQ(text(d, 1071 + ROW_UP).rfind("[Waiting", 0), 0u) << text(d, 1071 + ROW_UP);
                },
                [](HWND d) { click(d, IDCANCEL); },  // leaves learn mode only
                [](HWND d) {
                    EXPECT_EQ(text(d, 1071 + ROW_UP), "W");
                    click(d, IDCANCEL);
                }});
}

TEST_F(ControlsWindow, With32xGameThePortAndModelListsAreDisabled)
{
    // Set after SetUp has cleared it and before the window opens, so the window sees a running
    // game from its first query.
    running_32x = 1;
    run_window([&] { return controls_open_extras(owner); }, {[](HWND d) {
                                                                 EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1611)));
                                                                 EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1613)));
                                                                 EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1015)));
                                                                 EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
                                                             },
                                                             [](HWND d) { click(d, IDCANCEL); }});
}

LONG button_type(HWND d, int id) { return GetWindowLongA(GetDlgItem(d, id), GWL_STYLE) & BS_TYPEMASK; }

// The stretch that gives a client width under the layout rule.
int stretch_of(int client_width)
{
    // Finds the smallest percent whose layout has exactly this width. A width that fits no percent
    // gives 0, which fails the caller's check for more than 110.
    for (int p = 100; p <= 180; p++)
        if (layout_at(p).client_width == client_width) return p;
    return 0;
}

// The German label has 23 characters against 17 in English, so the layout must widen; the test
// then checks that buttons, tab strip and picture all moved with it.
TEST_F(ControlsWindow, ALongTranslationStretchesTheWindowAndThePictureKeepsItsCentre)
{
    // Static, so the step lambda can use it without a capture.
    static int normal_width;
    normal_width = layout_at(100).client_width;
    fake_languages({{"de.po", "msgid \"Controller Model:\"\nmsgstr \"Modell des Controllers:\"\n"}});
    // The catalogue must be in place before the window opens, because its width is worked out from
    // the translated texts.
    ASSERT_EQ(load_language("de"), 1);
    run_window([&] { return controls_open(owner, 0); },
               {[](HWND d) {
                    RECT r, ok, strip;
                    GetClientRect(d, &r);
                    int percent = stretch_of(r.right);
                    EXPECT_GT(percent, 110) << r.right << " against " << normal_width;
                    EXPECT_GT(r.right, normal_width);
                    GetWindowRect(GetDlgItem(d, IDOK), &ok);
                    // Turns both corners of the screen rectangle into client coordinates in one
                    // call, treating the RECT as two points.
                    MapWindowPoints(nullptr, d, (POINT *)&ok, 2);
                    EXPECT_LE(ok.right, r.right);
                    // Proves that the OK button moved too: its right edge lies beyond where an
                    // unstretched window would end.
                    EXPECT_GT(ok.right, normal_width);
                    GetWindowRect(GetDlgItem(d, 1099), &strip);
                    EXPECT_EQ(strip.right - strip.left, r.right);
                    // The Up spot where the moved picture box puts it.
                    POINT p = picture_point(247, 326, percent);
                    // The press alone starts the capture; no release is sent. The first Cancel
                    // below then leaves the capture and the second closes the window.
                    SendMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
                    EXPECT_EQ(text(d, 1071 + ROW_UP).rfind("[Waiting", 0), 0u) << text(d, 1071 + ROW_UP);
                },
                [](HWND d) { click(d, IDCANCEL); }, [](HWND d) { click(d, IDCANCEL); }});
    // The catalogue is global, and later tests compare English texts.
    tr_catalogue_drop();
}

// Follows one capture from start to end: button pressed, nothing held, key taken, spot dark again,
// OK. The waits between them hang on the window's state, so a slow machine delays the test but
// does not upset its order.
TEST_F(ControlsWindow, KeySentDuringACaptureIsBoundShownAndStoredAtOk)
{
    use_real_keys();
    run_window([&] { return controls_open(owner, 0); },
               {[](HWND d) {
                    EXPECT_TRUE(dark_button(a_spot_colour(d)));
                    click(d, 1071 + ROW_A);
                },
                // Once the capture has seen nothing held, it takes the next key.
                once_ready([](HWND) { return controls_state.learn.state == 2; },
                           [](HWND d) {
                               EXPECT_EQ(text(d, 1071 + ROW_A).rfind("[Waiting", 0), 0u) << text(d, 1071 + ROW_A);
                               // The row's button is the window's own, in the accent colour; the
                               // others stay plain. The row's spot shows the learn animation.
                               EXPECT_EQ(button_type(d, 1071 + ROW_A), BS_OWNERDRAW);
                               EXPECT_EQ(button_type(d, 1071 + ROW_B), BS_PUSHBUTTON);
                               HWND a = GetDlgItem(d, 1071 + ROW_A);
                               // A point just inside the button's corner, clear of the centred
                               // label, so the pixel shows the background.
                               EXPECT_EQ(pixel_at(a, 3, 3), (COLORREF)theme_accent_color());
                               // Six pixels off the centre, where the animation's amber disc is
                               // visible.
                               COLORREF spot = a_spot_colour(d, 6);
                               EXPECT_TRUE(learning_spot(spot)) << std::hex << spot;
                               screenshot(d, "controls_learning.bmp");
                               // Held down until the next step has seen it. The key state is
                               // polled, so a press and release sent together could both fall
                               // between two polls.
                               send_keys({{VK_SPACE, true}});
                           }),
                once_ready([](HWND d) { return text(d, 1071 + ROW_A) == "Space"; },
                           [](HWND d) {
                               // Released as soon as the binding shows, or Space would stay held
                               // for the steps and tests that follow.
                               send_keys({{VK_SPACE, false}});
                               EXPECT_EQ(text(d, 1071 + ROW_A), "Space");
                               EXPECT_NE(text(d, 1016).find("Space is now on A."), std::string::npos) << text(d, 1016);
                               EXPECT_EQ(button_type(d, 1071 + ROW_A), BS_PUSHBUTTON);
                           }),
                once_ready([](HWND) { return controls_state.highlight == 0; },
                           [](HWND d) {
                               EXPECT_TRUE(dark_button(a_spot_colour(d)));
                               click(d, IDOK);
                           })});
    ASSERT_EQ(stores, 1);
    // 0x20 is the virtual key code of Space.
    EXPECT_EQ(stored.players[0].binding.keys[ROW_A], 0x20);
    EXPECT_EQ(stored.players[1].binding.keys[ROW_UP], 'I');
}

// Restores one player's tab and checks what changes (Player 2's binding and dead zone, the turbo
// rate) against what must not: Player 1, the combos and the ports.
TEST_F(ControlsWindow, RestoreDefaultsThisTabOnPlayer2LeavesTheRestAlone)
{
    menu_choice = 1;  // This Tab
    run_window([&] { return controls_open(owner, 1); },
               {[](HWND d) {
                    EXPECT_EQ(SendDlgItemMessageA(d, 1086, CB_GETCURSEL, 0, 0), 4);
                    // Menu, question and restore all run inside this one call, because the fakes
                    // answer at once; the checks can follow directly.
                    click(d, 1013);
                    EXPECT_EQ(menu_items, (std::vector<std::string>{"This Tab", "All Tabs"}));
                    ASSERT_EQ(asked.size(), 1u);
                    EXPECT_EQ(asked[0], "Restore Defaults: Put the keys, buttons, pad type, deadzone, turbo ticks and "
                                        "turbo rate of Player 2 back to their defaults?");
                    EXPECT_EQ(text(d, 1071), "U");
                    EXPECT_EQ(text(d, 1016), "Controls set to their defaults. Press OK to keep them.");
                    // The turbo list goes from the loaded 4 to 2. The value is the window's own,
                    // since the fake defaults set no turbo rate.
                    EXPECT_EQ(SendDlgItemMessageA(d, 1086, CB_GETCURSEL, 0, 0), 2);
                },
                [](HWND d) { click(d, IDOK); }});
    ASSERT_EQ(stores, 1);
    EXPECT_EQ(stored.players[0].binding.keys[ROW_UP], 'W');
    EXPECT_EQ(stored.players[1].binding.keys[ROW_UP], 'U');
    EXPECT_EQ(stored.players[1].dead_zone, 20);
    EXPECT_EQ(stored.turbo_speed, 2);
    EXPECT_STREQ(stored.combos, "F = A+B");
    EXPECT_TRUE(commands.empty());
}

TEST_F(ControlsWindow, TestModeSwallowsKeysReportsThemAndLightsTheirSpots)
{
    // Binds Space to A before opening, so that in test mode the key has a spot to light.
    input_settings.players[0].keys[ROW_A] = 0x20;
    use_real_keys();
    run_window([&] { return controls_open(owner, 0); },
               {[](HWND d) {
                    // Outside test mode Tab moves the focus on.
                    SetFocus(GetDlgItem(d, 1071));
                    // Shows that Tab does move the focus here normally; otherwise the later check
                    // that it stays put would prove nothing.
                    send_keys({{VK_TAB, true}, {VK_TAB, false}});
                },
                [](HWND d) {
                    EXPECT_NE(GetFocus(), GetDlgItem(d, 1071));
                    // The mark is set first because click sends just the notification, and a real
                    // click would have changed the box by then.
                    CheckDlgButton(d, 1098, BST_CHECKED);
                    click(d, 1098);
                    SetFocus(GetDlgItem(d, 1071));
                    // Tab would move the focus, Space would press the focused Up button.
                    send_keys({{VK_TAB, true}, {VK_TAB, false}, {VK_SPACE, true}});
                },
                once_ready([](HWND d) { return text(d, 1016).rfind("Keys:", 0) == 0; },
                           [](HWND d) {
                               EXPECT_EQ(GetFocus(), GetDlgItem(d, 1071));
                               // Space did not press the focused Up button: that would have begun
                               // a capture and changed its label.
                               EXPECT_EQ(text(d, 1071), "W");
                               // Tab was let go in the same batch, so Space is the one key still
                               // held and reported.
                               EXPECT_EQ(text(d, 1016), "Keys: Space (A).  (Test mode: keys do nothing else here.)");
                               COLORREF spot = a_spot_colour(d);
                               EXPECT_TRUE(lit(spot)) << std::hex << spot;
                               screenshot(d, "controls_lit.bmp");
                               send_keys({{VK_SPACE, false}});
                           }),
                once_ready([](HWND d) { return text(d, 1016).rfind("Test mode:", 0) == 0; },
                           [](HWND d) {
                               EXPECT_EQ(text(d, 1016).rfind("Test mode: press any key", 0), 0u) << text(d, 1016);
                               EXPECT_TRUE(dark_button(a_spot_colour(d)));
                               EXPECT_EQ(text(d, 1071), "W");
                               CheckDlgButton(d, 1098, BST_UNCHECKED);
                               click(d, 1098);
                           }),
                [](HWND d) { click(d, IDCANCEL); }});
}

// The times of the list's enumerations (GetTickCount).
std::vector<DWORD> enumerations;
// Takes the place of the real device enumeration and notes when each one happened, so the test can
// measure the gaps between them.
long count_enumeration(void)
{
    enumerations.push_back(GetTickCount());
    return 0;
}

// A timer keeps its period to the system's tick, about 16 ms.
constexpr DWORD TIMER_EARLY_MS = 20;

// A step that repeats until ms have passed since *from, then does then.
Step after(const DWORD *from, DWORD ms, std::function<void(HWND)> then)
{
    // Keeps the address, not the value, because an earlier step writes the time after this step
    // was built. The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to
    // 0x10 it gives 32 ms.
    return [from, ms, then](HWND d) {
        if (GetTickCount() - *from < ms) {
            next_step--;
            return;
        }
        then(d);
    };
}

// The window waits 0.8 s after a device change, then fills the list, and twice more 1.5 s
// apart; while the list is open it waits on. Held to the times of its own enumerations: a
// timer fires never before its time, however late a loaded machine lets it come.
TEST_F(ControlsWindow, DeviceChangesRefillTheListLaterButNotWhileItIsOpen)
{
    InputDeviceHost devices = {};
    devices.enumerate = count_enumeration;
    input_set_device_host(&devices);
    enumerations.clear();
    // Static for two reasons: the steps capture nothing, and after keeps pointers to changed and
    // last.
    static DWORD changed, closed, last;
    static size_t base;
    run_window([&] { return controls_open(owner, 0); },
               {[](HWND d) {
                    // Counted from here, since opening the window may already have enumerated
                    // devices.
                    base = enumerations.size();
                    changed = GetTickCount();
                    SendMessageA(d, WM_DEVICECHANGE, 0x0007, 0);  // the list closed
                },
                once_ready([](HWND) { return enumerations.size() > base; },
                           [](HWND d) {
                               // Exactly one so far: the next fill is due 1.5 s later, many ticks
                               // after this step.
                               ASSERT_EQ(enumerations.size(), base + 1);
                               // Allows 20 ms for the timer's grain, so 780 ms is the least that
                               // passes.
                               EXPECT_GE(enumerations[base] - changed, 800 - TIMER_EARLY_MS);
                               // Another change with the list open starts the count again.
                               base = enumerations.size();
                               SendDlgItemMessageA(d, 1017, CB_SHOWDROPDOWN, TRUE, 0);
                               changed = GetTickCount();
                               SendMessageA(d, WM_DEVICECHANGE, 0x0007, 0);
                           },
                           TEST_HANG_MS),
                after(&changed, 1200,
                      [](HWND d) {
                          // A fill while the list is open would change the entries under the
                          // user's pointer, so the count must not have moved yet.
                          EXPECT_EQ(enumerations.size(), base);  // 0.8 s and more passed with the list open
                          SendDlgItemMessageA(d, 1017, CB_SHOWDROPDOWN, FALSE, 0);
                          closed = GetTickCount();
                      }),
                once_ready([](HWND) { return enumerations.size() >= base + 3; },
                           [](HWND) {
                               ASSERT_EQ(enumerations.size(), base + 3);
                               // The first fill comes after the list has closed, even though its
                               // 0.8 s had run out long before.
                               EXPECT_GE(enumerations[base], closed);
                               EXPECT_GE(enumerations[base] - changed, 800 - TIMER_EARLY_MS);
                               EXPECT_GE(enumerations[base + 1] - enumerations[base], 1500 - TIMER_EARLY_MS);
                               EXPECT_GE(enumerations[base + 2] - enumerations[base + 1], 1500 - TIMER_EARLY_MS);
                           },
                           TEST_HANG_MS),
                [](HWND) { last = enumerations.back(); }, after(&last, 3000, [](HWND d) {
                    // 3000 ms is twice the gap between fills, so a fourth one would have shown by
                    // now.
                    EXPECT_EQ(enumerations.size(), base + 3);  // the third time was the last
                    click(d, IDCANCEL);
                })});
    // The host struct is a local of this test, so its pointer must be withdrawn before the
    // function returns.
    input_set_device_host(nullptr);
}

// The window as the screen shows it, written as a 24-bit BMP (a test artefact).
void screenshot(HWND d, const char *path)
{
    // Paints the window and all its children before returning. The copy below reads the screen
    // itself, so it holds what is really shown, including anything lying over the window.
    RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT r;
    GetWindowRect(d, &r);
    int cw = r.right - r.left, ch = r.bottom - r.top;
    HDC screen = GetDC(nullptr), mem = CreateCompatibleDC(screen);
    HBITMAP b = CreateCompatibleBitmap(screen, cw, ch);
    HGDIOBJ old = SelectObject(mem, b);
    BitBlt(mem, 0, 0, cw, ch, screen, r.left, r.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // first.
    SelectObject(mem, old);
    // The positive height means the rows are stored from the bottom up, the usual order in a BMP
    // file.
    BITMAPINFOHEADER bi = {sizeof bi, cw, ch, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // BMP rows are padded to a multiple of four bytes: a width of 301 needs 903 bytes and gets
    // (903 + 3) & ~3 = 904.
    int stride = (cw * 3 + 3) & ~3;
    std::vector<uint8_t> bits((size_t)stride * ch);
    GetDIBits(mem, b, 0, (UINT)ch, bits.data(), (BITMAPINFO *)&bi, DIB_RGB_COLORS);
    // 0x4D42 is written as the letters "BM". The pixels start right after the two headers, at 14 +
    // 40 = 54 bytes.
    BITMAPFILEHEADER fh = {0x4D42, (DWORD)(sizeof fh + sizeof bi + bits.size()), 0, 0, (DWORD)(sizeof fh + sizeof bi)};
    FILE *f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&bi, sizeof bi, 1, f);
    std::fwrite(bits.data(), 1, bits.size(), f);
    std::fclose(f);
    DeleteObject(b);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

TEST_F(ControlsWindow, ScreenshotsOfBothPagesAtNormalAndLargeSize)
{
    // theme_settings keeps a pointer to this, so it has to stay valid for as long as windows may
    // read it.
    static int32_t large;
    int32_t *saved = theme_settings.large_ui;
    theme_settings.large_ui = &large;
    for (int size = 0; size < 2; size++) {
        // Changed before the window opens, so each window is built at the size being pictured.
        large = size;
        static const char *names[2][2] = {{"controls_player_normal.bmp", "controls_extras_normal.bmp"},
                                          {"controls_player_large.bmp", "controls_extras_large.bmp"}};
        // A static copy of the loop variable, because the steps capture nothing.
        static int at_size;
        at_size = size;
        run_window([&] { return controls_open(owner, 0); }, {[](HWND d) { screenshot(d, names[at_size][0]); },
                                                             [](HWND d) {
                                                                 select_tab(d, 2);
                                                                 screenshot(d, names[at_size][1]);
                                                             },
                                                             [](HWND d) {
                                                                 RECT r;
                                                                 GetClientRect(d, &r);
                                                                 EXPECT_GT(r.right, 900);
                                                                 click(d, IDCANCEL);
                                                             }});
    }
    // Puts the original pointer back, so later tests do not go on with the large size left by the
    // last round.
    theme_settings.large_ui = saved;
}

}  // namespace controls_window_test
