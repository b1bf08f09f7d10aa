// An assembled 68000 program sets up an FM tone and a PSG tone and the machine runs it for
// 60 frames: both sound at their register pitch, through the plain YM2612 and through the
// FIR from the native rate.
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

struct ToneCase {
    const char* name;
    uint32_t options;
    double hz;
};
VANTREL_PRINT_CASE_BY_NAME(ToneCase)

class SoundProgram : public MachineTest, public ::testing::WithParamInterface<ToneCase> {
protected:
    std::vector<int16_t> out;

    void SetUp() override
    {
        MachineTest::SetUp();
        std::ifstream f(SOUND_M68K, std::ios::binary);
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
    }
    void TearDown() override
    {
        LumoIn.sound_out = nullptr;
        LumoIn.write_sound = nullptr;
        MachineTest::TearDown();
    }
};

TEST_P(SoundProgram, ToneAtItsRegisterPitch)
{
    for (int i = 0; i < 60; i++)
        LumoFrame();
    ASSERT_EQ(taken.size(), 2u * 735 * 60);
    int crossings = 0, first = -1, last = -1;
    for (size_t i = 2 * 100; i < taken.size(); i += 2)  // left, past the filter's settling
        if ((taken[i - 2] < 0) != (taken[i] < 0)) {
            crossings++;
            if (first < 0)
                first = (int)i / 2;
            last = (int)i / 2;
        }
    ASSERT_GT(crossings, 10);
    const double hz = (crossings - 1) / 2.0 * 44100.0 / (last - first);
    EXPECT_NEAR(hz, GetParam().hz, GetParam().hz * 0.005);
}

const ToneCase tone_cases[] = {
    {"fm at 44100", OPT_FM, 0x269 * 8 * 53267.0 / (1 << 20)},
    {"fm through the fir", OPT_FM | OPT_FM_FIR, 0x269 * 8 * 53267.0 / (1 << 20)},
    {"psg", OPT_PSG, 3579545.0 / (32 * 254)},
};
INSTANTIATE_TEST_SUITE_P(Sources, SoundProgram, ::testing::ValuesIn(tone_cases), case_name<ToneCase>);

}  // namespace
