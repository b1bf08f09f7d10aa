// The built-in boot: the 68000 boot area and both SH-2 boot programs as read through the
// maps, the header copy at SH-2 reset, and a cartridge booted by its own 68000 program.
#include "lumo32x_fixture.h"

#include <chrono>

#include "cart.h"
#include "fm68k.h"

namespace {

using Boot = Lumo32xTest;

// Big-endian words of the 68000 boot area's code at 0xC0.
const uint16_t m68k_boot_code[32] = {
    0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x1280, 0x0239, 0x00FE, 0x00A1, 0x5107, 0x4E75, 0x48E7,
    0x8040, 0x227C, 0x00A1, 0x30F1, 0x7007, 0x12D8, 0x5289, 0x51C8, 0xFFFA, 0x0239, 0x00FE,
    0x00A1, 0x5107, 0x4CDF, 0x0201, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E75,
};

TEST_F(Boot, BootAreaReadsAsBuiltThroughThe68000Map)
{
    make_32x_image(0x10000);
    put_words(0x100, {0x1234});
    start();
    EXPECT_EQ(m68k_read32(0x000), 0u);
    for (uint32_t n = 1; n < 48; n++) {
        const uint32_t want = n == 28 ? 0 : 0x00880200 + 6 * (n - 1);
        EXPECT_EQ(m68k_read32(4 * n), want) << "vector " << n;
    }
    for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(m68k_read16(0xC0 + 2 * i), m68k_boot_code[i]) << "word " << i;
    // Then the cartridge's own bytes from 0x100; the HINT vector alone is writable.
    EXPECT_EQ(m68k_read16(0x100), 0x1234u);
    m68k_write16(0x70, 0x00FF);
    m68k_write16(0x72, 0x8000);
    m68k_write16(0x100, 0x5555);
    EXPECT_EQ(m68k_read32(0x70), 0x00FF8000u);
    EXPECT_EQ(m68k_read16(0x100), 0x1234u);
    // The cartridge seen at 0x880000.
    EXPECT_EQ(m68k_read16(0x880100), 0x1234u);
}

struct BootRomCase {
    const char *name;
    int cpu;
    uint32_t size;
    uint32_t sp;
    std::vector<uint16_t> program;  // from 0x204
};

const BootRomCase boot_rom_cases[] = {
    {"master", 0, 0x800, 0x06040000, {0xD406, 0xC400, 0xC801, 0x8B0F, 0xD105, 0xD206, 0x71FF, 0x4115, 0x89FC,
                                      0x6043, 0xC208, 0x6822, 0x482B, 0x0009, 0x4D5F, 0x4F4B, 0x0001, 0x0000,
                                      0x2200, 0x03E0, 0xD20D, 0xC608, 0x3200, 0x8BFC, 0xE000, 0xCF80, 0xD80B,
                                      0xD30C, 0x5B84, 0x5A82, 0x5081, 0x5980, 0x3036, 0x8B00, 0x6033, 0x7820,
                                      0x6286, 0x2922, 0x7904, 0x70FC, 0x8800, 0x8BF9, 0x4B2E, 0x6043, 0xC208,
                                      0x4A2B, 0x0009, 0x0009, 0x5F43, 0x445F, 0x2400, 0x0018, 0x0001, 0xFFE0}},
    {"slave", 1, 0x400, 0x0603F800, {0xD106, 0xD208, 0xC608, 0x3100, 0x8BFC, 0xC400, 0xC801, 0xD004, 0x8B0A, 0xC209,
                                     0x6822, 0x482B, 0x0009, 0x0009, 0x4D5F, 0x4F4B, 0x535F, 0x4F4B, 0x2200, 0x03E4,
                                     0xD803, 0x5B85, 0x5A83, 0x4B2E, 0xC209, 0x4A2B, 0x0009, 0x0009, 0x2400, 0x0018}},
};

class BootRom : public Lumo32xTest, public ::testing::WithParamInterface<BootRomCase> {};

TEST_P(BootRom, ReadsAsBuiltThroughTheSh2Map)
{
    const BootRomCase &c = GetParam();
    make_32x_image(0x10000);
    start();
    for (uint32_t v = 0; v < 0x140 / 4; v++) {
        const uint32_t want = v < 4 ? ((v & 1) ? c.sp : 0x204) : 0x200;
        ASSERT_EQ(sh2_read32(c.cpu, 4 * v), want) << "vector " << v;
    }
    for (uint32_t a = 0x140; a < 0x1FC; a += 2) ASSERT_EQ(sh2_read16(c.cpu, a), 0x0009u) << std::hex << a;
    EXPECT_EQ(sh2_read32(c.cpu, 0x1FC), 0xA0020009u);
    EXPECT_EQ(sh2_read32(c.cpu, 0x200), 0xAFFE0009u);
    for (size_t i = 0; i < c.program.size(); i++)
        EXPECT_EQ(sh2_read16(c.cpu, 0x204 + 2 * (uint32_t)i), c.program[i]) << std::hex << 0x204 + 2 * i;
    for (uint32_t a = 0x204 + 2 * (uint32_t)c.program.size(); a < c.size; a += 2)
        ASSERT_EQ(sh2_read16(c.cpu, a), 0u) << std::hex << a;
    // Past its ROM, and through the cache-through alias, cs0 reads 0.
    EXPECT_EQ(sh2_read16(c.cpu, c.size), 0u);
    EXPECT_EQ(sh2_read32(c.cpu, 0x20000000), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lumo32x, BootRom, ::testing::ValuesIn(boot_rom_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct CopyCase {
    const char *name;
    uint32_t len;
    uint32_t longs_copied;
};

const CopyCase copy_cases[] = {
    {"len0", 0, 0}, {"len3", 3, 0}, {"len4", 4, 1}, {"len7", 7, 1}, {"len64", 0x40, 16},
};

class HeaderCopy : public Lumo32xTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(HeaderCopy, CopiesWholeLongWordsAndSetsVbrAndChecksum)
{
    const CopyCase &c = GetParam();
    make_32x_image(0x10000, 0x800, 0x100, c.len);
    for (uint32_t i = 0; i < 32; i++) put_long(0x800 + 4 * i, 0x11110000 + i);
    start();
    for (uint32_t i = 0; i < 32; i++) {
        const uint32_t got =
            (uint32_t)Lumo32xMem->sdram[(0x100 >> 1) + 2 * i] << 16 | Lumo32xMem->sdram[(0x100 >> 1) + 2 * i + 1];
        EXPECT_EQ(got, i < c.longs_copied ? 0x11110000 + i : 0u) << "long " << i;
    }
    EXPECT_EQ(sh2s[0].vbr, 0x06000400u);
    EXPECT_EQ(sh2s[1].vbr, 0x06000500u);
    EXPECT_EQ(sh2s[0].pc, 0x204u);
    EXPECT_EQ(sh2s[0].r[15], 0x06040000u);
    EXPECT_EQ(sh2s[1].r[15], 0x0603F800u);
    EXPECT_EQ(sh2s[0].gbr, 0x20004000u);
    EXPECT_EQ(Lumo32x.regs[20], 0xBEEFu);
}

INSTANTIATE_TEST_SUITE_P(Lumo32x, HeaderCopy, ::testing::ValuesIn(copy_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A corrupt length copies only the last 64 K long words: the same SDRAM, at once.
// Timing-sensitive by nature: "at once" is two seconds of the clock.
TEST_F(Boot, TimingSensitiveAllOnesLengthStartsAtOnceWithTheSameSdram)
{
    make_32x_image(0x10000, 0x800, 0, 0xFFFFFFFF);
    for (uint32_t i = 0; i < 0x200; i++) put_long(0x800 + 4 * i, 0xA0000000 + i);
    const auto t0 = std::chrono::steady_clock::now();
    start();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, 2000);
    // The last long word written to each SDRAM position: i = N-1 lands at SDRAM
    // (4 x (N-1)) & 0x3FFFC and reads ROM (0x800 + 4 x (N-1)) & 0xFFFF.
    const uint32_t n = 0xFFFFFFFFu / 4;
    const uint32_t at = (4 * (n - 1)) & 0x3FFFC;
    const uint32_t from = (0x800 + 4 * (n - 1)) & 0xFFFF;
    const uint32_t got = (uint32_t)Lumo32xMem->sdram[at >> 1] << 16 | Lumo32xMem->sdram[(at >> 1) + 1];
    const uint32_t want = (uint32_t)image[from] << 24 | image[from + 1] << 16 | image[from + 2] << 8 | image[from + 3];
    EXPECT_EQ(got, want);
}

// The cartridge's 68000 program starts the 32X, waits for both SH-2s' handshakes and
// copies the checksum word the master's start left in comm 4.
TEST_F(Boot, CartridgeBootsBothSh2s)
{
    make_32x_image(0x10000);
    put_words(0x200, {
                         0x33FC, 0x0003, 0x00A1, 0x5100,          // move.w #3,$A15100
                         0x0C79, 0x4D5F, 0x00A1, 0x5120, 0x66F6,  // wait for "M_" in comm 0
                         0x0C79, 0x535F, 0x00A1, 0x5124, 0x66F6,  // wait for "S_" in comm 2
                         0x33F9, 0x00A1, 0x5128, 0x00FF, 0x0000,  // move.w $A15128,$FF0000
                         0x60FE,
                     });
    insert();
    LumoLoopPrepare();
    int frames = 0;
    while (LumoMem.ram[0] != 0xBEEF && frames < 8) {
        LumoFrame();
        frames++;
    }
    EXPECT_EQ(LumoMem.ram[0], 0xBEEFu);
    EXPECT_LE(frames, 4);
    EXPECT_TRUE(LumoIn.hardware & HW_32X);
    EXPECT_EQ((uint32_t)Lumo32x.regs[16] << 16 | Lumo32x.regs[17], 0x4D5F4F4Bu);  // "M_OK"
    EXPECT_EQ((uint32_t)Lumo32x.regs[18] << 16 | Lumo32x.regs[19], 0x535F4F4Bu);  // "S_OK"
    EXPECT_EQ(Lumo32xMem->sdram[0], 0xAFFEu);
    // Both SH-2s ended in their own loops in SDRAM.
    EXPECT_EQ(sh2s[0].pc & ~0x20000003u, 0x06000000u);
    EXPECT_EQ(sh2s[1].pc & ~0x20000003u, 0x06000020u);
}

// Removing the cartridge switches the 32X off and releases its memory block; the next 32X
// game maps a new one.
TEST_F(Boot, CartridgeUnloadReleasesThe32xBlock)
{
    start_held();
    ASSERT_NE(Lumo32xMem, nullptr);
    LumoCartUnload();
    EXPECT_FALSE(LumoIn.hardware & HW_32X);
    EXPECT_EQ(Lumo32xMem, nullptr);
    EXPECT_EQ(logged("32X shutdown"), 1);
    start();
    EXPECT_TRUE(LumoIn.hardware & HW_32X);
    EXPECT_NE(Lumo32xMem, nullptr);
}

// Without a cartridge the master waits, polling, for "_CD_" in comm 0.
TEST_F(Boot, WithoutCartridgeTheMasterWaitsForCd)
{
    LumoMemSetup();
    LumoPower();
    Lumo.m.no_cartridge = 1;
    LumoLoopPrepare();
    m68k_write16(0xA15100, P32X_ADEN | P32X_RES);
    ASSERT_TRUE(LumoIn.hardware & HW_32X);
    EXPECT_EQ(Lumo32x.sh2_regs[0], P32X_SH2_ADEN | P32X_SH2_NO_CART);
    const uint32_t t0 = lumo_m68k_now();
    q32x_sync_sh2s(t0 + 20000);
    EXPECT_NE(Lumo32x.regs[16], 0x4D5Fu);
    EXPECT_GE(sh2s[0].pc, 0x22Eu);  // inside its comm 0 loop
    EXPECT_LE(sh2s[0].pc, 0x234u);
    EXPECT_TRUE(sh2s[0].state_flags & SH2_STATE_CPOLL);
    // A write of another value releases it.
    set_now(t0 + 20000);
    m68k_write16(0xA15120, 0x5F43);
    EXPECT_FALSE(sh2s[0].state_flags & SH2_STATE_CPOLL);
}

}  // namespace
