/*
 * Runs a modal dialog that edits the shared cheat_list, and a second dialog that shows one code in
 * other forms. cheats_open_dialog reloads the list, runs the dialog and saves the list after it
 * closes. In between, commands and list notifications change cheat_list through the cheats_
 * functions and then call fill_list, which rebuilds the rows from it. Row i shows entry i, so a
 * row index is also an index into cheat_list.entries. Window handles, image lists and similar file
 * names live in the single state W, and W.refreshing keeps notifications caused by a rebuild from
 * passing for user edits.
 */
#include "cheats_window_win32.h"

#include <commctrl.h>

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "base/app_settings.h"
#include "cheat_files.h"
#include "cheats_window.h"
#include "shell/game_session.h"
#include "machine.h"
#include "base/notify.h"
#include "base/paths.h"
#include "settings/settings_file.h"
#include "shell/state_slots.h"
#include "ui/dialogs_win32.h"
#include "ui/theme_buttons_win32.h"
#include "ui/theme_win32.h"
#include "base/translation.h"
#include "ui/translation_win32.h"

namespace {

enum : int {
    CW_LIST = 1050,
    CW_CODE = 1051,
    CW_NAME = 1052,
    CW_ADD = 1053,
    CW_REMOVE = 1054,
    CW_REMOVE_ALL = 1055,
    CW_STATUS = 1056,
    CW_LOAD = 1057,
    CW_SAVE = 1058,
    CW_ENABLE = 1059,
    CW_CONVERT = 1743,
    CW_SIMILAR = 1790,
    CW_SIMILAR_LABEL = 1791,
    CW_EXPORT = 1793,
    CC_CODE = 1720,
    CC_RESULT = 1721,
    CC_CONVERT = 1722,
    CC_ADD = 1723,
    CC_HELP = 1724,
    CC_LIST = 1725,
    // Menu ids start at 1 because a popup run with TPM_RETURNCMD reports 0 when it is dismissed
    // without a choice.
    MENU_LOAD = 1,
    MENU_INSERT = 2,
};
constexpr UINT_PTR MESSAGE_TIMER = 7;
constexpr UINT MESSAGE_MS = 7000;
constexpr UINT_PTR HEADER_SUBCLASS = 57;
// Label and pattern pairs, each ended by a NUL; the literal's own terminator supplies the extra
// NUL that ends the whole list.
const char CHT_FILTER[] = "RetroArch Cheat Files\0*.cht\0All Files\0*.*\0";

// There is one instance, W, so only one of these windows can be open at a time.
struct CheatsWindowState {
    HWND dialog, list;
    // True while fill_list rebuilds the rows; list_notify then ignores state changes and does not
    // veto them.
    bool refreshing;
    HIMAGELIST header_images, state_images;
    char folder[CHEATS_FILE_NAME];
    // File names without the folder; name i sits at combo index i + 1, after the prompt entry.
    char similar[CHEATS_SIMILAR_MAX][CHEATS_FILE_NAME];
    int similar_count;
};
CheatsWindowState W;

const DialogTooltip cheats_tips[] = {
    {CW_ENABLE, nullptr, "Turns every cheat on or off at once, whatever each cheat's own box says."},
    {CW_LIST, nullptr,
     "Your cheats. Tick the box in front of a cheat to switch that one on; select one to edit it below."},
    {CW_NAME, "&Name:", "A name to remember the cheat by."},
    {CW_CODE,
     "Co&de:", "A Game Genie, Action Replay or raw code. The hint under the buttons shows what this console accepts."},
    {CW_ADD, nullptr, "Add the name and code above to the list."},
    {CW_SAVE, nullptr, "Save your changes to the name and code above into the selected cheat."},
    {CW_REMOVE, nullptr, "Remove the selected cheat."},
    {CW_REMOVE_ALL, nullptr, "Remove every cheat in the list (it asks first)."},
    {CW_LOAD, nullptr, "Load cheats from a RetroArch .cht file."},
    {CW_SIMILAR, nullptr,
     "Other cheat files in the cheats folder whose name starts like this game's. Choose one to load its cheats, or "
     "to insert them among the ones in the list."},
    {CW_EXPORT, nullptr,
     "Save the list as a RetroArch .cht file, to keep, share or use in another program (Load Cheat reads it back)."},
    {CW_CONVERT, nullptr, "Show a code in the other forms (Game Genie, Action Replay, raw)."},
    {IDOK, nullptr, "Close this window."},
};

bool cheats_on(void) { return app_settings.cheats_enabled != 0; }

void show_hint(void)
{
    char hint[128];
    cheat_accepted_forms_text(hint, sizeof hint);
    SetDlgItemTextA(W.dialog, CW_STATUS, hint);
}
// Shows text that is already translated, then lets the timer bring the hint back after 7 seconds.
// Setting the same timer id again restarts the countdown, so a newer message gets its full time.
// Null or empty text shows the hint at once, which lets callers pass a message buffer that was
// left empty.
void show_message(const char *text)
{
    if (!text || !*text) {
        show_hint();
        return;
    }
    SetDlgItemTextA(W.dialog, CW_STATUS, text);
    SetTimer(W.dialog, MESSAGE_TIMER, MESSAGE_MS, nullptr);
}

// Gives -1 when no row is selected; callers rely on that to tell that there is nothing to edit.
int selected_row(void) { return (int)SendMessageA(W.list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); }

// The state image index is held in bits 12 to 15 of the item state: 1 means off and 2 means on. A
// state of 0x2000 gives 2.
int row_state_image(int row)
{
    UINT s = (UINT)SendMessageA(W.list, LVM_GETITEMSTATE, (WPARAM)row, LVIS_STATEIMAGEMASK);
    return (int)((s & LVIS_STATEIMAGEMASK) >> 12);
}

void set_cell(int row, int column, const char *text)
{
    LVITEMA it{};
    it.iSubItem = column;
    it.pszText = (char *)text;
    SendMessageA(W.list, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&it);
}

// Ticks the header box only when the list has entries and every one is enabled. Three entries with
// one switched off give image 0, and so does an empty list.
void set_header_tick(void)
{
    HWND header = (HWND)SendMessageA(W.list, LVM_GETHEADER, 0, 0);
    bool all = cheat_list.count > 0;
    for (int i = 0; i < cheat_list.count; i++)
        if (!cheat_list.entries[i].enabled) all = false;
    HDITEMA h{};
    h.mask = HDI_IMAGE | HDI_FORMAT;
    // Writes the whole format without HDF_STRING, so the header cell shows just the centred image.
    h.fmt = HDF_IMAGE | HDF_CENTER;
    h.iImage = all ? 1 : 0;
    SendMessageA(header, HDM_SETITEMA, CHEATS_COLUMN_CHECK, (LPARAM)&h);
}

void set_sort_arrows(void)
{
    HWND header = (HWND)SendMessageA(W.list, LVM_GETHEADER, 0, 0);
    for (int c = 0; c <= CHEATS_COLUMN_STATUS; c++) {
        // The check column's format belongs to set_header_tick and carries no arrow.
        if (c == CHEATS_COLUMN_CHECK) continue;
        HDITEMA h{};
        h.mask = HDI_FORMAT;
        // The format is read first so that only the arrow bits change and the text and alignment
        // flags survive.
        SendMessageA(header, HDM_GETITEMA, (WPARAM)c, (LPARAM)&h);
        h.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == cheats_sort.column) h.fmt |= cheats_sort.descending ? HDF_SORTDOWN : HDF_SORTUP;
        SendMessageA(header, HDM_SETITEMA, (WPARAM)c, (LPARAM)&h);
    }
}

