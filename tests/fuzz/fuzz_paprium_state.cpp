// Fuzzes the Paprium block load: the input is a 171,716-byte block (shorter inputs are
// padded from a saved block). After the load the controller mixes frames, draws, reads
// its stream window and saves again: nothing may reach outside a buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cartridge/paprium.h"
#include "fuzz_corpus.h"
#include "fuzz_paprium.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_paprium_setup(nullptr, 0);
    std::vector<uint8_t> saved(PAPRIUM_BLOCK_BYTES);
    paprium_save_state(saved.data());
    fuzz_seed_corpus(*argc, *argv, {saved});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<uint8_t> block(PAPRIUM_BLOCK_BYTES);
    static std::vector<uint8_t> rom(0x1000);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 37);
    fuzz_paprium_setup(rom.data(), rom.size());
    paprium_save_state(block.data());
    // The input overwrites the saved block from its start, then again from its end, so
    // that short inputs reach the 32-bit fields at the block's end.
    std::memcpy(block.data(), data, size < block.size() ? size : block.size());
    const size_t tail = size < 0x1000 ? size : 0x1000;
    std::memcpy(block.data() + block.size() - tail, data, tail);
    if (paprium_load_state(block.data(), uint32_t(block.size())) != PAPRIUM_BLOCK_BYTES) __builtin_trap();
    for (int frame = 0; frame < 5; ++frame) paprium_mix(800);
    paprium_read16(0xC000);
    paprium_write16(0x1FEA, 0xAD00);
    paprium_write16(0x1FEA, 0xAF00);
    paprium_save_state(block.data());
    return 0;
}
