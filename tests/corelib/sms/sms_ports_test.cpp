// The ports: the video chip's data and control ports with read-ahead, CRAM on both
// machines, the status read, the counters, register writes, and assembled programs that
// read each machine's ports.
#include "sms_fixture.h"

#include <cstdio>

#include "sn76496.h"
#include "test_cases.h"

namespace {

void control(uint16_t address, uint8_t code)
{
    z80_sms_out(0xBF, (uint8_t)address);
    z80_sms_out(0xBF, (uint8_t)(code << 6 | (address >> 8 & 0x3F)));
}

class SmsPorts : public SmsTest {
protected:
    void SetUp() override
    {
        SmsTest::SetUp();
        make_banked(0x8000);
        insert();
    }
};

TEST_F(SmsPorts, DataPortReadsAheadAndWrapsAt14Bits)
{
    uint8_t *vram = reinterpret_cast<uint8_t *>(LumoMem.vram);
    vram[0x3FFF] = 0xA1;
    vram[0x0000] = 0xB2;
    vram[0x0001] = 0xC3;
    control(0x3FFF, 0);  // the read-ahead happens at once
    EXPECT_EQ(Lumo.ms.read_ahead, 0xA1);
    EXPECT_EQ(z80_sms_in(0xBE), 0xA1);
    EXPECT_EQ(z80_sms_in(0xBE), 0xB2);
    vram[0x0002] = 0xD4;
    EXPECT_EQ(z80_sms_in(0xBE), 0xC3);
    // A write leaves its byte as the next read's value.
    control(0x0010, 1);
    z80_sms_out(0xBE, 0x5A);
    EXPECT_EQ(vram[0x0010], 0x5A);
    EXPECT_EQ(z80_sms_in(0xBE), 0x5A);
    EXPECT_EQ(Lumo.video.addr, 0x0012);
    // One control byte then a data access: the byte latch is cleared.
    z80_sms_out(0xBF, 0x20);
    EXPECT_EQ(Lumo.video.pending, 1);
    z80_sms_in(0xBE);
    EXPECT_EQ(Lumo.video.pending, 0);
}

TEST_F(SmsPorts, MasterSystemCramWidensEachChannel)
{
    const struct {
        uint8_t value;
        uint16_t colour;
    } cases[] = {{0x00, 0x000}, {0x3F, 0xFFF}, {0x01, 0x005}, {0x0C, 0x0F0}, {0x20, 0xA00}, {0x16, 0x55A}};
    for (const auto &c : cases) {
        control(0x0023, 3);  // entry 3 (address & 0x1F)
        Lumo.m.palette_dirty = 0;
        LumoMem.cram[3] = 0x123;
        z80_sms_out(0xBE, c.value);
        EXPECT_EQ(LumoMem.cram[3], c.colour) << (int)c.value;
        EXPECT_EQ(LumoMem.cram[35], c.colour);
        EXPECT_EQ(Lumo.m.palette_dirty, 1);
    }
    // The same colour again does not mark the palette.
    control(0x0003, 3);
    Lumo.m.palette_dirty = 0;
    z80_sms_out(0xBE, 0x16);
    EXPECT_EQ(Lumo.m.palette_dirty, 0);
}

TEST_F(SmsTest, GameGearCramTakesAnEvenOddPair)
{
    make_banked(0x8000);
    insert(HW_SMS | HW_GG);
    control(0x000A, 3);  // entry 5
    Lumo.m.palette_dirty = 0;
    z80_sms_out(0xBE, 0x9C);  // green 9, red C: only latched
    EXPECT_EQ(LumoMem.cram[5], 0);
    EXPECT_EQ(Lumo.m.palette_dirty, 0);
    z80_sms_out(0xBE, 0xF7);  // blue 7 (the high nibble is dropped)
    EXPECT_EQ(LumoMem.cram[5], 0x79C);
    EXPECT_EQ(LumoMem.cram[37], 0x79C);
    EXPECT_EQ(Lumo.m.palette_dirty, 1);
}

TEST_F(SmsPorts, StatusReadClearsAndForcesLowBitsInMode4)
{
    Lumo.video.pending_ints = SMS_PEND_FRAME;
    Lumo.video.status = 0x40;
    z80_sms_out(0xBF, 0x12);  // a half-written control word
    Cz80_Set_IRQ(&CZ80, 0, 1);
    EXPECT_EQ(z80_sms_in(0xBF), 0xDF);
    EXPECT_EQ(z80_sms_in(0xBF), 0x1F);  // bit 7 clear the second time
    EXPECT_EQ(Lumo.video.pending, 0);
    EXPECT_EQ(CZ80.irq_state, 0);
    Lumo.video.reg[0] &= (uint8_t)~SMS_R0_MODE4;
    Lumo.video.status = 0x20;
    EXPECT_EQ(z80_sms_in(0xBF), 0x20);
}

TEST_F(SmsPorts, RegisterWriteOfTheHeldValueHasNoSideEffect)
{
    Lumo.video.pending_ints = SMS_PEND_LINE;
    Lumo.video.reg[0] = 0x36;  // line interrupts on
    Lumo.ms.vdp_sprmode = 0x55;
    CZ80.irq_state = 0;
    control(0x0036, 2);  // register 0, same value
    EXPECT_EQ(CZ80.irq_state, 0);
    EXPECT_EQ(Lumo.ms.vdp_sprmode, 0x55);
    control(0x0026, 2);  // line interrupts off: the line drops; the latch follows
    EXPECT_EQ(Lumo.video.reg[0], 0x26);
    EXPECT_EQ(Lumo.ms.vdp_sprmode, (Lumo.video.reg[1] & 3) | 0);
    control(0x0036, 2);
    EXPECT_NE(CZ80.irq_state, 0);  // enabled with the line interrupt pending
}

TEST_F(SmsPorts, RegisterLatchesOnlyEarlyInTheLine)
{
    struct Case {
        uint32_t cycle;
        bool hscroll, sprmode;
    };
    for (const Case c : {Case{0, true, true}, Case{214, true, true}, Case{215, true, false}, Case{226, true, false},
                         Case{227, false, false}}) {
        Lumo.ms.vdp_hscroll = 0;
        Lumo.ms.vdp_sprmode = 0;
        Lumo.z80_line_start = 1000;
        Lumo.z80_target = 1000 + c.cycle;
        CZ80.icount = CZ80.extra_cycles = 0;
        vdp_reg_write(8, 0x33);
        vdp_reg_write(1, 0xE3);
        EXPECT_EQ(Lumo.ms.vdp_hscroll, c.hscroll ? 0x33 : 0) << c.cycle;
        EXPECT_EQ(Lumo.ms.vdp_sprmode, c.sprmode ? 3 : 0) << c.cycle;
    }
}

TEST_F(SmsPorts, HCounterOverTheLine)
{
    std::vector<uint8_t> seen;
    for (uint32_t t = 0; t < 228; t++) {
        Lumo.z80_line_start = 0;
        Lumo.z80_target = t;
        CZ80.icount = CZ80.extra_cycles = 0;
        seen.push_back(sms_hcounter());
    }
    EXPECT_EQ(seen.front(), 0xF4);
    EXPECT_EQ(seen.back(), 0xF3);
    // F4..FF, 00..93, E9..F3: one jump backwards, never decreasing otherwise.
    int jumps = 0;
    for (size_t i = 1; i < seen.size(); i++) {
        const int d = (uint8_t)(seen[i] - seen[i - 1]);
        if (d > 2) {
            jumps++;
            EXPECT_EQ(seen[i - 1], 0x93);
            EXPECT_EQ(seen[i], 0xE9);
        }
    }
    EXPECT_EQ(jumps, 1);
}

// A TH edge latches the dot the beam is on, also while the Z80 runs a stretch its previous
// run handed on (an EI that found a request which the next instruction withdrew), which
// begins behind the start of the line the frame has moved on to: the same moment with a
// NOP in place of the EI latches the same value, in the middle of the line.
TEST_F(SmsTest, HCounterLatchedBehindTheLinesStartIsTheDotThenReached)
{
    const struct {
        const char *name;
        uint8_t at_handover;
    } cases[] = {{"nop", 0x00}, {"ei", 0xFB}};
    uint8_t latched[2] = {0, 0};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(cases[i].name);
        load_program(SMS_HCOUNT_LATE_RUN);
        put(0x100, {cases[i].at_handover});
        insert(HW_SMS);
        LumoFrameMS();
        ASSERT_EQ(LumoMem.zram[0x1F], 1) << "the program did not finish";
        EXPECT_EQ(LumoMem.zram[0x1E], 0) << "no interrupt is taken";
        latched[i] = LumoMem.zram[0x10];
        EXPECT_EQ(latched[i], Lumo.ms.hcount_latch);
    }
    EXPECT_EQ(latched[1], latched[0]);
    EXPECT_GE(latched[0], 0x40);
    EXPECT_LE(latched[0], 0x93);
}

