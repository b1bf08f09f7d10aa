// Fuzzes the core library's VGM player: the input is a .vgm file, loaded and played for 20
// frames on the silent cartridge the player inserts. The library's sound comes out at
// 11,025 Hz: the player's commands and the chips' writes are the same at any output rate,
// and the chips' rendering costs a quarter of 44.1 kHz.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cart.h"
#include "fuzz_corelib.h"
#include "fuzz_corpus.h"
#include "lumo.h"
#include "vgm.h"

namespace {

// A log of a PSG tone, a DAC data block played through a stream, and a loop.
std::vector<uint8_t> seed()
{
    std::vector<uint8_t> v(0x40, 0);
    std::memcpy(v.data(), "Vgm ", 4);
    v[8] = 0x71, v[9] = 0x01, v[0x1C] = 0x24;
    const uint8_t commands[] = {0x50, 0x8E, 0x50, 0x0F, 0x50, 0x90, 0x67, 0x66, 0x00, 8,    0,    0,   0,
                                0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x90, 0,    2,    0,   0x2A,
                                0x92, 0,    0x44, 0xAC, 0,    0,    0x93, 0,    0,    0,    0,    0,   0,
                                0,    0,    0,    0,    0x52, 0x2A, 0x80, 0x62, 0x94, 0xFF, 0x63, 0x66};
    v.insert(v.end(), commands, commands + sizeof commands);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_seed_corpus(*argc, *argv, {seed()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_corelib_start(11025);
    std::string path = fuzz_corelib_file("log.vgm", data, size);
    if (vgm_load(path.c_str()) == 0) {
        for (int i = 0; i < 20; i++) vgm_frame();
    }
    vgm_finish();
    // The silent cartridge the first load made stays for the next input's load, which
    // inserts it anew: no cartridge block mapped and cleared for every input.
    LumoIn.hardware = 0;
    std::remove(path.c_str());
    return 0;
}
