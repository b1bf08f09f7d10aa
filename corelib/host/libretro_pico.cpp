// The Sega Pico for the host: page turns, the pen's input modes and its movement from the
// pad, and the Storyware page and pad pictures ("<game>_<page>.png", "<game>_pad.png")
// laid over the screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libretro_core.h"
#include "lumo.h"
#include "lumo_log.h"
#include "pico.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ASSERT(x) ((void)0)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Loads PNG pictures, scales them to 16-bit RGB565 and lays them over the game's frame, and turns
// pad presses into page, input mode and pen position. The page and mode that run_events_pico sets
// choose the picture emu_pico_overlay asks load_pico_overlay for, which keeps one scaled picture
// at a time. The cached pointer also feeds back into input: whether a picture is loaded decides if
// a button press leaves pen mode.
uint16_t *pico_overlay;
// -2 stands for nothing loaded: pages count from 0 and -1 is the pad picture, so the first request
// can't match.
int pico_overlay_page = -2, pico_w, pico_h;

namespace {

enum : long { PICO_FILE_MAX = 64L << 20 };

bool file_exists(const char *path)
{
    RFILE *f = rfopen(path, "rb");
    if (!f) return false;
    rfclose(f);
    return true;
}

// The whole file into a heap block; NULL with its log line.
uint8_t *read_whole(const char *path, size_t *size)
{
    RFILE *f = rfopen(path, "rb");
    if (!f) {
        lprintf("can't read png file %s", path);
        return nullptr;
    }
    int64_t length = -1;
    if (rfseek(f, 0, 2) == 0) length = rftell(f);
    uint8_t *data = nullptr;
    // The length is checked before it becomes an allocation size, and the second seek is needed
    // because measuring left the position at the end.
    if (length > 0 && length <= PICO_FILE_MAX && rfseek(f, 0, 0) == 0)
        data = static_cast<uint8_t *>(std::malloc((size_t)length));
    if (!data) {
        lprintf(length > 0 ? "oom while reading png file %s" : "can't read png file %s", path);
        rfclose(f);
        return nullptr;
    }
    *size = rfread(data, 1, (size_t)length, f);
    rfclose(f);
    return data;
}

}  // namespace

