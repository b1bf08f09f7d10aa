// The .7z reader over archives of the 7zip tool: LZMA, LZMA2 with the BCJ filter, a solid
// block of several files with a folder entry; damaged archives fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive_test_support.h"
#include "archive_unpack.h"
#include "ops/archive_ops.h"
#include "archive/sevenzip.h"
#include "test_cases.h"

namespace {

// A name ending in "/" stands for a folder and carries no bytes. The two games sit at indexes 2
// and 3, which the cartridge test uses directly, so a member added before them would break it. The
// largest is 70000 bytes, the size of the buffers that later tests read into.
const Members solid_set = {
    {"docs/", ""},
    {"docs/readme.txt", "read me"},
    {"Game (USA).md", rom_bytes(70000, 4)},
    {"Game (Japan).md", rom_bytes(50000, 5)},
};

// Compares names exactly, letter case included, and returns the first matching index or -1. A
// folder has to be asked for without its slash: "docs", not "docs/".
int find(SevenZip *a, const char *name)
{
    char entry[512];
    for (int i = 0; i < sevenzip_entry_count(a); i++) {
        sevenzip_entry_name(a, i, entry, sizeof entry);
        if (!std::strcmp(entry, name)) return i;
    }
    return -1;
}

// The name labels the case in the test output; the switches go to make_7z as they stand and choose
// how the archive is packed.
struct MethodCase {
    const char *name;
    const char *switches;
};
VANTREL_PRINT_CASE_BY_NAME(MethodCase)
const MethodCase method_cases[] = {
    {"lzma", "-m0=LZMA"},
    {"lzma2 with bcj", "-m0=LZMA2 -mf=BCJ"},
    {"lzma2 solid", "-m0=LZMA2 -ms=on"},
};
class SevenZipRead : public ::testing::TestWithParam<MethodCase> {};
TEST_P(SevenZipRead, EntriesAreListedAndRead)
{
    // Where the archive cannot be made the test is skipped, not failed, since nothing about the
    // reader has been tried yet.
    if (!make_7z("read.7z", solid_set, GetParam().switches)) GTEST_SKIP() << "the 7zip tool cannot run here";
    SevenZip *a = sevenzip_open("read.7z");
    ASSERT_NE(a, nullptr);
    // Three files and the folder, which counts as an entry of its own.
    EXPECT_EQ(sevenzip_entry_count(a), 4);
    int folder = find(a, "docs");
    ASSERT_GE(folder, 0);
    EXPECT_EQ(sevenzip_is_directory(a, folder), 1);
    for (const auto &m : solid_set) {
        // The folder member keeps its slash in solid_set, so find would return -1 for it; it was
        // checked above as "docs".
        if (m.first.back() == '/') continue;
        int i = find(a, m.first.c_str());
        ASSERT_GE(i, 0) << m.first;
        EXPECT_EQ(sevenzip_is_directory(a, i), 0);
        EXPECT_EQ(sevenzip_entry_size(a, i), m.second.size());
        // Ten bytes more than the entry needs, so the returned count must be the entry's size and
        // not the buffer's.
        std::string out(m.second.size() + 10, '\0');
        EXPECT_EQ(sevenzip_extract(a, i, &out[0], (uint32_t)out.size()), (int32_t)m.second.size());
        EXPECT_EQ(out.substr(0, m.second.size()), m.second);
        // Cut to the buffer.
        char head[4];
        EXPECT_EQ(sevenzip_extract(a, i, head, sizeof head), 4);
        EXPECT_EQ(std::memcmp(head, m.second.data(), 4), 0);
    }
    // Five bytes hold four characters and the terminator, so "docs/readme.txt" has to come back as
    // "docs".
    char tiny[5];
    sevenzip_entry_name(a, find(a, "docs/readme.txt"), tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "docs");
    // Index 99 lies past the four entries and is answered with -1.
    EXPECT_EQ(sevenzip_extract(a, 99, tiny, 4), -1);
    sevenzip_close(a);
    std::remove("read.7z");
}
INSTANTIATE_TEST_SUITE_P(Archives, SevenZipRead, ::testing::ValuesIn(method_cases), case_name<MethodCase>);

TEST(SevenZip, ConsecutiveEntriesOfOneSolidBlockDecodeItOnce)
{
    if (!make_7z("solid.7z", solid_set, "-m0=LZMA2 -ms=on")) GTEST_SKIP() << "the 7zip tool cannot run here";
    SevenZip *a = sevenzip_open("solid.7z");
    ASSERT_NE(a, nullptr);
    // The counter is shared by the whole program and other tests raise it too, so the difference
    // is what counts.
    int before = sevenzip_blocks_decoded;
    std::string out(70000, '\0');
    for (const char *name : {"Game (USA).md", "Game (Japan).md", "docs/readme.txt"})
        EXPECT_GT(sevenzip_extract(a, find(a, name), &out[0], (uint32_t)out.size()), 0) << name;
    // Three reads from one block may add just 1: the decoded block has to be kept from one extract
    // to the next.
    EXPECT_EQ(sevenzip_blocks_decoded - before, 1);
    sevenzip_close(a);
    std::remove("solid.7z");
}

TEST(SevenZip, WithoutACartridgeTheFirstEntryThatIsNoFolderIsUnpacked)
{
    if (!make_7z("nogame.7z", {{"docs/", ""}, {"docs/manual.txt", "pages"}}, "-m0=LZMA"))
        GTEST_SKIP() << "the 7zip tool cannot run here";
    char out[512];
    ASSERT_EQ(archive_unpack_game("nogame.7z", out, sizeof out), UNPACK_TEMP_FILE);
    // The temporary file takes the extension of the entry it came from, here ".txt".
    EXPECT_EQ(std::string(out), temp_name("vtrl7z", ".txt"));
    EXPECT_EQ(read_file(out), "pages");
    std::remove(out);
    std::remove("nogame.7z");
}

TEST(SevenZip, TheCartridgeIsTakenOverOtherEntries)
{
    if (!make_7z("game.7z", solid_set, "-m0=LZMA2")) GTEST_SKIP() << "the 7zip tool cannot run here";
    char out[512];
    ASSERT_EQ(archive_unpack_game("game.7z", out, sizeof out), UNPACK_TEMP_FILE);
    EXPECT_EQ(std::string(out), temp_name("vtrl7z", ".md"));
    std::string got = read_file(out);
    // Either game will do; the test does not fix which of the two is preferred.
    EXPECT_TRUE(got == solid_set[2].second || got == solid_set[3].second);
    std::remove(out);
    std::remove("game.7z");
}

TEST(SevenZip, DamagedArchivesFailWithoutReadingPastThem)
{
    if (!make_7z("whole.7z", solid_set, "-m0=LZMA2")) GTEST_SKIP() << "the 7zip tool cannot run here";
    std::string bytes = read_file("whole.7z");
    // A .7z keeps its list of entries at the end, so the first half alone has lost it.
    std::string cut = bytes.substr(0, bytes.size() / 2);
    std::string flipped = bytes;
    // Starts past the 32-byte start header and stops 200 bytes before the end, so the damage falls
    // in between, one byte in 97.
    for (size_t i = 40; i < flipped.size() - 200; i += 97) flipped[i] ^= 0x55;
    std::string header_only = bytes.substr(0, 32);
    // These three have no list of entries left and must be refused on opening. The flipped archive
    // is not among them, because it may still open.
    for (const std::string &damaged : {cut, header_only, std::string("7z\xBC\xAF\x27\x1C", 6)}) {
        put_file("damaged.7z", damaged);
        EXPECT_EQ(sevenzip_open("damaged.7z"), nullptr);
    }
    // Here no result is demanded: opening, extracting and unpacking may succeed or fail, as long
    // as they come back.
    for (const std::string &damaged : {cut, flipped, header_only}) {
        put_file("damaged.7z", damaged);
        SevenZip *a = sevenzip_open("damaged.7z");
        if (a) {
            std::string out(70000, '\0');
            for (int i = 0; i < sevenzip_entry_count(a); i++) sevenzip_extract(a, i, &out[0], (uint32_t)out.size());
            sevenzip_close(a);
        }
        char path[512];
        int kind = archive_unpack_game("damaged.7z", path, sizeof path);
        // An unpack that succeeds in spite of the damage leaves a temporary file behind, which has
        // to go as well.
        if (kind == UNPACK_TEMP_FILE) std::remove(path);
    }
    EXPECT_EQ(sevenzip_open("missing.7z"), nullptr);
    std::remove("whole.7z");
    std::remove("damaged.7z");
}

}  // namespace
