/*
 * Fills a dialog with ten slot buttons and captions, and turns clicks and the slot menu into calls
 * on manage_states_host. open_manage_states starts the dialog, WM_INITDIALOG draws the slots
 * through manage_states_show_slot, and a save or delete calls that again for the slot it changed.
 * Whether a slot is full is read from the disk anew for each click or menu, while
 * manage_states.cpp decides what follows from it. The thumbnails on the buttons stay in
 * slot_bitmaps until WM_DESTROY frees them.
 */
#include "manage_states_win32.h"

#include <cstdio>

#include "dialogs_win32.h"
#include "theme.h"
#include "theme_win32.h"
#include "translation_win32.h"

ManageStatesHost manage_states_host;

namespace {

// Owns the bitmap each button shows, null for a slot without one; the array is shared, so it
// serves one open dialog at a time.
HBITMAP slot_bitmaps[MANAGE_STATES_SLOTS];

int path_of(int slot, char *out, int size)
{
    // Cleared first, so a missing callback, or one that writes nothing, reads as no path.
    out[0] = 0;
    if (manage_states_host.slot_path) manage_states_host.slot_path(slot, out, size);
    return out[0] != 0;
}

int file_exists(const char *path)
{
    WCHAR wide[MAX_PATH * 2];
    // Paths are UTF-8, hence the wide call; one that does not convert or fit counts as absent, and
    // so does a directory.
    if (!path[0] || !MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, MAX_PATH * 2)) return 0;
    DWORD a = GetFileAttributesW(wide);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

int slot_full(int slot)
{
    char path[MAX_PATH * 2];
    return path_of(slot, path, sizeof path) && file_exists(path);
}

// The thumbnail drawn at the button's size, or the picture itself when the button is small.
HBITMAP fitted_thumbnail(HWND button, HBITMAP full)
{
    RECT r;
    GetClientRect(button, &r);
    int w, h;
    // Takes over full: the caller must keep only the returned handle, which is either full itself
    // or a new bitmap after full was deleted.
    if (!manage_states_thumb_size(r.right - r.left, r.bottom - r.top, &w, &h)) return full;
    BITMAP info;
    if (!GetObjectA(full, sizeof info, &info)) return full;
    HDC screen = GetDC(button);
    HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    // Made from the button's DC, because a fresh memory DC holds a monochrome bitmap and would
    // give a monochrome result.
    HBITMAP fitted = CreateCompatibleBitmap(screen, w, h);
    if (from && to && fitted) {
        HGDIOBJ old_from = SelectObject(from, full), old_to = SelectObject(to, fitted);
        SetStretchBltMode(to, HALFTONE);
        // Windows asks for the brush origin to be set again after choosing HALFTONE, or the brush
        // can be misaligned.
        SetBrushOrgEx(to, 0, 0, nullptr);
        StretchBlt(to, 0, 0, w, h, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        // A bitmap still selected into a DC cannot be deleted, so both go back out before the DCs
        // and full are released.
        SelectObject(from, old_from);
        SelectObject(to, old_to);
    }
    if (from) DeleteDC(from);
    if (to) DeleteDC(to);
    ReleaseDC(button, screen);
    if (!fitted) return full;
    DeleteObject(full);
    return fitted;
}

void delete_bitmaps(void)
{
    for (HBITMAP &b : slot_bitmaps) {
        if (b) DeleteObject(b);
        // Nulled so that the next opening does not delete a stale handle.
        b = nullptr;
    }
}

void export_slot(HWND dialog, int slot)
{
    char from[MAX_PATH * 2], name[MAX_PATH], to[MAX_PATH * 2] = "";
    if (!path_of(slot, from, sizeof from)) return;
    manage_states_export_name(manage_states_host.game_name ? manage_states_host.game_name() : "", slot, name,
                              sizeof name);
    if (!run_save_file_dialog(dialog, "Save This Slot As", "Vantrel State\0*.vnstate\0All Files\0*.*\0", "vnstate",
                              name, to, sizeof to))
        return;
    WCHAR wide_from[MAX_PATH * 2], wide_to[MAX_PATH * 2];
    // The copy runs only if both paths convert; FALSE lets it replace an existing file.
    int ok = MultiByteToWideChar(CP_UTF8, 0, from, -1, wide_from, MAX_PATH * 2) &&
             MultiByteToWideChar(CP_UTF8, 0, to, -1, wide_to, MAX_PATH * 2) && CopyFileW(wide_from, wide_to, FALSE);
    if (manage_states_host.notify_slot)
        manage_states_host.notify_slot(ok ? "Slot %d saved to the file" : "Could not write the state file", slot);
}

void slot_menu(HWND dialog, HWND button, int slot, LPARAM lparam)
{
    // The casts keep the sign, since a monitor left of or above the primary one has negative
    // screen coordinates.
    POINT p = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
    // The keyboard sends -1 instead of a position, so the menu opens at the middle of the button.
    if (lparam == -1) {
        RECT r;
        GetWindowRect(button, &r);
        p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    int full = slot_full(slot);
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    const struct {
        int id;
        const char *text;
    } items[] = {{MANAGE_STATES_MENU_SAVE, "Save to This Slot"},
                 {MANAGE_STATES_MENU_EXPORT, "Save This Slot As..."},
                 {MANAGE_STATES_MENU_DELETE, "Delete"}};
    for (const auto &item : items)
        append_menu_tr(menu, MF_STRING | (manage_states_menu_enabled(item.id, full) ? 0 : MF_GRAYED), item.id,
                       item.text);
    // Taking the foreground before the menu and posting an empty message after it is the usual
    // Windows pattern for making a popup close when the user clicks elsewhere.
    SetForegroundWindow(dialog);
    int chosen = show_popup_menu(menu, TPM_RIGHTBUTTON, p.x, p.y);
    PostMessageA(dialog, WM_NULL, 0, 0);
    DestroyMenu(menu);
    // Checked against the same full value that grayed the items; a result matching no item ends
    // here as well.
    if (!manage_states_menu_enabled(chosen, full)) return;
    if (chosen == MANAGE_STATES_MENU_SAVE) {
        if (manage_states_host.slot_save) manage_states_host.slot_save(slot);
        manage_states_show_slot(dialog, slot);
    } else if (chosen == MANAGE_STATES_MENU_EXPORT) {
        export_slot(dialog, slot);
    } else if (chosen == MANAGE_STATES_MENU_DELETE) {
        if (manage_states_host.slot_delete) manage_states_host.slot_delete(slot);
        manage_states_show_slot(dialog, slot);
    }
}

}  // namespace

void manage_states_show_slot(HWND dialog, int slot)
{
    if (slot < 0 || slot >= MANAGE_STATES_SLOTS) return;
    HWND button = GetDlgItem(dialog, MANAGE_STATES_BUTTON + slot);
    char path[MAX_PATH * 2];
    int exists = path_of(slot, path, sizeof path) && file_exists(path);
    // The button must let go of the old bitmap before it is deleted; the new one is attached
    // below, once it is ready.
    SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, 0);
    if (slot_bitmaps[slot]) DeleteObject(slot_bitmaps[slot]);
    slot_bitmaps[slot] = nullptr;
    char time_text[64] = "";
    if (exists) {
        char thumb[MAX_PATH * 2] = "";
        if (manage_states_host.thumb_path) manage_states_host.thumb_path(slot, thumb, sizeof thumb);
        HBITMAP full =
            thumb[0] && manage_states_host.thumbnail_load ? manage_states_host.thumbnail_load(thumb) : nullptr;
        // fitted_thumbnail consumes full, so the slot holds just one handle to free.
        if (full) slot_bitmaps[slot] = fitted_thumbnail(button, full);
        // An empty time text makes the caption fall back to the slot number alone.
        if (!manage_states_host.time_text || !manage_states_host.time_text(path, time_text, sizeof time_text))
            time_text[0] = 0;
    }
    char caption[96];
    manage_states_caption(slot, exists, time_text, caption, sizeof caption);
    // For an empty slot or a failed load this passes null, leaving the button without a picture.
    SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)slot_bitmaps[slot]);
    set_window_text_tr(GetDlgItem(dialog, MANAGE_STATES_CAPTION + slot), caption);
}

