// The frame: line and frame interrupts counted by an assembled program, the pause button's
// NMI, and the draw-only frame.
#include "sms_fixture.h"

#include "test_cases.h"

namespace {

struct IrqCase {
    const char *name;
    uint8_t reg10;
    uint8_t reg0_extra, reg1_extra;  // mode bits for 224 / 240 lines
    int lines_irqs;
    int frame_irqs;
};
const IrqCase irq_cases[] = {
    {"every_line_192", 0x00, 0, 0, 193, 1},
    {"every_line_224", 0x00, 0x06, 0x10, 225, 1},
    {"every_line_240", 0x00, 0x06, 0x08, 241, 1},
    {"every_tenth", 0x09, 0, 0, 19, 1},  // lines 9, 19, ... 189
    {"never", 0xFF, 0, 0, 0, 1},
};

class SmsIrq : public SmsTest, public ::testing::WithParamInterface<IrqCase> {};

TEST_P(SmsIrq, CountsLineAndFrameInterrupts)
{
    const IrqCase &c = GetParam();
    load_program(SMS_IRQ);
    image[0x100] = c.reg10;
    insert();
    LumoFrameMS();  // the program sets the chip up
    Lumo.video.reg[0] |= c.reg0_extra;
    Lumo.video.reg[1] |= c.reg1_extra;
    LumoMem.zram[0] = LumoMem.zram[1] = 0;
    LumoFrameMS();
    EXPECT_EQ(LumoMem.zram[1], c.lines_irqs & 0xFF);
    EXPECT_EQ(LumoMem.zram[0], c.frame_irqs);
}

VANTREL_PRINT_CASE_BY_NAME(IrqCase)
INSTANTIATE_TEST_SUITE_P(Cases, SmsIrq, ::testing::ValuesIn(irq_cases), case_name<IrqCase>);

// The frame interrupt's line: the pending bit appears on line 193, 225 or 241.
TEST_F(SmsTest, FrameInterruptLineByMode)
{
    struct Case {
        uint8_t r0, r1;
        int line;
    };
    // A program that notes the scanline (through port 0x7E) when status bit 7 first shows.
    put(0, {0xF3, 0xDB, 0xBF, 0x07, 0x30, 0xFB,  // di; wait: in a,(0xBF); rlca; jr nc,wait
            0xDB, 0x7E, 0x32, 0x00, 0xC0,        // in a,(0x7E); ld (0xC000),a
            0x18, 0xFE});                        // jr $
    for (const Case c : {Case{0x36, 0x80, 193}, Case{0x36 | 6, 0x90, 225}, Case{0x36 | 6, 0x88, 241}}) {
        image.resize(0x8000);
        insert();
        Lumo.video.reg[0] = c.r0;
        Lumo.video.reg[1] = c.r1;
        LumoFrameMS();
        EXPECT_EQ(LumoMem.zram[0], c.line & 0xFF) << c.line;
    }
}

TEST_F(SmsTest, PauseGivesOneNmiPerPressOnTheMasterSystemOnly)
{
    for (uint16_t hw : {(uint16_t)HW_SMS, (uint16_t)(HW_SMS | HW_GG)}) {
        load_program(SMS_IRQ);
        image[0x100] = 0xFF;
        insert(hw);
        LumoMem.zram[2] = 0;
        LumoIn.pads[0] = 0x80;
        for (int f = 0; f < 3; f++) LumoFrameMS();  // held
        LumoIn.pads[0] = 0;
        LumoFrameMS();
        LumoIn.pads[0] = 0x80;
        LumoFrameMS();  // pressed again
        LumoIn.pads[0] = 0;
        EXPECT_EQ(LumoMem.zram[2], hw == HW_SMS ? 2 : 0) << hw;
    }
}

}  // namespace
