// Mega CD benchmark: the stand-in BIOS on a BIN+CUE disc of the benchmark's own, timed once
// the disc's audio track plays, the PCM chip loops its wave and the sub CPU keeps the
// graphics ASIC drawing; frames per second over the 60 of an NTSC console.
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "cd_hw/megacd_hw.h"
#include "cd_hw/megacd_pcm.h"
#include "core/machine.h"
#include "host_min.h"
#include "machine_run.h"
#include "mcd_test_disc.h"

#ifndef VANTREL_MCD_BIOS
#define VANTREL_MCD_BIOS "BIOS"
#endif

namespace {

// The sub program's count of graphics operations (PRG-RAM $7FF04).
uint32_t asic_operations(void)
{
    const uint16_t *w = reinterpret_cast<const uint16_t *>(megacd_hw.prg_ram);
    return (uint32_t)w[0x7FF04 >> 1] << 16 | w[0x7FF06 >> 1];
}

}  // namespace

double bench_mega_cd(void)
{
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
        // The BIOS's steps take under 2 s; then track 2 plays and the sub CPU runs the PCM
        // chip and the ASIC.
        speed = machine_run_speed(180, 1500);
        if ((megacd_hw.regs[MCD_REG_CDD_CONTROL] >> 8) & 1)
            std::snprintf(bench_note, sizeof bench_note, "CD audio stopped before the end");
        else if (!(megacd_pcm.status & 1) || asic_operations() < 1500 * 3)
            std::snprintf(bench_note, sizeof bench_note, "the PCM chip or the graphics ASIC stopped");
    }
    std::remove("vantrel_bench_disc.bin");
    std::remove("vantrel_bench_disc.cue");
    return speed;
}
