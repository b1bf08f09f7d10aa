// Fuzzes Game Information's table builder: the input is a raw header record (its text
// fields unterminated or not), a few source bytes and the ROM bytes. The table stays
// within its bound, every line splits into rows, and no read leaves the ROM or a field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/ui/game_info.h"
#include "fuzz_corpus.h"

namespace {

const size_t fixed = sizeof(RomHeaderInfo) + 10;

uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// A converter that writes up to its whole buffer, as a long conversion could.
int fuzz_game_info_932(const char *text, char *out, size_t size)
{
    size_t n = std::strlen(text);
    if (n & 1) return 0;
    for (size_t i = 0; i + 1 < size; i++) out[i] = text[i % n];
    out[size - 1] = 0;
    return 1;
}

}  // namespace

// Seeds: a Mega Drive header with its end inside a 4 KB ROM, and one beyond it.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t end : {0x7FFu, 0xFFFFFu}) {
        RomHeaderInfo h = {};
        std::strcpy(h.console, "SEGA MEGA DRIVE");
        std::strcpy(h.overseas_name, "SEED");
        std::strcpy(h.type, "GM");
        h.rom_end = end;
        h.peripherals = 3;
        std::vector<uint8_t> seed(fixed + 0x1000, 0x11);
        std::memcpy(seed.data(), &h, sizeof h);
        seed[sizeof h] = 0x80;
        seed[sizeof h + 1] = 0x0F;
        seeds.push_back(seed);
    }
    fuzz_seed_corpus(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < fixed) return 0;
    RomHeaderInfo h;
    std::memcpy(&h, data, sizeof h);
    const uint8_t *p = data + sizeof h;
    GameInfoSource s = {};
    s.header = &h;
    s.console_model = p[0];
    s.lib32x_active = p[1] & 1;
    s.backup_present = p[1] & 2;
    s.favorite = p[1] & 4;
    s.file_size_known = p[1] & 8;
    s.from_shift_jis = (p[1] & 16) ? fuzz_game_info_932 : nullptr;
    s.backup_start = get32(p + 2);
    s.backup_end = get32(p + 6);
    s.file_size = size;
    s.name = "fuzz";
    // The ROM in a buffer of exactly its size.
    size_t rom_size = size - fixed;
    uint8_t *rom = (uint8_t *)std::malloc(rom_size ? rom_size : 1);
    if (!rom) return 0;
    if (rom_size) std::memcpy(rom, data + fixed, rom_size);
    s.rom = {rom_size ? rom : nullptr, (uint32_t)rom_size};

    char table[GAME_INFO_TABLE_MAX];
    size_t n = game_info_format_table(&s, table, sizeof table);
    if (n >= sizeof table || std::strlen(table) != n) __builtin_trap();
    int rows = game_info_fill_rows(table, nullptr, nullptr);
    if (rows < 1 || rows != game_info_rows.count) __builtin_trap();
    char *copied = game_info_copy_text();
    if (!copied) __builtin_trap();
    std::free(copied);
    game_info_free_rows();
    int unusable = 0;
    uint32_t length = rom_checksum_length(&h, (uint32_t)rom_size, &unusable);
    if (length > rom_size && unusable) __builtin_trap();
    (void)rom_compute_checksum(s.rom, get32(p + 2), get32(p + 6));
    std::free(rom);
    return 0;
}