TEST_F(SmsPorts, UnlistedPortsReadFF)
{
    for (uint16_t p : {0x00, 0x06, 0x3E, 0xF0, 0xF2, 0xFF})
        EXPECT_EQ(z80_sms_in(p), 0xFF) << p;  // no Game Gear, no FM unit
}

TEST_F(SmsPorts, PadsOnPortsAAndB)
{
    LumoIn.latched_pads[0] = 0x01 | 0x10;         // up, B
    LumoIn.latched_pads[1] = 0x02 | 0x04 | 0x20;  // down, left, C
    EXPECT_EQ(z80_sms_in(0xDC), (uint8_t) ~(0x01 | 0x10 | 0x80));
    EXPECT_EQ(z80_sms_in(0xDD), (uint8_t) ~(0x01 | 0x08));
    // TR A as an output reads its level; TH A and TH B likewise.
    z80_sms_out(0x3F, 0x0A);  // TR A and TR B outputs at level 0, TH A and TH B inputs
    EXPECT_EQ(z80_sms_in(0xDC) & 0x20, 0);
    EXPECT_EQ(z80_sms_in(0xDD) & 0xC0, 0xC0);  // TH directions are inputs
    z80_sms_out(0x3F, 0x20);                   // TH A output, level 1; TH B output, level 0
    EXPECT_EQ(z80_sms_in(0xDD) & 0xC0, 0x40);
}

