// The Mega CD's block of the core save state: its size and field offsets, byte-identical
// round trips in both word RAM modes with the maps rebuilt, the older 1.7.5 form, the
// same future after a load, and a drive position the loaded disc does not have.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "cd_hw/cd_controller.h"
#include "cd_hw/cd_drive.h"
#include "cd_hw/disc_image.h"
#include "cd_hw/gfx_asic.h"
#include "cd_hw/megacd_pcm.h"
#include "cd_hw/megacd_regs.h"
#include "cd_hw/megacd_state.h"
#include "core_state.h"
#include "cpu_68000/cpu68k.h"
#include "mcd_fixture.h"
#include "test_cases.h"

namespace {

using MegaCdState = MegaCdMachine;

std::vector<uint8_t> save_core(void)
{
    std::vector<uint8_t> s(CORE_STATE_MAX_SIZE);
    s.resize((size_t)core_state_save(s.data()));
    return s;
}

// The first offset where two states differ, for the failure message.
size_t first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    return i;
}
#define EXPECT_SAME_STATE(a, b)                                                                                      \
    EXPECT_TRUE((a) == (b)) << "first difference at " << first_difference((a), (b)) << " of " << (a).size() << " / " \
                            << (b).size()

// Where the "SCD!" block starts in a core state.
size_t block_start(const std::vector<uint8_t> &s)
{
    for (size_t i = 0; i + 4 <= s.size(); i++)
        if (std::memcmp(s.data() + i, "SCD!", 4) == 0 && s.size() - i - 4 == megacd_state_size()) return i + 4;
    return 0;
}

// A sub program that keeps the PCM chip's channel 0 playing and counts in PRG-RAM.
void start_busy_sub(void)
{
    mcd_start_sub({
        0x13FC, 0x00C0, 0x00FF, 0x000F,  // move.b #$C0, $FF000F: chip on, channel 0
        0x13FC, 0x00FF, 0x00FF, 0x0001,  // env 255
        0x13FC, 0x0008, 0x00FF, 0x0007,  // step $0800... high byte
        0x13FC, 0x00FE, 0x00FF, 0x0011,  // ON/OFF: channel 0 on
        0x5279, 0x0007, 0xF100,          // addq.w #1, $7F100
        0x60F8,                          // bra.s back
    });
}

void fill_memories(void)
{
    for (uint32_t i = 0; i < 0x10000; i++) megacd_pcm.wave[i] = (uint8_t)(0x80 | (i % 97));
    for (uint32_t i = 0; i < MEGACD_WORD_RAM_SIZE; i++) megacd_hw.word_ram_2m[i] = (uint8_t)(i * 13 + 5);
}

TEST_F(MegaCdState, BlockHasItsSizeAndFieldsAtTheirOffsets)
{
    ASSERT_EQ(megacd_state_size(), 871576u);
    megacd_hw.regs[0x20] = 0xBEEF;
    megacd_hw.cycles = 0x01020304;
    megacd_hw.gfx.line_cost = 912;
    megacd_pcm.wave[5] = 0x77;
    megacd_hw.prg_ram[0x11 ^ 1] = 0x42;
    megacd_hw.word_ram_2m[0x21 ^ 1] = 0x43;
    cpu68k_sub_write_register(CPU68K_REG_PC, 0x00001234);
    std::vector<uint8_t> b(megacd_state_size());
    ASSERT_EQ(megacd_save_state(b.data()), 871576u);
    EXPECT_EQ(b[0x40] | b[0x41] << 8, 0xBEEF);
    EXPECT_EQ(b[512], 4);
    EXPECT_EQ(b[513], 3);
    EXPECT_EQ(b[526 + 4] | b[526 + 5] << 8, 912);
    EXPECT_EQ(b[19356 + 136 + 5], 0x77);
    EXPECT_EQ(b[85028 + 0x10], 0x42) << "the 68000's odd byte at the even file offset";
    EXPECT_EQ(b[609316 + 0x20], 0x43);
    EXPECT_EQ(b[871486 + 64] | b[871486 + 65] << 8, 0x1234);
}

