// Fuzzes 32X programs on the core library: the input is a 32X cartridge image run for a
// frame, and for a second one in the 32X's own frame loop when its 68000 has switched the
// 32X on; an image that has not switched it on in the first frame ends there (a second
// frame of its Mega Drive code cost most of a run). The machine and a 64 KiB cartridge are
// made once; each input is written over the cartridge's ROM and the machine reset (with
// the 32X off again), so the 32X's memory block is not made anew for every input. The
// SH-2s run at an eighth of their clock (fuzz_corelib_slow_sh2s). The library's log goes
// to a counter: an input may not write more than a few lines of each of its messages for
// each frame it runs (a diagnostic once for every instruction of a loop would be
// millions). The seeds are whole cartridges: a 68000 that switches the 32X on and SH-2
// programs copied to SDRAM by the boot, one looping over an undefined opcode, one that
// takes exceptions through a table of its own, one that waits.
#include <cstdint>
#include <cstring>
#include <vector>

#include "draw.h"
#include "fuzz_corelib.h"
#include "fuzz_corpus.h"
#include "lumo.h"
#include "lumo32x.h"
#include "lumo_log.h"
#include "media_load.h"

namespace {

const int kFramesMax = 2;
const size_t kImageMax = 0x10000;

std::vector<uint16_t> picture(320 * 240);

const unsigned kLogLinesPerFrame = 500;
unsigned log_lines;
void count_log(enum retro_log_level, const char *, ...) { log_lines++; }

std::vector<std::vector<uint8_t>> seeds(void);

void start(void)
{
    static bool started;
    if (started) return;
    started = true;
    fuzz_corelib_start();
    LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
    LumoDrawSetOutBufMD(picture.data(), 320 * 2);
    std::vector<uint8_t> cartridge = seeds().back();
    cartridge.resize(kImageMax, 0);
    if (LumoLoadMedia("g.32x", cartridge.data(), (int)cartridge.size(), nullptr, nullptr, nullptr, nullptr) !=
            MEDIA_MD ||
        Lumo.rom_size != kImageMax)
        __builtin_trap();
    LumoLoopPrepare();
    log_cb = count_log;
    fuzz_corelib_slow_sh2s();
}

void put_long(std::vector<uint8_t> &image, uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) image[at + i] = (uint8_t)(v >> (24 - 8 * i));
}

void put_words(std::vector<uint8_t> &image, uint32_t at, const std::vector<uint16_t> &words)
{
    for (size_t i = 0; i < words.size(); i++) {
        image[at + 2 * i] = (uint8_t)(words[i] >> 8);
        image[at + 2 * i + 1] = (uint8_t)words[i];
    }
}

// A cartridge of 8 KiB: the 68000 starts the 32X and waits; the SH-2 program at 0x800 is
// copied to SDRAM 0 (master entry 0, slave 0x20, VBRs 0x400 and 0x500 into it).
std::vector<uint8_t> cartridge(const std::vector<uint16_t> &master, const std::vector<uint16_t> &slave,
                               uint32_t handler)
{
    std::vector<uint8_t> image(0x2000, 0);
    put_long(image, 0, 0xFFFE00);
    put_long(image, 4, 0x200);
    std::memcpy(&image[0x100], "SEGA 32X        ", 16);
    put_words(image, 0x18E, {0xBEEF});
    std::memcpy(&image[0x1F0], "JUE ", 4);
    // move.w #3,$A15100; move.w #$8003,$A15100; bra.s *
    put_words(image, 0x200, {0x33FC, 0x0003, 0x00A1, 0x5100, 0x33FC, 0x8003, 0x00A1, 0x5100, 0x60FE});
    const uint32_t header[7] = {0x800, 0, 0x700, 0x06000000, 0x06000020, 0x06000400, 0x06000500};
    for (int i = 0; i < 7; i++) put_long(image, 0x3D4 + 4 * i, header[i]);
    put_words(image, 0x800, master);
    put_words(image, 0x820, slave);
    // Every vector of both tables at the handler.
    for (uint32_t v = 0; v < 128 && handler; v++) {
        put_long(image, 0x800 + 0x400 + 4 * v, 0x06000000 + handler);
        put_long(image, 0x800 + 0x500 + 4 * v, 0x06000000 + handler);
    }
    return image;
}

std::vector<std::vector<uint8_t>> seeds(void)
{
    const uint16_t NOP = 0x0009, RTE = 0x002B, BRA_SELF = 0xAFFE;
    std::vector<std::vector<uint8_t>> out;
    // Both CPUs at 0x24 over 0xFFFF, whose handler at 0x2A returns to it.
    std::vector<uint16_t> loop = {0xA010, NOP};
    loop.resize(0x12, 0);
    loop.insert(loop.end(), {0xFFFF, 0xAFFD, NOP, RTE, NOP});
    out.push_back(cartridge(loop, {0xA000, NOP}, 0x2A));
    // Master: TRAPA #0x20 and an address error by turns, each taken through the handler.
    out.push_back(cartridge({0xC320, 0xE101, 0x6112, 0xAFFB, NOP}, {BRA_SELF, NOP}, 0x100));
    // Both CPUs wait on themselves.
    out.push_back(cartridge({BRA_SELF, NOP}, {BRA_SELF, NOP}, 0));
    for (auto &image : out) put_words(image, 0x900, {RTE, NOP});  // the handler at 0x100 of the second seed
    return out;
}

// The input as the cartridge's ROM (host-order words), zeros after it: only the input's
// words are swapped, the rest of the 64 KiB cleared in one go. The copy is the driver's
// own and not instrumented: a compare traced for every word cost more than the reset.
__attribute__((no_sanitize("coverage"))) void put_image(const uint8_t *data, size_t size)
{
    const size_t words = size / 2;
    for (size_t i = 0; i < words; i++) Lumo.rom[i] = (uint16_t)(data[2 * i] << 8 | data[2 * i + 1]);
    size_t filled = words;
    if (size & 1) Lumo.rom[filled++] = (uint16_t)(data[size - 1] << 8);
    std::memset(Lumo.rom + filled, 0, kImageMax - 2 * filled);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    start();
    fuzz_seed_corpus(*argc, *argv, seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8 || size > kImageMax) return 0;
    start();
    if (LumoIn.hardware & HW_32X) Lumo32xShutdown();
    put_image(data, size);
    LumoReset();
    lumo_log_flush();  // each input's messages counted from none
    log_lines = 0;
    int frames = 0;
    do {
        LumoFrame();
        frames++;
    } while (frames < kFramesMax && (LumoIn.hardware & HW_32X));
    if (log_lines > kLogLinesPerFrame * (unsigned)frames) __builtin_trap();
    return 0;
}
