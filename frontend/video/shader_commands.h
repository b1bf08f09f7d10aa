// The shell's side of shader presets: whether one is in use, the renderer check, loading
// or removing the preset of the settings, and the Video > Shaders commands.
#pragma once

// A preset path is set and the renderer is Direct3D 11 or 12.
int shader_preset_in_use(void);
// 1 when the library is loaded and a Direct3D 11 or 12 device is there; else a message box
// says why and the result is 0.
int shader_preset_check_renderer(void);
// Loads the preset into the settings' path with the check and a box for a failure (null or ""
// removes the preset); the menus are refreshed and the settings saved. 1 on success.
int shader_preset_apply(const char *path);
// The same without boxes, refresh or save; the reason of a failure in error (may be null).
int shader_preset_try_apply(const char *path, char *error, int size);
// menu_refresh_state, then settings_save.
void menu_refresh_and_save(void);
// Runs a command of the Shaders menu (None, Preset..., Preset Browser..., Shader Parameters...);
// 0 for any other command.
int shader_preset_command(int id);
