// The Sega Pico check: a thread reads the headers of the files a build could not settle
// and posts the answers to the main window (WM_APP+43), whose handler applies them. A
// header that says "SEGA 32X" names the 32X, as the game opening does.
#pragma once
#include <cstdint>

struct PicoCheckRecord {
    int32_t index;  // into the entries of the game list
    char path[512];
    uint8_t answer;  // PicoCheckAnswer
};
enum PicoCheckAnswer : uint8_t { PICO_CHECK_MEGA_DRIVE = 0, PICO_CHECK_PICO = 1, PICO_CHECK_32X = 2 };
struct PicoCheckJob {
    uint32_t generation;
    int32_t count;  // records that follow the block
};
inline PicoCheckRecord *pico_check_records(PicoCheckJob *job) { return (PicoCheckRecord *)(job + 1); }

// A job of the unsettled entries stamped with the list generation; null when none is
// unsettled or the block cannot be had.
PicoCheckJob *pico_check_job_make(void);
// Starts the thread on a job of the unsettled entries; a job that cannot start is freed.
void pico_check_start(void);
int pico_check_thread(void *job);
// Applies (or, when stale, drops) the answers; frees the job in every case.
void browser_on_pico_check_result(void *job);
