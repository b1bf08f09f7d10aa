// The PWM sound: the FIFOs and their levels, the sample values, the interrupt period,
// the output modes and the silent frame, the declick filters and the sound-log calls.
#include "lumo32x_fixture.h"

#include <cstring>
#include <vector>

#include "lumo_host.h"
#include "pwm.h"
#include "test_cases.h"

namespace lumo32x_pwm_test {

struct LoggedWrite {
    int chip, reg, value, when;
    bool operator==(const LoggedWrite &o) const
    {
        return chip == o.chip && reg == o.reg && value == o.value && when == o.when;
    }
};
std::vector<LoggedWrite> pwm_log;
void pwm_log_write(int chip, int reg, int value, int when) { pwm_log.push_back({chip, reg, value, when}); }

enum : uint32_t { REG_CTL = 0x30, REG_CYCLE = 0x32, REG_LEFT = 0x34, REG_RIGHT = 0x36, REG_MONO = 0x38 };

class Pwm : public Lumo32xTest {
protected:
    void SetUp() override
    {
        Lumo32xTest::SetUp();
        start_held();
        std::memset(&pwm, 0, sizeof pwm);
        std::memset(Lumo32xMem->pwm_fifo, 0, sizeof Lumo32xMem->pwm_fifo);
        std::memset(Lumo32xMem->pwm_tail, 0, sizeof Lumo32xMem->pwm_tail);
        Lumo32x.pwm_cycle_pos = 0;
        Lumo32x.pwm_fifo_level[0] = Lumo32x.pwm_fifo_level[1] = 0;
        Lumo.m68k_frame_start = 0;
        LumoIn.sound_rate = 44100;
        q32x_pwm_declick_reset();
        pwm_log.clear();
    }
    void TearDown() override
    {
        vtrl_snd_log = nullptr;
        Lumo32xTest::TearDown();
    }
    // Control (modes, TM) and cycle at time 0, the clock starting there.
    static void setup(uint32_t ctl, uint32_t cycle)
    {
        q32x_pwm_write16(REG_CTL, ctl, nullptr, 0);
        q32x_pwm_write16(REG_CYCLE, cycle, nullptr, 0);
        Lumo32x.pwm_cycle_pos = 0;
    }
    static void w(uint32_t reg, uint32_t v, uint32_t t = 0) { q32x_pwm_write16(reg, v, nullptr, t); }
    static uint32_t r(uint32_t reg, uint32_t t) { return q32x_pwm_read16(reg, nullptr, t); }
    // The 68000 time at which n periods are due.
    static uint32_t after_periods(int n) { return ((uint32_t)(n * pwm.cycles) + 2) / 3; }
    static int16_t ring_left(int i) { return Lumo32xMem->pwm_fifo[i * 2]; }
};

TEST_F(Pwm, WrittenValuesPlayAcrossTheWholeRange)
{
    setup(0x0005, 1023);
    EXPECT_EQ(pwm.cycles, 1022);
    EXPECT_EQ(pwm.mult, 16400);
    w(REG_LEFT, 1);     // stores 0
    w(REG_LEFT, 1023);  // stores 1022
    r(REG_CTL, after_periods(2));
    EXPECT_EQ(pwm.ring_pos, 2);
    EXPECT_EQ(ring_left(0), -32768);
    EXPECT_EQ(ring_left(1), 32703);
    // An empty FIFO repeats the last value.
    r(REG_CTL, after_periods(3));
    EXPECT_EQ(ring_left(2), 32703);
}

TEST_F(Pwm, FourthWriteDropsTheOldestAndTheLevelsRead)
{
    setup(0x0005, 1023);
    EXPECT_EQ(r(REG_LEFT, 0), 0x4000u);
    for (uint32_t v = 1; v <= 4; v++) w(REG_LEFT, v);
    EXPECT_EQ(Lumo32x.pwm_fifo_level[0], 3);
    EXPECT_EQ(r(REG_LEFT, 0), 0x8000u);
    EXPECT_EQ(r(REG_RIGHT, 0), 0x4000u);
    w(REG_RIGHT, 9);
    EXPECT_EQ(r(REG_RIGHT, 0), 0u);  // one entry: neither full nor empty
    EXPECT_EQ(r(REG_MONO, 0), 0u);   // the mono register reads the right level
    r(REG_CTL, after_periods(3));
    // Stored 1, 2, 3 (0 was dropped): v x 16400 >> 8, less 0x8000.
    EXPECT_EQ(ring_left(0), 64 - 32768);
    EXPECT_EQ(ring_left(1), 128 - 32768);
    EXPECT_EQ(ring_left(2), 192 - 32768);
    EXPECT_EQ(r(REG_LEFT, after_periods(3)), 0x4000u);
    EXPECT_EQ(r(0x3A, 0), 0u);
}

TEST_F(Pwm, TmZeroInterruptsEverySixteenPeriods)
{
    setup(0x0005, 101);  // TM 0
    EXPECT_EQ(pwm.irq_reload, 16);
    Lumo32x.irq_mask[1] = P32X_INT_PWM;
    r(REG_CTL, after_periods(15));
    EXPECT_EQ(Lumo32x.irq_pending[1] & P32X_PEND_PWM, 0);
    r(REG_CTL, after_periods(16));
    EXPECT_EQ(Lumo32x.irq_pending[1] & P32X_PEND_PWM, P32X_PEND_PWM);
    EXPECT_EQ(Lumo32x.irq_pending[0], 0);  // the master does not take it
    EXPECT_EQ(Lumo32x.pwm_irq_count, 16);
}

TEST_F(Pwm, EventComesWhenTheCountRunsOut)
{
    setup(0x0305, 301);  // TM 3, 300 clocks a period
    Lumo32x.irq_mask[0] = P32X_INT_PWM;
    q32x_pwm_schedule(10);
    EXPECT_EQ(q32x_event_times[P32X_EVENT_PWM], (10u + (3 * 300 - 30) / 3 + 1) | 1);
}

// Output modes: the mix, and the interrupt that comes whatever the mode.
struct ModeCase {
    const char *name;
    uint32_t modes;
    int32_t want_left, want_right;  // the first output pair
};
VANTREL_PRINT_CASE_BY_NAME(ModeCase)

// The ring holds left 600 x 16400 >> 8 - 32768 = 5669 and right 400 x 16400 >> 8 - 32768
// = -7143: steps too small for the declick filter.
const ModeCase mode_cases[] = {
    {"off", 0, 0, 0},          {"left_right_6", 6, 0, 0},    {"right_left_9", 9, 0, 0},
    {"all_15", 15, 0, 0},      {"straight", 5, 5669, -7143}, {"swapped", 10, -7143, 5669},
    {"left_only", 1, 5669, 0}, {"right_only", 4, 0, -7143},
};

class PwmModes : public Pwm, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PwmModes, MixAndInterrupt)
{
    const ModeCase &c = GetParam();
    setup(0x0100 | c.modes, 1023);  // TM 1
    pwm.mult = 16400;               // the samples' values do not depend on the mode
    Lumo32x.irq_mask[0] = P32X_INT_PWM;
    w(REG_LEFT, 601);
    w(REG_RIGHT, 401);
    set_now(after_periods(1));
    EXPECT_EQ(Lumo32x.irq_pending[0], 0);
    int32_t mix[8] = {};
    q32x_pwm_update(mix, 4, 1);
    EXPECT_EQ(Lumo32x.irq_pending[0] & P32X_PEND_PWM, P32X_PEND_PWM);
    EXPECT_EQ(mix[0], c.want_left);
    EXPECT_EQ(mix[1], c.want_right);
}

