// Fuzzes the Paprium controller's command interface: the first 2 KB of the input are the
// RAM window's parameter and object area and a list of command words, the rest random ROM
// bytes (tables, packed data, sprite graphics, sound effects). Each command runs with the
// parameters the list gives, then a frame of sound is mixed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cartridge/paprium.h"
#include "fuzz_corpus.h"
#include "fuzz_paprium.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_seed_corpus(*argc, *argv, {std::vector<uint8_t>(4096, 0x81), std::vector<uint8_t>(4096, 0x00)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 64) return 0;
    const size_t head = size < 2048 ? size / 2 : 2048;
    fuzz_paprium_setup(data + head, size - head);
    // Commands are six bytes: the word, then two parameter words written before it.
    for (size_t at = 0; at + 6 <= head; at += 6) {
        const uint16_t word = uint16_t(data[at] << 8 | data[at + 1]);
        const uint16_t p = uint16_t(data[at + 2] << 8 | data[at + 3]);
        const uint16_t v = uint16_t(data[at + 4] << 8 | data[at + 5]);
        // Parameters P0-P3, Q0-Q5 and the object records at $0F80.
        const uint32_t address = (p & 1) ? 0x1E10 + 2 * ((p >> 1) % 14) : 0x0F80 + 2 * ((p >> 1) % 64);
        paprium_write16(address, v);
        paprium_write16(0x1FEA, word);
        if ((word & 0xFF00) == 0) paprium_read16(0xC000);
    }
    paprium_mix(800);
    return 0;
}
