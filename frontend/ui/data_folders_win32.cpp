/*
 * Lets the user choose where each kind of data is kept, one row per folder with a name, a path box
 * and a browse button. The rows are created when the dialog opens and show the host's overrides.
 * Browsing and restoring change only the boxes; OK reads them back, turns each into an override
 * with the help of the folder's default path, and hands the table to the host to save. Control ids
 * are a base plus the folder index, which ties a box and its button to their table entry.
 */
#include "data_folders_win32.h"

#include <cstdio>
#include <cstring>

#include "dialogs_win32.h"
#include "theme.h"
#include "theme_win32.h"
#include "base/translation.h"
#include "base/utf8_text.h"
#include "translation_win32.h"

DataFoldersHost data_folders_host;

namespace {

// Copied whole from and to the host's table by memcpy, so both must have the same layout and size.
char working[DATA_FOLDER_COUNT][DATA_FOLDER_PATH];

// In the order of the folder index: init_dialog pairs entry k with data_folder_names[k].
const char *const descriptions[DATA_FOLDER_COUNT] = {
    "The optional BIOS and add-on ROMs (Sega CD, Master System, Game Gear and others) are looked for here.",
    "Cheat lists (.cht), one folder per console.",
    "Pictures: Covers (cover art, one folder per console), Bezels and the Pico Storyware pages.",
    "Translations (Name.po files). The language list uses the new place after a restart.",
    "Controller profiles saved from the Controls window.",
    "Video, Audio, GIF, VGM and Input recordings (a folder for each kind, and in it a folder per console).",
    "Battery saves (.srm) and the Mega CD backup RAM (.brm).",
    "PNG screenshots, one folder per console.",
    "Shader presets you can pick.",
    "Save states.",
};
// Kept outside init_dialog, so that the texts outlive the call that hands them to the tooltips.
char tips[DATA_FOLDER_COUNT][400];

void default_path_of(int folder, char out[DATA_FOLDER_PATH])
{
    out[0] = 0;
    if (data_folders_host.default_path) data_folders_host.default_path(folder, out);
}

void box_text(HWND dialog, int folder, char out[DATA_FOLDER_PATH])
{
    out[0] = 0;
    HWND box = GetDlgItem(dialog, DATA_FOLDERS_PATH_BOX + folder);
    WCHAR wide[DATA_FOLDER_PATH];
    if (box && GetWindowTextW(box, wide, DATA_FOLDER_PATH) > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, DATA_FOLDER_PATH, nullptr, nullptr);
    // One UTF-16 unit can need three bytes in UTF-8, so a text that fits wide may be too long for
    // out. The conversion then fails without writing a terminator, and this line supplies one.
    out[DATA_FOLDER_PATH - 1] = 0;
    utf8_trim_partial(out);
}

void set_box(HWND dialog, int folder, const char *text)
{
    WCHAR wide[DATA_FOLDER_PATH];
    // On failure, for instance with a text too long for the buffer, the content of wide can't be
    // relied on, so the box is emptied.
    if (!MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, DATA_FOLDER_PATH)) wide[0] = 0;
    SetDlgItemTextW(dialog, DATA_FOLDERS_PATH_BOX + folder, wide);
}

// MapDialogRect scales by the dialog's font, so positions given in dialog units suit both the
// Normal and the Large template.
RECT dialog_units(HWND dialog, int left, int top, int right, int bottom)
{
    RECT r = {left, top, right, bottom};
    MapDialogRect(dialog, &r);
    return r;
}

HWND make_child(HWND dialog, DWORD ex_style, const char *cls, const char *text, DWORD style, RECT r, int id, HFONT font)
{
    HWND w = create_window_tr(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, dialog, (HMENU)(INT_PTR)id, GetModuleHandleA(nullptr), nullptr);
    // A control created in code starts with the system font, so it is given the dialog's own to
    // match the rest.
    if (w) SendMessageA(w, WM_SETFONT, (WPARAM)font, FALSE);
    return w;
}

