/*
 * Gives the cover tests a throwaway folder on disk and cover state that starts afresh for every
 * test. SetUp points the folder hook of the shared cover_system table at that folder and swaps its
 * exists and open_read hooks for counting wrappers, which pass the call on to the saved defaults.
 * Tests then write pictures or raw bytes, run the cover code and read cover_calls to tell a cached
 * result from a file access. TearDown puts the hooks back and removes the folder.
 */
#include "cover_test_support.h"

#include "browser_test_support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "cover_files.h"
#include "cover_system.h"
#include "cover_thumbnail.h"
#include "thumbs_cache.h"

namespace fs = std::filesystem;

CoverCalls cover_calls;

namespace {

// Owns the text behind the pointer that test_covers hands out, so it has to outlive the call;
// SetUp replaces it for the next test.
std::string covers_now;
CoverSystem plain;

const char *test_covers(void) { return covers_now.c_str(); }
int counted_exists(const char *path)
{
    cover_calls.exists++;
    return plain.exists(path);
}
FILE *counted_open(const char *path)
{
    cover_calls.opens++;
    return plain.open_read(path);
}

}  // namespace

std::vector<uint8_t> solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> p((size_t)width * height * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
        p[i + 3] = a;
    }
    return p;
}

void CoverTest::SetUp()
{
    fs::path dir = fs::temp_directory_path() /
                   ("vantrel_covers_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    scratch_ = dir.string();
    covers_ = win_path(scratch_) + "\\Covers";
    covers_now = covers_;
    cover_system_reset();
    // The copy is taken after the reset and before the wrappers go in. Taken later it would hold
    // counted_exists and counted_open, which would then call themselves without end.
    plain = cover_system;
    cover_system.covers_folder = test_covers;
    cover_system.exists = counted_exists;
    cover_system.open_read = counted_open;
    cover_calls = CoverCalls{};
    cover_folder_forget();
    cover_set_shape(COVER_SQUARE, 0);
    decoded_slots_free();
    thumbs_cache_reset();
    cover_init();
    fs::create_directories(native_path(covers_));
}

void CoverTest::TearDown()
{
    thumbs_cache_reset();
    decoded_slots_free();
    cover_system_reset();
    cover_folder_forget();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(scratch_, ignored);
}

std::string CoverTest::at(const std::string &relative) const { return covers_ + "\\" + relative; }

std::string CoverTest::bytes(const std::string &relative, const std::string &content)
{
    fs::path p = native_path(at(relative));
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return at(relative);
}

std::string CoverTest::picture(const std::string &relative, int width, int height, const std::vector<uint8_t> &rgba)
{
    fs::path p = native_path(at(relative));
    fs::create_directories(p.parent_path());
    std::string name = p.string(), ext = p.extension().string();
    int ok = 0;
    if (ext == ".png") ok = stbi_write_png(name.c_str(), width, height, 4, rgba.data(), width * 4);
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    if (ext == ".bmp") {
        // 24-bit rows written whole: far quicker than the writer's pixel by pixel for large pictures.
        uint32_t row = ((uint32_t)width * 3 + 3) & ~3u, data = row * (uint32_t)height;
        uint8_t h[54] = {'B', 'M'};
        auto le32 = [&](int at, uint32_t v) {
            for (int k = 0; k < 4; k++) h[at + k] = (uint8_t)(v >> (8 * k));
        };
        le32(2, 54 + data);
        le32(10, 54);
        le32(14, 40);
        le32(18, (uint32_t)width);
        le32(22, (uint32_t)height);
        h[26] = 1;
        h[28] = 24;
        le32(34, data);
        std::ofstream out(name, std::ios::binary);
        out.write((const char *)h, 54);
        std::string line(row, '\0');
        // Rows go out bottom first, as a positive BMP height requires, and 2 - c turns RGB into
        // BGR. Alpha is dropped.
        for (int y = height - 1; y >= 0; y--) {
            for (int x = 0; x < width; x++)
                for (int c = 0; c < 3; c++) line[(size_t)x * 3 + c] = (char)rgba[((size_t)y * width + x) * 4 + 2 - c];
            out.write(line.data(), (std::streamsize)row);
        }
        ok = 1;
    }
    if (ext == ".jpg") ok = stbi_write_jpg(name.c_str(), width, height, 4, rgba.data(), 95);
    // An ending other than the three above leaves ok at 0, so the test fails here.
    EXPECT_TRUE(ok) << name;
    return at(relative);
}

std::string CoverTest::read(const std::string &relative) const
{
    std::ifstream f(native_path(at(relative)), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool CoverTest::present(const std::string &relative) const { return fs::exists(native_path(at(relative))); }

uint64_t CoverTest::length(const std::string &relative) const
{
    std::error_code e;
    uint64_t n = fs::file_size(native_path(at(relative)), e);
    return e ? 0 : n;
}

void CoverTest::touch_later(const std::string &relative)
{
    fs::path p = native_path(at(relative));
    // The new time is derived from the file's own, so the test need not wait for the clock to move
    // on.
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
}
