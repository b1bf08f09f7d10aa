// Shader presets in the shell: the settings' preset path loaded through the renderer, and
// the Video > Shaders commands.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/command_ids.h"
#include "base/app_settings.h"
#include "main_window.h"
#include "commands/menus.h"
#include "base/notify.h"
#include "base/paths.h"
#include "settings/settings_file.h"
#include "video/shader_commands.h"
#include "ui/dialogs_win32.h"
#include "base/translation.h"
#include "video/shader_host.h"
#include "video/shader_presets.h"
#include "video/shader_windows_win32.h"
#include "video/video_output.h"

namespace {

// Loads, replaces and clears the shader preset and answers the shader menu commands.
// shader_preset_try_apply does the work and reports by error text alone; shader_preset_apply adds
// the renderer check, the warning box, the menu refresh and the save. A preset needs renderer 2 or
// 3, the loaded shader library and a shader device at once. app_settings.shader_preset_path holds
// the chosen preset, and an empty one means none.
int direct3d_11_or_12(void) { return app_settings.renderer == 2 || app_settings.renderer == 3; }

void copy_error(char *out, int size, const char *text)
{
    if (out && size > 0) std::snprintf(out, (size_t)size, "%s", text);
}

void warn(const char *text) { show_message_box(main_window, text, "Vantrel", MB_OK | MB_ICONWARNING); }

void open_preset_file(void)
{
    if (!shader_preset_check_renderer()) return;
    char folder[512], file[MAX_PATH];
    std::snprintf(folder, sizeof folder, "%s", path_resolve("Shaders"));
    // The filter is pairs of label and pattern, each ended by a zero byte, as the Windows file
    // dialog expects; the literal's own end adds the closing zero.
    if (!run_open_file_dialog(main_window, OPEN_FILE_SHADER_PRESETS, "Open Shader Preset",
                              "Slang Shader Presets\0*.slangp\0All Files\0*.*\0", folder, file, sizeof file))
        return;
    if (!shader_preset_apply(file)) return;
    char name[260];
    shader_preset_short_name(file, name, sizeof name);
    notify("Shader: %s", name);
}

}  // namespace

int shader_preset_in_use(void) { return app_settings.shader_preset_path[0] && direct3d_11_or_12(); }

int shader_preset_check_renderer(void)
{
    // The library is loaded by the Direct3D 11 and 12 renderers; a look here makes the
    // explanation true under the others too.
    if (!shader_library_loaded()) shader_library_load();
    if (shader_library_loaded() && direct3d_11_or_12() && renderer_shader_device(nullptr)) return 1;
    if (shader_library_loaded()) {
        warn("Shaders need the Direct3D 11 or Direct3D 12 renderer.\n\nPick one under Video > Renderer first.");
    } else {
        char text[1024];
        shader_library_load_error_text(text, sizeof text);
        warn(text);
    }
    return 0;
}

int shader_preset_try_apply(const char *path_in, char *error, int size)
{
    copy_error(error, size, "");
    if (!path_in || !path_in[0]) {
        shader_preset_unload();
        app_settings.shader_preset_path[0] = 0;
        return 1;
    }
    // Copied first, because path_in may be app_settings.shader_preset_path itself, which is
    // cleared or written below; snprintf must not read and write the same buffer.
    char path[512];
    std::snprintf(path, sizeof path, "%s", path_in);
    // Without the library or a fitting renderer the stored path stays, so the choice survives;
    // only a failed load clears it.
    if (!shader_library_loaded()) {
        copy_error(error, size, "librashader.dll is not available");
        return 0;
    }
    if (!direct3d_11_or_12() || !renderer_shader_device(nullptr)) {
        copy_error(error, size, "shaders need the Direct3D 11 or Direct3D 12 renderer");
        return 0;
    }
    if (!renderer_load_shader_preset(path)) {
        app_settings.shader_preset_path[0] = 0;
        copy_error(error, size, shader_last_error());
        return 0;
    }
    std::snprintf(app_settings.shader_preset_path, sizeof app_settings.shader_preset_path, "%s", path);
    return 1;
}

int shader_preset_apply(const char *path)
{
    // An empty path skips the check, so None works under every renderer. A failed check has shown
    // its own message and returns before the stored path is touched.
    if (path && path[0] && !shader_preset_check_renderer()) return 0;
    char error[SHADER_ERROR_TEXT];
    int ok = shader_preset_try_apply(path, error, sizeof error);
    if (!ok) {
        char text[SHADER_ERROR_TEXT + 128];
        std::snprintf(text, sizeof text, tr("Could not load that shader preset:\n\n%s"), error);
        warn(text);
    }
    // Needed after a failure too, since a failed load has emptied the stored path.
    menu_refresh_and_save();
    return ok;
}

void menu_refresh_and_save(void)
{
    menu_refresh_state();
    settings_save();
}

// Returns 1 for a shader command even when it failed or was cancelled, and 0 for ids that belong
// elsewhere.
int shader_preset_command(int id)
{
    switch (id) {
    case CMD_SHADER_NONE:
        shader_preset_apply(nullptr);
        notify("Shader: None");
        return 1;
    case CMD_SHADER_PRESET: open_preset_file(); return 1;
    case CMD_SHADER_BROWSER:
        if (shader_preset_check_renderer()) shader_preset_browser_open(main_window);
        return 1;
    case CMD_SHADER_PARAMS: shader_params_dialog_open(main_window); return 1;
    default: return 0;
    }
}
