// Assembled programs drive both sound chips and the machine runs them for 60 frames: a
// 68000 program and a Z80 payload. Each tone sounds at its register pitch, through the
// plain YM2612 and through the FIR from the native rate; the Z80's DAC samples land at
// their write times; and the sound bytes are pinned as checksums, the same in every build.
#include <fstream>
#include <iterator>

#include "machine_fixture.h"
#include "sound.h"
#include "test_cases.h"

namespace {

std::vector<int16_t> taken;
int take(int bytes)
{
    taken.insert(taken.end(), LumoIn.sound_out, LumoIn.sound_out + bytes / 2);
    return 0;
}

// FNV-1a over the samples' little-endian bytes.
uint64_t checksum(const std::vector<int16_t> &samples)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (int16_t s : samples)
        for (int b = 0; b < 2; b++) {
            h ^= (uint8_t)((uint16_t)s >> (8 * b));
            h *= 0x100000001B3ull;
        }
    return h;
}

// One side's rising zero crossings (0 left, 1 right), past the filter's settling.
std::vector<int> rising_edges(int side)
{
    std::vector<int> at;
    for (size_t i = 2 * 100 + side; i < taken.size(); i += 2)
        if (taken[i - 2] < 0 && taken[i] >= 0) at.push_back((int)i / 2);
    return at;
}

struct ToneCase {
    const char *name;
    const char *program;
    uint32_t options;
    int side;
    double hz;
    uint64_t sum;
};
VANTREL_PRINT_CASE_BY_NAME(ToneCase)

class SoundProgram : public MachineTest, public ::testing::WithParamInterface<ToneCase> {
protected:
    std::vector<int16_t> out;

    void SetUp() override
    {
        MachineTest::SetUp();
        std::ifstream f(GetParam().program, std::ios::binary);
        std::vector<uint8_t> program((std::istreambuf_iterator<char>(f)), {});
        ASSERT_GT(program.size(), 0x200u);
        LumoIn.option_word = (OPT_DEFAULT & ~(OPT_FM | OPT_PSG | OPT_FM_FIR)) | GetParam().options;
        LumoIn.sound_rate = 44100;
        out.assign(2 * LSND_OUT_SAMPLES, 0);
        LumoIn.sound_out = out.data();
        LumoIn.write_sound = take;
        make_image(0x10000);
        std::memcpy(image.data(), program.data(), program.size());
        ::testing::internal::CaptureStdout();
        insert();
        LumoLoopPrepare();
        ::testing::internal::GetCapturedStdout();
        taken.clear();
        for (int i = 0; i < 60; i++) LumoFrame();
    }
    void TearDown() override
    {
        LumoIn.sound_out = nullptr;
        LumoIn.write_sound = nullptr;
        MachineTest::TearDown();
    }
};

TEST_P(SoundProgram, ToneAtItsRegisterPitchWithPinnedBytes)
{
    ASSERT_EQ(taken.size(), 2u * 735 * 60);
    const std::vector<int> at = rising_edges(GetParam().side);
    ASSERT_GT(at.size(), 10u);
    const double hz = (at.size() - 1) * 44100.0 / (at.back() - at.front());
    EXPECT_NEAR(hz, GetParam().hz, GetParam().hz * 0.005);
    EXPECT_EQ(checksum(taken), GetParam().sum) << std::hex << checksum(taken);
}

const double fm_hz = 0x269 * 8 * 53267.0 / (1 << 20);
const double psg_hz = 3579545.0 / (32 * 254);
const double dac_hz = 3579545.0 / 2642;

const ToneCase tone_cases[] = {
    {"m68k fm at 44100", SOUND_M68K, OPT_FM, 0, fm_hz, 0x2fc67cf495f05ad9ull},
    {"m68k fm through the fir", SOUND_M68K, OPT_FM | OPT_FM_FIR, 0, fm_hz, 0x1620aeade9c2d2b1ull},
    {"m68k psg", SOUND_M68K, OPT_PSG, 0, psg_hz, 0x301885da44f904edull},
    {"z80 dac", SOUND_Z80_M68K, OPT_FM, 0, dac_hz, 0xc8039a597db49e87ull},
    {"z80 fm at 44100", SOUND_Z80_M68K, OPT_FM, 1, fm_hz, 0xc8039a597db49e87ull},
    {"z80 fm through the fir", SOUND_Z80_M68K, OPT_FM | OPT_FM_FIR, 1, fm_hz, 0xe8329b83a3cf0e6full},
    {"z80 psg", SOUND_Z80_M68K, OPT_PSG, 1, psg_hz, 0xc4986647d9577d3dull},
};
INSTANTIATE_TEST_SUITE_P(Sources, SoundProgram, ::testing::ValuesIn(tone_cases), case_name<ToneCase>);

// The DAC takes each write when the Z80 makes it: every period of the square wave spans
// the Z80's 2,642 cycles, so samples bunched at frame or line boundaries show as uneven
// periods. The DAC goes straight to the 16-bit output, so the FIR does not change it.
class DacTiming : public SoundProgram {};

TEST_P(DacTiming, EveryPeriodSpansTheWritesCycles)
{
    const std::vector<int> at = rising_edges(GetParam().side);
    ASSERT_GT(at.size(), 100u);
    const double period = 44100.0 * 2642 / 3579545.0;
    int worst = 0;
    for (size_t i = 1; i < at.size(); i++) {
        const double miss = std::abs(at[i] - at[i - 1] - period);
        if (miss > 1.5) worst++;
    }
    EXPECT_EQ(worst, 0);
}

const ToneCase dac_cases[] = {{"dac", SOUND_Z80_M68K, OPT_FM, 0, dac_hz, 0}};
INSTANTIATE_TEST_SUITE_P(Z80, DacTiming, ::testing::ValuesIn(dac_cases), case_name<ToneCase>);

}  // namespace
