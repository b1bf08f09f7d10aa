// The Controls window on Windows: the controls of both pages, their messages and the
// timers. The rules (capture, conflicts, labels, combos, layout) are portable.
#include "controls_window_win32.h"

#include <commctrl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "combos_editor.h"
#include "base/command_ids.h"
#include "hotkey_windows_win32.h"
#include "input_devices.h"
#include "input_hotplug.h"
#include "input_learn.h"
#include "input_win32.h"
#include "pad_picture.h"
#include "pad_spot_images.h"
#include "frontend/ui/dialogs_win32.h"
#include "frontend/ui/scroll_area_win32.h"
#include "frontend/ui/settings_window_win32.h"
#include "frontend/ui/tab_strip_win32.h"
#include "frontend/ui/theme.h"
#include "frontend/ui/theme_buttons_win32.h"
#include "frontend/ui/theme_combos_win32.h"
#include "frontend/ui/theme_win32.h"
#include "frontend/ui/translation_win32.h"

// Runs the modal Controls dialog: it creates the child windows itself, edits working copies of
// both players' bindings and of the combos, and stores the settings only on OK.
// controls_run_window loads the settings through the host callbacks, resets the shared state and
// enters the dialog, whose procedure hands messages to the command, timer and paint functions. The
// shown player is edited in controls_state.edit while players[] holds the other one, so commit and
// a copy back must come before a switch or a store. Both pages live in one dialog and are swapped
// by hiding children. Port changes are sent to the owner at once, and cancelling sends the old
// ones back.
ControlsWindowHost controls_window_host;

namespace {

// Several ids are the start of a run indexed by row or button: ID_ROW_FIRST, ID_TURBO_FIRST and
// ID_ROW_LABEL_FIRST plus the binding row, ID_STEP_FIRST plus the combo button. The twelve step
// buttons take 1628 to 1639, directly below ID_PROFILE, so that run cannot grow. extras_control
// also relies on the four profile buttons lying between 1642 and 1647.
enum {
    ID_TABS = 1099,
    ID_PORT_A_LABEL = 1610,
    ID_PORT_A = 1611,
    ID_PORT_B_LABEL = 1612,
    ID_PORT_B = 1613,
    ID_DEVICE_LABEL = 1648,
    ID_DEVICE = 1017,
    ID_REFRESH = 1088,
    ID_MODEL_LABEL = 1903,
    ID_MODEL = 1015,
    ID_DEADZONE_LABEL = 1085,
    ID_DEADZONE = 1018,
    ID_DEADZONE_VALUE = 1019,
    ID_OPPOSING = 1089,
    ID_ROW_FIRST = 1071,
    ID_TURBO_FIRST = 1500,
    ID_TURBO_LABEL = 1087,
    ID_TURBO_RATE = 1086,
    ID_STATUS = 1016,
    ID_RESTORE = 1013,
    ID_AUTO = 1014,
    ID_TEST = 1098,
    ID_PAD_HOTKEYS = 1097,
    ID_COMBO_LIST = 1622,
    ID_TRIGGER = 1624,
    ID_REMOVE_LAST = 1626,
    ID_DELETE_COMBO = 1627,
    ID_STEP_FIRST = 1628,
    ID_HOLD = 1649,
    ID_PAUSE = 1650,
    ID_HOW = 1653,
    ID_ROW_LABEL_FIRST = 1700,
    ID_PROFILE_LABEL = 1641,
    ID_PROFILE = 1640,
    ID_PROFILE_LOAD = 1646,
    ID_PROFILE_NEW = 1647,
    ID_PROFILE_SAVE = 1642,
    ID_PROFILE_DELETE = 1645,
};
// The learn timer runs at 15 ms only while a binding is captured, the tick at 30 ms for the whole
// life of the window, the trigger timer at 30 ms during a combo trigger capture, and the devices
// timer only after a device change.
enum { TIMER_LEARN = 1, TIMER_TICK = 2, TIMER_TRIGGER = 3, TIMER_DEVICES = 8 };
enum { RES_SPOT = 7004, RES_LEARN_ANIM = 7005, SPOT_SLOTS = 1 + LEARN_ANIM_MAX_FRAMES };
// The popup gives 0 when it is dismissed, so the entries start at 1.
enum { MENU_SET = 1, MENU_SET_SECOND = 2, MENU_CLEAR = 3 };

// The list position is the port index itself: it is added to CMD_PORT_A_FIRST and compared with
// what the host's port_index returns. Position 1 is the Control Pad that Restore Defaults asks
// for, so the order must not change on its own.
const char *const port_a_names[13] = {"Nothing Connected", "Control Pad",  "Mouse",          "XE-1AP",
                                      "Activator",         "Light Phaser", "Paddle Control", "Sports Pad",
                                      "Graphic Board",     "Team Player",  "EA 4-Way Play",  "Master Tap",
                                      "Smash Controller"};
// Port B has its own order, so an index means something only together with its port: the XE-1AP is
// 3 on port A and 5 on port B.
const char *const port_b_names[13] = {
    "Nothing Connected", "Control Pad",    "Mouse",       "Menacer",       "Justifier",  "XE-1AP",          "Activator",
    "Light Phaser",      "Paddle Control", "Team Player", "EA 4-Way Play", "Master Tap", "Smash Controller"};
const char *const model_names[4] = {"Match the Game", "2-Button Pad", "3-Button Pad", "6-Button Pad"};
// Turns a position of the model list into the stored pad type. Position 1, the 2-Button Pad, is
// stored as 2, position 2 as 0 and position 3 as 1; Match the Game is 3. commit reads the table
// forwards and devices_fill searches it backwards, so each type may appear only once.
const int model_pad_types[4] = {3, 2, 0, 1};
// The position is the stored turbo_speed, 0 to 4. Wherever a value falls outside that range, 2
// (Medium) is used.
const char *const rate_names[5] = {"Slower", "Slow", "Medium", "Fast", "Faster"};
const char *const tab_names[3] = {"Player 1", "Player 2", "Extras"};

// The state of the one open window. controls_run_window clears it before the dialog starts and
// then sets picture_model and owner_drawn_row to -1, because 0 is a real model and a real row.
struct Window {
    HWND dialog, owner, strip;
    HHOOK hook;
    int page;  // 0 player page, 1 Extras
    // Runs parallel to the device list: -1 is the keyboard, 0 to 3 an XInput slot, and 4 and above
    // a joystick with 4 added to its number. Entry 6, for example, is joystick 2.
    int device_ids[13];
    int device_count;
    // Counts the rescans done since the last device change; the third one ends the series.
    int retry;
    int test_mode;
    // The player page's children that were visible when Extras was opened, so that leaving Extras
    // brings back just those.
    HWND hidden[160];
    int hidden_count;
    int profile_shift;  // the profile row moves up by this into the Controller Ports frame on Extras
    RECT groups[5];     // D-Pad, System, Buttons; Controller Ports, Combos
    RECT status_player, status_extras;
    RECT box;           // the picture box
    RECT fitted;        // the picture inside it
    int picture_model;  // -1: none loaded
    // The glow is made only in the dark theme and stays null otherwise. It is wider and higher
    // than the picture by glow_radius on every side.
    HBITMAP picture, glow;
    int glow_radius;
    // Counts TIMER_TICK messages; every tenth one refreshes the profile buttons.
    int ticks;
    ControlsProfileRow profiles;
    HFONT font;         // the window's font made again at 110 % (Normal interface)
    HFONT symbol_font;  // the refresh button's
    PadSpotImages spot_images;
    int spot_images_loaded;
    HBITMAP spots[SPOT_SLOTS];  // slot 0 the lit spot, 1-16 the animation, at spot_size
    int spot_size;
    int anim_frame;       // the animation frame last painted while learning
    uint16_t lit;         // the highlight set last painted
    int owner_drawn_row;  // the binding button the window paints, -1 none
    int list_rebuilding;  // the Saved Combos list's notifications are ignored
};
// The dialog procedure and the keyboard hook both reach their state through this single object, so
// only one Controls window can be open at a time.
Window w;

// A missing setting pointer counts as the Normal interface.
int large_ui(void) { return theme_settings.large_ui && *theme_settings.large_ui; }
// Falls back to 96 when the screen gives no device context or no usable value, so sizes cannot
// collapse to zero.
int dpi(void)
{
    HDC dc = GetDC(nullptr);
    int d = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return d > 0 ? d : 96;
}
// Each measure in this window is given twice, first for the Normal and then for the Large
// interface. A new control needs both numbers, or it will not fit its neighbours in one of the
// two.
int S(int normal, int large) { return controls_size(normal, large, large_ui(), dpi()); }

// The host may answer the question in place of the message box; its result is compared with IDYES
// in the same way.
int ask(const char *text, const char *caption, UINT flags)
{
    if (controls_window_host.ask) return controls_window_host.ask(w.dialog, text, caption, flags);
    return show_message_box(w.dialog, text, caption, flags);
}

// TPM_RETURNCMD makes the menu return the chosen id instead of sending WM_COMMAND. The menus here
// use ids from 1 up, which as commands would be taken for IDOK and IDCANCEL.
int popup(HMENU menu, int x, int y)
{
    if (controls_window_host.popup) return controls_window_host.popup(menu, x, y);
    return show_popup_menu(menu, TPM_RETURNCMD | TPM_NONOTIFY, x, y);
}

HWND item(int id) { return GetDlgItem(w.dialog, id); }

// Creates one visible child of the dialog. The menu argument carries the control id that item and
// the command handler use later.
HWND make(const char *cls, const char *text, DWORD style, int id, int x, int y, int cx, int cy)
{
    HWND h = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, w.dialog, (HMENU)(INT_PTR)id,
                             GetModuleHandleA(nullptr), nullptr);
    // The dialog answers WM_GETFONT with w.font once font_make has set it, so font_make has to run
    // before the first child is made.
    SendMessageA(h, WM_SETFONT, SendMessageA(w.dialog, WM_GETFONT, 0, 0), FALSE);
    // Buttons and labels get their text a second time through the translating setter; the other
    // classes keep the text given at creation.
    if (text && text[0] && std::strcmp(cls, "BUTTON") == 0) set_window_text_tr(h, text);
    else if (text && text[0] && std::strcmp(cls, "STATIC") == 0) set_window_text_tr(h, text);
    return h;
}

// Every list is a combo box whose fixed-height items the theme draws.
const DWORD LIST_STYLE = CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;

// The height handed over is that of the dropped list, not of the closed box, as Windows expects
// for a drop-down combo box.
HWND make_list(int id, int x, int y, int cx)
{
    return make("COMBOBOX", "", CBS_DROPDOWNLIST | LIST_STYLE, id, x, y, cx, S(200, 235));
}

// Empties the list first, so it can be called again. Entries go in by array order, which lets
// callers use the list position as an index into the same array.
void list_fill(int id, const char *const *names, int n)
{
    SendDlgItemMessageA(w.dialog, id, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < n; i++) send_dlg_item_message_tr(w.dialog, id, CB_ADDSTRING, 0, (LPARAM)names[i]);
}

// Gives CB_ERR, which is -1, when nothing is selected, so callers check the range before they
// index a table with it.
int list_pos(int id) { return (int)SendDlgItemMessageA(w.dialog, id, CB_GETCURSEL, 0, 0); }
void list_select(int id, int pos) { SendDlgItemMessageA(w.dialog, id, CB_SETCURSEL, (WPARAM)pos, 0); }

void status(const char *text) { set_dlg_item_text_tr(w.dialog, ID_STATUS, text ? text : ""); }

// True from controls_learn_begin until the capture ends by itself or through learn_leave. Most
// commands that would replace the bindings test it first.
int learning(void) { return controls_state.learn.state != 0; }