// V counter by mode and video standard: the line where it jumps, the value after the jump.
struct VCase {
    const char *name;
    uint8_t reg0, reg1;
    bool pal;
    int last_plain;  // the last line that reads its own number (low byte)
    int after;       // what the next line reads
};
const VCase v_cases[] = {
    {"ntsc192", 0x36, 0x80, false, 0xDA, 0xD5}, {"ntsc224", 0x36, 0x90, false, 0xEA, 0xE5},
    {"ntsc240", 0x36, 0x88, false, 261, -1},    {"pal192", 0x36, 0x80, true, 0xF2, 0xBA},
    {"pal224", 0x36, 0x90, true, 0x102, 0xCA},  {"pal240", 0x36, 0x88, true, 266, 0xD2},
};

class SmsVCounter : public SmsTest, public ::testing::WithParamInterface<VCase> {};

// A program notes every new value of port 0x7E in RAM from 0xC000 over one frame.
TEST_P(SmsVCounter, JumpsByMode)
{
    const VCase &c = GetParam();
    make_banked(0x8000);
    put(0, {0xF3, 0x21, 0x00, 0xC0, 0x06, 0xFF,  // di; ld hl,0xC000; ld b,0xFF
            0xDB, 0x7E, 0xB8, 0x28, 0xFB,        // loop: in a,(0x7E); cp b; jr z,loop
            0x47, 0x77, 0x23, 0x18, 0xF6});      // ld b,a; ld (hl),a; inc hl; jr loop
    insert();
    Lumo.m.pal = c.pal ? 1 : 0;
    Lumo.video.reg[0] = (uint8_t)(c.reg0 | (c.reg1 & 0x18 ? 0x06 : 0));
    Lumo.video.reg[1] = c.reg1;
    LumoFrameMS();
    const int total = c.pal ? 313 : 262;
    ASSERT_EQ(CZ80.hl - 0xC000, total);
    const uint8_t *seen = LumoMem.zram;
    for (int n = 0; n <= c.last_plain && n < total; n++) ASSERT_EQ(seen[n], n & 0xFF) << n;
    if (c.after >= 0) {
        EXPECT_EQ(seen[c.last_plain + 1], c.after);
        for (int n = c.last_plain + 2; n < total; n++) ASSERT_EQ(seen[n], (uint8_t)(seen[n - 1] + 1)) << n;
    }
}

VANTREL_PRINT_CASE_BY_NAME(VCase)
INSTANTIATE_TEST_SUITE_P(Modes, SmsVCounter, ::testing::ValuesIn(v_cases), case_name<VCase>);

// The assembled port reader on each machine.
struct ProgramCase {
    const char *name;
    uint16_t hardware;
    uint32_t options;
    uint8_t colour[2];
    uint8_t port0, stereo, fm;
    uint16_t cram0;
};
const ProgramCase program_cases[] = {
    {"master_system", HW_SMS, 0, {0x3F, 0x00}, 0xFF, 0xFF, 0xFF, 0xFFF},
    {"master_system_fm", HW_SMS, OPT_SMS_FM, {0x3F, 0x00}, 0xFF, 0xFF, 0xF9, 0xFFF},
    {"game_gear", HW_SMS | HW_GG, 0, {0x5A, 0x03}, 0x80, 0x5A, 0xFF, 0x35A},
};

class SmsPortProgram : public SmsTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(SmsPortProgram, ReadsTheMachinesPorts)
{
    const ProgramCase &c = GetParam();
    load_program(SMS_PORTS);
    put(0x200, {c.colour[0], c.colour[1]});
    LumoIn.option_word = OPT_DEFAULT | c.options;
    insert(c.hardware);
    LumoFrameMS();
    const uint8_t *r = &LumoMem.zram[0x10];
    ASSERT_EQ(r[0x0F], 1) << "the program did not finish";
    EXPECT_EQ(r[0], c.port0);
    EXPECT_EQ(r[1], c.stereo);
    EXPECT_EQ(r[2], Lumo.ms.hcount_latch);
    EXPECT_GT(r[2], 0x00);  // latched early in line 0
    EXPECT_LT(r[2], 0x94);
    EXPECT_EQ(r[3], c.fm);
    EXPECT_EQ(r[4], 0x11);
    EXPECT_EQ(r[5], 0x22);
    EXPECT_EQ(LumoMem.cram[0], c.cram0);
    if (c.hardware & HW_GG) {
        EXPECT_EQ(ono_sn.panning, 0x5A);
    }
}

VANTREL_PRINT_CASE_BY_NAME(ProgramCase)
INSTANTIATE_TEST_SUITE_P(Machines, SmsPortProgram, ::testing::ValuesIn(program_cases), case_name<ProgramCase>);

}  // namespace
