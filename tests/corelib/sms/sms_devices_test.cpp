// The SC-3000's keyboard and printer line, the light phaser, and the draw-only frame.
#include "sms_fixture.h"

#include <cstring>

#include "draw.h"
#include "io_chip.h"

namespace {

class SmsSc3000 : public SmsTest {
protected:
    void SetUp() override
    {
        SmsTest::SetUp();
        make_banked(0x8000);
        insert(HW_SMS | HW_SC);
    }
    void TearDown() override
    {
        LumoIn.keyboard = 0;
        SmsTest::TearDown();
    }
    static void ppi_bit(int bit, int level) { z80_sms_out(0xDF, (uint8_t)(bit << 1 | level)); }
};

TEST_F(SmsSc3000, KeyboardRowsAndColumns)
{
    struct Case {
        uint16_t keys;
        uint8_t row;
        uint8_t a, b;
    };
    const Case cases[] = {
        {0x001C, 0, 0xFB, 0x1F},                           // column 2 row 0
        {0x1B1C, 0, 0xFF, 0x1F},                           // the second key of column 2 replaces the first
        {0x1B1C, 1, 0xFB, 0x1F}, {0x0067, 6, 0xFF, 0x1D},  // column 9 row 6: port B bit 1
        {0x1311, 5, 0xFF, 0x17},                           // column 11 row 5
        {0x0000, 3, 0xFF, 0x1F},
    };
    for (const Case &c : cases) {
        LumoIn.keyboard = c.keys;
        z80_sms_out(0xDE, c.row);
        EXPECT_EQ(z80_sms_in(0xDC), c.a) << std::hex << c.keys << " row " << (int)c.row;
        EXPECT_EQ(z80_sms_in(0xDD), c.b) << std::hex << c.keys << " row " << (int)c.row;
    }
    // Row 7: the pads, with the cassette input at bit 7.
    LumoIn.keyboard = 0x001C;
    z80_sms_out(0xDE, 7);
    LumoIn.latched_pads[0] = 0x01;
    EXPECT_EQ(z80_sms_in(0xDC), 0xFE);
    EXPECT_EQ(z80_sms_in(0xDD) & 0x80, 0);
}

TEST_F(SmsSc3000, PpiBitSetAndResetOnlyOnTheSc3000)
{
    ppi_bit(4, 1);
    EXPECT_EQ(Lumo.ms.ppi_c, 0x10);
    z80_sms_out(0xDF, 0x80 | 0x09);  // bit 7 set: a mode word, ignored
    EXPECT_EQ(Lumo.ms.ppi_c, 0x10);
    ppi_bit(4, 0);
    EXPECT_EQ(Lumo.ms.ppi_c, 0x00);
    make_banked(0x8000);
    insert(HW_SMS);
    z80_sms_out(0xDE, 0x12);
    EXPECT_EQ(Lumo.ms.ppi_c, 0x00);
}

TEST_F(SmsSc3000, PrinterLineWritesCharactersToStandardOutput)
{
    auto send = [](uint8_t ch, int bits) {
        ppi_bit(5, 1);  // start
        for (int i = 0; i < bits; i++) ppi_bit(5, ((ch >> i) & 1) ^ 1);
    };
    testing::internal::CaptureStdout();
    send('A', 8);
    send('x', 3);
    ppi_bit(6, 0);  // abandons the byte in progress
    send('B', 8);
    send(13, 8);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "AB\r\n");
}

TEST_F(SmsTest, LightPhaserSeesThePointerNearTheBeam)
{
    make_banked(0x8000);
    insert();
    port_type[0] = PORT_MENACER;
    LumoPrepareMS();
    EXPECT_NE(Lumo.m.version & MS_FLAG_PHASER, 0);
    LumoIn.pointer_x = 150;
    LumoIn.gun_offset_x = 10;  // x 160 of 320: 128 of 256
    LumoIn.pointer_y = 112;    // 96 of 192
    Lumo.z80_line_start = 0;
    Lumo.z80_target = 101;  // H counter 0x40: twice is 128
    CZ80.icount = CZ80.extra_cycles = 0;
    Lumo.m.scanline = 96;
    EXPECT_EQ(z80_sms_in(0xDD) & 0xC0, 0x00);
    EXPECT_EQ(Lumo.ms.hcount_latch, 0x58);
    Lumo.m.scanline = 100;
    EXPECT_EQ(z80_sms_in(0xDD) & 0xC0, 0xC0);
    port_type[0] = PORT_NONE;
    LumoPrepareMS();
    EXPECT_EQ(Lumo.m.version & MS_FLAG_PHASER, 0);
    LumoIn.pointer_x = LumoIn.pointer_y = LumoIn.gun_offset_x = 0;
}

TEST_F(SmsTest, DrawOnlyFrameDrawsWithoutRunningTheZ80)
{
    insert_demo(HW_SMS);
    for (int f = 0; f < 5; f++) LumoFrameMS();
    const uint32_t pc = Cz80_Get_Reg(&CZ80, CZ80_PC);
    const uint8_t counter = LumoMem.zram[0];
    std::memset(LumoDraw2FB_, 0, sizeof LumoDraw2FB_);
    LumoFrameDrawOnlyMS();
    const uint32_t drawn = picture_hash();
    EXPECT_EQ(Cz80_Get_Reg(&CZ80, CZ80_PC), pc);
    EXPECT_EQ(LumoMem.zram[0], counter);
    LumoFrameMS();  // draws what the last frame interrupt set up
    EXPECT_EQ(picture_hash(), drawn);
}

}  // namespace
