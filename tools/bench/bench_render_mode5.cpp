// Mode 5 renderer benchmark: a busy H40 scene (two scrolled planes, a window split, line
// scroll and 80 sprites in 20-sprite bands) drawn line by line; the result is lines per
// second over the 224 x 60 lines a second of an NTSC display.
#include <cstring>

#include "bench.h"
#include "core/config.h"
#include "core/machine.h"
#include "core/vdp.h"

// Neighbours the frame loops and the video output provide in the full program.
__attribute__((weak)) void render_line_hooked(int line) { render_line(line); }
__attribute__((weak)) void md_ntsc_filter_line(const void*, const uint16_t*, const uint8_t*, int, int) {}
__attribute__((weak)) void sms_ntsc_filter_line(const void*, const uint16_t*, const uint8_t*, int, int) {}
__attribute__((weak)) void* md_ntsc_table;
__attribute__((weak)) void* sms_ntsc_table;
__attribute__((weak)) uint8_t megacd_boot_cartridge(void) { return 0; }
__attribute__((weak)) int megacd_sub_irq_ack(int) { return -1; }
__attribute__((weak)) void* svp_record;
__attribute__((weak)) CpuDebugHook debug_access_hook;
static uint8_t bench_special_flags;
__attribute__((weak)) uint8_t* cart_special_byte(void) { return &bench_special_flags; }
__attribute__((weak)) uint32_t io_read(uint32_t) { return 0; }

static uint16_t bench_bitmap[320 * 240];

static void put_word(uint32_t a, uint32_t v) {
    vdp.vram[a & 0xFFFE] = (uint8_t)v;
    vdp.vram[(a & 0xFFFE) + 1] = (uint8_t)(v >> 8);
}

static void bench_scene(void) {
    render_init_tables();
    memset(&core_config, 0, sizeof core_config);
    console_model = MODEL_MEGA_DRIVE;
    memset(&frame_bitmap, 0, sizeof frame_bitmap);
    frame_bitmap.data = bench_bitmap;
    frame_bitmap.width = 320;
    frame_bitmap.height = 240;
    frame_bitmap.pitch = 640;
    render_reset();
    vdp_init();
    vdp_reset();
    static const uint16_t regs[] = {0x8004, 0x8174, 0x8C81, 0x8F02, 0x8230, 0x8334, 0x8407, 0x8578,
                                    0x8D2E, 0x9001, 0x8B03, 0x9185, 0x9200};
    for (uint16_t r : regs) vdp_write_control_68k(r);
    frame_bitmap.viewport.w = 320;
    frame_bitmap.viewport.h = 224;
    uint32_t seed = 12345;
    for (uint32_t a = 0; a < 0xB800; a += 2) {
        seed = seed * 1103515245u + 12345u;
        put_word(a, seed >> 16);
    }
    for (uint32_t i = 0; i < 2048; i++) put_word(0xC000 + 2 * i, (i * 7) & 0x7FF | ((i & 3) << 13) | ((i & 8) << 12));
    for (uint32_t i = 0; i < 2048; i++) put_word(0xE000 + 2 * i, (i * 13) & 0x7FF | ((i & 1) << 11));
    for (uint32_t i = 0; i < 2048; i++) put_word(0xD000 + 2 * i, (i * 5) & 0x7FF | 0x2000);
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
        put_word(a + 4, (k * 16) & 0x7FF | ((k & 3) << 13) | ((k & 1) << 15));
        put_word(a + 6, 128 + (k % 20) * 16);
        vdp.sprite_cache[8 * k] = (uint8_t)y;
        vdp.sprite_cache[8 * k + 1] = (uint8_t)(y >> 8);
        vdp.sprite_cache[8 * k + 2] = (uint8_t)w1;
        vdp.sprite_cache[8 * k + 3] = (uint8_t)(w1 >> 8);
    }
    vdp_mark_all_dirty(2048);
}

double bench_render_mode5(void) {
    bench_scene();
    const int frames = 600;
    double start = bench_now();
    for (int f = 0; f < frames; f++)
        for (int line = 0; line < 224; line++) render_line(line);
    double seconds = bench_now() - start;
    if (seconds <= 0) return 0;
    return (frames * 224.0 / seconds) / (224.0 * 60.0);
}
