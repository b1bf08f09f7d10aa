// The bezel: a picture laid over the whole view in fullscreen, its transparent parts
// showing the game. It is decoded once, scaled to the view by nearest neighbour and kept
// twice: with premultiplied colours for GDI's alpha blend and with straight alpha for the
// Direct3D overlays. A file that cannot be read is left alone for a while.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int BEZEL_PATH_SIZE = 512;
constexpr int BEZEL_PICTURE_MAX = 8192;  // sides of the picture file, in pixels
constexpr int BEZEL_MIN_VIEW = 8;        // smaller views get no bezel
constexpr uint32_t BEZEL_RETRY_MS = 5000;

// The buffer of the premultiplied copy: plain memory by default; the program makes it a
// DIB section with its own DC (handle) so that GDI can blend from it.
struct BezelBufferOps {
    uint32_t *(*make)(int w, int h, void **handle);
    void (*release)(uint32_t *pixels, void *handle);
};
extern BezelBufferOps bezel_buffer_ops;
void bezel_buffer_ops_memory(void);

struct BezelState {
    uint32_t *premultiplied;  // top-down, A << 24 | R x A / 255 << 16 | G x A / 255 << 8 | B x A / 255
    void *premultiplied_handle;
    uint32_t *straight;  // A << 24 | R << 16 | G << 8 | B
    int w, h;
    char path[BEZEL_PATH_SIZE];
    char failed_path[BEZEL_PATH_SIZE];  // the last file that could not be read
    uint32_t failed_at;                 // its tick
};
extern BezelState bezel_state;

// The picture file as 8-bit RGBA (R, G, B, A bytes, rows top-down); null when it is not a
// picture stb_image reads or a side lies outside 1 to BEZEL_PICTURE_MAX.
uint8_t *bezel_decode(FILE *file, int *w, int *h);
void bezel_decode_free(uint8_t *rgba);

// Nearest neighbour from the iw x ih picture to w x h: column x x iw / w, row y x ih / h.
void bezel_scale(const uint8_t *rgba, int iw, int ih, int w, int h, uint32_t *premultiplied, uint32_t *straight);

// The bezel of path for a w x h view at tick now; 1 when it is loaded. An empty path or a
// side of 7 or less gives 0; a bezel loaded for the same path and size gives 1 at once; a
// path that failed less than BEZEL_RETRY_MS ago gives 0 without reading the file again.
int bezel_load_path(BezelState *s, const char *path, int w, int h, uint32_t now);
void bezel_drop(BezelState *s);