// Gives the last column whatever width the others leave. With a client width of 600 and columns of
// 44, 30, 150 and 190, it gets 186. The client area excludes a vertical scroll bar, so this has to
// run after the rows are in.
void fill_status_width(void)
{
    RECT r{};
    GetClientRect(W.list, &r);
    int used = 0;
    for (int c = 0; c < CHEATS_COLUMN_STATUS; c++) used += (int)SendMessageA(W.list, LVM_GETCOLUMNWIDTH, (WPARAM)c, 0);
    int rest = r.right - used;
    // In a narrow list the column keeps its present width instead of shrinking to nothing or going
    // negative.
    if (rest > 40) SendMessageA(W.list, LVM_SETCOLUMNWIDTH, CHEATS_COLUMN_STATUS, rest);
}

// Brings the controls in line with the master switch, the number of similar files and the
// selection. The Export and Convert buttons are left alone, so they stay usable while cheats are
// off, as does the switch itself.
void update_states(void)
{
    bool on = cheats_on();
    CheckDlgButton(W.dialog, CW_ENABLE, on ? BST_CHECKED : BST_UNCHECKED);
    for (int id : {CW_NAME, CW_CODE, CW_ADD, CW_REMOVE, CW_REMOVE_ALL, CW_LOAD})
        EnableWindow(GetDlgItem(W.dialog, id), on);
    EnableWindow(GetDlgItem(W.dialog, CW_SIMILAR), on && W.similar_count > 0);
    EnableWindow(GetDlgItem(W.dialog, CW_SIMILAR_LABEL), on && W.similar_count > 0);
    EnableWindow(GetDlgItem(W.dialog, CW_SAVE), on && selected_row() >= 0);
    // Greyed text marks the whole list as inactive while cheats are off, though each row keeps its
    // own tick.
    COLORREF text = on ? (theme_is_dark() ? RGB(0xF0, 0xF0, 0xF0) : RGB(0, 0, 0))
                       : (theme_is_dark() ? (COLORREF)theme_tint_color(0x787878) : GetSysColor(COLOR_GRAYTEXT));
    SendMessageA(W.list, LVM_SETTEXTCOLOR, 0, (LPARAM)text);
    InvalidateRect(W.list, nullptr, TRUE);
}

