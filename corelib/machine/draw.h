// The Mega Drive picture: the line renderer, the full-frame renderer and the line
// finalisers that turn 8-bit palette-index lines into the output.
#pragma once

#include <cstdint>

// Bits of the render status word (Lumo.est.rendstatus).
enum : uint32_t {
    RENDER_WIN_HIGH = 0x02,        // the window has high-priority tiles on this line
    RENDER_SPR_REPARSE = 0x04,     // every sprite must be parsed again
    RENDER_INTERLACE2 = 0x08,      // interlace double resolution
    RENDER_SPR_DIRTY = 0x10,       // the sprite table changed
    RENDER_PAL_COPIES = 0x20,      // the 8-bit output holds palette copies this frame
    RENDER_PLANE_ALL_HIGH = 0x40,  // a whole-line plane had only high-priority tiles
    RENDER_SHADOW_GONE = 0x80,     // the line's shadow bits are already cleared
    RENDER_H32 = 0x100,
    RENDER_H32_CENTRE = 0x200,
    RENDER_SKIP = 0x400,  // this frame is skipped
    RENDER_V30 = 0x800,
    RENDER_KEEP_SCALED = 0x1000,  // the scaled H32 line is also left in the line buffer
    RENDER_BGC_DMA = 0x4000,      // a backdrop-colour DMA is being drawn
    RENDER_H32_SCALE = 0x8000,
    RENDER_FRAME_AGAIN = 1u << 16,  // the frame must be drawn again
    RENDER_MID_SYNC = 1u << 17,     // the frame was synced mid-way by a VDP access
    RENDER_LINE_FLAGS = RENDER_WIN_HIGH | RENDER_PLANE_ALL_HIGH | RENDER_SHADOW_GONE,
};

// Line buffer: 8 hidden bytes, 320 pixels, 8 more. Frame buffer: 8 + 328 x 256 bytes.
enum : int {
    LINE_BUF_SIZE = 336,
    FRAME_STRIDE = 328,
    FRAME_BUF_SIZE = 8 + 328 * 256,
};

extern int rendlines;            // active lines of the frame (224 or 240)
extern int draw_next_line;       // first line not drawn yet
extern int draw_sprites_dirty;   // the sprite table changed since the sprites were parsed
extern int draw_mid_frame_sync;  // the frame was drawn in parts
extern int draw_frame_changed;   // something visible changed in this frame

// Buffers and the current finaliser.
extern uint8_t DefHighCol[LINE_BUF_SIZE];
extern uint16_t DefOutBuff[640];
extern uint8_t LumoDraw2FB_[FRAME_BUF_SIZE];
extern uint8_t *HighColBase;
extern int HighColIncrement;
extern void *DrawLineDestBase;
extern int DrawLineDestIncrement;
extern uint8_t *DrawLineBuf;  // the current line's buffer (pixel 0 at byte 8)
extern void *DrawLineDest;    // where the current line's output goes
extern uint8_t *Draw2Buf;     // the full-frame renderer's buffer and its stride
extern int Draw2Stride;
extern uint16_t HighPal[0x100];
extern uint16_t HighPalSnap[4][0x40];
extern int HighPalCopies;
typedef void (*FinalizeLineFn)(int sh, int line);
extern FinalizeLineFn FinalizeLine;

// Backdrop-colour DMA state.
extern const uint16_t *BgcDMAbase;
extern uint32_t BgcDMAmask, BgcDMAsrc;
extern int BgcDMAlen, BgcDMAoffs;

// High-priority tile caches of the line renderer: 41 entries and a terminating word.
struct HighCacheEntry {
    uint32_t tile;    // name-table entry, x << 16, bit 25: a cut edge tile
    uint32_t pixels;  // the tile's pixel row, masked to its visible part
};
enum : int { HIGH_CACHE_ENTRIES = 41, HIGH_CACHE2_ENTRIES = 29 * 41 };
extern HighCacheEntry HighCacheA[HIGH_CACHE_ENTRIES + 1];
extern HighCacheEntry HighCacheB[HIGH_CACHE_ENTRIES + 1];

// Per-line sprite lists and the parsed sprite records (two banks of 128).
extern uint8_t HighLnSpr[240][32];
extern uint32_t HighPreSpr[2 * 128 * 2 + 2];
extern int HighPreSprBank;
extern int DrawScanline;  // the line the plane, window and sprite drawers draw
// VRAM tile-row reads of the plane drawers, counted on from start-up: the rows the
// plane loop reuses or skips as blank are not read.
extern uint32_t DrawPlaneRowReads;

// Entry points.
void LumoDrawInit(void);
void LumoFrameStart(void);
// Draws the lines up to line to; blank_on/blank_off are the H counters of a display switch.
void LumoDrawSync(int to, int blank_on, int blank_off);
void LumoDrawRefreshSprites(void);
void LumoFrameFull(void);
void ParseSprites(int to, int late_enable);
void LumoLine(int line, int sh, int bg, int blank_from, int blank_until);

// Layer drawers of the line renderer (into DrawLineBuf, line DrawScanline).
void DrawLayer(int layer, HighCacheEntry *cache, int first_cell, int end_cell);
void DrawTilesFromCache(const HighCacheEntry *cache, int sh);
void DrawLayerForced(int layer, int cells);
void DrawWindow(int first_pair, int end_pair, int prio, int sh);
void DrawAllSpritesInterlace(int prio);
enum : int { LAYER_PLANE_B = 1, LAYER_SH = 2, LAYER_WHOLE_LINE = 8 };

// Output formats, buffers and palettes.
enum : int { OUT_FORMAT_NONE = 0, OUT_FORMAT_555 = 1, OUT_FORMAT_8BIT = 2 };
void LumoDrawSetOutFormat(int which, int line_32x);
void *LumoDrawSetOutBuf(void *buf, int stride);
void LumoDrawSetOutBufMD(void *buf, int stride);
void LumoDrawSetInternalBuf(void *buf, int stride);
void LumoDraw2SetOutBuf(void *buf, int stride);
void LumoDraw2Init(void);
void FinalizeLine555(int sh, int line);
void FinalizeLine8bit(int sh, int line);
void LumoDoHighPal555(int sh);
void LumoDrawUpdateHighPal(void);
// A CRAM DMA into the backdrop colour while the display is off: a run of colours.
// mask is the source window's byte mask.
void LumoDrawBgcDMA(const uint16_t *base, uint32_t source, uint32_t mask, int length, int pos);
void LumoDrawBgcDMAReset(void);
// The 8-bit output's palette state at frame start.
void draw_out_frame_start(void);
void memset32(void *dst, uint32_t value, int count);
// One CRAM word as RGB565 (full levels 29/58/29).
uint16_t cram_to_rgb565(uint16_t c);