const DialogTooltip window_tips[] = {
    {ID_TABS, nullptr, "Switch between Player 1 and Player 2."},
    {ID_DEVICE, "Input Devices:", "Which device controls this player: the keyboard only, a gamepad, or a joystick."},
    {ID_MODEL, "Controller Model:",
     "Which Mega Drive pad the game sees for this player: Match the Game (the default), or force a 2-Button, 3-Button "
     "or 6-Button (adds X, Y, Z and Mode) pad. Only change it if a game misbehaves with the default."},
    {ID_DEADZONE, "Deadzone:", "How far a thumbstick has to move off-center before it registers at all."},
    {ID_REFRESH, nullptr,
     "Refresh: look for gamepads and joysticks again. This also happens by itself a moment after a pad is plugged in "
     "or out while this window is open."},
    {ID_TURBO_RATE, "Turbo Rate:",
     "How fast a Turbo button fires while it is held (set for A, B, C, X, Y or Z with a right-click). Slower presses "
     "it 7.5 times a second, Slow 10, Medium 15 (the default), Fast 22.5 and Faster 30 (the most a game can see at 60 "
     "frames a second)."},
    {ID_RESTORE, nullptr,
     "Choose This Tab (the one that is showing) or All Tabs: they go back to their defaults (OK keeps the change)."},
    {ID_AUTO, nullptr, "Go through the pad buttons one after another, pressing a key or button for each."},
    {ID_TEST, nullptr,
     "Try your keys: while ticked, the keyboard no longer moves around or presses buttons in this window, so you can "
     "press Enter, Tab, Esc and the arrows and see the pad spots light."},
    {ID_PAD_HOTKEYS, nullptr,
     "Choose which gamepad button runs each shortcut: fast forward, rewind, save and load state, previous and next "
     "slot."},
    {ID_PORT_A, "Port A Device:",
     "What is plugged into the console's first controller port: a pad, mouse, light gun, Team Player and so on. "
     "Netplay needs a plain Control Pad on both ports."},
    {ID_OPPOSING, nullptr,
     "Allows Left and Right, or Up and Down, to be held at the same time. A real pad cannot do it, so only one of the "
     "two reaches the game; a few games and glitch tricks need both."},
    {ID_PORT_B, "Port B Device:",
     "What is plugged into the console's second controller port: a pad, mouse, light gun, Team Player and so on. "
     "Netplay needs a plain Control Pad on both ports."},
    {IDOK, nullptr, "Save the controls of both players."},
    {IDCANCEL, nullptr, "Close without saving (the port devices go back as they were)."},
    {ID_HOW, nullptr, "A short explanation of how to make a combo, with an example."},
    {ID_TRIGGER, "Trigger:",
     "The key or gamepad button that sets the combo off. Click here, then press it (Esc or a right click cancels). A "
     "letter or digit, F1-F12, Num0-Num9, Space, an arrow key or an XInput pad button can be used."},
    {ID_HOLD, "Hold:",
     "Click it after an action button to make that action Held: it stays down by itself once the trigger has been "
     "pressed, for the time you choose in the menu (or until you press that button yourself). Shown as Down(Hold "
     "1.0s)."},
    {ID_PAUSE, "Pause:",
     "Click it between two action buttons to wait before the next action starts, for the time you choose in the menu. "
     "Shown as Pause 0.5s. Without one, the action after a Held one starts 70 ms later (Down, then A)."},
    {ID_REMOVE_LAST, nullptr, "Take the last action (and the pause before it) off the end of the combo."},
    {ID_DELETE_COMBO, nullptr, "Delete the combo selected in the list (the row being worked on)."},
    {ID_COMBO_LIST, "Saved Combos:",
     "The combos set up so far: the row number, the trigger and the actions. Pick one to add to it or to change it."},
};

// Indexed by binding row, next to binding_row_name(r) in the tips, so the order has to stay that
// of the rows.
const char *const row_descriptions[BINDING_ROWS] = {"D-Pad Up.",
                                                    "D-Pad Down.",
                                                    "D-Pad Left.",
                                                    "D-Pad Right.",
                                                    "Button A.",
                                                    "Button B.",
                                                    "Button C.",
                                                    "Button X (6-button pads).",
                                                    "Button Y (6-button pads).",
                                                    "Button Z (6-button pads).",
                                                    "The Start button.",
                                                    "The Mode button (6-button pads)."};

// The window's tips, with the binding rows, turbo ticks and step buttons made from formats.
void tooltips_create(void)
{
    // The tips keep pointers into labels and texts, so all three arrays are static and outlive
    // this call. The 22 fixed tips, 12 rows, 6 turbo ticks and 12 step buttons take 52 of the 64
    // places.
    static DialogTooltip rows[64];
    // The texts are split in three: 0 to 11 for the binding rows, 12 plus the row for the turbo
    // ticks, and 24 to 35 for the step buttons.
    static char texts[36][512], labels[12][24];
    int n = 0;
    for (const DialogTooltip &t : window_tips) rows[n++] = t;
    for (int r = 0; r < BINDING_ROWS; r++) {
        std::snprintf(labels[r], sizeof labels[r], "%s:", binding_row_name(r));
        std::snprintf(texts[r], sizeof texts[r], "%s%s", row_descriptions[r],
                      " Click it, then press the key or gamepad button you want. Shift+click, or right-click and Set "
                      "Second Key (or Button), gives it a second key or button. Right-click to set or clear it. A B C "
                      "X Y Z have a Turbo tick beside them.");
        rows[n++] = DialogTooltip{ID_ROW_FIRST + r, labels[r], texts[r]};
    }
    for (int r = ROW_A; r <= ROW_Z; r++) {
        std::snprintf(texts[12 + r], sizeof texts[12 + r],
                      "Turbo for button %s: while it is held, the button fires on and off repeatedly (Turbo Rate sets "
                      "how fast).",
                      binding_row_name(r));
        rows[n++] = DialogTooltip{ID_TURBO_FIRST + r, "Turbo:", texts[12 + r]};
    }
    for (int b = 0; b < 12; b++) {
        std::snprintf(texts[24 + b], sizeof texts[24 + b],
                      "%s: adds it to the combo on the trigger above (the combo is made on the first click). Then "
                      "Hold and Pause shape how it is pressed.",
                      combo_button_name(b));
        rows[n++] = DialogTooltip{ID_STEP_FIRST + b, "Action:", texts[24 + b]};
    }
    dialog_create_tooltips(w.dialog, rows, n);
}

// Controls ------------------------------------------------------------------------------

// The window's font, first taken, is made again at 110 % of its height with normal
// weight in the Normal interface; every child gets it.
void font_make(void)
{
    HFONT base = (HFONT)SendMessageA(w.dialog, WM_GETFONT, 0, 0);
    LOGFONTA lf;
    // In the Large interface, or when the font cannot be read, w.font stays null and the dialog
    // goes on with its own font.
    if (large_ui() || !base || !GetObjectA(base, sizeof lf, &lf)) return;
    // The height keeps its sign, which tells GDI whether it means the character or the cell
    // height. A height of -11 becomes -1210 / 100 = -12.
    lf.lfHeight = lf.lfHeight * 110 / 100;
    lf.lfWeight = FW_NORMAL;
    w.font = CreateFontIndirectA(&lf);  // the window answers WM_GETFONT with it
}

