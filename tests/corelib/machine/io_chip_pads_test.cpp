// The registers, the pads (3- and 6-button), the TH line's timing and the multitaps.
#include "io_chip_fixture.h"
#include "test_cases.h"

namespace {

// Puts button bits into LumoIn.latched_pads, drives the console's lines through the control and
// data registers, and compares the byte the data port returns. A 1 in the control register makes a
// line the console's output, and a pressed button reads as 0. Time passes only through wait(), so
// phases and delays can be checked to the cycle. Tests attach the device first, because attaching
// stamps its timers, then set the control register, then write data.
enum : uint16_t {
    UP = 0x1,
    DOWN = 0x2,
    LEFT = 0x4,
    RIGHT = 0x8,
    B = 0x10,
    C = 0x20,
    A = 0x40,
    START = 0x80,
    Z = 0x100,
    Y = 0x200,
    X = 0x400,
    MODE = 0x800,
};

TEST_F(IoChipTest, VersionReadsTheMachinesAndOtherRegistersReadAsWritten)
{
    Lumo.m.version = 0xA0;
    // The version comes from Lumo.m.version, so the 0x12 written here must leave no trace.
    write(IO_REG_VERSION, 0x12);
    EXPECT_EQ(read(IO_REG_VERSION), 0xA0u);
    for (uint32_t r : {4u, 6u, 7u, 10u, 15u}) {
        write(r, 0x50 + r);
        EXPECT_EQ(read(r), 0x50 + r) << "register " << r;
    }
    // Bit 7 of a data port always reads as the console drives it.
    write(IO_REG_CTRL1, 0x00);
    write(IO_REG_DATA1, 0x00);
    EXPECT_EQ(read(IO_REG_DATA1) & 0x80, 0x00u);
    write(IO_REG_DATA1, 0x80);
    EXPECT_EQ(read(IO_REG_DATA1) & 0x80, 0x80u);
}

// Expected bytes start from the idle value and lose one bit per pressed button. With TH high, 0x7F
// less B 0x10, C 0x20 and Right 0x08 is 0x47. With TH low, A and Start answer on bits 4 and 5
// while bits 2 and 3 read 0, so 0x33 less 0x10, 0x20 and Up 0x01 is 0x02.
struct PadCase {
    const char *name;
    uint16_t pad;
    uint8_t data;  // TH driven by the console
    uint8_t expected;
};
VANTREL_PRINT_CASE_BY_NAME(PadCase)

const PadCase three_button_cases[] = {
    {"idle TH high", 0, 0x40, 0x7F},
    {"idle TH low", 0, 0x00, 0x33},
    {"B C Right TH high", B | C | RIGHT, 0x40, 0x47},
    {"A Start Up TH low", A | START | UP, 0x00, 0x02},
    {"A Start are not seen with TH high", A | START, 0x40, 0x7F},
    {"Left Right B C are not seen with TH low", LEFT | RIGHT | B | C, 0x00, 0x33},
};

class ThreeButton : public IoChipTest, public ::testing::WithParamInterface<PadCase> {};

TEST_P(ThreeButton, AnswersByTh)
{
    const PadCase &c = GetParam();
    LumoIn.latched_pads[1] = c.pad;
    write(IO_REG_CTRL1 + 1, 0x40);
    write(IO_REG_DATA1 + 1, c.data);
    EXPECT_EQ(read(IO_REG_DATA1 + 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, ThreeButton, ::testing::ValuesIn(three_button_cases), case_name<PadCase>);

class SixButton : public IoChipTest {
protected:
    // Z, X, Mode, B and Start held: TH high reads 0x6F (3-button), TH low 0x13; the third TH
    // pulse of a burst reads Z Y X Mode = 0 1 0 0 with B C = 0 1 (0x62), then 0x1F.
    void SetUp() override
    {
        IoChipTest::SetUp();
        LumoSetInputDevice(0, PORT_PAD_6BTN);
        LumoIn.latched_pads[0] = Z | X | MODE | B | START;
        write(IO_REG_CTRL1, 0x40);
    }
    // The wait comes before the write, so quiet measures the gap since the previous write, and the
    // read sees the new state at once.
    uint32_t step(uint8_t data, uint32_t quiet = 100)
    {
        wait(quiet);
        write(IO_REG_DATA1, data);
        return read(IO_REG_DATA1);
    }
};

TEST_F(SixButton, PhasesOfABurst)
{
    // Four high-low pairs make a burst. Write 5, the third low, reads bits 0-3 as 0 (0x10), write
    // 6 carries Z Y X Mode, write 7 reads bits 0-3 as 1 (0x1F), and write 8 is back at the plain
    // 0x6F.
    const uint8_t expected[] = {0x6F, 0x13, 0x6F, 0x13, 0x6F, 0x10, 0x62, 0x1F, 0x6F, 0x13};
    for (unsigned i = 0; i < sizeof expected; i++) EXPECT_EQ(step(i & 1 ? 0x00 : 0x40), expected[i]) << "write " << i;
}

// The limit is exact: a gap of IO_PAD_TIMEOUT - 1 cycles keeps the burst going and the answer is
// 0x62, while a gap of IO_PAD_TIMEOUT drops it and the pad answers 0x6F again.
struct TimeoutCase {
    const char *name;
    uint32_t quiet;
    bool by_read;  // the quiet ends in a read (else in the next TH pulse)
    uint8_t expected;
};
VANTREL_PRINT_CASE_BY_NAME(TimeoutCase)

const TimeoutCase timeout_cases[] = {
    {"pulse just inside", IO_PAD_TIMEOUT - 1, false, 0x62},
    {"pulse after the time-out", IO_PAD_TIMEOUT, false, 0x6F},
    {"read just inside", IO_PAD_TIMEOUT - 1, true, 0x62},
    {"read after the time-out", IO_PAD_TIMEOUT, true, 0x6F},
};

class SixButtonTimeout : public SixButton, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(SixButtonTimeout, QuietPortStartsAgain)
{
    const TimeoutCase &c = GetParam();
    for (uint8_t data : {0x40, 0x00, 0x40, 0x00, 0x40}) step(data);  // phase 2, TH high
    if (c.by_read) {
        // Reach the 0x62 phase before the gap, so that the read alone has to notice the time-out,
        // with no TH change to help it.
        step(0x00);
        step(0x40);  // phase 3
        wait(c.quiet);
        EXPECT_EQ(read(IO_REG_DATA1), c.expected);
    } else {
        step(0x00, c.quiet);
        EXPECT_EQ(step(0x40), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Quiet, SixButtonTimeout, ::testing::ValuesIn(timeout_cases), case_name<TimeoutCase>);

TEST_F(IoChipTest, SixButtonPadOnTheThirdPortHasNoPhases)
{
    LumoSetInputDevice(2, PORT_PAD_6BTN);
    LumoIn.latched_pads[2] = Z | B;
    write(IO_REG_CTRL1 + 2, 0x40);
    // Eight writes span a whole burst. A pad with phases would answer 0x30 at write 5 and, with Z
    // held, 0x6E at write 6.
    for (int i = 0; i < 8; i++) {
        write(IO_REG_DATA1 + 2, i & 1 ? 0x00 : 0x40);
        EXPECT_EQ(read(IO_REG_DATA1 + 2), i & 1 ? 0x33u : 0x6Fu) << "write " << i;
    }
    EXPECT_EQ(Lumo.m.th_phase[0], 0);
    EXPECT_EQ(Lumo.m.th_phase[1], 0);
}

// TH is released by clearing its control bit, which turns the line into an input. A line that was
// driven low still reads low 24 cycles later and reads high from cycle 25; one that was high stays
// high.
struct ReleaseCase {
    const char *name;
    uint8_t data;  // the data register when TH is released
    uint8_t new_control;
    uint32_t after;
    uint8_t th;  // TH as read
};
VANTREL_PRINT_CASE_BY_NAME(ReleaseCase)

const ReleaseCase release_cases[] = {
    {"released low at once", 0x00, 0x00, 0, 0x00},       {"released low 24 cycles on", 0x00, 0x00, 24, 0x00},
    {"released low 25 cycles on", 0x00, 0x00, 25, 0x40}, {"released high", 0x40, 0x00, 0, 0x40},
    {"TH still driven high", 0x40, 0x40, 0, 0x40},
};

class ThRelease : public IoChipTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ThRelease, ReleasedLowLineReadsLowFor25Cycles)
{
    const ReleaseCase &c = GetParam();
    write(IO_REG_CTRL1, 0x40);
    write(IO_REG_DATA1, c.data);
    // Keeps the data write and the release apart. If the 25 cycles ran from the data write, the
    // 24-cycle case would already stand at 74 and read high.
    wait(50);
    write(IO_REG_CTRL1, c.new_control);
    wait(c.after);
    EXPECT_EQ(read(IO_REG_DATA1) & IO_TH, c.th);
}

INSTANTIATE_TEST_SUITE_P(Lines, ThRelease, ::testing::ValuesIn(release_cases), case_name<ReleaseCase>);

TEST_F(IoChipTest, TeamPlayerSendsEachPadInTwoNibblesAndSilencesPort2)
{
    LumoSetInputDevice(0, PORT_TEAM_PLAYER);
    LumoSetInputDevice(1, PORT_PAD_3BTN);
    EXPECT_EQ(port_type[1], PORT_PAD_3BTN);
    // Port 2 keeps its device type, but its pad no longer answers, so the undriven lines read 1.
    EXPECT_EQ(read(IO_REG_DATA1 + 1), 0xFFu);
    write(IO_REG_CTRL1 + 1, 0x40);
    write(IO_REG_DATA1 + 1, 0x00);
    EXPECT_EQ(read(IO_REG_DATA1 + 1), 0x3Fu);  // the console's own lines still read as driven

    const uint16_t pads[4] = {UP | B, RIGHT | C | START, A, LEFT | DOWN};
    std::memcpy(LumoIn.latched_pads, pads, sizeof pads);
    write(IO_REG_CTRL1, 0x60);
    write(IO_REG_DATA1, 0x60);  // TH high: phase 0
    EXPECT_EQ(read(IO_REG_DATA1), 0x73u);
    for (int phase = 1; phase <= 17; phase++) {
        const uint8_t data = (phase & 1) ? 0x20 : 0x00;  // TH low, TR toggling
        wait(40);
        write(IO_REG_DATA1, data);
        uint32_t nibble = 0;
        if (phase == 1) nibble = 0x0F;
        else if (phase >= 8 && phase <= 15) {
            // Each pad takes two phases, low nibble first. Pad 2 holds Right, C and Start, 0xA8,
            // which inverts to 0x57: phase 10 sends 7 and phase 11 sends 5.
            const uint32_t b = ~pads[(phase - 8) / 2] & 0xFFu;
            nibble = (phase & 1) ? b >> 4 : b & 0x0F;
        }
        // TL is the bit below TR and copies it as the acknowledgement, so 0x20 driven adds 0x10.
        const uint32_t tl = (data & IO_TR) >> 1;
        EXPECT_EQ(read(IO_REG_DATA1), data | tl | nibble) << "phase " << phase;
    }
}

// Bits 4-6 of port 2's data hold the pad number less one. 0x30 picks pad 4, whose B and Left give
// 0x7F - 0x14 = 0x6B. Selections 4 and 7 read 0 on the lines the console doesn't drive, leaving
// TH's 0x40.
struct FourWayCase {
    const char *name;
    uint8_t select;  // data register 2
    uint8_t expected;
};
VANTREL_PRINT_CASE_BY_NAME(FourWayCase)

// Pad n holds Right only on pad 1, C on pad 2, Up on pad 3, B Left on pad 4.
const FourWayCase four_way_cases[] = {
    {"pad 1", 0x00, 0x77}, {"pad 2", 0x10, 0x5F},        {"pad 3", 0x20, 0x7E},
    {"pad 4", 0x30, 0x6B}, {"nothing at 4", 0x40, 0x40}, {"nothing at 7", 0x70, 0x40},
};

class FourWayPlay : public IoChipTest, public ::testing::WithParamInterface<FourWayCase> {};

TEST_P(FourWayPlay, Port2SelectsThePadPort1Reads)
{
    const FourWayCase &c = GetParam();
    const uint16_t pads[4] = {RIGHT, C, UP, B | LEFT};
    std::memcpy(LumoIn.latched_pads, pads, sizeof pads);
    LumoSetInputDevice(0, PORT_4WAY_PLAY);
    write(IO_REG_CTRL1, 0x40);
    write(IO_REG_CTRL1 + 1, 0x7F);
    write(IO_REG_DATA1 + 1, c.select);
    write(IO_REG_DATA1, 0x40);
    EXPECT_EQ(read(IO_REG_DATA1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Select, FourWayPlay, ::testing::ValuesIn(four_way_cases), case_name<FourWayCase>);

// port_lightgun and port_xe1ap hold the port index plus one, so 0 can mean that no port has such a
// device. Replacing the gun with a mouse must therefore bring port_lightgun back to 0.
TEST_F(IoChipTest, DeviceSetterMarksPointersAndIgnoresOtherPorts)
{
    LumoSetInputDevice(1, PORT_JUSTIFIER);
    LumoSetInputDevice(0, PORT_XE_1AP);
    EXPECT_EQ(port_lightgun, 2);
    EXPECT_EQ(port_xe1ap, 1);
    LumoSetInputDevice(1, PORT_MOUSE);
    EXPECT_EQ(port_lightgun, 0);
    LumoSetInputDevice(3, PORT_MENACER);
    LumoSetInputDevice(-1, PORT_MENACER);
    EXPECT_EQ(port_lightgun, 0);
    LumoSetInputDevice(2, 99);
    EXPECT_EQ(port_type[2], 99);
    EXPECT_EQ(read(IO_REG_DATA1 + 2), 0xFFu);
    // Moves the clock off the time at which the fixture attached its devices. Otherwise port 2's
    // old stamp would equal now() and the last check could not tell the ports apart.
    wait(1000);
    LumoSetInputDevice(0, PORT_PAD_3BTN);
    EXPECT_EQ(padTHTimeout[0], (int32_t)now());
    EXPECT_EQ(padTHLatency[0], (int32_t)now());
    EXPECT_EQ(padTLLatency[0], (int32_t)now());
    EXPECT_NE(padTHTimeout[1], (int32_t)now());
}

}  // namespace