INSTANTIATE_TEST_SUITE_P(Pwm, PwmModes, ::testing::ValuesIn(mode_cases), case_name<ModeCase>);

TEST_F(Pwm, SilentFrameAndFrameWithoutSamplesAddNothing)
{
    setup(0x0005, 1023);
    w(REG_LEFT, 100);
    set_now(after_periods(2));
    int32_t mix[4] = {7, 7, 7, 7};
    q32x_pwm_update(mix, 0, 1);  // no output samples: nothing mixed, nothing divided
    EXPECT_EQ(mix[0], 7);
    EXPECT_EQ(pwm.ring_pos, 2);
    pwm.silent = 1;
    q32x_pwm_update(mix, 2, 1);
    EXPECT_EQ(mix[0], 7);
    EXPECT_EQ(mix[3], 7);
    // A non-zero sample ends the silence.
    w(REG_LEFT, 200);
    set_now(after_periods(3));
    q32x_pwm_update(mix, 2, 1);
    EXPECT_EQ(pwm.silent, 0);
    EXPECT_EQ(pwm.ring_pos, 0);  // mixed
}

// The mix filter: jumps are absorbed during the first rate x 10 samples only, and an
// absorbed offset decays by 2^-16 a sample. Rate 1: ten samples.
TEST_F(Pwm, MixDeclickAbsorbsJumpsOnlyAtFirst)
{
    LumoIn.sound_rate = 1;
    q32x_pwm_declick_reset();
    int32_t first[10] = {0, 30000, 30000};
    for (int i = 3; i < 10; i++) first[i] = 30000;
    q32x_pwm_declick_mix(first, 10, 0);
    // 30000 << 8 = 7680000, less 117 for the first decay: 30000 - 29999.
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 1);
    EXPECT_EQ(first[2], 1);
    // The ten samples are over: a new jump passes, the old offset keeps decaying.
    int32_t later[2] = {30000, 60000};
    q32x_pwm_declick_mix(later, 2, 0);
    EXPECT_EQ(later[0], 5);
    EXPECT_EQ(later[1], 30006);
}

TEST_F(Pwm, PwmDeclickAbsorbsAStepAfterQuiet)
{
    setup(0x0005, 1023);
    w(REG_LEFT, 1023);  // +32703 after silence at the previous value 0
    w(REG_RIGHT, 1023);
    set_now(after_periods(1));
    int32_t mix[2] = {};
    q32x_pwm_update(mix, 1, 1);
    // Quiet for 48 samples at power-on: the step is absorbed but for the first decay.
    EXPECT_EQ(mix[0], 1);
    EXPECT_EQ(mix[0], mix[1]);
}

TEST_F(Pwm, SoundLogGetsChipThreeWithFramePositions)
{
    vtrl_snd_log = pwm_log_write;
    const uint32_t half = 127856 / 2;
    w(REG_CTL, 0x1005, 0);       // logged as 0x005
    w(REG_CYCLE, 0x1401, half);  // 1024 clocks a period
    Lumo32x.pwm_cycle_pos = half * 3;
    w(REG_LEFT, 0x456, half);
    w(REG_RIGHT, 0x789, half);
    r(REG_CTL, half + after_periods(1));
    const int when_sample = 32942;  // ((3 x half + 1024) / 3 << 16) / 127856
    const std::vector<LoggedWrite> want = {
        {3, 0, 0x005, 0}, {3, 1, 0x401, 0x8000}, {3, 2, 0x456, when_sample}, {3, 3, 0x789, when_sample}};
    EXPECT_EQ(pwm_log, want);
}

}  // namespace lumo32x_pwm_test
