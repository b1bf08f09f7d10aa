// Where the Debugger window's parts go: the button bar with the View button, the CPU
// Debugger pane on top with the splitter under it, the tab strip and the active pane.
// Lengths are pixels; the fixed ones are scaled with debugger_scale.
#pragma once

enum DebuggerPane : int {
    PANE_MEMORY = 0,
    PANE_VDP = 1,
    PANE_SOUND = 2,
    PANE_CPU_VIEW = 3,
    PANE_RAM_SEARCH = 4,
    PANE_RAM_WATCH = 5,
    PANE_CPU_DEBUGGER = 6,
    DEBUGGER_TABS = 6,
    DEBUGGER_PANES = 7,
};
extern const char *const debugger_tab_texts[DEBUGGER_TABS];

struct DebuggerRect {
    int x, y, w, h;
};

struct DebuggerLayout {
    int split_height;       // the CPU pane's height as kept, 0 without one
    DebuggerRect cpu_pane;  // empty without one
    DebuggerRect splitter;  // the band that drags the split
    DebuggerRect tabs;
    DebuggerRect pane;  // the active lower pane
};

// split_height 0 or less asks for the first split: 55 percent of the height under the bar.
DebuggerLayout debugger_layout_compute(int client_w, int client_h, bool cpu_pane, int split_height,
                                       int tab_strip_height);
// The split height a drag to pointer y asks for, at least the 180 units the pane keeps
// (the layout applies the other limits).
int debugger_split_for_pointer(int y);

// The View menu's items: Memory 101, RAM Search 102, RAM Watch 103, and the pages of the
// VDP, Sound and CPU views from 200, 300 and 400 on.
enum : int { VIEW_MENU_MEMORY = 101, VIEW_MENU_RAM_SEARCH = 102, VIEW_MENU_RAM_WATCH = 103, VIEW_MENU_PAGES = 200 };
inline int debugger_view_page_item(int view, int page) { return VIEW_MENU_PAGES + 100 * view + page; }
// The pane a chosen item shows and the chip-view page to select there (-1 none); false for
// an item of no pane.
bool debugger_view_choice(int item, int *pane, int *page);
