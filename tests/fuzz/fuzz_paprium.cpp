#include "fuzz_paprium.h"

#include <cstring>

#include "audio_mix.h"
#include "cartridge/md_cart.h"
#include "cartridge/paprium.h"
#include "sound_chips/bandbuf.h"

void fuzz_paprium_setup(const uint8_t *rom, size_t size)
{
    const uint32_t bytes = 0x100000;
    uint8_t *buffer = cart_rom_buffer();
    // The controller only reads the ROM: past the first call only the bytes the last input
    // wrote are cleared, not the whole megabyte for every input.
    static size_t written = bytes;
    std::memset(buffer, 0, written);
    if (size > bytes) size = bytes;
    written = (size + 1) & ~size_t(1);
    // The cartridge's byte order: byte a at a XOR 1.
    for (size_t i = 0; i < size; ++i) buffer[i ^ 1] = rom[i];
    cart_set_rom_size(bytes);
    if (!core_audio_state.buffers[3]) {
        core_audio_state.buffers[3] = bandbuf_create(4800);
        bandbuf_set_rates(core_audio_state.buffers[3], 48000, 48000);
    }
    bandbuf_clear(core_audio_state.buffers[3]);
    paprium_install();
}