// Rebuilds every row from cheat_list. The selection is kept by index, not by entry, so pass true
// only when the entries keep their places; after adding, removing or sorting, the same index may
// mean another cheat.
void fill_list(bool keep_selection)
{
    int selected = keep_selection ? selected_row() : -1;
    // Selection and scroll position must be read before the rows are deleted, as deleting loses
    // both.
    int top = (int)SendMessageA(W.list, LVM_GETTOPINDEX, 0, 0);
    W.refreshing = true;
    // Painting stays off during the rebuild to avoid flicker, and has to be turned on again below
    // or the list would stay frozen.
    SendMessageA(W.list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(W.list, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < cheat_list.count; i++) {
        const CheatEntry &e = cheat_list.entries[i];
        char number[16];
        std::snprintf(number, sizeof number, "%d", e.number);
        LVITEMA it{};
        it.mask = LVIF_TEXT | LVIF_STATE;
        it.iItem = i;
        it.pszText = number;
        it.stateMask = LVIS_STATEIMAGEMASK;
        // State image 2 is on and 1 is off, the same values that row_state_image reads back.
        it.state = INDEXTOSTATEIMAGEMASK(e.enabled ? 2 : 1);
        int row = (int)SendMessageA(W.list, LVM_INSERTITEMA, 0, (LPARAM)&it);
        set_cell(row, CHEATS_COLUMN_CODE, e.code);
        set_cell(row, CHEATS_COLUMN_DESCRIPTION, e.description);
        set_cell(row, CHEATS_COLUMN_STATUS, tr(cheats_status_text(e)));
    }
    // The refilled list starts at the top, so the old position is scrolled back in. LVM_SCROLL
    // counts pixels in this view: top row 10 with rows 17 high scrolls by 170.
    if (top > 0 && top < cheat_list.count) {
        RECT r{};
        // On input, the left field tells LVM_GETITEMRECT which rectangle is wanted.
        r.left = LVIR_BOUNDS;
        SendMessageA(W.list, LVM_GETITEMRECT, 0, (LPARAM)&r);
        SendMessageA(W.list, LVM_SCROLL, 0, (LPARAM)(top * (r.bottom - r.top)));
    }
    // The bounds check covers a list that became shorter. W.refreshing is still set here, so
    // reselecting the row does not load its text into the edit fields again.
    if (selected >= 0 && selected < cheat_list.count) {
        LVITEMA it{};
        it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        it.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(W.list, LVM_SETITEMSTATE, (WPARAM)selected, (LPARAM)&it);
    }
    SendMessageA(W.list, WM_SETREDRAW, TRUE, 0);
    W.refreshing = false;
    // These follow the rows because the tick reflects the entries, the width depends on the scroll
    // bar and the Save button depends on the restored selection.
    set_header_tick();
    fill_status_width();
    update_states();
}

void text_of(int id, char *out, int size) { GetDlgItemTextA(W.dialog, id, out, size); }

void list_similar_files(void)
{
    // Without a game name there is nothing to match, so the search is skipped and the combo reads
    // "None found".
    W.similar_count = game_name()[0] ? cheats_find_similar_files(W.folder, W.similar, CHEATS_SIMILAR_MAX) : 0;
    HWND combo = GetDlgItem(W.dialog, CW_SIMILAR);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    send_message_tr(combo, CB_ADDSTRING, 0, (LPARAM)(W.similar_count ? "Choose a file..." : "None found"));
    for (int i = 0; i < W.similar_count; i++) SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)W.similar[i]);
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