// Writes nothing on failure, and on success leaves the borders around the picture untouched, so
// the caller must clear out, which needs room for w * h pixels.
bool pico_picture_fit(const uint8_t *file, size_t size, uint16_t *out, int w, int h)
{
    if (!file || size == 0 || size > (size_t)PICO_FILE_MAX || w <= 0 || h <= 0) return false;
    int pw = 0, ph = 0, channels = 0;
    uint8_t *rgba = stbi_load_from_memory(file, (int)size, &pw, &ph, &channels, 4);
    if (!rgba) return false;
    // 16.16 steps in 64 bits: a large picture's width << 16 passes 32 bits.
    const int64_t fw = ((int64_t)pw << 16) / w, fh = ((int64_t)ph << 16) / h;
    // The larger step wins, so both sides fit and the shape is kept. For 640x480 into 320x224, fw
    // is 131072 and fh 140434; f = 140434 gives sw 298 and sh 224, hence left 11 and top 0.
    const int64_t f = fw > fh ? fw : fh;
    const int64_t sw = ((int64_t)pw << 16) / f, sh = ((int64_t)ph << 16) / f;
    const int top = (int)((h - sh) / 2), left = (int)((w - sw) / 2);
    int row = top;
    // The extra 1 makes up for the fraction lost in f: in that example 224 steps of 140434 end at
    // 31457216, short of 480 << 16 = 31457280, and a 225th row would start.
    for (int64_t y = 0; y < ((int64_t)ph << 16) && row < h; y += f + 1, row++) {
        // Truncated steps can make the picture larger than its box: 1x1 into 1000x1000 gives f =
        // 65, sh = 1008 and top = -4.
        if (row < 0) continue;
        const uint8_t *src = rgba + (size_t)(y >> 16) * (size_t)pw * 4;
        uint16_t *dst = out + (size_t)row * w;
        int col = left;
        for (int64_t x = 0; x < ((int64_t)pw << 16) && col < w; x += f + 1, col++) {
            if (col < 0) continue;
            const uint8_t *p = src + (size_t)(x >> 16) * 4;
            // Alpha is ignored. Red 255, green 128, blue 0 becomes 0xFC00.
            dst[col] = (uint16_t)(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
        }
    }
    stbi_image_free(rgba);
    return true;
}

void free_pico_overlay(void)
{
    std::free(pico_overlay);
    pico_overlay = nullptr;
    pico_overlay_page = -2;
    pico_w = pico_h = 0;
}

// The cache owns the returned block: callers must not free it, and it lasts until a call with
// another page or size, or free_pico_overlay. The path is not part of the key.
uint16_t *load_pico_overlay(int page, int w, int h)
{
    if (page == pico_overlay_page && w == pico_w && h == pico_h) return pico_overlay;
    std::free(pico_overlay);
    pico_overlay = nullptr;
    // The key is stored before loading, so a missing or bad file is remembered as NULL and not
    // searched for again on every frame.
    pico_overlay_page = page;
    pico_w = w;
    pico_h = h;
    if (!pico_overlay_path[0] || w <= 0 || h <= 0) return nullptr;

    // The extension is cut off: "game.md" with page 3 gives "game_3.png".
    const char *dot = std::strrchr(pico_overlay_path, '.');
    const int stem = dot ? (int)(dot - pico_overlay_path) : (int)std::strlen(pico_overlay_path);
    char which[8];
    if (page >= 0) std::snprintf(which, sizeof which, "%c", '0' + LumoPicohw.page % 10);
    else std::snprintf(which, sizeof which, "pad");
    char path[PICO_PATH_MAX + 16];
    std::snprintf(path, sizeof path, "%.*s_%s.png", stem, pico_overlay_path, which);
    if (!file_exists(path)) {
        std::snprintf(path, sizeof path, "%.*s_%s.PNG", stem, pico_overlay_path, which);
        if (!file_exists(path)) return nullptr;
    }
    std::printf("found Pico file: %s\n", path);

    pico_overlay = static_cast<uint16_t *>(std::calloc((size_t)w * h, 2));
    size_t size = 0;
    uint8_t *file = pico_overlay ? read_whole(path, &size) : nullptr;
    if (!file || !pico_picture_fit(file, size, pico_overlay, w, h)) {
        if (file) lprintf("can't decode png file %s", path);
        std::free(file);
        std::free(pico_overlay);
        pico_overlay = nullptr;
        return nullptr;
    }
    std::free(file);
    return pico_overlay;
}

// The pitch counts pixels, not bytes, because it is added to a uint16_t pointer.
void emu_pico_overlay(uint16_t *frame, int w, int h, int pitch)
{
    uint16_t *picture;
    int n;
    if (pico_inp_mode == 1) {
        // A Storyware picture is half as high as the frame is wide: 320x224 gives 160 lines, with
        // the game's picture left visible below.
        n = w / 2 < h ? w / 2 : h;
        picture = load_pico_overlay(LumoPicohw.page, w, n);
    } else if (pico_inp_mode == 2) {
        n = h;
        picture = load_pico_overlay(-1, w, h);
    } else {
        return;
    }
    if (!picture) return;
    for (int y = 0; y < n; y++) std::memcpy(frame + (size_t)y * pitch, picture + (size_t)y * w, (size_t)w * 2);
    // One black line parts the picture from the game; the pad picture fills the frame and has
    // none.
    if (n < h) std::memset(frame + (size_t)n * pitch, 0, (size_t)w * 2);
}

void run_events_pico(unsigned events)
{
    if (events & (1u << RETRO_DEVICE_ID_JOYPAD_L)) {
        LumoPicohw.page = LumoPicohw.page > 0 ? LumoPicohw.page - 1 : 0;
        emu_status_msg("Page %i", (int)LumoPicohw.page);
    }
    if (events & (1u << RETRO_DEVICE_ID_JOYPAD_R)) {
        LumoPicohw.page = LumoPicohw.page < 7 ? LumoPicohw.page + 1 : 7;
        if (LumoPicohw.page == 7) emu_status_msg("Test Page");
        else emu_status_msg("Page %i", (int)LumoPicohw.page);
    }
    if (events & (1u << RETRO_DEVICE_ID_JOYPAD_X)) {
        pico_inp_mode = pico_inp_mode == 2 ? 0 : 2;
        emu_status_msg(pico_inp_mode ? "Input: Pen on Pad" : "Input: D-Pad");
    }
    if (events & (1u << RETRO_DEVICE_ID_JOYPAD_Y)) {
        pico_inp_mode = pico_inp_mode == 1 ? 0 : 1;
        emu_status_msg(pico_inp_mode ? "Input: Pen on Storyware" : "Input: D-Pad");
    }
    if (events & (1u << RETRO_DEVICE_ID_JOYPAD_START)) {
        const bool was_up = (LumoPicohw.pen_pos[0] & 0x8000) != 0;
        // Bit 15 of both position words means pen up, so they are flipped together.
        LumoPicohw.pen_pos[0] ^= 0x8000;
        LumoPicohw.pen_pos[1] ^= 0x8000;
        emu_status_msg("Pen %s", was_up ? "Down" : "Up");
    }
    if (pico_inp_mode == 0) return;
    if ((LumoIn.pads[0] & 0x20) && pico_overlay) {
        pico_inp_mode = 0;
        emu_status_msg("Input: D-Pad");
        return;
    }
    uint16_t &pad = LumoIn.pads[0];
    if (pad & 0x1) pico_pen_y--;
    if (pad & 0x2) pico_pen_y++;
    if (pad & 0x4) pico_pen_x--;
    if (pad & 0x8) pico_pen_x++;
    // The directions have moved the pen, so they are removed before the game can see them as D-pad
    // presses.
    pad &= (uint16_t)~0xF;
    // These limits keep the cursor, which reaches from 1 before to 2 past the pen, inside 320x224:
    // 317 + 2 = 319 and 221 + 2 = 223.
    pico_pen_y = pico_pen_y < 1 ? 1 : pico_pen_y > 221 ? 221 : pico_pen_y;
    pico_pen_x = pico_pen_x < 1 ? 1 : pico_pen_x > 317 ? 317 : pico_pen_x;
    // The base tells the two surfaces apart: Storyware gives y words 761 to 981, the pad 509 to
    // 729.
    const int y_base = pico_inp_mode == 1 ? 760 : 508;
    LumoPicohw.pen_pos[0] = (LumoPicohw.pen_pos[0] & 0x8000) | (pico_pen_x + 60);
    LumoPicohw.pen_pos[1] = (LumoPicohw.pen_pos[1] & 0x8000) | (pico_pen_y + y_base);
}
