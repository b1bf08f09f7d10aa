#include "mcd_fixture.h"

#include <cstdio>
#include <cstring>

std::vector<uint16_t> McdTest::default_bios()
{
    std::vector<uint16_t> w(0x200, 0);
    w[0] = 0x00FF, w[1] = 0xFE00;  // SSP
    w[2] = 0x0000, w[3] = 0x0200;  // PC
    w[0x100] = 0x60FE;             // bra *
    return w;
}

std::vector<uint16_t> McdTest::load_words(const char* path)
{
    std::vector<uint16_t> w;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return w;
    int hi;
    while ((hi = std::fgetc(f)) != EOF) {
        int lo = std::fgetc(f);
        w.push_back((uint16_t)(hi << 8 | (lo == EOF ? 0 : lo)));
    }
    std::fclose(f);
    return w;
}

void McdTest::start(const std::vector<uint16_t>& bios)
{
    std::memset(&LumoIn, 0, sizeof LumoIn);
    LumoIn.option_word = OPT_DEFAULT & ~OPT_32X;
    LumoIn.region_order = 0x184;
    LumoIn.hardware = HW_MCD;
    LumoInit();
    ASSERT_EQ(LumoCreateMCD(bios.data(), (uint32_t)(bios.size() * 2)), 0);
    LumoMemSetupCD();
    LumoLoopPrepare();
    LumoPower();
    lmcd_prepare_frame();
    LogCapture::lines.clear();
}

void McdTest::TearDown()
{
    LumoExit();
    LumoIn.hardware = 0;
}

void McdTest::put_prg(uint32_t a, const std::vector<uint16_t>& words)
{
    for (size_t i = 0; i < words.size(); i++)
        Lumo_mcd->prg_ram[a / 2 + i] = words[i];
}

void McdTest::release_sub(void)
{
    LumoWrite8_mcd_io(0xA12001, 1);
}
