// Menu tree operations on plain HMENU handles.
#include "menus_tree_win32.h"

#include <cstdio>
#include <cstring>

#include "commands.h"
#include "base/command_ids.h"
#include "ui/theme_menus_win32.h"
#include "ui/translation_win32.h"

// Finds, marks and fills menu items through their HMENU alone, keeping no state between calls.
// Lookups walk a tree depth first by command id, and the text functions build on them.
// menu_apply_state sets the leaves from a MenuContext, then runs the caller's callback, then greys
// submenu entries by their items, since that last step reads the states the first two leave. The
// fill functions empty a submenu and append its items anew, so positions and popup handles taken
// before a fill no longer hold.
void menu_clear(HMENU menu)
{
    if (!menu) return;
    // The items after a deleted one move up, so position 0 is the next one to go. A failed delete
    // leaves the count as it was, and without the break the loop would not end.
    while (GetMenuItemCount(menu) > 0)
        if (!theme_menu_delete_item(menu, 0)) break;
}

static int item_greyed(HMENU menu, int pos)
{
    UINT state = GetMenuState(menu, (UINT)pos, MF_BYPOSITION);
    // GetMenuState returns -1 for a position that does not exist. All its bits are set, so without
    // the first test it would read as greyed.
    return state != (UINT)-1 && (state & (MF_GRAYED | MF_DISABLED));
}

static int item_separator(HMENU menu, int pos)
{
    MENUITEMINFOA mi = {};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE;
    return GetMenuItemInfoA(menu, (UINT)pos, TRUE, &mi) && (mi.fType & MFT_SEPARATOR);
}

// Three greyed items and a separator give items 3 and greyed 3, so 1. A menu that is empty or
// holds just separators gives 0, and its entry stays enabled.
int menu_grey_empty_submenus(HMENU menu)
{
    int n = GetMenuItemCount(menu), items = 0, greyed = 0;
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            int all = menu_grey_empty_submenus(sub);
            // Must come before the count below, which reads the state this entry has just been
            // given. That is how a grey submenu two levels down reaches the top.
            EnableMenuItem(menu, (UINT)i, MF_BYPOSITION | (all ? MF_GRAYED : MF_ENABLED));
        }
        if (item_separator(menu, i)) continue;
        items++;
        greyed += item_greyed(menu, i) != 0;
    }
    return items > 0 && greyed == items;
}

HMENU menu_find_submenu_by_first_id(HMENU menu, int first_id)
{
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(menu, i);
        // An entry that opens a submenu has the id -1, so a submenu that starts with such an entry
        // does not match a command id.
        if (sub && GetMenuItemCount(sub) > 0 && (int)GetMenuItemID(sub, 0) == first_id) return sub;
    }
    return nullptr;
}

// When an id occurs twice, the first in depth-first order wins. position may be null and is
// written only on a hit.
HMENU menu_holder_of(HMENU root, int id, int *position)
{
    int n = GetMenuItemCount(root);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(root, i);
        if (sub) {
            HMENU found = menu_holder_of(sub, id, position);
            if (found) return found;
        } else if ((int)GetMenuItemID(root, i) == id) {
            if (position) *position = i;
            return root;
        }
    }
    return nullptr;
}

static void plain_text_at(HMENU menu, int pos, char *out, int size)
{
    char raw[512] = "";
    GetMenuStringA(menu, (UINT)pos, raw, sizeof raw, MF_BYPOSITION);
    menu_text_plain(raw, out, size);
}

int menu_item_plain_text_in(HMENU root, int id, char *out, int size)
{
    int pos = 0;
    HMENU holder = menu_holder_of(root, id, &pos);
    // Cleared before the test for a holder, so that an absent item leaves an empty string.
    if (size > 0) out[0] = 0;
    if (!holder) return 0;
    plain_text_at(holder, pos, out, size);
    return 1;
}

// The entry of root (at any depth) whose submenu is target.
static int entry_of_submenu(HMENU root, HMENU target, HMENU *menu, int *pos)
{
    int n = GetMenuItemCount(root);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(root, i);
        if (!sub) continue;
        if (sub == target) {
            *menu = root;
            *pos = i;
            return 1;
        }
        if (entry_of_submenu(sub, target, menu, pos)) return 1;
    }
    return 0;
}

int menu_parent_text_in(HMENU root, int id, char *out, int size)
{
    if (size > 0) out[0] = 0;
    HMENU holder = menu_holder_of(root, id, nullptr);
    HMENU parent = nullptr;
    int pos = 0;
    // An item that lies directly in root has root as its holder. No entry opens root, so the
    // answer is 0 and an empty text.
    if (!holder || !entry_of_submenu(root, holder, &parent, &pos)) return 0;
    plain_text_at(parent, pos, out, size);
    return 1;
}

