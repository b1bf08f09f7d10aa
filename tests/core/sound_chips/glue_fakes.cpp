// Stand-ins for the machine core's globals, the shell's run-ahead wrappers and its log,
// and the replay check of the FM core tests.
#include "glue_fakes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bandbuf.h"
#include "core/audio_mix.h"
#include "core/config.h"
#include "core/machine.h"
#include "sn76489.h"
#include "soundchips.h"

// Lets the sound glue run without the rest of the emulator: the step wrappers record each level
// step in glue_fakes, then pass it to the real band-limited buffer, so samples still come out. A
// test sets up a machine, changes its settings, initialises the chips and then reads back the
// recorded steps. All state is global, so one machine exists at a time.
GlueFakes glue_fakes;
CoreConfig core_config;
CoreAudioState core_audio_state;
uint8_t console_model;

int runahead_add_delta(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right)
{
    glue_fakes.steps.push_back({time, left, right, true});
    return bandbuf_add_delta(buffer, time, left, right);
}

int runahead_add_delta_linear(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right)
{
    glue_fakes.steps.push_back({time, left, right, false});
    return bandbuf_add_delta_linear(buffer, time, left, right);
}

void runahead_psg_end_frame(uint32_t time) { sn76489_end_frame(time); }

int log_printf(const char *, ...)
{
    glue_fakes.log_lines++;
    return 1;
}

void fake_machine(uint8_t model)
{
    // Must come before the buffer pointer is overwritten below; it lets one test set up several
    // machines in turn without leaking.
    fake_machine_free();
    console_model = model;
    memset(&core_config, 0, sizeof core_config);
    core_config.hq_fm = 1;
    core_config.hq_psg = 1;
    core_config.fm_preamp = 100;
    core_config.psg_preamp = 100;
    core_audio_state.buffers[0] = bandbuf_create(4800);
    bandbuf_set_rates(core_audio_state.buffers[0], 53693175.0, 48000.0);
    bandbuf_clear(core_audio_state.buffers[0]);
    glue_fakes = GlueFakes();
}

void fake_machine_free(void)
{
    bandbuf_destroy(core_audio_state.buffers[0]);
    // A test may free the machine itself before TearDown does so again; the null keeps the second
    // call from destroying the same buffer twice.
    core_audio_state.buffers[0] = nullptr;
}

int fm_changes(void)
{
    int n = 0;
    for (const FakeStep &s : glue_fakes.steps) n += s.left != 0;
    return n;
}

void expect_same_steps_after_load(const uint8_t *block, int size, void (*writes)(void))
{
    auto frame = [writes] {
        // Drops the steps of earlier frames and of the load, so each list holds one frame.
        glue_fakes.steps.clear();
        writes();
        soundchips_run_frame(kFrame);
        return glue_fakes.steps;
    };
    std::vector<FakeStep> first = frame();
    ASSERT_EQ(soundchips_load_state(block, (uint32_t)size), size);
    std::vector<FakeStep> second = frame();
    ASSERT_EQ(first.size(), second.size());
    int differing = 0;
    for (size_t i = 0; i < first.size(); i++) {
        ASSERT_EQ(first[i].time, second[i].time) << i;
        differing += first[i].left != second[i].left;
    }
    EXPECT_LE(differing, 1);
}
