// Mega CD benchmark: the stand-in BIOS on a BIN+CUE disc of the benchmark's own, timed once
// the sub CPU spins in its busy loop with the disc's audio track playing; frames per
// second over the 60 of an NTSC console.
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "cd_hw/megacd_hw.h"
#include "core/machine.h"
#include "host_min.h"
#include "machine_run.h"
#include "mcd_test_disc.h"

#ifndef VANTREL_MCD_BIOS
#define VANTREL_MCD_BIOS "BIOS"
#endif

double bench_mega_cd(void) {
    const std::vector<uint8_t> bin = mcd_disc_bin(2400);  // 32 s of audio
    const std::string cue = mcd_disc_cue("vantrel_bench_disc.bin");
    if (!mcd_disc_write_file("vantrel_bench_disc.bin", bin.data(), bin.size()) ||
        !mcd_disc_write_file("vantrel_bench_disc.cue", cue.data(), cue.size()))
        return 0;
    host_min_bios_folder = VANTREL_MCD_BIOS;
    const bool loaded = machine_run_load("vantrel_bench_disc.cue") && console_model == MODEL_MEGA_CD;
    host_min_bios_folder = nullptr;
    double speed = 0;
    if (loaded) {
        // The BIOS's steps take under 2 s; then the sub CPU counts and track 2 plays.
        speed = machine_run_speed(180, 1500);
        if ((megacd_hw.regs[MCD_REG_CDD_CONTROL] >> 8) & 1)
            std::snprintf(bench_note, sizeof bench_note, "CD audio stopped before the end");
    }
    std::remove("vantrel_bench_disc.bin");
    std::remove("vantrel_bench_disc.cue");
    return speed;
}
