// The VDP Viewer: the Mega Drive video chip as a game has programmed it (registers,
// colours, tiles, the sprite table, the planes, the sprite layer and the scroll tables),
// its dump and load buttons and the double-click edits. Main-core games are read from the
// machine's video chip, 32X games through the library's memory export.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chip_view.h"

extern const ChipViewDescriptor vdp_view_descriptor;

enum : int {
    VDP_PAGE_REGISTERS = 0,
    VDP_PAGE_PALETTE = 1,
    VDP_PAGE_TILES = 2,
    VDP_PAGE_SPRITES = 3,
    VDP_PAGE_PLANE_A = 4,
    VDP_PAGE_PLANE_B = 5,
    VDP_PAGE_WINDOW = 6,
    VDP_PAGE_SPRITE_LAYER = 7,
    VDP_PAGE_SPRITE_PREVIEW = 8,
    VDP_PAGE_H_SCROLL = 9,
    VDP_PAGE_V_SCROLL = 10,
    VDP_PAGES = 11,
    VDP_VIEW_REGISTERS = 24,
};

struct VdpSpriteEntry {
    int x, y, width, height, link, tile, palette, priority, hflip, vflip;
};

// What the viewer needs of the windows: the Save As and Open dialogs, the Edit Video
// Register dialog and the colour dialog. The window layer binds them.
struct VdpViewHost {
    bool (*save_file)(void *owner, const char *title, const char *name, const char *filter, const void *data,
                      size_t length);
    uint8_t *(*load_file)(void *owner, const char *title, const char *filter, uint32_t *length);  // heap, or null
    int (*reg_edit)(void *owner, int line);
    // The colour dialog on rgb (0x00RRGGBB); true with the chosen colour.
    bool (*pick_color)(void *owner, uint32_t rgb, uint32_t *chosen);
};
extern VdpViewHost vdp_view_host;

// The line last clicked on a text page of the VDP Viewer, -1 for none.
extern int vdp_view_register_line;

int vdp_view_check(char *message, int size);
uint32_t vdp_view_cram_rgb(int entry);
int vdp_view_text_page(int page, int option, ChipViewLine *lines, int room);
int vdp_view_picture(int page, int option, uint32_t *pixels, int *width, int *height, char *message, int size);
void vdp_view_picture_page(int page, int option, uint32_t *pixels, int *width, int *height);
VdpSpriteEntry vdp_view_read_sprite(int number);
void vdp_view_draw_tile(uint32_t *picture, int picture_width, int x, int y, int tile, int palette, bool hflip,
                        bool vflip, bool from_ram);
void vdp_view_draw_sprite(uint32_t *picture, int width, int height, int x, int y, const VdpSpriteEntry &s);
void vdp_view_cell_text(int page, int option, int column, int row, bool locked, char out[CHIP_VIEW_STATUS]);
const char *vdp_view_caption(void);
void vdp_view_button(void *window, int page, int button, ChipViewLine *lines, int count);
void vdp_view_double_click(ChipView &v, int x, int y);

// The palette and YY-CHR files, the VRAM dump and the sprite list as bytes.
void vdp_view_palette_bytes(uint8_t out[128]);
void vdp_view_yychr_bytes(uint8_t out[768]);
void vdp_view_vram_bytes(uint8_t *out);  // 65,536 bytes
// The lines joined with CR LF into a heap buffer (the caller frees it).
char *vdp_view_sprite_list(ChipViewLine *lines, int count, size_t *length);
// The test palette: colours 0-47 as grays and a rainbow.
void vdp_view_gray_rainbow(void);
extern const uint16_t vdp_view_gray_rainbow_words[48];

// The Edit Video Register dialog's rules: whether it may open (after its messages) with
// the register and value it starts on; the typed hex value; the bit boxes' labels.
bool vdp_reg_edit_begin(int line, int *reg, int *value);
int vdp_reg_edit_parse(const char *text);
int vdp_view_register_value(int reg);  // 0 when the chip cannot be read
void vdp_reg_bit_label(int reg, int bit, char *out, int size);
// "00  Mode 1" to "17  DMA Source High".
void vdp_reg_list_entry(int reg, char *out, int size);
const char *vdp_register_name(int reg);
