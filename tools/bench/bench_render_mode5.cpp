// Mode 5 renderer benchmark: a busy H40 scene (two scrolled planes, a window split, line
// scroll and 80 sprites in 20-sprite bands) drawn line by line; the result is lines per
// second over the 224 x 60 lines a second of an NTSC display. Only the renderers, the
// line driver and their tables run; the chip state is laid out by hand.
#include <cstring>

#include "bench.h"
#include "core/config.h"
#include "core/core.h"
#include "core/machine.h"
#include "core/vdp.h"

static uint16_t bench_bitmap[320 * 240];

static void put_word(uint32_t a, uint32_t v)
{
    vdp.vram[a & 0xFFFE] = (uint8_t)v;
    vdp.vram[(a & 0xFFFE) + 1] = (uint8_t)(v >> 8);
}

static void bench_scene(void)
{
    render_init_tables();
    const CoreConfig no_options{};
    core_config_set(&no_options);
    console_model = MODEL_MEGA_DRIVE;
    memset(&frame_bitmap, 0, sizeof frame_bitmap);
    frame_bitmap.data = bench_bitmap;
    frame_bitmap.width = 320;
    frame_bitmap.height = 240;
    frame_bitmap.pitch = 640;
    frame_bitmap.viewport.w = 320;
    frame_bitmap.viewport.h = 224;
    render_reset();
    memset(&vdp, 0, sizeof vdp);
    vdp.regs[0] = 0x04;
    vdp.regs[1] = 0x74;
    vdp.regs[11] = 0x03;  // line scroll
    vdp.regs[12] = 0x81;  // H40
    vdp.regs[17] = 0x85;  // window right of column pair 5
    vdp.frame_lines = 262;
    vdp.plane_a_base = 0xC000;
    vdp.window_base = 0xD000;
    vdp.plane_b_base = 0xE000;
    vdp.sprite_table_base = 0xF000;
    vdp.hscroll_base = 0xB800;
    vdp.hscroll_line_mask = 0xFF;
    vdp.plane_column_mask = 0x1F;
    vdp.plane_row_shift = 7;
    vdp.plane_line_mask = 0xFF;
    vdp.sprite_table_mask = 0xFC00;
    vdp.sprite_cache_mask = 0x3FF;
    vdp.sprite_pixel_budget = 320;
    vdp.bg_renderer = render_bg_m5_fullscroll;
    vdp.sprite_renderer = render_sprites_m5;
    vdp.sprite_scanner = parse_sprites_m5;
    vdp.pattern_converter = update_pattern_cache_m5;
    window_clip_setup();
    uint32_t seed = 12345;
    for (uint32_t a = 0; a < 0xB800; a += 2) {
        seed = seed * 1103515245u + 12345u;
        put_word(a, seed >> 16);
    }
    for (uint32_t i = 0; i < 2048; i++) put_word(0xC000 + 2 * i, ((i * 7) & 0x7FF) | ((i & 3) << 13) | ((i & 8) << 12));
    for (uint32_t i = 0; i < 2048; i++) put_word(0xE000 + 2 * i, ((i * 13) & 0x7FF) | ((i & 1) << 11));
    for (uint32_t i = 0; i < 2048; i++) put_word(0xD000 + 2 * i, ((i * 5) & 0x7FF) | 0x2000);
    for (uint32_t line = 0; line < 256; line++) {
        put_word(0xB800 + 4 * line, line * 3);
        put_word(0xB802 + 4 * line, (uint32_t)(-(int32_t)line));
    }
    for (uint32_t k = 0; k < 80; k++) {
        uint32_t a = 0xF000 + 8 * k;
        uint32_t y = 128 + (k / 20) * 56 + (k % 4) * 4;
        uint32_t w1 = (15u << 8) | ((k + 1) % 80);
        put_word(a, y);
        put_word(a + 2, w1);
        put_word(a + 4, ((k * 16) & 0x7FF) | ((k & 3) << 13) | ((k & 1) << 15));
        put_word(a + 6, 128 + (k % 20) * 16);
        memcpy(vdp.sprite_cache + 8 * k, vdp.vram + a, 8);
    }
    for (uint32_t p = 0; p < 2048; p++) {
        vdp.pattern_dirty[p] = 0xFF;
        vdp.dirty_list[p] = (uint16_t)p;
    }
    vdp.dirty_count = 2048;
}

double bench_render_mode5(void)
{
    bench_scene();
    const int frames = 600;
    double start = bench_now();
    for (int f = 0; f < frames; f++)
        for (int line = 0; line < 224; line++) render_line(line);
    double seconds = bench_now() - start;
    if (seconds <= 0) return 0;
    return (frames * 224.0 / seconds) / (224.0 * 60.0);
}