struct RoundTripCase {
    const char *name;
    uint8_t memory_mode;  // sub write to $03
    bool bus_held;
};

TEST_F(MegaCdState, SaveLoadSaveIsByteIdentical)
{
    const RoundTripCase cases[] = {
        {"2m_main", MCD_RET, false},
        {"1m_ret0", MCD_MODE_1M, false},
        {"1m_ret1", MCD_MODE_1M | MCD_RET, false},
        {"bus_held", MCD_RET, true},
    };
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(c.name);
        core_reset();
        fill_memories();
        start_busy_sub();
        mcd_run_lines(20);
        mcd_sub_reg_write8(0xFF8003, c.memory_mode);
        if (c.bus_held) megacd_regs_write8(0xA12001, MCD_SRES | MCD_SBRQ);
        mcd_run_lines(5);
        ASSERT_NE(megacd_pcm.status & 1, 0) << "the PCM chip plays";
        const std::vector<uint8_t> first = save_core();
        core_reset();
        ASSERT_EQ(core_state_load(first.data(), (uint32_t)first.size()), (int32_t)first.size()) << core_state_error();
        EXPECT_SAME_STATE(save_core(), first);
        const uint32_t wb = 0x20 + 2;  // main CPU's word RAM bank 2 of 4
        if (c.memory_mode & MCD_MODE_1M) {
            EXPECT_EQ(cpu68k_main_state.memory_map[wb].read16, gfx_cell_image_read16);
            EXPECT_EQ(cpu68k_sub_state.memory_map[0x08].read16, gfx_dot_image_read16);
        } else {
            EXPECT_EQ(cpu68k_main_state.memory_map[wb].read16, nullptr);
        }
        EXPECT_EQ(cpu68k_main_state.memory_map[0x02].read16 == nullptr, c.bus_held) << "PRG-RAM window";
    }
}

TEST_F(MegaCdState, LoadGivesTheSameFuture)
{
    fill_memories();
    start_busy_sub();
    mcd_run_lines(10);
    const std::vector<uint8_t> at = save_core();
    mcd_run_lines(100);
    const std::vector<uint8_t> straight = save_core();
    ASSERT_EQ(core_state_load(at.data(), (uint32_t)at.size()), (int32_t)at.size());
    mcd_run_lines(100);
    EXPECT_SAME_STATE(save_core(), straight);
}

TEST_F(MegaCdState, OlderFormWithoutTheAudioPositionLoads)
{
    fill_memories();
    start_busy_sub();
    mcd_run_lines(10);
    const std::vector<uint8_t> now = save_core();
    const size_t b = block_start(now);
    ASSERT_NE(b, 0u);
    // 1.7.5: the drive block ends after its byte 24.
    std::vector<uint8_t> old(now.begin(), now.begin() + (long)(b + 19323 + 25));
    old.insert(old.end(), now.begin() + (long)(b + 19323 + 33), now.end());
    old[15] = '5';
    core_reset();
    ASSERT_EQ(core_state_load(old.data(), (uint32_t)old.size()), (int32_t)old.size()) << core_state_error();
    std::vector<uint8_t> again = save_core();
    // The same machine, apart from the drive's audio position and last sample.
    std::memset(again.data() + b + 19323 + 25, 0, 8);
    std::vector<uint8_t> want = now;
    std::memset(want.data() + b + 19323 + 25, 0, 8);
    EXPECT_SAME_STATE(again, want);
}

TEST_F(MegaCdState, DrivePositionBeyondTheDiscRefusesTheState)
{
    ASSERT_TRUE(mcd_open_iso(200));
    fill_memories();
    start_busy_sub();
    mcd_run_lines(10);
    std::vector<uint8_t> s = save_core();
    const size_t b = block_start(s);
    ASSERT_NE(b, 0u);
    ASSERT_EQ(s[b + 19323 + 8], 0) << "track 1";
    const int32_t beyond = disc_image.toc.tracks[disc_image.toc.last].start + 1;
    mcd_run_lines(10);
    const std::vector<uint8_t> running = save_core();
    for (int which = 0; which < 2; which++) {
        SCOPED_TRACE(which ? "frame" : "track");
        std::vector<uint8_t> bad = s;
        uint8_t *drive = bad.data() + b + 19323;
        if (which) put_le32(drive + 12, (uint32_t)beyond);  // the frame after the lead-out
        else put_le32(drive + 8, 100);                      // past the 99 tracks of any disc
        EXPECT_EQ(core_state_load(bad.data(), (uint32_t)bad.size()), 0);
        EXPECT_STRNE(core_state_error(), "");
        EXPECT_SAME_STATE(save_core(), running);
    }
}

