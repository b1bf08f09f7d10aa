// Stand-in until the chip views (VDP, Sound and CPU viewers) are built: their panes of
// the Debugger window stay empty.
#pragma once

// The creators make no window; the views have no pages and no window.
void chip_view_open(int view);
void *chip_view_window(int view);
int chip_view_page_count(int view);
const char *chip_view_page_name(int view, int page);
int chip_view_current_page(int view);
void chip_view_select_page(int view, int page);
