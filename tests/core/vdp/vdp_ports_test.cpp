// Data, control and status ports of both CPUs.
#include <gtest/gtest.h>

#include <cstring>

#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "machine.h"
#include "vdp.h"
#include "vdp_fakes.h"

namespace vdp_ports_test {

namespace {

// Sends a Mode 5 command as two control words. The first carries the code's low two bits above
// address bits 13-0, the second the code's bits 5-2 in bits 7-4 and address bits 15-14 in bits
// 1-0. For example command(0x0C, 0x8001) sends 0x0001 and then 0x0032. The address must fit in 16
// bits, since its upper part is not masked. A code whose low two bits are 10 cannot be sent this
// way, as that first word would be a register write.
void command(uint32_t code, uint32_t address)
{
    vdp_write_control_68k(((code & 3) << 14) | (address & 0x3FFF));
    vdp_write_control_68k(((code & 0x3C) << 2) | (address >> 14));
}

// The 68000 status read adds the running instruction's time to the cycle it is given. Tests
// subtract this value so that the flags are evaluated at exactly the offset they name.
uint32_t op_cycles(void) { return cpu68k_main_op_cycles(); }

}  // namespace

TEST(VdpPorts, WordAndByteViewsOfVram)
{
    vdp_test_md_mode5(0, false);
    // VRAM is an array of bytes with the low half of a 68000 word at the even address. An odd
    // address swaps the word, so 0x1234 becomes 0x3412 and its low half 0x12 lands in vram[0x100].
    command(0x01, 0x0101);  // odd address
    vdp.write_data_68k(0x1234);
    command(0x00, 0x0100);
    EXPECT_EQ(vdp.read_data_68k(), 0x3412u);
    EXPECT_EQ(vdp.vram[0x100], 0x12);

    // A Z80 byte in Mode 5 at an even address is the low half of the 68000's word.
    command(0x01, 0x0200);
    vdp.write_data_z80(0xAB);
    command(0x00, 0x0200);
    EXPECT_EQ(vdp.read_data_68k(), 0x00ABu);
    // The byte read code returns that byte with the FIFO's high byte.
    command(0x0C, 0x0200);
    EXPECT_EQ(vdp.read_data_68k() & 0xFF, 0xABu);

    // Mode 4 on the Mega Drive: the 68000 word lands at addr & 0x3FFE, swapped when odd.
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    // Outside Mode 5 one word is a complete command: write code 1 with address 0x0011. The access
    // uses the pair at 0x10, and the address then advances by one to 0x12.
    vdp_write_control_68k(0x4000 | 0x0011);
    vdp.write_data_68k(0xBEEF);
    EXPECT_EQ(vdp.vram[0x10], 0xBE);
    EXPECT_EQ(vdp.vram[0x11], 0xEF);
    EXPECT_EQ(vdp.addr, 0x12);
}

// Reads back CRAM, VSRAM and VRAM bytes through the 68000 port and checks which result bits come
// from memory and which from the FIFO.
TEST(VdpPorts, ReadFormsOfCramAndVsram)
{
    vdp_test_md_mode5(0, false);
    command(0x03, 0x0004);
    vdp.write_data_68k(0x0ACE);
    command(0x05, 0x0000);
    // The two writes fill entries 0 and 1, because the address steps by one word between them. The
    // cases below tell the entries apart by their low 11 bits.
    vdp.write_data_68k(0x0155);
    vdp.write_data_68k(0x07FF);
    command(0x01, 0x8000);  // fill the FIFO with the bits the reads pass through
    // Four writes replace the whole FIFO, so whichever entry a read borrows from holds 0xF800.
    // They also leave 0xF8 in the high half of the VRAM words from 0x8000, which the byte read at
    // 0x8001 returns.
    for (int i = 0; i < 4; i++) vdp.write_data_68k(0xF800);
    struct Case {
        uint32_t code, address, value;
    };
    // CRAM entry 2 holds 0x0ACE, and 0xF800 contributes just bits 15-12, giving 0xFACE. VSRAM
    // address 0x50 is entry 40, past the last one, so it reads entry 0: 0x0155 with 0xF800 gives
    // 0xF955.
    const Case cases[] = {
        {0x08, 0x0004, 0xFACE},  // 0000BBB0GGG0RRR0 with FIFO bits 15-12, 8, 4, 0
        {0x04, 0x0002, 0xFFFF},  // bits 15-11 from the FIFO
        {0x04, 0x0050, 0xF955},  // above entry 39: entry 0
        {0x04, 0x007E, 0xF955}, {0x0C, 0x8001, 0xF8F8}, {0x10, 0x0000, 0x0000},  // no such read code
    };
    for (const Case &c : cases) {
        command(c.code, c.address);
        EXPECT_EQ(vdp.read_data_68k(), c.value) << std::hex << c.code << " " << c.address;
    }
}

// Covers the control port forms of the 68000, the 8-bit consoles and the Z80 in Mode 5, with
// vdp.pending showing how far a command has got.
TEST(VdpPorts, ControlProtocols)
{
    // Outside Mode 5 no second word is expected.
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    vdp_write_control_68k(0x4000);
    EXPECT_EQ(vdp.pending, 0);
    // Register 1 gets 0x44, whose bit 2 turns on Mode 5. The same word 0x4000 that was complete
    // before is now the first half of a pair and leaves pending at 1.
    vdp_write_control_68k(0x8144);
    vdp_write_control_68k(0x4000);
    EXPECT_EQ(vdp.pending, 1);
    // The second word supplies address bits 15-14, so 3 gives 0xC000.
    vdp_write_control_68k(0x0003);
    EXPECT_EQ(vdp.addr, 0xC000);
    EXPECT_EQ(vdp.code, 0x01);

    // First control byte: the Master System changes the address's low byte at once,
    // the SG-1000 does not.
    struct Case {
        uint8_t model;
        void (*control)(uint32_t);
        // Address expected when a second pair has sent just its first byte, 0x56. 0x1256 means the
        // low byte was replaced at once, 0x1234 that the old address stands until the pair is
        // complete.
        uint16_t addr_after_first;
    };
    const Case cases[] = {
        {MODEL_SMS, vdp_write_control_sms, 0x1256},
        {MODEL_GAME_GEAR, vdp_write_control_sms, 0x1256},
        {MODEL_SG1000, vdp_write_control_tms, 0x1234},
    };
    for (const Case &c : cases) {
        vdp_test_machine(c.model, 0);
        c.control(0x34);
        // The top two bits of 0x52 are write code 1 and the other six, 0x12, are the address's
        // high part, joined to the 0x34 sent before.
        c.control(0x52);  // VRAM write at 0x1234
        EXPECT_EQ(vdp.addr, 0x1234);
        c.control(0x56);
        EXPECT_EQ(vdp.addr, c.addr_after_first) << (int)c.model;
        EXPECT_EQ(vdp.pending, 1);
        vdp.write_data_z80(0x77);  // a data access ends the pair
        EXPECT_EQ(vdp.pending, 0);
    }

    // A read command loads the read buffer; reads return it and refill it.
    vdp_test_machine(MODEL_SMS, 0);
    vdp.vram[0x2000] = 0x11;
    vdp.vram[0x2001] = 0x22;
    vdp_write_control_sms(0x00);
    // Completing the read command fetches 0x11 from 0x2000 into the buffer. The first read returns
    // it and fetches 0x22, which the second read returns.
    vdp_write_control_sms(0x20);
    EXPECT_EQ(vdp.read_data_z80(), 0x11u);
    EXPECT_EQ(vdp.read_data_z80(), 0x22u);

    // Power Base Converter's four-byte protocol in Mode 5: register write in two bytes.
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    // Mode 5 has to be on first, because register 15 is refused outside it.
    vdp_write_register(1, 0x04, 0);
    // The low byte comes first, so 0x07 and 0x8F form the word 0x8F07: register 15 gets 0x07.
    vdp_write_control_z80_m5(0x07);
    vdp_write_control_z80_m5(0x8F);
    EXPECT_EQ(vdp.regs[15], 0x07);
    vdp_write_control_z80_m5(0x00);
    vdp_write_control_z80_m5(0x40);
    // After two bytes the first word, 0x4000, is complete and pending is 2. The remaining two
    // bytes form 0x0003, which sets the address to 0xC000 and ends the command.
    EXPECT_EQ(vdp.pending, 2);
    vdp_write_control_z80_m5(0x03);
    vdp_write_control_z80_m5(0x00);
    EXPECT_EQ(vdp.pending, 0);
    EXPECT_EQ(vdp.addr, 0xC000);
}

// Register writes through the control port must switch the renderer pointers at once. The steps
// build on each other, since each mode follows from the registers left by the earlier writes.
TEST(VdpPorts, SmsRegisterWritesSelectModesAndLineCounts)
{
    vdp_test_machine(MODEL_SMS2, 0);
    // Cleared so that bit 1, tested after the switch to 224 lines, can only come from the writes
    // in this test.
    frame_bitmap.viewport.changed = 0;
    vdp_write_control_sms(0x00);
    // Register 0 becomes 0, which drops the Mode 4 bit that the reset left set on this console.
    vdp_write_control_sms(0x80);  // TMS Graphics I
    EXPECT_EQ(vdp.bg_renderer, (VdpLineFunc)render_bg_tms_graphics1);
    EXPECT_EQ(vdp.sprite_renderer, (VdpLineFunc)render_sprites_tms);
    vdp_write_control_sms(0x06);
    vdp_write_control_sms(0x80);  // Mode 4
    EXPECT_EQ(vdp.bg_renderer, (VdpLineFunc)render_bg_mode4);
    EXPECT_EQ(vdp.sprite_scanner, (VdpLineFunc)parse_sprites_m4);
    // Entering Mode 4 queues the patterns of the whole 16K for conversion: 0x4000 bytes at 32 per
    // pattern are 512.
    EXPECT_EQ(vdp.dirty_count, 512);
    vdp_write_control_sms(0x50);
    vdp_write_control_sms(0x81);  // 224 lines
    EXPECT_EQ(vdp.vcount_last, 234);
    EXPECT_EQ(frame_bitmap.viewport.changed & 2, 2);
    vdp_write_control_sms(0x10);
    vdp_write_control_sms(0x81);  // text mode bits with M4: still Mode 4
    EXPECT_EQ(vdp.bg_renderer, (VdpLineFunc)render_bg_mode4);

    vdp_test_machine(MODEL_SG1000, 0);
    vdp_write_control_tms(0x10);
    // Register 1 bit 4 selects text mode. It stays set for the next step, so register 0 bit 1
    // turns the result into the combined text renderer, while bit 2 has no effect.
    vdp_write_control_tms(0x81);
    EXPECT_EQ(vdp.bg_renderer, (VdpLineFunc)render_bg_tms_text);
    vdp_write_control_tms(0x06);  // M4 is not the SG-1000's
    vdp_write_control_tms(0x80);
    EXPECT_EQ(vdp.bg_renderer, (VdpLineFunc)render_bg_tms_text_m2);
}

// Reading the status returns the latched flags and clears them, so a second read at the same cycle
// finds them gone. The read also drops a half-sent command.
TEST(VdpPorts, StatusBitsAreReadOnce)
{
    vdp_test_md_mode5(0, false);
    vdp.status |= 0x60;
    vdp.pending = 1;
    EXPECT_EQ(vdp_read_status_68k(0) & 0x60, 0x60u);
    EXPECT_EQ(vdp.pending, 0);
    EXPECT_EQ(vdp_read_status_68k(0) & 0x60, 0u);

    vdp_test_machine(MODEL_SMS, 0);
    vdp.status |= 0xE0;
    vdp.v_irq_pending = 0x20;
    // The Z80 interrupt line is raised by hand. The first read has to lower it together with the
    // pending V interrupt, or the Z80 would take the same interrupt again.
    z80_state.irq_line = 1;
    EXPECT_EQ(vdp_read_status_z80(100) & 0xE0, 0xE0u);
    EXPECT_EQ(vdp_read_status_z80(100) & 0xE0, 0u);
    EXPECT_EQ(vdp.v_irq_pending, 0);
    EXPECT_EQ(z80_state.irq_line, 0);
}

// Status flags that depend on the clock within the line are checked on both sides of each
// boundary.
TEST(VdpPorts, HBlankAndVIntFlagsByTime)
{
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    ASSERT_GT(op_cycles(), 0u) << "status reads must see the instruction's own time";
    struct Case {
        bool h40;
        uint32_t offset;
        bool hblank;
    };
    // The flag is set from clock 280 through 859 in H32 and from 228 through 871 in H40.
    const Case cases[] = {{false, 279, false}, {false, 280, true}, {false, 859, true}, {false, 860, false},
                          {true, 227, false},  {true, 228, true},  {true, 871, true},  {true, 872, false}};
    for (const Case &c : cases) {
        vdp_test_md_mode5(0, c.h40);
        vdp.current_line = 50;
        line_start_cycle = 50 * 3420;
        uint32_t s = vdp_read_status_68k(line_start_cycle + c.offset - op_cycles());
        EXPECT_EQ((s & 4) != 0, c.hblank) << c.offset << (c.h40 ? " H40" : " H32");
    }
    // Z80 reads on the Mega Drive see HBLANK in the first 588 clocks.
    vdp_test_md_mode5(0, false);
    line_start_cycle = 0;
    vdp.current_line = 10;
    EXPECT_EQ(vdp_read_status_z80(587) & 4, 4u);
    EXPECT_EQ(vdp_read_status_z80(588) & 4, 0u);

    // First blanking line: bit 7 from vint_cycle on unless the Z80's line is asserted.
    vdp_test_md_mode5(0, true);
    vdp.current_line = 224;
    line_start_cycle = 0;
    EXPECT_EQ(vdp_read_status_68k(787 - op_cycles()) & 0x80, 0u);
    EXPECT_EQ(vdp_read_status_68k(788 - op_cycles()) & 0x80, 0x80u);
    z80_state.irq_line = 1;
    EXPECT_EQ(vdp_read_status_68k(788 - op_cycles()) & 0x80, 0u);
    z80_state.irq_line = 0;
    // The last active line shows no bit 7, even at clock 2000, well past the V interrupt's
    // position.
    vdp.current_line = 223;
    EXPECT_EQ(vdp_read_status_68k(2000) & 0x80, 0u);
}

// A Z80 read can fall after the line's 3420 clocks while current_line still names the old line.
// The read must then move on to the next line before it forms its result.
TEST(VdpPorts, Z80StatusPastTheLineEnd)
{
    vdp_test_machine(MODEL_SMS, 0);
    frame_bitmap.viewport.h = 192;
    vdp.current_line = 192;
    line_start_cycle = 192 * 3420;
    uint32_t s = vdp_read_status_z80(line_start_cycle + 3425);
    EXPECT_EQ(s & 0x80, 0x80u);
    EXPECT_EQ(vdp.current_line, 193);

    vdp.current_line = 40;
    line_start_cycle = 40 * 3420;
    vdp_read_status_z80(line_start_cycle + 3420);
    EXPECT_EQ(vdp.current_line, 41);
    ASSERT_EQ(fakes.lines_drawn.size(), 1u);
    EXPECT_EQ(fakes.lines_drawn[0], 41);
}

TEST(VdpPorts, Z80CollisionShowsOnceTheBeamHasPassed)
{
    vdp_test_machine(MODEL_SMS, 0);
    vdp.current_line = 30;
    line_start_cycle = 0;
    vdp.collision_position = (30 << 8) | 0x40;
    // H counter at (cycles + 545): below 0x40 early in the line.
    uint32_t before = 0, after = 0;
    // Searches the counter table instead of fixing clock numbers: before becomes an early clock
    // with a counter below 0x40, after the first with a counter from 0x41 to 0xF3. The index wraps
    // to the table's start from clock 2875 on.
    for (uint32_t c = 0; c < 3420; c++) {
        uint32_t h = vdp.hcount_table[(c + 545) % 3420];
        if (!before && h < 0x40) before = c;
        if (h > 0x40 && h <= 0xF3) {
            after = c;
            break;
        }
    }
    vdp.status |= 0x20;
    EXPECT_EQ(vdp_read_status_z80(before) & 0x20, 0u);
    EXPECT_EQ(vdp.status & 0x20, 0x20u) << "kept for a later read";
    EXPECT_EQ(vdp_read_status_z80(after) & 0x20, 0x20u);
    EXPECT_EQ(vdp.status & 0x20, 0u);
    // A collision of another line shows at once.
    vdp.status |= 0x20;
    vdp.collision_position = (29 << 8) | 0x40;
    EXPECT_EQ(vdp_read_status_z80(before) & 0x20, 0x20u);

    vdp_test_md_mode5(0, false);
    vdp.current_line = 30;
    vdp.collision_position = 30 << 8;
    vdp.status |= 0x20;
    EXPECT_EQ(vdp_read_status_z80(104) & 0x20, 0u);
    EXPECT_EQ(vdp_read_status_z80(105) & 0x20, 0x20u);
}

// A VRAM write past the end of the current line must not show in the next line, so that line is
// drawn before the byte is stored.
TEST(VdpPorts, LateZ80VramWriteDrawsTheNextLineFirst)
{
    struct Case {
        uint8_t model;
        uint32_t offset;
        bool three_d_skip;
        bool drawn;
    };
    const Case cases[] = {
        {MODEL_SMS, 3419, false, false},
        {MODEL_SMS, 3420, false, true},
        {MODEL_GAME_GEAR, 3500, false, true},
        {MODEL_SMS, 3500, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        vdp_test_machine(c.model, 0);
        frame_bitmap.viewport.h = 192;
        vdp.current_line = 10;
        line_start_cycle = 10 * 3420;
        if (c.three_d_skip) {
            work_ram[0x1FFB] = 1;  // the Z80's $DFFB
            // With this flag and the byte in work RAM both set, even a write 80 clocks past the
            // line's end draws nothing early.
            fakes.special_flags = 1;
        }
        vdp.vram[0x0123] = 0x55;
        // The fake renderer records the VRAM byte at this address whenever it draws, which reveals
        // whether drawing or storing came first.
        fakes.watch_addr = 0x0123;
        vdp_write_control_sms(0x23);
        vdp_write_control_sms(0x41);
        // The data port takes no cycle argument, so the write finds its time in the Z80's own
        // counter.
        z80_state.cycles = line_start_cycle + c.offset;
        vdp.write_data_z80(0x99);
        EXPECT_EQ(vdp.vram[0x0123], 0x99);
        if (c.drawn) {
            ASSERT_EQ(fakes.lines_drawn.size(), 1u);
            EXPECT_EQ(fakes.lines_drawn[0], 11);
            EXPECT_EQ(fakes.watched_values[0], 0x55) << "drawn with the old VRAM";
            EXPECT_EQ(vdp.current_line, 11);
        } else {
            EXPECT_TRUE(fakes.lines_drawn.empty());
            EXPECT_EQ(vdp.current_line, 10);
        }
    }
    // Not past the last active line.
    vdp_test_machine(MODEL_SMS, 0);
    vdp.current_line = 191;
    line_start_cycle = 0;
    z80_state.cycles = 4000;
    vdp.write_data_z80(0x01);
    EXPECT_TRUE(fakes.lines_drawn.empty());
}

// A colour change always updates the palette, but the line already drawn is output again only when
// the write comes early enough, up to clock 860.
TEST(VdpPorts, PaletteWritesAndTheCurrentLine)
{
    struct Case {
        uint32_t offset;
        bool redrawn;
    };
    const Case cases[] = {{100, true}, {860, true}, {861, false}};
    for (const Case &c : cases) {
        vdp_test_md_mode5(0, false);
        vdp.current_line = 20;
        line_start_cycle = 20 * 3420;
        render_line(20);
        const uint16_t *row = test_bitmap + 20 * TEST_BITMAP_W;
        EXPECT_EQ(row[0], 0);
        // The write takes its time from the 68000's cycle counter, so this has to be set before
        // the data goes out.
        cpu68k_main_state.cycles = line_start_cycle + c.offset;
        command(0x03, 0x0000);  // entry 0 is the border
        vdp.write_data_68k(0x000E);
        EXPECT_EQ(pixel_palette[0x40], 0xE800);
        EXPECT_EQ(row[0] == 0xE800, c.redrawn) << c.offset;
    }
}

// A Game Gear colour takes two bytes, a Master System colour takes one.
TEST(VdpPorts, GameGearCramPairsAndSmsCram)
{
    vdp_test_machine(MODEL_GAME_GEAR, 0);
    vdp_write_control_sms(0x06);
    vdp_write_control_sms(0x80);
    vdp_write_control_sms(0x04);
    vdp_write_control_sms(0xC0);  // entry 2
    vdp.write_data_z80(0x0F);
    // The first byte is just latched, and the entry stays 0 until the second arrives. The two
    // bytes then give full red and full blue, 0xF81F on screen.
    EXPECT_EQ(vdp.cram[2], 0);
    vdp.write_data_z80(0x0F);
    EXPECT_EQ(vdp.cram[2], 0x0F0F);
    EXPECT_EQ(pixel_palette[2], 0xF81F);

    vdp_test_machine(MODEL_SMS, 0);
    vdp_write_control_sms(0x11);
    vdp_write_control_sms(0xC0);
    vdp.write_data_z80(0x3F);
    EXPECT_EQ(vdp.cram[0x11], 0x3F);
    EXPECT_EQ(pixel_palette[0x11], 0xFFFF);
    // One CRAM entry feeds several palette positions, so the copies at 0x31 and 0x91 must change
    // along with 0x11.
    EXPECT_EQ(pixel_palette[0x31], 0xFFFF);
    EXPECT_EQ(pixel_palette[0x91], 0xFFFF);
}

TEST(VdpPorts, DebugHookSeesMode5Accesses)
{
    vdp_test_md_mode5(0, false);
    debug_access_hook = vdp_test_debug_hook;
    command(0x01, 0x0010);
    vdp.write_data_68k(0x1234);
    command(0x03, 0x0002);
    vdp.write_data_68k(0x0EEE);
    command(0x05, 0x0004);
    vdp.write_data_68k(0x0100);
    command(0x00, 0x0010);
    vdp.read_data_68k();
    vdp.write_data_z80(0x12);  // Z80 accesses are not reported
    // The hook is a global pointer and would otherwise stay active in later tests.
    debug_access_hook = nullptr;
    const std::vector<uint32_t> kinds = {CPU_DEBUG_VRAM_WRITE, CPU_DEBUG_CRAM_WRITE, CPU_DEBUG_VSRAM_WRITE,
                                         CPU_DEBUG_VRAM_READ};
    const std::vector<uint32_t> addresses = {0x10, 0x02, 0x04, 0x10};
    EXPECT_EQ(fakes.hook_kinds, kinds);
    EXPECT_EQ(fakes.hook_addresses, addresses);
    // The hook receives the colour as stored, not as written: 0x0EEE has three components of 7,
    // packed into nine bits as 0x1FF.
    EXPECT_EQ(fakes.hook_values[1], 0x1FFu);
}

// Writes inside the sprite table must be copied to sprite_cache and writes next to it must not.
TEST(VdpPorts, SpriteTableWritesReachTheCache)
{
    struct Case {
        bool h40;
        uint8_t reg5;
        uint32_t inside, outside;
    };
    // Register 5 value 0x78 puts the table at 0xF000, 512 bytes long in H32, so 0xF200 is the
    // first address beyond it. 0x7C puts it at 0xF800, 1024 bytes long in H40, so 0xF7FE is the
    // last word before it.
    const Case cases[] = {{false, 0x78, 0xF1FC, 0xF200}, {true, 0x7C, 0xFBFC, 0xF7FE}};
    for (const Case &c : cases) {
        vdp_test_md_mode5(0, c.h40);
        vdp_write_register(5, c.reg5, 0);
        uint32_t mask = c.h40 ? 0x3FF : 0x1FF;
        command(0x01, c.inside);
        vdp.write_data_68k(0x1234);
        EXPECT_EQ(vdp.sprite_cache[c.inside & mask], 0x34);
        EXPECT_EQ(vdp.sprite_cache[(c.inside & mask) + 1], 0x12);
        // Emptied so that a stray copy from the outside address is seen wherever it lands.
        memset(vdp.sprite_cache, 0, sizeof vdp.sprite_cache);
        command(0x01, c.outside);
        vdp.write_data_68k(0x5678);
        for (uint8_t b : vdp.sprite_cache) ASSERT_EQ(b, 0);
        // A Z80 byte lands on the other half of the cached word.
        command(0x01, c.inside);
        vdp.write_data_z80(0xAB);
        EXPECT_EQ(vdp.sprite_cache[(c.inside ^ 1) & mask], 0xAB);
        EXPECT_EQ(vdp.vram[c.inside], 0xAB);
    }
}

// On the Master System a data write goes to the read buffer as well as to VRAM. The next read
// returns 0x99 from the buffer, neither the old 0x42 nor the 0x00 at the following address.
TEST(VdpPorts, ReadBufferFollowsMasterSystemWrites)
{
    vdp_test_machine(MODEL_SMS, 0);
    vdp.vram[0x0500] = 0x42;
    vdp_write_control_sms(0x00);
    vdp_write_control_sms(0x45);
    vdp.write_data_z80(0x99);
    EXPECT_EQ(vdp.read_data_z80(), 0x99u);
    EXPECT_EQ(vdp.vram[0x0500], 0x99);
    EXPECT_EQ(vdp.vram[0x0501], 0x00);
}

// CRAM keeps a Mode 5 colour in nine bits: red in bits 2-0, green in 5-3, blue in 8-6. A Z80 byte
// replaces its own half and leaves the other components alone.
TEST(VdpPorts, Z80ByteHalvesOfMode5Colours)
{
    vdp_test_md_mode5(0, false);
    command(0x03, 0x0006);  // entry 3, even half: green and red
    vdp.write_data_z80(0xEE);
    EXPECT_EQ(vdp.cram[3], (7u << 3) | 7u);
    command(0x03, 0x0007);  // odd half: blue
    // 0x0A carries blue 5 in its bits 3-1. Green and red keep their 7 from the byte before.
    vdp.write_data_z80(0x0A);
    EXPECT_EQ(vdp.cram[3], (5u << 6) | (7u << 3) | 7u);
    // The read expands the nine stored bits back to the bus layout, so the bytes come back as
    // written.
    command(0x08, 0x0006);
    EXPECT_EQ(vdp.read_data_z80(), 0xEEu);
    command(0x08, 0x0007);
    EXPECT_EQ(vdp.read_data_z80(), 0x0Au);
    EXPECT_EQ(pixel_palette[3], render_tables.color_m5[1][vdp.cram[3]]);
    // VSRAM bytes in host order.
    command(0x05, 0x0002);
    vdp.write_data_z80(0x34);
    command(0x05, 0x0003);
    vdp.write_data_z80(0x02);
    EXPECT_EQ(vdp.vsram[1], 0x0234);
    command(0x04, 0x0003);
    EXPECT_EQ(vdp.read_data_z80(), 0x02u);
}

}  // namespace vdp_ports_test
