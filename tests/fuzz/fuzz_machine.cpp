#include "fuzz_machine.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "audio_mix.h"
#include "config.h"
#include "frame_loops.h"
#include "host.h"
#include "host_min.h"
#include "input_devices.h"
#include "machine.h"
#include "rom_loader.h"
#include "test_machine.h"

namespace {

std::vector<uint16_t> bitmap(720 * 576);
bool audio_ready;

}  // namespace

bool fuzz_machine_fm_exact;

bool fuzz_machine_load(const uint8_t *image, size_t size, const char *ext, uint8_t console)
{
    // The game file is served from memory: the loader reads it through the file layer.
    const std::string file = std::string("game") + ext;
    host_min_memory_file(file.c_str(), image, size);

    test_machine_prepare(bitmap.data());
    core_config.console = console;
    // The table-driven FM chips unless asked: the cycle-exact ones cost most of a frame.
    core_config.ym3438 = fuzz_machine_fm_exact;
    core_config.opll_nuked = fuzz_machine_fm_exact;
    // Nothing looks at the picture: a reset leaves the 810 KB frame bitmap uncleared.
    core_config.keep_picture_on_reset = 1;
    frame_bitmap.viewport = FrameViewport{0, 0, 0, 0, 0, 0, 3};
    const int loaded = rom_load_game(file.c_str());
    host_min_memory_file(nullptr, nullptr, 0);
    if (!loaded) return false;
    core_init();
    if (!audio_ready) {
        if (core_audio_init(44100, 0) != 0) return false;
        audio_ready = true;
    }
    core_audio_set_rates(44100, 0);
    core_reset();
    game_running = 1;
    return true;
}

void fuzz_machine_run(int frames)
{
    static int16_t sound[2 * 4096];
    for (int i = 0; i < frames; i++) {
        test_machine_run_frame(0);
        core_audio_mix_frame(sound, 4096);
    }
}

std::vector<uint8_t> fuzz_md_program(void)
{
    std::vector<uint8_t> rom(0x800, 0);
    rom_put_md_header(rom, "SEGA MEGA DRIVE ");
    static const uint16_t main[] = {
        0x33FC, 0x0100, 0x00A1, 0x1200,  // move.w #$100,$A11200 (the Z80 runs)
        0x41F9, 0x00C0, 0x0004,          // lea $C00004,a0
        0x30BC, 0x8164,                  // display, frame interrupt, Mode 5
        0x30BC, 0x8F02,                  // auto-increment 2
        0x46FC, 0x2000,                  // move.w #$2000,sr
        0x52B9, 0x00FF, 0x0004,          // idle: addq.l #1,$FF0004
        0x60F8,                          // bra.s idle
    };
    for (size_t i = 0; i < sizeof main / 2; i++) rom_put16(rom, 0x200 + 2 * (uint32_t)i, main[i]);
    static const uint16_t vint[] = {
        0x52B9, 0x00FF, 0x0000,                  // addq.l #1,$FF0000
        0x23FC, 0xC000, 0x0000, 0x00C0, 0x0004,  // CRAM 0
        0x33F9, 0x00FF, 0x0002, 0x00C0, 0x0000,  // the counter as the backdrop colour
        0x4E73,
    };
    for (size_t i = 0; i < sizeof vint / 2; i++) rom_put16(rom, 0x300 + 2 * (uint32_t)i, vint[i]);
    rom_put16(rom, 0x340, 0x4E73);
    return rom;
}

std::vector<uint8_t> fuzz_8bit_program(void)
{
    std::vector<uint8_t> rom(0x8000, 0);
    // di; im 1; ld sp,$DFF0; ld hl,$0080; ld b,4; ld c,$BF; otir; ei
    // loop: ld hl,($C000); inc hl; ld ($C000),hl; jr loop
    static const uint8_t main[] = {0xF3, 0xED, 0x56, 0x31, 0xF0, 0xDF, 0x21, 0x80, 0x00, 0x06, 0x04, 0x0E, 0xBF,
                                   0xED, 0xB3, 0xFB, 0x2A, 0x00, 0xC0, 0x23, 0x22, 0x00, 0xC0, 0x18, 0xF7};
    std::memcpy(rom.data(), main, sizeof main);
    // $38: push af; in a,($BF); ld a,($C000); out ($7F),a; pop af; ei; reti
    static const uint8_t irq[] = {0xF5, 0xDB, 0xBF, 0x3A, 0x00, 0xC0, 0xD3, 0x7F, 0xF1, 0xFB, 0xED, 0x4D};
    std::memcpy(rom.data() + 0x38, irq, sizeof irq);
    static const uint8_t regs[] = {0x04, 0x80, 0x60, 0x81};
    std::memcpy(rom.data() + 0x80, regs, sizeof regs);
    std::memcpy(rom.data() + 0x7FF0, "TMR SEGA", 8);
    return rom;
}
