// Fuzzes the two patch formats over a small fixed game: any patch either fits, giving a
// result within 16 MiB, or is refused, and never reads or writes past its buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "fuzz_corpus.h"
#include "patch.h"

namespace {

uint8_t *game;
const uint32_t game_size = 4096;

void fill_game(void)
{
    for (uint32_t i = 0; i < game_size; i++) game[i] = (uint8_t)(i * 13 + (i >> 7));
}

void number(std::vector<uint8_t> &o, uint64_t v)
{
    for (;;) {
        uint8_t x = v & 0x7F;
        v >>= 7;
        if (!v) {
            o.push_back(0x80 | x);
            return;
        }
        o.push_back(x);
        v--;
    }
}
void le32(std::vector<uint8_t> &o, uint32_t v)
{
    for (int i = 0; i < 4; i++) o.push_back((uint8_t)(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    game = (uint8_t *)std::malloc(PATCH_GAME_MAX);
    fill_game();
    std::vector<uint8_t> ips = {'P',  'A', 'T', 'C', 'H', 0, 0,   1,   0,   2,   'a', 'b',  0,
                                0x20, 0,   0,   0,   0,   9, 'z', 'E', 'O', 'F', 0,   0x08, 0};
    // BPS: read 16 bytes of the source, a literal, a source copy and a target copy.
    std::vector<uint8_t> bps = {'B', 'P', 'S', '1'};
    number(bps, game_size);
    std::vector<uint8_t> target(game, game + 16);
    target.push_back('L');
    target.insert(target.end(), game + 100, game + 108);
    for (int i = 0; i < 4; i++) target.push_back(target[i]);
    number(bps, target.size());
    number(bps, 0);
    number(bps, 15 << 2 | 0);
    number(bps, 0 << 2 | 1);
    bps.push_back('L');
    number(bps, 7 << 2 | 2);
    number(bps, 100 << 1);
    number(bps, 3 << 2 | 3);
    number(bps, 0);
    le32(bps, (uint32_t)crc32(0, game, game_size));
    le32(bps, (uint32_t)crc32(0, target.data(), (uInt)target.size()));
    le32(bps, (uint32_t)crc32(0, bps.data(), (uInt)bps.size()));
    fuzz_seed_corpus(*argc, *argv, {ips, bps});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > PATCH_GAME_MAX) return 0;
    uint32_t result_size = 0;
    uint8_t *result = nullptr;
    if (patch_bps(game, game_size, data, (uint32_t)size, &result, &result_size) == PATCH_APPLIED) {
        if (result_size < 1 || result_size > PATCH_GAME_MAX) std::abort();
        std::free(result);
    }
    if (patch_ips(game, game_size, data, (uint32_t)size, &result_size) == PATCH_APPLIED && result_size > PATCH_GAME_MAX)
        std::abort();
    fill_game();
    return 0;
}