INT_PTR CALLBACK manage_states_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        theme_apply_window(dialog);
        for (int slot = 0; slot < MANAGE_STATES_SLOTS; slot++) manage_states_show_slot(dialog, slot);
        // One entry for each slot button and one for the close button, 11 in all.
        DialogTooltip tips[MANAGE_STATES_SLOTS + 1];
        for (int slot = 0; slot < MANAGE_STATES_SLOTS; slot++)
            tips[slot] = {MANAGE_STATES_BUTTON + slot, nullptr,
                          "Left-click loads this slot (double-click an empty one to save to it); right-click saves "
                          "to it, saves it to a file, or deletes it."};
        tips[MANAGE_STATES_SLOTS] = {IDCANCEL, nullptr, "Close this window."};
        dialog_create_tooltips(dialog, tips, MANAGE_STATES_SLOTS + 1);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wparam);
        // Button ids run from 1100 to 1109, so id 1103 is slot 3. Captions start at 1110, so more
        // than ten slots would make the two ranges collide.
        if (id >= MANAGE_STATES_BUTTON && id < MANAGE_STATES_BUTTON + MANAGE_STATES_SLOTS) {
            int slot = id - MANAGE_STATES_BUTTON;
            switch (manage_states_on_button(HIWORD(wparam), slot_full(slot))) {
            case MANAGE_STATES_LOAD_AND_CLOSE:
                if (manage_states_host.slot_load) manage_states_host.slot_load(slot);
                EndDialog(dialog, IDOK);
                break;
            case MANAGE_STATES_SAVE:
                if (manage_states_host.slot_save) manage_states_host.slot_save(slot);
                // Redrawn from the disk whatever slot_save returned, so the button shows what is
                // really there.
                manage_states_show_slot(dialog, slot);
                break;
            case MANAGE_STATES_NOTHING: break;
            }
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CONTEXTMENU: {
        // wparam is the window that was right-clicked; anything but a slot button is left to
        // default handling.
        int id = GetDlgCtrlID((HWND)wparam);
        if (id < MANAGE_STATES_BUTTON || id >= MANAGE_STATES_BUTTON + MANAGE_STATES_SLOTS) return FALSE;
        slot_menu(dialog, (HWND)wparam, id - MANAGE_STATES_BUTTON, lparam);
        return TRUE;
    }
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
    case WM_DESTROY: delete_bitmaps(); return FALSE;
    }
    // For the color messages a dialog procedure returns the brush itself, so the theme's result is
    // passed straight back.
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

INT_PTR open_manage_states(HWND parent)
{
    // The slots belong to the running game, so without one the dialog does not open and the result
    // is 0.
    if (!manage_states_host.game_running || !manage_states_host.game_running()) return 0;
    int large = theme_settings.large_ui && *theme_settings.large_ui;
    return run_tool_dialog(large ? MANAGE_STATES_TEMPLATE_LARGE : MANAGE_STATES_TEMPLATE, parent,
                           manage_states_dialog_proc);
}
