// Fuzzes the core library's cartridge database reader: the input is a carthw.cfg read for
// a small cartridge whose header bytes come from the input too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carthw.h"
#include "carthw_cfg.h"
#include "fuzz_corelib.h"
#include "fuzz_corpus.h"
#include "lumo.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    std::vector<uint8_t> builtin(builtin_carthw_cfg, builtin_carthw_cfg + std::strlen(builtin_carthw_cfg));
    fuzz_seed_corpus(*argc, *argv, {builtin});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_corelib_start();
    static std::vector<uint16_t> rom(0x10000 / 2);
    std::memset(rom.data(), 0x20, rom.size() * 2);
    std::memcpy(rom.data() + 0x80, data, size < 0x100 ? size : 0x100);
    Lumo.rom = rom.data();
    Lumo.rom_size = (uint32_t)(rom.size() * 2);
    Lumo.rom_alloc_size = 0;
    std::string path = fuzz_corelib_file("carthw.cfg", data, size);
    int fill = 0, hw_set = 0;
    parse_carthw(path.c_str(), &fill, &hw_set);
    carthw_clear_hooks();
    std::free(Lumo.sram.data);
    Lumo.sram = LumoSram{};
    LumoIn.hardware = 0;
    LumoIn.quirks = 0;
    Lumo.rom = nullptr;
    Lumo.rom_size = 0;
    std::remove(path.c_str());
    return 0;
}
