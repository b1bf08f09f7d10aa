// Registers, their side effects, interrupts and the save block.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "machine.h"
#include "vdp.h"
#include "vdp_fakes.h"

namespace {

// Saves into a buffer 16 bytes longer than the block. The tail is filled with 0xEE, so an overrun
// shows, and is cut off afterwards so that two blocks can be compared directly.
std::vector<uint8_t> save_block(void)
{
    std::vector<uint8_t> b(VDP_SAVE_SIZE + 16, 0xEE);
    EXPECT_EQ(vdp_save_state(b.data()), (uint32_t)VDP_SAVE_SIZE);
    for (int i = 0; i < 16; i++) EXPECT_EQ(b[VDP_SAVE_SIZE + i], 0xEE) << "wrote past the block";
    b.resize(VDP_SAVE_SIZE);
    return b;
}

// Reads a little-endian value byte by byte, so it works for fields at odd offsets, such as the
// four bytes at 66875, and does not depend on the host.
uint32_t le(const std::vector<uint8_t> &b, uint32_t offset, uint32_t size)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < size; i++) v |= (uint32_t)b[offset + i] << (8 * i);
    return v;
}

// Values derived from the registers, compared before a save and after a load.
struct Derived {
    uint16_t plane_a, window, plane_b, sprites, hscroll, sprite_mask, cache_mask, line_mask, budget, vcount_last;
    uint8_t border, hscroll_mask, column_mask, row_shift, interlaced, im2;
    // Tables are compared by address: it matters which table is selected, not what it holds.
    const uint8_t *hcount;
    const uint16_t *slots;
    uint32_t vint, hb_start, hb_end;
    VdpLineFunc bg, spr, scan;
    VdpPatternFunc conv;
    VdpDataWrite w68, wz;
    VdpDataRead r68, rz;
    // Copied by value, since the global palette is overwritten when the machine is rebuilt for the
    // load.
    uint16_t palette[256];
    VdpColumnRange split[2];
};

// Takes a snapshot of the global vdp, the palette and the column split. It must be called before
// the machine is reset, as the values would otherwise be lost.
Derived derived(void)
{
    Derived d;
    memset(&d, 0, sizeof d);
    d.plane_a = vdp.plane_a_base;
    d.window = vdp.window_base;
    d.plane_b = vdp.plane_b_base;
    d.sprites = vdp.sprite_table_base;
    d.hscroll = vdp.hscroll_base;
    d.sprite_mask = vdp.sprite_table_mask;
    d.cache_mask = vdp.sprite_cache_mask;
    d.line_mask = vdp.plane_line_mask;
    d.budget = vdp.sprite_pixel_budget;
    d.vcount_last = vdp.vcount_last;
    d.border = vdp.border;
    d.hscroll_mask = vdp.hscroll_line_mask;
    d.column_mask = vdp.plane_column_mask;
    d.row_shift = vdp.plane_row_shift;
    d.interlaced = vdp.interlaced;
    d.im2 = vdp.interlace_mode2;
    d.hcount = vdp.hcount_table;
    d.slots = vdp.fifo_slot_table;
    d.vint = vdp.vint_cycle;
    d.hb_start = vdp.hblank_start;
    d.hb_end = vdp.hblank_end;
    d.bg = vdp.bg_renderer;
    d.spr = vdp.sprite_renderer;
    d.scan = vdp.sprite_scanner;
    d.conv = vdp.pattern_converter;
    d.w68 = vdp.write_data_68k;
    d.wz = vdp.write_data_z80;
    d.r68 = vdp.read_data_68k;
    d.rz = vdp.read_data_z80;
    memcpy(d.palette, pixel_palette, sizeof d.palette);
    memcpy(d.split, column_split, sizeof d.split);
    return d;
}

// Compares member by member, so a failure names the value that differs and padding bytes play no
// part. The palette is a plain array without padding, so memcmp is enough there.
void expect_same(const Derived &a, const Derived &b)
{
    EXPECT_EQ(a.plane_a, b.plane_a);
    EXPECT_EQ(a.window, b.window);
    EXPECT_EQ(a.plane_b, b.plane_b);
    EXPECT_EQ(a.sprites, b.sprites);
    EXPECT_EQ(a.hscroll, b.hscroll);
    EXPECT_EQ(a.sprite_mask, b.sprite_mask);
    EXPECT_EQ(a.cache_mask, b.cache_mask);
    EXPECT_EQ(a.line_mask, b.line_mask);
    EXPECT_EQ(a.budget, b.budget);
    EXPECT_EQ(a.vcount_last, b.vcount_last);
    EXPECT_EQ(a.border, b.border);
    EXPECT_EQ(a.hscroll_mask, b.hscroll_mask);
    EXPECT_EQ(a.column_mask, b.column_mask);
    EXPECT_EQ(a.row_shift, b.row_shift);
    EXPECT_EQ(a.interlaced, b.interlaced);
    EXPECT_EQ(a.im2, b.im2);
    EXPECT_EQ(a.hcount, b.hcount);
    EXPECT_EQ(a.slots, b.slots);
    EXPECT_EQ(a.vint, b.vint);
    EXPECT_EQ(a.hb_start, b.hb_start);
    EXPECT_EQ(a.hb_end, b.hb_end);
    EXPECT_EQ(a.bg, b.bg);
    EXPECT_EQ(a.spr, b.spr);
    EXPECT_EQ(a.scan, b.scan);
    EXPECT_EQ(a.conv, b.conv);
    EXPECT_EQ(a.w68, b.w68);
    EXPECT_EQ(a.wz, b.wz);
    EXPECT_EQ(a.r68, b.r68);
    EXPECT_EQ(a.rz, b.rz);
    EXPECT_EQ(0, memcmp(a.palette, b.palette, sizeof a.palette));
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(a.split[i].left, b.split[i].left);
        EXPECT_EQ(a.split[i].right, b.split[i].right);
        EXPECT_EQ(a.split[i].enable, b.split[i].enable);
    }
}

