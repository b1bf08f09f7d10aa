// The video output as the shell calls it: start-up, drawing, presenting and the on-screen
// display. Windows types stay behind void pointers so portable code can include this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "video_geometry.h"
#include "video_osd.h"
#include "video_timing.h"

// Window-side facts, filled by the shell before video_init; null entries mean "none".
struct VideoWindowHost {
    void *(*main_window)(void);  // HWND
    void *(*status_bar)(void);   // HWND, may be hidden
    int (*toolbar_visible_height)(void);
    int (*theme_is_dark)(void);
    uint32_t (*theme_tint_color)(uint32_t colorref);
    void (*log_line)(const char *text);
    void (*own_class_name)(const char *name);  // a window class of the program's own
    // After fullscreen is entered or left: the window's DWM colours and the toolbar.
    void (*fullscreen_changed)(void);
    // CreateWindowEx through the translation layer (null: plain CreateWindowEx).
    void *(*create_window)(unsigned long ex_style, const char *class_name, const char *title, unsigned long style,
                           int x, int y, int w, int h, void *owner);
};
extern VideoWindowHost video_window_host;

int video_init(void);
void video_shutdown(void);
void video_clear_frame(void);
void video_invalidate(void);
void video_invalidate_erase(void);
void video_redraw_now(void);
void video_paint(void *device_context);
void video_draw(void *device_context);
void video_present_frame(void);
void video_set_vsync_allowed(int allowed);
int video_vrr_requested(void);
void video_frame_timing_report(int which, char *text, size_t size);

int osd_show_message(const char *text, int milliseconds);
int osd_visible_message_count(void);
void osd_set_fps(int value);
void osd_show_rewind_bar(int fill, int tenths);
void osd_show_pause_menu(const char *const *texts, int count, int selected);
void osd_font_create(void);
void osd_font_recreate(void);
void osd_paint(void *device_context, const VideoRect *view);
// The bezel setting's picture scaled for a width x height view (video_bezel.h); 1 when
// it is there to draw.
int bezel_load(int width, int height);
uint32_t video_border_rgb(void);

// Renderer wrappers over the Direct3D back ends (0 GDI, 1 Direct3D 9, 2 Direct3D 11, 3 Direct3D 12).
int renderer_is_ready(void);
int renderer_vrr_active(void);
void renderer_show_surface(int show);
int renderer_switch(int kind);
// The renderer of the setting presents through a swap chain made again for the tearing
// wish and the fullscreen mode; Direct3D 11 and 12 keep their device and what was made on
// it, the others (and a swap chain that cannot be made) switch again.
int renderer_reset_swap_chain(void);
// The adapter setting taken: a device already on the adapter it picks only gets a new
// swap chain, else the renderer switches again.
int renderer_take_adapter(void);
// For tests: the running renderer counts as shown on the screen, so it draws at once.
void video_test_pass_renderer_check(void);
// After the main window moved: a surface of its own goes along.
void video_window_moved(void);
// Direct3D 11 or 12: the device the shader library works on; 0 when there is none.
int renderer_shader_device(void **device);
// A .slangp preset through the shader library for that device; 0 when not possible.
int renderer_load_shader_preset(const char *path);
// Text for the Settings window: who scales the picture with the chosen Scaling Filter.
const char *renderer_describe_scaling(int *fallback);

// 1 only while video_present_frame draws, so the flicker blend history advances once per
// emulated frame and not on repaints.
int video_flicker_history_update(void);
