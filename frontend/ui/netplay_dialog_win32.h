// The Netplay dialog (templates 920 Normal, 921 Large) over netplay_dialog.h.
#pragma once

#include <windows.h>

#include "netplay_dialog.h"

// The control ids must match those in both templates, since one dialog procedure serves them.
// NETPLAY_FINISH_LIST lies in the WM_APP range, clear of the system's own messages.
enum {
    NETPLAY_TEMPLATE = 920,
    NETPLAY_TEMPLATE_LARGE = 921,
    NETPLAY_HOST_PORT = 1200,
    NETPLAY_DELAY = 1201,
    NETPLAY_HOST_CODE = 1202,
    NETPLAY_HOST_BUTTON = 1203,
    NETPLAY_ADDRESS_LINE = 1204,
    NETPLAY_HOST_LIST = 1205,
    NETPLAY_FIND = 1206,
    NETPLAY_JOIN_ADDRESS = 1207,
    NETPLAY_JOIN_PORT = 1208,
    NETPLAY_JOIN_CODE = 1209,
    NETPLAY_JOIN_BUTTON = 1210,
    NETPLAY_STATUS = 1211,
    NETPLAY_UPNP = 1214,
    NETPLAY_POLL_TIMER = 77,
    NETPLAY_FINISH_LIST = WM_APP + 21,
};

// IDOK when a session was started (hosting or joined), else IDCANCEL.
INT_PTR open_netplay_dialog(HWND parent);
INT_PTR CALLBACK netplay_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
// Leaves the frame as drawn while a scroll bar shows.
LRESULT CALLBACK netplay_host_list_frame_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);  // 2
LRESULT CALLBACK netplay_group_box_paint_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
// Call it only in a dark theme, after the dialog's children exist; it reaches nested children too.
void netplay_group_boxes_subclass(HWND dialog);
