// CRT Geom 3x: a curved tube with rounded corners, four-tap Lanczos across each scanline,
// beams that widen with brightness, a two-colour dot mask and gamma 2.4 in, 2.2 out.
// Size-dependent tables and a per-output-pixel geometry map are built once per size; each
// call linearises the source and shades the output in up to four bands of rows.
#pragma once

#include <cstdint>

// The source position (0 to 1 across the picture) of an output pixel's centre after the
// curvature, and the brightness of the rounded screen edge there (0: outside, black).
struct CrtGeomMapEntry {
    float u, v;
    float corner;
};

struct CrtGeomSize {
    int32_t width, height, scale;
};

// One call's shading work; each band only reads it.
struct CrtGeomJob {
    const float *linear;  // W x H pixels of linear red, green, blue
    int32_t width, height;
    int32_t interlace;  // 1, or 2 for 400 rows or more
    int32_t field;      // 0 or 1
    int32_t out_width, out_height;
    uint16_t *dst;
    int32_t dst_pitch;
};

struct CrtGeomBand {
    void (*worker)(const CrtGeomJob *job, int32_t first_row, int32_t end_row);
    const CrtGeomJob *job;
    int32_t first_row, end_row;
};

// Screen fit: the point whose backward transform is the screen's centre, that centre, and
// the centre and size of the fitted picture in screen coordinates.
struct CrtGeomFit {
    double k0;
    double cx, cy;
    double centre_x, centre_y;
    double zoom;
};

extern float crt_geom_gamma_in[256];
extern float crt_geom_gamma_out[4097];
extern float crt_geom_lanczos[1024][4];
extern float *crt_geom_beam_current;  // 256 phases x 256 levels
extern float *crt_geom_beam_next;
extern CrtGeomMapEntry *crt_geom_map;  // 3W x 3H, row-major
extern CrtGeomSize crt_geom_size;      // what the tables and map were built for; 0s when none
extern uint32_t crt_geom_frame_counter;
// Bands the processor count allows (1 to 4), read on first use while 0; tests set it.
extern int32_t crt_geom_band_limit;

void crt_geom_render_rows(const CrtGeomJob *job, int32_t first_row, int32_t end_row);
uint32_t crt_geom_band_thread(void *band);
double crt_geom_scanline_weight(double distance, double level);
void crt_geom_forward_transform(double x, double y, double *out_x, double *out_y);
void crt_geom_backward_transform(double x, double y, double *out_x, double *out_y);
void crt_geom_screen_fit(CrtGeomFit *fit);

void crt_geom_free_scratch(void);
