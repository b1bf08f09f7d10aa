// The main menu's marks, grey states and generated items, decided without Windows:
// menus_win32.cpp walks the menu and applies what these functions say.
#pragma once
#include <cstdint>

// The running state the marks depend on besides app_settings and core_config.
struct MenuContext {
    int game;             // G: a game runs
    int netplay;          // N: netplay runs
    int netplay_session;  // S: a netplay session exists
    int recording;        // R: 0 none, 1 audio, 2 video, 3 animated GIF
    int vgm;              // V: a VGM log runs
    int paused;
    int browser_selection;  // a game is selected in the browser
    int megacd_game;        // a Mega CD game runs in the main core
    int lib32x_game;        // a 32X game runs
    int can_undo_save, can_undo_load;
    int backup_exists[3];
    int vrr_active;            // renderer_vrr_active
    int vrr_requested;         // video_vrr_requested
    int shader_params;         // parameters of the loaded shader
    int shader_chain;          // a shader chain exists
    int forced_rate;           // output rate the game forces, 0 none
    int fast_forward, rewind;  // latched
    int speed_percent;
    int search_bar;            // the search bar shows
    int column_hidden[7];      // browser columns
    int favorites_only;        // in force
    int hide_all_bars;         // in force
    int theme_mode, ui_style;  // the user's own look
    int sound_preset;          // remembered Console Model choice, -1 none
};

// The context of the running program as menu_refresh_state reads it.
void menu_context_fill(MenuContext *c);
// Grey state of an item: 1 greyed, 0 enabled, -1 not one of the governed items.
int menu_item_greyed(int id, const MenuContext *c);
// Mark of an item: 1 checked, 0 unchecked, -1 no mark is kept for it.
int menu_item_checked(int id, const MenuContext *c);
// Whether the item's mark is a radio mark (one choice of a group).
int menu_item_is_radio(int id);
// Console Model presets 0-2 against the sound settings.
int sound_model_preset_matches(int preset);

// Recent Files: item k (0-9 of [recent] file0-9) shown at position n (1-10).
// name is the file name as shown (already cleaned); console may be null or empty.
void menu_recent_item_text(int n, const char *name, const char *console, char *out, int size);
// The part after the last '\' or '/', with every '&' doubled (at most 510 bytes).
void menu_recent_display_name(const char *path, char *out, int size);
// A console name cut before " / " and to 47 bytes.
void menu_console_short_name(const char *name, char *out, int size);

// Render Filter: the order of the top-level entries. Fills order with entries
// (>= 0: filter index; < 0: group -1 - g) and group_of[i] (-1 when top level),
// group_names with each group's name; returns the entry count.
constexpr int RENDER_FILTER_IDS = 96;
constexpr int RENDER_FILTER_GROUPS = 24;
int menu_render_filter_layout(int count, const char *const *names, const char *const *groups, int *order, int *group_of,
                              const char **group_names, int *group_count);

// The window title text (UTF-8 for the header names after conversion by the caller).
// Picks the header name: overseas, else domestic (first byte not 0 nor a space),
// at most 63 bytes, trailing spaces removed; returns 0 when neither qualifies.
int header_title_name(const char *overseas, const char *domestic, char *out, int size);

// Following Windows' high contrast: while it is on and [general]
// follow_high_contrast is set, the look is forced to Light, Classic and the
// default accent and the user's own choices are kept aside.
struct HighContrastState {
    int forcing;
    int theme_mode, ui_style, accent;  // the user's, kept while forcing
};
extern HighContrastState high_contrast_state;
// One look at the system state; returns 1 when the look changed.
int high_contrast_apply(int system_on);
// The user's own look (the kept values while forcing): what the settings file stores.
int high_contrast_user_theme_mode(void);
int high_contrast_user_ui_style(void);
int high_contrast_user_accent(void);

// Client size for a picture at a scale, steps 2-3 of the main window sizing.
struct WindowSizeInput {
    int picture_w, picture_h;  // client size of the picture at the scale
    int toolbar_shown;
    int large_ui;
    int dpi;
    int game;
    int toolbar_total_width;                 // Large interface: the toolbar's full width
    int work_w, work_h;                      // monitor work area
    int (*toolbar_height_for_width)(int w);  // 0 when the toolbar is hidden
};
void window_size_for_picture(const WindowSizeInput *in, int *w, int *h);
// One correction step: the outer size that gives client (want_w, want_h) from the
// current outer and client sizes. Returns 0 when the client already fits.
int window_size_correct(int outer_w, int outer_h, int client_w, int client_h, int want_w, int want_h, int *new_w,
                        int *new_h);
// The menu bar's width: 40 + per item (text width + 44, less 4 when not owner-drawn).
int menu_bar_width_of(const int *text_widths, int count, int owner_drawn);

// The main menu and window (menus_win32.cpp). Every mark and grey state is set by
// menu_refresh_state alone, after every command and change of game, pause or
// recording state.
void menu_refresh_state(void);
void menu_build_recent_files(void);
// Rebuilds the Render Filter submenu; inside a menu loop, where the submenu may be the one
// the user is in, only its marks are set again.
void menu_build_render_filters(void);
// Whether Windows runs a menu loop on this thread: open menus must not be rebuilt then.
int menu_loop_open(void);
void menu_build_languages(void);  // the Language submenu again, its mark on the setting
// Texts of item id of the main menu and of the submenu that holds it (plain).
void menu_item_plain_text(int id, char *out, int size);
void menu_parent_text(int id, char *out, int size);
void main_window_update_title(void);
// Sizes the window for the picture at scale (below 1: [video] scale).
void main_window_size_for_scale(int scale = 0);
void main_window_restore_size(void);
void main_window_remember_placement(void);
void main_window_apply_topmost(void);
// Queries of the Settings window: 420 and 422 while the game forces its rate; an
// id a running 32X game does not offer; a mute item that does not apply to the
// running game (2509 outside 32X games, 2516 outside main-core Mega CD games).
int menu_rate_item_locked(int id);
int menu_item_unavailable_32x(int id);
int menu_mute_item_unavailable(int id);
// Hide All Bars: wanted while hide_all_bars_active and a game runs, never applied
// in fullscreen.
extern int hide_all_bars_active;
int bars_hidden_while_playing(void);
void main_window_apply_hide_all_bars(void);
// The menu bar over a fullscreen picture, shown or taken away.
void fullscreen_menu_show(int show);
// The first line below the menu bar for a window rectangle (a RECT).
int menu_bar_bottom(const void *rect);
// Reads Windows' high contrast and re-themes the program when the look changes.
void high_contrast_follow(void);
// The menu bar's width for menu (null: the main menu).
int menu_bar_width(void *menu = nullptr);
// Loads the menu resource anew and rebuilds what is generated (not with the Large
// interface); inside a menu loop set menu_reload_pending instead.
void menu_reload(void);
extern int menu_reload_pending;
// State-slot submenus: the kind is the first id (120, 2540, 2550), 0 for others.
int menu_slot_submenu_kind(void *menu);
void *menu_find_slot_submenu(void *menu, int first_id);
// New accelerators after the hotkeys changed.
void main_window_rebuild_accelerators(void);
// The user's dragged outer size (width 0 = none).
extern int window_user_w, window_user_h;
