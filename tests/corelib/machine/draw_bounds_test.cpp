// Random registers, VRAM, VSRAM, CRAM and sprite tables driven through every renderer,
// writer and finaliser: nothing is written outside the line buffer, the frame buffer or
// the 320 x 240 output (guard bytes around each; the sanitizer build checks the rest).
#include <random>

#include "draw_fixture.h"

namespace {

constexpr int kGuard = 64;
constexpr uint8_t kFill = 0x5A;

struct Guarded {
    uint8_t line[kGuard + LINE_BUF_SIZE + kGuard];
    uint8_t frame[kGuard + FRAME_BUF_SIZE + kGuard];
    uint8_t out[kGuard + 320 * 240 * 2 + kGuard];
};
Guarded g;

bool guards_intact(const uint8_t *block, size_t size)
{
    for (int i = 0; i < kGuard; i++)
        if (block[i] != kFill || block[kGuard + size + i] != kFill) return false;
    return true;
}

struct Bounds : DrawTest {
    std::mt19937 rng{20261216};
    bool stale_lists = false;
    uint32_t rnd(uint32_t n) { return (uint32_t)(rng() % n); }
    void randomise()
    {
        for (int i = 0; i < 0x20; i++) Lumo.video.reg[i] = (uint8_t)rng();
        Lumo.video.reg[1] |= VDP_R1_MODE5;
        if (rnd(4)) Lumo.video.reg[1] |= VDP_R1_DISPLAY;
        Lumo.video.debug_layers = rnd(3) ? 0 : (uint8_t)rng();
        for (uint16_t &w : LumoMem.vram) w = (uint16_t)rng();
        for (uint16_t &w : LumoMem.vsram) w = (uint16_t)rng();
        for (uint16_t &w : LumoMem.cram) w = (uint16_t)rng();
        for (uint16_t &w : VdpSATCache) w = (uint16_t)rng();
        for (auto &l : HighLnSpr)
            for (uint8_t &b : l) b = (uint8_t)rng();
        for (uint32_t &w : HighPreSpr) w = (uint32_t)rng();
        const uint32_t opts[] = {OPT_ACC_SPRITES, OPT_NO_SPRITE_LIMIT, OPT_H32_SCALE, OPT_H32_NO_CENTRE};
        LumoIn.option_word = 0;
        for (uint32_t o : opts)
            if (rnd(2)) LumoIn.option_word |= o;
        LumoIn.h32_scale_mode = (uint16_t)rnd(4);
        const uint16_t hw[] = {0, 0, HW_GG, HW_SMS};
        LumoIn.hardware = hw[rnd(4)];
        Lumo.m.version = (uint8_t)rng();
        Lumo.m.palette_dirty = 1;
        Lumo.est.rendstatus = (uint32_t)rng();  // whatever the last frame left
        Lumo.est.rendstatus_old = -1;
        draw_sprites_dirty = (int)rnd(2);
        stale_lists = !rnd(3);  // lines drawn from the line records as they are
        if (stale_lists)
            Lumo.est.rendstatus &= ~(RENDER_SPR_REPARSE | RENDER_SPR_DIRTY | RENDER_SKIP), draw_sprites_dirty = 0;
    }
    // A frame of the line renderer with display switches and a backdrop DMA on the way.
    void line_frame()
    {
        LumoFrameStart();
        Lumo.est.rendstatus |= RENDER_FRAME_AGAIN;
        for (int line = 0; line < rendlines; line += 1 + (int)rnd(40)) {
            if (!rnd(4)) LumoDrawBgcDMA(LumoMem.ram, rng(), 0xFFFF, (int)rnd(2000) - 200, (int)rnd(200) - 10);
            Lumo.m.scanline = (uint16_t)line;
            draw_sprites_dirty |= !stale_lists && !rnd(3);
            LumoDrawRefreshSprites();
            LumoDrawSync(line, (int)rnd(3) ? 0 : (int)rnd(200), (int)rnd(3) ? 0 : (int)rnd(200));
        }
        LumoDrawSync(rendlines - 1, 0, 0);
    }
};

TEST_F(Bounds, RandomPicturesStayInsideTheBuffers)
{
    std::memset(&g, kFill, sizeof g);
    for (int round = 0; round < 24; round++) {
        randomise();
        // RGB565 lines into the output, the line buffer reused.
        LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
        LumoDrawSetInternalBuf(g.line + kGuard, 0);
        LumoDrawSetOutBufMD(g.out + kGuard, 640);
        line_frame();
        // 8-bit lines, then drawn in place in the frame buffer.
        LumoDrawSetOutFormat(OUT_FORMAT_8BIT, 0);
        LumoDrawSetInternalBuf(g.line + kGuard, 0);
        LumoDrawSetOutBufMD(g.out + kGuard, 320);
        line_frame();
        LumoDrawSetOutBufMD(g.frame + kGuard, FRAME_STRIDE);
        line_frame();
        // No finaliser: the line renderer and the full-frame renderer into the frame buffer.
        LumoDrawSetOutFormat(OUT_FORMAT_NONE, 0);
        LumoDrawSetOutBufMD(g.frame + kGuard, FRAME_STRIDE);
        line_frame();
        LumoFrameStart();
        LumoFrameFull();
        ASSERT_TRUE(guards_intact(g.line, LINE_BUF_SIZE)) << round;
        ASSERT_TRUE(guards_intact(g.frame, FRAME_BUF_SIZE)) << round;
        ASSERT_TRUE(guards_intact(g.out, 320 * 240 * 2)) << round;
    }
    int drawn = 0;
    for (size_t i = kGuard; i < kGuard + 320 * 240 * 2; i++) drawn += g.out[i] != kFill;
    EXPECT_GT(drawn, 320 * 200);  // the frames were drawn
    LumoDrawSetOutFormat(OUT_FORMAT_NONE, 0);
    LumoDrawSetOutBufMD(nullptr, 0);
}

}  // namespace
