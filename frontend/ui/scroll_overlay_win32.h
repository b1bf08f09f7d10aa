// Overlay scroll bars of the dark look (VNScrollOverlay windows).
#pragma once

#include <windows.h>

// EnumChildWindows callback: gives a scrollable control the overlays the look calls for
// (both bars and the size box in a gem theme, the size box alone in plain Dark).
BOOL CALLBACK scroll_overlay_attach(HWND window, LPARAM unused);
