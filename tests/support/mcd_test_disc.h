// Discs for the stand-in Mega CD BIOS, shared by the tests and the benchmark: user data
// with a pattern no two sectors share, an ISO of such sectors, and a BIN of mode-1 data
// frames followed by a pregap and a 16-bit stereo tone, with its cue sheet.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

constexpr int MCD_DISC_DATA_FRAMES = 750;  // the BIN: data 0-750, pregap to 900, audio after
constexpr int MCD_DISC_AUDIO_START = 900;
constexpr double MCD_DISC_TONE_HZ = 1000.0;

// Sector s's 2,048 bytes of user data: its number and each word's offset; sector 0 also
// holds the disc header the loader looks for.
inline void mcd_disc_user_data(uint8_t *data, int s)
{
    for (int j = 0; j < 2048; j += 4) {
        data[j] = (uint8_t)(s >> 8);
        data[j + 1] = (uint8_t)s;
        data[j + 2] = (uint8_t)(j >> 8);
        data[j + 3] = (uint8_t)j;
    }
    if (s == 0) {
        std::memcpy(data, "SEGADISCSYSTEM  ", 16);
        std::memcpy(data + 0x100, "SEGA MEGA DRIVE ", 16);
        std::memcpy(data + 0x1F0, "U               ", 16);
    }
}

inline std::vector<uint8_t> mcd_disc_iso(int sectors)
{
    std::vector<uint8_t> d((size_t)sectors * 2048);
    for (int s = 0; s < sectors; s++) mcd_disc_user_data(&d[(size_t)s * 2048], s);
    return d;
}

// Raw frames: data, silence to the audio start, then audio_frames of the tone.
inline std::vector<uint8_t> mcd_disc_bin(int audio_frames)
{
    auto bcd = [](int v) { return (uint8_t)((v / 10) << 4 | (v % 10)); };
    const int frames = MCD_DISC_AUDIO_START + audio_frames;
    std::vector<uint8_t> d((size_t)frames * 2352, 0);
    for (int f = 0; f < MCD_DISC_DATA_FRAMES; f++) {
        uint8_t *p = &d[(size_t)f * 2352];
        std::memset(p + 1, 0xFF, 10);
        const int a = f + 150;
        p[12] = bcd(a / 4500);
        p[13] = bcd(a / 75 % 60);
        p[14] = bcd(a % 75);
        p[15] = 1;
        mcd_disc_user_data(p + 16, f);
    }
    for (int f = MCD_DISC_AUDIO_START; f < frames; f++) {
        for (int i = 0; i < 588; i++) {
            const double t = ((double)(f - MCD_DISC_AUDIO_START) * 588 + i) / 44100.0;
            const int16_t v =
                (int16_t)std::lround(9000.0 * std::sin(2 * 3.14159265358979323846 * MCD_DISC_TONE_HZ * t));
            uint8_t *p = &d[(size_t)f * 2352 + (size_t)i * 4];
            p[0] = p[2] = (uint8_t)v;
            p[1] = p[3] = (uint8_t)((uint16_t)v >> 8);
        }
    }
    return d;
}

// The sheet of a BIN named bin_name (beside the sheet): data track, then the audio track
// with its pregap.
inline std::string mcd_disc_cue(const std::string &bin_name)
{
    return "FILE \"" + bin_name +
           "\" BINARY\n"
           "  TRACK 01 MODE1/2352\n"
           "    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n"
           "    INDEX 00 00:10:00\n"
           "    INDEX 01 00:12:00\n";
}

// Writes a disc file whole; false when it cannot.
inline bool mcd_disc_write_file(const std::string &path, const void *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
