// The Windows side of screenshots and thumbnails: a slot thumbnail read back into a DIB
// section, the files it refuses, and a screenshot writer thread that shutdown waits for.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "stage_support.h"
#include "video_screenshot.h"

namespace {

// Writes picture files into a temporary directory named after the process and checks what lands
// there or loads back. WindowsFiles paints a known pattern into the stage picture before each
// test. The thumbnail test then damages copies of one good file, while the screenshot test swaps
// the write call for a slow one, so that two saves are still running when it counts them. Paths
// are built from scratch, so make_scratch has to run first.
std::string scratch;

void make_scratch(void)
{
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // GetTempPathA ends its path with a backslash, so the name is joined directly; the process id
    // keeps parallel runs apart.
    scratch = std::string(tmp) + "vantrel_files_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(scratch.c_str(), nullptr);
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

class WindowsFiles : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        make_scratch();
        // Red follows x, green y and blue x + y, so shifted, flipped or channel-swapped pixels
        // show up. Pixel (33, 2) has red 1, green 2, blue 3, which is 0x0843.
        for (int y = 0; y < 224; y++)
            for (int x = 0; x < 320; x++) px(x, y) = (uint16_t)((x & 31) << 11 | (y & 63) << 5 | ((x + y) & 31));
    }
};

TEST_F(WindowsFiles, ThumbnailLoadGivesBackTheWrittenPixelsAndRefusesBadFiles)
{
    std::string path = scratch + "\\Game.vn1.bmp";
    ASSERT_EQ(state_thumbnail_write(path.c_str()), 1);
    std::vector<uint8_t> file = read_file_bytes(path);
    // 54 bytes of headers plus 128 x 96 x 3 = 36864 of pixels; a row is 384 bytes, a multiple of
    // 4, so it needs no padding.
    ASSERT_EQ(file.size(), 36918u);
    HBITMAP bmp = (HBITMAP)state_thumbnail_load(path.c_str());
    ASSERT_NE(bmp, nullptr);
    DIBSECTION dib{};
    // GetObjectA fills a whole DIBSECTION only for a DIB section; for other bitmaps it returns the
    // smaller size of a BITMAP.
    ASSERT_EQ(GetObjectA(bmp, sizeof dib, &dib), (int)sizeof dib);
    EXPECT_EQ(dib.dsBm.bmWidth, 128);
    EXPECT_EQ(dib.dsBm.bmHeight, 96);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 24);
    EXPECT_EQ(dib.dsBmih.biHeight, 96);  // bottom-up, as the file
    EXPECT_EQ(std::memcmp(dib.dsBm.bmBits, file.data() + 54, 36864), 0);
    DeleteObject(bmp);

    // Each case sets one byte and keeps the first keep bytes. Byte 19 makes the width 0x1080 =
    // 4224, and byte 11 makes the pixel offset 0x9036 = 36918, the very end of the file. The last
    // two rewrite the 'B' already there, so only their length is wrong.
    struct Bad {
        const char *name;
        size_t at;
        uint8_t value;
        size_t keep;
    } bad[] = {{"magic", 0, 'X', 36918},    {"width", 19, 0x10, 36918}, {"height", 22, 0, 36918},
               {"offset", 11, 0x90, 36918}, {"short", 0, 'B', 36917},   {"header", 0, 'B', 40}};
    for (const Bad &b : bad) {
        std::vector<uint8_t> f(file.begin(), file.begin() + b.keep);
        f[b.at] = b.value;
        std::string p = scratch + "\\bad.bmp";
        write_bytes(p, f);
        EXPECT_EQ(state_thumbnail_load(p.c_str()), nullptr) << b.name;
        DeleteFileA(p.c_str());
    }
    EXPECT_EQ(state_thumbnail_load((scratch + "\\missing.bmp").c_str()), nullptr);
    DeleteFileA(path.c_str());
}

void shots_path(const char *, const char *, char *out, int max)
{
    std::snprintf(out, (size_t)max, "%s\\shots\\Game.png", scratch.c_str());
}
const char *game_word(void) { return "Game"; }

// A disk that takes its time.
size_t slow_write(const void *data, size_t size, size_t count, FILE *file)
{
    Sleep(400);
    return std::fwrite(data, size, count, file);
}

TEST_F(WindowsFiles, ShutdownWaitsForASlowWriter)
{
    CreateDirectoryA((scratch + "\\shots").c_str(), nullptr);
    video_shell_host.asset_path = shots_path;
    video_shell_host.game_name = game_word;
    app_settings.screenshot_output = SCREENSHOT_RAW;
    app_settings.screenshot_size = 0;
    screenshot_file_ops.write = slow_write;
    char first[512] = "", second[512] = "";
    ASSERT_EQ(screenshot_save(first, sizeof first), 1);
    ASSERT_EQ(screenshot_save(second, sizeof second), 1);
    // Holds because every write call sleeps 400 ms first, far longer than the two saves take to
    // return.
    EXPECT_EQ(screenshot_in_flight(), 2);
    EXPECT_EQ(screenshot_wait_pending(), 1);
    EXPECT_EQ(screenshot_in_flight(), 0);
    // Both files are whole PNG files; within one second the second has "_2" (or both
    // fell into different seconds and neither has a suffix).
    std::string a = scratch + "\\shots\\" + first, b = scratch + "\\shots\\" + second;
    std::vector<uint8_t> pa = read_file_bytes(a), pb = read_file_bytes(b);
    ASSERT_GT(pa.size(), 57u);
    EXPECT_EQ(std::memcmp(pa.data(), "\x89PNG", 4), 0);
    EXPECT_EQ(pa, pb);
    std::string s1 = first, s2 = second;
    ASSERT_EQ(s1.rfind("Game_", 0), 0u);
    if (s1.substr(0, 20) == s2.substr(0, 20)) EXPECT_EQ(s2, s1.substr(0, s1.size() - 4) + "_2.png");
    screenshot_file_ops_default();
    DeleteFileA(a.c_str());
    DeleteFileA(b.c_str());
    // Only an empty directory can be removed, so both files go first.
    RemoveDirectoryA((scratch + "\\shots").c_str());
    StageState::running = 0;
    EXPECT_EQ(screenshot_save(first, sizeof first), 0);
}

}  // namespace
