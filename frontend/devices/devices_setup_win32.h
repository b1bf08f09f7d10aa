// One call that wires the Windows devices into the sound output and the input
// layer. The shell calls it once the main window exists, before audio_open and
// input_start, then adds its own entries (picture geometry, netplay, movie,
// Storyware, notify, pause and resume) to the two tables it gets back.
#pragma once
#include "input_frame.h"
#include "input_hotplug.h"

void devices_win32_setup(void *main_window, void (*log_line)(const char *text));
// The tables in use; entries set later take effect at once.
InputHost *devices_win32_input_host(void);
InputDeviceHost *devices_win32_device_host(void);
