// The game session, run loop, commands and menus of the shell that later work
// fills in (stand-in: no game ever runs).
#pragma once
#include <cstdint>

// Opening and closing games, the run loop and the frame runner are built.
#include "../game_session.h"
#include "../runloop.h"
#include "../frame_runner.h"

// Still stand-ins: dropped files, drive statistics, disc images, rewind sizing
// and the pad-disconnect pause.
void game_open_dropped(const char *path);
void log_session_statistics(void);
void log_drive_statistics(void);
void disc_image_close(void);
int state_load_file(const char *path, int slot);
void rewind_configure(int size_mb, int enabled);
void menu_write_slot_labels(void *menu, int kind);
// Optical drives holding a Mega CD disc: letters and titles, at most max.
int drive_list_sega_cds(char *letters, char (*titles)[64], int max);


// Commands and menus.
#include "../commands.h"
#include "../menus.h"

// Start-up environment and crash report, birthday check.
void log_environment(void);
long crash_filter(void *exception_pointers);
void birthday_check(void);
// The credits key sequence watcher (every WM_KEYDOWN of the loop).
void credits_key_watch(int vk, unsigned flags);
