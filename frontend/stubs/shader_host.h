// Stand-in until the shader library host is built: there is no shader library, no preset
// and no filter chain, so the Direct3D 11 and 12 back ends scale with their own shaders.
#pragma once

int shader_library_load(void);             // 1 when the library is loaded
const char *shader_loaded_preset_path(void);  // "" when no preset was loaded
int shader_preset_load_d3d11(void *device, void *context);
int shader_preset_load_d3d12(void *device, void *queue);
int shader_chain_active(void);
// Records the chain over the frame's view into the render target at x, y, w, h; 1 when drawn.
int shader_chain_frame_d3d11(void *context, void *frame_view, void *target, int x, int y, int w, int h);
int shader_chain_frame_d3d12(void *command_list, void *frame_texture, unsigned long long target_descriptor,
                             int format, int target_w, int target_h, int x, int y, int w, int h);
void shader_chain_free(void);
// Whether the library is loaded and bound, and why not (at most size bytes).
int shader_library_loaded(void);
void shader_library_load_error_text(char *out, int size);
// Loads the preset and stores its path; an empty path removes the preset.
void shader_preset_apply(const char *path);
