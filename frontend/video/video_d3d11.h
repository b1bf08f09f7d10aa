// The Direct3D 11 renderer: a child window over the view area, a DXGI swap chain, the
// scaling pixel shaders and true exclusive fullscreen.
#pragma once

#include <cstdint>

int d3d11_create(void *main_window);
void d3d11_destroy(void);
void d3d11_set_adapter(const char *name);
void d3d11_set_tearing_wish(int wish);
int d3d11_is_ready(void);
int d3d11_tearing_active(void);
void d3d11_set_sync_interval(int interval);
void d3d11_show_surface(int show);
int d3d11_draw_frame(const uint16_t *pixels, int pitch, int w, int h, int left, int top, int right, int bottom,
                     int surface_w, int surface_h, int scaling_filter);
void d3d11_set_overlay_blend(int slot);
int d3d11_draw_overlay(const uint32_t *bgra, int pitch, int w, int h, int left, int top, int right, int bottom);
void d3d11_present(void);
int d3d11_scaling_shader_ready(int scaling_filter);
int d3d11_true_exclusive_size(int *w, int *h);
int d3d11_in_true_exclusive(void);
int d3d11_shader_device(void **device, void **context, void **frame_view);
long d3d11_enter_true_exclusive(void *window, int w, int h, unsigned num, unsigned den);
void d3d11_leave_true_exclusive(void);
// The swap chain alone made again for the tearing wish; 0 when not ready or in true
// exclusive fullscreen, or when it failed (then nothing is ready).
int d3d11_remake_swap_chain(void);
// 1 when the device runs on the adapter the adapter setting name picks.
int d3d11_on_adapter(const char *name);

// Registers the back end as renderer 2 of video_backends.
void d3d11_bind(void);

// For tests: the back buffer as 0xAARRGGBB rows of w pixels (1 when read); the converted
// upload forced on the next create; the next present reports a removed device; how many
// times the swap chain's buffers were resized; the child window.
int d3d11_read_back(uint32_t *out, int w, int h);
void d3d11_test_force_converted_upload(int on);
void d3d11_test_lose_device(void);
int d3d11_test_resize_count(void);
void *d3d11_test_child_window(void);
int d3d11_test_converted_upload(void);
