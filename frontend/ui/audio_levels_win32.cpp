/*
 * Runs the sound dialog, whose changes are heard while it is open. Opening reads the values in
 * force into working and copies them to saved. The trackbars, the filter list and the band boxes
 * then go through the apply functions of audio_levels.h, and a timer drives the two peak meters.
 * OK checks the bands and lets the opener commit working, while Cancel and the close box apply
 * saved again. This state is shared by the whole file, so the dialog can't be open twice at once.
 */
#include "audio_levels_win32.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "dialogs_win32.h"
#include "settings_window_win32.h"
#include "theme.h"
#include "theme_win32.h"
#include "translation_win32.h"

namespace {

// Typed band frequencies stay in the edit boxes until confirm copies them into working. saved is
// set before the dialog opens and must not change while it is up, because Cancel depends on it.
AudioDialogValues working, saved;
int meter_shown[2];
// Above 0 while the fill functions write to the controls, so that the EN_CHANGE this raises isn't
// taken for typing. Being a counter, it also allows fills to nest.
int filling;

// Ties a trackbar and its value label to one field through a member pointer, so that filling and
// scrolling are loops over the table and not a case for each control.
struct LevelRow {
    int trackbar, label, minimum, maximum;
    int32_t AudioLevels::*field;
};
// Trackbar 1026 is a count of frames from 2 to 8. The others are percentages, which is why the
// label code tests for that id.
const LevelRow level_rows[] = {
    {1020, 1021, 0, 100, &AudioLevels::volume},     {1022, 1023, 0, 200, &AudioLevels::fm_preamp},
    {1024, 1025, 0, 200, &AudioLevels::psg_preamp}, {1028, 1029, 0, 200, &AudioLevels::cdda_volume},
    {1905, 1906, 0, 200, &AudioLevels::pwm_level},  {1026, 1027, 2, 8, &AudioLevels::buffered_frames},
};
struct FilterRow {
    int trackbar, label, minimum, maximum;
    int32_t AudioFilter::*field;
};
const FilterRow filter_rows[] = {
    {1301, 1302, 0, 99, &AudioFilter::lowpass_percent}, {1303, 1304, 0, 200, &AudioFilter::eq_low_gain},
    {1305, 1306, 0, 200, &AudioFilter::eq_mid_gain},    {1307, 1308, 0, 200, &AudioFilter::eq_high_gain},
    {1314, 1315, 0, 200, &AudioFilter::pcm_volume},     {1316, 1904, 0, 150, &AudioFilter::dac_level},
};
// Controls whose state follows the filter kind or the running game.
const int switched_controls[] = {1301, 1317, 1303, 1305, 1307, 1309, 1310, 1318, 1319, 1320,
                                 1321, 1322, 1905, 1907, 1316, 1908, 1028, 1900, 1314, 1901};
// Value labels drawn grey while their trackbar is disabled, with that trackbar.
const int grey_labels[][2] = {{1029, 1028}, {1302, 1301}, {1304, 1303}, {1306, 1305},
                              {1308, 1307}, {1315, 1314}, {1904, 1316}, {1906, 1905}};

int game_running(void) { return audio_dialog_host.game_running && audio_dialog_host.game_running(); }
int console(void) { return audio_dialog_host.console_model ? audio_dialog_host.console_model() : 0; }
int lib32x(void) { return audio_dialog_host.lib32x_active && audio_dialog_host.lib32x_active(); }

// An empty box, or text that doesn't start with a number, reads as 0, which audio_eq_bands_valid
// refuses.
int edit_number(HWND dialog, int id)
{
    char text[16] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return (int)std::strtol(text, nullptr, 10);
}

void apply_filter_from_edits(HWND dialog)
{
    audio_dialog_apply_filter(&working.filter, edit_number(dialog, AUDIO_EQ_LOW_EDIT),
                              edit_number(dialog, AUDIO_EQ_HIGH_EDIT));
}

// Skips the write when the text already matches. rewrite_level_labels goes through its whole table
// at each scroll step, and setting unchanged labels would repaint them for nothing.
void set_label(HWND dialog, int id, const char *text)
{
    char old[32] = "";
    GetDlgItemTextA(dialog, id, old, sizeof old);
    if (std::strcmp(old, text) != 0) set_dlg_item_text_tr(dialog, id, text);
}

void rewrite_level_labels(HWND dialog)
{
    for (const LevelRow &r : level_rows) {
        char text[16];
        std::snprintf(text, sizeof text, r.trackbar == 1026 ? "%d" : "%d%%", working.levels.*r.field);
        set_label(dialog, r.label, text);
    }
}

// Has to run after each change of the filter kind. The value labels are not disabled themselves:
// label_color looks at their trackbar when they are painted, so they are invalidated once the
// trackbars have their new state.
void apply_enables(HWND dialog)
{
    int running = game_running(), model = console(), in_lib = lib32x();
    for (int id : switched_controls)
        EnableWindow(GetDlgItem(dialog, id),
                     audio_dialog_control_enabled(id, working.filter.kind, running, model, in_lib));
    for (const auto &pair : grey_labels) InvalidateRect(GetDlgItem(dialog, pair[0]), nullptr, TRUE);
}

// Paints a group box in place of the button class, so that its frame and title come from
// draw_group_frame.
LRESULT CALLBACK group_box_proc(HWND box, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(box, &ps);
        RECT r;
        GetClientRect(box, &r);
        char title[96] = "";
        GetWindowTextA(box, title, sizeof title);
        TEXTMETRICA metrics = {};
        // The font is selected only to measure it. Half its height lowers the top edge to the
        // middle of the title: a font 16 pixels high puts the edge 8 pixels down.
        HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageA(box, WM_GETFONT, 0, 0));
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, old);
        RECT frame = {r.left, r.top + metrics.tmHeight / 2, r.right - 1, r.bottom - 1};
        draw_group_frame(dc, box, &frame, title);
        EndPaint(box, &ps);
        return 0;
    }
    // Reports the background as erased, so that nothing fills the box's area before the frame is
    // drawn.
    if (msg == WM_ERASEBKGND) return 1;
    // The subclass has to come off before the window is gone; the message still goes on to the
    // default handling.
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(box, group_box_proc, id);
    return DefSubclassProc(box, msg, wparam, lparam);
}

