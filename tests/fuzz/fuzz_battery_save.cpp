// Fuzzes the battery-save loader: any bytes as the game's .srm (cartridge or 32X save RAM)
// or .brm / RAM-cartridge file (Mega CD backup RAM, whose footer is checked and formatted
// when blank) load into exact-size memories without a write past them. Saving afterwards
// writes the memory's own size, and a file larger than the memory is first kept whole as
// "<file>.bak".
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/base/app_settings.h"
#include "frontend/shell/battery_save.h"
#include "frontend/base/paths.h"
#include "fuzz_corpus.h"

namespace {

// The memories a game has, each an exact-size block made once and cleared per input; a
// kind without one shows none.
struct Memories {
    int kind;           // 0 cartridge, 1 Mega CD, 2 Mega CD with a blank RAM cartridge, 3 32X
    int ram_cart_size;  // 0 to 3: 8 KB to 64 KB
    std::vector<uint8_t> cart, brm, ram_cart[4], sram32x;
} mem;

int running(void) { return 1; }
int is_32x(void) { return mem.kind == 3; }
int is_megacd(void) { return mem.kind == 1 || mem.kind == 2; }
uint8_t *cart(void) { return is_32x() ? nullptr : mem.cart.data(); }
uint8_t *brm(void) { return is_megacd() ? mem.brm.data() : nullptr; }
uint8_t *ram_cart(uint32_t *size)
{
    std::vector<uint8_t> &m = mem.ram_cart[mem.ram_cart_size];
    *size = mem.kind == 2 ? (uint32_t)m.size() : 0;
    return mem.kind == 2 ? m.data() : nullptr;
}
uint8_t *sram32x(uint32_t *size)
{
    *size = is_32x() ? (uint32_t)mem.sram32x.size() : 0;
    return is_32x() ? mem.sram32x.data() : nullptr;
}
const char *game_path(void) { return "C:\\Games\\Game.md"; }
const char *game_stem(void) { return "Game"; }
const char *console(void) { return "MegaDrive"; }

std::string save_folder;  // native, ends with '/'

// The files read back, in room made once: a block grown by an input would set off a scan
// of the whole memory for leaks.
std::vector<uint8_t> written, backup;

std::vector<uint8_t> seed(uint8_t kind, size_t n, uint8_t fill)
{
    std::vector<uint8_t> v(n + 1, fill);
    v[0] = kind;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    std::string base = fuzz_scratch_folder();
    std::string win = base;
    for (char &c : win)
        if (c == '/') c = '\\';
    base_folder_choose_for(win.c_str());
    path_host = {game_path, game_stem, console};
    for (const char *part : {"Saves", "Saves/MegaDrive", "Saves/MegaDrive/Game"}) mkdir((base + part).c_str(), 0700);
    save_folder = base + "Saves/MegaDrive/Game/";
    mem.cart.assign(BATTERY_CART_BYTES, 0);
    mem.brm.assign(BRM_INTERNAL_BYTES, 0);
    for (int i = 0; i < 4; i++) mem.ram_cart[i].assign(0x2000u << i, 0);
    mem.sram32x.assign(0x8000, 0);
    written.reserve(BATTERY_CART_BYTES);
    backup.reserve(4 << 20);
    battery_machine = {running, is_32x, is_megacd, cart, brm, ram_cart, sram32x};
    fuzz_seed_corpus(*argc, *argv,
                     {seed(0, 0x2000, 0x11), seed(1, BRM_INTERNAL_BYTES, 0), seed(2, 0x4000, 0x5F), seed(3, 300, 7)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    mem.kind = data[0] & 3;
    mem.ram_cart_size = (data[0] >> 2) & 3;
    if (is_32x()) std::fill(mem.sram32x.begin(), mem.sram32x.end(), 0);
    else std::fill(mem.cart.begin(), mem.cart.end(), 0);
    if (is_megacd()) std::fill(mem.brm.begin(), mem.brm.end(), 0);
    if (mem.kind == 2) std::fill(mem.ram_cart[mem.ram_cart_size].begin(), mem.ram_cart[mem.ram_cart_size].end(), 0);

    // The file the fuzzer gives, as the memory of the kind that reads it.
    const char *ext = is_megacd() ? ".brm" : ".srm";
    const std::string file = save_folder + "Game" + ext;
    const size_t memory = mem.kind == 3 ? mem.sram32x.size() : is_megacd() ? BRM_INTERNAL_BYTES : BATTERY_CART_BYTES;
    if (!fuzz_write_file(file, data + 1, size - 1)) __builtin_trap();

    battery_ram_load();
    battery_ram_save(2);

    if (!fuzz_read_file(file, written) || written.size() != memory) __builtin_trap();
    const bool found = fuzz_read_file(file + ".bak", backup);
    if (size - 1 > memory && (!found || backup.size() != size - 1 || std::memcmp(backup.data(), data + 1, size - 1)))
        __builtin_trap();  // a larger file was lost
    std::remove((file + ".bak").c_str());
    std::remove((save_folder + "Game.srm").c_str());
    std::remove((save_folder + "Game.brm").c_str());
    return 0;
}
