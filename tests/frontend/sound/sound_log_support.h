// Shared by the sound register shadow and VGM log tests: tone programs assembled into
// game images, the shell's road to a running game, and a reader of VGM files.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "config.h"
#include "shell/frame_runner.h"
#include "shell/game_session.h"
#include "machine.h"
#include "base/notify.h"
#include "ops/shell_ops.h"
#include "shell_road.h"
#include "test_machine.h"

// A 68000 program for a Mega Drive image, word by word, placed at $400.
struct Program68k {
    std::vector<uint16_t> words;
    void w(uint16_t v) { words.push_back(v); }
    void l(uint32_t v)
    {
        w((uint16_t)(v >> 16));
        w((uint16_t)v);
    }
    void move_b(uint8_t value, uint32_t address)
    {
        w(0x13FC);
        w(value);
        l(address);
    }
    void move_w(uint16_t value, uint32_t address)
    {
        w(0x33FC);
        w(value);
        l(address);
    }
    // About 10 x n + 20 CPU cycles.
    void delay(uint16_t n)
    {
        w(0x303C);
        w(n);
        w(0x51C8);
        w(0xFFFE);
    }
    // The Z80 bus taken, so the FM chip is reachable.
    void take_z80_bus(void)
    {
        w(0x46FC);
        w(0x2700);
        move_w(0x100, 0xA11200);
        move_w(0x100, 0xA11100);
    }
    // An FM register write with a wait longer than one chip sample after it.
    void fm(int port, uint8_t reg, uint8_t value)
    {
        move_b(reg, 0xA04000 + 2 * port);
        move_b(value, 0xA04001 + 2 * port);
        delay(20);
    }
    void psg(uint8_t byte)
    {
        move_b(byte, 0xC00011);
        delay(2);
    }
    size_t here(void) const { return words.size() * 2; }
    void branch_to(size_t at)  // bra.w back to a byte offset of the program
    {
        int32_t d = (int32_t)at - (int32_t)(here() + 2);
        w(0x6000);
        w((uint16_t)d);
    }
    void stop_here(void) { w(0x60FE); }
};

// FM channel 1 as one carrier (algorithm 7, S4 loud) at fnum/block, and PSG channel 0 at
// its period and a loud volume (no PSG tone for period 0). fnum 0x43B in block 4 is
// 0x43B x 2^3 x 7670453 / (144 x 2^20) = 440 Hz; a PSG period p is 3579545 / (32 p) Hz.
inline void tone_setup(Program68k &p, uint16_t fnum, uint8_t block, uint16_t psg_period)
{
    p.take_z80_bus();
    for (int j = 0; j < 16; j += 4) {
        p.fm(0, (uint8_t)(0x30 + j), 0x01);
        p.fm(0, (uint8_t)(0x40 + j), j == 12 ? 0x00 : 0x7F);
        p.fm(0, (uint8_t)(0x50 + j), 0x1F);
        p.fm(0, (uint8_t)(0x60 + j), 0x00);
        p.fm(0, (uint8_t)(0x70 + j), 0x00);
        p.fm(0, (uint8_t)(0x80 + j), 0x0F);
    }
    p.fm(0, 0xB0, 0x07);
    p.fm(0, 0xB4, 0xC0);
    p.fm(0, 0xA4, (uint8_t)(block << 3 | fnum >> 8));
    p.fm(0, 0xA0, (uint8_t)fnum);
    p.fm(0, 0x28, 0xF0);
    if (!psg_period) return;  // the PSG stays silent
    p.psg((uint8_t)(0x80 | (psg_period & 15)));
    p.psg((uint8_t)(psg_period >> 4));
    p.psg(0x92);
}

inline std::vector<uint8_t> md_image(const Program68k &p)
{
    std::vector<uint8_t> rom(0x20000, 0);
    rom_put_md_header(rom, "SEGA MEGA DRIVE ");
    rom_put32(rom, 4, 0x400);  // the program starts past the handlers at $300 and $340
    rom_put_words(rom, 0x400, p.words);
    rom_put16(rom, 0x300, 0x4E73);
    rom_put16(rom, 0x340, 0x4E73);
    return rom;
}

