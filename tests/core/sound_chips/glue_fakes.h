// Stand-ins for what the sound glue uses of the machine core and the shell, and the
// checks the tests of each FM core behind the glue share.
#ifndef VANTREL_TEST_GLUE_FAKES_H
#define VANTREL_TEST_GLUE_FAKES_H

#include <cstdint>
#include <vector>

const uint32_t kFrame = 896040;  // one NTSC frame in master clocks

struct FakeStep {
    uint32_t time;
    int32_t left, right;
    bool band_limited;
};

struct GlueFakes {
    std::vector<FakeStep> steps;  // every step that reached the main buffer
    int log_lines = 0;
};

extern GlueFakes glue_fakes;

// Machine with a fresh main buffer (48 kHz from the NTSC master clock).
void fake_machine(uint8_t model);
void fake_machine_free(void);

// Steps of the recorded run whose left level is not zero.
int fm_changes(void);

// Runs a frame with the given writes, loads the sound block, runs the same frame again:
// both runs give as many steps at the same times, and only the first FM step may differ
// (from the level the buffer held before the load, which no block holds).
void expect_same_steps_after_load(const uint8_t *block, int size, void (*writes)(void));

#endif
