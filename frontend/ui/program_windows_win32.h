// The program-wide window handles made at start-up: the program's instance, the main
// window with its status bar, menu and accelerators, the interface's DPI and its fonts.
// They stand here, under every folder whose windows open over the main window; the
// program fills them as it starts (main_win32.cpp, main_window_win32.cpp).
#pragma once
#include <windows.h>

extern HINSTANCE program_instance;
extern HWND main_window;
extern HWND status_bar;
extern HMENU main_menu;
extern HACCEL accelerator_table;
extern int ui_dpi;  // 96 until the program reads the system's

// The base font at the interface's DPI and size.
HFONT ui_base_font(void);
// The program's UI font: the base font in the theme's Modern-style face.
HFONT ui_font(void);
