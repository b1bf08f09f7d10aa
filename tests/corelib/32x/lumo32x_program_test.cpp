// Hand-assembled programs on all three CPUs: both SH-2s fill the frame buffer, the 68000
// swaps it and checks the overwrite image.
#include "lumo32x_fixture.h"

namespace {

using Program = Lumo32xTest;

// An SH-2 filler: count words of value from base, then a signal byte to comm register
// gbr_disp (in words from GBR), then an endless loop.
std::vector<uint16_t> sh2_filler(uint8_t value, uint8_t signal, uint8_t gbr_disp, uint32_t base, uint32_t count)
{
    return {
        0xD105,                         // mov.l @(0x18,pc),r1: base
        0xD206,                         // mov.l @(0x1c,pc),r2: count
        (uint16_t)(0xE300 | value),     // mov #value,r3
        0x2131,                         // 06: mov.w r3,@r1
        0x7102,                         // add #2,r1
        0x4210,                         // dt r2
        0x8BFB,                         // bf 06
        (uint16_t)(0xE000 | signal),    // mov #signal,r0
        (uint16_t)(0xC100 | gbr_disp),  // mov.w r0,@(disp,gbr)
        0xAFFE,
        0x0009,
        0x0009,  // bra . ; nop
        (uint16_t)(base >> 16),
        (uint16_t)base,
        (uint16_t)(count >> 16),
        (uint16_t)count,
    };
}

TEST_F(Program, BothSh2sFillTheHiddenBufferAndThe68000SwapsIt)
{
    make_32x_image(0x10000, 0x800, 0, 0x40);
    put_words(0x800, sh2_filler(0x11, 0x4D, 0x14, 0x24000000, 0x8000));  // master: first half, comm 4
    put_words(0x820, sh2_filler(0x22, 0x53, 0x15, 0x24010000, 0x8000));  // slave: second half, comm 5
    put_words(0x200, {
                         0x33FC, 0x0003, 0x00A1, 0x5100,          // move.w #3,$A15100
                         0x0C79, 0x004D, 0x00A1, 0x5128, 0x66F6,  // wait for the master
                         0x0C79, 0x0053, 0x00A1, 0x512A, 0x66F6,  // and the slave
                         0x33FC, 0x0001, 0x00A1, 0x5180,          // a packed-pixel bitmap
                         0x0839, 0x0007, 0x00A1, 0x518A, 0x66F6,  // out of VBLANK
                         0x33FC, 0x0001, 0x00A1, 0x518A,          // FS = 1
                         0x33F9, 0x00A1, 0x518A, 0x00FF, 0x0000,  // FBCR -> $FF0000
                         0x0839, 0x0007, 0x00A1, 0x518A, 0x67F6,  // wait for VBLANK
                         0x33F9, 0x00A1, 0x518A, 0x00FF, 0x0002,  // FBCR -> $FF0002
                         0x33FC, 0xABCD, 0x0084, 0x0000,          // move.w #$ABCD,$840000
                         0x33FC, 0x1200, 0x0086, 0x0000,          // overwrite image: #$1200
                         0x33F9, 0x0084, 0x0000, 0x00FF, 0x0004,  // -> $FF0004
                         0x13FC, 0x0000, 0x0084, 0x0001,          // a zero byte
                         0x33F9, 0x0084, 0x0000, 0x00FF, 0x0006,  // -> $FF0006
                         0x33FC, 0x600D, 0x00FF, 0x0008,          // done
                         0x60FE,
                     });
    insert();
    LumoLoopPrepare();
    int frames = 0;
    while (LumoMem.ram[4] != 0x600D && frames < 10) {
        LumoFrame();
        frames++;
    }
    ASSERT_EQ(LumoMem.ram[4], 0x600Du);
    EXPECT_LE(frames, 6);
    const uint16_t *shown = Lumo32xMem->dram[1];
    for (uint32_t i : {0u, 0x7FFFu}) EXPECT_EQ(shown[i], 0x0011u) << i;
    for (uint32_t i : {0x8000u, 0xFFFFu}) EXPECT_EQ(shown[i], 0x0022u) << i;
    EXPECT_EQ(LumoMem.ram[0] & P32X_FB_FS, 0u);  // asked for, not yet taken
    EXPECT_EQ(LumoMem.ram[1] & P32X_FB_FS, 1u);  // taken at VBLANK
    EXPECT_EQ(LumoMem.ram[2], 0x12CDu);
    EXPECT_EQ(LumoMem.ram[3], 0x12CDu);
    EXPECT_EQ(Lumo32xMem->dram[0][0], 0x12CDu);  // the CPUs now reach the other buffer
}

}  // namespace

namespace {

uint32_t sdram_long(uint32_t a) { return (uint32_t)Lumo32xMem->sdram[a >> 1] << 16 | Lumo32xMem->sdram[(a >> 1) + 1]; }

// The master enables H and V interrupts (H count 0: every line) and counts both in SDRAM
// from handlers that clear their source.
TEST_F(Program, MasterCountsHintEveryLineAndVintEveryFrame)
{
    make_32x_image(0x10000, 0x800, 0, 0x180);
    put_long(0x3E8, 0x06000000);  // master VBR
    put_words(0x800, {
                         0xE00C,  // mov #0x0c,r0: V and H enables
                         0xC001,  // mov.b r0,@(1,gbr)
                         0xE000,  // mov #0,r0
                         0x400E,  // ldc r0,sr
                         0xAFFE,
                         0x0009,
                     });
    const std::vector<uint16_t> handler = {0xD103, 0x6212, 0x7201, 0x2122, 0, 0x002B, 0x0009, 0x0009};
    std::vector<uint16_t> h = handler, v = handler;
    h[4] = 0xC10C;  // mov.w r0,@(0x18,gbr): HINT clear
    v[4] = 0xC10B;  // mov.w r0,@(0x16,gbr): VINT clear
    put_words(0x800 + 0x140, h);
    put_words(0x800 + 0x150, {0x2600, 0x1000});
    put_words(0x800 + 0x160, v);
    put_words(0x800 + 0x170, {0x2600, 0x1004});
    put_long(0x800 + 0x114, 0x06000140);  // vector 69: HINT
    put_long(0x800 + 0x118, 0x06000160);  // vector 70: VINT
    start();
    for (int i = 0; i < 3; i++) LumoFrame();
    const uint32_t h3 = sdram_long(0x1000), v3 = sdram_long(0x1004);
    LumoFrame();
    EXPECT_EQ(sdram_long(0x1004) - v3, 1u);
    // Every line of the active display (the Mega Drive's VBLANK stops it while HEN is 0).
    const uint32_t per_frame = sdram_long(0x1000) - h3;
    EXPECT_GE(per_frame, 223u);
    EXPECT_LE(per_frame, 226u);
    EXPECT_GE(v3, 1u);
}

}  // namespace