// Group boxes share the Button class with push buttons and check boxes. The type bits hold a
// number and not separate flags, so they are masked and compared as a whole. Returning TRUE keeps
// the enumeration going to the last child.
BOOL CALLBACK subclass_group_box(HWND child, LPARAM)
{
    char cls[16] = "";
    GetClassNameA(child, cls, sizeof cls);
    if (!lstrcmpiA(cls, "Button") && (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
        SetWindowSubclass(child, group_box_proc, 1, 0);
    return TRUE;
}

// Expects working to be filled already, since the two fill calls copy it into the controls.
void init_dialog(HWND dialog)
{
    theme_apply_window(dialog);
    EnumChildWindows(dialog, subclass_group_box, 0);
    audio_dialog_fill_filter(dialog);
    audio_dialog_fill_levels(dialog);
    static const DialogTooltip tips[] = {
        {1020, "Master Volume", "Overall loudness of the sound."},
        {1022, "FM Preamp", "Level of the FM sound channels (the Genesis's main music chip)."},
        {1024, "PSG Preamp", "Level of the PSG sound channels (the square-wave chip)."},
        {1026, "Buffered Frames",
         "How many frames of sound are buffered. Fewer means less delay, but more chance of crackle on a slow PC."},
        {1300, "Audio Filter:", "Off, a Low-Pass filter, or a 3-Band equalizer."},
        {1301, "Low-Pass Strength", "How strongly the high frequencies are rolled off (Low-Pass filter)."},
        {1303, "EQ Low Gain", "Level of the low band (3-Band equalizer)."},
        {1305, "EQ Mid Gain", "Level of the middle band (3-Band equalizer)."},
        {1307, "EQ High Gain", "Level of the high band (3-Band equalizer)."},
        {1309, "EQ Low Frequency (Hz):", "Where the low band ends and the middle band begins, in Hz."},
        {1310, "EQ High Frequency (Hz):", "Where the middle band ends and the high band begins, in Hz."},
        {1314, "Mega CD PCM Volume", "Volume of the Mega CD's PCM sound chip."},
        {1316, "DAC Volume",
         "Level of the DAC, the sample channel of the Genesis FM chip: the drums, voices and effects a game plays as "
         "recorded sound. 100% is as the game plays it, 0% silences it (also Audio > Mute > DAC Sound). Not for the "
         "Master System."},
        {AUDIO_RESTORE_DEFAULTS, nullptr, "Put these levels and filter settings back to their defaults."},
        {IDOK, nullptr, "Save these settings."},
        {IDCANCEL, nullptr, "Close without saving."},
    };
    dialog_create_tooltips(dialog, tips, (int)(sizeof tips / sizeof tips[0]));
    static const DialogTooltip more_tips[] = {
        {1028, "CD Audio", "Volume of the Sega CD music tracks."},
        {1905, "PWM Preamp",
         "Level of the 32X PWM sound (most of a 32X game's music and effects). Mute PWM Sound is in Audio > Mute."},
    };
    // The 2 is the number of rows in more_tips and must follow that table.
    dialog_create_tooltips(dialog, more_tips, 2);
    apply_enables(dialog);
    for (int id : {AUDIO_METER_LEFT, AUDIO_METER_RIGHT}) {
        SendDlgItemMessageA(dialog, id, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SendDlgItemMessageA(dialog, id, PBM_SETPOS, 0, 0);
    }
    meter_shown[0] = meter_shown[1] = 0;
    int l, r;
    // The result is dropped, so the first reading after opening doesn't reach the meters, which
    // start at 0.
    if (audio_dialog_host.take_peaks) audio_dialog_host.take_peaks(&l, &r);
    SetTimer(dialog, AUDIO_METER_TIMER, 50, nullptr);
}

// Runs about 20 times a second. The peaks start at 0, so without a take_peaks callback the meters
// stay at rest. At 4 less per tick, a full meter takes 25 ticks, a little over a second, to empty.
void meter_tick(HWND dialog)
{
    int peaks[2] = {0, 0};
    if (audio_dialog_host.take_peaks) audio_dialog_host.take_peaks(&peaks[0], &peaks[1]);
    int running = game_running();
    for (int side = 0; side < 2; side++) {
        meter_shown[side] = audio_meter_next(meter_shown[side], audio_meter_value(peaks[side], running));
        SendDlgItemMessageA(dialog, side ? AUDIO_METER_RIGHT : AUDIO_METER_LEFT, PBM_SETPOS, (WPARAM)meter_shown[side],
                            0);
    }
}

int on_scroll(HWND dialog, HWND bar)
{
    // Asks the trackbar for its position, because WM_HSCROLL carries one only for the thumb codes
    // and not for arrow keys or page steps.
    int id = GetDlgCtrlID(bar), position = (int)SendMessageA(bar, TBM_GETPOS, 0, 0);
    for (const LevelRow &r : level_rows) {
        if (r.trackbar != id) continue;
        working.levels.*r.field = position;
        rewrite_level_labels(dialog);
        audio_dialog_apply_levels(&working.levels);
        return 1;
    }
    for (const FilterRow &r : filter_rows) {
        if (r.trackbar != id) continue;
        working.filter.*r.field = position;
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", position);
        set_dlg_item_text_tr(dialog, r.label, text);
        apply_filter_from_edits(dialog);
        return 1;
    }
    return 0;
}

// Shows and applies the defaults at once but leaves saved alone, so Cancel still goes back to the
// values of the opening.
void restore_defaults(HWND dialog)
{
    working = audio_dialog_defaults;
    audio_dialog_fill_filter(dialog);
    // These bands repeat the ones in audio_dialog_defaults and must change with them.
    audio_dialog_apply_filter(&working.filter, 200, 8000);
    audio_dialog_fill_levels(dialog);
    audio_dialog_apply_levels(&working.levels);
    apply_enables(dialog);
}

// Live changes pass over an invalid pair of bands in silence. Here the user is told and the dialog
// stays open, because audio_dialog_commit writes the bands without a check.
int confirm(HWND dialog)
{
    int low = edit_number(dialog, AUDIO_EQ_LOW_EDIT), high = edit_number(dialog, AUDIO_EQ_HIGH_EDIT);
    if (!audio_eq_bands_valid(low, high)) {
        show_message_box(dialog,
                         "The EQ bands need a low frequency of 20-2000 Hz, a high frequency of\n1000-20000 Hz, and the "
                         "low one below the high one.",
                         "Vantrel", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    working.filter.eq_low_freq = low;
    working.filter.eq_high_freq = high;
    return 1;
}

// The changes were already written while the dialog was open, so leaving without OK has to write
// the opening values back.
void cancel(HWND dialog)
{
    working.levels = saved.levels;
    audio_dialog_apply_levels(&working.levels);
    audio_dialog_restore_filter(dialog);
}

// Greys a value label whose trackbar is disabled. The dark theme needs only another text colour
// over its own brush; otherwise the text background is set as well, to match the brush returned.
HBRUSH label_color(HDC dc, HWND control)
{
    HBRUSH brush = theme_ctlcolor(dc, control);
    int id = GetDlgCtrlID(control);
    for (const auto &pair : grey_labels) {
        if (pair[0] != id || IsWindowEnabled(GetDlgItem(GetParent(control), pair[1]))) continue;
        if (theme_is_dark()) {
            SetTextColor(dc, RGB(0x6D, 0x6D, 0x6D));
            return brush;
        }
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return GetSysColorBrush(COLOR_BTNFACE);
    }
    return brush;
}

}  // namespace

void audio_dialog_fill_levels(HWND dialog)
{
    filling++;
    for (const LevelRow &r : level_rows)
        dialog_setup_trackbar(dialog, r.trackbar, r.label, r.minimum, r.maximum, working.levels.*r.field,
                              r.trackbar == 1026 ? "" : "%");
    filling--;
}

void audio_dialog_fill_filter(HWND dialog)
{
    filling++;
    for (const FilterRow &r : filter_rows)
        dialog_setup_trackbar(dialog, r.trackbar, r.label, r.minimum, r.maximum, working.filter.*r.field, "%");
    HWND combo = GetDlgItem(dialog, AUDIO_FILTER_COMBO);
    // Restore Defaults fills the list again, and without the reset the three entries would be
    // added a second time.
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // The order is fixed: an entry's index is used as the filter kind, 0 to 2.
    for (const char *kind : {"Off", "Low-Pass", "3-Band EQ"}) send_message_tr(combo, CB_ADDSTRING, 0, (LPARAM)kind);
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)working.filter.kind, 0);
    SetDlgItemInt(dialog, AUDIO_EQ_LOW_EDIT, (UINT)working.filter.eq_low_freq, FALSE);
    SetDlgItemInt(dialog, AUDIO_EQ_HIGH_EDIT, (UINT)working.filter.eq_high_freq, FALSE);
    filling--;
}

void audio_dialog_update_filter_controls(HWND dialog) { apply_enables(dialog); }

// Restores the sound but not the controls, as cancel is followed directly by the end of the
// dialog.
void audio_dialog_restore_filter(HWND dialog)
{
    working.filter = saved.filter;
    audio_dialog_apply_filter(&working.filter, saved.filter.eq_low_freq, saved.filter.eq_high_freq);
    (void)dialog;
}

INT_PTR CALLBACK audio_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: init_dialog(dialog); return TRUE;
    case WM_TIMER:
        if (wparam != AUDIO_METER_TIMER) return FALSE;
        meter_tick(dialog);
        return TRUE;
    // lparam is null when the message comes from a window's own scroll bar and not from a control.
    case WM_HSCROLL: return lparam && on_scroll(dialog, (HWND)lparam);
    case WM_COMMAND: {
        int id = LOWORD(wparam), code = HIWORD(wparam);
        if (id == AUDIO_FILTER_COMBO && code == CBN_SELCHANGE) {
            int kind = (int)SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives -1 when nothing is selected, which counts as Off.
            working.filter.kind = kind >= 0 && kind <= 2 ? kind : 0;
            audio_dialog_update_filter_controls(dialog);
            apply_filter_from_edits(dialog);
        } else if ((id == AUDIO_EQ_LOW_EDIT || id == AUDIO_EQ_HIGH_EDIT) && code == EN_CHANGE) {
            // While a fill writes the low box, the high box still holds its older text, and
            // applying then would send a mixed pair.
            if (!filling) apply_filter_from_edits(dialog);
        } else if (id == AUDIO_RESTORE_DEFAULTS && code == BN_CLICKED) {
            restore_defaults(dialog);
        } else if (id == IDOK) {
            if (confirm(dialog)) EndDialog(dialog, IDOK);
        } else if (id == IDCANCEL) {
            cancel(dialog);
            EndDialog(dialog, IDCANCEL);
        } else {
            return FALSE;
        }
        return TRUE;
    }
    case WM_CLOSE:
        cancel(dialog);
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_DESTROY: KillTimer(dialog, AUDIO_METER_TIMER); return FALSE;
    case WM_CTLCOLORSTATIC: return (INT_PTR)label_color((HDC)wparam, (HWND)lparam);
    }
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

// Both copies must be set before the dialog runs, since its start-up fills the controls from
// working. The commit waits for IDOK; with any other result nothing is saved here.
INT_PTR open_audio_dialog(HWND parent)
{
    audio_dialog_read(&working);
    saved = working;
    int large = theme_settings.large_ui && *theme_settings.large_ui;
    INT_PTR result =
        run_tool_dialog(large ? AUDIO_DIALOG_TEMPLATE_LARGE : AUDIO_DIALOG_TEMPLATE, parent, audio_dialog_proc);
    if (result == IDOK) audio_dialog_commit(&working);
    return result;
}
