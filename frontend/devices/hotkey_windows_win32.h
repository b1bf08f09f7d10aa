// The hotkeys on Windows: the shortcut texts of a menu, the Hotkeys window (keyboard
// shortcuts, with a key-capture hook) and the Gamepad Hotkeys window. Both windows
// edit a copy; OK writes it into hotkey_settings.
#pragma once
#include <windows.h>

struct HotkeyWindowHost {
    // A question or message box; null shows it with show_message_box.
    int (*ask)(HWND owner, const char *text, const char *caption, UINT flags);
    // OK wrote hotkey_settings: the program keeps them, saves the settings file and
    // rebuilds the accelerators and menu texts.
    void (*saved)(void);
};
extern HotkeyWindowHost hotkey_window_host;

// Message the capture hook posts with the key code taken.
constexpr UINT HOTKEY_CAPTURED_MESSAGE = WM_APP + 2;
// Commands of a row's right-click menu, also taken as WM_COMMAND for the selected row.
enum { HOTKEY_MENU_RESTORE_DEFAULT = 1601, HOTKEY_MENU_CLEAR = 1602, HOTKEY_MENU_CLEAR_ALL = 1603 };

// The shortcut texts of the menu and its submenus, from the hotkey table.
void hotkey_menu_texts_apply(HMENU menu);

INT_PTR hotkey_open_dialog(HWND owner);
INT_PTR pad_hotkeys_open(HWND owner, int device);