// Loads the file picked in the combo. An empty list takes it straight away; otherwise a menu asks
// whether to replace or merge, and dismissing that menu changes nothing.
void similar_chosen(void)
{
    HWND combo = GetDlgItem(W.dialog, CW_SIMILAR);
    // Index 0 is the prompt, so it becomes -1, and CB_ERR becomes -2; the check below rejects
    // both.
    int pick = (int)SendMessageA(combo, CB_GETCURSEL, 0, 0) - 1;
    if (pick < 0 || pick >= W.similar_count) return;
    char m[CHEATS_MESSAGE];
    bool go = true;
    if (cheats_netplay_refuses(m)) {
        show_message(m);
        go = false;
    } else if (cheat_list.count > 0) {
        HMENU menu = CreatePopupMenu();
        append_menu_tr(menu, MF_STRING, MENU_LOAD, "Load (Replace the List)");
        append_menu_tr(menu, MF_STRING, MENU_INSERT, "Insert (Merge Into the List)");
        RECT r{};
        GetWindowRect(combo, &r);
        int choice = show_popup_menu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom);
        DestroyMenu(menu);
        // Replacing is just clearing first, since the import below is the same for both choices.
        if (choice == MENU_LOAD) cheats_clear();
        else if (choice != MENU_INSERT) go = false;
    }
    if (go) {
        // Twice the name size is exactly enough: a folder and a name of at most CHEATS_FILE_NAME -
        // 1 characters each, one separator and the terminator.
        char path[CHEATS_FILE_NAME * 2];
        std::snprintf(path, sizeof path, "%s\\%s", W.folder, W.similar[pick]);
        int n = cheats_import_file(path);
        cheats_rebuild();
        // The rows are filled after cheats_rebuild so that they show the entries as it leaves
        // them.
        fill_list(false);
        cheats_loaded_text(n, W.similar[pick], m);
        show_message(m);
    }
    // Going back to the prompt lets the same file be picked again, as choosing the current item
    // raises no CBN_SELCHANGE. CB_SETCURSEL sends no such notification itself, so this does not
    // re-enter the function.
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

void load_cheat(void)
{
    char m[CHEATS_MESSAGE];
    // Netplay is checked before the file dialog opens, so nobody picks a file only to have it
    // refused.
    if (cheats_netplay_refuses(m)) {
        show_message(m);
        return;
    }
    const char *folder = path_resolve("Cheats");
    // The folder is created first so that the dialog has somewhere to start.
    platform_make_folder(folder);
    char path[1024] = "";
    if (run_open_file_dialog(W.dialog, OPEN_FILE_CHEATS, "Load Cheat File (RetroArch .cht format)", CHT_FILTER, folder,
                             path, sizeof path) != 1)
        return;
    int n = cheats_read_retroarch(path);
    cheats_rebuild();
    fill_list(false);
    cheats_loaded_text(n, nullptr, m);
    show_message(m);
}

// Writes the list to a chosen file. It changes no cheat, so unlike loading it asks nothing of
// netplay and works while cheats are off.
void export_list(void)
{
    char m[CHEATS_MESSAGE];
    if (cheat_list.count == 0) {
        show_message(tr("Nothing to save: the list is empty."));
        return;
    }
    const char *folder = path_resolve("Cheats");
    platform_make_folder(folder);
    char proposed[1024], path[1024];
    // Suggests the game's name as the file name, or "Cheats.cht" when there is no name.
    std::snprintf(proposed, sizeof proposed, "%s\\%s.cht", folder, game_name()[0] ? game_name() : "Cheats");
    if (run_save_file_dialog(W.dialog, "Save Cheats As (RetroArch .cht format)", CHT_FILTER, "cht", proposed, path,
                             sizeof path) != 1)
        return;
    // Written whole under a temporary name and moved over: a failure leaves the old file.
    if (cheats_export_retroarch(path)) {
        int n = cheat_list.count;
        // The translated text is used as a format, so a translation of either form must keep
        // exactly one %d.
        std::snprintf(m, sizeof m, tr(n == 1 ? "Saved %d code." : "Saved %d codes."), n);
    } else {
        std::snprintf(m, sizeof m, "%s", tr("Couldn't write that file."));
    }
    show_message(m);
}

void edits_clear(void)
{
    SetDlgItemTextA(W.dialog, CW_CODE, "");
    SetDlgItemTextA(W.dialog, CW_NAME, "");
}

INT_PTR CALLBACK converter_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);

