// Mode 5 sprites: the per-line scan of the attribute table and the drawing over the
// merged background, with the per-line limits, X = 0 masking, collision and
// shadow/highlight.
#include <cstring>

#include "config.h"
#include "machine.h"
#include "vdp.h"

struct SpriteLine {
    uint16_t row;  // the sprite's line shown (0 = its top line)
    uint16_t x;
    uint16_t attr;
    uint16_t size;  // bits 3-2 width - 1, bits 1-0 height - 1, in cells
};

static SpriteLine sprite_lists[2][80];

static uint32_t visible_width(void)
{
    int32_t w = frame_bitmap.viewport.w;
    if (w < 0) w = 0;
    if (w > 320) w = 320;
    return (uint32_t)w;
}

static uint32_t vram_word(uint32_t addr)
{
    addr &= 0xFFFE;
    return vdp.vram[addr] | ((uint32_t)vdp.vram[addr + 1] << 8);
}

// Walks the link chain and lists the sprites that cover position y (in the sprite's own
// coordinates: 8-line cells, or 16-line cells in interlace mode 2).
static void scan_sprites(int list, uint32_t y, uint32_t y_mask, uint32_t cell_lines)
{
    uint32_t width = visible_width();
    uint32_t limit = core_config.no_sprite_limit ? 80 : width / 16;
    if (limit > 80) limit = 80;
    uint32_t entries = vdp.sprite_pixel_budget / 4;
    SpriteLine *out = sprite_lists[list & 1];
    uint32_t count = 0, k = 0;
    for (uint32_t visited = 1;; visited++) {
        const uint8_t *c = vdp.sprite_cache + ((k * 8) & vdp.sprite_cache_mask & ~7u);
        uint32_t sy = (c[0] | ((uint32_t)c[1] << 8)) & y_mask;
        uint32_t link_size = c[2] | ((uint32_t)c[3] << 8);
        uint32_t height = cell_lines * (((link_size >> 8) & 3) + 1);
        if (y >= sy && y - sy < height) {
            if (count >= limit) {
                vdp.status |= VDP_STATUS_SPRITE_OVERFLOW;
                break;
            }
            uint32_t entry = vdp.sprite_table_base + k * 8;
            out[count].row = (uint16_t)(y - sy);
            out[count].x = (uint16_t)(vram_word(entry + 6) & 0x1FF);
            out[count].attr = (uint16_t)vram_word(entry + 4);
            out[count].size = (uint16_t)((link_size >> 8) & 0x0F);
            count++;
        }
        k = link_size & 0x7F;
        if (k == 0 || 4 * k >= width || visited >= entries) break;
    }
    sprite_list_count[list & 1] = (uint8_t)count;
}

void parse_sprites_m5(int line) { scan_sprites((line + 1) & 1, (uint32_t)line + 129, 0x1FF, 8); }

void parse_sprites_m5_im2(int line)
{
    scan_sprites((line + 1) & 1, 2u * ((uint32_t)line + 1) + (vdp.odd_field & 1) + 256, 0x3FF, 16);
}

// Draws the list through the given merge table into dst (line buffer 0 over the
// background, or the cleared buffer 1 for shadow/highlight). Returns through *drew whether
// any pixel was drawn and sets the collision bit when a pixel lands on an earlier sprite.
static void draw_sprites(int list, uint8_t *dst, const uint8_t *table, bool im2)
{
    uint32_t width = visible_width();
    int32_t budget = core_config.no_sprite_limit ? 2560 : vdp.sprite_pixel_budget;
    uint32_t count = sprite_list_count[list & 1];
    if (count > 80) count = 80;
    const SpriteLine *s = sprite_lists[list & 1];
    int32_t n = 0, next = 0;
    bool seen = sprite_dot_overflow != 0, masked = false, stopped = false;
    bool drew = false;
    uint32_t hit = 0;
    uint32_t cell_shift = im2 ? 4 : 3;
    for (uint32_t i = 0; i < count; i++, s++) {
        int32_t w = 8 * (((s->size >> 2) & 3) + 1);
        next = n + w;
        if (s->x == 0) {
            if (seen) masked = true;
        } else {
            seen = true;
            int32_t sx = (int32_t)s->x - 128;
            if (sx + w > 0 && sx < (int32_t)width && !masked) {
                int32_t cells = w / 8;
                if (budget < next) {
                    if (budget - n < 8) {
                        stopped = true;
                        break;
                    }
                    cells = (budget - n) / 8;
                }
                uint32_t attr = s->attr;
                uint32_t flip = (attr >> 11) & 3;
                uint32_t colour_bits = (attr >> 9) & 0x70;
                uint32_t cell_row = (s->row >> cell_shift) & 3;
                uint32_t pattern_row = s->row & 7;
                uint32_t half = ((s->row >> 3) & 1) ^ (flip >> 1);
                const uint8_t *cell_table =
                    render_tables.sprite_cell + ((flip << 8) | ((uint32_t)(s->size & 15) << 4) | (cell_row << 2));
                uint8_t *out = dst + 32 + sx;
                for (int32_t c = 0; c < cells; c++, out += 8) {
                    uint32_t offset = cell_table[c];
                    if (offset == 0xFF) continue;
                    uint32_t pattern =
                        im2 ? (((((attr & 0x3FF) + offset) << 1) | half) & 0x7FF) : ((attr + offset) & 0x7FF);
                    const uint8_t *src = pattern_cache + ((((flip << 11) | pattern) << 6) + (pattern_row << 3));
                    uint64_t pixels;
                    memcpy(&pixels, src, 8);
                    if (!pixels) continue;  // a transparent row of a cell draws nothing
                    drew = true;
                    for (int p = 0; p < 8; p++) {
                        if (!src[p]) continue;
                        uint32_t under = out[p];
                        hit |= under;
                        out[p] = table[(under << 8) | src[p] | colour_bits];
                    }
                }
            }
        }
        if (next >= budget) {
            stopped = true;
            break;
        }
        n = next;
    }
    sprite_dot_overflow = (uint8_t)(stopped && next >= (int32_t)width);
    if (drew && (hit & 0x80)) vdp.status |= VDP_STATUS_COLLISION;
}

void render_sprites_m5(int list) { draw_sprites(list, line_buffer[0], render_tables.sprite_merge, false); }

void render_sprites_m5_im2(int list) { draw_sprites(list, line_buffer[0], render_tables.sprite_merge, true); }

// Shadow/highlight: the sprites go into buffer 1 first, then the final table combines them
// with the background's priority bits into colour and intensity.
static void render_sprites_ste(int list, bool im2)
{
    uint32_t width = visible_width();
    memset(line_buffer[1], 0, width + 64);
    draw_sprites(list, line_buffer[1], render_tables.sprite_over_sprite, im2);
    uint8_t *b = line_buffer[0] + 32;
    const uint8_t *s = line_buffer[1] + 32;
    const uint8_t *table = render_tables.final_merge_ste;
    for (uint32_t x = 0; x < width; x++) b[x] = table[((uint32_t)b[x] << 8) | s[x]];
}

void render_sprites_m5_ste(int list) { render_sprites_ste(list, false); }
void render_sprites_m5_im2_ste(int list) { render_sprites_ste(list, true); }
