// The real machine on the shell's road, through the commands and hooks a user reaches:
// a Master System device in a port gives way to a Control Pad for a Mega Drive game only,
// a Pico game's speech reaches the sound output, and Reset keeps the work RAM that
// power cycling clears (assembled programs of tests/programs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "commands/commands.h"
#include "shell/frame_runner.h"
#include "shell/game_session.h"
#include "core/core.h"
#include "ops/audio_output_ops.h"
#include "ops/shell_ops.h"
#include "shell_road.h"
#include "shell/state_slots.h"

namespace {

uint16_t shown_pixels[720 * 576];
std::vector<int16_t> *sound_heard;

int no_blocks_queued(void) { return 0; }
void keep_sound_written(const int16_t *sound, int frames)
{
    sound_heard->insert(sound_heard->end(), sound, sound + 2 * frames);
}

class MachineCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_road_prepare();
        frame_bitmap.data = shown_pixels;
        frame_bitmap.width = 720;
        frame_bitmap.height = 576;
        frame_bitmap.pitch = 1440;
        frame_bitmap.viewport = FrameViewport{0, 0, 0, 0, 0, 0, 3};
        kept_ports[0] = configured_port_kinds[0];
        kept_ports[1] = configured_port_kinds[1];
    }
    void TearDown() override
    {
        if (game_running) game_close();
        app_settings.enabled = 0;
        port_device_set(0, kept_ports[0]);
        port_device_set(1, kept_ports[1]);
        shell_ops_reset_all();
        frame_bitmap.data = nullptr;
    }
    static std::string program(const char *name) { return std::string(VANTREL_PROGRAMS) + "/" + name; }
    static void frames(int n)
    {
        for (int i = 0; i < n; i++) runloop_run_frame(1, 1);
    }
    // The count the program keeps at $FF0004 (work RAM holds host-order words).
    static uint16_t reset_count(void)
    {
        uint16_t w;
        std::memcpy(&w, work_ram + 4, 2);
        return w;
    }
    uint8_t kept_ports[2];
};

TEST_F(MachineCommands, MasterSystemDevicesGiveWayForAMegaDriveGameOnly)
{
    const struct {
        const char *game;
        int port_a;
    } cases[] = {
        {"md_backdrop.bin", 1},  // a Control Pad for this game
        {"sms_tone.sms", 7},     // the Light Phaser stays for a Master System game
        {"pico_speech.bin", 1},
    };
    for (const auto &c : cases) {
        port_device_set(0, 7);  // Light Phaser
        port_device_set(1, 9);  // Sports Pad
        ASSERT_EQ(game_open(program(c.game).c_str()), 1) << c.game;
        EXPECT_EQ(input_state.system[0], c.port_a) << c.game;
        EXPECT_EQ(input_state.system[1], c.port_a == 1 ? 1 : 9) << c.game;
        EXPECT_EQ(configured_port_kinds[0], 7) << "the choice is kept for the next game";
        game_close();
    }
}

TEST_F(MachineCommands, PicoSpeechReachesTheSoundOutput)
{
    std::vector<int16_t> sound;
    sound_heard = &sound;
    audio_output_ops.queued_blocks = no_blocks_queued;
    audio_output_ops.write = keep_sound_written;
    ASSERT_EQ(game_open(program("pico_speech.bin").c_str()), 1);
    ASSERT_EQ(console_model, MODEL_PICO);
    app_settings.enabled = 1;
    app_settings.mute_unfocused = 0;
    frames(30);
    ASSERT_GT(sound.size(), 2u * 700 * 29);
    int peak = 0;
    for (int16_t s : sound) peak = std::max(peak, std::abs((int)s));
    // The program's triangle runs into the chip's output limit.
    EXPECT_GT(peak, 8000);
}

TEST_F(MachineCommands, ResetKeepsTheWorkRamThatPowerCyclingClears)
{
    ASSERT_EQ(game_open(program("md_reset_count.bin").c_str()), 1);
    frames(3);
    std::vector<uint16_t> backdrop;
    backdrop.push_back(shown_pixels[112 * 720 + 160]);
    EXPECT_EQ(reset_count(), 0);
    for (int n = 1; n <= 3; n++) {
        game_reset(0);
        frames(3);
        EXPECT_EQ(reset_count(), n) << "after Reset " << n;
        backdrop.push_back(shown_pixels[112 * 720 + 160]);
    }
    // The count shows in the backdrop's red, from black up; no green or blue.
    EXPECT_EQ(backdrop[0], 0);
    for (int n = 1; n <= 3; n++) {
        EXPECT_GT(backdrop[(size_t)n] >> 11, backdrop[(size_t)n - 1] >> 11) << n;
        EXPECT_EQ(backdrop[(size_t)n] & 0x7FF, 0) << n;
    }
    game_reset(1);
    frames(3);
    EXPECT_EQ(reset_count(), 0) << "Hard Reset starts from cleared RAM";
    EXPECT_EQ(shown_pixels[112 * 720 + 160], 0);
}

}  // namespace
