#include "fuzz_corelib.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "lumo.h"
#include "sound.h"

std::string fuzz_corelib_file(const std::string& name, const uint8_t* data, size_t size)
{
    std::string path = "/tmp/vantrel_fuzz_" + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return "";
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok ? path : "";
}

void fuzz_corelib_start(void)
{
    static bool started;
    static std::vector<int16_t> out(2 * LSND_OUT_SAMPLES);
    if (started)
        return;
    started = true;
    std::memset(&LumoIn, 0, sizeof LumoIn);
    LumoIn.option_word = OPT_DEFAULT;
    LumoIn.region_order = 0x184;
    LumoIn.sound_rate = 44100;
    LumoIn.sound_out = out.data();
    LumoInit();
}
