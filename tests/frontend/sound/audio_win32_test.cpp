#include "audio_effects.h"
#include "audio_output.h"
#include "audio_win32.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Every backend setting opens something or fails cleanly, even with no sound
// device at all, and a failed open leaves the output closed.
TEST(AudioWin32, EveryBackendOpensOrFallsBackWithoutACrash)
{
    audio_win32_install();
    std::vector<int16_t> block(2 * 800, 1000);
    for (int backend : {0, 1, 2, 3, 9}) {
        audio_output_settings = AudioOutputSettings{backend, "", 3};
        int ok = audio_open(48000);
        std::printf("backend %d: open %d, rate %d\n", backend, ok, audio_sample_rate());
        if (ok) {
            EXPECT_EQ(audio_device_lost(), 0) << backend;
            EXPECT_GT(audio_sample_rate(), 0) << backend;
            for (int i = 0; i < 20; i++) audio_write(block.data(), 800);
            int q = audio_queued_buffers();
            EXPECT_GE(q, 0);
            EXPECT_LE(q, 64);
            audio_flush();
        } else {
            EXPECT_EQ(audio_device_lost(), 1) << backend;
            EXPECT_EQ(audio_sample_rate(), 0) << backend;
            EXPECT_EQ(audio_queued_buffers(), 0) << backend;
        }
        audio_close();
        EXPECT_EQ(audio_sample_rate(), 0);
        // A named device that does not exist falls back to the default.
        std::snprintf(audio_output_settings.device, AUDIO_DEVICE_NAME_SIZE, "No Such Device");
        EXPECT_EQ(audio_open(44100), ok) << backend;
        audio_close();
    }
    char names[8][AUDIO_DEVICE_NAME_SIZE];
    int n = audio_list_devices(names, 8);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 8);
    for (int i = 0; i < n; i++) EXPECT_LT(std::strlen(names[i]), (size_t)AUDIO_DEVICE_NAME_SIZE);
    audio_set_devices(nullptr, nullptr);
}

}  // namespace