// The refresh glyph's font: Segoe UI Symbol, or where that face is missing the first of
// two common faces that has the glyph, else the window's own font.
void refresh_font_make(HWND button)
{
    static const char *const faces[] = {"Segoe UI Symbol", "Segoe UI", "DejaVu Sans"};
    const WCHAR glyph_text[1] = {0x21BB};
    HDC dc = GetDC(button);
    for (const char *face : faces) {
        HFONT f = CreateFontA(-S(16, 19), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
        if (!f) continue;
        HGDIOBJ old = SelectObject(dc, f);
        char chosen[LF_FACESIZE] = "";
        WORD glyph = 0xFFFF;
        // GDI quietly substitutes another font when a face is not installed, so a successful
        // CreateFontA proves nothing. The name of the face really selected is compared with the
        // one asked for.
        GetTextFaceA(dc, sizeof chosen, chosen);
        // With GGI_MARK_NONEXISTING_GLYPHS a character the font lacks comes back as 0xFFFF instead
        // of as a default box.
        int has = GetGlyphIndicesW(dc, glyph_text, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR &&
                  glyph != 0xFFFF && lstrcmpiA(chosen, face) == 0;
        // The font must leave the device context before it can be deleted below.
        SelectObject(dc, old);
        if (has) {
            // The chosen font is kept in w because the button goes on using it;
            // controls_run_window deletes it after the dialog is gone.
            w.symbol_font = f;
            break;
        }
        DeleteObject(f);
    }
    ReleaseDC(button, dc);
    if (w.symbol_font) SendMessageA(button, WM_SETFONT, (WPARAM)w.symbol_font, FALSE);
}

// While a language catalogue is active and a translated text is wider than its control,
// every child, group frame and status place is stretched by that ratio; the picture box
// keeps its size and moves with its centre.
void stretch_children(int percent)
{
    // Widens before multiplying so that the product cannot overflow a LONG. Left and right edges
    // are scaled separately and the width is their difference, so controls that touched still
    // touch. At 125 percent, edges 10 and 21 become 12 and 26, a width of 14.
    auto sx = [percent](LONG x) { return (LONG)((long long)x * percent / 100); };
    for (HWND c = GetWindow(w.dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        // A RECT is two points in a row, so mapping two points turns the whole screen rectangle
        // into dialog coordinates.
        MapWindowPoints(nullptr, w.dialog, (POINT *)&r, 2);
        int height = r.bottom - r.top;
        char cls[16] = "";
        GetClassNameA(c, cls, sizeof cls);
        RECT dropped;
        if (!lstrcmpiA(cls, "ComboBox") && SendMessageA(c, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dropped))
            height = dropped.bottom - dropped.top;  // a combo box is sized with its list
        SetWindowPos(c, nullptr, sx(r.left), r.top, sx(r.right) - sx(r.left), height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (RECT &g : w.groups) g.left = sx(g.left), g.right = sx(g.right);
    for (RECT *r : {&w.status_player, &w.status_extras}) r->left = sx(r->left), r->right = sx(r->right);
    // Only the centre of the picture box is scaled; its old width is then laid around that centre,
    // so the picture keeps its proportions.
    int width = w.box.right - w.box.left, centre = sx((w.box.left + w.box.right) / 2);
    w.box.left = centre - width / 2;
    w.box.right = w.box.left + width;
}

// Creates the children of both pages once, in the order that also becomes the Tab key order.
// Positions are worked out for unstretched text; the frames, status places and picture box are
// stored in w for painting. The Extras children are hidden again, a stretch for translated texts
// is applied to everything, and the dialog is sized last, when its width and height are final.
void build(void)
{
    font_make();
    ControlsLayout l =
        controls_layout(large_ui(), dpi(), GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CXFIXEDFRAME), 100);
    // line is the height of one binding row: the label, the button below it and a gap. The D-Pad
    // takes three such lines.
    int m = l.margin, top = l.tab_height + m + S(8, 9), bh = l.button_height, line = S(16, 19) + bh + S(6, 7);
    RECT client = {0, 0, l.client_width, 0};
    w.strip = make("VNSettingsTabs", "", WS_TABSTOP, ID_TABS, 0, 0, l.client_width, l.tab_height);
    tab_strip_set_tabs(w.strip, tab_names, 3);

    // Left column: the D-Pad rows, the dead zone, opposing directions, then Start and Mode.
    int x = m, half = (l.left - S(8, 9)) / 2;
    // The array is ordered by place on the page, not by row number. The frames further down rely
    // on entry 10 being Start.
    struct Place {
        int row, x, y, width;
    } places[BINDING_ROWS] = {};
    // Up and Down are moved in by half a button, so they stand centred above and below the pair
    // Left and Right.
    places[0] = {ROW_UP, x + half / 2, top, half};
    places[1] = {ROW_DOWN, x + half / 2, top + 2 * line, half};
    places[2] = {ROW_LEFT, x, top + line, half};
    places[3] = {ROW_RIGHT, x + half + S(8, 9), top + line, half};
    int y = top + 3 * line + S(6, 7);
    make("STATIC", "Deadzone:", SS_CENTERIMAGE, ID_DEADZONE_LABEL, x, y, S(70, 82), S(24, 28));
    make(TRACKBAR_CLASSA, "", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, ID_DEADZONE, x + S(70, 82), y, l.left - S(120, 141),
         S(24, 28));
    make("STATIC", "", SS_CENTERIMAGE, ID_DEADZONE_VALUE, x + l.left - S(46, 54), y, S(46, 54), S(24, 28));
    y += S(28, 33);
    make("BUTTON", "Allow Opposing Directions", BS_AUTOCHECKBOX | WS_TABSTOP, ID_OPPOSING, x, y, l.left, S(20, 24));
    y += S(44, 52);
    places[10] = {ROW_START, x, y, half};
    places[11] = {ROW_MODE, x + half + S(8, 9), y, half};

    // Right column: the device, the model, the buttons with their turbo ticks, the rate.
    int rx = m + l.left + l.gap + l.middle + l.gap, rw = l.right, lab = S(110, 129);
    make("STATIC", "Input Devices:", SS_CENTERIMAGE, ID_DEVICE_LABEL, rx, top, lab, S(24, 28));
    make_list(ID_DEVICE, rx + lab, top, rw - lab - S(32, 38));
    // The text is the UTF-8 form of U+21BB, the same character refresh_font_make looks for in its
    // fonts.
    HWND refresh = make("BUTTON", "\xE2\x86\xBB", BS_PUSHBUTTON | WS_TABSTOP, ID_REFRESH, rx + rw - S(28, 33), top - 2,
                        S(28, 33), S(26, 31));
    refresh_font_make(refresh);
    make("STATIC", "Controller Model:", SS_CENTERIMAGE, ID_MODEL_LABEL, rx, top + S(30, 35), lab, S(24, 28));
    make_list(ID_MODEL, rx + lab, top + S(30, 35), rw - lab);
    // Four buttons share the width of the profile box, less the three gaps between them.
    int py = top + S(60, 70), pbw = (rw - lab - 3 * S(4, 5)) / 4;
    make("STATIC", "Profile:", SS_CENTERIMAGE, ID_PROFILE_LABEL, rx, py, lab, S(24, 28));
    // CBS_DROPDOWN gives this list an edit field, so a new profile name can be typed; the other
    // lists only allow a choice.
    make("COMBOBOX", "", CBS_DROPDOWN | CBS_AUTOHSCROLL | LIST_STYLE, ID_PROFILE, rx + lab, py, rw - lab, S(200, 235));
    const int profile_ids[4] = {ID_PROFILE_LOAD, ID_PROFILE_NEW, ID_PROFILE_SAVE, ID_PROFILE_DELETE};
    const char *const profile_texts[4] = {"&Load", "&New", "&Save", "&Delete"};
    for (int i = 0; i < 4; i++)
        make("BUTTON", profile_texts[i], BS_PUSHBUTTON | WS_TABSTOP, profile_ids[i], rx + lab + i * (pbw + S(4, 5)),
             py + S(28, 33), pbw, S(22, 26));
    int by = top + S(130, 152), third = (rw - 2 * S(6, 7)) / 3;
    // X, Y and Z go on the upper line and A, B and C below, as on a 6-button pad. The line pitch
    // leaves room for the label, the button and the Turbo tick under it.
    const int first_line[3] = {ROW_X, ROW_Y, ROW_Z}, second_line[3] = {ROW_A, ROW_B, ROW_C};
    for (int i = 0; i < 3; i++) {
        places[4 + i] = {first_line[i], rx + i * (third + S(6, 7)), by, third};
        places[7 + i] = {second_line[i], rx + i * (third + S(6, 7)), by + S(62, 73), third};
    }
    int ry = by + 2 * S(62, 73) + S(12, 14);
    make("STATIC", "Turbo Rate:", SS_CENTERIMAGE, ID_TURBO_LABEL, rx, ry, lab, S(24, 28));
    make_list(ID_TURBO_RATE, rx + lab, ry, rw - lab);

    for (const Place &p : places) {
        int label_h = S(16, 19);
        char name[24];
        std::snprintf(name, sizeof name, "%s:", binding_row_name(p.row));
        make("STATIC", name, SS_LEFT, ID_ROW_LABEL_FIRST + p.row, p.x, p.y, p.width, label_h);
        make("BUTTON", "", BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP, ID_ROW_FIRST + p.row, p.x, p.y + label_h, p.width,
             bh);
        // Only the rows from A to Z have a turbo tick. Other code that touches ID_TURBO_FIRST plus
        // a row makes the same test.
        if (p.row >= ROW_A && p.row <= ROW_Z)
            make("BUTTON", "Turbo", BS_AUTOCHECKBOX | WS_TABSTOP, ID_TURBO_FIRST + p.row, p.x, p.y + label_h + bh + 2,
                 p.width, S(18, 21));
    }

    // Frames 0 to 2 belong to the player page and 3 and 4 to Extras; picture_paint pairs them with
    // its captions by index.
    w.groups[0] = RECT{m - S(6, 7), top - S(10, 12), m + l.left + S(4, 5), places[10].y - S(14, 16)};
    w.groups[1] = RECT{m - S(6, 7), places[10].y - S(10, 12), m + l.left + S(4, 5), places[10].y + line};
    w.groups[2] = RECT{rx - S(6, 7), by - S(10, 12), rx + rw + S(4, 5), by + 2 * S(62, 73) + S(4, 5)};
    w.box.left = m + l.left + l.gap;
    w.box.top = top + (l.band - l.box_height) / 2;
    w.box.right = w.box.left + l.box_width;
    w.box.bottom = w.box.top + l.box_height;

    // Status line and bottom row.
    int bottom = top + l.band + S(30, 35);
    make("STATIC", "", SS_LEFT | SS_ENDELLIPSIS | SS_NOPREFIX, ID_STATUS, m, bottom - S(26, 31), l.client_width - 2 * m,
         S(20, 24));
    // There is a single status control, which page_show moves between these two places: above the
    // bottom row on the player page, and between Restore Defaults and OK on Extras.
    w.status_player = RECT{m, bottom - S(26, 31), l.client_width - m, bottom - S(6, 7)};
    w.status_extras = RECT{m + S(110, 129) + S(8, 9), bottom + S(2, 2), l.client_width - m - 2 * S(80, 94) - S(16, 18),
                           bottom + S(22, 26)};
    int bw = S(110, 129), bhgt = l.bottom_height;
    // Owner-drawn, like Hold and Pause, so WM_DRAWITEM passes it to the theme's button painter.
    make("BUTTON", "Restore Defaults", BS_OWNERDRAW | WS_TABSTOP, ID_RESTORE, m, bottom, bw, bhgt);
    make("BUTTON", "A&uto Assign...", BS_PUSHBUTTON | WS_TABSTOP, ID_AUTO, m + bw + S(8, 9), bottom, bw, bhgt);
    make("BUTTON", "&Test Keys", BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP, ID_TEST, m + 2 * (bw + S(8, 9)), bottom,
         bw, bhgt);
    make("BUTTON", "Gamepad &Hotkeys...", BS_PUSHBUTTON | WS_TABSTOP, ID_PAD_HOTKEYS, m + 3 * (bw + S(8, 9)), bottom,
         bw + S(20, 24), bhgt);
    int ok_w = S(80, 94);
    make("BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, l.client_width - m - 2 * ok_w - S(8, 9), bottom, ok_w,
         bhgt);
    make("BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, l.client_width - m - ok_w, bottom, ok_w, bhgt);
    client.bottom = bottom + bhgt + m;

    // Extras page, hidden until shown.
    int ey = l.tab_height;
    int px = m + S(14, 16), plist = m + S(114, 134);
    // The distance from the profile row's place on the player page up to the first line of the
    // Controller Ports frame. page_show subtracts it on entering Extras and adds it on leaving.
    w.profile_shift = py - (ey + S(28, 33));
    make("STATIC", "Port A Device:", SS_CENTERIMAGE, ID_PORT_A_LABEL, px, ey + S(28, 33), S(98, 115), S(24, 28));
    make_list(ID_PORT_A, plist, ey + S(28, 33), S(250, 294));
    make("STATIC", "Port B Device:", SS_CENTERIMAGE, ID_PORT_B_LABEL, px, ey + S(56, 66), S(98, 115), S(24, 28));
    make_list(ID_PORT_B, plist, ey + S(56, 66), S(250, 294));
    list_fill(ID_PORT_A, port_a_names, 13);
    list_fill(ID_PORT_B, port_b_names, 13);
    int ft = ey + S(92, 108), tx = m + S(14, 16);
    w.groups[3] = RECT{m, ey + S(8, 9), l.client_width - m, ey + S(84, 99)};
    w.groups[4] = RECT{m, ft, l.client_width - m, ft + S(188, 221)};
    make("BUTTON", "Trigger", BS_PUSHBUTTON | WS_TABSTOP, ID_TRIGGER, tx, ft + S(18, 21), S(252, 296), S(26, 31));
    static const int grid[12][2] = {{3, 0}, {3, 1}, {3, 2}, {2, 0}, {2, 1}, {2, 2},
                                    {1, 0}, {1, 1}, {0, 0}, {0, 1}, {0, 2}, {0, 3}};  // (line, column) of A ... Right
    for (int b = 0; b < 12; b++)
        make("BUTTON", combo_button_name(b), BS_PUSHBUTTON | WS_TABSTOP, ID_STEP_FIRST + b, tx + grid[b][1] * S(62, 73),
             ft + S(52, 61) + grid[b][0] * S(25, 29), S(58, 68), S(22, 26));
    int cx = tx + S(252, 296) + S(14, 16);
    make("BUTTON", "Hold", BS_OWNERDRAW | WS_TABSTOP, ID_HOLD, cx, ft + S(52, 61), S(100, 118), S(22, 26));
    make("BUTTON", "Pause", BS_OWNERDRAW | WS_TABSTOP, ID_PAUSE, cx, ft + S(77, 90), S(100, 118), S(22, 26));
    make("BUTTON", "Remove Last", BS_PUSHBUTTON | WS_TABSTOP, ID_REMOVE_LAST, cx, ft + S(102, 120), S(100, 118),
         S(22, 26));
    make("BUTTON", "Delete Combo", BS_PUSHBUTTON | WS_TABSTOP, ID_DELETE_COMBO, cx, ft + S(127, 149), S(100, 118),
         S(22, 26));
    int lx = cx + S(100, 118) + S(14, 16);
    // LVS_SHOWSELALWAYS keeps the chosen row marked while the focus is on one of the combo
    // buttons, which work on that row.
    make(WC_LISTVIEWA, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, ID_COMBO_LIST, lx,
         ft + S(38, 45), l.client_width - m - S(14, 16) - lx, S(140, 165));
    make("BUTTON", "How It Works", BS_PUSHBUTTON | WS_TABSTOP, ID_HOW, l.client_width - m - S(14, 16) - S(96, 113),
         ft + S(9, 11), S(96, 113), S(22, 26));
    HWND list = item(ID_COMBO_LIST);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const char *columns[3] = {"#", "Trigger", "Actions"};
    RECT list_client;
    GetClientRect(list, &list_client);
    // The Actions column takes what the other two leave, less the width of a vertical scroll bar
    // and 4 pixels, so that no horizontal scroll bar appears.
    int widths[3] = {S(32, 38), S(104, 122),
                     list_client.right - S(32, 38) - S(104, 122) - GetSystemMetrics(SM_CXVSCROLL) - 4};
    for (int c = 0; c < 3; c++) {
        LVCOLUMNA col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = (char *)columns[c];
        col.cx = widths[c];
        send_message_tr(list, LVM_INSERTCOLUMNA, c, (LPARAM)&col);
    }
    // The window starts with w.page at 0, so the Extras children must be hidden to match;
    // page_show does nothing when asked for the page it thinks is showing.
    for (int id : {ID_PORT_A_LABEL, ID_PORT_A, ID_PORT_B_LABEL, ID_PORT_B, ID_TRIGGER, ID_HOLD, ID_PAUSE,
                   ID_REMOVE_LAST, ID_DELETE_COMBO, ID_COMBO_LIST, ID_HOW})
        ShowWindow(item(id), SW_HIDE);
    for (int b = 0; b < 12; b++) ShowWindow(item(ID_STEP_FIRST + b), SW_HIDE);

    list_fill(ID_MODEL, model_names, 4);
    list_fill(ID_TURBO_RATE, rate_names, 5);

    int percent = tr_text_width_percent(w.dialog);
    if (percent > 100) {
        // The layout is asked again with the wanted percentage and the screen width. The stretch
        // it returns is what gets applied, not the percentage passed in, so the children and the
        // client width agree.
        ControlsLayout stretched = controls_layout(large_ui(), dpi(), GetSystemMetrics(SM_CXMAXIMIZED),
                                                   GetSystemMetrics(SM_CXFIXEDFRAME), percent);
        stretch_children(stretched.stretch);
        client.right = stretched.client_width;
        // The list has grown, so its last column is widened to fill it; the first two columns keep
        // their widths.
        GetClientRect(list, &list_client);
        SendMessageA(list, LVM_SETCOLUMNWIDTH, 2,
                     list_client.right - widths[0] - widths[1] - GetSystemMetrics(SM_CXVSCROLL) - 4);
    }

    // Turns the wanted client size into an outer size for this window's styles; the last position
    // found by the dialog is left alone.
    RECT frame = client;
    AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(w.dialog, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongA(w.dialog, GWL_EXSTYLE));
    SetWindowPos(w.dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
}

// Page state -------------------------------------------------------------------------

void row_buttons_style(void);
void picture_invalidate(void);

// Brings the binding buttons, their labels and the turbo ticks in line with controls_state.edit.
// The model must be set already, because the label of a row the model lacks is blanked.
void labels_update(void)
{
    row_buttons_style();
    for (int r = 0; r < BINDING_ROWS; r++) {
        char text[128];
        controls_row_label(r, text, sizeof text);
        // The binding text is set untranslated, while the name of the row above it goes through
        // the catalogue.
        SetDlgItemTextA(w.dialog, ID_ROW_FIRST + r, text);
        char name[24];
        std::snprintf(name, sizeof name, "%s:", controls_row_name(r));
        set_dlg_item_text_tr(w.dialog, ID_ROW_LABEL_FIRST + r,
                             controls_model_has_row(controls_state.model, r) ? name : "");
        if (r >= ROW_A && r <= ROW_Z)
            CheckDlgButton(w.dialog, ID_TURBO_FIRST + r,
                           (controls_state.edit.binding.turbo_mask >> r) & 1 ? BST_CHECKED : BST_UNCHECKED);
    }
}

// A row is visible only on the player page and only if the current model has it. On Extras this
// hides all the rows, so it can be called at any time.
void rows_show(void)
{
    int show = w.page == 0;
    for (int r = 0; r < BINDING_ROWS; r++) {
        int on = show && controls_model_has_row(controls_state.model, r);
        ShowWindow(item(ID_ROW_FIRST + r), on ? SW_SHOW : SW_HIDE);
        ShowWindow(item(ID_ROW_LABEL_FIRST + r), on ? SW_SHOW : SW_HIDE);
        if (r >= ROW_A && r <= ROW_Z) ShowWindow(item(ID_TURBO_FIRST + r), on ? SW_SHOW : SW_HIDE);
    }
}

void picture_load(int model);
void move_to(HWND h, const RECT &r);
void combos_refresh(int select);

// Derives the model from the list position, with nothing selected counting as Match the Game, then
// loads its picture, shows its rows and repaints the whole window. The binding texts are not
// touched, so callers follow it with labels_update.
void model_layout(void)
{
    int pos = list_pos(ID_MODEL);
    int pad_type = pos >= 0 && pos < 4 ? model_pad_types[pos] : 3;
    controls_state.model = controls_model_for_pad_type(pad_type);
    picture_load(controls_state.model);
    rows_show();
    InvalidateRect(w.dialog, nullptr, TRUE);
}

// Copies the device, model and dead zone from their controls into controls_state.edit. Keys,
// buttons and turbo ticks are written there as they change. It must run before anything refills
// the controls from edit, or the latest choices are lost.
void commit(void)
{
    PlayerControls &e = controls_state.edit;
    int pos = list_pos(ID_DEVICE);
    // While the bound device is not plugged in, the list shows Keyboard Only in its place. Reading
    // the list then would overwrite the binding with -1, so it is left alone until the user picks
    // a device.
    if (!controls_state.device_not_listed && pos >= 0 && pos < w.device_count) {
        int device = w.device_ids[pos];
        e.binding.device_index = device;
        // Joystick numbers start at 4 in device_index. Their name is stored beside the number; for
        // the keyboard and the XInput slots it is emptied.
        if (device >= 4)
            std::snprintf(e.binding.joystick_name, sizeof e.binding.joystick_name, "%s",
                          input_joystick_name(device - 4));
        else e.binding.joystick_name[0] = 0;
    }
    int model = list_pos(ID_MODEL);
    if (model >= 0 && model < 4) e.pad_type = (uint8_t)model_pad_types[model];
    e.dead_zone = (int32_t)SendDlgItemMessageA(w.dialog, ID_DEADZONE, TBM_GETPOS, 0, 0);
}

// Rebuilds the device list from what is connected now and then sets the device, model and dead
// zone controls from controls_state.edit. Callers commit first if the controls may hold newer
// values than edit.
void devices_fill(void)
{
    SendDlgItemMessageA(w.dialog, ID_DEVICE, CB_RESETCONTENT, 0, 0);
    w.device_count = 0;
    send_dlg_item_message_tr(w.dialog, ID_DEVICE, CB_ADDSTRING, 0, (LPARAM) "Keyboard Only");
    w.device_ids[w.device_count++] = -1;
    for (int s = 0; s < 4; s++) {
        if (!input_xinput_connected(s)) continue;
        const char *name = input_xinput_pad_name(s);
        char text[96];
        int twin = 0;
        // Two connected pads of the same name, compared without regard to case, both get their
        // slot number: pads in slots 0 and 2 become "Name (1)" and "Name (3)". A pad without a
        // name is listed as "Gamepad" and its number.
        for (int o = 0; o < 4; o++)
            if (o != s && input_xinput_connected(o) && name && name[0] && input_xinput_pad_name(o) &&
                lstrcmpiA(name, input_xinput_pad_name(o)) == 0)
                twin = 1;
        if (!name || !name[0]) std::snprintf(text, sizeof text, "Gamepad %d", s + 1);
        else if (twin) std::snprintf(text, sizeof text, "%s (%d)", name, s + 1);
        else std::snprintf(text, sizeof text, "%s", name);
        SendDlgItemMessageA(w.dialog, ID_DEVICE, CB_ADDSTRING, 0, (LPARAM)text);
        w.device_ids[w.device_count++] = s;
    }
    int joysticks = input_joystick_count();
    // device_ids has 13 places. With the keyboard and four XInput pads listed, at most eight
    // joysticks still fit.
    for (int j = 0; j < joysticks && w.device_count < 13; j++) {
        SendDlgItemMessageA(w.dialog, ID_DEVICE, CB_ADDSTRING, 0, (LPARAM)input_joystick_name(j));
        w.device_ids[w.device_count++] = 4 + j;
    }
    if (joysticks) SendDlgItemMessageA(w.dialog, ID_DEVICE, CB_SETDROPPEDWIDTH, 220, 0);
    const PlayerControls &e = controls_state.edit;
    int found = -1;
    // Looks for the bound device among those listed. If it is missing, the list falls back to its
    // first entry and device_not_listed keeps commit from saving that as a choice.
    for (int i = 0; i < w.device_count; i++)
        if (w.device_ids[i] == e.binding.device_index) found = i;
    controls_state.device_not_listed = found < 0;
    list_select(ID_DEVICE, found < 0 ? 0 : found);
    // The reverse of the table lookup in commit: the position whose pad type equals the stored one
    // is selected.
    for (int i = 0; i < 4; i++)
        if (model_pad_types[i] == e.pad_type) list_select(ID_MODEL, i);
    dialog_setup_trackbar(w.dialog, ID_DEADZONE, ID_DEADZONE_VALUE, 0, 100, e.dead_zone, "%");
    model_layout();
}

// Profile row ------------------------------------------------------------------------

// Both players' controls, the turbo rate and the combos as a profile.
void profile_compose(ControlsProfile *p)
{
    std::memset(p, 0, sizeof *p);
    int rate = list_pos(ID_TURBO_RATE);
    p->turbo_speed = rate >= 0 && rate <= 4 ? rate : 2;
    for (int i = 0; i < 2; i++) {
        // The shown player's newest values are in edit; the copy in players[] is out of date until
        // the tab changes or OK is pressed.
        const PlayerControls &c = i == controls_state.shown_player ? controls_state.edit : controls_state.players[i];
        p->pad_type[i] = c.pad_type;
        p->dead_zone[i] = c.dead_zone;
        p->turbo[i] = c.binding.turbo_mask;
        std::memcpy(p->keys[i], c.binding.keys, sizeof p->keys[i]);
        std::memcpy(p->keys2[i], c.binding.keys2, sizeof p->keys2[i]);
        std::memcpy(p->buttons[i], c.binding.buttons, sizeof p->buttons[i]);
        std::memcpy(p->buttons2[i], c.binding.buttons2, sizeof p->buttons2[i]);
    }
    char text[COMBO_TEXT_MAX + 1] = "";
    combos_to_text(text, sizeof text);
    std::snprintf(p->combos, sizeof p->combos, "%s", text);
}

// A loaded profile goes into the working copies (devices kept) and the page.
void profile_apply(const ControlsProfile *p)
{
    // Only the fields a profile carries are replaced. device_index and joystick_name stay, so a
    // profile made with one pad can be used with another.
    for (int i = 0; i < 2; i++) {
        PlayerControls &c = controls_state.players[i];
        c.pad_type = p->pad_type[i];
        c.dead_zone = p->dead_zone[i];
        c.binding.turbo_mask = p->turbo[i];
        std::memcpy(c.binding.keys, p->keys[i], sizeof c.binding.keys);
        std::memcpy(c.binding.keys2, p->keys2[i], sizeof c.binding.keys2);
        std::memcpy(c.binding.buttons, p->buttons[i], sizeof c.binding.buttons);
        std::memcpy(c.binding.buttons2, p->buttons2[i], sizeof c.binding.buttons2);
    }
    // The page's own copy must follow, or the next commit and copy back would restore the old
    // bindings.
    controls_state.edit = controls_state.players[controls_state.shown_player];
    list_select(ID_TURBO_RATE, p->turbo_speed >= 0 && p->turbo_speed <= 4 ? p->turbo_speed : 2);
    combos_from_text(p->combos);
    // Puts the new pad type and dead zone into their controls and sets the model, which
    // labels_update then needs.
    devices_fill();
    labels_update();
    // On the player page the list can wait, because page_show refreshes it on entering Extras.
    if (w.page == 1) combos_refresh(0);
}

// Shows the state the host left in w.profiles. Without fill only the four buttons are enabled or
// greyed; with it the names are listed again and the current one is put into the box.
void profile_show(int fill)
{
    const ControlsProfileRow &r = w.profiles;
    if (fill) {
        char box[96];
        GetDlgItemTextA(w.dialog, ID_PROFILE, box, sizeof box);
        SendDlgItemMessageA(w.dialog, ID_PROFILE, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < r.count && i < PROFILE_LIST_MAX; i++)
            SendDlgItemMessageA(w.dialog, ID_PROFILE, CB_ADDSTRING, 0, (LPARAM)r.names[i]);
        // Emptying the combo box clears its edit field too, so the name has to be written after
        // the list is filled.
        SetDlgItemTextA(w.dialog, ID_PROFILE, r.current);
    }
    EnableWindow(item(ID_PROFILE_LOAD), r.buttons.load);
    EnableWindow(item(ID_PROFILE_NEW), r.buttons.create);
    EnableWindow(item(ID_PROFILE_SAVE), r.buttons.save);
    EnableWindow(item(ID_PROFILE_DELETE), r.buttons.remove);
}

// The way to the host for every profile action: the current controls are composed into a profile,
// the host carries out the command with the typed name, and if it reports a load the changed
// profile is applied to the page. Without a host callback nothing happens.
void profile_command(int command)
{
    if (!controls_window_host.profile) return;
    // During a capture only the two commands that merely refresh the row get through; the rest
    // would change or save bindings that are being edited.
    if (command != PROFILE_BUTTONS && command != PROFILE_LIST && (learning() || combo_editor.capture.on)) return;
    if (command == PROFILE_LOAD || command == PROFILE_NEW || command == PROFILE_SAVE) commit();
    char box[96] = "";
    GetDlgItemTextA(w.dialog, ID_PROFILE, box, sizeof box);
    ControlsProfile p;
    profile_compose(&p);
    // Cleared first, so that a message from an earlier command is not shown again.
    w.profiles.status[0] = 0;
    int loaded = controls_window_host.profile(command, box, &p, &w.profiles);
    if (loaded) profile_apply(&p);
    // PROFILE_BUTTONS comes from the tick about every 300 ms and on each typed letter. Filling the
    // box then would overwrite the name while it is being typed.
    profile_show(command != PROFILE_BUTTONS && command != PROFILE_FORGET);
    if (w.profiles.status[0]) status(w.profiles.status);
}

// Shows what the host says is plugged in, not what was last chosen, so a port change that did not
// take effect jumps back in the list. Without the callback both lists show position 1, the Control
// Pad.
void ports_show(void)
{
    int a = controls_window_host.port_index ? controls_window_host.port_index(0) : 1;
    int b = controls_window_host.port_index ? controls_window_host.port_index(1) : 1;
    list_select(ID_PORT_A, a);
    list_select(ID_PORT_B, b);
}

// Sent, not posted, so the owner has handled the change by the time a following ports_show asks
// for the port. It takes effect at once and does not wait for OK.
void port_command(int id)
{
    if (w.owner) SendMessageA(w.owner, WM_COMMAND, (WPARAM)id, 0);
}

// Writes all combo rows into the list, makes select the row being worked on, and sets the trigger
// label and the enabled buttons from the editor's state. A negative select leaves no row chosen by
// this call.
void combos_refresh(int select)
{
    HWND list = item(ID_COMBO_LIST);
    // Filling the list sends notifications to the dialog, which would call this function again;
    // the flag makes WM_NOTIFY ignore them.
    w.list_rebuilding = 1;
    // The rows are inserted only when the count is wrong, which is the case on the first call.
    // Later calls just replace the texts, so the list does not lose its place.
    if ((int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) != COMBO_EDITOR_ROWS) {
        SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
        for (int r = 0; r < COMBO_EDITOR_ROWS; r++) {
            char n[8];
            std::snprintf(n, sizeof n, "%d", r + 1);
            LVITEMA it = {};
            it.mask = LVIF_TEXT;
            it.iItem = r;
            it.pszText = n;
            SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&it);
        }
    }
    for (int r = 0; r < COMBO_EDITOR_ROWS; r++) {
        char trig[32], acts[640];
        combo_trigger_list_text(r, trig, sizeof trig);
        combo_steps_text(r, 1, acts, sizeof acts);
        LVITEMA it = {};
        it.iSubItem = 1;
        it.pszText = trig;
        SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)r, (LPARAM)&it);
        it.iSubItem = 2;
        it.pszText = acts;
        SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)r, (LPARAM)&it);
    }
    w.list_rebuilding = 0;
    // Set before the item is selected below. The notification for that selection then names the
    // row already chosen, and WM_NOTIFY does not refresh again.
    combo_editor.selected = select;
    if (select >= 0) {
        LVITEMA it = {};
        it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        it.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)select, (LPARAM)&it);
    }
    char label[64];
    combo_trigger_label_text(label, sizeof label);
    set_dlg_item_text_tr(w.dialog, ID_TRIGGER, label);
    ComboButtonsState st = combo_buttons_state();
    EnableWindow(item(ID_TRIGGER), st.trigger);
    for (int b = 0; b < 12; b++) EnableWindow(item(ID_STEP_FIRST + b), st.steps);
    EnableWindow(item(ID_HOLD), st.hold);
    EnableWindow(item(ID_PAUSE), st.pause);
    EnableWindow(item(ID_REMOVE_LAST), st.remove_last);
    EnableWindow(item(ID_DELETE_COMBO), st.delete_combo);
}