TEST_F(MegaCdState, LoadedAsicFieldsAreBroughtIntoRange)
{
    uint8_t b[GFX_STATE_SIZE];
    std::memset(b, 0xFF, sizeof b);
    b[4] = b[5] = b[6] = b[7] = 0;  // line cost 0
    gfx_load_state(b, sizeof b);
    const GraphicsAsicState &g = megacd_hw.gfx;
    EXPECT_GE(g.line_cost, 48);
    EXPECT_TRUE(g.stamp_shift == 15 || g.stamp_shift == 16);
    EXPECT_TRUE(g.dot_mask == 0x7FFFF || g.dot_mask == 0x7FFFFF);
    EXPECT_LT(g.line_start, (uint32_t)GFX_PIXELS);
    EXPECT_LT(g.trace_pos, MEGACD_WORD_RAM_SIZE);
    EXPECT_LT(g.map, MEGACD_WORD_RAM_SIZE);
    // A running operation on those fields stays inside word RAM.
    megacd_hw.regs[MCD_REG_GFX_WIDTH] = 0x1FF;
    mcd_set_reg_low(MCD_REG_GFX_LINES, 4);
    mcd_set_reg_low(MCD_REG_MEMORY, 0);
    gfx_update(g.cycles + 100000);
    uint8_t p[PCM_STATE_SIZE];
    std::memset(p, 0xFF, sizeof p);
    megacd_pcm_load_state(p, sizeof p);
    EXPECT_EQ(megacd_pcm.bank, 0xF000u);
    EXPECT_EQ(megacd_pcm.channel, 7);
}

// Each part's loader refuses a block one byte short and changes nothing; the whole
// block loads.
struct PartBlockCase {
    const char *name;
    uint32_t size;
    uint32_t (*save)(uint8_t *);
    uint32_t (*load)(const uint8_t *, uint32_t);
};

const PartBlockCase part_block_cases[] = {
    {"graphics ASIC", GFX_STATE_SIZE, gfx_save_state, gfx_load_state},
    {"CD controller", CDC_STATE_SIZE, cdc_save_state, cdc_load_state},
    {"CD drive", CDD_STATE_SIZE, cd_drive_save_state,
     [](const uint8_t *b, uint32_t n) { return cd_drive_load_state(b, n, false); }},
    {"CD drive old form", CDD_STATE_SIZE_OLD, cd_drive_save_state,
     [](const uint8_t *b, uint32_t n) { return cd_drive_load_state(b, n, true); }},
    {"PCM", PCM_STATE_SIZE, megacd_pcm_save_state, megacd_pcm_load_state},
};

TEST_F(MegaCdState, PartLoadersRefuseAShortBlockWithNothingChanged)
{
    ASSERT_TRUE(mcd_open_iso(200));
    fill_memories();
    start_busy_sub();
    mcd_run_lines(10);
    for (const PartBlockCase &c : part_block_cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> before(c.size < CDD_STATE_SIZE ? CDD_STATE_SIZE : c.size);
        c.save(before.data());
        before.resize(c.size);
        // Every field of the short block differs from the running one.
        std::vector<uint8_t> other = before;
        for (uint8_t &byte : other) byte ^= 0x01;
        other[8] = other[9] = other[10] = other[11] = 0;  // the drive's track stays on the disc
        const std::vector<uint8_t> running = save_core();
        EXPECT_EQ(c.load(other.data(), c.size - 1), 0u);
        EXPECT_EQ(c.load(nullptr, c.size), 0u);
        EXPECT_SAME_STATE(save_core(), running);
        EXPECT_EQ(c.load(before.data(), c.size), c.size);
    }
}

}  // namespace