// Machines for the round trip, each left in a characteristic mode with data written
// through its own ports.
void md_h40_interlace2(void)
{
    vdp_test_md_mode5(0, true);
    // Each word is 0x8000, the register number in bits 11-8 and up, and the value in the low byte.
    // 0x8578 puts the sprite table at 0xF000, 0x8C87 selects H40 with interlace, and 0x8F02 sets
    // the address step to 2, which the data loops below rely on. Mode 5 is already on, so the
    // registers above 10 are accepted.
    const uint16_t regs[] = {0x8014, 0x8230, 0x833C, 0x8407, 0x8578, 0x8711, 0x8B07,
                             0x8C87, 0x8D3F, 0x8F02, 0x9011, 0x9186, 0x9293};
    for (uint16_t r : regs) vdp_write_control_68k(r);
    vdp.interlaced = 1;  // the frame loop applies register 12's interlace at frame start
    vdp.interlace_mode2 = 1;
    // Setting the two flags by hand does not change the function pointers, so the renderers are
    // selected again to match them.
    vdp_select_m5_renderers();
    vdp_write_control_68k(0xC000);  // CRAM 0
    vdp_write_control_68k(0x0000);
    for (int i = 0; i < 64; i++) vdp.write_data_68k((uint32_t)(i * 0x0123) & 0x0EEE);
    vdp_write_control_68k(0x4000);  // VRAM 0
    vdp_write_control_68k(0x0000);
    for (int i = 0; i < 512; i++) vdp.write_data_68k((uint32_t)(i * 7919));
    vdp_write_control_68k(0x7000);  // VRAM 0xF000, the sprite table
    vdp_write_control_68k(0x0003);
    // These 128 bytes lie in the sprite table and therefore fill part of sprite_cache too, which
    // is saved as its own section.
    for (int i = 0; i < 64; i++) vdp.write_data_68k((uint32_t)(i * 31));
    vdp_write_control_68k(0x4000);  // VSRAM 0
    // The second word 0x0010 sets code bit 2, which turns write code 1 into 5, a VSRAM write.
    vdp_write_control_68k(0x0010);
    for (int i = 0; i < 40; i++) vdp.write_data_68k((uint32_t)(i * 3));
    // Status and interrupt state that would normally arise while lines run is set directly, so
    // that the block holds values other than zero.
    vdp.status |= 0x80;
    vdp.h_irq_pending = 0x10;
    vdp.h_int_counter = 77;
}

void sms_mode4(void)
{
    vdp_test_machine(MODEL_SMS, 0);
    // Pairs in port order: the value first, then 0x80 with the register number. Register 0 gets
    // 0x36, which has the Mode 4 bit.
    const uint8_t regs[][2] = {{0x36, 0x80}, {0xE0, 0x81}, {0xFF, 0x82}, {0xFF, 0x85}, {0xFB, 0x86},
                               {0x13, 0x87}, {0x05, 0x88}, {0x09, 0x89}, {0x40, 0x8A}};
    for (auto &r : regs) {
        vdp_write_control_sms(r[0]);
        vdp_write_control_sms(r[1]);
    }
    vdp_write_control_sms(0x00);
    vdp_write_control_sms(0xC0);
    for (int i = 0; i < 32; i++) vdp.write_data_z80((uint32_t)(i * 5) & 0x3F);
    vdp_write_control_sms(0x00);
    vdp_write_control_sms(0x40);
    for (int i = 0; i < 800; i++) vdp.write_data_z80((uint32_t)(i * 13));
    // This has to be the last port access, because a data access would end the pair and clear the
    // pending state meant to be saved.
    vdp_write_control_sms(0x34);  // leave a first control byte pending
}

void sg_graphics2(void)
{
    vdp_test_machine(MODEL_SG1000, 0);
    // Register 1 has bit 7 set, which selects the other VRAM layout, so the registers are written
    // before the data.
    const uint8_t regs[][2] = {{0x02, 0x80}, {0xC2, 0x81}, {0x0E, 0x82}, {0xFF, 0x83},
                               {0x03, 0x84}, {0x76, 0x85}, {0x03, 0x86}, {0x14, 0x87}};
    for (auto &r : regs) {
        vdp_write_control_tms(r[0]);
        vdp_write_control_tms(r[1]);
    }
    vdp_write_control_tms(0x00);
    vdp_write_control_tms(0x40);
    for (int i = 0; i < 3000; i++) vdp.write_data_z80((uint32_t)(i * 11));
}

void gg_machine(void)
{
    vdp_test_machine(MODEL_GAME_GEAR, 0);
    vdp_write_control_sms(0x06);
    vdp_write_control_sms(0x80);
    vdp_write_control_sms(0xE0);
    vdp_write_control_sms(0x81);
    vdp_write_control_sms(0x00);
    vdp_write_control_sms(0xC0);
    // 64 bytes make 32 complete pairs, one for each colour.
    for (int i = 0; i < 64; i++) vdp.write_data_z80((uint32_t)(i * 29));
    vdp_write_control_sms(0x10);
    vdp_write_control_sms(0xC0);
    // Address 0x10 is entry 8. With a single byte sent, the block is saved while a colour is half
    // written.
    vdp.write_data_z80(0x5A);  // latched low byte, pair not completed
    vdp_write_control_sms(0x00);
    vdp_write_control_sms(0x40);
    for (int i = 0; i < 600; i++) vdp.write_data_z80((uint32_t)(i * 3));
}

// The model is kept next to the build function because a state is loaded into a freshly reset
// machine of the same model.
struct RoundTripCase {
    const char *name;
    uint8_t model;
    void (*build)(void);
};