// Changes an item only where its state differs, so that open menus do not flicker.
static void apply_item(HMENU menu, int pos, int id, const MenuContext *c)
{
    MENUITEMINFOA mi = {};
    mi.cbSize = sizeof mi;
    // Type and state are read first and written back with single bits changed, so other type bits
    // such as MFT_OWNERDRAW survive. The text is not in the mask and stays as it is.
    mi.fMask = MIIM_FTYPE | MIIM_STATE;
    if (!GetMenuItemInfoA(menu, (UINT)pos, TRUE, &mi)) return;
    UINT type = mi.fType, state = mi.fState;
    // Three answers: above 0 greys the item, 0 enables it, and a negative one leaves its state
    // alone. The mark below follows the same rule, with negative for an item that carries no
    // governed mark.
    int grey = menu_item_greyed(id, c);
    if (grey > 0) state |= MFS_GRAYED;
    else if (grey == 0) state &= ~(UINT)MFS_GRAYED;
    int mark = menu_item_checked(id, c);
    if (mark >= 0) {
        if (menu_item_is_radio(id)) type |= MFT_RADIOCHECK;
        else type &= ~(UINT)MFT_RADIOCHECK;
        if (mark) state |= MFS_CHECKED;
        else state &= ~(UINT)MFS_CHECKED;
    }
    if (type == mi.fType && state == mi.fState) return;
    mi.fType = type;
    mi.fState = state;
    SetMenuItemInfoA(menu, (UINT)pos, TRUE, &mi);
}

static void apply_tree(HMENU menu, const MenuContext *c)
{
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            apply_tree(sub, c);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        // Separators appended with id 0 and entries without a command id (-1) are passed over.
        if (id != (UINT)-1 && id != 0) apply_item(menu, i, (int)id, c);
    }
}

void menu_apply_state(HMENU root, const MenuContext *c, void (*generated)(HMENU root))
{
    if (!root) return;
    apply_tree(root, c);
    if (generated) generated(root);
    int n = GetMenuItemCount(root);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(root, i);
        // The result is dropped on purpose of the walk: root's own entries keep their state, even
        // when all the items below one are grey.
        if (sub) menu_grey_empty_submenus(sub);
    }
}

void menu_fill_recent(HMENU submenu, const int *ids, const char *const *texts, int count)
{
    if (!submenu) return;
    menu_clear(submenu);
    for (int i = 0; i < count; i++) append_menu_tr(submenu, MF_STRING, (UINT_PTR)ids[i], texts[i]);
    if (count > 0) {
        AppendMenuA(submenu, MF_SEPARATOR, 0, nullptr);
        append_menu_tr(submenu, MF_STRING, CMD_CLEAR_RECENT, "&Clear Recent Files");
    } else {
        append_menu_tr(submenu, MF_STRING | MF_GRAYED, CMD_RECENT_FIRST, "(Nothing Yet)");
    }
}

static void radio_check(HMENU menu, int pos, int on)
{
    MENUITEMINFOA mi = {};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE;
    if (!GetMenuItemInfoA(menu, (UINT)pos, TRUE, &mi)) return;
    // Set on unchecked items too; the type just decides that a later mark is drawn as a bullet.
    mi.fType |= MFT_RADIOCHECK;
    if (on) mi.fState |= MFS_CHECKED;
    else mi.fState &= ~(UINT)MFS_CHECKED;
    SetMenuItemInfoA(menu, (UINT)pos, TRUE, &mi);
}

void menu_check_render_filter(HMENU menu, int current, int count)
{
    if (!menu) return;
    // With count 5, current 4 marks the last filter, while 5 or -1 puts the bullet on None.
    int in_range = current >= 0 && current < count;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            // The filters may be spread over group popups, so the same test runs in every one of
            // them and clears the old mark wherever it was.
            menu_check_render_filter(sub, current, count);
            continue;
        }
        int id = (int)GetMenuItemID(menu, i);
        if (id == CMD_RENDER_FILTER_NONE) radio_check(menu, i, !in_range);
        else if (id >= CMD_RENDER_FILTER_FIRST && id < CMD_RENDER_FILTER_FIRST + RENDER_FILTER_IDS)
            radio_check(menu, i, in_range && id == CMD_RENDER_FILTER_FIRST + current);
    }
}

void menu_fill_render_filters(HMENU submenu, int count, const char *const *names, const char *const *groups,
                              int current)
{
    if (!submenu) return;
    menu_clear(submenu);
    // None has to stay the first item: the submenu is found again by the id of its first item.
    append_menu_tr(submenu, MF_STRING, CMD_RENDER_FILTER_NONE, "None");
    // The arrays below have RENDER_FILTER_IDS elements, so the count is cut before they are
    // filled.
    if (count > RENDER_FILTER_IDS) count = RENDER_FILTER_IDS;
    if (count > 0) {
        AppendMenuA(submenu, MF_SEPARATOR, 0, nullptr);
        int order[RENDER_FILTER_IDS], group_of[RENDER_FILTER_IDS], ng = 0;
        const char *group_names[RENDER_FILTER_GROUPS];
        int n = menu_render_filter_layout(count, names, groups, order, group_of, group_names, &ng);
        HMENU popups[RENDER_FILTER_GROUPS] = {};
        for (int g = 0; g < ng; g++) {
            popups[g] = CreatePopupMenu();
            for (int i = 0; i < count; i++)
                if (group_of[i] == g)
                    append_menu_tr(popups[g], MF_STRING, (UINT_PTR)(CMD_RENDER_FILTER_FIRST + i),
                                   names[i] ? names[i] : "");
        }
        for (int e = 0; e < n; e++) {
            if (order[e] >= 0) {
                const char *name = names[order[e]] ? names[order[e]] : "";
                append_menu_tr(submenu, MF_STRING, (UINT_PTR)(CMD_RENDER_FILTER_FIRST + order[e]), name);
            } else {
                // Negative entries stand for groups: -1 is group 0, -2 is group 1. Filters keep
                // the id of their own index wherever the layout puts them.
                int g = -1 - order[e];
                append_menu_tr(submenu, MF_POPUP, (UINT_PTR)popups[g], group_names[g]);
            }
        }
    }
    menu_check_render_filter(submenu, current, count);
}
