// The Game Folders dialog (templates 966 and 967), the main game folder's own folder
// choice, and the folder pickers the browser and the Settings window share.
#include <shlobj.h>

#include "base/app_settings.h"
#include "browser_system.h"
#include "browser_win32.h"
#include "game_folders.h"
#include "game_list.h"
#include "ui/dialogs_win32.h"
#include "ui/theme_win32.h"
#include "ui/translation_win32.h"

namespace {

// One dialog procedure serves both templates, so the controls in each have to carry these same
// numbers.
enum {
    ID_TEXT = 1756,
    ID_GAMES = 1750,
    ID_ADD_GAME = 1751,
    ID_REMOVE_GAME = 1752,
    ID_SUBFOLDERS = 1762,
    ID_EXCLUDED = 1753,
    ID_ADD_EXCLUDED = 1754,
    ID_REMOVE_EXCLUDED = 1755,
};
constexpr int TEMPLATE_NORMAL = 966, TEMPLATE_LARGE = 967;

const char scan_title[] = "Choose a folder to scan for games";
// The title for the next picker, read by both pick and browse_for_folder_classic. It normally
// points to scan_title; browser_pick_scan_folder changes it for the length of one call.
const char *folder_dialog_title = scan_title;
// The dialog's working copy, shared by the functions here, so only one such dialog can be open at
// a time. It is loaded afresh when the dialog opens.
GameFoldersWork work;

// The host holds a pointer to the window variable, so the current handle is read at each call;
// null when no host has set it.
HWND main_window(void) { return browser_host.main_window ? *browser_host.main_window : nullptr; }

// The new picker, or the older browser where it is unavailable; 1 when chosen.
int pick(HWND owner, char *path, int size)
{
    int shows = cursor_show_for_ui();
    int r = browser_host.pick_folder ? browser_host.pick_folder(owner, folder_dialog_title, path, size)
                                     : pick_folder_dialog(owner, folder_dialog_title, path, size);
    // The cursor state is restored before the fallback runs, because browse_for_folder_classic
    // does its own show and hide. Only -1 leads there; a cancelled picker does not open a second
    // one.
    cursor_hide_after_ui(shows);
    if (r == -1) r = browse_for_folder_classic(owner, path, size);
    return r == 1;
}

// Rows go in by array index, and the remove buttons use the selected row as that index, so the two
// orders must stay the same. The placeholder appears only for a blank main folder, which keeps its
// row.
void fill_list(HWND list, const char (*folders)[FOLDER_PATH_SIZE], int count, int main_folder_list)
{
    send_message_tr(list, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < count; i++) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = (LPSTR)(main_folder_list && i == 0 && !folders[0][0] ? "(not chosen yet)" : folders[i]);
        send_message_tr(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    }
}

// Gives -1 when no row is selected.
int selected(HWND dialog, int list_id)
{
    return (int)SendDlgItemMessageA(dialog, list_id, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
}

void one_column(HWND list)
{
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT r;
    GetClientRect(list, &r);
    LVCOLUMNA col = {};
    col.mask = LVCF_WIDTH;
    // Room is left for the vertical scroll bar, so its appearance does not force a horizontal one
    // as well.
    col.cx = r.right - r.left - GetSystemMetrics(SM_CXVSCROLL);
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&col);
}

// The working copy must be loaded first, as the check box and both lists are filled from it, and
// the columns must exist before rows are put in.
void init(HWND dialog)
{
    game_folders_work_load(&work);
    CheckDlgButton(dialog, ID_SUBFOLDERS, work.scan_subfolders ? BST_CHECKED : BST_UNCHECKED);
    set_dlg_item_text_tr(dialog, ID_TEXT,
                         "The game list is made of all the folders above. An excluded folder is skipped, with "
                         "everything inside it.");
    one_column(GetDlgItem(dialog, ID_GAMES));
    one_column(GetDlgItem(dialog, ID_EXCLUDED));
    theme_apply_window(dialog);
    game_folders_fill_lists(dialog);
}

void add(HWND dialog, int excluded)
{
    // Tested before the picker opens, because game_folders_refusal has no message for a full list
    // and a choice made then would vanish without a word.
    if (excluded ? work.excluded_count >= EXCLUDED_FOLDERS_MAX : work.game_count >= GAME_FOLDERS_MAX) return;
    char folder[FOLDER_PATH_SIZE];
    if (!pick(dialog, folder, sizeof folder)) return;
    FolderAddResult r = excluded ? game_folders_exclude(&work, folder) : game_folders_add(&work, folder);
    if (const char *refusal = game_folders_refusal(r)) {
        show_message_box(dialog, refusal, "Game Folders", MB_OK | MB_ICONINFORMATION);
        return;
    }
    game_folders_fill_lists(dialog);
}

}  // namespace

