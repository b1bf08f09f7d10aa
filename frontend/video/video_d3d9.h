// The Direct3D 9 renderer: a copy swap chain the size of the view area on a surface window
// over that area (on the main window itself the system may take over its whole client
// area, bars and all, and keep it after the renderer is gone).
#pragma once

#include <cstdint>

int d3d9_create(void *main_window);
void d3d9_destroy(void);
void d3d9_set_adapter(const char *name);
int d3d9_is_ready(void);
void d3d9_show_surface(int show);
int d3d9_draw_frame(const uint16_t *pixels, int pitch, int w, int h, int left, int top, int right, int bottom,
                    int surface_w, int surface_h, int scaling_filter);
void d3d9_set_overlay_blend(int slot);
int d3d9_draw_overlay(const uint32_t *bgra, int pitch, int w, int h, int left, int top, int right, int bottom);
void d3d9_present(void);
int d3d9_scaling_shader_ready(int scaling_filter);

// Registers the back end as renderer 1 of video_backends.
void d3d9_bind(void);

// For tests: the back buffer as 0x00RRGGBB rows (1 when read) and its size; a compiler in
// place of D3DCompile (null: the system's); the device reports itself lost for `frames`
// tests of the cooperative level, then not reset; how many textures were made.
int d3d9_read_back(uint32_t *out, int w, int h);
void d3d9_test_back_buffer_size(int *w, int *h);
typedef long (*D3d9TestCompiler)(const char *entry, const char *target, void **code, unsigned long *size);
void d3d9_test_set_compiler(D3d9TestCompiler fn);
void d3d9_test_lose_device(int frames);
int d3d9_test_textures_made(void);