// A Master System image running Z80 code from address 0.
inline std::vector<uint8_t> sms_image(const std::vector<uint8_t> &code)
{
    std::vector<uint8_t> rom(0x8000, 0);
    rom_put_bytes(rom, 0, code);
    rom_put_bytes(rom, 0x7FF0, {'T', 'M', 'R', ' ', 'S', 'E', 'G', 'A'});
    return rom;
}

inline void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The last notices, for the tests that read them.
inline std::vector<std::string> &notices(void)
{
    static std::vector<std::string> n;
    return n;
}

// Opens the image as the program opens a game, with the settings' defaults and the
// notices kept.
class SoundGame : public ::testing::Test {
protected:
    uint16_t pixels[720 * 576];
    NotifyHost saved_hooks;
    void SetUp() override
    {
        shell_road_prepare();
        notices().clear();
        saved_hooks = notify_host;
        notify_host.status_bar_text = [](const char *text) { notices().push_back(text); };
        frame_bitmap.data = pixels;
        frame_bitmap.width = 720;
        frame_bitmap.height = 576;
        frame_bitmap.pitch = 1440;
    }
    void TearDown() override
    {
        if (game_running) game_close();
        notify_host = saved_hooks;
        core_config_set_defaults(&core_config);
        shell_ops_reset_all();
        frame_bitmap.data = nullptr;
    }
    void open(const std::vector<uint8_t> &image, const char *name)
    {
        write_file(name, image);
        ASSERT_EQ(game_open(name), 1);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; i++) runloop_run_frame(0, 1);
    }
    // The left channel of n frames as the frame runner mixes them.
    std::vector<double> listen(int n)
    {
        std::vector<double> out;
        for (int i = 0; i < n; i++) {
            runloop_run_frame(0, 1);
            int count = 0;
            const int16_t *s = frame_runner_sound(&count);
            for (int j = 0; j < count; j++) out.push_back(s[2 * j]);
        }
        return out;
    }
};

inline double rms(const std::vector<double> &x)
{
    double sum = 0;
    for (double v : x) sum += v * v;
    return x.empty() ? 0 : std::sqrt(sum / (double)x.size());
}

inline std::vector<uint8_t> read_file(const std::string &path) { return shell_road_read(path); }

inline uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// One command of a VGM stream, at the sample position the waits before it reach.
struct VgmCommand {
    uint8_t op;
    uint8_t a, b;       // operands (a alone for 0x50)
    uint32_t wait;      // 0x61: the samples
    uint64_t position;  // samples before it
};

// The commands from the data offset to the end mark; empty when the stream is malformed.
inline std::vector<VgmCommand> vgm_commands(const std::vector<uint8_t> &file)
{
    std::vector<VgmCommand> out;
    if (file.size() < 0x40) return out;
    size_t at = 0x34 + le32(file, 0x34);
    uint64_t position = 0;
    while (at < file.size()) {
        VgmCommand c{file[at], 0, 0, 0, position};
        switch (c.op) {
        case 0x50:
            if (at + 2 > file.size()) return {};
            c.a = file[at + 1];
            at += 2;
            break;
        case 0x51:
        case 0x52:
        case 0x53:
        case 0xB2:
            if (at + 3 > file.size()) return {};
            c.a = file[at + 1];
            c.b = file[at + 2];
            at += 3;
            break;
        case 0x61:
            if (at + 3 > file.size()) return {};
            c.wait = (uint32_t)file[at + 1] | (uint32_t)file[at + 2] << 8;
            position += c.wait;
            at += 3;
            break;
        case 0x66: out.push_back(c); return out;
        default: return {};
        }
        out.push_back(c);
    }
    return {};
}