void init_dialog(HWND dialog)
{
    if (data_folders_host.overrides) std::memcpy(working, data_folders_host.overrides, sizeof working);
    else std::memset(working, 0, sizeof working);
    set_dlg_item_text_tr(dialog, DATA_FOLDERS_TEXT,
                         "Type a path or press ... to choose a folder. .\\Name (or an empty box) is the folder "
                         "beside the program. Files in the old place are not moved. The languages use the new "
                         "place after a restart. Images holds the Bezels, Covers and Pico-Storyware folders.");
    HFONT font = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
    DialogTooltip rows[3 * DATA_FOLDER_COUNT];
    // English: the tooltip window translates a tip line by line.
    const char *shared = "Type a path or press ... to choose a folder. Empty, or the name shown by default, is "
                         "the folder beside the program. Files in the old place are not moved.";
    for (int k = 0; k < DATA_FOLDER_COUNT; k++) {
        // Rows are 16 units apart: folder 3 starts at 44 + 48 = 92.
        int y = 44 + 16 * k;
        make_child(dialog, 0, "STATIC", data_folder_names[k], SS_CENTERIMAGE, dialog_units(dialog, 10, y, 62, y + 12),
                   -1, font);
        char shown[DATA_FOLDER_PATH];
        data_folder_box_text(k, working[k], shown);
        make_child(dialog, WS_EX_CLIENTEDGE, "EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP,
                   dialog_units(dialog, 64, y - 1, 284, y + 13), DATA_FOLDERS_PATH_BOX + k, font);
        // The limit leaves out the terminator, hence the 1 less.
        SendDlgItemMessageA(dialog, DATA_FOLDERS_PATH_BOX + k, EM_LIMITTEXT, DATA_FOLDER_PATH - 1, 0);
        set_box(dialog, k, shown);
        make_child(dialog, 0, "BUTTON", "...", WS_TABSTOP, dialog_units(dialog, 288, y - 1, 320, y + 13),
                   DATA_FOLDERS_BROWSE + k, font);
        std::snprintf(tips[k], sizeof tips[k], "%s\n%s", descriptions[k], shared);
        rows[3 * k] = {DATA_FOLDERS_PATH_BOX + k, nullptr, tips[k]};
        rows[3 * k + 1] = {DATA_FOLDERS_BROWSE + k, nullptr, tips[k]};
        // The name labels are all created with id -1 and can't be told apart by it, so this row
        // gives the label's text instead.
        rows[3 * k + 2] = {0, data_folder_names[k], tips[k]};
    }
    dialog_create_tooltips(dialog, rows, 3 * DATA_FOLDER_COUNT);
    theme_apply_window(dialog);
    SendMessageA(dialog, DM_SETDEFID, IDOK, 0);
    // With the focus on OK, Enter confirms, and stray typing changes no path.
    SetFocus(GetDlgItem(dialog, IDOK));
}

// Any answer but 1 from the picker leaves the box as it was. The choice goes only into the box, so
// Cancel still drops it.
void browse(HWND dialog, int folder)
{
    if (!data_folders_host.pick_folder) return;
    char picked[DATA_FOLDER_PATH] = "";
    if (data_folders_host.pick_folder(dialog, "Choose a folder", picked, sizeof picked) != 1) return;
    char def[DATA_FOLDER_PATH], shown[DATA_FOLDER_PATH];
    default_path_of(folder, def);
    data_folder_picked(folder, picked, def, shown);
    set_box(dialog, folder, shown);
}

// The host's table is replaced after the loop has worked out all the rows, and before save is
// called, so that save finds the new paths in place.
void store(HWND dialog)
{
    for (int k = 0; k < DATA_FOLDER_COUNT; k++) {
        char typed[DATA_FOLDER_PATH], def[DATA_FOLDER_PATH];
        box_text(dialog, k, typed);
        default_path_of(k, def);
        data_folder_override_of(k, typed, def, working[k]);
    }
    if (data_folders_host.overrides) std::memcpy(data_folders_host.overrides, working, sizeof working);
    if (data_folders_host.save) data_folders_host.save();
}

}  // namespace

INT_PTR CALLBACK data_folders_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: init_dialog(dialog); return FALSE;  // the focus is set
    case WM_COMMAND: {
        int id = LOWORD(wparam);
        // Edit boxes send WM_COMMAND for their own notices too, and these are turned away here.
        // Enter and Escape still pass: they arrive as IDOK and IDCANCEL with code 0, the value of
        // BN_CLICKED.
        if (HIWORD(wparam) != BN_CLICKED) return FALSE;
        if (id == DATA_FOLDERS_RESTORE) {
            for (int k = 0; k < DATA_FOLDER_COUNT; k++) {
                char shown[DATA_FOLDER_PATH];
                // An empty override stands for the default folder. Nothing is stored until OK.
                data_folder_box_text(k, "", shown);
                set_box(dialog, k, shown);
            }
        } else if (id >= DATA_FOLDERS_BROWSE && id < DATA_FOLDERS_BROWSE + DATA_FOLDER_COUNT) {
            browse(dialog, id - DATA_FOLDERS_BROWSE);
        } else if (id == IDOK) {
            store(dialog);
            EndDialog(dialog, IDOK);
        } else if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    }
    }
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

// The Large template's number has to be the normal one plus 1.
INT_PTR open_data_folders_dialog(HWND owner)
{
    int large = theme_settings.large_ui && *theme_settings.large_ui;
    return run_tool_dialog(DATA_FOLDERS_TEMPLATE + (large ? 1 : 0), owner, data_folders_dialog_proc);
}
