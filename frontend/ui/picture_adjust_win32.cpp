/*
 * Shows the five adjustments as trackbars with value labels and passes each move on at once. The
 * dialog opens a session before it fills the controls; a scroll message then sets the value and
 * rereads it for the label, OK commits, and Cancel or closing the window writes the opening values
 * back.
 */
#include "picture_adjust_win32.h"

#include <commctrl.h>

#include "dialogs_win32.h"
#include "theme.h"
#include "theme_win32.h"
#include "translation_win32.h"

namespace {

// Filled at WM_INITDIALOG and read by Cancel; one copy, so only one such dialog can be open.
PictureAdjustSession session;

}  // namespace

void picture_adjust_update_label(HWND dialog, int row)
{
    if (row < 0 || row >= PICTURE_ADJUST_ROWS) return;
    const PictureAdjustRow &r = picture_adjust_rows[row];
    // Read back from the host rather than computed from the slider, so the label shows the value
    // after rounding and clamping.
    int value = picture_adjust_host.get ? picture_adjust_host.get(r.command_id) : 0;
    char text[32];
    picture_adjust_label_text(row, value, text, sizeof text);
    if (row == 4) {
        // The degree sign: wide text, not translated.
        WCHAR wide[32];
        if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 32)) SetDlgItemTextW(dialog, r.label_id, wide);
    } else {
        set_dlg_item_text_tr(dialog, r.label_id, text);
    }
}

void picture_adjust_fill(HWND dialog)
{
    for (int row = 0; row < PICTURE_ADJUST_ROWS; row++) {
        PictureAdjustSlider s = picture_adjust_slider(row);
        HWND bar = GetDlgItem(dialog, picture_adjust_rows[row].trackbar_id);
        // The message packs both ends into 16 bits each, so a low end of -10 travels as 0xFFF6.
        // The range goes in before the position, which the trackbar clamps to it.
        SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELONG((WORD)(int16_t)s.low, (WORD)(int16_t)s.high));
        // Arrow keys and page clicks both move by one position, which is one step of the
        // adjustment.
        SendMessageA(bar, TBM_SETLINESIZE, 0, 1);
        SendMessageA(bar, TBM_SETPAGESIZE, 0, 1);
        SendMessageA(bar, TBM_SETTICFREQ, (WPARAM)s.tick, 0);
        SendMessageA(bar, TBM_SETPOS, TRUE, s.position);
        picture_adjust_update_label(dialog, row);
    }
}

INT_PTR CALLBACK picture_adjust_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        picture_adjust_session_open(&session);
        theme_apply_window(dialog);
        picture_adjust_fill(dialog);
        static const DialogTooltip tips[8] = {
            {1809, "Brightness", "Makes the whole picture lighter (to the right) or darker (to the left)."},
            {1800, "Contrast", "How strongly light and dark parts of the picture differ."},
            {1802, "Saturation", "How vivid the colors are; 0% is black and white."},
            {1804, "Gamma", "Lightens (above 1) or darkens (below 1) the mid-tones."},
            {1806, "Hue", "Turns all the colors around the color wheel."},
            {PICTURE_ADJUST_DEFAULTS, nullptr, "Put Brightness, Contrast, Saturation, Gamma and Hue back to normal."},
            {IDOK, nullptr, "Keep these settings."},
            {IDCANCEL, nullptr, "Close and put the old values back."},
        };
        dialog_create_tooltips(dialog, tips, 8);
        return TRUE;
    }
    case WM_HSCROLL: {
        // The message carries the trackbar's handle; a control outside the table gives -1 and is
        // left alone.
        int row = picture_adjust_row_of_trackbar(GetDlgCtrlID((HWND)lparam));
        if (row < 0) return FALSE;
        // Asked from the trackbar, because wparam holds a position only for thumb drags.
        int position = (int)SendMessageA((HWND)lparam, TBM_GETPOS, 0, 0);
        picture_adjust_moved(row, position);
        picture_adjust_update_label(dialog, row);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case PICTURE_ADJUST_DEFAULTS:
            // Applied at once like a move, but the session keeps its opening values, so Cancel
            // still undoes it.
            picture_adjust_restore_defaults();
            picture_adjust_fill(dialog);
            return TRUE;
        case IDOK:
            picture_adjust_session_ok();
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            picture_adjust_session_cancel(&session);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    // Closing the window counts as Cancel and restores the picture.
    case WM_CLOSE: SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); return TRUE;
    }
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

INT_PTR open_picture_adjustments(HWND parent)
{
    int large = theme_settings.large_ui && *theme_settings.large_ui;
    return run_tool_dialog(large ? PICTURE_ADJUST_TEMPLATE_LARGE : PICTURE_ADJUST_TEMPLATE, parent,
                           picture_adjust_dialog_proc);
}