const RoundTripCase round_trips[] = {
    {"md_h40_interlace2", MODEL_MEGA_DRIVE, md_h40_interlace2},
    {"sms_mode4", MODEL_SMS, sms_mode4},
    {"sg_graphics2", MODEL_SG1000, sg_graphics2},
    {"game_gear", MODEL_GAME_GEAR, gg_machine},
};

}  // namespace

// Pins the layout of the block. The fields hold distinct values at distinct places, so a moved,
// resized or swapped field is noticed, and states saved earlier stay readable as long as this
// passes.
TEST(VdpSaveBlock, FieldOffsets)
{
    vdp_test_md_mode5(0, false);
    vdp.sprite_cache[5] = 0xA1;
    vdp.vram[0x1234] = 0xB2;
    vdp.cram[3] = 0x0ABC;
    vdp.vsram[7] = 0x0123;
    vdp.regs[23] = 0x7E;
    vdp.addr = 0x2345;
    vdp.command_latch = 0xC000;
    vdp.code = 0x25;
    vdp.pending = 1;
    vdp.status = 0x0089;
    vdp.dma_fill_pending = 1;
    vdp.fifo_next = 3;
    vdp.fifo[0] = 0x1111;
    vdp.fifo[3] = 0x4444;
    vdp.h_int_counter = 0x66;
    vdp.h_irq_pending = 0x10;
    vdp.v_irq_pending = 0x20;
    // The largest possible length, which does not fit in 16 bits and so shows that four bytes are
    // stored.
    vdp.dma_remaining = 0x10000;
    vdp.dma_kind = 3;
    vdp.dma_source = 0xBEEF;
    // The value for no deferred control word. It must survive as a signed number, hence 0xFFFFFFFF
    // in the table below.
    vdp.deferred_control = -1;
    std::vector<uint8_t> b = save_block();

    struct Field {
        uint32_t offset, size, value;
    };
    // The sections follow each other: 1024 bytes of sprite cache, 65536 of VRAM up to 66560, 128
    // each of CRAM and VSRAM up to 66816, then 32 registers up to 66848. CRAM entry 3 is thus at
    // 66560 + 6. The value 0x44 at 66817 is register 1 as the Mode 5 setup leaves it.
    const Field fields[] = {
        {0 + 5, 1, 0xA1},       {1024 + 0x1234, 1, 0xB2},
        {66560 + 6, 2, 0x0ABC}, {66688 + 14, 2, 0x0123},
        {66816 + 23, 1, 0x7E},  {66816 + 1, 1, 0x44},
        {66848, 2, 0x2345},     {66850, 2, 0xC000},
        {66852, 1, 0x25},       {66853, 1, 1},
        {66854, 2, 0x0089},     {66856, 4, 1},
        {66860, 4, 3},          {66864, 2, 0x1111},
        {66870, 2, 0x4444},     {66872, 1, 0x66},
        {66873, 1, 0x10},       {66874, 1, 0x20},
        {66875, 4, 0x10000},    {66879, 1, 3},
        {66880, 2, 0xBEEF},     {66882, 4, 0xFFFFFFFF},
    };
    for (const Field &f : fields) EXPECT_EQ(le(b, f.offset, f.size), f.value) << "offset " << f.offset;
}

// Two separate checks for each machine: equal blocks show that the saved fields return, and equal
// Derived snapshots show that everything computed from the registers, which is not compared
// through the block, is rebuilt.
TEST(VdpSaveBlock, SaveLoadSaveIsIdenticalAndDerivedValuesReturn)
{
    for (const RoundTripCase &c : round_trips) {
        SCOPED_TRACE(c.name);
        c.build();
        // Taken before the reset below, which would replace the pointers, the palette and the
        // split.
        Derived before = derived();
        std::vector<uint8_t> first = save_block();

        // Load into a machine of the same model just reset, as a state load does.
        vdp_test_machine(c.model, 0);
        EXPECT_EQ(vdp_load_state(first.data(), (uint32_t)first.size()), (uint32_t)VDP_SAVE_SIZE);
        std::vector<uint8_t> second = save_block();
        EXPECT_EQ(first, second);
        expect_same(before, derived());
    }
}

// The machine is not reset before the load, so the interlace state does not change. The load must
// still end with the interlace renderers and not with the ordinary Mode 5 ones.
TEST(VdpSaveBlock, LoadsInterlaceMode2WhileAlreadyInIt)
{
    md_h40_interlace2();
    std::vector<uint8_t> b = save_block();
    EXPECT_EQ(vdp_load_state(b.data(), (uint32_t)b.size()), (uint32_t)VDP_SAVE_SIZE);
    EXPECT_EQ(vdp.bg_renderer, (VdpLineFunc)render_bg_m5_im2_vscroll);  // register 11 bit 2 set
    EXPECT_EQ(vdp.sprite_renderer, (VdpLineFunc)render_sprites_m5_im2);
    EXPECT_EQ(vdp.sprite_scanner, (VdpLineFunc)parse_sprites_m5_im2);
    EXPECT_EQ(vdp.interlace_mode2, 1);
}

TEST(VdpSaveBlock, LoadTakesPalBitFromTheMachine)
{
    vdp_test_md_mode5(0, false);
    std::vector<uint8_t> b = save_block();
    // The status word is at offset 66854, low byte first, so this is status bit 0.
    b[66854] |= 1;  // saved on a PAL machine
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    vdp_load_state(b.data(), (uint32_t)b.size());
    // The bit describes the machine that is running, not the one that saved, so the value in the
    // block has to be ignored.
    EXPECT_EQ(vdp.status & 1, 0);
}

