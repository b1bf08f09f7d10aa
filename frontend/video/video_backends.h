// The operations of the Direct3D back ends. A back end module registers its table in
// video_backends at start-up; an empty slot means the renderer is not available and drawing
// stays on GDI.
#pragma once

#include <cstdint>

struct VideoBackendOps {
    int (*create)(void *window);
    void (*destroy)(void);
    void (*set_adapter)(const char *name);
    void (*set_tearing_wish)(int wish);
    int (*is_ready)(void);
    int (*tearing_active)(void);
    void (*set_sync_interval)(int interval);
    void (*show_surface)(int show);
    int (*draw_frame)(const uint16_t *pixels, int pitch, int w, int h, int left, int top, int right, int bottom,
                      int view_w, int view_h, int scaling_filter);
    void (*present)(void);
    void (*set_overlay_blend)(int slot);  // 0 scanlines and bezel, 1 the on-screen display layer
    void (*draw_overlay)(const uint32_t *bgra, int pitch, int w, int h, int left, int top, int right, int bottom);
    int (*in_true_exclusive)(void);
    int (*true_exclusive_size)(int *w, int *h);
    int (*scaling_shader_ready)(int scaling_filter);
    int (*preset_running)(void);  // a shader preset scales the picture
    // window, mode width and height, refresh numerator and denominator; a Windows result
    // (0 success).
    long (*enter_true_exclusive)(void *window, int w, int h, unsigned num, unsigned den);
    void (*leave_true_exclusive)(void);
    // out device (Direct3D 11 also the context and the frame's shader resource view); 1 when ready.
    int (*shader_device)(void **device, void **context, void **frame_view);
    int (*remake_swap_chain)(void);       // 1 when the swap chain was made again
    void *(*surface_window)(void);        // HWND the back end presents into, null when none
    int (*on_adapter)(const char *name);  // 1 when the device runs on the adapter name picks
};

// Index by the renderer setting: 1 Direct3D 9, 2 Direct3D 11, 3 Direct3D 12 (0 unused).
extern const VideoBackendOps *video_backends[4];
const VideoBackendOps *video_backend(int renderer);
