/*
 * Gives a test case its own temporary folder, fills it with small track files and reads the
 * results back as comparable text. The builders return plain byte vectors, which the folder's
 * write methods put on disk for the loader. The table text and the destructor both work on the
 * shared cdd.toc, so the text has to be taken before the folder goes out of scope.
 */
#include "disc_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define disc_fixture_pid _getpid
#else
#include <unistd.h>
#define disc_fixture_pid getpid
#endif

#include "mcd_cd.h"
#include "platform_log_capture.h"

namespace disc_fixture {

CaseFolder::CaseFolder()
{
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string id = t ? std::string(t->test_suite_name()) + "." + t->name() : "none";
    char tag[24];
    // The mask keeps the hash to 8 hex digits, so with the underscore, a 10-digit process id and
    // the terminator the tag needs at most 20 of its 24 bytes.
    std::snprintf(tag, sizeof tag, "%08zx_%u", std::hash<std::string>{}(id)&0xFFFFFFFFu, (unsigned)disc_fixture_pid());
    std::error_code e;
    std::filesystem::path p = std::filesystem::path(::testing::TempDir()) / (std::string("corelib_disc_") + tag);
    std::filesystem::remove_all(p, e);
    std::filesystem::create_directories(p, e);
    dir = p.generic_string() + "/";
}

CaseFolder::~CaseFolder()
{
    // The table is closed first because Windows does not delete a file that is still open.
    cdd_toc_close();
    std::error_code e;
    std::filesystem::remove_all(dir, e);
}

void CaseFolder::write(const std::string &name, const std::vector<uint8_t> &bytes) const
{
    FILE *f = std::fopen(path(name).c_str(), "wb");
    ASSERT_TRUE(f) << name;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void CaseFolder::write_text(const std::string &name, const std::string &text) const
{
    write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

void CaseFolder::write_sparse(const std::string &name, const std::vector<uint8_t> &head, int64_t size) const
{
    write(name, head);
    std::error_code e;
    std::filesystem::resize_file(path(name), (uintmax_t)size, e);
    ASSERT_FALSE(e) << name;
}

std::vector<uint8_t> data_track(int sectors, int sector_size, const char *serial)
{
    std::vector<uint8_t> v((size_t)sectors * sector_size, 0);
    size_t at = 0;
    if (sector_size == 2352) {
        static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        std::memcpy(v.data(), sync, 12);
        v[15] = 1;
        // A raw sector has 12 sync bytes and a 4-byte header whose last byte is the mode, so user
        // data starts at 16.
        at = 16;
    }
    std::memcpy(&v[at], "SEGADISCSYSTEM  ", 16);
    std::memcpy(&v[at + 0x100], "SEGA MEGA DRIVE ", 16);
    std::memcpy(&v[at + 0x180], serial, std::strlen(serial));
    return v;
}

std::vector<uint8_t> mp3_header(int rate_index) { return {0xFF, 0xFB, (uint8_t)(rate_index << 4), 0x64}; }

std::string toc_text()
{
    std::string s;
    for (int i = 0; i < cdd.toc.last && i < CD_TOC_ENTRIES; i++) {
        const CdTocTrack &t = cdd.toc.tracks[i];
        s += std::to_string(t.type) + ":" + std::to_string(t.start) + "-" + std::to_string(t.end) + " ";
    }
    return s + "|" + std::to_string(cdd.toc.end);
}

int log_count(const std::string &text)
{
    int n = 0;
    // A line adds one however often it contains the text.
    for (const CapturedLog &l : LogCapture::lines) n += l.text.find(text) != std::string::npos;
    return n;
}

}  // namespace disc_fixture
