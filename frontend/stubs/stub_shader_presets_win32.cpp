// Stand-in until the shader library host is built: what the Settings window asks of it.
// (The back ends' part is in stub_shader_host_win32.cpp, which their tests link alone.)
#include "stubs/shader_host.h"

#include <cstdio>

#include "app_settings.h"
#include "menus.h"
#include "settings_file.h"

int shader_library_loaded(void) { return 0; }
void shader_library_load_error_text(char *out, int size)
{
    if (size > 0) std::snprintf(out, (size_t)size, "%s", "The shader library is not part of this build, so shader presets cannot be run.");
}
// Without the library only the removal acts.
void shader_preset_apply(const char *path)
{
    if (path && path[0]) return;
    app_settings.shader_preset_path[0] = 0;
    menu_refresh_state();
    settings_save();
}
