// The Audio Levels and Latency dialog (templates 902 Normal, 912 Large) over
// audio_levels.h.
#pragma once

#include <windows.h>

#include "audio_levels.h"

enum {
    AUDIO_DIALOG_TEMPLATE = 902,  // 912 for the Large interface
    AUDIO_DIALOG_TEMPLATE_LARGE = 912,
    AUDIO_FILTER_COMBO = 1300,
    AUDIO_EQ_LOW_EDIT = 1309,
    AUDIO_EQ_HIGH_EDIT = 1310,
    AUDIO_METER_LEFT = 1031,
    AUDIO_METER_RIGHT = 1032,
    AUDIO_RESTORE_DEFAULTS = 1030,
    AUDIO_METER_TIMER = 61,
};

INT_PTR open_audio_dialog(HWND parent);
INT_PTR CALLBACK audio_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
void audio_dialog_fill_levels(HWND dialog);
void audio_dialog_fill_filter(HWND dialog);
void audio_dialog_update_filter_controls(HWND dialog);
void audio_dialog_restore_filter(HWND dialog);
