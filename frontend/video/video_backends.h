// The operations of the Direct3D back ends and the processor stages the drawing pipeline calls.
// A back end module registers its table in video_backends at start-up; an empty slot means the
// renderer is not available and drawing stays on GDI. The processor stages are answered by
// stub_backends_win32.cpp until their module exists.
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
    int (*draw_frame)(const uint16_t *pixels, int pitch, int w, int h, int left, int top, int right,
                      int bottom, int view_w, int view_h, int scaling_filter);
    void (*present)(void);
    void (*set_overlay_blend)(int slot);  // 0 scanlines and bezel, 1 the on-screen display layer
    void (*draw_overlay)(const uint32_t *bgra, int pitch, int w, int h, int left, int top, int right,
                         int bottom);
    int (*in_true_exclusive)(void);
    int (*true_exclusive_size)(int *w, int *h);
    int (*scaling_shader_ready)(int scaling_filter);
    int (*preset_running)(void);  // a shader preset scales the picture
};

// Index by the renderer setting: 1 Direct3D 9, 2 Direct3D 11, 3 Direct3D 12 (0 unused).
extern const VideoBackendOps *video_backends[4];
const VideoBackendOps *video_backend(int renderer);

// Processor stages: each returns 1 and fills the new source when it ran, else 0.
int video_postprocess_frame(const uint16_t *src, int pitch, int w, int h, const uint16_t **out,
                            int *out_pitch);
int video_rotate_frame(const uint16_t *src, int pitch, int w, int h, const uint16_t **out,
                       int *out_pitch, int *out_w, int *out_h);
int video_sharp_nearest_prescale(const uint16_t *src, int pitch, int w, int h, int dest_w, int dest_h,
                                 const uint16_t **out, int *out_pitch, int *out_w, int *out_h);
int video_sharp_bilinear_resample(const uint16_t *src, int pitch, int w, int h, int dest_w, int dest_h,
                                  const uint16_t **out, int *out_pitch);
int video_apply_render_filter(const uint16_t *src, int pitch, int w, int h, const uint16_t **out,
                              int *out_pitch, int *out_w, int *out_h);
void video_set_ntsc_filter(int type);
void video_release_processing_buffers(void);
