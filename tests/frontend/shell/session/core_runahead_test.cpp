// Run-ahead with the real machine: a demo ROM runs once plainly and once with one or
// two hidden frames; each shown picture must be the plain run's picture that many
// frames later, and the machine must go on from the real frame.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base/app_settings.h"
#include "shell/frame_runner.h"
#include "shell/game_session.h"
#include "ops/shell_ops.h"
#include "ops/video_ops.h"
#include "core/core.h"
#include "shell_road.h"

namespace {

uint16_t pixels[720 * 576];
std::vector<uint32_t> *shown;

void present(void) { shown->push_back((uint32_t)crc32(0, (const Bytef *)pixels, sizeof pixels)); }

class CoreRunAhead : public ::testing::Test {
protected:
    std::string rom = std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin";
    void SetUp() override
    {
        shell_road_prepare();
        frame_bitmap.data = pixels;
        frame_bitmap.width = 720;
        frame_bitmap.height = 576;
        frame_bitmap.pitch = 1440;
        video_ops.present = present;
    }
    void TearDown() override
    {
        if (game_running) game_close();
        shell_ops_reset_all();
        frame_bitmap.data = nullptr;
    }
    std::vector<uint32_t> run(int run_ahead, int frames)
    {
        std::vector<uint32_t> out;
        shown = &out;
        std::fill(pixels, pixels + 720 * 576, 0);
        frame_bitmap.viewport = FrameViewport{0, 0, 0, 0, 0, 0, 3};
        EXPECT_EQ(game_open(rom.c_str()), 1);
        frame_runner_settings.run_ahead = run_ahead;
        for (int i = 0; i < frames; i++) runloop_run_frame(1, 1);
        // Still on: no state save failed on the way.
        EXPECT_EQ(frame_runner_settings.run_ahead, run_ahead);
        frame_runner_settings.run_ahead = 0;
        game_close();
        return out;
    }
};

TEST_F(CoreRunAhead, ShownPicturesAreThePlainRunShiftedByTheHiddenFrames)
{
    const int frames = 150;
    std::vector<uint32_t> plain = run(0, frames);
    ASSERT_EQ(plain.size(), (size_t)frames);
    std::vector<uint32_t> again = run(0, frames);
    ASSERT_EQ(again, plain) << "the machine must run the same way twice";
    int changes = 0;
    for (int i = 1; i < frames; i++) changes += plain[i] != plain[i - 1];
    ASSERT_GT(changes, 3) << "the demo must animate for the comparison to mean anything";
    for (int n = 1; n <= 2; n++) {
        std::vector<uint32_t> ahead = run(n, frames - n);
        ASSERT_EQ(ahead.size(), (size_t)(frames - n));
        int mismatches = 0;
        for (int k = 0; k < frames - n; k++) mismatches += ahead[k] != plain[k + n];
        EXPECT_EQ(mismatches, 0) << "run-ahead " << n;
    }
}

}  // namespace
