// A clean picture state for the renderer tests: VRAM, CRAM, VSRAM and the render state
// cleared, H40, display on, no finaliser, the default buffers, the systems' hooks filled.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "draw.h"
#include "draw_full.h"
#include "lumo.h"
#include "vdp.h"

struct DrawTest : ::testing::Test {
    void SetUp() override
    {
        LumoBindSystems();  // the systems' hooks, as the library's start-up fills them
        std::memset(&Lumo, 0, sizeof Lumo);
        std::memset(&LumoMem, 0, sizeof LumoMem);
        std::memset(VdpSATCache, 0, sizeof VdpSATCache);
        std::memset(HighLnSpr, 0, sizeof HighLnSpr);
        std::memset(HighPreSpr, 0, sizeof HighPreSpr);
        HighPreSprBank = 0;
        LumoIn.option_word = 0;
        LumoIn.hardware = 0;
        LumoIn.skip_frame = 0;
        LumoIn.h32_scale_mode = 0;
        FinalizeLine = nullptr;
        LumoDrawInit();
        HighPalCopies = 0;
        rendlines = 224;
        draw_next_line = draw_sprites_dirty = draw_mid_frame_sync = draw_frame_changed = 0;
        std::memset(DefHighCol, 0, sizeof DefHighCol);
        Lumo.video.reg[1] = VDP_R1_DISPLAY | VDP_R1_MODE5;
        Lumo.video.reg[12] = VDP_R12_H40;
        Lumo.video.reg[16] = 0x01;  // 64 x 32 planes
    }
    void TearDown() override
    {
        FinalizeLine = nullptr;
        LumoDrawInit();
        LumoIn.option_word = 0;
        LumoIn.hardware = 0;
    }
    // Pixel row r of tile n from 8 colours written as hex digits ("12345678").
    static void row(int n, int r, const char *px)
    {
        uint32_t v = 0;
        for (int i = 0; i < 8; i++) {
            const char c = px[i];
            v = v << 4 | (uint32_t)(c <= '9' ? c - '0' : c - 'A' + 10);
        }
        LumoMem.vram[(n * 16 + 2 * r) & 0x7FFF] = (uint16_t)(v >> 16);
        LumoMem.vram[(n * 16 + 2 * r + 1) & 0x7FFF] = (uint16_t)v;
    }
    static void solid(int n, int colour, int rows = 8)
    {
        const char hex[] = "0123456789ABCDEF";
        char s[9];
        for (int i = 0; i < 8; i++) s[i] = hex[colour];
        s[8] = 0;
        for (int r = 0; r < rows; r++) row(n, r, s);
    }
    static void reg(int r, int v) { Lumo.video.reg[r] = (uint8_t)v; }
    // A sprite table entry as the parser sees it (cache) and the interlace drawer (VRAM).
    static void sprite(int n, int y, int w, int h, int link, uint16_t attr, int x)
    {
        const uint32_t sat = (uint32_t)(Lumo.video.reg[5] & 0x7F) << 8;
        const uint16_t size = (uint16_t)((w - 1) << 10 | (h - 1) << 8 | link);
        VdpSATCache[n * 4] = (uint16_t)y;
        VdpSATCache[n * 4 + 1] = size;
        uint16_t *e = &LumoMem.vram[(sat + 4 * (uint32_t)n) & 0x7FFC];
        e[0] = (uint16_t)y, e[1] = size, e[2] = attr, e[3] = (uint16_t)x;
    }
};
