// The Windows readers behind the input layer: the XInput poller, DirectInput 8
// joysticks, the Raw Input device list, and the keyboard and pointer.
#pragma once
#include <cstddef>
#include "input_frame.h"
#include "input_hotplug.h"

// The main window the pointer tests and DirectInput's cooperative level use.
void input_win32_set_window(void *main_window);
// Where log lines of the readers go (the shell's log).
void input_win32_set_log(void (*log_line)(const char *text));
// Fill the device, keyboard and pointer entries of a host table; the shell adds
// the picture geometry, netplay, movie and Storyware entries.
void input_win32_fill_host(InputHost *host);
// Fill the enumeration and XInput entries of a device host; the shell adds
// notify and the pause and resume hooks.
void input_win32_fill_device_host(InputDeviceHost *host);

void input_start(void);
void input_stop(void);
int input_xinput_connected(int slot);
int input_xinput_connected_mask(void);
int input_xinput_rescan(void);
const char *input_xinput_pad_name(int slot);
void key_display_name(int virtual_key, char *out, size_t size);
// Point the controller database at the program's RCDATA 7003 resource (unpacked on
// first use); 0 when the program carries none.
int controller_db_use_resource(void);