// Names the children that page_show must not hide on entering Extras: the ones shared by both
// pages and those of Extras itself. A new control for that page has to be added here and to the
// show and hide lists.
bool extras_control(int id)
{
    if (id == ID_PROFILE_LABEL || id == ID_PROFILE || (id >= ID_PROFILE_SAVE && id <= ID_PROFILE_NEW)) return true;
    return id == ID_TABS || id == ID_STATUS || id == IDOK || id == IDCANCEL || id == ID_RESTORE ||
           id == ID_PORT_A_LABEL || id == ID_PORT_A || id == ID_PORT_B_LABEL || id == ID_PORT_B ||
           id == ID_COMBO_LIST || id == ID_TRIGGER || id == ID_HOLD || id == ID_PAUSE || id == ID_REMOVE_LAST ||
           id == ID_DELETE_COMBO || id == ID_HOW || (id >= ID_STEP_FIRST && id < ID_STEP_FIRST + 12);
}

// The profile row sits in the right column on both pages: below the device lists on the
// player page, inside the Controller Ports frame on Extras.
void profile_row_move(int dy)
{
    for (int id : {ID_PROFILE_LABEL, ID_PROFILE, ID_PROFILE_LOAD, ID_PROFILE_NEW, ID_PROFILE_SAVE, ID_PROFILE_DELETE}) {
        HWND c = item(id);
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, w.dialog, (POINT *)&r, 2);
        // SWP_NOSIZE matters for the profile box, whose size includes the dropped list and could
        // not be given back from its closed rectangle.
        SetWindowPos(c, nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void page_show(int extras)
{
    // A second call for the same page would move the profile row twice and, on Extras, lose the
    // list of hidden children.
    if (w.page == extras) return;
    // A trigger capture belongs to the Extras page and must not go on behind the other one.
    combo_capture_stop();
    profile_row_move(extras ? -w.profile_shift : w.profile_shift);
    if (extras) {
        w.hidden_count = 0;
        for (HWND c = GetWindow(w.dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            int id = GetDlgCtrlID(c);
            if (extras_control(id)) continue;
            // Only visible children are remembered, so those already hidden, such as the rows a
            // smaller pad lacks, are not brought up on the way back.
            if (IsWindowVisible(c) && w.hidden_count < 160) w.hidden[w.hidden_count++] = c;
            ShowWindow(c, SW_HIDE);
        }
        status("");
        move_to(item(ID_STATUS), w.status_extras);
        for (int id : {ID_PORT_A_LABEL, ID_PORT_A, ID_PORT_B_LABEL, ID_PORT_B, ID_TRIGGER, ID_HOLD, ID_PAUSE,
                       ID_REMOVE_LAST, ID_DELETE_COMBO, ID_COMBO_LIST, ID_HOW})
            ShowWindow(item(id), SW_SHOW);
        for (int b = 0; b < 12; b++) ShowWindow(item(ID_STEP_FIRST + b), SW_SHOW);
        w.page = 1;
        ports_show();
        combos_refresh(0);
    } else {
        for (int id : {ID_PORT_A_LABEL, ID_PORT_A, ID_PORT_B_LABEL, ID_PORT_B, ID_TRIGGER, ID_HOLD, ID_PAUSE,
                       ID_REMOVE_LAST, ID_DELETE_COMBO, ID_COMBO_LIST, ID_HOW})
            ShowWindow(item(id), SW_HIDE);
        for (int b = 0; b < 12; b++) ShowWindow(item(ID_STEP_FIRST + b), SW_HIDE);
        for (int i = 0; i < w.hidden_count; i++) ShowWindow(w.hidden[i], SW_SHOW);
        w.hidden_count = 0;
        // Set before rows_show, which hides every row unless the page is 0.
        w.page = 0;
        move_to(item(ID_STATUS), w.status_player);
        status(w.test_mode ? controls_state.test_report : "");
        // The model may have changed while Extras was showing, for example through a loaded
        // profile, so the rows are decided afresh after the remembered children come back.
        rows_show();
    }
    InvalidateRect(w.dialog, nullptr, TRUE);
}

// Switches the window into and out of a binding capture: the controls that could disturb it are
// disabled, the learn timer runs and the status line shows the prompt. controls_state.learn must
// be set or cleared before the call, because labels_update reads it to decide which button is
// painted as active.
void learn_ui(int on)
{
    // The casts give the list a single element type, since IDOK and IDCANCEL are plain integers
    // and the others enumerators.
    for (int id : {(int)ID_AUTO, (int)ID_RESTORE, (int)ID_PAD_HOTKEYS, (int)ID_REFRESH, (int)ID_DEVICE, (int)ID_MODEL,
                   IDOK, IDCANCEL})
        EnableWindow(item(id), !on);
    for (int r = 0; r < BINDING_ROWS; r++) {
        EnableWindow(item(ID_ROW_FIRST + r), !on);
        if (r >= ROW_A && r <= ROW_Z) EnableWindow(item(ID_TURBO_FIRST + r), !on);
    }
    if (on) {
        // The focus goes to a plain label, so a key pressed for the binding does not also click a
        // button or move through a list.
        SetFocus(item(ID_STATUS));
        SendMessageA(w.dialog, DM_SETDEFID, IDOK, 0);
        controls_state.highlight = 0;
        // Starts from the current frame, so tick repaints only when the animation moves on.
        w.anim_frame = learn_anim_frame(GetTickCount());
        SetTimer(w.dialog, TIMER_LEARN, 15, nullptr);
        char prompt[200];
        controls_learn_prompt(prompt, sizeof prompt);
        status(prompt);
    } else {
        KillTimer(w.dialog, TIMER_LEARN);
        status(w.test_mode ? controls_state.test_report : "");
    }
    labels_update();
    picture_invalidate();
}

// Begins a capture for one row, for its second key or button if second is set, or for a run
// through the rows with auto_assign. It is refused while another capture of either kind is going
// on.
void learn_start(int row, int second, int auto_assign)
{
    if (learning() || combo_editor.capture.on) return;
    // The lists are read first, so the capture starts with the device they show.
    commit();
    controls_learn_begin(row, second, auto_assign);
    learn_ui(1);
}

void learn_timer(void)
{
    // Kept from before the tick, because the tick may move Auto Assign on to another row.
    int row = controls_state.learn.row;
    // The capture is told whether this window is in front. A result of zero means nothing changed,
    // and the prompt and labels are left as they are.
    if (!controls_learn_tick(GetForegroundWindow() == w.dialog)) return;
    if (!learning()) {
        // Must come before the closing message, because learn_ui writes the status line itself and
        // would wipe it.
        learn_ui(0);
        if (controls_state.learn.message[0]) status(controls_state.learn.message);
        controls_state.learn.message[0] = 0;
        return;
    }
    char prompt[200];
    controls_learn_prompt(prompt, sizeof prompt);
    status(prompt);
    if (row != controls_state.learn.row) controls_state.learn.message[0] = 0;  // Auto Assign moved on
    labels_update();
}

// Does nothing when no capture is running, so it can be called before any action that leaves the
// player page or the window.
void learn_leave(void)
{
    if (!learning()) return;
    controls_learn_end();
    learn_ui(0);
}

void tab_change(int tab)
{
    if (tab == 2) {
        // A click on Extras while it is already showing has nothing to end or save.
        if (w.page != 1) {
            learn_leave();
            commit();
        }
        page_show(1);
        return;
    }
    page_show(0);
    // Coming back from Extras to the player shown before changes only the page; the working copy
    // stays as it is.
    if (tab != controls_state.shown_player && (tab == 0 || tab == 1)) {
        learn_leave();
        // The order matters: the controls are read into edit, edit is put back under the old
        // player, and only then does shown_player change and edit take the new player's copy.
        // devices_fill finally moves that copy into the controls.
        commit();
        controls_state.players[controls_state.shown_player] = controls_state.edit;
        controls_state.shown_player = tab;
        controls_state.edit = controls_state.players[tab];
        devices_fill();
        labels_update();
        status("");
    }
}

void device_choice(void)
{
    // Read before commit replaces it, as the old device's defaults are needed below.
    int old = controls_state.edit.binding.device_index;
    // The user has now really chosen from the list, so commit must be allowed to take the device
    // from it.
    controls_state.device_not_listed = 0;
    input_ignore_reset();
    status("");
    commit();
    PadBinding &b = controls_state.edit.binding;
    int now = b.device_index;
    // Going to Keyboard Only leaves the pad buttons as they were, ready for a later return to the
    // pad.
    if (now != old && now >= 0) {
        PadButtonMask old_defaults[BINDING_ROWS], new_defaults[BINDING_ROWS];
        input_device_default_buttons(old, old_defaults);
        input_device_default_buttons(now, new_defaults);
        // The buttons are exchanged for the new device's defaults only if they are still exactly
        // the old device's. A single changed row is enough to keep them all.
        if (std::memcmp(b.buttons, old_defaults, sizeof old_defaults) == 0)
            std::memcpy(b.buttons, new_defaults, sizeof new_defaults);
        // Indexes up to 3 count as one kind and joysticks from 4 up as another. Going from slot 1
        // to slot 2 keeps the second buttons, from slot 1 to joystick 4 clears them.
        if ((old > 3) != (now > 3)) std::memset(b.buttons2, 0, sizeof b.buttons2);
    }
    labels_update();
}

void player_defaults(int p)
{
    // Starts from the present values, so without a host callback the player stays unchanged.
    PlayerControls d = controls_state.players[p];
    if (controls_window_host.defaults) controls_window_host.defaults(p, &d);
    // The device and its joystick name are saved from the player and put over the defaults:
    // restoring resets the bindings, not the choice of device.
    int device = controls_state.players[p].binding.device_index;
    char joy[64];
    std::memcpy(joy, controls_state.players[p].binding.joystick_name, sizeof joy);
    d.binding.device_index = device;
    std::memcpy(d.binding.joystick_name, joy, sizeof joy);
    controls_state.players[p] = d;
    // The shown player also lives in edit and in the controls, which have to follow. The other
    // player is loaded when its tab is chosen.
    if (p == controls_state.shown_player) {
        controls_state.edit = d;
        devices_fill();
        labels_update();
    }
}

void restore_defaults(void)
{
    HMENU menu = CreatePopupMenu();
    append_menu_tr(menu, MF_STRING, 1, "This Tab");
    append_menu_tr(menu, MF_STRING, 2, "All Tabs");
    RECT r;
    GetWindowRect(item(ID_RESTORE), &r);
    int choice = popup(menu, r.left, r.bottom);
    DestroyMenu(menu);
    // The tab strip keeps the chosen tab in its user data: 0 and 1 for the players, 2 for Extras.
    int tab = (int)GetWindowLongPtrA(w.strip, GWLP_USERDATA);
    if (tab < 0 || tab > 2) tab = 0;
    if (choice == 2) {
        if (ask("Put every tab back to its defaults: the keys, buttons, pad type, deadzone, turbo ticks and turbo "
                "rate of both players, no combos, and both controller ports set to a Control Pad?",
                "Restore Defaults", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        commit();
        profile_command(PROFILE_FORGET);
        // player_defaults takes the device to keep from players[], so a device chosen a moment ago
        // has to be copied there first.
        controls_state.players[controls_state.shown_player] = controls_state.edit;
        player_defaults(0);
        player_defaults(1);
        combo_editor_clear(0);
        port_command(CMD_PORT_A_FIRST + 1);  // a Control Pad
        port_command(CMD_PORT_B_FIRST + 1);
        // Read back from the host after both port commands, so the lists show what is really set.
        ports_show();
        list_select(ID_TURBO_RATE, 2);
        if (w.page == 1) combos_refresh(0);
        status("All tabs set to their defaults. Press OK to keep them.");
    } else if (choice == 1 && tab == 2) {
        if (ask("Put the Extras tab back to its defaults: remove all combos and set both controller ports to a Control "
                "Pad?",
                "Restore Defaults", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        combo_editor_clear(0);
        profile_command(PROFILE_FORGET);
        port_command(CMD_PORT_A_FIRST + 1);  // a Control Pad
        port_command(CMD_PORT_B_FIRST + 1);
        ports_show();
        combos_refresh(0);
        status("Combos removed and the ports set to a Control Pad.");
    } else if (choice == 1) {
        char q[200];
        std::snprintf(
            q, sizeof q,
            "Put the keys, buttons, pad type, deadzone, turbo ticks and turbo rate of Player %d back to their "
            "defaults?",
            controls_state.shown_player + 1);
        if (ask(q, "Restore Defaults", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        profile_command(PROFILE_FORGET);
        player_defaults(controls_state.shown_player);
        list_select(ID_TURBO_RATE, 2);
        status("Controls set to their defaults. Press OK to keep them.");
    }
}

// Port changes took effect at once, so closing without saving has to undo them. Only a port that
// differs from its index at opening is sent, and an unchanged one is not plugged in again.
void ports_put_back(void)
{
    if (!controls_window_host.port_index) return;
    if (controls_window_host.port_index(0) != controls_state.port_open[0])
        port_command(CMD_PORT_A_FIRST + controls_state.port_open[0]);
    if (controls_window_host.port_index(1) != controls_state.port_open[1])
        port_command(CMD_PORT_B_FIRST + controls_state.port_open[1]);
}

void ok(void)
{
    commit();
    controls_state.players[controls_state.shown_player] = controls_state.edit;
    ControlsSettings s = {};
    // The stored settings are loaded first and then overwritten, so any field this window does not
    // edit goes back unchanged.
    if (controls_window_host.load) controls_window_host.load(&s);
    s.players[0] = controls_state.players[0];
    s.players[1] = controls_state.players[1];
    int rate = list_pos(ID_TURBO_RATE);
    s.turbo_speed = rate >= 0 && rate <= 4 ? rate : 2;
    s.allow_opposing = IsDlgButtonChecked(w.dialog, ID_OPPOSING) == BST_CHECKED;
    char text[COMBO_TEXT_MAX + 1];
    // If the combos cannot be written as text, the ones just loaded stay in the settings.
    if (combos_to_text(text, sizeof text)) std::snprintf(s.combos, sizeof s.combos, "%s", text);
    if (controls_window_host.store) controls_window_host.store(&s);
    EndDialog(w.dialog, IDOK);
}

// Backs out one step at a time: a running binding capture ends first, then a trigger capture, and
// only with neither does the window close and the ports go back.
void cancel(void)
{
    if (learning()) {
        learn_leave();
        return;
    }
    if (combo_editor.capture.on) {
        combo_capture_stop();
        combos_refresh(combo_editor.selected);
        return;
    }
    ports_put_back();
    EndDialog(w.dialog, IDCANCEL);
}

void row_menu(int row)
{
    if (combo_editor.capture.on || !controls_row_menu_allowed()) return;
    HMENU menu = CreatePopupMenu();
    // A negative device index means the keyboard alone, which decides whether the menu speaks of
    // keys or buttons.
    int keyboard = controls_shown_device() < 0;
    append_menu_tr(menu, MF_STRING, MENU_SET, keyboard ? "Set Key" : "Set Button");
    append_menu_tr(menu, MF_STRING, MENU_SET_SECOND, keyboard ? "Set Second Key" : "Set Second Button");
    append_menu_tr(menu, MF_STRING, MENU_CLEAR, "Clear");
    POINT p;
    GetCursorPos(&p);
    int choice = popup(menu, p.x, p.y);
    DestroyMenu(menu);
    if (choice == MENU_SET || choice == MENU_SET_SECOND) {
        learn_start(row, choice == MENU_SET_SECOND, 0);
    } else if (choice == MENU_CLEAR) {
        PadBinding &b = controls_state.edit.binding;
        // Clear removes everything from the row, first and second key as well as first and second
        // button, whichever device is shown.
        b.keys[row] = b.keys2[row] = 0;
        b.buttons[row] = b.buttons2[row] = 0;
        labels_update();
    }
}

void menu_under(int id, int kind)
{
    // kind is 0 for Hold and 1 for Pause. A negative result means there is no action it could
    // apply to, so no menu opens.
    int checked = kind ? combo_pause_checked() : combo_hold_checked();
    if (checked < 0) return;
    HMENU menu = CreatePopupMenu();
    if (kind) {
        append_menu_tr(menu, MF_STRING | (checked == 0 ? MF_CHECKED : 0), 1, "None");
        for (int i = 0; i < 6; i++) {
            char t[24], s[16];
            hold_time_text(combo_pause_lengths[i], s, sizeof s);
            std::snprintf(t, sizeof t, "%s s", s);
            // The ids are one higher than the choice, since 0 stands for a dismissed menu. The
            // third length (i = 2) has id 4, is handed on as choice 3 and is ticked when checked
            // is 3.
            AppendMenuA(menu, MF_STRING | (checked == i + 1 ? MF_CHECKED : 0), (UINT_PTR)(i + 2), t);
        }
    } else {
        append_menu_tr(menu, MF_STRING | (checked == 0 ? MF_CHECKED : 0), 1, "Off (No Hold)");
        append_menu_tr(menu, MF_STRING | (checked == 1 ? MF_CHECKED : 0), 2, "Until I Let Go");
        for (int i = 0; i < 8; i++) {
            char t[24], s[16];
            hold_time_text(combo_hold_times[i], s, sizeof s);
            std::snprintf(t, sizeof t, "%s s", s);
            // Two fixed entries stand before the times here, so the first time has id 3 and is
            // handed on as choice 2.
            AppendMenuA(menu, MF_STRING | (checked == i + 2 ? MF_CHECKED : 0), (UINT_PTR)(i + 3), t);
        }
    }
    RECT r;
    GetWindowRect(item(id), &r);
    int choice = popup(menu, r.left, r.bottom);
    DestroyMenu(menu);
    if (choice <= 0) return;
    const char *msg = kind ? combo_pause_choose(choice - 1) : combo_hold_choose(choice - 1);
    if (msg) status(msg);
    combos_refresh(combo_editor.selected);
}

// Pad picture -----------------------------------------------------------------------

HBITMAP dib_from(const uint8_t *bgra, int width, int height)
{
    // Makes a 32-bit bitmap whose rows run from the top and have no padding, so the pixel buffer
    // can be copied in one piece. The bitmap holds its own copy; the caller frees the buffer and
    // later deletes the bitmap.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (b && bits) std::memcpy(bits, bgra, (size_t)width * height * 4);
    return b;
}

// Returns a pointer into the program's own resources, which must not be freed, or null with a size
// of 0 when the resource is missing.
const uint8_t *resource_bytes(int id, size_t *size)
{
    HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL data = res ? LoadResource(nullptr, res) : nullptr;
    const uint8_t *bytes = data ? (const uint8_t *)LockResource(data) : nullptr;
    *size = bytes ? SizeofResource(nullptr, res) : 0;
    return bytes;
}

void picture_free(void)
{
    if (w.picture) DeleteObject(w.picture);
    if (w.glow) DeleteObject(w.glow);
    w.picture = w.glow = nullptr;
    // No model is loaded any more, so the next picture_load does not take the early way out.
    w.picture_model = -1;
}

// Loads the model's picture, fitted into the box and resampled; a missing or broken
// resource leaves the box empty.
void picture_load(int model)
{
    // The same model is not decoded again while its picture is there. If loading failed before, it
    // is tried once more.
    if (model == w.picture_model && (w.picture || model < 0)) return;
    picture_free();
    w.picture_model = model;
    int bw = w.box.right - w.box.left, bh = w.box.bottom - w.box.top;
    w.fitted = w.box;
    const PadPictureModel &pm = pad_picture_models[model];
    if (model != 0 && bw > 0 && bh > 0) {
        // The smaller ratio makes the whole picture fit. A 400 by 200 picture in a 300 by 300 box
        // gets 0.75, so it becomes 300 by 150 and starts 75 pixels down.
        double scale = std::fmin((double)bw / pm.width, (double)bh / pm.height);
        int fw = (int)(pm.width * scale), fh = (int)(pm.height * scale);
        w.fitted.left = w.box.left + (bw - fw) / 2;
        w.fitted.top = w.box.top + (bh - fh) / 2;
        w.fitted.right = w.fitted.left + fw;
        w.fitted.bottom = w.fitted.top + fh;
    }
    size_t size = 0;
    const uint8_t *bytes = resource_bytes(pm.resource, &size);
    if (!bytes) return;
    int pw = 0, ph = 0;
    uint8_t *pixels = pad_picture_inflate(bytes, size, &pw, &ph);
    if (!pixels) return;
    // Model 0 skips the fitting above, so its picture is stretched to the full box.
    int fw = w.fitted.right - w.fitted.left, fh = w.fitted.bottom - w.fitted.top;
    uint8_t *scaled = pad_picture_resample(pixels, pw, ph, fw, fh);
    std::free(pixels);
    if (!scaled) return;
    w.picture = dib_from(scaled, fw, fh);
    w.glow_radius = S(12, 14);
    // The plane has one byte per pixel and a border of glow_radius all round, so the light can
    // spread past the picture's edge.
    uint8_t *plane = theme_is_dark() ? pad_glow_plane(scaled, fw, fh, w.glow_radius) : nullptr;
    if (plane) {
        int gw = fw + 2 * w.glow_radius, gh = fh + 2 * w.glow_radius;
        uint8_t *white = (uint8_t *)std::malloc((size_t)gw * gh * 4);
        if (white) {
            // The same value goes into all four channels, which is white already multiplied by its
            // alpha, the form GdiAlphaBlend expects. A plane value of 128 becomes half-transparent
            // white.
            for (size_t i = 0; i < (size_t)gw * gh; i++) std::memset(white + i * 4, plane[i], 4);
            w.glow = dib_from(white, gw, gh);
            std::free(white);
        }
        std::free(plane);
    }
    std::free(scaled);
}

// Draws a bitmap with per-pixel alpha at its own size. A null bitmap is skipped, so callers need
// not test for a picture that failed to load.
void blend_bitmap(HDC dc, HBITMAP b, int x, int y)
{
    BITMAP info;
    if (!b || !GetObjectA(b, sizeof info, &info)) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, b);
    BLENDFUNCTION f = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(dc, x, y, info.bmWidth, info.bmHeight, mem, 0, 0, info.bmWidth, info.bmHeight, f);
    // The bitmap has to be taken out of the device context, or a later DeleteObject on it would
    // fail.
    SelectObject(mem, old);
    DeleteDC(mem);
}

void move_to(HWND h, const RECT &r) { MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE); }

// The spot images are decoded once a window; their scaled bitmaps are kept for one size.
void spot_images_load(void)
{
    if (w.spot_images_loaded) return;
    // Set before decoding, so a missing or broken resource is not tried again at every repaint.
    w.spot_images_loaded = 1;
    size_t size = 0;
    const uint8_t *png = resource_bytes(RES_SPOT, &size);
    pad_spot_decode(&w.spot_images, png, size);
    const uint8_t *gif = resource_bytes(RES_LEARN_ANIM, &size);
    learn_anim_decode(&w.spot_images, gif, size);
}

void spots_free(void)
{
    for (HBITMAP &b : w.spots) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
    // Size 0 matches no request, so the next draw starts a new set.
    w.spot_size = 0;
}

// Draws one spot image centred on x, y and returns 0 if there was nothing to draw. Frames are
// scaled when first needed and kept, but only for one size at a time.
int spot_draw(HDC dc, int frame, int x, int y, int size)
{
    if (frame < 0 || frame >= SPOT_SLOTS || size <= 0) return 0;
    spot_images_load();
    // All kept bitmaps share spot_size, so another size throws the whole set away. Alternating
    // between two sizes would scale the images on each call.
    if (size != w.spot_size) {
        spots_free();
        w.spot_size = size;
    }
    if (!w.spots[frame]) {
        int width = 0;
        uint8_t *bits = pad_spot_scaled(&w.spot_images, frame, size, &width);
        if (!bits) return 0;
        w.spots[frame] = dib_from(bits, width, size);
        std::free(bits);
    }
    BITMAP info;
    if (!w.spots[frame] || !GetObjectA(w.spots[frame], sizeof info, &info)) return 0;
    // The height is always size, but the width follows the image, so the horizontal centre is
    // taken from the bitmap itself.
    blend_bitmap(dc, w.spots[frame], x - info.bmWidth / 2, y - size / 2);
    return 1;
}

// What the timers repaint: the picture box grown for the glow.
void picture_invalidate(void)
{
    if (w.page != 0 || !w.dialog) return;
    RECT r = w.box;
    InflateRect(&r, S(14, 16), S(14, 16));
    // The box is kept in unscrolled coordinates while the update region wants client ones, so the
    // scroll offsets are subtracted; picture_click adds them for the opposite way.
    OffsetRect(&r, -scroll_area_x(w.dialog), -scroll_area_y(w.dialog));
    InvalidateRect(w.dialog, &r, FALSE);
}

void spots_paint(HDC dc)
{
    int fw = w.fitted.right - w.fitted.left, fh = w.fitted.bottom - w.fitted.top;
    // The radius is a 26th of the box width with a lower limit. A box 520 wide gives 20; one 260
    // wide gives 10, which is raised to 11 in the unscaled Normal interface.
    int radius = (w.box.right - w.box.left) / 26;
    if (radius < S(11, 13)) radius = S(11, 13);
    for (int r = 0; r < BINDING_ROWS; r++) {
        int frame = -1;
        // Frame 0 is the lit spot, so the animation starts at 1. The row being learned shows the
        // animation even if its highlight bit is set.
        if (learning() && controls_state.learn.row == r) frame = w.anim_frame > 0 ? w.anim_frame : 1;
        else if (controls_state.highlight & (1u << r)) frame = 0;
        int x, y;
        if (frame < 0 || !pad_spot_centre(controls_state.model, r, fw, fh, &x, &y)) continue;
        spot_draw(dc, frame, w.fitted.left + x, w.fitted.top + y, 2 * radius);
    }
}

void picture_paint(HDC dc)
{
    static const char *const captions[5] = {"D-Pad", "System", "Buttons", "Controller Ports", "Combos"};
    // The player page draws frames 0 to 2, Extras 3 and 4. On the player page the glow, the
    // picture and the spots follow in that order, each lying over the one before.
    for (int g = w.page ? 3 : 0; g < (w.page ? 5 : 3); g++) draw_group_frame(dc, w.dialog, &w.groups[g], captions[g]);
    if (w.page != 0) return;
    if (w.glow) blend_bitmap(dc, w.glow, w.fitted.left - w.glow_radius, w.fitted.top - w.glow_radius);
    if (w.picture) blend_bitmap(dc, w.picture, w.fitted.left, w.fitted.top);
    spots_paint(dc);
}

// Painted through a bitmap of the update rectangle, over the window's own background.
void paint(HDC target, const RECT &update)
{
    int cw = update.right - update.left, ch = update.bottom - update.top;
    if (cw <= 0 || ch <= 0) return;
    HDC dc = CreateCompatibleDC(target);
    HBITMAP buffer = dc ? CreateCompatibleBitmap(target, cw, ch) : nullptr;
    // Without a buffer the page is painted straight to the screen, which may flicker but still
    // shows everything.
    if (!buffer) {
        if (dc) DeleteDC(dc);
        picture_paint(target);
        return;
    }
    HGDIOBJ old = SelectObject(dc, buffer);
    // Shifts the origin so that window coordinates land in the small bitmap. For an update
    // rectangle starting at 100, 50, that point falls on pixel 0, 0.
    SetViewportOrgEx(dc, -update.left, -update.top, nullptr);
    // The window asks itself for its background brush, so the theme's colour is used here as for
    // any dialog; the system colour stands in when there is none.
    HBRUSH back = (HBRUSH)SendMessageA(w.dialog, WM_CTLCOLORDLG, (WPARAM)dc, (LPARAM)w.dialog);
    FillRect(dc, &update, back ? back : GetSysColorBrush(COLOR_BTNFACE));
    // The scroll shift is added only after the background, which fills the visible area and does
    // not scroll.
    OffsetViewportOrgEx(dc, -scroll_area_x(w.dialog), -scroll_area_y(w.dialog), nullptr);
    picture_paint(dc);
    // BitBlt below reads from 0, 0 of the bitmap, so the origin has to be back at its corner.
    SetViewportOrgEx(dc, 0, 0, nullptr);
    BitBlt(target, update.left, update.top, cw, ch, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteObject(buffer);
    DeleteDC(dc);
}

// The binding button of the row being learned, painted by the window.
void learn_button_draw(const DRAWITEMSTRUCT *d)
{
    RECT r = d->rcItem;
    HBRUSH fill = CreateSolidBrush(theme_accent_color()), frame = CreateSolidBrush(theme_selection_color());
    FillRect(d->hDC, &r, fill);
    FrameRect(d->hDC, &r, frame);
    DeleteObject(fill);
    DeleteObject(frame);
    char text[64] = "";
    GetWindowTextA(d->hwndItem, text, sizeof text);
    SetBkMode(d->hDC, TRANSPARENT);
    SetTextColor(d->hDC, theme_is_dark() ? RGB(255, 255, 255) : GetSysColor(COLOR_HIGHLIGHTTEXT));
    // The device context comes without the button's font, so it is asked for and selected; the old
    // one goes back before returning.
    HGDIOBJ old = SelectObject(d->hDC, (HFONT)SendMessageA(d->hwndItem, WM_GETFONT, 0, 0));
    DrawTextA(d->hDC, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(d->hDC, old);
}

// Only the row being learned has an owner-drawn button; the others are plain again.
void row_buttons_style(void)
{
    int row = learning() ? controls_state.learn.row : -1;
    // This runs with every labels_update, so the styles are touched only when the active row
    // changes.
    if (row == w.owner_drawn_row) return;
    // Handles the old and the new row in one pass: the first becomes a plain button and the second
    // owner-drawn. Either may be -1, which is skipped.
    for (int r : {w.owner_drawn_row, row}) {
        if (r < 0 || r >= BINDING_ROWS) continue;
        HWND b = item(ID_ROW_FIRST + r);
        // Only the type bits are cleared, so BS_MULTILINE and the tab stop survive the change.
        LONG style = GetWindowLongA(b, GWL_STYLE) & ~BS_TYPEMASK;
        SetWindowLongA(b, GWL_STYLE, style | (r == row ? BS_OWNERDRAW : BS_PUSHBUTTON));
        InvalidateRect(b, nullptr, TRUE);
    }
    w.owner_drawn_row = row;
}

// A click on the picture starts a capture for the nearest spot within the radius; the
// point is moved by the window's scroll offsets first.
void picture_click(int x, int y, int shift)
{
    if (w.page != 0 || learning() || combo_editor.capture.on) return;
    x += scroll_area_x(w.dialog);
    y += scroll_area_y(w.dialog);
    if (x < w.box.left || y < w.box.top || x >= w.box.right || y >= w.box.bottom) return;
    // The point is given relative to the fitted picture, not the box, because the spot positions
    // are computed for that size.
    int row = pad_spot_hit(controls_state.model, w.fitted.right - w.fitted.left, w.fitted.bottom - w.fitted.top,
                           x - w.fitted.left, y - w.fitted.top, S(16, 19));
    if (row >= 0) learn_start(row, shift, 0);
}

// Timer 2: the learn animation, the lit spots, the test report and the profile buttons.
void tick(void)
{
    if (learning()) {
        int frame = learn_anim_frame(GetTickCount());
        // The tick is faster than it needs to be for the animation; comparing frames saves the
        // repaints in between.
        if (frame != w.anim_frame) {
            w.anim_frame = frame;
            picture_invalidate();
        }
    } else {
        // The highlight is read only while this window is in front; otherwise the last one stays.
        if (GetForegroundWindow() == w.dialog) controls_state.highlight = controls_highlight_rows();
        // lit remembers what is on the screen, so the picture is repainted only when a spot goes
        // on or off, not every 30 ms.
        if (controls_state.highlight != w.lit) {
            w.lit = controls_state.highlight;
            picture_invalidate();
        }
        if (w.test_mode) {
            char report[400];
            controls_test_report_text(report, sizeof report);
            if (std::strcmp(report, controls_state.test_report) != 0) {
                std::snprintf(controls_state.test_report, sizeof controls_state.test_report, "%s", report);
                status(report);
            }
        }
    }
    // About every 300 ms the host is asked again which profile buttons apply, which catches edits
    // made anywhere in the window.
    if (++w.ticks % 10 == 0) profile_command(PROFILE_BUTTONS);
}

void devices_timer(void)
{
    // The timer is left running here, so the rescan is simply tried again after the capture has
    // ended or the list is closed.
    if (learning() || SendDlgItemMessageA(w.dialog, ID_DEVICE, CB_GETDROPPEDSTATE, 0, 0)) return;
    KillTimer(w.dialog, TIMER_DEVICES);
    // devices_fill sets the controls from edit, so changes not yet read from them have to be saved
    // first.
    commit();
    input_enumerate_controllers();
    input_xinput_rescan();
    devices_fill();
    labels_update();
    // One device change leads to three scans: 800 ms after the message and then twice more at 1500
    // ms, since a pad may take a while to become usable. The third sets the count back and starts
    // no timer.
    if (++w.retry >= 3) w.retry = 0;
    else SetTimer(w.dialog, TIMER_DEVICES, 1500, nullptr);
}

// A nonzero result swallows the key before the dialog sees it, so Enter, Esc, Tab and the arrows
// do nothing in the window in test mode. Only this window is affected, and other keys are passed
// along the hook chain.
LRESULT CALLBACK test_keys_hook(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HC_ACTION && w.test_mode && w.dialog && GetActiveWindow() == w.dialog) return 1;
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Sets up the window for WM_INITDIALOG. The controls are built first, then filled from the
// settings and the working copies; the profile row comes after them because composing a profile
// reads the turbo rate list.
void init(HWND dialog)
{
    w.dialog = dialog;
    w.page = 0;
    w.test_mode = 0;
    w.retry = 0;
    // The hook covers this thread only, so no module handle is needed. WM_DESTROY removes it.
    w.hook = SetWindowsHookExA(WH_KEYBOARD, test_keys_hook, nullptr, GetCurrentThreadId());
    set_window_text_tr(dialog, "Controls");
    build();
    ControlsSettings s = {};
    if (controls_window_host.load) controls_window_host.load(&s);
    CheckDlgButton(dialog, ID_OPPOSING, s.allow_opposing ? BST_CHECKED : BST_UNCHECKED);
    list_select(ID_TURBO_RATE, s.turbo_speed >= 0 && s.turbo_speed <= 4 ? s.turbo_speed : 2);
    SetWindowLongPtrA(w.strip, GWLP_USERDATA, controls_state.shown_player);
    // Comes before labels_update, since it sets the model that decides which rows have labels.
    devices_fill();
    labels_update();
    profile_command(PROFILE_LIST);
    status("");
    // Extras opens over a player page that is already complete, so leaving it later finds
    // everything in place. The strip's tab is set by hand because no click did it.
    if (controls_state.opening_page == 3) {
        SetWindowLongPtrA(w.strip, GWLP_USERDATA, 2);
        page_show(1);
    }
    tooltips_create();
    SetTimer(dialog, TIMER_TICK, 30, nullptr);
    SetFocus(w.strip);
    SendMessageA(dialog, DM_SETDEFID, IDOK, 0);
    theme_apply_window(dialog);
    // While the host reports this, the port and model controls start greyed out, after the theme
    // has been applied.
    if (controls_window_host.lib32x_running && controls_window_host.lib32x_running())
        for (int id : {ID_PORT_A, ID_PORT_A_LABEL, ID_PORT_B, ID_PORT_B_LABEL, ID_MODEL, ID_MODEL_LABEL})
            EnableWindow(item(id), FALSE);
}

// Handles WM_COMMAND for all controls. Ids that form a run are turned back into a row or button
// number by subtracting the first id.
INT_PTR command(int id, int code)
{
    if (id == ID_TABS && code == TAB_STRIP_CHANGED) {
        tab_change((int)GetWindowLongPtrA(w.strip, GWLP_USERDATA));
    } else if (id >= ID_ROW_FIRST && id < ID_ROW_FIRST + BINDING_ROWS && code == BN_CLICKED) {
        // Shift held at the moment of the click asks for the second key or button.
        learn_start(id - ID_ROW_FIRST, GetKeyState(VK_SHIFT) < 0, 0);
    } else if (id >= ID_TURBO_FIRST + ROW_A && id <= ID_TURBO_FIRST + ROW_Z) {
        // Written straight into edit, so commit does not have to read the ticks.
        uint32_t bit = 1u << (id - ID_TURBO_FIRST);
        if (IsDlgButtonChecked(w.dialog, id) == BST_CHECKED) controls_state.edit.binding.turbo_mask |= bit;
        else controls_state.edit.binding.turbo_mask &= ~bit;
    } else if (id == ID_DEVICE && code == CBN_SELCHANGE) {
        device_choice();
    } else if (id == ID_MODEL && code == CBN_SELCHANGE) {
        // Kept before model_layout replaces it, because the key change for the first player needs
        // both the old and the new model.
        int old_model = controls_state.model;
        int pos = list_pos(ID_MODEL);
        int now = controls_model_for_pad_type(pos >= 0 && pos < 4 ? model_pad_types[pos] : 3);
        if (controls_state.shown_player == 0) controls_model_keys(&controls_state.edit.binding, old_model, now);
        model_layout();
        labels_update();
    } else if ((id == ID_PORT_A || id == ID_PORT_B) && code == CBN_SELCHANGE) {
        int p = list_pos(id);
        if (p >= 0) port_command((id == ID_PORT_A ? CMD_PORT_A_FIRST : CMD_PORT_B_FIRST) + p);
        // Shows the port the owner has really set, which may differ from the choice.
        ports_show();
    } else if (id == ID_REFRESH && !learning()) {
        commit();
        input_enumerate_controllers();
        devices_fill();
        labels_update();
    } else if (id == ID_AUTO) {
        learn_start(ROW_UP, 0, 1);
    } else if (id == ID_TEST) {
        w.test_mode = IsDlgButtonChecked(w.dialog, ID_TEST) == BST_CHECKED;
        controls_state.test_report[0] = 0;
        if (!learning()) status("");
    } else if (id == ID_PAD_HOTKEYS && !learning()) {
        // The hotkeys go with the first player's device, which is in edit while that player is
        // shown and in players[0] otherwise.
        int device = controls_state.shown_player == 0 ? controls_state.edit.binding.device_index
                                                      : controls_state.players[0].binding.device_index;
        pad_hotkeys_open(w.dialog, device);
    } else if (id == ID_PROFILE_LOAD) {
        profile_command(PROFILE_LOAD);
    } else if (id == ID_PROFILE_NEW) {
        profile_command(PROFILE_NEW);
    } else if (id == ID_PROFILE_SAVE) {
        profile_command(PROFILE_SAVE);
    } else if (id == ID_PROFILE_DELETE) {
        profile_command(PROFILE_DELETE);
    } else if (id == ID_PROFILE && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE)) {
        // At this notification the edit field still holds the old text, so the chosen name is
        // written into it before profile_command reads the box.
        if (code == CBN_SELCHANGE) {
            int pos = list_pos(ID_PROFILE);
            if (pos >= 0 && pos < w.profiles.count) SetDlgItemTextA(w.dialog, ID_PROFILE, w.profiles.names[pos]);
        }
        profile_command(PROFILE_BUTTONS);
    } else if (id == ID_RESTORE) {
        restore_defaults();
        profile_command(PROFILE_BUTTONS);
    } else if (id == IDOK) {
        // OK during a capture only ends the capture; a second press is needed to save.
        if (learning()) learn_leave();
        else ok();
    } else if (id == IDCANCEL) {
        cancel();
    } else if (id == ID_TRIGGER) {
        // A second click on the button gives the capture up. Otherwise the timer started here
        // polls for a key or button and is stopped in WM_TIMER once the capture is over.
        if (combo_editor.capture.on) combo_capture_stop();
        else {
            combo_capture_start();
            SetTimer(w.dialog, TIMER_TRIGGER, 30, nullptr);
        }
        combos_refresh(combo_editor.selected);
    } else if (id >= ID_STEP_FIRST && id < ID_STEP_FIRST + 12) {
        const char *msg = combo_add_step(id - ID_STEP_FIRST);
        if (msg) status(msg);
        combos_refresh(combo_editor.selected);
    } else if (id == ID_HOLD || id == ID_PAUSE) {
        menu_under(id, id == ID_PAUSE);
    } else if (id == ID_REMOVE_LAST) {
        combo_remove_last();
        combos_refresh(combo_editor.selected);
    } else if (id == ID_DELETE_COMBO) {
        const char *msg = combo_delete();
        if (msg) status(msg);
        combos_refresh(combo_editor.selected);
    } else if (id == ID_HOW) {
        show_message_box(
            w.dialog,
            "1.  Click a row in the list (an empty one for a new combo).\n2.  Click the Trigger button, then press the "
            "key or gamepad button that should set the combo off.\n3.  Click the game buttons the combo should press, "
            "one after the other. Each click adds a button to the row.\n\nHold: opens a menu that makes the button "
            "you just added Held. It stays down by itself after the trigger is pressed, for the time you choose, or "
            "until you press that button yourself.\nPause: opens a menu to wait before the next button starts.\nRemove "
            "Last takes the last button off the row. Delete Combo empties the row.\n\nExample, for a Sonic spin dash: "
            "Trigger = Gamepad Y, then click Down, Hold > 1 s, then click A. The row reads\nGamepad Y -> Down(Hold "
            "1.0s)+A\nPressing Y holds Down for a second and taps A a moment after it.",
            "Combos - How It Works", MB_OK | MB_ICONINFORMATION);
    }
    return TRUE;
}

INT_PTR CALLBACK controls_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    // init has set the focus itself, and FALSE keeps the dialog manager from moving it.
    case WM_INITDIALOG: init(dialog); return FALSE;
    case WM_COMMAND: return command(LOWORD(wparam), HIWORD(wparam));
    case WM_HSCROLL:
        if ((HWND)lparam == item(ID_DEADZONE)) {
            // Goes into edit while the slider moves, so the profile buttons can notice the change
            // without a commit.
            controls_state.edit.dead_zone = (int32_t)SendMessageA((HWND)lparam, TBM_GETPOS, 0, 0);
            char v[16];
            std::snprintf(v, sizeof v, "%d%%", (int)controls_state.edit.dead_zone);
            SetDlgItemTextA(dialog, ID_DEADZONE_VALUE, v);
        }
        return TRUE;
    case WM_NOTIFY: {
        NMHDR *h = (NMHDR *)lparam;
        if (h->idFrom != ID_COMBO_LIST || w.list_rebuilding) return TRUE;
        if (h->code == LVN_ITEMCHANGED) {
            NMLISTVIEW *n = (NMLISTVIEW *)lparam;
            // Reacts only to a row becoming selected that is not the current one; the deselection
            // of the old row and selections made by combos_refresh fall through.
            if ((n->uNewState & LVIS_SELECTED) && n->iItem != combo_editor.selected) combos_refresh(n->iItem);
        } else if (h->code == NM_CLICK && ((NMITEMACTIVATE *)lparam)->iItem < 0) {
            combos_refresh(combo_editor.selected);  // a click on empty space keeps the selection
        }
        return TRUE;
    }
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT *m = (MEASUREITEMSTRUCT *)lparam;
        if (m->CtlType != ODT_COMBOBOX) return FALSE;
        m->itemHeight = (UINT)S(18, 21);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *d = (const DRAWITEMSTRUCT *)lparam;
        if (d->CtlType == ODT_COMBOBOX) return theme_draw_combo_item((void *)d);
        if (d->CtlType != ODT_BUTTON) return FALSE;
        // The only binding button that is owner-drawn is the one being learned, so its id alone
        // picks the painter.
        if (d->CtlID >= ID_ROW_FIRST && d->CtlID < ID_ROW_FIRST + BINDING_ROWS) learn_button_draw(d);
        else theme_draw_push_button(d);  // Restore Defaults, Hold and Pause
        return TRUE;
    }
    case WM_ERASEBKGND: return TRUE;  // WM_PAINT fills the background itself
    case WM_GETFONT:
        if (!w.font) return FALSE;
        // A dialog procedure's return value only says whether the message was handled; the font
        // itself has to go through DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, (LONG_PTR)w.font);
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        paint(dc, ps.rcPaint);
        EndPaint(dialog, &ps);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
        // The casts to short keep the sign of the coordinates, which can be negative.
        picture_click((short)LOWORD(lparam), (short)HIWORD(lparam), (wparam & MK_SHIFT) != 0);
        return TRUE;
    case WM_CONTEXTMENU: {
        int id = GetDlgCtrlID((HWND)wparam);
        if (id >= ID_ROW_FIRST && id < ID_ROW_FIRST + BINDING_ROWS && !learning()) row_menu(id - ID_ROW_FIRST);
        return TRUE;
    }
    case WM_DEVICECHANGE:
        if (wparam == 0x0007) {  // DBT_DEVNODES_CHANGED
            w.retry = 0;
            // Setting a timer that exists restarts it, so a burst of messages from one pad leads
            // to a single scan 800 ms after the last of them.
            SetTimer(dialog, TIMER_DEVICES, 800, nullptr);
        }
        return TRUE;
    case WM_TIMER:
        if (wparam == TIMER_LEARN) learn_timer();
        else if (wparam == TIMER_TICK) tick();
        else if (wparam == TIMER_DEVICES) devices_timer();
        else if (wparam == TIMER_TRIGGER) {
            const char *msg = combo_capture_tick(GetForegroundWindow() == dialog);
            if (msg) status(msg);
            // The capture may end by a key, by Esc or because the window lost its place, so the
            // timer checks after every step whether it is still needed.
            if (!combo_editor.capture.on) KillTimer(dialog, TIMER_TRIGGER);
            combos_refresh(combo_editor.selected);
        }
        return TRUE;
    // Closing from the title bar ends the window at once, where Esc would first leave a running
    // capture.
    case WM_CLOSE:
        learn_leave();
        ports_put_back();
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_DESTROY:
        // Everything tied to the window is released here: timers, hook, picture and spot images.
        // The fonts are kept for controls_run_window, since children are still using them.
        for (UINT_PTR t : {TIMER_LEARN, TIMER_TICK, TIMER_TRIGGER, TIMER_DEVICES}) KillTimer(dialog, t);
        if (w.hook) UnhookWindowsHookEx(w.hook);
        w.hook = nullptr;
        w.test_mode = 0;
        picture_free();
        spots_free();
        pad_spot_images_free(&w.spot_images);
        w.spot_images_loaded = 0;
        // picture_invalidate and the keyboard hook test this and do nothing once it is null.
        w.dialog = nullptr;
        return FALSE;
    }
    return (INT_PTR)theme_ctlcolor_message(message, wparam, lparam);
}

void register_classes(void)
{
    WNDCLASSA wc = {};
    // The class stays registered for the life of the program, so only the first window has to
    // register it.
    if (GetClassInfoA(GetModuleHandleA(nullptr), "VNSettingsTabs", &wc)) return;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = tab_strip_proc;
    wc.lpszClassName = "VNSettingsTabs";
    RegisterClassA(&wc);
}

}  // namespace

// Prepares the state and runs the dialog until it closes, returning the dialog's result. The
// working copies, the combos and the ports at opening are all set before the dialog starts,
// because init reads them.
INT_PTR controls_run_window(HWND owner, int tab, int opening_page)
{
    input_ignore_reset();
    controls_state = ControlsState{};
    combo_editor = ComboEditor{};
    // No combo row is chosen until Extras is shown, which selects the first.
    combo_editor.selected = -1;
    ControlsSettings s = {};
    if (controls_window_host.load) controls_window_host.load(&s);
    combos_from_text(s.combos);
    input_enumerate_controllers();
    controls_state.shown_player = tab == 1 ? 1 : 0;
    controls_state.opening_page = opening_page;
    // Remembered so that ports_put_back can undo changes on Cancel; without the callback 1, the
    // Control Pad, is assumed.
    controls_state.port_open[0] = controls_window_host.port_index ? controls_window_host.port_index(0) : 1;
    controls_state.port_open[1] = controls_window_host.port_index ? controls_window_host.port_index(1) : 1;
    for (int p = 0; p < 2; p++) {
        controls_state.players[p] = s.players[p];
        input_adapt_pad_defaults(&controls_state.players[p].binding);
    }
    controls_state.edit = s.players[controls_state.shown_player];
    w = Window{};
    w.owner = owner;
    // The cleared value 0 would read as model 0 already being chosen and row 0 already being
    // owner-drawn.
    w.picture_model = -1;
    w.owner_drawn_row = -1;
    // Must come before the dialog, since build creates the tab strip from this class.
    register_classes();
    // The two interface sizes use different dialog templates, 911 for Large and 901 for Normal.
    INT_PTR result = run_tool_dialog(large_ui() ? 911 : 901, owner, controls_proc);
    // The fonts outlive the children that used them.
    if (w.font) DeleteObject(w.font);
    if (w.symbol_font) DeleteObject(w.symbol_font);
    w.font = w.symbol_font = nullptr;
    return result;
}

// Accepts only the two player tabs and returns 0 without opening a window for anything else;
// Extras has its own entry.
INT_PTR controls_open(HWND owner, int tab)
{
    if (tab != 0 && tab != 1) return 0;
    return controls_run_window(owner, tab, 0);
}

// Opening page 3 tells init to switch to Extras, with the first player's page lying ready behind
// it.
INT_PTR controls_open_extras(HWND owner) { return controls_run_window(owner, 0, 3); }

// Lends the spot drawing to other windows. It shares the kept bitmaps with the Controls picture,
// so a call with another size empties that set.
int pad_spot_draw(HDC dc, int frame, int x, int y, int size) { return spot_draw(dc, frame, x, y, size); }
