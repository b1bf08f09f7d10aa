// The chip views' fixtures: a Mega Drive video chip made by hand, and a fake 32X library
// with its video memories, registers and sound exports.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/chip_view.h"
#include "machine.h"
#include "ops/lib32x_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "ops/shell_ops.h"
#include "vdp.h"

// Sets up the state that chip view tests read. One half writes the emulator's global video chip
// directly and collects notices in a list; the other points the 32X library's callbacks at one
// shared fake, whose fields a test can change at any time because the callbacks look them up at
// each call. A last helper runs a page's line producer and returns its text.
inline std::vector<std::string> &chip_notices()
{
    static std::vector<std::string> n;
    return n;
}

// A Mega Drive with its video chip in Mode 5, H40, planes of 32 x 32 tiles, everything
// else zero.
inline void chip_md_game(uint8_t model = MODEL_MEGA_DRIVE)
{
    shell_ops_reset_all();
    chip_notices().clear();
    notice_ops.notify = [](const char *t) { chip_notices().push_back(t); };
    console_model = model;
    pal_mode = 0;
    vdp_init();
    vdp_reset();
    // Clearing comes after the init and reset calls, so whatever they leave in these arrays is
    // gone and only the two registers set below are nonzero.
    std::memset(vdp.regs, 0, sizeof vdp.regs);
    std::memset(vdp.vram, 0, sizeof vdp.vram);
    std::memset(vdp.cram, 0, sizeof vdp.cram);
    std::memset(vdp.vsram, 0, sizeof vdp.vsram);
    vdp.regs[1] = 0x04;
    vdp.regs[12] = 0x81;
}

// The chip's big-endian view: the byte at chip address a is stored at a XOR 1.
inline void vram_put(uint32_t a, uint16_t w)
{
    // For example, word 0x1234 at address 0x20 puts 0x12 at index 0x21 and 0x34 at index 0x20.
    // Both addresses wrap at 64 KB.
    vdp.vram[(a & 0xFFFF) ^ 1] = (uint8_t)(w >> 8);
    vdp.vram[((a + 1) & 0xFFFF) ^ 1] = (uint8_t)w;
}
// 9-bit stored colour from its three components.
inline void cram_put(int n, int r, int g, int b) { vdp.cram[n] = (uint16_t)(r | g << 3 | b << 6); }

// The alignment applies to each array in this declaration, so all of them start at an even
// address.
struct ChipFake32x {
    alignas(2) uint8_t ram[0x10000], vram[0x10000], cram[128], vsram[80], regs[32];
    bool has_video = true, has_sound = true, pwm_on = true;
    uint32_t cpu[4][24];
    bool cpu_ok[4];
    Lib32xPwmState pwm;
    uint8_t fm[512];
    double rate = 60.0;
};
inline ChipFake32x &chip_fake(void)
{
    static ChipFake32x f;
    return f;
}

inline void chip_use_fake_32x(void)
{
    ChipFake32x &f = chip_fake();
    // Restores the defaults and zeroes the rest, so nothing leaks from an earlier test; cpu_ok
    // becomes false, and register reads fail until a test sets it.
    f = ChipFake32x{};
    f.regs[1] = 0x04;
    lib32x_ops.active = [] { return 1; };
    lib32x_ops.frame_rate = [] { return chip_fake().rate; };
    lib32x_ops.memory = [](int region, uint32_t *size) -> uint8_t * {
        ChipFake32x &g = chip_fake();
        struct Area {
            uint8_t *p;
            uint32_t n;
        };
        const Area areas[7] = {{nullptr, 0},
                               {g.ram, sizeof g.ram},
                               {nullptr, 0},
                               {g.vram, sizeof g.vram},
                               {g.cram, sizeof g.cram},
                               {g.vsram, sizeof g.vsram},
                               {g.regs, sizeof g.regs}};
        // Without video, regions 3 to 6 give size 0 and null, while region 1, the RAM, stays
        // readable.
        if (region < 0 || region > 6 || (!g.has_video && region >= 3)) return *size = 0, nullptr;
        *size = areas[region].n;
        return areas[region].p;
    };
    lib32x_ops.registers = [](int cpu, uint32_t *out, int room) {
        ChipFake32x &g = chip_fake();
        int n = cpu >= 2 ? 23 : 18;
        // A buffer too small for the full set is refused with -1, never partly filled.
        if (cpu < 0 || cpu > 3 || !g.cpu_ok[cpu] || room < n) return -1;
        std::memcpy(out, g.cpu[cpu], sizeof(uint32_t) * (size_t)n);
        return n;
    };
    lib32x_ops.sound_state = [](uint8_t fm[512], uint8_t key_on[8], uint32_t tones[3], uint8_t volumes[4],
                                uint8_t *noise) {
        ChipFake32x &g = chip_fake();
        if (!g.has_sound) return 0;
        std::memcpy(fm, g.fm, 512);
        std::memset(key_on, 0, 8);
        tones[0] = tones[1] = tones[2] = 0;
        std::memset(volumes, 15, 4);
        *noise = 0;
        return 1;
    };
    lib32x_ops.pwm_state = [](Lib32xPwmState *out) {
        if (!chip_fake().pwm_on) return 0;
        *out = chip_fake().pwm;
        return 1;
    };
}

inline std::vector<std::string> chip_lines(int (*producer)(int, int, ChipViewLine *, int), int page, int option = 0,
                                           int room = CHIP_VIEW_LINES)
{
    // The buffer is reused by the next call, so the lines are copied into strings; room must not
    // exceed CHIP_VIEW_LINES.
    static ChipViewLine lines[CHIP_VIEW_LINES];
    int n = producer(page, option, lines, room);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) out.push_back(lines[i]);
    return out;
}
