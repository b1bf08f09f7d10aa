/*
 * Draws the CPU Debugger window and keeps it answering while the game is held. on_create builds
 * the controls, puts hold, resumed and destroy_window into cpu_debugger_ui and then attaches to
 * the engine; on_destroy undoes this. At a stop the engine calls hold from inside an emulation
 * hook, and hold runs its own message loop until stopped is cleared, usually by a button or key
 * that leads to cpu_debugger_command. While the game runs, a 100 ms timer refreshes the picture. C
 * keeps the window's handles and measurements, and st refers to the engine's own state.
 */
#include "cpu_debugger_win32.h"

#include <windowsx.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cpu_68000/cpu68k.h"
#include "cpu_debugger.h"
#include "cpu_debugger_view.h"
#include "debugger_shared.h"
#include "debugger_tools_win32.h"
#include "debugger_window_win32.h"
#include "ui/program_windows_win32.h"
#include "memory_viewer_win32.h"
#include "netplay/netplay.h"
#include "ops/lib32x_ops.h"
#include "shell/runloop.h"
#include "ui/dialogs_win32.h"
#include "ui/theme_win32.h"
#include "base/translation.h"
#include "ui/translation_win32.h"

namespace {

constexpr int RUN_BUTTONS = 6, ADDRESS_ID = 107, GO_ID = 108, ADD_ID = 109, REMOVE_ID = 110, FLIP_ID = 111,
              CPU_CHOICE_ID = 112, TIMER_ID = 1;
const char window_class[] = "VTRLCpuDebugger";
const char dialog_class[] = "VTRLBreakpointEdit";
// The order follows the command ids: on_create gives button i the id CPU_DEBUGGER_CONTINUE + i,
// and set_run_buttons takes index 1 as Break.
const char *const run_texts[RUN_BUTTONS] = {"Continue", "Break", "Step Into", "Step Over", "Step Out", "Run to Cursor"};
// Listed by CPU number, because the index chosen in a combo box is used directly as the CPU.
const char *const cpu_names[CPU_DEBUGGER_CPUS] = {"68000", "Master SH-2", "Slave SH-2"};

// The handles and measurements of the one window. window is null while it is closed, which layout,
// redraw and cpu_debugger_open test.
struct CpuDebuggerWindow {
    HWND window;
    HWND run[RUN_BUTTONS];
    HWND address, go, add, remove, flip, cpu_choice;
    int run_width[RUN_BUTTONS];
    // The two fonts line was last measured with, and the one last given to the controls; comparing
    // them with the current fonts is how a change is noticed.
    HFONT measured_mono, measured_ui, seen_ui;
    int line;  // L: the code font's height + 2 units
    bool class_registered, dialog_registered;
};
CpuDebuggerWindow C;
CpuDebuggerState &st = cpu_debugger_state;

int units(int n) { return debugger_scale(n); }
bool game_32x(void) { return st.mode_32x != 0; }
bool shown_sh2(void) { return st.shown_cpu != CPU_DEBUGGER_68000; }

void measure_fonts(void)
{
    HFONT mono = debugger_mono_font(), ui = debugger_ui_font();
    // Skips the work while both fonts are the same. line must be above 0 before painting, since
    // paint_code divides by it.
    if (C.line > 0 && mono == C.measured_mono && ui == C.measured_ui) return;
    C.measured_mono = mono;
    C.measured_ui = ui;
    C.line = (int)debugger_font_metrics(mono).tmHeight + units(2);
}

HWND add_control(HWND parent, const char *cls, const char *text, DWORD style, DWORD ex, int x, int y, int w, int h,
                 int id)
{
    HWND c = create_window_tr(ex, cls, text, WS_CHILD | WS_VISIBLE | style, units(x), units(y), units(w), units(h),
                              parent, (HMENU)(INT_PTR)id, GetModuleHandleA(nullptr), nullptr);
    if (c) SendMessageA(c, WM_SETFONT, (WPARAM)debugger_ui_font(), FALSE);
    return c;
}

void place(HWND w, int x, int y, int width, int height)
{
    if (w) SetWindowPos(w, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Places every control from the client size, so it runs at creation, on each resize and when the
// font changes.
void layout(void)
{
    if (!C.window) return;
    RECT c;
    GetClientRect(C.window, &c);
    int W = c.right, H = c.bottom;
    HDC dc = GetDC(C.window);
    HGDIOBJ old = SelectObject(dc, debugger_ui_font());
    int x = units(8), h = units(26), y = (units(40) - h) / 2;
    for (int i = 0; i < RUN_BUTTONS; i++) {
        SIZE s = {};
        text_extent_tr(dc, run_texts[i], (int)std::strlen(run_texts[i]), &s);
        // A button is at least 96 units wide, the last one 120, and grows for a long caption: at
        // one pixel a unit a text of 80 gives 104, while one of 60 stays at 96.
        int w = units(i == RUN_BUTTONS - 1 ? 120 : 96);
        if (s.cx + units(24) > w) w = s.cx + units(24);
        set_window_text_tr(C.run[i], run_texts[i]);
        place(C.run[i], x, y, w, h);
        C.run_width[i] = w;
        x += w + units(6);
    }
    SelectObject(dc, old);
    ReleaseDC(C.window, dc);
    // The same 55 % as in cpu_debugger_pane_rects, so the list's buttons stand under the
    // breakpoints pane.
    int row = H - units(30), rh = units(24), split = W * 55 / 100;
    place(C.address, units(8), row, units(100), rh);
    place(C.go, units(114), row, units(44), rh);
    // The height of a drop-down list includes its opened part, hence 200 in a row of 24 units.
    // Without a 32X game the handle is null and place skips it.
    place(C.cpu_choice, units(166), row, units(150), units(200));
    place(C.add, split + units(8), row, units(80), rh);
    place(C.remove, split + units(92), row, units(80), rh);
    place(C.flip, split + units(176), row, units(100), rh);
}

CpuDebuggerPanes panes(void)
{
    RECT c;
    GetClientRect(C.window, &c);
    // These must be the arguments paint uses, or a click would land on another line than the one
    // drawn under it.
    return cpu_debugger_pane_rects(c.right, c.bottom, units(40), c.bottom - units(34), C.line);
}

void redraw(void)
{
    if (C.window) InvalidateRect(C.window, nullptr, FALSE);
}

void set_run_buttons(void)
{
    bool stopped = st.stopped != 0;
    // Index 1, Break, is usable only while the game runs; the other five only while it is stopped.
    for (int i = 0; i < RUN_BUTTONS; i++)
        if (C.run[i]) EnableWindow(C.run[i], (i == 1 ? !stopped : stopped) ? TRUE : FALSE);
}

struct Colors {
    COLORREF window, face, text, dim, accent;
};

Colors colors(HDC dc)
{
    DebuggerColors k = debugger_colors(dc);
    return Colors{k.window, k.face, k.text, k.dim, (COLORREF)theme_accent_color()};
}

void fill(HDC dc, int l, int t, int r, int b, COLORREF color)
{
    RECT rc = {l, t, r, b};
    // An opaque ExtTextOutA with no characters fills the rectangle in the background color, with
    // no brush to create and delete.
    SetBkColor(dc, color);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

void plain_text(HDC dc, int x, int y, const char *text, COLORREF color)
{
    SetTextColor(dc, color);
    TextOutA(dc, x, y, text, (int)std::strlen(text));
}

void title(HDC dc, int x, int y, const char *text, COLORREF color)
{
    SetTextColor(dc, color);
    text_out_tr(dc, x, y, text, (int)std::strlen(text));
}

// Decodes one instruction a row from cpu_debugger_top, each starting where the last ended.
// cpu_debugger_hit_code walks the same way, so the two must stay in step.
void paint_code(HDC dc, const CpuDebuggerRect &r, const Colors &k)
{
    int L = C.line;
    uint32_t at = cpu_debugger_top;
    COLORREF picked = debugger_mean_color(k.accent, k.window);
    for (int n = 0, y = r.top; n < (r.bottom - r.top) / L; n++, y += L) {
        char text[128];
        uint32_t length = cpu_debugger_code_line(at, text, sizeof text);
        // -1 is no mark, 0 a disabled breakpoint and 1 an enabled one. A range is marked only at
        // its first address, and with several on one address the last in the list decides.
        int dot = -1;
        for (int i = 0; i < breakpoint_count; i++) {
            const Breakpoint &b = breakpoints[i];
            if ((b.flags & BREAK_EXECUTE) && b.cpu == st.shown_cpu && b.from == at) dot = (int)b.enabled;
        }
        // True only for a row that starts exactly at the PC; its bar wins over the picked line's.
        bool at_pc = st.stopped && at == st.pc[st.shown_cpu];
        if (at_pc) fill(dc, 0, y, r.right, y + L, k.accent);
        else if (cpu_debugger_picked && at == cpu_debugger_picked_address) fill(dc, 0, y, r.right, y + L, picked);
        if (dot >= 0) {
            HBRUSH brush = CreateSolidBrush(dot ? RGB(220, 40, 40) : RGB(150, 150, 150));
            HGDIOBJ old_brush = SelectObject(dc, brush), old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
            // A null pen leaves the right and bottom edges out: one pixel more.
            Ellipse(dc, 6, y + 2, 6 + L - 4 + 1, y + L - 2 + 1);
            SelectObject(dc, old_pen);
            SelectObject(dc, old_brush);
            DeleteObject(brush);
        }
        plain_text(dc, 8 + L, y + 1, text, at_pc ? RGB(255, 255, 255) : k.text);
        at += length;
    }
}

// Fills v from the 32X library or from the 68000 core and prints it by fixed index. For the 68000,
// 0 to 7 are D, 8 to 15 A, 16 the PC and 17 SR; for an SH-2, 0 to 15 are R, 17 PR, 18 SR, 19 GBR,
// 20 VBR, and 21 and 22 the two halves of MAC.
void paint_registers(HDC dc, const CpuDebuggerRect &r)
{
    int L = C.line, x = r.left + units(8), y = r.top + units(2) + L;
    char line[96];
    uint32_t v[24] = {};
    bool from_library = game_32x();
    if (from_library) {
        // The library's own numbers for the processors: 0, 2 and 3 for the shown CPUs 0, 1 and 2.
        static const int numbers[CPU_DEBUGGER_CPUS] = {0, 2, 3};
        if (lib32x_ops.registers(numbers[st.shown_cpu], v, 24) < 24) std::memset(v, 0, sizeof v);
    } else {
        for (int i = 0; i < 18; i++) v[i] = cpu68k_main_read_register(i);
    }
    auto row = [&](void) {
        // A row that would be cut off is left out, but y still moves on, so the rows after it stay
        // out too.
        if (y + L <= r.bottom) TextOutA(dc, x, y, line, (int)std::strlen(line));
        y += L;
    };
    if (!shown_sh2()) {
        for (int k = 0; k < 8; k++) {
            std::snprintf(line, sizeof line, "D%d %08X   A%d %08X", k, v[k], k, v[k + 8]);
            row();
        }
        // In a 32X game the PC comes from the engine's pc, the same value the code pane marks. The
        // flags print in the order XNZVC: SR 2704 shows --Z--.
        uint32_t pc = from_library ? st.pc[0] : v[16], sr = v[17];
        std::snprintf(line, sizeof line, "PC %08X   SR %04X %c%c%c%c%c", pc, sr & 0xFFFF, sr & 0x10 ? 'X' : '-',
                      sr & 8 ? 'N' : '-', sr & 4 ? 'Z' : '-', sr & 2 ? 'V' : '-', sr & 1 ? 'C' : '-');
        row();
        return;
    }
    for (int k = 0; k < 8; k++) {
        std::snprintf(line, sizeof line, "R%-2d %08X   R%-2d %08X", k, v[k], k + 8, v[k + 8]);
        row();
    }
    std::snprintf(line, sizeof line, "PC  %08X   PR  %08X", st.pc[st.shown_cpu], v[17]);
    row();
    std::snprintf(line, sizeof line, "SR  %04X       GBR %08X", v[18] & 0xFFFF, v[19]);
    row();
    std::snprintf(line, sizeof line, "VBR %08X   MAC %08X:%08X", v[20], v[21], v[22]);
    row();
}

void paint_calls(HDC dc, const CpuDebuggerRect &r)
{
    int L = C.line, y = r.top + units(2) + L;
    uint32_t depth = st.depth[st.shown_cpu];
    // The newest entry is last in the array: with depth 3 the rows show entries 2, 1 and 0. depth
    // must not pass CALL_STACK_DEPTH.
    for (uint32_t k = 0; k < depth && y + L <= r.bottom; k++, y += L) {
        char line[32];
        std::snprintf(line, sizeof line, shown_sh2() ? "return to %08X" : "return to %06X",
                      st.call_stack[st.shown_cpu][depth - 1 - k]);
        TextOutA(dc, r.left + units(8), y, line, (int)std::strlen(line));
    }
}

void paint_breakpoints(HDC dc, const CpuDebuggerRect &r, const Colors &k)
{
    int L = C.line, y = r.top + units(2) + L;
    for (int i = 0; i < breakpoint_count && y + L <= r.bottom; i++, y += L) {
        char line[64];
        breakpoint_line_text(breakpoints[i], line, sizeof line);
        bool selected = i == breakpoint_selected;
        if (selected) fill(dc, r.left, y, r.right, y + L, k.accent);
        plain_text(dc, r.left + units(8), y, line,
                   selected                 ? RGB(255, 255, 255)
                   : breakpoints[i].enabled ? k.text
                                            : k.dim);
    }
}

// Composes the whole picture in a memory bitmap and copies it over in one step, so the frequent
// redraws do not flicker.
void paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC screen = BeginPaint(hwnd, &ps);
    RECT c;
    GetClientRect(hwnd, &c);
    int W = c.right, H = c.bottom;
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, W > 0 ? W : 1, H > 0 ? H : 1);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    Colors k = colors(dc);
    int T = units(40), B = H - units(34);
    fill(dc, 0, 0, W, H, k.window);
    fill(dc, 0, 0, W, T, k.face);
    fill(dc, 0, B, W, H, k.face);
    // Text must not paint its own background, or it would cover the colored bars that fill draws
    // under it.
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old_font = SelectObject(dc, debugger_ui_font());
    // Repeats layout's steps: 8 units, then each button and a gap of 6, plus 14 before the text.
    // At one pixel a unit, with five buttons of 96 and the last of 120, the text starts at 658. 96
    // stands for a width not measured yet.
    int status_left = units(8) + units(14);
    for (int i = 0; i < RUN_BUTTONS; i++) status_left += (C.run_width[i] ? C.run_width[i] : units(96)) + units(6);
    RECT status = {status_left, 0, W - units(8), T};
    SetTextColor(dc, st.stopped ? k.accent : k.text);
    draw_text_tr(dc, st.status, -1, &status, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, debugger_mono_font());
    CpuDebuggerPanes p = cpu_debugger_pane_rects(W, H, T, B, C.line);
    title(dc, units(8), T + units(2), "Disassembly", k.dim);
    title(dc, p.registers.left + units(8), p.registers.top + units(2), "Registers", k.dim);
    title(dc, p.calls.left + units(8), p.calls.top + units(2), "Calls (most recent first)", k.dim);
    title(dc, p.breakpoints.left + units(8), p.breakpoints.top + units(2),
          "Breakpoints (double-click a line of the code to set one)", k.dim);
    paint_code(dc, p.code, k);
    // paint_registers and paint_calls draw in the DC's current text color, which paint_code has
    // changed by now.
    SetTextColor(dc, k.text);
    paint_registers(dc, p.registers);
    paint_calls(dc, p.calls);
    paint_breakpoints(dc, p.breakpoints, k);
    // The dividing lines come after the panes, so a highlighted row cannot cover them.
    int S = p.code.right;
    fill(dc, S, T, S + 1, B, k.dim);
    fill(dc, S + 1, p.calls.top, W, p.calls.top + 1, k.dim);
    fill(dc, S + 1, p.breakpoints.top, W, p.breakpoints.top + 1, k.dim);
    fill(dc, 0, T - 1, W, T, k.dim);
    BitBlt(screen, 0, 0, W, H, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(hwnd, &ps);
}

// ---- the stop ----------------------------------------------------------------------------

// The pane's own text carries the reason of a stop, for accessibility tools.
void show_status_in_title(void)
{
    if (!C.window) return;
    if (!st.stopped) {
        set_window_text_tr(C.window, "CPU Debugger");
        return;
    }
    char text[CPU_DEBUGGER_STATUS_ROOM + 64];
    std::snprintf(text, sizeof text, "%s: %s", tr("CPU Debugger"), st.status);
    SetWindowTextA(C.window, text);
}

bool is_close_request(const MSG &m)
{
    // Windows uses the low four bits of the WM_SYSCOMMAND parameter itself, so they are masked off
    // before comparing.
    return m.hwnd == main_window &&
           (m.message == WM_CLOSE || (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE));
}

// Holds the game inside the hook: the window shows the stop and the thread's messages go
// on until a command, the quit message or the window's end clears stopped.
void hold(void)
{
    // Brings the choice in line with shown_cpu. CB_SETCURSEL sends no CBN_SELCHANGE, so the
    // selection branch of on_command does not run.
    if (C.cpu_choice) SendMessageA(C.cpu_choice, CB_SETCURSEL, st.shown_cpu, 0);
    set_run_buttons();
    cpu_debugger_top = cpu_debugger_find_start(st.pc[st.shown_cpu]);
    if (C.window) {
        InvalidateRect(C.window, nullptr, FALSE);
        UpdateWindow(C.window);
        HWND top = GetAncestor(C.window, GA_ROOT);
        SetForegroundWindow(top);
        BringWindowToTop(top);
    }
    // The emulation of a frame is still on the stack below this loop, so the main window takes no
    // input until the stop ends.
    if (main_window) EnableWindow(main_window, FALSE);
    show_status_in_title();
    while (st.stopped) {
        MSG m;
        BOOL got = GetMessageA(&m, nullptr, 0, 0);
        // This loop has taken the quit message; posting it again with its exit code lets the outer
        // loop end as well.
        if (got == 0) PostQuitMessage((int)m.wParam);
        if (got == 0 || got == -1) {
            // After a quit or an error no command will come, so the stop is lifted here and the
            // hook can return.
            st.stopped = 0;
            break;
        }
        // A posted request to close the main window is dropped, as the game's frame is still
        // unfinished.
        if (is_close_request(m)) continue;
        if (memview_pretranslate(&m) || debugger_pretranslate(&m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    if (main_window) EnableWindow(main_window, TRUE);
    // The run loop does not catch up the time spent stopped.
    runloop_reset_deadline();
}

void resumed(void)
{
    set_run_buttons();
    show_status_in_title();
    if (C.window) {
        InvalidateRect(C.window, nullptr, FALSE);
        // Paints at once; a WM_PAINT left in the queue would wait until messages are read again
        // after the game goes on.
        UpdateWindow(C.window);
    }
}

void destroy_window(void)
{
    // DestroyWindow leads to on_destroy, which detaches; with no window the detach is done
    // directly, so it happens either way.
    if (C.window) DestroyWindow(C.window);
    else cpu_debugger_detach();
}

// ---- the New Breakpoint dialog -------------------------------------------------------------

enum : int { BP_ADDRESS = 201, BP_RANGE, BP_EXECUTE, BP_READ, BP_WRITE, BP_CPU, BP_KIND };
// What the dialog's window procedure tells the loop in breakpoint_dialog: closed ends the loop,
// and accepted says that made holds a checked breakpoint.
struct BreakpointEditor {
    HWND window;
    bool closed, accepted;
    Breakpoint made;
};
BreakpointEditor E;

void editor_accept(HWND dlg)
{
    char address[24] = {}, range[24] = {};
    GetDlgItemTextA(dlg, BP_ADDRESS, address, sizeof address);
    GetDlgItemTextA(dlg, BP_RANGE, range, sizeof range);
    // Only one of the two combo boxes is made, depending on the game; the missing one counts as 0.
    auto selection = [&](int id) {
        HWND c = GetDlgItem(dlg, id);
        LRESULT s = c ? SendMessageA(c, CB_GETCURSEL, 0, 0) : CB_ERR;
        return s == CB_ERR ? 0u : (uint32_t)s;
    };
    BreakpointDialog d{};
    d.address = address;
    d.range = range;
    d.cpu = selection(BP_CPU);
    d.kind = selection(BP_KIND);
    d.game_32x = st.mode_32x;
    if (IsDlgButtonChecked(dlg, BP_EXECUTE) == BST_CHECKED) d.flags |= BREAK_EXECUTE;
    if (IsDlgButtonChecked(dlg, BP_READ) == BST_CHECKED) d.flags |= BREAK_READ;
    if (IsDlgButtonChecked(dlg, BP_WRITE) == BST_CHECKED) d.flags |= BREAK_WRITE;
    // On a refusal closed stays false, so the dialog remains open with what the user typed.
    if (breakpoint_dialog_accept(d, &E.made)) E.closed = E.accepted = true;
}

// Closing only sets E.closed; the window is destroyed by breakpoint_dialog, which has to enable
// the owner first.
LRESULT CALLBACK breakpoint_dialog_wndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) editor_accept(hwnd);
        else if (LOWORD(wp) == IDCANCEL) E.closed = true;
        return 0;
    case WM_CLOSE: E.closed = true; return 0;
    case WM_ERASEBKGND: debugger_fill_background(hwnd, (HDC)wp); return 1;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
        if (HBRUSH b = theme_ctlcolor((HDC)wp, (HWND)lp)) return (LRESULT)b;
        if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORDLG) return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
        break;
    default: break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Tells the key handling in breakpoint_dialog that a button has the focus, so that Enter presses
// that button and not always OK.
bool is_button(HWND w)
{
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    return lstrcmpiA(cls, "Button") == 0;
}

void create_dialog_controls(HWND dlg)
{
    const DWORD edit = WS_TABSTOP | ES_AUTOHSCROLL, list = WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL,
                box = WS_TABSTOP | BS_AUTOCHECKBOX;
    char address[16];
    // Proposes the picked code line, or the shown CPU's PC when none is picked.
    std::snprintf(address, sizeof address, "%X",
                  cpu_debugger_picked ? cpu_debugger_picked_address : st.pc[st.shown_cpu]);
    add_control(dlg, "STATIC", "Address (hex):", 0, 0, 12, 16, 100, 16, 0);
    add_control(dlg, "EDIT", address, edit, WS_EX_CLIENTEDGE, 120, 12, 100, 22, BP_ADDRESS);
    add_control(dlg, "STATIC", "To (a range, hex):", 0, 0, 12, 46, 104, 16, 0);
    add_control(dlg, "EDIT", "", edit, WS_EX_CLIENTEDGE, 120, 42, 100, 22, BP_RANGE);
    // The buttons end 18 units above the lower edge in both forms: at 164 + 26 of 208 with the
    // tick boxes, at 132 + 26 of 176 without them.
    int button_y = 164;
    if (game_32x()) {
        add_control(dlg, "STATIC", "Processor:", 0, 0, 12, 82, 100, 16, 0);
        HWND cpu = add_control(dlg, "COMBOBOX", "", list, 0, 120, 78, 150, 120, BP_CPU);
        for (const char *name : cpu_names) send_message_tr(cpu, CB_ADDSTRING, 0, (LPARAM)name);
        SendMessageA(cpu, CB_SETCURSEL, st.shown_cpu, 0);
        button_y = 132;
    } else {
        // In the order of the BREAK_KIND values, since editor_accept passes the chosen index on as
        // the kind.
        static const char *const kinds[] = {"68000 (the game's memory)", "Z80 memory", "VDP: VRAM",
                                            "VDP: CRAM (colors)", "VDP: VSRAM (scroll)"};
        add_control(dlg, "STATIC", "Memory:", 0, 0, 12, 82, 100, 16, 0);
        HWND kind = add_control(dlg, "COMBOBOX", "", list, 0, 120, 78, 170, 140, BP_KIND);
        for (const char *name : kinds) send_message_tr(kind, CB_ADDSTRING, 0, (LPARAM)name);
        SendMessageA(kind, CB_SETCURSEL, 0, 0);
        HWND execute = add_control(dlg, "BUTTON", "Execute", box, 0, 16, 110, 80, 20, BP_EXECUTE);
        SendMessageA(execute, BM_SETCHECK, BST_CHECKED, 0);
        add_control(dlg, "BUTTON", "Read", box, 0, 104, 110, 70, 20, BP_READ);
        add_control(dlg, "BUTTON", "Write", box, 0, 182, 110, 70, 20, BP_WRITE);
    }
    add_control(dlg, "BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 120, button_y, 80, 26, IDOK);
    add_control(dlg, "BUTTON", "Cancel", WS_TABSTOP | BS_PUSHBUTTON, 0, 208, button_y, 80, 26, IDCANCEL);
    static const DialogTooltip tips[9] = {
        {BP_ADDRESS, nullptr, "The address, in hex. For an instruction, the address of its first byte."},
        {BP_RANGE, nullptr, "The end of a range, in hex (leave empty for one address)."},
        {BP_EXECUTE, nullptr, "Stop the game when the processor reaches the instruction."},
        {BP_READ, nullptr,
         "Stop the game when it reads from the address (for the 68000, a DMA that reads there stops it too)."},
        {BP_WRITE, nullptr,
         "Stop the game when it writes to the address (a DMA from the 68000's memory into the VRAM, CRAM or VSRAM "
         "counts)."},
        {BP_CPU, nullptr, "Which processor the breakpoint is for."},
        {BP_KIND, nullptr,
         "What to watch: the game's memory (68000), the Z80's memory, or a memory of the VDP (a DMA from the 68000's "
         "memory into it stops the game too). Only Read and Write exist for the Z80 and the VDP."},
        {IDOK, nullptr, "Add the breakpoint."},
        {IDCANCEL, nullptr, "Close without adding anything."},
    };
    dialog_create_tooltips(dlg, tips, 9);
}

// Add...: the dialog runs its own loop; on OK its breakpoint joins the list, selected.
void breakpoint_dialog(void)
{
    if (!breakpoint_dialog_may_open() || !debugger_register_class(dialog_class, breakpoint_dialog_wndproc,
                                                                  &C.dialog_registered, 0, (HBRUSH)(COLOR_BTNFACE + 1)))
        return;
    HWND top = GetAncestor(C.window, GA_ROOT);
    RECT frame = {0, 0, units(300), units(game_32x() ? 176 : 208)};
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND dlg = create_window_tr(0, dialog_class, "New Breakpoint", style, 0, 0, frame.right - frame.left,
                                frame.bottom - frame.top, top, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!dlg) return;
    E = BreakpointEditor{dlg, false, false, {}};
    create_dialog_controls(dlg);
    RECT over, mine;
    GetWindowRect(debugger_window() ? debugger_window() : top, &over);
    GetWindowRect(dlg, &mine);
    SetWindowPos(dlg, nullptr, (over.left + over.right - (mine.right - mine.left)) / 2,
                 (over.top + over.bottom - (mine.bottom - mine.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    theme_apply_window(dlg);
    init_dialog_frame(dlg);
    // With its owner disabled the dialog is modal, though its loop goes on serving the thread's
    // other windows.
    EnableWindow(top, FALSE);
    ShowWindow(dlg, SW_SHOW);
    HWND address = GetDlgItem(dlg, BP_ADDRESS);
    SetFocus(address);
    SendMessageA(address, EM_SETSEL, 0, -1);
    // A closing game destroys the Debugger window, and with it this owned dialog.
    while (!E.closed && IsWindow(dlg)) {
        MSG m;
        BOOL got = GetMessageA(&m, nullptr, 0, 0);
        if (got == 0 && !E.closed) PostQuitMessage((int)m.wParam);
        if (got == 0 || got == -1) break;
        // Enter and Escape act as OK and Cancel from the text boxes and lists. On a button they
        // are left to IsDialogMessageA, so Enter on Cancel cancels.
        if (m.message == WM_KEYDOWN && (m.wParam == VK_RETURN || m.wParam == VK_ESCAPE) && IsChild(dlg, m.hwnd) &&
            !is_button(m.hwnd)) {
            SendMessageA(dlg, WM_COMMAND, m.wParam == VK_RETURN ? IDOK : IDCANCEL, 0);
            continue;
        }
        if (!IsDialogMessageA(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    // A dialog that was destroyed from outside counts as cancelled, even if OK came just before.
    bool accepted = E.accepted && IsWindow(dlg);
    // The owner is enabled before the dialog goes; otherwise Windows could activate some other
    // window.
    if (IsWindow(top)) EnableWindow(top, TRUE);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    Breakpoint made = E.made;
    E = BreakpointEditor{};
    if (IsWindow(top)) SetForegroundWindow(top);
    if (accepted && C.window) {
        breakpoint_add(made);
        redraw();
    }
}

// ---- commands, keys and the mouse ---------------------------------------------------------

void run_command(int id)
{
    // The function keys arrive while the game runs too, but these commands apply only during a
    // stop.
    if (!st.stopped) return;
    cpu_debugger_command(id);
}

void go(void)
{
    char text[24] = {};
    GetWindowTextA(C.address, text, sizeof text);
    cpu_debugger_go(text);
    redraw();
}

void on_command(int id, int code)
{
    switch (id) {
    case CPU_DEBUGGER_CONTINUE:
    case CPU_DEBUGGER_STEP_INTO:
    case CPU_DEBUGGER_STEP_OVER:
    case CPU_DEBUGGER_STEP_OUT:
    case CPU_DEBUGGER_RUN_TO_CURSOR: run_command(id); break;
    case CPU_DEBUGGER_BREAK:
        cpu_debugger_request_break(1);
        redraw();
        break;
    case GO_ID: go(); break;
    case ADD_ID: breakpoint_dialog(); break;
    case REMOVE_ID:
        breakpoint_remove_selected();
        redraw();
        break;
    case FLIP_ID:
        breakpoint_flip_selected();
        redraw();
        break;
    case CPU_CHOICE_ID:
        // The combo box also reports focus changes and its opening under this id; only a new
        // selection counts.
        if (code == CBN_SELCHANGE) {
            LRESULT cpu = SendMessageA(C.cpu_choice, CB_GETCURSEL, 0, 0);
            if (cpu >= 0 && cpu < CPU_DEBUGGER_CPUS) {
                st.shown_cpu = (uint32_t)cpu;
                // The picked address belonged to the processor shown before, so it is dropped.
                cpu_debugger_picked = 0;
                cpu_debugger_top = cpu_debugger_find_start(st.pc[cpu]);
                redraw();
            }
        }
        break;
    default: break;
    }
}

// Keys reach this only while the pane itself has the focus, as Windows sends them to the focused
// control: Delete in the address box edits the text and removes no breakpoint.
void on_key(HWND hwnd, WPARAM key)
{
    bool stopped = st.stopped != 0;
    switch (key) {
    case VK_ESCAPE:
        if (!stopped) tool_window_close(hwnd);
        break;
    case VK_DELETE:
        breakpoint_remove_selected();
        redraw();
        break;
    case VK_F4: run_command(CPU_DEBUGGER_RUN_TO_CURSOR); break;
    case VK_F5:
        if (stopped) run_command(CPU_DEBUGGER_CONTINUE);
        else cpu_debugger_request_break(0);
        break;
    case VK_F7: run_command(CPU_DEBUGGER_STEP_INTO); break;
    case VK_F8: run_command(CPU_DEBUGGER_STEP_OVER); break;
    case VK_F9:
        if (cpu_debugger_picked) {
            breakpoint_toggle_execute(cpu_debugger_picked_address);
            redraw();
        }
        break;
    default: break;
    }
}

void on_click(HWND hwnd, int x, int y, bool twice)
{
    if (!twice) SetFocus(hwnd);
    CpuDebuggerPanes p = panes();
    uint32_t address = 0;
    if (cpu_debugger_hit_code(p.code, C.line, cpu_debugger_top, x, y, &address)) {
        // Windows sends a plain click before the double click, so the line is already picked when
        // its breakpoint is toggled.
        if (twice) {
            breakpoint_toggle_execute(address);
        } else {
            cpu_debugger_picked = 1;
            cpu_debugger_picked_address = address;
        }
        redraw();
        return;
    }
    const CpuDebuggerRect &b = p.breakpoints;
    if (twice || x < b.left || x >= b.right || y < b.top + C.line || y >= b.bottom) return;
    breakpoint_selected = breakpoint_row_at(y, b.top + C.line, C.line);
    redraw();
}

void on_timer(void)
{
    // The timer is where a changed interface font is noticed: the controls get it, the line height
    // is measured again and the layout redone.
    if (debugger_ui_font() != C.seen_ui) {
        C.seen_ui = debugger_ui_font();
        measure_fonts();
        for (HWND w : {C.address, C.go, C.add, C.remove, C.flip, C.cpu_choice})
            if (w) SendMessageA(w, WM_SETFONT, (WPARAM)C.seen_ui, FALSE);
        for (HWND w : C.run) SendMessageA(w, WM_SETFONT, (WPARAM)C.seen_ui, FALSE);
        layout();
        redraw();
    }
    st.netplay = netplay_active() ? 1 : 0;
    // Timer messages also arrive through the loop in hold; the PC of the stop must then stay as
    // reported.
    if (st.stopped) return;
    if (!game_32x()) st.pc[st.shown_cpu] = cpu68k_main_read_register(CPU68K_REG_PC);
    redraw();
}

void on_create(HWND hwnd)
{
    C.window = hwnd;
    C.seen_ui = debugger_ui_font();
    measure_fonts();
    HINSTANCE inst = GetModuleHandleA(nullptr);
    auto button = [&](int id, const char *text) {
        // Made without a size; layout gives the buttons their places and the run buttons their
        // captions.
        HWND b = create_window_tr(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                                  hwnd, (HMENU)(INT_PTR)id, inst, nullptr);
        if (b) SendMessageA(b, WM_SETFONT, (WPARAM)C.seen_ui, FALSE);
        return b;
    };
    for (int i = 0; i < RUN_BUTTONS; i++) C.run[i] = button(CPU_DEBUGGER_CONTINUE + i, "");
    C.go = button(GO_ID, "Go");
    C.add = button(ADD_ID, "Add...");
    C.remove = button(REMOVE_ID, "Remove");
    C.flip = button(FLIP_ID, "Enable / Disable");
    C.address = create_window_tr(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0,
                                 0, 0, 0, hwnd, (HMENU)(INT_PTR)ADDRESS_ID, inst, nullptr);
    if (C.address) SendMessageA(C.address, WM_SETFONT, (WPARAM)C.seen_ui, FALSE);
    C.cpu_choice = nullptr;
    // The choice of processor is made for a 32X game only; otherwise the handle stays null, which
    // layout and hold allow for.
    if (st.mode_32x) {
        C.cpu_choice =
            create_window_tr(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0,
                             0, 0, 0, hwnd, (HMENU)(INT_PTR)CPU_CHOICE_ID, inst, nullptr);
        if (C.cpu_choice) {
            SendMessageA(C.cpu_choice, WM_SETFONT, (WPARAM)C.seen_ui, FALSE);
            for (const char *name : cpu_names) send_message_tr(C.cpu_choice, CB_ADDSTRING, 0, (LPARAM)name);
            SendMessageA(C.cpu_choice, CB_SETCURSEL, 0, 0);
        }
    }
    theme_apply_window(hwnd);
    static const DialogTooltip tips[12] = {
        {CPU_DEBUGGER_CONTINUE, nullptr, "Let the game go on (F5)."},
        {CPU_DEBUGGER_BREAK, nullptr, "Stop the game at the next instruction."},
        {CPU_DEBUGGER_STEP_INTO, nullptr, "Run one instruction; go into a call (F7)."},
        {CPU_DEBUGGER_STEP_OVER, nullptr, "Run one instruction; a call is run as a whole (F8)."},
        {CPU_DEBUGGER_STEP_OUT, nullptr, "Run until the current call returns."},
        {CPU_DEBUGGER_RUN_TO_CURSOR, nullptr, "Run until the line picked in the code is reached (F4)."},
        {ADDRESS_ID, nullptr, "An address in hex to show the code of. Press Enter to go."},
        {GO_ID, nullptr, "Show the code at the address typed."},
        {ADD_ID, nullptr, "Make a breakpoint: an address or a range, and what stops the game there."},
        {REMOVE_ID, nullptr, "Remove the breakpoint picked in the list (Delete)."},
        {FLIP_ID, nullptr, "Turn the picked breakpoint off or on without removing it."},
        {CPU_CHOICE_ID, nullptr, "Which processor's code, registers and calls are shown (a 32X game has three)."},
    };
    dialog_create_tooltips(hwnd, tips, 12);
    layout();
    // The hooks go in last; they also read the program counters.
    cpu_debugger_ui.hold = hold;
    cpu_debugger_ui.resumed = resumed;
    cpu_debugger_ui.destroy_window = destroy_window;
    cpu_debugger_attach(hwnd);
    if (!game_32x()) st.pc[st.shown_cpu] = cpu68k_main_read_register(CPU68K_REG_PC);
    cpu_debugger_top = st.pc[st.shown_cpu];
    set_run_buttons();
    SetTimer(hwnd, TIMER_ID, 100, nullptr);
}

void on_destroy(HWND hwnd)
{
    KillTimer(hwnd, TIMER_ID);
    // Detaching comes while the callbacks are still this window's; the reset after it puts the
    // engine back on its defaults.
    cpu_debugger_detach();
    cpu_debugger_ui_reset();
    C.window = nullptr;
    C.cpu_choice = nullptr;
}

LRESULT CALLBACK cpu_debugger_wndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: on_create(hwnd); return 0;
    case WM_DESTROY: on_destroy(hwnd); return 0;
    case WM_SIZE:
        layout();
        redraw();
        return 0;
    case WM_GETMINMAXINFO: {
        auto *mm = (MINMAXINFO *)lp;
        mm->ptMinTrackSize.x = units(720);
        mm->ptMinTrackSize.y = units(420);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(hwnd); return 0;
    case WM_CLOSE:
        if (cpu_debugger_may_close()) DestroyWindow(hwnd);
        return 0;
    case WM_COMMAND: on_command(LOWORD(wp), HIWORD(wp)); return 0;
    case WM_KEYDOWN: on_key(hwnd, wp); return 0;
    case WM_LBUTTONDOWN: on_click(hwnd, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), false); return 0;
    case WM_LBUTTONDBLCLK: on_click(hwnd, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), true); return 0;
    case WM_MOUSEWHEEL:
        cpu_debugger_top = cpu_debugger_wheel_top(cpu_debugger_top, GET_WHEEL_DELTA_WPARAM(wp));
        redraw();
        return 0;
    case WM_TIMER:
        if (wp == TIMER_ID) on_timer();
        return 0;
    default:
        if (HBRUSH b = theme_ctlcolor_message(msg, wp, lp)) return (LRESULT)b;
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

void cpu_debugger_open(void)
{
    if (C.window) {
        debugger_bring_forward(C.window);
        return;
    }
    // The check runs before anything is created, as it can refuse with a notice. Without
    // CS_DBLCLKS the double click that sets a breakpoint would not be reported.
    if (!cpu_debugger_open_check() ||
        !debugger_register_class(window_class, cpu_debugger_wndproc, &C.class_registered, CS_DBLCLKS))
        return;
    measure_fonts();
    debugger_create_pane_window(0, window_class, "CPU Debugger", WS_CLIPCHILDREN, units(860), units(560));
}

// Returns 1 when the message belonged to this window or a control in it. It has then been dealt
// with, dispatching included, so the caller must not dispatch it again.
int cpu_debugger_pretranslate(MSG *msg)
{
    if (!C.window || !msg || !msg->hwnd || (msg->hwnd != C.window && !IsChild(C.window, msg->hwnd))) return 0;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && msg->hwnd == C.address) {
        SendMessageA(C.window, WM_COMMAND, GO_ID, 0);
        return 1;
    }
    if (debugger_tab_between_controls(C.window, msg)) return 1;
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return 1;
}

void cpu_debugger_enable(int enable)
{
    if (C.window) EnableWindow(C.window, enable ? TRUE : FALSE);
}

// The Continue button's width from the last layout, or 0 before the first one.
int cpu_debugger_button_width(void) { return C.run_width[0]; }

HWND cpu_debugger_window(void) { return C.window; }
