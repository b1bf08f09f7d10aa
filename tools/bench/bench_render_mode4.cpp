// Mode 4 renderer benchmark: a busy Master System II scene (scrolled background with
// both scroll locks, priority tiles, eight sprites on every line, overlaps) drawn line
// by line: background, sprites and the next line's sprite scan.
//
#include <cstring>

#include "bench.h"
#include "core/config.h"
#include "core/core.h"
#include "core/machine.h"
#include "core/vdp.h"

static void bench_m4_scene(void)
{
    console_model = MODEL_SMS2;
    const CoreConfig no_options{};
    core_config_set(&no_options);
    frame_bitmap.viewport.w = 256;
    frame_bitmap.viewport.h = 192;
    frame_bitmap.viewport.x = 0;
    memset(vdp.regs, 0, sizeof vdp.regs);
    vdp.regs[0] = 0x06 | 0x40 | 0x80;  // Mode 4, both scroll locks
    vdp.regs[1] = 0x40;
    vdp.regs[2] = 0xFF;
    vdp.regs[3] = 0xFF;
    vdp.regs[4] = 0xFF;
    vdp.regs[5] = 0xFF;
    vdp.regs[6] = 0xFF;
    vdp.regs[8] = 0x35;
    vdp.sms_vscroll = 0x4B;
    vdp.status = 0;
    for (uint32_t i = 0; i < sizeof pattern_cache; i++) pattern_cache[i] = (uint8_t)((i * 7 + (i >> 6)) & 15);
    // The 8-bit sprite merge: transparent, earlier sprite, priority background, sprite.
    for (uint32_t bg = 0; bg < 256; bg++) {
        for (uint32_t sc = 0; sc < 256; sc++) {
            uint8_t r;
            if (!(sc & 15) || (bg & 0x80)) r = (uint8_t)bg;
            else if ((bg & 0x20) && (bg & 15)) r = (uint8_t)((bg | 0x80) & ~0x40u);
            else r = (uint8_t)(0x90 | (sc & 15));
            render_tables.sprite_merge_8bit[(bg << 8) | sc] = r;
        }
    }
    for (uint32_t a = 0x3800; a < 0x3F00; a += 2) {
        uint32_t entry = ((a >> 1) * 37) & 0x1FFF;
        vdp.vram[a] = (uint8_t)entry;
        vdp.vram[a + 1] = (uint8_t)(entry >> 8);
    }
    // 64 sprites in eight bands of eight, each band 24 lines apart, overlapping in pairs.
    for (uint32_t k = 0; k < 64; k++) {
        vdp.vram[0x3F00 + k] = (uint8_t)((k / 8) * 24);
        vdp.vram[0x3F80 + 2 * k] = (uint8_t)((k % 8) * 28 + 4);
        vdp.vram[0x3F81 + 2 * k] = (uint8_t)(k * 3);
    }
    vdp.regs[1] |= 2;  // 8 x 16 sprites: every line of a band has eight
    sprite_list_count[0] = sprite_list_count[1] = 0;
    sprite_dot_overflow = 0;
}

double bench_render_mode4(void)
{
    bench_m4_scene();
    const int frames = 600;
    parse_sprites_m4(-1);
    double start = bench_now();
    for (int f = 0; f < frames; f++) {
        for (int line = 0; line < 192; line++) {
            vdp.current_line = (uint16_t)line;
            render_bg_mode4(line);
            render_sprites_m4(line & 1);
            parse_sprites_m4(line);
        }
        vdp.status = 0;
        vdp.sms_vscroll = (uint16_t)((vdp.sms_vscroll + 1) % 224);
    }
    double seconds = bench_now() - start;
    if (seconds <= 0) return 0;
    return (double)frames * 192.0 / seconds / (192.0 * 60.0);
}
