// Controller protocols as the I/O chip sees them.
#include <gtest/gtest.h>

#include <vector>

#include "config.h"
#include "io_chip.h"
#include "io_fakes.h"
#include "machine.h"
#include "vdp.h"

namespace input_devices_test {

namespace {

// Plays the console's side of each controller protocol and compares the bits that come back. A
// test wires the ports, puts buttons in input_state.pad and positions in input_state.analog, then
// moves the port lines and reads. Mega Drive tests mostly go through io_write and io_read, Master
// System tests through the port control byte and the port's read function. Wiring picks the device
// for a slot and clears held buttons, so input is set after it. Many devices keep a step that
// advances on line edges or on reads, so the order and number of accesses are part of what is
// tested.
enum : uint16_t {
    UP = 1,
    DOWN = 2,
    LEFT = 4,
    RIGHT = 8,
    B = 0x10,
    C = 0x20,
    A = 0x40,
    START = 0x80,
    Z = 0x100,
    Y = 0x200,
    X = 0x400,
    MODE = 0x800,
};

// A Mega Drive with the given port kinds and pad types for players 0-7.
void md_machine(uint8_t port1, uint8_t port2, std::vector<uint8_t> pad_types = {})
{
    io_test_machine(MODEL_MEGA_DRIVE, REGION_USA, port1, port2);
    // The index is the player, not the device slot: with a pad on both ports, the second player's
    // type ends up in slot 4. Players without a given type keep the setting io_test_machine left.
    for (size_t i = 0; i < pad_types.size(); i++) core_config.pad_type[i] = pad_types[i];
    // Wiring chooses the devices from the pad types, so it has to come after they are written.
    io_wire_ports();
    io_reset();
}

// The port's lines set in the data register first, then driven by the console.
void drive(uint32_t reg, uint32_t lines, uint32_t outputs = 0x60)
{
    // In the other order the lines would first be driven with the old data, and that could be an
    // extra TH edge which moves a device on by a step. A port's direction register lies 3 above
    // its data register: 1 and 4, 2 and 5.
    io_write(reg, lines);
    io_write(reg + 3, outputs);
}

// ------------------------------------------------------------ control pads

TEST(ControlPad, SixButtonSequenceAgainstThreeButton)
{
    // The six-button pad gives itself away on the third pulse, where the low read has all four
    // bits clear. The high read after it carries the extra buttons: X is 0x400, bit 2 of its
    // nibble, so 0xF becomes 0xB. The fourth low read is 0xF, and the fifth is back at the
    // ordinary 0x3.
    struct Case {
        uint8_t pad_type;
        uint8_t low[5];   // bits 0-3 of each TH-low read, one per pulse
        uint8_t high[5];  // bits 0-3 of each TH-high read after the pulse
    } cases[] = {
        {0, {0x3, 0x3, 0x3, 0x3, 0x3}, {0xF, 0xF, 0xF, 0xF, 0xF}},
        {1, {0x3, 0x3, 0x0, 0xF, 0x3}, {0xF, 0xF, 0xB, 0xF, 0xF}},  // X pressed on the 3rd high
    };
    for (const Case &c : cases) {
        md_machine(PORT_PAD, PORT_NONE, {c.pad_type});
        // Holding X also proves the three-button pad ignores it, since its reads stay at 0x3 and
        // 0xF throughout.
        input_state.pad[0] = X;
        drive(1, 0x40, 0x40);
        for (int pulse = 0; pulse < 5; pulse++) {
            io_write(1, 0x00);
            EXPECT_EQ(io_read(1) & 0x0F, c.low[pulse]) << "type " << int(c.pad_type) << " pulse " << pulse;
            io_write(1, 0x40);
            EXPECT_EQ(io_read(1) & 0x0F, c.high[pulse]) << "type " << int(c.pad_type) << " pulse " << pulse;
        }
    }
}

TEST(ControlPad, ButtonRowsByThLevel)
{
    md_machine(PORT_PAD, PORT_NONE, {0});
    input_state.pad[0] = UP | RIGHT | B | START;
    drive(1, 0x40, 0x40);
    EXPECT_EQ(io_read(1) & 0x3F, 0x3Fu & ~(0x01u | 0x08u | 0x10u));  // Up, Down, Left, Right, B, C
    io_write(1, 0x00);
    // This gives 0x12. Bits 2 and 3 are low whatever is held, START clears bit 5, and RIGHT and B
    // belong to the other row, so they do not show.
    EXPECT_EQ(io_read(1) & 0x3F, 0x3Fu & ~(0x01u | 0x0Cu | 0x20u));  // Up, Down, 0, 0, A, Start
}

TEST(ControlPad, SixButtonSequenceTimesOutAfter26Lines)
{
    struct Case {
        int lines;
        uint8_t step;
    } cases[] = {{0, 4}, {26, 4}, {27, 0}, {40, 0}};
    for (const Case &c : cases) {
        md_machine(PORT_PAD, PORT_NONE, {1});
        drive(1, 0x40, 0x40);
        // Two pulses make four TH edges, which leaves the pad at step 4. The step survives 26
        // lines without an edge and falls back to 0 on the 27th.
        for (int i = 0; i < 2; i++) {
            io_write(1, 0x00);
            io_write(1, 0x40);
        }
        for (int i = 0; i < c.lines; i++) input_update_line();
        EXPECT_EQ(input_pads[0].step, c.step) << c.lines << " lines";
    }
}

TEST(ControlPad, ReleasedThReadsLowFor172Clocks)
{
    md_machine(PORT_PAD, PORT_NONE, {0});
    input_state.pad[0] = A | UP;
    io_write(1, 0x00);
    io_write(4, 0x40);  // TH driven low
    io_test_set_time(1000);
    io_write(4, 0x00);  // TH becomes an input: pulled up, but the pad answers slowly
    // TH itself reads high at once, but the buttons still come from the low row until 1000 + 172 =
    // 1172. Since & binds tighter than |, the early value is 0x40 | 0x22 = 0x62, with A and UP
    // pressed. From 1172 on it is 0x7E, where A no longer shows.
    struct Case {
        uint32_t time, expect;
    } cases[] = {
        {1000, 0x40 | 0x32 & ~0x10},
        {1171, 0x40 | 0x32 & ~0x10},
        {1172, 0x7F & ~0x01},
        {5000, 0x7F & ~0x01},
    };
    for (const Case &c : cases) {
        io_test_set_time(c.time);
        EXPECT_EQ(io_read(1), c.expect) << "time " << c.time;
    }
}

TEST(ControlPad, EndOfFrameMovesTheDelayIntoTheNextFrame)
{
    md_machine(PORT_PAD, PORT_NONE, {0});
    struct Case {
        uint32_t until, length, expect;
    } cases[] = {{1172, 1000, 172}, {1172, 1172, 0}, {1172, 896040, 0}, {0, 896040, 0}};
    for (const Case &c : cases) {
        input_pads[0].th_delay_until = c.until;
        // The deadline is unsigned and has to stop at 0. A plain 1172 - 896040 would wrap to a
        // huge time and keep the delay running for the whole next frame, while 1172 - 1000
        // correctly leaves 172.
        input_end_frame(c.length);
        EXPECT_EQ(input_pads[0].th_delay_until, c.expect);
    }
}

TEST(ControlPad, MasterSystemPadIgnoresTh)
{
    io_test_machine(MODEL_SMS, REGION_USA, PORT_PAD, PORT_NONE);
    ASSERT_EQ(input_state.dev[0], DEVICE_PAD_MS);
    input_state.pad[0] = LEFT | B;
    // In the control byte, bit 1 clear makes port A's TH an output and bit 5 is its level; 0x55
    // has both clear.
    io_port_control_write(1, 0x55, 0);  // TH driven low
    // LEFT is bit 2 and B is bit 4, so 0x2B is read. A Mega Drive pad would hide both while TH is
    // low.
    EXPECT_EQ(io_port_read(0) & 0x3F, 0x3Fu & ~0x14u);
}

// ------------------------------------------------------------ multitaps

TEST(TeamPlayer, AnswersIdThenTypesThenNibbles)
{
    md_machine(PORT_TEAM_PLAYER, PORT_NONE, {1, 0, 0, 1});
    input_state.pad[0] = UP | A | X;  // 6-button: nibbles 0, 4, 8
    input_state.pad[1] = 0;
    input_state.pad[2] = B | START;
    input_state.pad[3] = MODE;
    // The index is the tap's counter. Button nibbles are inverted: slot 2 holds B and START, 0x90,
    // so its directions read 0xF and its buttons ~9 = 0x6. A six-button pad takes three nibbles
    // and a three-button pad two, so where a slot starts depends on the pads before it.
    const uint8_t expect[] = {
        3,   15,  0,   0,  // header
        1,   0,   0,   1,  // pad types
        0xE, 0xB, 0xB,     // slot 0: dir, buttons, XYZM
        0xF, 0xF,          // slot 1
        0xF, 0x6,          // slot 2
        0xF, 0xF, 0x7,     // slot 3
        0xF, 0xF,          // past the last pad
    };
    drive(1, 0x60);
    uint32_t lines = 0x20;  // TH low, TR high
    io_write(1, lines);
    // The first read follows the TH fall, so the counter already stands at 1.
    EXPECT_EQ(io_read(1) & 0x0F, 15u);
    // Each TR toggle asks for the next nibble. Entry 0 is left out because it is read with TH
    // high, which is checked after the loop.
    for (size_t i = 2; i < sizeof expect; i++) {
        lines ^= 0x20;
        io_write(1, lines);
        const uint32_t v = io_read(1);
        EXPECT_EQ(v & 0x0F, expect[i]) << "read " << i;
        EXPECT_EQ((v >> 4) & 1, (lines >> 5) & 1) << "TL follows TR, read " << i;
    }
    // Eight header and type entries plus 3 + 2 + 2 + 3 = 10 nibbles make 18. The loop goes past
    // the last pad, so the counter must stop there and not run beyond the table.
    EXPECT_LE(input_team_player[0].tp_counter, 8u + input_team_player[0].table_size);
    io_write(1, 0x60);  // TH high restarts
    EXPECT_EQ(io_read(1) & 0x0F, 3u);
}

TEST(TeamPlayer, TableHasTwoOrThreeEntriesPerPad)
{
    // Types 2 and 3 count as three-button pads here, so the mixed case has 3 + 2 + 2 + 2 = 9
    // entries.
    struct Case {
        std::vector<uint8_t> types;
        uint8_t size;
    } cases[] = {{{0, 0, 0, 0}, 8}, {{1, 1, 1, 1}, 12}, {{1, 0, 2, 3}, 9}};
    for (const Case &c : cases) {
        md_machine(PORT_TEAM_PLAYER, PORT_NONE, c.types);
        EXPECT_EQ(input_team_player[0].table_size, c.size);
    }
}

TEST(FourWayPlay, PortTwoSelectsPadOnPortOne)
{
    md_machine(PORT_4WAY_PLAY, PORT_4WAY_PLAY, {0, 0, 0, 0});
    // A different direction on each pad makes the cleared bit tell which pad answered.
    for (int i = 0; i < 4; i++) input_state.pad[i] = (uint16_t)(1u << i);  // pad i holds direction i
    struct Case {
        uint32_t select, expect;
    } cases[] = {
        {0x00, 0x7F & ~0x01}, {0x10, 0x7F & ~0x02}, {0x20, 0x7F & ~0x04},
        {0x30, 0x7F & ~0x08}, {0x40, 0x7C},         {0x70, 0x7C},
    };
    // Port B is made all outputs, so it reads back what was written, and port A holds TH high, so
    // the selected pad shows its direction row.
    io_write(5, 0x7F);
    io_write(4, 0x40);
    io_write(1, 0x40);
    for (const Case &c : cases) {
        io_write(2, c.select);
        EXPECT_EQ(io_read(1) & 0x7F, c.expect) << "select " << c.select;
        EXPECT_EQ(io_read(2) & 0x7F, c.select) << "port B only reads back its outputs";
    }
    // A write with bits 0-1 set does not select.
    io_write(2, 0x13);
    // The value is left over from select 0x70. Had 0x13 been taken as 0x10, pad 1 would answer
    // 0x7D.
    EXPECT_EQ(io_read(1) & 0x7F, 0x7Cu);
}

TEST(MasterTap, ThFallsStepThroughFourPads)
{
    io_test_machine(MODEL_SMS, REGION_USA, PORT_MASTER_TAP, PORT_NONE);
    for (int i = 0; i < 4; i++) input_state.pad[i] = (uint16_t)(1u << i);
    // Pad 0 is current at the start, so the first fall already moves to pad 1, and the fourth
    // wraps round to pad 0.
    const uint32_t expect[] = {0x3F & ~0x02, 0x3F & ~0x04, 0x3F & ~0x08, 0x3F & ~0x01, 0x3F & ~0x02};
    for (uint32_t e : expect) {
        // TH has to rise before it can fall again. The rise must not count, or the taps would
        // advance two pads per round.
        io_port_control_write(1, 0xFD, 0);  // TH high
        io_port_control_write(1, 0xDD, 0);  // TH falls
        EXPECT_EQ(io_port_read(0) & 0x3F, e);
    }
}

// ------------------------------------------------------------ mouse

TEST(MegaMouse, NibbleSequenceAndHandshake)
{
    md_machine(PORT_MOUSE, PORT_NONE);
    input_state.analog[0][0] = -16;  // 0xF0
    input_state.analog[0][1] = 0x25;
    input_state.pad[0] = A | START;
    drive(1, 0x60);
    EXPECT_EQ(io_read(1) & 0x0F, 0u);
    io_write(1, 0x20);  // TH falls: step 1
    EXPECT_EQ(io_read(1) & 0x1F, 0x1Bu);
    // Steps 2-9; the step then stays at 9 until TH rises.
    const uint8_t expect[] = {0xF, 0xF, 0x1, 0xC, 0xF, 0x0, 0x2, 0x5, 0x5, 0x5};
    uint32_t lines = 0x20;
    for (size_t i = 0; i < sizeof expect; i++) {
        lines ^= 0x20;
        io_write(1, lines);
        const uint32_t tr = (lines >> 5) & 1;
        uint32_t v = io_read(1);
        EXPECT_EQ(v & 0x0F, expect[i]) << "step " << i + 2;
        // After a TR change, TL differs from TR for two reads and matches on the third, which
        // tells the console the nibble is ready. The last two toggles move no step, so no
        // handshake is expected of them.
        if (i < 8) {
            EXPECT_EQ((v >> 4) & 1, tr ^ 1) << "busy " << i;
            EXPECT_EQ((io_read(1) >> 4) & 1, tr ^ 1);
            EXPECT_EQ((io_read(1) >> 4) & 1, tr) << "acknowledged " << i;
        }
    }
    io_write(1, 0x60);  // TH rises: back to the start
    EXPECT_EQ(io_read(1) & 0x0F, 0u);
}

// ------------------------------------------------------------ light guns

TEST(LightGun, MenacerLatchesOnItsLine)
{
    md_machine(PORT_NONE, PORT_MENACER);
    ASSERT_EQ(input_state.dev[4], DEVICE_LIGHTGUN);
    // Wiring centres the gun on a 320 x 224 picture.
    EXPECT_EQ(input_state.analog[4][0], 160);
    EXPECT_EQ(input_state.analog[4][1], 112);
    input_state.analog[4][0] = 320;
    input_state.analog[4][1] = 100;
    // Bit 7 of port B's control register enables its TH interrupt; without it the gun latches
    // nothing, as the end of the test shows.
    io_write(5, 0x80);
    vdp.regs[11] = 0x08;
    vdp.current_line = 100;
    input_update_line();
    EXPECT_EQ(vdp.hv_latch, 0x20000u | (100u << 8) | 144u);  // 320 x 289 / 320 / 2
    // The size is asserted first because the next line indexes the list. It also shows that the
    // hit raised a single interrupt.
    ASSERT_EQ(io_fakes.irq_levels.size(), 1u);
    EXPECT_EQ(io_fakes.irq_levels[0], 2);
    vdp.current_line = 101;
    input_update_line();
    // Without the counter latch in register 0, the value lasts only for the gun's line and is gone
    // on the next.
    EXPECT_EQ(vdp.hv_latch, 0u);
    // With the counter latch enabled the value is kept.
    vdp.regs[0] = 0x02;
    vdp.current_line = 100;
    input_update_line();
    vdp.current_line = 101;
    input_update_line();
    EXPECT_EQ(vdp.hv_latch, 0x10000u | (100u << 8) | 144u);
    // Port B's TH interrupt disabled: nothing latched.
    io_write(5, 0x00);
    // The latch was kept by the previous part, so it is cleared by hand; otherwise the old value
    // would be mistaken for a new hit.
    vdp.hv_latch = 0;
    vdp.current_line = 100;
    input_update_line();
    EXPECT_EQ(vdp.hv_latch, 0u);
}

TEST(LightGun, HorizontalCounterSkipsBlankingRange)
{
    // The counter jumps over part of its range during blanking. In H40 it runs to 0xB6 at 182 and
    // goes on at 0xE5, an offset of 46, so 209 gives 0xFF and 210 wraps to 0. In H32 the jump
    // comes after 147 with an offset of 85. A position of -1 wraps the other way, to 0xFF.
    struct Case {
        bool h40;
        int32_t p;
        uint32_t h;
    } cases[] = {
        {true, 0, 0x00},  {true, 182, 0xB6},  {true, 183, 0xE5},  {true, 209, 0xFF},  {true, 210, 0x00},
        {true, -1, 0xFF}, {false, 147, 0x93}, {false, 148, 0xE9}, {false, 170, 0xFF}, {false, 171, 0x00},
    };
    for (const Case &c : cases) {
        md_machine(PORT_NONE, PORT_MENACER);
        vdp.regs[12] = c.h40 ? 0x81 : 0x00;
        vdp.regs[0] = 0x02;
        // With the gun at x = 0, the offset alone is the position, so values below 0 can be tried
        // as well.
        input_state.analog[4][0] = 0;
        input_state.analog[4][1] = 50;
        input_state.gun_x_offset = c.p;
        io_write(5, 0x80);
        vdp.current_line = 50;
        input_update_line();
        EXPECT_EQ(vdp.hv_latch & 0xFF, c.h) << (c.h40 ? "H40 " : "H32 ") << c.p;
    }
}

TEST(LightGun, MenacerButtons)
{
    md_machine(PORT_NONE, PORT_MENACER);
    // Pressed buttons read as 1 on this gun, added to a resting 0x40, and the bit order differs
    // from the pad's: B is bit 0 and A is bit 1.
    struct Case {
        uint16_t pad;
        uint32_t expect;
    } cases[] = {{0, 0x40}, {B, 0x41}, {A, 0x42}, {C, 0x44}, {START, 0x48}, {A | B | C | START, 0x4F}};
    for (const Case &c : cases) {
        input_state.pad[4] = c.pad;
        EXPECT_EQ(io_read(2) & 0x7F, c.expect);
    }
}

TEST(LightGun, JustifierSelectsGunWithTr)
{
    md_machine(PORT_NONE, PORT_JUSTIFIER);
    EXPECT_EQ(input_state.dev[4], DEVICE_LIGHTGUN);
    EXPECT_EQ(input_state.dev[5], DEVICE_LIGHTGUN);
    input_state.pad[4] = A;      // blue gun's trigger
    input_state.pad[5] = START;  // pink gun's start
    // TH and TR become outputs. TH low lets a gun answer and TR picks which one; each gun holds a
    // different button, so the reply shows whose it is. A pressed button reads as 1.
    io_write(5, 0x60);
    io_write(2, 0x40);
    EXPECT_EQ(io_read(2) & 0x1F, 0x10u);  // 0x30 with TH high: TH and TR come from the register
    io_write(2, 0x00);
    EXPECT_EQ(io_read(2) & 0x1F, 0x12u);  // gun 4: trigger pressed
    io_write(2, 0x20);
    EXPECT_EQ(io_read(2) & 0x1F, 0x11u);  // gun 5: start pressed
}

TEST(LightGun, PhaserSeesLightOnlyInsideTheBeamWindow)
{
    struct Case {
        int line;
        uint32_t h;  // H counter at the read
        uint32_t expect;
    } cases[] = {
        {50, 50, 0x3F}, {45, 50, 0x3F}, {55, 50, 0x3F}, {44, 50, 0x7F}, {56, 50, 0x7F},
        {50, 80, 0x3F}, {50, 20, 0x3F}, {50, 81, 0x7F}, {50, 19, 0x7F},
    };
    for (const Case &c : cases) {
        io_test_machine(MODEL_SMS, REGION_USA, PORT_PHASER, PORT_NONE);
        input_state.analog[0][0] = 100;
        input_state.analog[0][1] = 50;
        vdp.current_line = (uint16_t)c.line;
        // Turns an H counter value back into the clock time that yields it. The extra 3420 is one
        // whole line, which leaves the counter alone but keeps the time positive: for h = 20 it
        // would otherwise be 320 - 530 = -210.
        io_test_set_time(c.h * 16 - 530 + 3420);
        EXPECT_EQ(io_ports[0].read(1), c.expect) << "line " << c.line << " h " << c.h;
        input_state.pad[0] = A;
        // The trigger clears bit 4 whether or not light is seen.
        EXPECT_EQ(io_ports[0].read(1), c.expect & ~0x10u) << "trigger, line " << c.line << " h " << c.h;
    }
}

TEST(LightGun, PhaserLatchesOnAlternateReadsAndNeedsThInput)
{
    io_test_machine(MODEL_SMS, REGION_USA, PORT_PHASER, PORT_NONE);
    input_state.analog[0][0] = 100;
    input_state.analog[0][1] = 50;
    input_state.gun_x_offset = 3;
    vdp.current_line = 50;
    // This time puts the H counter at 50, and the x offset of 3 makes the latched value 53.
    io_test_set_time(50 * 16 - 530);
    io_ports[0].read(1);
    EXPECT_EQ(vdp.hv_latch, 0x10000u | 53);
    // Cleared so that a second read which latched again would be noticed.
    vdp.hv_latch = 0;
    io_ports[0].read(1);
    EXPECT_EQ(vdp.hv_latch, 0u);
    io_ports[0].read(1);
    EXPECT_EQ(vdp.hv_latch, 0x10000u | 53);
    io_port_control_write(1, 0xFD, 0);  // port A TH an output
    EXPECT_EQ(io_ports[0].read(1), 0x7Fu);
}

// ------------------------------------------------------------ analog devices

TEST(Paddle, JapaneseConsoleFlipsThEveryThirdRead)
{
    // Bit 5 tells which half of 0xA5 is on the lines: 0x7A has it set with the high nibble, 0x55
    // has it clear with the low one. The Japanese paddle swaps halves by itself on the third and
    // sixth reads, the export one not at all.
    struct Case {
        uint8_t region;
        uint8_t expect[6];
    } cases[] = {
        {REGION_JAPAN, {0x7A, 0x7A, 0x55, 0x55, 0x55, 0x7A}},
        {REGION_USA, {0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A}},
    };
    for (const Case &c : cases) {
        io_test_machine(MODEL_SMS, c.region, PORT_PADDLE, PORT_NONE);
        EXPECT_EQ(input_state.analog[0][0], 128);
        input_state.analog[0][0] = 0xA5;
        for (int i = 0; i < 6; i++) EXPECT_EQ(io_ports[0].read(1), c.expect[i]) << int(c.region) << " read " << i;
    }
}

TEST(Paddle, ExportConsoleFollowsThAndButton)
{
    io_test_machine(MODEL_SMS, REGION_USA, PORT_PADDLE, PORT_NONE);
    input_state.analog[0][0] = 0x3C;
    input_state.pad[0] = B;
    io_port_control_write(1, 0xDD, 0);  // TH driven low
    // TH low gives the low nibble of 0x3C with bit 5 clear, 0x40 | 0xC. TH high gives 0x40 | 0x20
    // | 0x3 = 0x63. Bit 4 is clear in both because the button is held.
    EXPECT_EQ(io_ports[0].read(1), 0x4Cu);
    io_port_control_write(1, 0xFD, 0);
    EXPECT_EQ(io_ports[0].read(1), 0x63u);
}

TEST(SportsPad, ThEdgesStepThroughFourNibbles)
{
    io_test_machine(MODEL_SMS, REGION_USA, PORT_SPORTS_PAD, PORT_NONE);
    input_state.analog[0][0] = 0x12;
    input_state.analog[0][1] = 0x34;
    input_state.pad[0] = C;
    // The pad rests on the last nibble, so the read before any edge gives y's low half. The edges
    // then bring x high, x low, y high and y low, rising and falling alike.
    const uint8_t nibbles[] = {0x4, 0x1, 0x2, 0x3, 0x4};
    uint32_t control = 0xFD;
    for (uint8_t n : nibbles) {
        EXPECT_EQ(io_ports[0].read(1), 0x40u | 0x10u | n);
        control ^= 0x20;  // toggle port A TH
        io_port_control_write(1, control, 0);
    }
}

TEST(XeAnalogPad, EachValueReadFourTimesFirstTwoBusy)
{
    md_machine(PORT_XE1AP, PORT_NONE);
    input_state.analog[0][0] = 0x9A;  // x
    input_state.analog[0][1] = 0x5C;  // y
    input_state.analog[1][0] = 0x73;  // throttle
    input_state.pad[0] = 0;
    // Bits 0-4 for steps 0-10.
    const uint8_t values[] = {0x0F, 0x1F, 0x09, 0x15, 0x00, 0x17, 0x0A, 0x1C, 0x00, 0x13, 0x0F};
    drive(1, 0x40, 0x40);  // TR is the pad's handshake line
    // The fall of TH starts the sequence. From here on no line is written: the reads themselves
    // move it on, four to a step.
    io_write(1, 0x00);
    for (int step = 0; step < 11; step++) {
        for (int r = 0; r < 4; r++) {
            const uint32_t v = io_read(1) & 0x3F;
            EXPECT_EQ(v & 0x1F, values[step]) << "step " << step << " read " << r;
            EXPECT_EQ((v >> 5) & 1, r < 2 ? 1u : 0u) << "step " << step << " read " << r;
        }
    }
    // Step 11 (NOT pad bits 6-9) keeps the handshake of its first two reads, then stays.
    const uint32_t last[] = {0x3F, 0x3F, 0x1F, 0x1F, 0x1F};
    for (uint32_t e : last) EXPECT_EQ(io_read(1) & 0x3F, e);
}

TEST(Activator, SensorPairsByStep)
{
    md_machine(PORT_ACTIVATOR, PORT_NONE);
    input_state.pad[0] = 0x8421;
    io_write(4, 0x41);
    io_write(1, 0x40);
    // After the opening 1 come the inverted nibbles of 0x8421 from the bottom up: 1, 2, 4 and 8
    // read as E, D, B and 7. The last one repeats because the step stops there.
    const uint32_t expect[] = {0x1 << 2, 0xE << 2, 0xD << 2, 0xB << 2, 0x7 << 2, 0x7 << 2};
    uint32_t lines = 0x40;
    for (uint32_t e : expect) {
        EXPECT_EQ(io_read(1) & 0x3C, e);
        // Toggling bit 0 asks for the next nibble, and the device echoes that bit on bit 1.
        lines ^= 1;
        io_write(1, lines);
        EXPECT_EQ(io_read(1) & 0x02, (lines & 1) << 1);
    }
    io_write(1, lines ^ 0x40);  // TH change restarts
    EXPECT_EQ(io_read(1) & 0x3C, 0x04u);
}

TEST(GraphicBoard, TrResetsThSteps)
{
    io_test_machine(MODEL_SMS, REGION_USA, PORT_GRAPHIC_BOARD, PORT_NONE);
    input_state.analog[0][0] = 0xAB;
    input_state.analog[0][1] = 0xCD;
    input_state.pad[0] = 0x5;
    io_port_control_write(1, 0xDC, 0);  // port A TR an output, high
    EXPECT_EQ(io_ports[0].read(1), 0x60u);
    io_port_control_write(1, 0xCC, 0);  // TR low: step 0
    // The buttons come first, ~5 = 0xA, then two nibbles of 0xF, x as A and B, y as C and D, and a
    // closing 0xF. The ninth read is the buttons again, so the sequence has eight steps.
    const uint8_t nib[] = {0xA, 0xF, 0xF, 0xA, 0xB, 0xC, 0xD, 0xF, 0xA};
    uint32_t control = 0xCC;
    for (uint8_t n : nib) {
        EXPECT_EQ(io_ports[0].read(1) & 0x0F, n);
        control ^= 0x20;
        io_port_control_write(1, control, 0);
    }
}

TEST(SmashController, FirstPressedButtonInPriorityOrder)
{
    io_test_machine(MODEL_SMS, REGION_USA, PORT_SMASH, PORT_NONE);
    // From the third case on, a button is held together with one that ranks lower, and the code
    // must be that of the higher one. Chained together they give the order DOWN, A, START, LEFT,
    // Z, B, C, RIGHT, UP.
    struct Case {
        uint16_t pad;
        uint32_t code;
    } cases[] = {
        {0, 0x4F},     {UP, 0x4B},       {RIGHT | UP, 0x4E},   {C | RIGHT, 0x4A}, {B | C, 0x47},
        {Z | B, 0x43}, {LEFT | Z, 0x46}, {START | LEFT, 0x42}, {A | START, 0x4D}, {DOWN | A | UP, 0x49},
    };
    for (const Case &c : cases) {
        input_state.pad[0] = c.pad;
        EXPECT_EQ(io_ports[0].read(1), c.code) << std::hex << c.pad;
    }
}

TEST(DrawingTablet, AxisSelectAndBusyFlag)
{
    io_test_machine(MODEL_SMS, REGION_JAPAN, PORT_PAD, PORT_NONE);
    io_fakes.special_flags = 2;
    // The cartridge flag is read when the ports are wired, so wiring runs again after setting it.
    // Slot 0 then becomes the tablet although the port setting says pad.
    io_wire_ports();
    io_reset();
    ASSERT_EQ(input_state.dev[0], DEVICE_TABLET);
    input_state.analog[0][0] = 0x12;
    input_state.analog[0][1] = 0x34;
    EXPECT_EQ(cart_tablet_read(), 0x8134u);  // y, pen up, busy
    EXPECT_EQ(cart_tablet_read(), 0x0134u);
    cart_tablet_select_axis(0x01);
    input_state.pad[0] = B;
    // Choosing an axis restarts the busy flag, so the next read has bit 15 set again. The held
    // button clears bit 8, the pen-up bit, leaving 0x8012.
    EXPECT_EQ(cart_tablet_read(), 0x8012u);
    cart_tablet_select_axis(0x00);
    EXPECT_EQ(cart_tablet_read(), 0x8034u);
}

TEST(JCart, TwoPadsSelectedTogether)
{
    md_machine(PORT_PAD, PORT_PAD, {0, 0, 1, 0});
    io_fakes.special_flags = 4;
    io_wire_ports();
    io_reset();
    ASSERT_EQ(input_state.dev[5], DEVICE_PAD6);
    ASSERT_EQ(input_state.dev[6], DEVICE_PAD3);
    input_state.pad[5] = UP | C;
    input_state.pad[6] = A;
    jcart_write_select(0x38FFFE, 1);
    // The first pad is in the low byte and the second in the high byte. With the select line high
    // A is not in the row, so the second pad reads as idle.
    EXPECT_EQ(jcart_read_pads(), (0x7Fu & ~0x21u) | (0x3Fu << 8));
    jcart_write_select(0x38FFFE, 0);
    EXPECT_EQ(jcart_read_pads(), (0x33u & ~0x01u) | ((0x33u & ~0x10u) << 8));
    jcart_write_select(0x38FFFE, 1);
    // The low and high writes are two edges, which the six-button pad counts; the three-button pad
    // keeps no sequence.
    EXPECT_EQ(input_pads[5].step, 2);
    EXPECT_EQ(input_pads[6].step, 0);
}

// ------------------------------------------------------------ assignment

TEST(DeviceAssignment, PortKindsFillSlots)
{
    const uint8_t N = DEVICE_NONE;
    // Slots 0 to 3 belong to port 1 and 4 to 7 to port 2. Pad types are handed out in player
    // order, so after a four-player tap the fifth type goes to slot 4. The 4-way adapter uses both
    // ports but fills only slots 0 to 3, and an unknown port kind such as 99 leaves its slots
    // empty.
    struct Case {
        uint8_t model, port1, port2;
        std::vector<uint8_t> types;
        uint8_t dev[8];
    } cases[] = {
        {MODEL_MEGA_DRIVE, PORT_PAD, PORT_PAD, {0, 1}, {0, N, N, N, 1, N, N, N}},
        {MODEL_MEGA_DRIVE, PORT_PAD, PORT_PAD, {3, 3}, {0, N, N, N, 0, N, N, N}},
        {MODEL_SMS, PORT_PAD, PORT_PAD, {3, 3}, {2, N, N, N, 2, N, N, N}},
        {MODEL_MEGA_DRIVE, PORT_MENACER, PORT_JUSTIFIER, {}, {N, N, N, N, 4, 4, N, N}},
        {MODEL_MEGA_DRIVE, PORT_TEAM_PLAYER, PORT_PAD, {1, 2, 3, 0, 1}, {1, 0, 0, 0, 1, N, N, N}},
        {MODEL_MEGA_DRIVE, PORT_4WAY_PLAY, PORT_4WAY_PLAY, {0, 1, 0, 1}, {0, 1, 0, 1, N, N, N, N}},
        {MODEL_SMS, PORT_MASTER_TAP, PORT_PADDLE, {}, {2, 2, 2, 2, 5, N, N, N}},
        {MODEL_MEGA_DRIVE, PORT_MOUSE, PORT_XE1AP, {}, {3, N, N, N, 10, N, N, N}},
        {MODEL_SMS, PORT_PHASER, PORT_SPORTS_PAD, {}, {4, N, N, N, 6, N, N, N}},
        {MODEL_MEGA_DRIVE, PORT_ACTIVATOR, PORT_SMASH, {}, {11, N, N, N, 12, N, N, N}},
        {MODEL_SMS, PORT_GRAPHIC_BOARD, 99, {}, {7, N, N, N, N, N, N, N}},
        {MODEL_PICO, PORT_PAD, PORT_PAD, {}, {8, N, N, N, N, N, N, N}},
    };
    for (const Case &c : cases) {
        io_test_machine(c.model, REGION_USA, c.port1, c.port2);
        for (size_t i = 0; i < c.types.size(); i++) core_config.pad_type[i] = c.types[i];
        // Leftover buttons are planted here to show that wiring clears them, so a new device does
        // not start with keys held.
        input_state.pad[3] = 0xFFFF;
        io_wire_ports();
        for (int s = 0; s < 8; s++)
            EXPECT_EQ(input_state.dev[s], c.dev[s]) << "ports " << int(c.port1) << "/" << int(c.port2) << " slot " << s;
        EXPECT_EQ(input_state.pad[3], 0);
    }
}

TEST(DeviceAssignment, AutomaticPadFollowsHeader)
{
    io_test_machine(MODEL_MEGA_DRIVE, REGION_USA, PORT_PAD, PORT_PAD);
    // The header's peripherals matter only for type 3, the automatic setting: slot 0 becomes a
    // six-button pad, while the second player's fixed type 0 stays three-button.
    rom_header_info.peripherals = 2;
    core_config.pad_type[0] = 3;
    core_config.pad_type[1] = 0;
    io_wire_ports();
    EXPECT_EQ(input_state.dev[0], DEVICE_PAD6);
    EXPECT_EQ(input_state.dev[4], DEVICE_PAD3);
}

TEST(DeviceAssignment, UnwiredPortReads7F)
{
    md_machine(PORT_NONE, PORT_MENACER);
    EXPECT_EQ(io_read(1), 0x7Fu);
    // With all seven lines as outputs, the read returns the data register, even though no device
    // is there to answer.
    io_write(4, 0x7F);
    io_write(1, 0x55);
    EXPECT_EQ(io_read(1), 0x55u);
}

}  // namespace

}  // namespace input_devices_test
