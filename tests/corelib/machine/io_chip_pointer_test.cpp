// The pointer devices: the mouse, the XE-1AP, the light guns' trigger and the once-a-frame
// latch of the pointer.
#include "io_chip_fixture.h"
#include "test_cases.h"

namespace {

// Feeds pointer movement, stick positions and buttons into LumoIn and checks what the devices make
// of them. The mouse and the XE-1AP are read through the data port, one nibble per phase, with the
// phase kept in Lumo.m.th_phase and its pace set by time stamps. The guns' position instead
// reaches the game through LumoPortTrigger, which latches the H and V counters when the beam is on
// the gun's line. LumoPortUpdate turns pointer movement into the latched position that the guns
// and the stick use.
struct MouseCase {
    const char *name;
    int16_t pointer_x, pointer_y;  // moved from 0, 0
    uint8_t signs;                 // phase 4: Y overflow, X overflow, Y sign, X sign
    uint8_t dx, dy;                // the movement's low bytes as sent
};
VANTREL_PRINT_CASE_BY_NAME(MouseCase)

const MouseCase mouse_cases[] = {
    {"right 300", 300, 0, 0x4, 0x2C, 0x00},
    {"left 300", -300, 0, 0x5, 0xD4, 0x00},
    {"right 255 down 20", 255, 20, 0x2, 0xFF, 0xEC},
    {"up 256", 0, -256, 0x8, 0x00, 0x00},
};

class Mouse : public IoChipTest, public ::testing::WithParamInterface<MouseCase> {
protected:
    void SetUp() override
    {
        IoChipTest::SetUp();
        LumoSetInputDevice(0, PORT_MOUSE);
        LumoIn.latched_pads[0] = 0x10 | 0x80;  // left button (B) and Start
        // The console drives TH and TR for the handshake; TL and the four data lines stay inputs
        // for the mouse.
        write(IO_REG_CTRL1, 0x60);
    }
    // Writes TH and TR, gives the mouse its time to answer, and reads the four data lines
    // and TL.
    uint32_t step(uint8_t data, uint32_t answer = 100)
    {
        wait(10);
        write(IO_REG_DATA1, data);
        wait(answer);
        const uint32_t v = read(IO_REG_DATA1);
        EXPECT_EQ(v & 0xE0, data) << "driven lines";
        return v & 0x1F;
    }
};

TEST_P(Mouse, SendsMovementInNibbles)
{
    const MouseCase &c = GetParam();
    LumoIn.pointer_x = c.pointer_x;
    LumoIn.pointer_y = c.pointer_y;
    EXPECT_EQ(step(0x60), 0x10u);  // phase 0, TL echoes TR
    EXPECT_EQ(step(0x20), 0x1Bu);  // TH low: phase 1, the mouse's id
    // Phases 2 to 9 in order. Left 300 is -300, low byte 0xD4, with X sign 1 and X overflow 4
    // making 5. Y is sent with up as positive, so down 20 becomes -20, 0xEC, with Y sign 2. The
    // 0x9 is Start on bit 3 and the left button on bit 0.
    const uint32_t nibbles[] = {0xF, 0xF, c.signs, 0x9, c.dx / 16u, c.dx & 0xFu, c.dy / 16u, c.dy & 0xFu};
    for (int i = 0; i < 8; i++) {
        const uint8_t data = (i & 1) ? 0x20 : 0x00;  // TR toggles: phases 2-9
        EXPECT_EQ(step(data), ((data & IO_TR) >> 1) | nibbles[i]) << "phase " << i + 2;
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, Mouse, ::testing::ValuesIn(mouse_cases), case_name<MouseCase>);

// This plain test shares the parameterised fixture, so it must not call GetParam().
TEST_F(Mouse, TlAnswersTrOnlyAfterTheMouseHadItsTime)
{
    step(0x60);
    step(0x20);
    // The nibble changes at once but TL lags: 99 cycles after the write it still shows the old TR,
    // and one cycle more brings it down. A game that waits for TL depends on that delay.
    EXPECT_EQ(step(0x00, 99), 0x1Fu);  // phase 2 (0xF) with TL not yet low
    wait(1);
    EXPECT_EQ(read(IO_REG_DATA1) & 0x1F, 0x0Fu);
    EXPECT_EQ(step(0x20, 0), 0x0Fu);  // phase 3, TL not yet high
}

struct XeCase {
    int phase;
    uint8_t expected;  // lines 0-5
};

// Pad X, Start, A, B and extra button 14; stick at 200, 60 (0x9F, 0x44), throttle -100 (0x1C).
const XeCase xe_cases[] = {
    {0, 0x2F},  {1, 0x05},  {2, 0x3F},  {3, 0x13},  {5, 0x09},  {7, 0x14},  {9, 0x00},  {11, 0x11},
    {13, 0x0F}, {15, 0x14}, {17, 0x00}, {19, 0x1C}, {21, 0x0F}, {23, 0x11}, {25, 0x0F}, {30, 0x3F},
};

class XeOneAp : public IoChipTest, public ::testing::WithParamInterface<XeCase> {
protected:
    void SetUp() override
    {
        IoChipTest::SetUp();
        LumoSetInputDevice(0, PORT_XE_1AP);
        LumoIn.latched_pads[0] = 0x400 | 0x80 | 0x40 | 0x10 | 0x4000;
        // Positions scale to 0-255 across the picture: 200 * 255 / 320 is 159, 0x9F, and 60 * 255
        // / 224 is 68, 0x44. The throttle has 128 added, so -100 becomes 28.
        LumoIn.latched_x = 200;
        LumoIn.latched_y = 60;
        LumoIn.analog_z = -100;
    }
};

TEST_P(XeOneAp, PhaseNibbles)
{
    // Setting the phase directly saves clocking through the earlier ones. The stamps lie in the
    // future so that the read neither advances nor resets it.
    Lumo.m.th_phase[0] = (uint8_t)GetParam().phase;
    padTLLatency[0] = padTHTimeout[0] = (int32_t)(now() + 1000);  // no clocking on, no time-out
    EXPECT_EQ(read(IO_REG_DATA1) & 0x3F, GetParam().expected);
    EXPECT_EQ(Lumo.m.th_phase[0], GetParam().phase);
}

INSTANTIATE_TEST_SUITE_P(Phases, XeOneAp, ::testing::ValuesIn(xe_cases));

TEST_F(XeOneAp, FallingThStartsAndReadsClockItOnEvery100Cycles)
{
    write(IO_REG_CTRL1, 0x40);
    write(IO_REG_DATA1, 0x40);
    // Start from some other phase, to show that the falling TH below returns it to 0.
    Lumo.m.th_phase[0] = 7;
    write(IO_REG_DATA1, 0x00);
    // A read returns the current phase's lines and only then moves on. The second read, at 100
    // cycles, still shows phase 0's 0x2F but leaves phase 1 behind, whose 0x05 appears on the
    // third.
    const uint8_t phase_after[] = {0, 1, 1, 2, 2};  // reads 50 cycles apart
    const uint8_t lines[] = {0x2F, 0x2F, 0x05, 0x05, 0x3F};
    for (int i = 0; i < 5; i++) {
        wait(50);
        EXPECT_EQ(read(IO_REG_DATA1) & 0x3F, lines[i]) << "read " << i;
        EXPECT_EQ(Lumo.m.th_phase[0], phase_after[i]) << "read " << i;
    }
}

TEST_F(XeOneAp, StickScalesToTheFramesLines)
{
    rendlines = 240;
    // The bottom of a 240-line picture must give exactly 255; scaled by 224 lines it would come to
    // 273.
    LumoIn.latched_y = 240;
    Lumo.m.th_phase[0] = 7;
    padTLLatency[0] = padTHTimeout[0] = (int32_t)(now() + 1000);
    EXPECT_EQ(read(IO_REG_DATA1) & 0x0F, 0x0Fu);  // 255 >> 4
    LumoIn.analog_z = 127;
    Lumo.m.th_phase[0] = 19;
    EXPECT_EQ(read(IO_REG_DATA1) & 0x0F, 0x0Fu);  // held at 255
}

// The H counter moves one step for two pixels: an offset of -20 takes 0x76 to 0x6C. At x 300 in
// H40 it would reach 0xDA, but the jump during blanking adds 0x2E, and the low byte of 0x108 is
// 0x08. H32 first scales x from 320 to 256 pixels and has its own jump.
struct GunCase {
    const char *name;
    int kind;       // on port 2
    uint8_t reg12;  // H40 bit
    uint8_t ctl1, ctl2;
    uint8_t data2;
    int16_t x, offset_x;
    bool latched;
    uint8_t h;
};
VANTREL_PRINT_CASE_BY_NAME(GunCase)

const GunCase gun_cases[] = {
    {"Menacer H40", PORT_MENACER, VDP_R12_H40, 0x00, 0x80, 0xFF, 100, 0, true, 0x76},
    {"Menacer H32", PORT_MENACER, 0, 0x00, 0x80, 0xFF, 100, 0, true, 0x5E},
    {"no TH interrupt enabled", PORT_MENACER, VDP_R12_H40, 0x7F, 0x7F, 0xFF, 100, 0, false, 0},
    {"port 1 TH interrupt", PORT_MENACER, VDP_R12_H40, 0x80, 0x00, 0xFF, 100, 0, true, 0x76},
    {"H40 past the blank jump", PORT_MENACER, VDP_R12_H40, 0x00, 0x80, 0xFF, 300, 0, true, 0x08},
    {"H32 past the blank jump", PORT_MENACER, 0, 0x00, 0x80, 0xFF, 300, 0, true, 0x03},
    {"offset", PORT_MENACER, VDP_R12_H40, 0x00, 0x80, 0xFF, 100, -20, true, 0x6C},
    {"Justifier selected", PORT_JUSTIFIER, VDP_R12_H40, 0x00, 0x80, 0x00, 100, 0, true, 0x53},
    {"Justifier not selected", PORT_JUSTIFIER, VDP_R12_H40, 0x00, 0x80, 0x20, 100, 0, false, 0},
};

class GunTrigger : public IoChipTest, public ::testing::WithParamInterface<GunCase> {};

TEST_P(GunTrigger, LatchesTheHCounterOfTheGunsLine)
{
    const GunCase &c = GetParam();
    LumoSetInputDevice(1, c.kind);
    Lumo.video.reg[12] = c.reg12;
    // A recognisable old value, so a case that must not latch can show the register was left
    // alone.
    Lumo.video.hv_latch = 0x1234;
    write(IO_REG_CTRL1, c.ctl1);
    write(IO_REG_CTRL1 + 1, c.ctl2);
    write(IO_REG_DATA1 + 1, c.data2);
    LumoIn.latched_x = c.x;
    LumoIn.gun_offset_x = c.offset_x;
    // Line and offset are added: 45 + 5 is the current scanline 50, which becomes the latch's high
    // byte.
    LumoIn.latched_y = 45;
    LumoIn.gun_offset_y = 5;
    Lumo.m.scanline = 50;
    LumoPortTrigger();
    EXPECT_EQ(Lumo.video.hv_latch, c.latched ? (50 << 8 | c.h) : 0x1234);
    EXPECT_EQ((Lumo.video.status & VDP_ST_HV_GUN) != 0, c.latched);
}

INSTANTIATE_TEST_SUITE_P(Guns, GunTrigger, ::testing::ValuesIn(gun_cases), case_name<GunCase>);

TEST_F(IoChipTest, GunTriggerOnlyOnItsLineAndRaisesTheExternalInterrupt)
{
    LumoSetInputDevice(1, PORT_MENACER);
    write(IO_REG_CTRL1 + 1, 0x80);
    Lumo.video.reg[11] = VDP_R11_EXT_INT;
    LumoIn.latched_y = 80;
    Lumo.m.scanline = 79;
    LumoPortTrigger();
    EXPECT_EQ(Lumo.video.status, 0u);
    EXPECT_EQ(LumoCpuFM68k.pending_irq, 0);
    Lumo.m.scanline = 80;
    LumoPortTrigger();
    EXPECT_EQ(Lumo.video.hv_latch >> 8, 80);
    EXPECT_EQ(LumoCpuFM68k.pending_irq, 2);
    // A pending level 4 must survive, since the gun's level 2 may not lower a more urgent
    // interrupt.
    LumoCpuFM68k.pending_irq = 4;
    LumoPortTrigger();
    EXPECT_EQ(LumoCpuFM68k.pending_irq, 4);
    Lumo.video.reg[11] = 0;
    LumoCpuFM68k.pending_irq = 0;
    LumoPortTrigger();
    EXPECT_EQ(LumoCpuFM68k.pending_irq, 0);
}

TEST_F(IoChipTest, MenacerButtonsReadActiveHigh)
{
    LumoSetInputDevice(1, PORT_MENACER);
    write(IO_REG_CTRL1 + 1, 0x00);
    const struct {
        uint16_t pad;
        uint8_t lines;
    } cases[] = {{0x00, 0x40}, {0x10, 0x41}, {0x40, 0x42}, {0x20, 0x44}, {0x80, 0x48}, {0xF0, 0x4F}};
    for (const auto &c : cases) {
        LumoIn.latched_pads[1] = c.pad;
        EXPECT_EQ(read(IO_REG_DATA1 + 1) & 0x7F, c.lines) << "pad " << c.pad;
    }
}

TEST_F(IoChipTest, JustifierAnswersOnlyWhileItsSelectLinesAreLow)
{
    LumoSetInputDevice(1, PORT_JUSTIFIER);
    write(IO_REG_CTRL1 + 1, 0x70);
    const struct {
        uint8_t data;
        uint16_t pad;
        uint8_t lines;
    } cases[] = {{0x00, 0x00, 0x3}, {0x00, 0x40, 0x2}, {0x00, 0x80, 0x1}, {0x00, 0xC0, 0x0},
                 {0x20, 0x00, 0x0}, {0x10, 0x00, 0x0}, {0x40, 0x00, 0x0}};
    for (const auto &c : cases) {
        write(IO_REG_DATA1 + 1, c.data);
        LumoIn.latched_pads[1] = c.pad;
        EXPECT_EQ(read(IO_REG_DATA1 + 1), (uint32_t)(c.data | c.lines)) << "data " << +c.data << " pad " << c.pad;
    }
}

TEST_F(IoChipTest, PortUpdateMovesTheLatchedPointerWithinThePicture)
{
    LumoIn.latched_x = 100;
    LumoIn.latched_y = 50;
    LumoIn.previous_x = 10;
    LumoIn.previous_y = 10;
    LumoIn.pointer_x = 30;
    LumoIn.pointer_y = 5;
    // previous_x must stay at 10 too: the movement is not used up, and the update after the gun is
    // attached still adds all of it, 100 + (30 - 10) = 120.
    LumoPortUpdate();  // nothing attached that wants it
    EXPECT_EQ(LumoIn.latched_x, 100);
    EXPECT_EQ(LumoIn.previous_x, 10);

    LumoSetInputDevice(0, PORT_MENACER);
    LumoPortUpdate();
    EXPECT_EQ(LumoIn.latched_x, 120);
    EXPECT_EQ(LumoIn.latched_y, 45);
    EXPECT_EQ(LumoIn.previous_x, 30);
    EXPECT_EQ(LumoIn.previous_y, 5);

    rendlines = 240;
    // From 30 to 330 adds 300 to 120, which is held at 320. The limits include 320 and the line
    // count itself, not one less.
    LumoIn.pointer_x = 330;
    LumoIn.pointer_y = 300;
    LumoPortUpdate();
    EXPECT_EQ(LumoIn.latched_x, 320);
    EXPECT_EQ(LumoIn.latched_y, 240);
    LumoIn.pointer_x = -1000;
    LumoIn.pointer_y = -1000;
    LumoPortUpdate();
    EXPECT_EQ(LumoIn.latched_x, 0);
    EXPECT_EQ(LumoIn.latched_y, 0);
}

TEST_F(IoChipTest, PortUpdatePullsAStillXeOneApStickToItsCentre)
{
    LumoSetInputDevice(0, PORT_XE_1AP);
    LumoIn.recenter_axes = 3;
    LumoIn.recenter_percent = 50;
    LumoIn.recenter_delay = 1;  // a tenth of a second: 767,045 cycles
    LumoIn.latched_x = 260;
    LumoIn.latched_y = 12;
    LumoIn.pointer_x = 10;
    LumoPortUpdate();  // moved: the wait starts
    EXPECT_EQ(LumoIn.latched_x, 270);
    // One cycle short of the delay. This update must neither pull the stick nor restart the wait,
    // since a single further cycle is enough below.
    wait(767044);
    LumoPortUpdate();
    EXPECT_EQ(LumoIn.latched_x, 270);
    EXPECT_EQ(LumoIn.latched_y, 12);
    wait(1);
    LumoPortUpdate();
    EXPECT_EQ(LumoIn.latched_x, 214);  // d 110: half of it and one more
    EXPECT_EQ(LumoIn.latched_y, 63);   // centre 112, d -100
    // No new wait is needed while the pointer rests. The distance is now 54, so the pull is 27 and
    // one more, 214 - 28 = 186.
    LumoPortUpdate();
    EXPECT_EQ(LumoIn.latched_x, 186);
    // Bit 0 stands for the X axis and bit 1 for Y, so with 2 the X position has to stay where it
    // is.
    LumoIn.recenter_axes = 2;
    LumoPortUpdate();
    EXPECT_EQ(LumoIn.latched_x, 186);
}

}  // namespace
