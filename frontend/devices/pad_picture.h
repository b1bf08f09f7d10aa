// The Controls window's pad picture and its arithmetic: the three models with their
// spots, the picture resource form, the Lanczos resample to the picture box, the
// area-average scaling of decoded images, the glow of the dark look, the click on a
// spot, the learn animation's timing, and the window's sizes and column widths.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input_frame.h"

struct PadSpot {
    int row, x, y;
};  // per mille of the picture box

struct PadPictureModel {
    int resource;       // RCDATA id
    int width, height;  // picture size
    int spot_count;
    PadSpot spots[12];
};
extern const PadPictureModel pad_picture_models[3];

// Picture resource: u32 LE width, u32 LE height, zlib stream of width x height x 4
// bytes (premultiplied B, G, R, A, rows top to bottom). Returns malloc'd pixels, or
// null when the data is short, too large or does not inflate.
uint8_t *pad_picture_inflate(const uint8_t *data, size_t size, int *width, int *height);
// The resource form of a picture (for the art generator); malloc'd, null on failure.
uint8_t *pad_picture_deflate(const uint8_t *pixels, int width, int height, size_t *size);

// Two-pass Lanczos (three lobes) of premultiplied 4-byte pixels to dw x dh; malloc'd.
uint8_t *pad_picture_resample(const uint8_t *src, int w, int h, int dw, int dh);

// Area average of straight-alpha RGBA pixels to target_height rows: the bits of a
// top-down 32-bit bitmap (premultiplied B, G, R, A), malloc'd; null for empty input.
uint8_t *scale_image_to_dib(const uint8_t *rgba, int w, int h, int target_height, int *out_width);

// The glow's alpha plane of a premultiplied picture for radius r: (w + 2r) x (h + 2r)
// bytes, malloc'd.
uint8_t *pad_glow_plane(const uint8_t *pixels, int w, int h, int r);

// The row of the spot nearest to (x, y) inside a box_w x box_h picture box within
// radius pixels, or -1.
int pad_spot_hit(int model, int box_w, int box_h, int x, int y, int radius);
// Centre of a row's spot in the box; 0 when the model has no spot for it.
int pad_spot_centre(int model, int row, int box_w, int box_h, int *x, int *y);

// Learn animation: frame delay values (GIF hundredths); a frame lasts ten times its
// value in ms, 120 ms below 2. learn_anim_frame gives the 1-based frame at a tick.
void learn_anim_set_delays(const int *delays, int count);
int learn_anim_frame(uint32_t tick);
// Pixels opaque black in every frame become transparent in all (frames of w x h RGBA).
void learn_anim_clear_black(uint8_t *frames, int count, int w, int h);

// Sizes of the Controls window: Normal n is MulDiv(n, dpi, 96); Large l is
// MulDiv(l, dpi, 96) x 121 / 100.
int controls_size(int normal, int large, int large_ui, int dpi);

struct ControlsLayout {
    int margin, tab_height, left, gap, middle, right, band, button_height, bottom_height;
    int client_width;
    int box_width, box_height;  // the picture box
    int stretch;                // percent applied to widths (100 when no translation)
};
// work_width: the monitor's work area width; frame: the dialog frame's width;
// tr_percent: the widest translated text ratio (100 without a catalogue).
ControlsLayout controls_layout(int large_ui, int dpi, int work_width, int frame, int tr_percent);

// The Controller Model change on Player 1's tab: the Numpad 1-3 layout follows the
// 2-button pad. Returns 1 when A, B and C were moved.
int controls_model_keys(PadBinding *binding, int old_model, int new_model);
