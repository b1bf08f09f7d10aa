// Fuzzes the Paprium controller's two unpackers: the input is ROM data (its first byte
// the format), unpacked into a small destination and into the stream buffer. Every read
// must stay inside the ROM and every write inside its destination.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cartridge/paprium.h"
#include "fuzz_corpus.h"
#include "fuzz_paprium.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_seed_corpus(*argc, *argv,
                     {{0x80, 0x43, 0x55, 0x02, 0x01, 0x81, 0x00},
                      {0x81, 0x01, 'a', 'b', 'c', 'd', 0x40, 0x00, 0x21, 0x19, 0x00, 'z', 0x04, 0x00, 0x11, 0, 0}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    fuzz_paprium_setup(data, size);
    // An odd capacity and an exact heap block catch a write one byte past the end.
    std::vector<uint8_t> small(size_t(data[0] % 64) + 1);
    paprium_decompress(0, small.data(), uint32_t(small.size()));
    paprium_decompress(0, paprium_state.block + PAPRIUM_STREAM + 0xFF00, 0x100);
    return 0;
}
