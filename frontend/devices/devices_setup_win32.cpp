/*
 * Installs the Windows audio output, fills two static host tables and registers them with the
 * input layer. The accessors return those same tables, so the shell can add entries after setup.
 */
#include "devices_setup_win32.h"
#include "sound/audio_win32.h"
#include "input_win32.h"

static InputHost setup_input_host;
static InputDeviceHost setup_device_host;

void devices_win32_setup(void *main_window, void (*log_line)(const char *text))
{
    audio_win32_install();
    input_win32_set_window(main_window);
    input_win32_set_log(log_line);
    input_win32_fill_host(&setup_input_host);
    // A logger that input_win32_fill_host already put in the table is kept.
    if (!setup_input_host.log_line) setup_input_host.log_line = log_line;
    setup_device_host.log_line = log_line;
    input_win32_fill_device_host(&setup_device_host);
    input_set_host(&setup_input_host);
    input_set_device_host(&setup_device_host);
    controller_db_use_resource();
}

InputHost *devices_win32_input_host(void) { return &setup_input_host; }
InputDeviceHost *devices_win32_device_host(void) { return &setup_device_host; }