// Carries out one control's command. The buffer m starts empty, so when a cheats_ function leaves
// no message, show_message falls back to the hint. The notification code matters only for the
// combo.
void command(int id, int code)
{
    char m[CHEATS_MESSAGE] = "";
    char text[CHEAT_CODE_SIZE], name[CHEAT_DESCRIPTION_SIZE];
    switch (id) {
    case CW_ADD:
        text_of(CW_CODE, text, sizeof text);
        text_of(CW_NAME, name, sizeof name);
        // The fields are cleared only on success; a rejected code stays there to be corrected.
        if (cheats_add_code(text, name, m)) {
            fill_list(false);
            edits_clear();
            SetFocus(GetDlgItem(W.dialog, CW_CODE));
        }
        show_message(m);
        return;
    case CW_SAVE:
        text_of(CW_CODE, text, sizeof text);
        text_of(CW_NAME, name, sizeof name);
        if (cheats_save_code(selected_row(), text, name, m)) {
            fill_list(true);
            edits_clear();
        }
        show_message(m);
        return;
    case CW_REMOVE:
        // The selection is dropped, because the removed row's index would now point at the
        // following cheat.
        if (cheats_remove_code(selected_row(), m)) fill_list(false);
        show_message(m);
        return;
    case CW_REMOVE_ALL:
        if (cheat_list.count == 0) return;
        // A refusal comes before the question, so the user is not asked to confirm something that
        // cannot happen.
        if (cheats_netplay_refuses(m)) {
            show_message(m);
            return;
        }
        if (show_message_box(W.dialog, "Remove every code from this list?", "Cheats", MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
            return;
        if (cheats_remove_all(m)) fill_list(false);
        show_message(m);
        return;
    case CW_LOAD: load_cheat(); return;
    case CW_EXPORT: export_list(); return;
    case CW_CONVERT:
        // The large font template is numbered one above the normal one, 965 after 964.
        run_modal_dialog(CONVERTER_TEMPLATE + (app_settings.large_ui ? 1 : 0), W.dialog, converter_proc, 0);
        // The converter can add codes to the list, so the rows are rebuilt when it closes,
        // whatever was done there.
        fill_list(true);
        return;
    case CW_ENABLE:
        if (cheats_set_switched_on(IsDlgButtonChecked(W.dialog, CW_ENABLE) == BST_CHECKED, m)) {
            settings_save();
            fill_list(true);
        } else {
            // On refusal the box is set again from the setting, since the click may have left it
            // showing the other state.
            update_states();
        }
        show_message(m);
        return;
    case CW_SIMILAR:
        // The combo also reports opening, closing and focus changes, which must not load anything.
        if (code == CBN_SELCHANGE) similar_chosen();
        return;
    case IDOK:
    case IDCANCEL: EndDialog(W.dialog, IDOK); return;
    default: return;
    }
}

// Paints the tick box over an item that is already drawn. The state images are blank, so without
// this the check column would look empty.
void draw_check(NMLVCUSTOMDRAW *d)
{
    RECT cell{};
    // LVM_GETSUBITEMRECT takes its input in the rectangle itself: the column in top and the kind
    // of rectangle in left.
    cell.top = CHEATS_COLUMN_CHECK;
    cell.left = LVIR_BOUNDS;
    int row = (int)d->nmcd.dwItemSpec;
    if (!SendMessageA(W.list, LVM_GETSUBITEMRECT, (WPARAM)row, (LPARAM)&cell)) return;
    HDC dc = d->nmcd.hdc;
    // Samples the painted cell so that the glyph blends with the row's background, including a
    // selection highlight.
    COLORREF back = GetPixel(dc, cell.left + 2, cell.top + 2);
    if (back == CLR_INVALID) back = GetSysColor(COLOR_WINDOW);
    int size = 16;
    // Centres the glyph vertically: a row 20 high leaves 2 pixels above it.
    int y = cell.top + (cell.bottom - cell.top - size) / 2;
    theme_draw_check_glyph(dc, cell.left + 7, y, size, row_state_image(row) != 1, back);
}

// Each stage has to ask for the next: without CDRF_NOTIFYITEMDRAW there are no item stages, and
// without CDRF_NOTIFYPOSTPAINT draw_check is never reached.
LRESULT custom_draw(NMLVCUSTOMDRAW *d)
{
    switch (d->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: return CDRF_DODEFAULT;
    case CDDS_ITEMPOSTPAINT: draw_check(d); return CDRF_DODEFAULT;
    default: return CDRF_DODEFAULT;
    }
}

// Changes just the row's state image. The LVN_ITEMCHANGED that follows makes list_notify switch
// the cheat itself, so mouse and keyboard share one path.
void flip_row(int row)
{
    if (row < 0 || !cheats_on()) return;
    int image = row_state_image(row);
    LVITEMA it{};
    it.stateMask = LVIS_STATEIMAGEMASK;
    it.state = INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2);
    SendMessageA(W.list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&it);
}

// Answers the list's notifications; cheats_proc hands the result back to the control. It matters
// for LVN_ITEMCHANGING, where TRUE vetoes the change, and for custom drawing.
LRESULT list_notify(NMHDR *h)
{
    switch (h->code) {
    case LVN_ITEMCHANGING: {
        // Rebuilds are exempt from the veto, or fill_list could not restore a selection while
        // cheats are off.
        const NMLISTVIEW *v = (const NMLISTVIEW *)h;
        // While cheats are off nothing changes, the selection included.
        if (!W.refreshing && !cheats_on() && (v->uChanged & LVIF_STATE)) return TRUE;
        return FALSE;
    }
    case LVN_ITEMCHANGED: {
        const NMLISTVIEW *v = (const NMLISTVIEW *)h;
        if (W.refreshing || !(v->uChanged & LVIF_STATE)) return 0;
        // Ticking a row changes the state from 0x1000 to 0x2000, so was is 1 and now is 2. A new
        // row has no earlier image and a selection change leaves the image as it was, so neither
        // counts as a tick.
        int was = (int)((v->uOldState & LVIS_STATEIMAGEMASK) >> 12),
            now = (int)((v->uNewState & LVIS_STATEIMAGEMASK) >> 12);
        if (was && now && was != now) {
            char m[CHEATS_MESSAGE];
            cheats_switch_one(v->iItem, now == 2, m);
            // The row already shows the new tick, so rebuilding from cheat_list also puts it back
            // if the switch was refused.
            fill_list(true);
            if (m[0]) show_message(m);
        } else if ((v->uNewState & LVIS_SELECTED) && !(v->uOldState & LVIS_SELECTED) && v->iItem < cheat_list.count) {
            // Reached only when a row goes from unselected to selected, so a mere focus change
            // does not overwrite text being edited.
            const CheatEntry &e = cheat_list.entries[v->iItem];
            SetDlgItemTextA(W.dialog, CW_CODE, e.code);
            SetDlgItemTextA(W.dialog, CW_NAME, e.description);
            show_message(tr("Change the name or code, then press Save."));
        }
        // Runs on deselection too, which is how Save greys out when no row is left selected.
        EnableWindow(GetDlgItem(W.dialog, CW_SAVE), cheats_on() && selected_row() >= 0);
        return 0;
    }
    case NM_CLICK: {
        const NMITEMACTIVATE *a = (const NMITEMACTIVATE *)h;
        if (a->iItem >= 0 && a->iSubItem == CHEATS_COLUMN_CHECK) flip_row(a->iItem);
        return 0;
    }
    case LVN_KEYDOWN:
        if (((const NMLVKEYDOWN *)h)->wVKey == VK_SPACE) flip_row(selected_row());
        return 0;
    case LVN_COLUMNCLICK: {
        char m[CHEATS_MESSAGE];
        if (cheats_sort_click(((const NMLISTVIEW *)h)->iSubItem, m)) {
            // Sorting moves entries to other rows, so the selected index is not kept.
            fill_list(false);
            set_sort_arrows();
        }
        return 0;
    }
    case NM_CUSTOMDRAW: return custom_draw((NMLVCUSTOMDRAW *)h);
    default: return 0;
    }
}

// LVSCW_AUTOSIZE measures only the rows, so the header text plus 8 pixels serves as the minimum:
// rows 60 wide under a header text of 70 give 78. The status column then takes what is left.
void fit_columns(void)
{
    for (int c : {CHEATS_COLUMN_NUMBER, CHEATS_COLUMN_CODE, CHEATS_COLUMN_DESCRIPTION}) {
        SendMessageA(W.list, LVM_SETCOLUMNWIDTH, (WPARAM)c, LVSCW_AUTOSIZE);
        int content = (int)SendMessageA(W.list, LVM_GETCOLUMNWIDTH, (WPARAM)c, 0);
        int header = listview_header_text_width(W.list, c) + 8;
        SendMessageA(W.list, LVM_SETCOLUMNWIDTH, (WPARAM)c, content > header ? content : header);
    }
    fill_status_width();
}

// Watches the list's header, whose mouse messages go to the header window and not to the dialog. A
// click on the check column switches all cheats and is swallowed, so it does not sort. Double
// clicks count as well, so a quick second click is not lost.
LRESULT CALLBACK header_proc(HWND header, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR)
{
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
        HDHITTESTINFO hit{};
        // The casts keep the sign, as coordinates can be negative.
        hit.pt.x = (short)LOWORD(lparam);
        hit.pt.y = (short)HIWORD(lparam);
        SendMessageA(header, HDM_HITTEST, 0, (LPARAM)&hit);
        // HHT_ONHEADER leaves out the divider, so dragging the column's edge still works.
        if (hit.iItem == CHEATS_COLUMN_CHECK && (hit.flags & HHT_ONHEADER)) {
            char m[CHEATS_MESSAGE];
            if (cheats_switch_all(m)) fill_list(true);
            if (m[0]) show_message(m);
            return 0;
        }
    } else if (msg == WM_CONTEXTMENU || msg == WM_RBUTTONUP) {
        HMENU menu = CreatePopupMenu();
        append_menu_tr(menu, MF_STRING, COLUMN_FIT_COMMAND, "Size All Columns to Fit");
        POINT p;
        GetCursorPos(&p);
        if (show_popup_menu(menu, TPM_RETURNCMD, p.x, p.y) == COLUMN_FIT_COMMAND) fit_columns();
        DestroyMenu(menu);
        // Swallowing the button release stops the default handling from turning it into
        // WM_CONTEXTMENU, which would open the menu a second time.
        return 0;
    }
    return DefSubclassProc(header, msg, wparam, lparam);
}

