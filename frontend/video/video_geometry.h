// Picture geometry: the size of the emulated picture, the shape its pixels are shown with,
// the rectangle it is fitted into and the window size for a Window Size scale.
// Everything here is plain arithmetic over a VideoGeometryInputs record.
#pragma once

#include <cstdint>

struct VideoRect {
    int32_t left, top, right, bottom;
};

// Where the picture is drawn and how large the source picture is; the input layer maps
// the light gun, the Pico pen and mouse confinement onto it.
struct PictureGeometry {
    VideoRect dest;
    int32_t width;
    int32_t height;
};

// Everything the geometry depends on, read at once from the machine, the settings and the shell.
struct VideoGeometryInputs {
    int32_t vp_x, vp_y, vp_w, vp_h;  // frame_bitmap viewport
    uint8_t console_model;
    int32_t wide_mode;      // VDP register 12 bit 0: 320-pixel mode
    int32_t interlaced;     // VDP interlace flag
    int32_t double_height;  // core option: draw both interlaced fields
    int32_t ntsc_filter;    // 0 off
    int32_t lib32x;         // a 32X game runs in the core library
    int32_t aspect;         // 0 console, 1 square, 2 4:3, 3 16:9 stretch
    int32_t rotation;       // quarter turns
    int32_t integer_scale;
    int32_t gun_border;  // 0-4
    int32_t light_gun;   // a light gun is plugged in
    int32_t buffer_exists;
    int32_t game_running;
    int32_t frames_run;
};

enum { CONSOLE_GAME_GEAR = 0x40 };

// Pure forms over an inputs record.
void geometry_picture_size(const VideoGeometryInputs &in, int *w, int *h);
double geometry_display_width(const VideoGeometryInputs &in, int w, int h);
int geometry_gun_border(const VideoGeometryInputs &in, const VideoRect &view);
void geometry_fit_picture(const VideoGeometryInputs &in, const VideoRect &view, int w, int h, VideoRect *out);
void geometry_window_size_for_scale(const VideoGeometryInputs &in, int n, int *w, int *h);
double geometry_picture_aspect(const VideoGeometryInputs &in);

// Where the inputs come from. read fills the record from the running program (the default
// reads the machine globals and the settings); view gives the view area and returns 0 when
// there is none (no window yet).
struct VideoGeometrySource {
    void (*read)(VideoGeometryInputs *in);
    int (*view)(VideoRect *view);
};
extern VideoGeometrySource video_geometry_source;

// Shell facts the geometry and drawing need; null entries answer 0.
struct VideoShellHost {
    int (*game_running)(void);
    int (*game_paused)(void);
    int (*lib32x_active)(void);
    int (*runloop_has_run_frames)(void);
    int (*light_gun_present)(void);
    int (*vdp_wide_mode)(void);   // VDP register 12 bit 0 after the frame
    int (*vdp_interlaced)(void);  // the VDP's interlace flag
    // A translated status-bar message: format with one %s, its text.
    void (*status_message)(const char *format, const char *arg);
    // {Folder}\{console}\{game}{ext} of the running game, {Folder}\{console} created first.
    void (*asset_path)(const char *folder, const char *ext, char *out, int max);
    const char *(*game_name)(void);  // the game's file name without extension, "" for none
    int (*pal_timing)(void);         // the machine runs 50 Hz timing
    // The renderer (1-3) presents nothing that reaches the screen; GDI draws already.
    void (*renderer_shows_nothing)(int kind);
};
extern VideoShellHost video_shell_host;
int video_hook_game_running(void);
int video_hook_game_paused(void);
int video_hook_lib32x_active(void);
int video_hook_frames_run(void);
int video_hook_light_gun(void);
int video_hook_vdp_wide_mode(void);
int video_hook_vdp_interlaced(void);
void video_hook_status_message(const char *format, const char *arg);

// Program-facing forms: read the inputs, then compute.
void video_read_geometry_inputs(VideoGeometryInputs *in);
void video_picture_size(int *w, int *h);
double picture_display_width(int w, int h);
void video_view_rect(VideoRect *view);
void video_get_view_area(VideoRect *view);
void video_fit_picture(const VideoRect *view, int w, int h, VideoRect *out);
void video_picture_rect(VideoRect *out, int *w, int *h);
void video_picture_geometry(PictureGeometry *out);
void video_window_size_for_scale(int n, int *w, int *h);
double video_picture_aspect(void);
int video_raw_frame(const uint16_t **pixels, int *pitch, int *w, int *h);
