/*
 * Computes where the Debugger window's parts lie, stacked from the button bar down, and maps View
 * menu items to panes. The layout keeps no state: the caller passes the split height in and gets
 * the limited one back.
 */
#include "debugger_layout.h"

#include "debugger_shared.h"

// Indexed by DebuggerPane, so the order must match its values 0 to 5.
const char *const debugger_tab_texts[DEBUGGER_TABS] = {"Memory", "VDP", "Sound", "CPU", "RAM Search", "RAM Watch"};

namespace {

int bar(void) { return debugger_scale(30); }
int gap(void) { return debugger_scale(6); }
int minimum(void) { return debugger_scale(180); }

}  // namespace

DebuggerLayout debugger_layout_compute(int client_w, int client_h, bool cpu_pane, int split_height,
                                       int tab_strip_height)
{
    DebuggerLayout l{};
    int lower = bar();
    if (cpu_pane) {
        int below_bar = client_h - bar();
        int split = split_height > 0 ? split_height : below_bar * 55 / 100;
        // At scale 1, a client height of 700 leaves 670 and a first split of 368. A height of 300
        // leaves 270: 148 is cut to 90, then raised to 180.
        if (below_bar - minimum() < split) split = below_bar - minimum();
        if (split < minimum()) split = minimum();  // wins in a small window
        l.split_height = split;
        l.cpu_pane = {0, bar(), client_w, split};
        l.splitter = {0, bar() + split, client_w, gap()};
        lower = bar() + split + gap();
    }
    l.tabs = {0, lower, client_w, tab_strip_height};
    int pane_top = lower + tab_strip_height;
    int pane_h = client_h - pane_top;
    l.pane = {0, pane_top, client_w, pane_h < 1 ? 1 : pane_h};
    return l;
}

// Never 0 or less, which would ask for the first split again.
int debugger_split_for_pointer(int y)
{
    int split = y - bar() - 3;
    return split < minimum() ? minimum() : split;
}

bool debugger_view_choice(int item, int *pane, int *page)
{
    *page = -1;
    switch (item) {
    case VIEW_MENU_MEMORY: *pane = PANE_MEMORY; return true;
    case VIEW_MENU_RAM_SEARCH: *pane = PANE_RAM_SEARCH; return true;
    case VIEW_MENU_RAM_WATCH: *pane = PANE_RAM_WATCH; return true;
    default: break;
    }
    if (item < VIEW_MENU_PAGES || item >= VIEW_MENU_PAGES + 300) return false;
    // Item 302 gives view 1, so PANE_SOUND, and page 2. The bound above keeps view at 0 to 2.
    int view = (item - VIEW_MENU_PAGES) / 100;
    *pane = PANE_VDP + view;
    *page = item - VIEW_MENU_PAGES - 100 * view;
    return true;
}
