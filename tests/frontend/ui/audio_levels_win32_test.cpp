// The Audio Levels and Latency dialog under Wine over fake sound services: the meters rise
// with the peaks and fall by 4 a tick, PSG Preamp at 0 reaches the PSG, Cancel puts the
// preamp back, OK commits the moved volume, and the controls follow the filter kind.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "frontend/ui/audio_levels_win32.h"

namespace audio_levels_win32_test {

// The dialog works on these variables through the host pointers and core_set, so a test reads its
// effects straight from here. They outlive a test, which is why SetUp gives each of them a value
// again.
CoreConfig core;
int32_t volume, pwm_level, buffered_frames, dac_level;
int peak;
// Host calls in the order they arrive, each as one string, so that a single comparison checks
// arguments and order together.
std::vector<std::string> calls;

int running(void) { return 1; }
int model(void) { return 0x80; }
void set_volume(int percent) { calls.push_back("volume " + std::to_string(percent)); }
void psg(uint32_t, int preamp, uint8_t enables)
{
    calls.push_back("psg " + std::to_string(preamp) + " " + std::to_string(enables));
}
// With peak at 32767 the left channel is at full scale and the right at 8192, a quarter of it. The
// test expects meter positions 100 and 50 for them, so the scale is not linear.
void peaks(int *left, int *right)
{
    *left = peak;
    *right = peak ? 8192 : 0;
}
void save(void) { calls.push_back("save"); }
void core_set(const CoreConfig *changed) { core = *changed; }

INT_PTR run(std::function<void(HWND)> steps)
{
    return dialog_driver::run("Audio Levels and Latency", open_audio_dialog, std::move(steps));
}

int meter(HWND dialog, int id) { return (int)SendDlgItemMessageA(dialog, id, PBM_GETPOS, 0, 0); }

class AudioLevelsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Zeroing first leaves the fields not named below at 0. The Cancel test relies on this for
        // low_pass_filter, its starting filter kind.
        core = {};
        core.fm_preamp = 100;
        core.psg_preamp = 150;
        core.cdda_volume = 100;
        core.pcm_volume = 100;
        core.eq_low_gain = core.eq_mid_gain = core.eq_high_gain = 100;
        core.eq_low_freq = 200;
        core.eq_high_freq = 8000;
        volume = 100;
        pwm_level = 100;
        buffered_frames = 4;
        dac_level = 100;
        peak = 0;
        calls.clear();
        audio_dialog_host = {};
        audio_dialog_host.core = &core;
        audio_dialog_host.core_set = core_set;
        audio_dialog_host.volume = &volume;
        audio_dialog_host.pwm_level = &pwm_level;
        audio_dialog_host.buffered_frames = &buffered_frames;
        audio_dialog_host.dac_level = &dac_level;
        audio_dialog_host.game_running = running;
        audio_dialog_host.console_model = model;
        audio_dialog_host.set_volume = set_volume;
        audio_dialog_host.psg_configure = psg;
        audio_dialog_host.take_peaks = peaks;
        audio_dialog_host.settings_save = save;
    }
    void TearDown() override { audio_dialog_host = {}; }
};

TEST_F(AudioLevelsDialog, MetersPsgPreampAndCancel)
{
    std::vector<int> meters;
    std::vector<int> enabled;
    // Capturing by reference works because run returns only after the dialog has ended, while
    // these locals still exist.
    INT_PTR result = run([&](HWND d) {
        peak = 32767;
        // Sent rather than awaited, so exactly one meter tick has been handled when the call
        // returns.
        SendMessageA(d, WM_TIMER, AUDIO_METER_TIMER, 0);
        meters = {meter(d, AUDIO_METER_LEFT), meter(d, AUDIO_METER_RIGHT)};
        // Silence shows the fall: one tick takes the left meter from 100 to 96, not straight to 0.
        peak = 0;
        SendMessageA(d, WM_TIMER, AUDIO_METER_TIMER, 0);
        meters.push_back(meter(d, AUDIO_METER_LEFT));
        enabled = {IsWindowEnabled(GetDlgItem(d, 1301)), IsWindowEnabled(GetDlgItem(d, 1303)),
                   IsWindowEnabled(GetDlgItem(d, 1028)), IsWindowEnabled(GetDlgItem(d, 1316))};
        // CB_SETCURSEL does not raise CBN_SELCHANGE, so the notice is sent by hand. Control 1303,
        // disabled under filter kind 0, must be enabled under kind 2.
        SendDlgItemMessageA(d, AUDIO_FILTER_COMBO, CB_SETCURSEL, 2, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(AUDIO_FILTER_COMBO, CBN_SELCHANGE),
                     (LPARAM)GetDlgItem(d, AUDIO_FILTER_COMBO));
        enabled.push_back(IsWindowEnabled(GetDlgItem(d, 1303)));
        dialog_driver::slide(d, 1024, 0);
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(meters, (std::vector<int>{100, 50, 96}));
    EXPECT_EQ(enabled, (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(core.psg_preamp, 150);
    EXPECT_EQ(core.low_pass_filter, 0);
    // The first pair comes from moving the trackbar to 0, the second from Cancel, which sends the
    // old preamp 150 out again. No "save" may appear.
    EXPECT_EQ(calls, (std::vector<std::string>{"volume 100", "psg 0 255", "volume 100", "psg 150 255"}));
}

TEST_F(AudioLevelsDialog, OkKeepsTheMovedVolumeAndSaves)
{
    INT_PTR result = run([&](HWND d) {
        dialog_driver::slide(d, 1020, 60);
        dialog_driver::slide(d, 1022, 130);
        SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(volume, 60);
    EXPECT_EQ(core.fm_preamp, 130);
    // back() on an empty vector is undefined, hence an ASSERT that ends the test here.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "save");
}

}  // namespace audio_levels_win32_test
