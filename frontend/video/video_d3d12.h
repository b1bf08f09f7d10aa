// The Direct3D 12 renderer: d3d12.dll, dxgi.dll and d3dcompiler_47.dll loaded at run time,
// a child window over the view area, one command list per frame with two frames in flight,
// upload buffers for the frame and overlays, and a frame-latency waitable object.
#pragma once

#include <cstdint>

int d3d12_create(void *main_window);
void d3d12_destroy(void);
void d3d12_set_adapter(const char *name);
void d3d12_set_tearing_wish(int wish);
int d3d12_is_ready(void);
int d3d12_tearing_active(void);
void d3d12_set_sync_interval(int interval);
void d3d12_show_surface(int show);
int d3d12_draw_frame(const uint16_t *pixels, int pitch, int w, int h, int left, int top, int right, int bottom,
                     int surface_w, int surface_h, int scaling_filter);
void d3d12_set_overlay_blend(int slot);  // every overlay has its own texture
int d3d12_draw_overlay(const uint32_t *bgra, int pitch, int w, int h, int left, int top, int right, int bottom);
void d3d12_present(void);
int d3d12_scaling_shader_ready(int scaling_filter);
int d3d12_true_exclusive_size(int *w, int *h);
int d3d12_in_true_exclusive(void);
int d3d12_shader_device(void **device, void **context, void **frame_view);
long d3d12_enter_true_exclusive(void *window, int w, int h, unsigned num, unsigned den);
void d3d12_leave_true_exclusive(void);
int d3d12_remake_swap_chain(void);
// 1 when the device runs on the adapter the adapter setting name picks.
int d3d12_on_adapter(const char *name);

// Registers the back end as renderer 3 of video_backends.
void d3d12_bind(void);

// For tests: the back buffer of the open frame as 0xAARRGGBB rows (1 when read; the frame
// stays open); the frame texture of the open frame as 0xAARRGGBB rows of its own size;
// d3d12.dll counts as missing; the device cannot be made; the converted upload forced on
// the next create, and whether the frame is converted; the next present reports a removed
// device; the next fence wait times out; the waits for the waitable object; the upload
// buffers of the current frame slot (count, and each capacity); the child window; a
// top-level window for the windowed swap chain instead of the child (Wine 8 makes no
// Vulkan surface on a child window).
int d3d12_read_back(uint32_t *out, int w, int h);
int d3d12_test_read_frame_texture(uint32_t *out, int w, int h);
void d3d12_test_refuse_module(int on);
void d3d12_test_refuse_device(int on);
void d3d12_test_force_converted_upload(int on);
int d3d12_test_converted_upload(void);
void d3d12_test_lose_device(void);
void d3d12_test_fence_timeout(void);
int d3d12_test_waits(void);
int d3d12_test_upload_buffers(uint64_t *capacities, int max);
void *d3d12_test_child_window(void);
void d3d12_test_swap_chain_window(void *window);
