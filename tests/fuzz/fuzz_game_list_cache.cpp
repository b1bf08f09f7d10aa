// Fuzzes the reader of the saved game list: any file gives at most the records it holds,
// each a settled entry with terminated texts, and never reads past its buffers.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/app_settings.h"
#include "browser_system.h"
#include "game_list.h"
#include "fuzz_corpus.h"
#include "game_list_cache.h"

namespace {

const uint8_t *input;
size_t input_size;

const char *cache_name(void) { return "library.dat"; }
int input_kind(const char *, uint64_t *size)
{
    *size = input_size;
    return 1;
}
FILE *input_open(const char *, const char *mode)
{
    if (mode[0] != 'r' || !input_size) return nullptr;
    return fmemopen((void *)input, input_size, "rb");
}
int input_close(FILE *f) { return std::fclose(f); }

static void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++) v.push_back((uint8_t)(x >> (8 * i)));
}

// A saved list of the given records: path, console, size and time each.
static std::vector<uint8_t> saved_list(const std::vector<std::pair<std::string, std::string>> &games)
{
    std::vector<uint8_t> payload;
    put32(payload, (uint32_t)games.size());
    for (auto &g : games) {
        payload.push_back((uint8_t)g.first.size());
        payload.push_back((uint8_t)(g.first.size() >> 8));
        payload.insert(payload.end(), g.first.begin(), g.first.end());
        payload.push_back((uint8_t)g.second.size());
        payload.insert(payload.end(), g.second.begin(), g.second.end());
        put32(payload, 1234), put32(payload, 0), put32(payload, 0x5678), put32(payload, 0x01D9);
    }
    uLongf n = compressBound((uLong)payload.size());
    std::vector<uint8_t> file = {'V', 'N', 'X', 'L'};
    put32(file, 3);
    put32(file, (uint32_t)payload.size());
    size_t at = file.size();
    file.resize(at + n);
    compress2(file.data() + at, &n, payload.data(), (uLong)payload.size(), 6);
    file.resize(at + n);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_seed_corpus(*argc, *argv,
                     {saved_list({{"C:\\Games\\Sonic.md", "Mega Drive / Genesis"}, {"C:\\Games\\a.gg", "Game Gear"}}),
                      saved_list({{std::string(511, 'p'), std::string(39, 'c')}}), saved_list({})});
    if (!game_list_allocate()) __builtin_trap();
    browser_system.cache_path = cache_name;
    browser_system.path_kind = input_kind;
    browser_system.open = input_open;
    browser_system.read = std::fread;
    browser_system.close = input_close;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Stated lengths of 64 KiB and more only cost time: the reader allocates them before
    // zlib refuses the stream.
    if (size >= 12 && (data[11] || data[10] > 0)) return 0;
    input = data;
    input_size = size;
    game_list.count = 0;
    int read = game_list_cache_read();
    if (read != game_list.count || read > GAME_LIST_MAX) __builtin_trap();
    if (read && size < 12 + 4) __builtin_trap();
    for (int i = 0; i < read; i++) {
        const GameListEntry &e = game_list.entries[i];
        if (strnlen(e.path, sizeof e.path) > 511 || strnlen(e.console, sizeof e.console) > 39 || !e.console_settled)
            __builtin_trap();
    }
    return 0;
}