// Damaged blocks: every field read back is kept in range and the machine keeps running.
TEST(VdpSaveBlock, DamagedBlocksAreBounded)
{
    // A fixed seed gives the same damaged blocks on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (const RoundTripCase &c : round_trips) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 40; round++) {
            c.build();
            std::vector<uint8_t> b = save_block();
            // Every fourth round replaces the whole block. The others keep the memories intact and
            // change about a third of the bytes from the registers on, which reaches odd register
            // combinations with sensible VRAM.
            if (round % 4 == 0) {
                for (auto &byte : b) byte = (uint8_t)rng();
            } else {
                for (uint32_t i = 66816; i < VDP_SAVE_SIZE; i++)
                    if (rng() % 3 == 0) b[i] = (uint8_t)rng();
            }
            // Odd rounds load into a machine built with the other second argument, so both
            // variants meet damaged data.
            vdp_test_machine(c.model, (uint8_t)(round & 1));
            vdp_load_state(b.data(), (uint32_t)b.size());
            // fifo_next indexes the four FIFO words, so a larger value would reach outside the
            // array.
            EXPECT_LT(vdp.fifo_next, 4u);
            EXPECT_LT(vdp.dma_kind, 4);
            EXPECT_LT(vdp.pending, 4);
            EXPECT_LT(vdp.code, 0x40);
            EXPECT_LE(vdp.dma_remaining, 0x10000u);
            EXPECT_GE(vdp.deferred_control, -1);
            // Either -1 for none or a 16-bit control word; nothing else may come out of the four
            // bytes in the block.
            EXPECT_LE(vdp.deferred_control, 0xFFFF);
            // 2048 is the pattern count of the full 64K of VRAM at 32 bytes per pattern.
            EXPECT_LE(vdp.dirty_count, 2048);
            EXPECT_EQ(vdp.h_irq_pending & ~0x10, 0);
            EXPECT_EQ(vdp.v_irq_pending & ~0x20, 0);

            // Run the loaded machine: ports, a DMA step, line drawing, a save.
            frame_bitmap.viewport.h = 192;
            for (int line = 0; line < 4; line++) {
                line_start_cycle = (uint32_t)line * 3420;
                vdp.current_line = (uint16_t)line;
                // A random block can leave a DMA in progress, so it is advanced at each line start
                // before the line is drawn.
                if (vdp.dma_remaining) vdp_dma_update(line_start_cycle);
                render_line(line);
            }
            // The 68000 ports are used just on the models of the Mega Drive family.
            if (model_is_md_family(c.model)) {
                vdp.write_data_68k(0x1234);
                vdp.read_data_68k();
                vdp_write_control_68k(0x4000);
                vdp_read_status_68k(100);
            }
            vdp.write_data_z80(0x12);
            vdp.read_data_z80();
            vdp_read_status_z80(200);
            vdp_read_hv_counter(300);
            // Besides running the save code on the repaired state, this checks again that it stays
            // within the block.
            save_block();
        }
    }
}

// Register side effects -----------------------------------------------------------

TEST(VdpRegisters, HighRegistersAndMode5AreRefusedWhereTheChipLacksThem)
{
    // The Mega Drive starts outside Mode 5 here, so the first write to register 11 is dropped.
    // After register 1 bit 2 is set, the same write is kept.
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    vdp_write_register(11, 0x07, 0);
    EXPECT_EQ(vdp.regs[11], 0);
    vdp_write_register(1, 0x04, 0);
    vdp_write_register(11, 0x07, 0);
    EXPECT_EQ(vdp.regs[11], 0x07);

    const uint8_t eight_bit[] = {MODEL_SMS, MODEL_GAME_GEAR, MODEL_SG1000, MODEL_PBC};
    for (uint8_t m : eight_bit) {
        vdp_test_machine(m, 0);
        vdp_write_register(1, 0x64, 0);
        // Bit 2 is removed from 0x64 and the rest is stored, so the chip never enters Mode 5 and
        // register 12 stays out of reach.
        EXPECT_EQ(vdp.regs[1], 0x60) << "model " << (int)m;
        vdp_write_register(12, 0x81, 0);
        EXPECT_EQ(vdp.regs[12], 0);
    }
}

// The two modes arrange VRAM differently, so a mode switch moves the bytes. Going there and back
// must restore them exactly.
TEST(VdpRegisters, Mode4ToMode5AndBackKeepsTheFirst16K)
{
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    std::mt19937 rng(7);
    for (int i = 0; i < 0x4000; i++) vdp.vram[i] = (uint8_t)rng();
    std::vector<uint8_t> before(vdp.vram, vdp.vram + 0x4000);
    vdp_write_register(1, 0x04, 0);
    // The re-layout puts the first 512 bytes' words on even word slots.
    EXPECT_EQ(vdp.vram[4], before[2]);
    EXPECT_EQ(vdp.vram[2], before[512]);
    EXPECT_EQ(vdp.write_data_68k, (VdpDataWrite)vdp_write_data_68k_m5);
    vdp_write_register(1, 0x00, 0);
    EXPECT_EQ(0, memcmp(before.data(), vdp.vram, 0x4000));
    EXPECT_EQ(vdp.write_data_68k, (VdpDataWrite)vdp_write_data_68k_m4);
    // Back outside Mode 5 the HV latch has bit 16 set, as it has after a reset in such a mode.
    EXPECT_EQ(vdp.hv_latch & 0x10000, 0x10000u);
}

// Register 1 bit 7 switches between the two layouts. Setting it must move the bytes and clearing
// it must move them back.
TEST(VdpRegisters, Sg1000DramLayoutsAreInverse)
{
    vdp_test_machine(MODEL_SG1000, 0);
    std::mt19937 rng(9);
    for (int i = 0; i < 0x4000; i++) vdp.vram[i] = (uint8_t)rng();
    std::vector<uint8_t> before(vdp.vram, vdp.vram + 0x4000);
    vdp_write_register(1, 0x80, 0);
    // Without this check a switch that moves nothing would also pass the comparison at the end.
    EXPECT_NE(0, memcmp(before.data(), vdp.vram, 0x4000));
    vdp_write_register(1, 0x00, 0);
    EXPECT_EQ(0, memcmp(before.data(), vdp.vram, 0x4000));
}

