/*
 * Makes the input files of the disc tests and the values they expect. Frame bytes and tone samples
 * are computed from their position alone, so a test can work out what any sector or sample must be
 * without keeping a copy. The frame and WAV builders use the same two formulas, and files are
 * written through disc_write into the folder of the running test. Ogg files take a detour: a WAV
 * is written, an outside encoder converts it, and the WAV is removed.
 */
#include "disc_files.h"

#include <chd_reader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

// Needs a running test, as the name comes from it. What an earlier run left in the folder is
// deleted, so files of that run cannot be picked up.
std::string disc_test_folder(void)
{
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(t->test_suite_name()) + "." + t->name();
    // Names of parameterized tests contain slashes, which would make nested folders:
    // "Writers/DiscChd" becomes "Writers_DiscChd".
    for (char &c : name)
        if (c == '/') c = '_';
    std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("vantrel_disc_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

void disc_write(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    // A failure here is recorded but only leaves this function; the calling test goes on.
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void disc_write_text(const std::string &path, const std::string &text)
{
    disc_write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> disc_read(const std::string &path)
{
    std::vector<uint8_t> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    // A missing file and an empty one both give an empty vector.
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// The last term tells the 256-byte blocks of a frame apart, which i * 5 alone would repeat. Frames
// 256 apart have equal data, since frame * 3 wraps in a byte.
uint8_t disc_data_byte(int frame, int i) { return (uint8_t)(frame * 3 + i * 5 + (i >> 8)); }

std::vector<uint8_t> disc_data_frames(int first, int count)
{
    std::vector<uint8_t> out((size_t)count * 2352, 0);
    for (int k = 0; k < count; k++) {
        uint8_t *s = out.data() + (size_t)k * 2352;
        s[0] = s[11] = 0;
        for (int i = 1; i < 11; i++) s[i] = 0xFF;
        // Header times start at two seconds, hence the 150. The digits are BCD: frame 749 gives
        // 899, which is 00:11:74 and is stored as 0x00, 0x11, 0x74.
        int f = first + k + 150;
        s[12] = (uint8_t)(f / 4500 / 10 << 4 | f / 4500 % 10);
        s[13] = (uint8_t)(f / 75 % 60 / 10 << 4 | f / 75 % 60 % 10);
        s[14] = (uint8_t)(f % 75 / 10 << 4 | f % 75 % 10);
        s[15] = 1;
        for (int i = 0; i < 2048; i++) s[16 + i] = disc_data_byte(first + k, i);
        // EDC (CRC-32 of the CD-ROM, reflected polynomial 0xD8018001) over bytes 0-2063,
        // then the parity bytes, so that writers may take them out and readers rebuild them.
        uint32_t edc = 0;
        for (int i = 0; i < 2064; i++) {
            edc ^= s[i];
            for (int b = 0; b < 8; b++) edc = edc >> 1 ^ (edc & 1 ? 0xD8018001u : 0);
        }
        for (int i = 0; i < 4; i++) s[2064 + i] = (uint8_t)(edc >> 8 * i);
        // Has to come last, because the parity covers the header, the data and the EDC.
        chd_cd_rebuild_ecc(s);
    }
    return out;
}

// A cosine, so sample 0 is the peak of 12,000. At 441 Hz the wave repeats every 100 samples.
int16_t disc_tone_sample(int64_t n, double hz)
{
    return (int16_t)std::lround(12000 * std::cos(2 * 3.14159265358979323846 * hz * n / 44100));
}

std::vector<uint8_t> disc_audio_frames(int first, int count, double hz)
{
    std::vector<uint8_t> out((size_t)count * 2352);
    for (size_t s = 0; s < out.size() / 4; s++) {
        // Counting from the start of the disc or file lets blocks made by separate calls join
        // without a jump.
        int16_t v = disc_tone_sample((int64_t)first * 588 + (int64_t)s, hz);
        out[4 * s] = (uint8_t)v, out[4 * s + 1] = (uint8_t)(v >> 8);
        // The right channel has half the level, so swapped channels can be noticed.
        out[4 * s + 2] = (uint8_t)(v / 2), out[4 * s + 3] = (uint8_t)((v / 2) >> 8);
    }
    return out;
}

void disc_write_wav(const std::string &path, int64_t silent, int64_t tone, double hz)
{
    std::vector<uint8_t> w;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) w.push_back((uint8_t)(v >> 8 * i));
    };
    auto u16 = [&](uint16_t v) { w.push_back((uint8_t)v), w.push_back((uint8_t)(v >> 8)); };
    uint32_t bytes = (uint32_t)((silent + tone) * 4);
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    // The size after this field: 4 for "WAVE", 24 for the format chunk, 12 for the extra chunk and
    // 8 for the data header, then the samples. They start at byte 56 of the file.
    u32(36 + 12 + bytes);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
    w.insert(w.end(), {'L', 'I', 'S', 'T'});
    u32(4);
    w.insert(w.end(), {'a', 'b', 'c', 'd'});  // a chunk before the samples
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    u32(bytes);
    for (int64_t n = 0; n < silent + tone; n++) {
        // The tone counts from the end of the silence and so begins at its peak.
        int16_t v = n < silent ? 0 : disc_tone_sample(n - silent, hz);
        u16((uint16_t)v), u16((uint16_t)(v / 2));
    }
    disc_write(path, w);
}

bool disc_run(const std::string &command)
{
#ifdef _WIN32
    (void)command;
    return false;
#else
    // The text goes to a shell, so callers have to quote their paths.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
#endif
}

bool disc_write_ogg(const std::string &path, int64_t silent, int64_t tone, double hz)
{
    std::string wav = path + ".wav";
    disc_write_wav(wav, silent, tone, hz);
    bool ok = disc_run("oggenc -Q -q 6 -o '" + path + "' '" + wav + "'");
    std::remove(wav.c_str());
    return ok;
}
