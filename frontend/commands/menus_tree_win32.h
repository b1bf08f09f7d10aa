// Operations on a menu tree that need nothing but the menu: finding items and
// submenus, their plain texts, applying marks and grey states, and filling the
// generated submenus.
#pragma once
#include <windows.h>

#include "menus.h"

// Empties a menu, its submenus first; the text copies of owner-drawn items go with them.
void menu_clear(HMENU menu);
// Greys each submenu entry of menu whose items (separators aside) are all greyed,
// deepest first. Returns 1 when every item of menu itself is greyed.
int menu_grey_empty_submenus(HMENU menu);
// The submenu of menu (direct entries only) whose first item has first_id.
HMENU menu_find_submenu_by_first_id(HMENU menu, int first_id);
// The menu that holds item id somewhere under root, with its position; null when absent.
HMENU menu_holder_of(HMENU root, int id, int *position);
// The plain text (no '&', no shortcut) of item id, and of the submenu entry that
// holds it; empty when absent. Return 1 when found.
int menu_item_plain_text_in(HMENU root, int id, char *out, int size);
int menu_parent_text_in(HMENU root, int id, char *out, int size);
// Sets every governed mark and grey state under root from c. generated, when given, sets
// the items made at run time (the slot items) before the submenus are greyed by their
// items, so that a submenu follows them in the same pass.
void menu_apply_state(HMENU root, const MenuContext *c, void (*generated)(HMENU root) = nullptr);
// Fills the Recent Files submenu: count items of ids[i] and texts[i], then a
// separator and Clear Recent Files; a greyed "(Nothing Yet)" when count is 0.
void menu_fill_recent(HMENU submenu, const int *ids, const char *const *texts, int count);
// Fills the Render Filter submenu with None, a separator and the filters.
void menu_fill_render_filters(HMENU submenu, int count, const char *const *names, const char *const *groups,
                              int current);
// Radio-checks 363 when current is outside 0 .. count - 1, else 3800 + current.
void menu_check_render_filter(HMENU menu, int current, int count);