// Draws a 16 by 16 tick box on a solid background and returns a bitmap the caller must delete. The
// background is painted in because the header image list is made without a mask.
HBITMAP glyph_bitmap(HDC screen, int ticked, COLORREF back)
{
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT r{0, 0, 16, 16};
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    theme_draw_check_glyph(dc, 0, 0, 16, ticked, back);
    // The bitmap has to leave the DC before the DC is deleted and before an image list can read
    // it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

void init_list(void)
{
    HWND l = W.list;
    SendMessageA(l, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Three empty state images: the row's state index carries the check, drawn over it.
    W.state_images = ImageList_Create(1, 16, ILC_COLOR32 | ILC_MASK, 3, 0);
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < 3; i++) {
        HBITMAP b = CreateCompatibleBitmap(screen, 1, 16);
        ImageList_AddMasked(W.state_images, b, RGB(0, 0, 0));
        DeleteObject(b);
    }
    SendMessageA(l, LVM_SETIMAGELIST, LVSIL_STATE, (LPARAM)W.state_images);
    // A title's place here is its column index, so the order must agree with the CHEATS_COLUMN_
    // constants used to fill the cells.
    const char *titles[5] = {"#", "", "Code", "Description", "Status"};
    const int widths[5] = {44, 30, 150, 190, 90};
    for (int i = 0; i < 5; i++) {
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = (char *)(titles[i][0] ? tr(titles[i]) : "");
        col.cx = theme_scale(widths[i]);
        SendMessageA(l, LVM_INSERTCOLUMNA, (WPARAM)i, (LPARAM)&col);
    }
    COLORREF back = theme_is_dark() ? (COLORREF)theme_tint_color(0x191919) : RGB(255, 255, 255);
    W.header_images = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
    // Image 0 is unticked and 1 ticked, the order that set_header_tick counts on.
    for (int t = 0; t < 2; t++) {
        HBITMAP b = glyph_bitmap(screen, t, back);
        ImageList_Add(W.header_images, b, nullptr);
        // ImageList_Add copies the picture, so the bitmap can go right away.
        DeleteObject(b);
    }
    ReleaseDC(nullptr, screen);
    HWND header = (HWND)SendMessageA(l, LVM_GETHEADER, 0, 0);
    SendMessageA(header, HDM_SETIMAGELIST, 0, (LPARAM)W.header_images);
    SetWindowSubclass(header, header_proc, HEADER_SUBCLASS, 0);
}

// The order matters: the columns must exist before rows are added, and list_similar_files sets
// W.similar_count, which update_states reads from within fill_list.
void init_dialog(HWND dialog)
{
    W.dialog = dialog;
    W.list = GetDlgItem(dialog, CW_LIST);
    W.refreshing = false;
    // The limits leave out the terminator, so texts of 127 and 23 characters need 128 and 24 bytes
    // when they are read back.
    SendDlgItemMessageA(dialog, CW_NAME, EM_LIMITTEXT, 127, 0);
    SendDlgItemMessageA(dialog, CW_CODE, EM_LIMITTEXT, 23, 0);
    init_list();
    list_similar_files();
    fill_list(false);
    set_sort_arrows();
    theme_apply_window(dialog);
    dialog_create_tooltips(dialog, cheats_tips, (int)(sizeof cheats_tips / sizeof cheats_tips[0]));
    show_hint();
    update_states();
}

// Runs on WM_DESTROY, which reaches the dialog while its child windows still exist, so the header
// can still be found and its subclass removed. The header does not own its image list, so that one
// is destroyed here.
void destroyed(void)
{
    KillTimer(W.dialog, MESSAGE_TIMER);
    HWND header = (HWND)SendMessageA(W.list, LVM_GETHEADER, 0, 0);
    RemoveWindowSubclass(header, header_proc, HEADER_SUBCLASS);
    if (W.header_images) ImageList_Destroy(W.header_images);
    W.header_images = nullptr;
    W.state_images = nullptr;  // the list destroys its own state images
    W.dialog = W.list = nullptr;
}

INT_PTR CALLBACK cheats_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: init_dialog(dialog); return TRUE;
    case WM_COMMAND: command(LOWORD(wparam), HIWORD(wparam)); return TRUE;
    case WM_NOTIFY: {
        NMHDR *h = (NMHDR *)lparam;
        if (h->idFrom != CW_LIST) return FALSE;
        // A dialog procedure's return value only says that the message was handled; the actual
        // answer must go through DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, list_notify(h));
        return TRUE;
    }
    case WM_TIMER:
        if (wparam == MESSAGE_TIMER) {
            // The timer would repeat, so it is stopped after its first tick.
            KillTimer(dialog, MESSAGE_TIMER);
            show_hint();
        }
        return TRUE;
    case WM_CLOSE: EndDialog(dialog, IDOK); return TRUE;
    case WM_DESTROY: destroyed(); return FALSE;
    }
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

