// The state slots on Windows: the slot items of the state menus (their labels, and
// whether they can be chosen), the resume question, the timed backups, and the
// module's hook group for the shell.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "state_slots.h"
#include "battery_save.h"
#include "base/command_ids.h"
#include "base/whole_files.h"
#include "ui/program_windows_win32.h"
#include "ops/platform_ops.h"
#include "ops/state_slot_ops.h"
#include "base/paths.h"
#include "runloop.h"
#include "ui/dialogs_win32.h"
#include "ui/theme_menus_win32.h"
#include "ui/translation_win32.h"

// Item ids run upward from first_id, so slot 3 is first_id + 3. A null menu is ignored.
void state_slot_menu_update(void *menu_handle, int first_id)
{
    HMENU menu = (HMENU)menu_handle;
    if (!menu) return;
    for (int slot = 0; slot < 10; slot++) {
        UINT id = (UINT)(first_id + slot);
        const char *shortcut = state_slot_shortcut_text ? state_slot_shortcut_text(first_id, slot) : nullptr;
        char text[160];
        state_slot_label(slot, shortcut, text, sizeof text);

        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        // The type tells which way the label is stored, and the data is the old text pointer that
        // an owner-drawn item needs replaced.
        info.fMask = MIIM_FTYPE | MIIM_DATA;
        // A menu need not hold all ten items; an id it lacks is passed over.
        if (!GetMenuItemInfoA(menu, id, FALSE, &info)) continue;
        if (info.fType & MFT_OWNERDRAW) {
            // Owner-drawn items keep their text as item data.
            char *copy = (char *)std::malloc(std::strlen(text) + 1);
            // When memory runs out the item keeps its old label, and only the enabling below still
            // happens.
            if (copy) {
                std::strcpy(copy, text);
                char *old = (char *)info.dwItemData;
                MENUITEMINFOA set{};
                set.cbSize = sizeof set;
                set.fMask = MIIM_DATA;
                set.dwItemData = (ULONG_PTR)copy;
                // The item owns its text. Once the new pointer is accepted, the theme's entry is
                // moved from the old pointer to the new one, and only then is the old text freed.
                // If the call fails, the item still points at the old text, so the copy is freed
                // instead.
                if (SetMenuItemInfoA(menu, id, FALSE, &set)) {
                    theme_menu_item_rekey(old, copy);
                    std::free(old);
                } else std::free(copy);
            }
        } else {
            MENUITEMINFOA set{};
            set.cbSize = sizeof set;
            set.fMask = MIIM_STRING;
            set.dwTypeData = text;
            set_menu_item_info_tr(menu, id, FALSE, &set);
        }
        // Items of a group other than Load or Save stay enabled.
        bool enabled = true;
        if (first_id == CMD_LOAD_SLOT_0) {
            char path[1024];
            char ext[16];
            wsprintfA(ext, ".vn%d", slot);
            save_path("States", ext, 1, path, sizeof path);
            enabled = state_machine.game_running() && platform_file_exists(path);
        } else if (first_id == CMD_SAVE_SLOT_0) {
            enabled = state_machine.game_running() != 0;
        }
        EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    }
}

// The path is written to out even when the result is 0, so the result, not the text, tells whether
// a resume point exists.
static int resume_point_path(char *out, int size)
{
    state_slot_path(STATE_SLOT_RESUME, out, size);
    return out[0] && platform_ops.path_kind(out) == 1;
}

// The resume question: a task dialog with "Do not ask again", else a Yes/No box. A
// failed dialog counts as Start Fresh.
static int ask_resume(int *never)
{
    *never = 0;
    // The question can stay open for any length of time, so the deadline set before it is not
    // carried over.
    pacing_deadline = 0;
    static const TASKDIALOG_BUTTON buttons[] = {{IDYES, L"Resume"}, {IDNO, L"Start Fresh"}};
    TASKDIALOGCONFIG c = {};
    c.cbSize = sizeof c;
    c.hwndParent = main_window;
    c.pszWindowTitle = L"Vantrel";
    c.pszMainIcon = TD_INFORMATION_ICON;
    c.pszMainInstruction = L"Resume where you left off?";
    c.cButtons = 2;
    c.pButtons = buttons;
    c.nDefaultButton = IDYES;
    c.pszVerificationText = L"Do not ask again";
    int button = IDNO;
    BOOL ticked = FALSE;
    // A negative result means the task dialog could not be used, so the plain box asks instead; it
    // has no tick box, and never stays 0. Zero counts as Start Fresh and drops the tick. Only a
    // positive result makes button and ticked count.
    int ran = run_task_dialog(&c, &button, &ticked);
    if (ran < 0)
        return show_message_box(main_window, "Resume where you left off?", "Vantrel", MB_YESNO | MB_ICONINFORMATION) ==
               IDYES;
    if (!ran) return 0;
    *never = ticked != FALSE;
    return button == IDYES;
}

// Returns 1 when the backup is written, 0 when the file could not be written, and -1 when there
// was no memory or no state. The state is made before any file is touched, so a -1 leaves the
// existing backups as they were.
static int backup_write(void)
{
    uint8_t *buffer = new (std::nothrow) uint8_t[STATE_BUFFER_BYTES];
    if (!buffer) return -1;
    int size = state_to_buffer(buffer);
    if (size <= 0) {
        delete[] buffer;
        return -1;
    }
    char paths[3][1024];
    // Index 0 is .bk1, the newest backup, and index 2 is .bk3, the oldest.
    for (int i = 0; i < 3; i++) {
        char ext[8];
        std::snprintf(ext, sizeof ext, ".bk%d", i + 1);
        save_path("States", ext, 0, paths[i], sizeof paths[i]);
    }
    wchar_t wide[3][1100];
    for (int i = 0; i < 3; i++) path_to_wide(paths[i], wide[i], 1100);
    // The oldest pair moves first: .bk2 replaces .bk3, then .bk1 replaces .bk2. In the other order
    // .bk1 would overwrite .bk2 before it had been kept. The results are not checked, since a move
    // fails harmlessly while fewer than three backups exist.
    MoveFileExW(wide[1], wide[2], MOVEFILE_REPLACE_EXISTING);
    MoveFileExW(wide[0], wide[1], MOVEFILE_REPLACE_EXISTING);
    // Only the bytes the state really takes are written, not the whole buffer.
    int ok = file_write_atomic(paths[0], buffer, (size_t)size);
    delete[] buffer;
    return ok ? 1 : 0;
}

static void undo_forget(void)
{
    state_undo_save_forget();
    state_undo_load_forget();
}

// The file-local functions above can be reached from other files only through this table, so it
// has to be bound before the shell uses them.
void state_slot_ops_bind(void)
{
    StateSlotOps &o = state_slot_ops;
    o.resume_point_path = resume_point_path;
    o.save = state_slot_save;
    o.load = state_slot_load;
    o.remove = state_slot_delete;
    o.ask_resume = ask_resume;
    o.undo_forget = undo_forget;
    o.backup_write = backup_write;
    o.border_apply = sms_border_apply;
    o.save_name_choose = state_save_name_choose;
    o.save_name_forget = state_save_name_forget;
}
