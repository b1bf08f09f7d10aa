// The Picture Adjustments dialog (templates 974 Normal, 975 Large) over picture_adjust.h.
#pragma once

#include <windows.h>

#include "picture_adjust.h"

enum {
    PICTURE_ADJUST_TEMPLATE = 974,  // 975 for the Large interface
    PICTURE_ADJUST_TEMPLATE_LARGE = 975,
    PICTURE_ADJUST_DEFAULTS = 1808,
};

INT_PTR open_picture_adjustments(HWND parent);
INT_PTR CALLBACK picture_adjust_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
// Every slider and label from the current values; one label.
void picture_adjust_fill(HWND dialog);
void picture_adjust_update_label(HWND dialog, int row);