// Converts the typed code and lists one row for each form. With no result the list stays empty,
// Add is disabled and the message alone explains why.
void converter_convert(HWND dialog)
{
    SetDlgItemTextA(dialog, CC_RESULT, "");
    char text[CHEAT_CODE_SIZE], m[CHEATS_MESSAGE];
    GetDlgItemTextA(dialog, CC_CODE, text, sizeof text);
    CheatConverterRow rows[CHEAT_CONVERTER_ROWS];
    int n = cheats_converter_convert(text, rows, m);
    HWND l = GetDlgItem(dialog, CC_LIST);
    SendMessageA(l, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < n; i++) {
        LVITEMA it{};
        it.mask = LVIF_TEXT;
        it.iItem = i;
        it.pszText = (char *)tr(rows[i].label);
        int row = (int)SendMessageA(l, LVM_INSERTITEMA, 0, (LPARAM)&it);
        LVITEMA cell{};
        cell.iSubItem = 1;
        cell.pszText = rows[i].text;
        SendMessageA(l, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&cell);
    }
    if (n > 0) {
        SendMessageA(l, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
        RECT r{};
        GetClientRect(l, &r);
        int first = (int)SendMessageA(l, LVM_GETCOLUMNWIDTH, 0, 0);
        // The second column fills the rest of the width: 300 minus a first column of 120 leaves
        // 180.
        SendMessageA(l, LVM_SETCOLUMNWIDTH, 1, r.right - first);
    }
    EnableWindow(GetDlgItem(dialog, CC_ADD), n > 0);
    SetDlgItemTextA(dialog, CC_RESULT, m);
}

INT_PTR CALLBACK converter_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        set_dlg_item_text_tr(dialog, CC_HELP,
                             "Type a code (Game Genie, Action Replay or raw, such as the ones Cheat Search makes) and "
                             "Convert shows it in the other forms.");
        SendDlgItemMessageA(dialog, CC_CODE, EM_LIMITTEXT, 23, 0);
        // Add stays disabled until a conversion has produced at least one row.
        EnableWindow(GetDlgItem(dialog, CC_ADD), FALSE);
        HWND l = GetDlgItem(dialog, CC_LIST);
        SendMessageA(l, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        RECT r{};
        GetClientRect(l, &r);
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = (char *)tr("Form");
        col.cx = theme_scale(120);
        SendMessageA(l, LVM_INSERTCOLUMNA, 0, (LPARAM)&col);
        col.pszText = (char *)tr("Code");
        // The right side still holds the first column's width, so this gives the second column the
        // remainder.
        col.cx = r.right - col.cx;
        SendMessageA(l, LVM_INSERTCOLUMNA, 1, (LPARAM)&col);
        add_column_fit_menu(l);
        theme_apply_window(dialog);
        (void)lparam;
        return TRUE;
    }
    case WM_COMMAND:
        // Enter converts instead of closing; only IDCANCEL ends this dialog.
        if (LOWORD(wparam) == CC_CONVERT || LOWORD(wparam) == IDOK) {
            converter_convert(dialog);
        } else if (LOWORD(wparam) == CC_ADD) {
            char text[CHEAT_CODE_SIZE], m[CHEATS_MESSAGE];
            // Takes the code from the edit field as it stands now, not from the converted rows.
            GetDlgItemTextA(dialog, CC_CODE, text, sizeof text);
            cheats_converter_add(text, m);
            SetDlgItemTextA(dialog, CC_RESULT, m);
        } else if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    }
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

}  // namespace

// The reload has to come first because init_dialog fills the rows from cheat_list. The dialog call
// returns only once the window has closed, so the save sees the final list.
void cheats_open_dialog(HWND owner)
{
    cheats_reload_current();
    run_tool_dialog(app_settings.large_ui ? CHEATS_TEMPLATE_LARGE : CHEATS_TEMPLATE, owner, cheats_proc);
    cheats_save_current();
    char summary[CHEATS_MESSAGE];
    cheats_summary_text(summary);
    // Passing the summary through "%s" keeps a percent sign in it from being read as a format.
    status_bar_message("%s", summary);
}
