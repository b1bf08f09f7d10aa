// Fuzzes the core library's media detection and cartridge loading: the first byte picks the
// name's extension, the rest is the image, detected, loaded, inserted and taken out.
#include <cstring>

#include "cart.h"
#include "fuzz_corelib.h"
#include "lumo.h"
#include "media_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 0x100000) return 0;
    fuzz_corelib_start();
    static const char *const names[] = {"g.bin", "g.md", "g.smd", "g.gg", "g.sms", "g.pco", "g.32x", "g.sg"};
    const char *name = names[data[0] & 7];
    detect_media(name, data + 1, (int)size - 1);
    LumoLoadMedia(name, data + 1, (int)size - 1, nullptr, nullptr, nullptr, nullptr);
    LumoCartUnload();
    LumoIn.hardware = 0;
    LumoIn.quirks = 0;
    return 0;
}
