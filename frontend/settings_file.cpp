// vantrel.ini (being filled in).
#include "settings_file.h"
#include "app_settings.h"
int factory_reset_pending;
int (*settings_write_hook)(const char *) = nullptr;
// Applies the defaults without opening the file that settings_ini_path names.
void settings_load(void) { settings_defaults(); }
void settings_save(void) {}
void settings_wait_writer(void) {}
const char *settings_ini_path(void) { return "vantrel.ini"; }
