// Power-on and reset: the header's place, region, PAL, Game Gear and FM choices, the stack
// and the I/O control register by machine, the Z80 RAM's first pattern.
#include "sms_fixture.h"

#include "test_cases.h"

namespace {

struct HeaderCase {
    const char *name;
    uint32_t size;
    int32_t header_at;  // -1: none
    uint32_t product;   // its top nibble is the region code
    uint16_t checksum;
    uint16_t hardware;
    uint32_t options;    // added to the default option word
    uint16_t want_hw;    // hardware flags after reset
    uint8_t want_flags;  // JAPAN | FM
    uint8_t want_pal;
};

const HeaderCase header_cases[] = {
    {"only_at_7ff0", 0x8000, 0x7FF0, 0x40207067, 0, HW_SMS, 0, HW_SMS, 0, 1},
    {"rom_of_0x2000_at_1ff0", 0x2000, 0x1FF0, 0x40207020, 0, HW_SMS, 0, HW_SMS, 0, 1},
    {"header_cut_by_rom_end", 0x7FFF, 0x7FF0, 0x40207067, 0, HW_SMS, 0, HW_SMS, MS_FLAG_JAPAN, 0},
    {"no_header_is_japanese", 0x8000, -1, 0, 0, HW_SMS, 0, HW_SMS, MS_FLAG_JAPAN, 0},
    {"region_3_japanese", 0x8000, 0x7FF0, 0x32345678, 0, HW_SMS, 0, HW_SMS, MS_FLAG_JAPAN, 0},
    {"region_4_export", 0x8000, 0x7FF0, 0x42345678, 0, HW_SMS, 0, HW_SMS, 0, 0},
    {"pal_by_checksum_word", 0x8000, 0x7FF0, 0x40000000, 0x8872, HW_SMS, 0, HW_SMS, 0, 1},
    {"gg_product_region_4_set", 0x8000, 0x7FF0, 0x4F813028, 0, HW_SMS, 0, HW_SMS | HW_GG, 0, 0},
    {"gg_product_region_6_cleared", 0x8000, 0x7FF0, 0x60002401, 0, HW_SMS | HW_GG, 0, HW_SMS, 0, 0},
    {"fm_kept", 0x8000, 0x7FF0, 0x42345678, 0, HW_SMS, OPT_SMS_FM, HW_SMS, MS_FLAG_FM, 0},
    {"fm_excluded_product", 0x8000, 0x7FF0, 0x40017020, 0, HW_SMS, OPT_SMS_FM, HW_SMS, 0, 0},
    {"fm_excluded_checksum", 0x8000, 0x7FF0, 0x40000000, 0xE890, HW_SMS, OPT_SMS_FM, HW_SMS, 0, 0},
};

class SmsHeader : public SmsTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(SmsHeader, ChoosesRegionConsoleAndFm)
{
    const HeaderCase &c = GetParam();
    make_banked(c.size);
    if (c.header_at >= 0) put_header((uint32_t)c.header_at, c.product, c.checksum);
    image.resize(c.size);
    LumoIn.option_word = OPT_DEFAULT | c.options;
    insert(c.hardware);
    EXPECT_EQ(LumoIn.hardware, c.want_hw);
    EXPECT_EQ(Lumo.m.version & (MS_FLAG_JAPAN | MS_FLAG_FM), c.want_flags);
    EXPECT_EQ(Lumo.m.pal, c.want_pal);
}

VANTREL_PRINT_CASE_BY_NAME(HeaderCase)
INSTANTIATE_TEST_SUITE_P(Cases, SmsHeader, ::testing::ValuesIn(header_cases), case_name<HeaderCase>);

struct MachineCase {
    const char *name;
    uint16_t hardware;
    uint16_t sp;
    uint8_t io_control;
    uint8_t ram_fill;  // no header: a Japanese machine
};

const MachineCase machine_cases[] = {
    {"master_system", HW_SMS, 0xDFF0, 0xFF, 0xF0},
    {"game_gear", HW_SMS | HW_GG, 0xDFF0, 0xFF, 0x00},
    {"sg1000", HW_SMS | HW_SG, 0xFFFF, 0xF5, 0xF0},
    {"sc3000", HW_SMS | HW_SC, 0xFFFF, 0xF5, 0xF0},
};

class SmsMachine : public SmsTest, public ::testing::WithParamInterface<MachineCase> {};

TEST_P(SmsMachine, ResetsByMachine)
{
    const MachineCase &c = GetParam();
    make_banked(0x8000);
    insert(c.hardware);
    EXPECT_EQ(CZ80.sp, c.sp);
    EXPECT_EQ(Cz80_Get_Reg(&CZ80, CZ80_PC), 0u);
    EXPECT_EQ(Lumo.ms.io_control, c.io_control);
    EXPECT_EQ(Lumo.ms.fm_control, 0xFF);
    EXPECT_EQ(LumoMem.zram[0], c.ram_fill);
    EXPECT_EQ(LumoMem.zram[0x1FFF], c.ram_fill);
    const uint8_t regs[11] = {0x36, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0, 0, 0xFF};
    for (int i = 0; i < 11; i++) EXPECT_EQ(Lumo.video.reg[i], regs[i]) << "register " << i;
}

VANTREL_PRINT_CASE_BY_NAME(MachineCase)
INSTANTIATE_TEST_SUITE_P(Cases, SmsMachine, ::testing::ValuesIn(machine_cases), case_name<MachineCase>);

TEST_F(SmsTest, ConsoleOptionOverridesTheFlagsAtReset)
{
    make_banked(0x8000);
    LumoIn.sms_hardware = 3;  // SG-1000
    insert(HW_SMS | HW_GG);
    EXPECT_EQ(LumoIn.hardware, HW_SMS | HW_SG);
    EXPECT_EQ(CZ80.sp, 0xFFFF);
}

TEST_F(SmsTest, RegionOverrideKeepsTheHeaderOut)
{
    make_banked(0x8000);
    put_header(0x7FF0, 0x40207067);  // an export title on the PAL list
    LumoIn.region_override = 1;
    insert();
    EXPECT_NE(Lumo.m.version & MS_FLAG_JAPAN, 0);
    EXPECT_EQ(Lumo.m.pal, 0);
}

// Code that runs off the top of the address space goes on at 0x0000.
TEST_F(SmsTest, FetchPastTheTopWrapsToTheRomStart)
{
    struct Case {
        uint16_t at;
        std::vector<uint8_t> code;
        uint8_t a;
        uint32_t pc;
    };
    const Case cases[] = {
        {0xFFFF, {0x00}, 0x00, 0x0000},        // NOP at 0xFFFF
        {0xFFFE, {0x3E, 0x77}, 0x77, 0x0000},  // LD A,0x77 ending at 0xFFFF
        {0xFFFF, {0x3E}, 0x3E, 0x0001},        // LD A,n taking its operand from 0x0000
    };
    for (const Case &c : cases) {
        make_banked(0x8000);
        image[0] = 0x3E;  // LD A,0x3E at the start: its own opcode as the operand
        image[1] = 0x3E;
        insert();
        for (size_t i = 0; i < c.code.size(); i++) LumoMem.zram[(c.at + i) & 0x1FFF] = c.code[i];
        Cz80_Set_Reg(&CZ80, CZ80_PC, c.at);
        CZ80.af = 0;
        run(c.code.size() == 1 && c.code[0] == 0x00 ? 4 : 7);
        EXPECT_EQ(CZ80.af & 0xFF, c.a) << std::hex << c.at;
        EXPECT_EQ(Cz80_Get_Reg(&CZ80, CZ80_PC), c.pc) << std::hex << c.at;
    }
}

}  // namespace
