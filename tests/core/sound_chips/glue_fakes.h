// Stand-ins for what the sound glue uses of the machine core and the shell.
#ifndef VANTREL_TEST_GLUE_FAKES_H
#define VANTREL_TEST_GLUE_FAKES_H

#include <cstdint>
#include <vector>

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

#endif
