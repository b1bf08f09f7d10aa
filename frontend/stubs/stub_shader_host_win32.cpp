// Stand-in until the shader library host is built.
#include "stubs/shader_host.h"

#include <cstdio>

#include "app_settings.h"
#include "menus.h"
#include "settings_file.h"

int shader_library_load(void) { return 0; }
const char *shader_loaded_preset_path(void) { return ""; }
int shader_preset_load_d3d11(void *, void *) { return 0; }
int shader_preset_load_d3d12(void *, void *) { return 0; }
int shader_chain_active(void) { return 0; }
int shader_chain_frame_d3d11(void *, void *, void *, int, int, int, int) { return 0; }
int shader_chain_frame_d3d12(void *, void *, unsigned long long, int, int, int, int, int, int, int) { return 0; }
void shader_chain_free(void) {}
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
