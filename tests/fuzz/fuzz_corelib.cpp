/*
 * Gives the fuzz targets a machine that is set up once per process and then shared by every input,
 * along with input files and slower SH-2 clocks.
 */
#include "fuzz_corelib.h"

#include "fuzz_corpus.h"


#include <cstdio>
#include <cstring>
#include <vector>

#include "lumo.h"
#include "sh2.h"
#include "sound.h"

std::string fuzz_corelib_file(const std::string &name, const uint8_t *data, size_t size)
{
    return fuzz_scratch_file(name.c_str(), data, size);
}

void fuzz_corelib_start(int sound_rate)
{
    static bool started;
    // Static because LumoIn.sound_out keeps pointing into it after this returns.
    static std::vector<int16_t> out(2 * LSND_OUT_SAMPLES);
    if (started) return;
    started = true;
    std::memset(&LumoIn, 0, sizeof LumoIn);
    LumoIn.option_word = OPT_DEFAULT;
    LumoIn.region_order = 0x184;
    LumoIn.sound_rate = sound_rate;
    LumoIn.sound_out = out.data();
    LumoInit();
}

void fuzz_corelib_slow_sh2s(void)
{
    for (Sh2Context &sh2 : sh2s) {
        // The ratios are inverses, so one is divided and the other multiplied: 307 and 3408.
        sh2.m68k_to_sh2_ratio = 2457 / 8;  // SH-2 cycles per 68000 cycle, x 1024
        sh2.sh2_to_m68k_ratio = 426 * 8;
    }
}