// Turning the display on or off in mid-line affects just that line. Switching on draws it again,
// with fewer sprite pixels when it comes late, and switching off covers the rest of the line with
// the backdrop.
TEST(VdpRegisters, DisplayEnableInsideAnActiveLine)
{
    struct Case {
        bool h40;
        uint8_t from, to;
        uint32_t offset;
        int redraws;
        int budget;      // sprite budget during the redraw
        int blank_from;  // first backdrop pixel, -1 when the line is not blanked
    };
    // Switching on at clock 300 still allows the full 320 sprite pixels, at 400 just 128.
    // Switching off at 1000 blanks from pixel 33 in H40 and from pixel 30 in H32.
    const Case cases[] = {
        {true, 0x04, 0x44, 300, 1, 320, -1}, {true, 0x04, 0x44, 400, 1, 128, -1}, {false, 0x04, 0x44, 400, 1, 128, -1},
        {true, 0x44, 0x04, 1000, 0, 0, 33},  {false, 0x44, 0x04, 1000, 0, 0, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        vdp_test_md_mode5(0, c.h40);
        vdp_write_register(1, c.from, 0);
        vdp.current_line = 100;
        line_start_cycle = 100 * 3420;
        // A marker value that differs from the backdrop's 0x40, so the first blanked pixel can be
        // located exactly.
        memset(line_buffer[0], 0x01, sizeof line_buffer[0]);
        // The setup and the first write to register 1 may have drawn lines, which must not be
        // counted.
        fakes.lines_drawn.clear();
        fakes.budgets.clear();
        vdp_write_register(1, c.to, line_start_cycle + c.offset);
        ASSERT_EQ((int)fakes.lines_drawn.size(), c.redraws);
        if (c.redraws) {
            EXPECT_EQ(fakes.budgets[0], c.budget);
        }
        // The reduced budget applies to the one redraw. Afterwards the width's normal value is
        // back, or later lines would lose sprites.
        EXPECT_EQ(vdp.sprite_pixel_budget, c.h40 ? 320 : 256);
        if (c.blank_from >= 0) {
            // Pixel 0 of the screen is at index 32 of the buffer. In H40 index 64 must keep the
            // marker and index 65 be the first backdrop pixel, up to index 351.
            EXPECT_EQ(line_buffer[0][32 + c.blank_from - 1], 0x01);
            EXPECT_EQ(line_buffer[0][32 + c.blank_from], 0x40);
            EXPECT_EQ(line_buffer[0][32 + frame_bitmap.viewport.w - 1], 0x40);
        }
    }
}

TEST(VdpRegisters, WidthChangeRedrawsOnlyTheFirstLines)
{
    for (int line : {0, 2, 3, 150}) {
        SCOPED_TRACE(line);
        vdp_test_md_mode5(0, false);
        vdp.current_line = (uint16_t)line;
        frame_bitmap.viewport.changed = 0;
        vdp_write_register(12, 0x81, 0);
        if (line <= 2) {
            EXPECT_EQ(frame_bitmap.viewport.w, 320);
            EXPECT_EQ((int)fakes.lines_drawn.size(), line + 1);
        } else {
            EXPECT_EQ(frame_bitmap.viewport.w, 256);
            EXPECT_TRUE(fakes.lines_drawn.empty());
            EXPECT_EQ(frame_bitmap.viewport.changed & 2, 2);
        }
        // The table mask and the timing values follow the register at once, even where the
        // viewport has to wait.
        EXPECT_EQ(vdp.sprite_table_mask, 0xFC00);
        EXPECT_EQ(vdp.hblank_start, 228u);
        EXPECT_EQ(vdp.vint_cycle, 788u);
    }
}

// Writes registers with all bits set and checks that the bits without meaning are dropped from the
// derived addresses.
TEST(VdpRegisters, DerivedValuesFollowTheirRegisters)
{
    vdp_test_md_mode5(0, false);
    struct Case {
        uint8_t reg, data;
        const uint16_t *field;
        uint16_t expect;
    };
    // Register 2 keeps bits 5-3, so 0xFF gives 0x38 << 10 = 0xE000. Register 16 value 0x30 is a
    // plane 128 cells high, whose 1024 lines give the mask 1023.
    const Case cases[] = {
        {2, 0xFF, &vdp.plane_a_base, 0xE000},  {3, 0xFF, &vdp.window_base, 0xF800},
        {4, 0xFF, &vdp.plane_b_base, 0xE000},  {5, 0xFF, &vdp.sprite_table_base, 0xFE00},
        {13, 0xFF, &vdp.hscroll_base, 0xFC00}, {16, 0x30, &vdp.plane_line_mask, 1023},
        {16, 0x10, &vdp.plane_line_mask, 511},
    };
    for (const Case &c : cases) {
        vdp_write_register(c.reg, c.data, 0);
        EXPECT_EQ(*c.field, c.expect) << "register " << (int)c.reg;
    }
    // A row of 32 cells takes 64 bytes, hence shift 6, and has 16 columns of two cells, hence mask
    // 0x0F. 64 and 128 cells give shifts 7 and 8. Size 2 has shift 0, so the row number no longer
    // moves the address by a full row.
    const uint8_t shifts[4] = {6, 7, 0, 8}, masks[4] = {0x0F, 0x1F, 0x0F, 0x3F};
    for (uint8_t w = 0; w < 4; w++) {
        vdp_write_register(16, w, 0);
        EXPECT_EQ(vdp.plane_row_shift, shifts[w]);
        EXPECT_EQ(vdp.plane_column_mask, masks[w]);
    }
    const uint8_t hmasks[4] = {0x00, 0x07, 0xF8, 0xFF};
    for (uint8_t m = 0; m < 4; m++) {
        vdp_write_register(11, m, 0);
        EXPECT_EQ(vdp.hscroll_line_mask, hmasks[m]);
    }
    // Registers 3 and 5 still hold 0xFF. H40 ignores their lowest address bit, so both bases must
    // be worked out again when the width changes.
    vdp_write_register(12, 0x81, 0);
    EXPECT_EQ(vdp.window_base, 0xF000);
    EXPECT_EQ(vdp.sprite_table_base, 0xFC00);
}

// The split is counted in columns of 16 pixels, 16 in H32 and 20 in H40. column_split[0] is the
// plane's range, column_split[1] the window's, and the right end is not included.
TEST(VdpRegisters, WindowSplit)
{
    struct Case {
        uint8_t reg17;
        bool h40;
        VdpColumnRange plane, window;
    };
    // Bits 4-0 of register 17 are the split column and bit 7 puts the window on its right. 0x85 in
    // H40 leaves columns 0-4 to the plane and 5-19 to the window. 0x1F asks for 31, is limited to
    // 20, and the window covers the line.
    const Case cases[] = {
        {0x00, false, {0, 16, 1}, {0, 0, 0}}, {0x80, false, {0, 0, 0}, {0, 16, 1}},
        {0x05, false, {5, 16, 1}, {0, 5, 1}}, {0x85, true, {0, 5, 1}, {5, 20, 1}},
        {0x1F, true, {0, 0, 0}, {0, 20, 1}},  {0x9F, true, {0, 20, 1}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        vdp_test_md_mode5(0, c.h40);
        vdp_write_register(17, c.reg17, 0);
        EXPECT_EQ(column_split[0].enable, c.plane.enable) << (int)c.reg17;
        EXPECT_EQ(column_split[1].enable, c.window.enable) << (int)c.reg17;
        // The limits of a disabled range are not checked, since they have no meaning then.
        if (c.plane.enable) {
            EXPECT_EQ(column_split[0].left, c.plane.left);
            EXPECT_EQ(column_split[0].right, c.plane.right);
        }
        if (c.window.enable) {
            EXPECT_EQ(column_split[1].left, c.window.left);
            EXPECT_EQ(column_split[1].right, c.window.right);
        }
    }
}

// Interrupt outputs ----------------------------------------------------------------

TEST(VdpInterrupts, EnableBitsWhilePending)
{
    vdp_test_md_mode5(0, false);
    vdp_test_record_irqs();
    // The pending values sit at the same bit positions as their enable bits: 0x20 in register 1
    // for V, 0x10 in register 0 for H.
    vdp.v_irq_pending = 0x20;
    vdp.h_irq_pending = 0x10;
    vdp_write_register(0, 0x14, 0);  // H enabled while V is not: delayed level 4
    vdp_write_register(1, 0x64, 0);  // V enabled while pending: delayed level 6
    vdp_write_register(1, 0x44, 0);  // V disabled: level 4 at once
    vdp_write_register(0, 0x04, 0);  // H disabled: level 0 at once
    const std::vector<std::pair<char, int>> expect = {{'L', 4}, {'L', 6}, {'N', 4}, {'N', 0}};
    EXPECT_EQ(fakes.irq_calls, expect);

    // The same enable bits are now set with nothing pending, and no call may be made.
    fakes.irq_calls.clear();
    vdp.v_irq_pending = 0;
    vdp.h_irq_pending = 0;
    vdp_write_register(1, 0x64, 0);
    vdp_write_register(0, 0x14, 0);
    EXPECT_TRUE(fakes.irq_calls.empty());
}

// With both interrupts pending, level 6 is acknowledged first. That clears V alone and leaves the
// H interrupt to be requested at level 4.
TEST(VdpInterrupts, AcknowledgeTakesVBeforeH)
{
    vdp_test_md_mode5(0, false);
    vdp_write_register(0, 0x14, 0);
    vdp_write_register(1, 0x64, 0);
    vdp.v_irq_pending = 0x20;
    vdp.h_irq_pending = 0x10;
    vdp.status |= 0x80;
    EXPECT_EQ(vdp_irq_ack_68k(6), -1);
    EXPECT_EQ(vdp.v_irq_pending, 0);
    // The acknowledge also clears the V interrupt flag in the status, which the program could
    // otherwise still read as set.
    EXPECT_EQ(vdp.status & 0x80, 0);
    EXPECT_EQ(vdp.h_irq_pending, 0x10);
    // The processor keeps the level in bits 10-8, so 4 is stored as 0x400.
    EXPECT_EQ(cpu68k_main_state.int_level, 4u << 8);
    EXPECT_EQ(vdp_irq_ack_68k(4), -1);
    EXPECT_EQ(vdp.h_irq_pending, 0);
    EXPECT_EQ(cpu68k_main_state.int_level, 0u);
}

// Reset -------------------------------------------------------------------------

TEST(VdpReset, PerModelDefaults)
{
    // Without a BIOS to run, the Master System and the Game Gear start with the registers
    // the BIOS leaves: 0x36, 0xA0, 0xFF x 4, 0xFB (sprite patterns from $0000).
    struct Case {
        uint8_t model, bios_option, bios_loaded, overscan, gg_ext;
        uint8_t reg0, reg1, reg2, reg6;
        int32_t x, y;
    };
    // The BIOS counts as present just when its setting is on and its file is loaded; otherwise the
    // Master System and Game Gear rows get the prepared registers. Overscan bit 0 gives the
    // vertical border of 24 and bit 1 the horizontal one of 14. The Game Gear's 160 by 144 screen
    // within 256 by 192 gives offsets of -48 and -24.
    const Case cases[] = {
        {MODEL_SMS, 0, 0, 0, 0, 0x36, 0xA0, 0xFF, 0xFB, 0, 0},
        {MODEL_SMS, 1, 0, 0, 0, 0x36, 0xA0, 0xFF, 0xFB, 0, 0},  // BIOS setting on, no BIOS file
        {MODEL_SMS, 1, BIOS_MASTER_SYSTEM, 3, 0, 0x00, 0x00, 0x00, 0x00, 14, 24},
        {MODEL_SMS, 0, BIOS_MASTER_SYSTEM, 0, 0, 0x36, 0xA0, 0xFF, 0xFB, 0, 0},  // BIOS setting off
        {MODEL_GAME_GEAR, 0, 0, 0, 0, 0x36, 0xA0, 0xFF, 0xFB, -48, -24},
        {MODEL_GAME_GEAR, 0, 0, 0, 1, 0x36, 0xA0, 0xFF, 0xFB, 0, 0},
        {MODEL_GAME_GEAR, 1, BIOS_GAME_GEAR, 0, 0, 0x00, 0x00, 0xFF, 0xFF, -48, -24},
        {MODEL_GG_SMS, 0, 0, 0, 0, 0x36, 0xA0, 0xFF, 0xFB, 0, 0},
        {MODEL_MARK3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // no BIOS on this console
        {MODEL_SG1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {MODEL_MEGA_DRIVE, 1, 0, 0, 0, 0x04, 0x04, 0, 0, 0, 0},
        {MODEL_MEGA_DRIVE, 0, 0, 1, 0, 0, 0, 0, 0, 0, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.model << " bios " << (int)c.bios_option << "/" << (int)c.bios_loaded);
        vdp_test_machine(c.model, 0);
        // These settings are read by vdp_reset, so they are changed after the machine has been
        // built and the reset is then run again.
        core_config.bios = c.bios_option;
        core_config.overscan = c.overscan;
        core_config.gg_extended_screen = c.gg_ext;
        bios_state = c.bios_loaded;
        vdp_reset();
        EXPECT_EQ(vdp.regs[0], c.reg0);
        EXPECT_EQ(vdp.regs[1], c.reg1);
        EXPECT_EQ(vdp.regs[2], c.reg2);
        EXPECT_EQ(vdp.regs[6], c.reg6);
        EXPECT_EQ(vdp.regs[10], 0xFF);
        // Setting the prepared register values is not enough: the functions for Mode 4 must be
        // selected from them too.
        if (c.reg0 == 0x36) {
            EXPECT_EQ(vdp.sprite_scanner, (VdpLineFunc)parse_sprites_m4);
            EXPECT_EQ(vdp.bg_renderer, (VdpLineFunc)render_bg_mode4);
        }
        EXPECT_EQ(frame_bitmap.viewport.x, c.x);
        EXPECT_EQ(frame_bitmap.viewport.y, c.y);
        EXPECT_EQ(vdp.deferred_control, -1);
        if (!(vdp.regs[1] & 4)) {
            EXPECT_EQ(vdp.hv_latch, 0x10000u);
        }
        EXPECT_EQ(vdp.h_int_counter, 255);
    }
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    core_config.bios = 1;
    vdp_reset();
    // On the Mega Drive the BIOS setting makes the reset leave Mode 5 on, with H40 in register 12
    // and an address step of 2 in register 15.
    EXPECT_EQ(vdp.regs[12], 0x81);
    EXPECT_EQ(vdp.regs[15], 0x02);
    EXPECT_EQ(vdp.write_data_68k, (VdpDataWrite)vdp_write_data_68k_m5);
    vdp_test_machine(MODEL_SMS, 0);
    EXPECT_EQ(vdp.bg_renderer, (VdpLineFunc)render_bg_mode4);
    vdp_test_machine(MODEL_SG1000, 0);
    EXPECT_EQ(vdp.bg_renderer, (VdpLineFunc)render_bg_tms_graphics1);
    EXPECT_EQ(vdp.write_data_z80, (VdpDataWrite)vdp_write_data_sg);
    vdp_test_machine(MODEL_PBC, 0);
    EXPECT_EQ(vdp.bg_renderer, (VdpLineFunc)render_bg_mode4);
    EXPECT_EQ(vdp.write_data_z80, (VdpDataWrite)vdp_write_data_z80_m4);
    vdp_test_machine(MODEL_GAME_GEAR, 0);
    EXPECT_EQ(vdp.write_data_z80, (VdpDataWrite)vdp_write_data_gg);
}

TEST(VdpRegisters, LineTimedRegisterWrites)
{
    // Register 8 past the line's end: the next line is drawn first with the old scroll.
    // The 8-bit consoles count 15 clocks more.
    struct Case {
        uint8_t model;
        uint32_t offset;
        bool drawn;
    };
    // The boundary is 3420 clocks for both. On the Master System 3405 + 15 reaches it and 3404 +
    // 15 = 3419 does not.
    const Case cases[] = {{MODEL_SMS, 3404, false},
                          {MODEL_SMS, 3405, true},
                          {MODEL_MEGA_DRIVE, 3419, false},
                          {MODEL_MEGA_DRIVE, 3420, true}};
    for (const Case &c : cases) {
        vdp_test_machine(c.model, 0);
        vdp.current_line = 10;
        line_start_cycle = 10 * 3420;
        // Stored directly, so that preparing the old value does not itself go through the timed
        // register write.
        vdp.regs[8] = 0x11;
        fakes.lines_drawn.clear();
        vdp_write_register(8, 0x22, line_start_cycle + c.offset);
        EXPECT_EQ(vdp.regs[8], 0x22);
        EXPECT_EQ(fakes.lines_drawn.size(), c.drawn ? 1u : 0u) << c.offset;
    }

    // Register 7 early in an active line outputs the line again; later it waits.
    for (uint32_t offset : {800u, 900u}) {
        vdp_test_md_mode5(0, false);
        vdp.current_line = 12;
        line_start_cycle = 12 * 3420;
        render_line(12);
        // Changed behind the data port, so the palette does not know the colour yet. Writing
        // register 7 must fetch it for the border position 0x40.
        vdp.cram[5] = 0x007;  // red
        vdp_write_register(7, 0x05, line_start_cycle + offset);
        EXPECT_EQ(pixel_palette[0x40], 0xE800);
        // The limit is clock 860: the write at 800 changes the row already on the bitmap, the one
        // at 900 just the palette.
        EXPECT_EQ(test_bitmap[12 * TEST_BITMAP_W] == 0xE800, offset <= 860) << offset;
        EXPECT_TRUE(fakes.lines_drawn.empty()) << "output again, not redrawn";
    }
}

TEST(VdpSaveBlock, LoadAcrossModesKeepsVramAndSelectsTheSavedMode)
{
    // A Mode 4 state loaded into a machine that is in Mode 5 and the other way round:
    // VRAM comes back as saved (no re-layout) and the functions follow the saved mode.
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    // The two states use different byte patterns, so VRAM left over from the other one cannot pass
    // for the loaded data.
    for (int i = 0; i < 0x4000; i++) vdp.vram[i] = (uint8_t)(i * 3);
    std::vector<uint8_t> mode4 = save_block();
    vdp_test_md_mode5(0, true);
    for (int i = 0; i < 0x4000; i++) vdp.vram[i] = (uint8_t)(i * 5);
    std::vector<uint8_t> mode5 = save_block();

    vdp_load_state(mode4.data(), (uint32_t)mode4.size());
    EXPECT_EQ(vdp.regs[1] & 4, 0);
    // VRAM starts 1024 bytes into the block, after the sprite cache. A load that switched modes
    // like an ordinary write to register 1 would rearrange these bytes and fail here.
    EXPECT_EQ(0, memcmp(vdp.vram, mode4.data() + 1024, 0x4000));
    EXPECT_EQ(vdp.write_data_68k, (VdpDataWrite)vdp_write_data_68k_m4);
    EXPECT_EQ(vdp.bg_renderer, (VdpLineFunc)render_bg_mode4);
    EXPECT_EQ(vdp.pattern_converter, (VdpPatternFunc)update_pattern_cache_m4);

    vdp_load_state(mode5.data(), (uint32_t)mode5.size());
    EXPECT_EQ(vdp.regs[1] & 4, 4);
    EXPECT_EQ(0, memcmp(vdp.vram, mode5.data() + 1024, 0x4000));
    EXPECT_EQ(vdp.write_data_68k, (VdpDataWrite)vdp_write_data_68k_m5);
    EXPECT_EQ(vdp.pattern_converter, (VdpPatternFunc)update_pattern_cache_m5);
    EXPECT_EQ(vdp.hcount_table, vdp_hcount_h40);
    // After a change of mode the whole pattern cache is out of date, so all 2048 patterns are
    // queued.
    EXPECT_EQ(vdp.dirty_count, 2048);
}

TEST(VdpSaveBlock, LoadInTheSameModeConvertsOnlyTheRowsThatDiffer)
{
    vdp_test_md_mode5(0, true);
    // i * 7 alone repeats every 256 bytes. The added i >> 9 makes the blocks differ, so a pattern
    // converted from the wrong place is noticed.
    for (int i = 0; i < 0x10000; i++) vdp.vram[i] = (uint8_t)(i * 7 + (i >> 9));
    // Brings the cache in line with VRAM and empties the queue before the save. The caller has to
    // reset dirty_count, since the converter is just given the number.
    vdp_mark_all_dirty(2048);
    vdp.pattern_converter(vdp.dirty_count);
    vdp.dirty_count = 0;
    std::vector<uint8_t> saved = save_block();

    // After the save: a row of pattern 5 changes and waits for conversion, a row of
    // pattern 9 changes and is converted, a row of pattern 12 is marked but unchanged.
    vdp.vram[32 * 5 + 4 * 2] ^= 1;
    vdp_mark_dirty(32 * 5 + 4 * 2);
    vdp.vram[32 * 9 + 4 * 7 + 3] ^= 0x10;
    vdp_mark_dirty(32 * 9 + 4 * 7 + 3);
    // The cache now follows the changed bytes while the saved block holds the old ones, so the
    // load has to queue these rows again.
    vdp.pattern_converter(vdp.dirty_count);
    vdp.dirty_count = 0;
    // Left in the queue on purpose. Its bytes equal the saved ones, so a comparison of VRAM alone
    // would miss it, and the load must keep the mark.
    vdp_mark_dirty(32 * 12);

    vdp_load_state(saved.data(), (uint32_t)saved.size());
    EXPECT_EQ(vdp.dirty_count, 3);
    // pattern_dirty has one bit per row, so row 2 is 1 << 2 and the other rows of the pattern stay
    // unmarked.
    EXPECT_EQ(vdp.pattern_dirty[5], 1 << 2);
    EXPECT_EQ(vdp.pattern_dirty[9], 1 << 7);
    EXPECT_EQ(vdp.pattern_dirty[12], 1);
    vdp.pattern_converter(vdp.dirty_count);
    vdp.dirty_count = 0;
    // The cache after converting just the three marked rows. The full conversion below must give
    // the same bytes, which shows that no row needing an update was left out.
    std::vector<uint8_t> cache(pattern_cache, pattern_cache + sizeof pattern_cache);

    vdp_mark_all_dirty(2048);
    vdp.pattern_converter(vdp.dirty_count);
    vdp.dirty_count = 0;
    EXPECT_EQ(0, memcmp(cache.data(), pattern_cache, cache.size())) << "cache differs from a full conversion";
}