// Empties and refills both lists from the working copy, so the selection is lost after each
// change.
void game_folders_fill_lists(HWND dialog)
{
    fill_list(GetDlgItem(dialog, ID_GAMES), work.games, work.game_count, 1);
    fill_list(GetDlgItem(dialog, ID_EXCLUDED), work.excluded, work.excluded_count, 0);
}

INT_PTR CALLBACK game_folders_dialog_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: init(dialog); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case ID_ADD_GAME: add(dialog, 0); return TRUE;
        case ID_ADD_EXCLUDED: add(dialog, 1); return TRUE;
        case ID_REMOVE_GAME:
            // With nothing selected the button does nothing, and the lists are not rebuilt.
            if (selected(dialog, ID_GAMES) < 0) return TRUE;
            game_folders_remove(&work, selected(dialog, ID_GAMES));
            game_folders_fill_lists(dialog);
            return TRUE;
        case ID_REMOVE_EXCLUDED:
            if (selected(dialog, ID_EXCLUDED) < 0) return TRUE;
            game_folders_unexclude(&work, selected(dialog, ID_EXCLUDED));
            game_folders_fill_lists(dialog);
            return TRUE;
        case IDOK:
            // The check box is read only here; until OK the working copy keeps the value it was
            // loaded with.
            work.scan_subfolders = IsDlgButtonChecked(dialog, ID_SUBFOLDERS) == BST_CHECKED;
            game_folders_work_store(&work);
            EndDialog(dialog, IDOK);
            return TRUE;
        // The changed working copy is simply left behind: the settings were not touched, and the
        // next opening loads over it.
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        }
        return FALSE;
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
    default: return (INT_PTR)theme_ctlcolor_message(msg, wp, lp);
    }
}

// On OK the dialog has already put the new folders into app_settings; what remains is to save them
// and bring the browser up to date. With the browser hidden, only the settings and the bar states
// change.
void open_game_folders_dialog(HWND owner)
{
    int template_id = app_settings.large_ui ? TEMPLATE_LARGE : TEMPLATE_NORMAL;
    if (run_tool_dialog(template_id, owner, game_folders_dialog_proc) != IDOK) return;
    browser_system.settings_save();
    browser_update_bar_states();
    if (!browser_is_shown()) return;
    // Needs both arrays. Building with 0 keeps the old list for comparison, so unchanged files in
    // the remaining folders need not be opened again. It comes before the layout and display that
    // follow.
    if (game_list.entries && game_list.previous) game_list_build(0);
    browser_layout_client();
    browser_show(1);
}

// Replaces the main folder directly in the settings, without the dialog's working copy; the other
// game folders and the exclusions stay as they are.
void browser_choose_game_folder(void)
{
    char folder[FOLDER_PATH_SIZE];
    if (!pick(main_window(), folder, sizeof folder)) return;
    copy_cut(app_settings.rom_dir, sizeof app_settings.rom_dir, folder);
    browser_system.settings_save();
    browser_update_bar_states();
    if (!browser_is_shown()) return;
    browser_layout_client();
    browser_show(1);
}

int browser_pick_scan_folder(HWND owner, const char *title, char *path, int size)
{
    folder_dialog_title = title ? title : scan_title;
    int r = pick(owner, path, size);
    // Put back after a cancelled choice too, since later calls to pick would otherwise show this
    // caller's title.
    folder_dialog_title = scan_title;
    return r;
}

// path is written only when 1 is returned; after a cancel the caller's text is unchanged.
int browse_for_folder_classic(HWND owner, char *path, int size)
{
    if (!path || size <= 0) return 0;
    int shows = cursor_show_for_ui();
    // The new dialog style needs COM in a single-threaded apartment on this thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.lpszTitle = tr(folder_dialog_title);
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST item = SHBrowseForFolderA(&info);
    int chosen = 0;
    if (item) {
        // SHGetPathFromIDListA takes no size and expects a buffer of MAX_PATH characters. It fails
        // for an item that is not part of the file system, which then counts as no choice.
        char full[MAX_PATH];
        if (SHGetPathFromIDListA(item, full)) {
            copy_cut(path, (size_t)size, full);
            chosen = 1;
        }
        // The shell allocates the item and leaves it to the caller to free.
        CoTaskMemFree(item);
    }
    // S_FALSE, meaning COM was already initialised here, counts as success and needs its matching
    // call; a failed initialisation must not have one.
    if (SUCCEEDED(com)) CoUninitialize();
    cursor_hide_after_ui(shows);
    return chosen;
}
