// The tool windows' size unit, file filters and whole-file helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/whole_files.h"
#include "debugger/debugger_shared.h"
#include "ops/notice_ops.h"
#include "ops/shell_ops.h"
#include "base/paths.h"

namespace debugger_shared_test {

namespace {

// Exercises helpers that the tool windows share: scaling by the font unit, the filter string for
// file dialogs, and reading and writing whole files. The file tests use real files in a folder
// that SetUp makes and TearDown deletes. Notices are recorded in this vector, so that a failed
// call is checked for its message as well as its result.
std::vector<std::string> notices;

class DebuggerShared : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        shell_ops_reset_all();
        notices.clear();
        notice_ops.notify = [](const char *t) { notices.push_back(t); };
        dir = ::testing::TempDir() + "debugger_shared" + std::to_string(platform_process_id()) + "/";
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        debugger_set_font_unit(13);
        // The hook is global; left in place it would delete the temporary file of later writes in
        // this process.
        file_write_atomic_before_move = nullptr;
        shell_ops_reset_all();
    }
};

TEST_F(DebuggerShared, ScaleFollowsTheUiFont)
{
    struct Row {
        int height, n, scaled;
    };
    // The result is n * height / 13 rounded to the nearest: 38 * 20 / 13 = 58.46 gives 58, 8 * 16
    // / 13 = 9.85 gives 10. Heights under 13 count as 13, so a small font shrinks nothing.
    const Row rows[] = {{13, 13, 13}, {13, 190, 190}, {20, 13, 20}, {20, 38, 58},
                        {16, 8, 10},  {8, 13, 13},    {8, 190, 190}};
    for (const Row &r : rows) {
        debugger_set_font_unit(r.height);
        EXPECT_EQ(r.scaled, debugger_scale(r.n)) << "font " << r.height << ", n " << r.n;
    }
}

TEST_F(DebuggerShared, FilterBecomesADoubleNulList)
{
    char out[256];
    file_filter_build("Binary files (*.bin)|*.bin|All files (*.*)|*.*", out);
    // The literal spells out one closing NUL and the language adds another, so the comparison
    // covers the double NUL at the end.
    const char expected[] = "Binary files (*.bin)\0*.bin\0All files (*.*)\0*.*\0";
    EXPECT_EQ(0, std::memcmp(expected, out, sizeof expected));

    // 30 pairs of 11 characters: the first 254 hold 23 whole pairs and the name "A".
    std::string long_filter;
    for (int i = 0; i < 30; i++) long_filter += "Abcd|*.abc|";
    file_filter_build(long_filter.c_str(), out);
    int entries = 0;
    const char *p = out;
    for (; *p; p += std::strlen(p) + 1) entries++;
    // 23 pairs are 46 entries; the name "A" without a pattern is dropped. p then stands on the
    // closing NUL, 6 characters after the start of the last "*.abc".
    EXPECT_EQ(46, entries);
    EXPECT_STREQ("*.abc", p - 6);
}

TEST_F(DebuggerShared, ReadTakesUpToSixteenMegabytes)
{
    struct Row {
        uint64_t size;
        bool loads;
    };
    const Row rows[] = {{0, false}, {1, true}, {16777216, true}, {16777217, false}};
    for (const Row &r : rows) {
        notices.clear();
        std::string path = dir + "f" + std::to_string(r.size) + ".bin";
        {
            std::ofstream(path, std::ios::binary);
        }
        std::filesystem::resize_file(path, r.size);
        // Starts at 99 so that a refused file is seen to set it to 0.
        uint32_t length = 99;
        uint8_t *data = debugger_read_file(path.c_str(), &length);
        EXPECT_EQ(r.loads, data != nullptr) << r.size;
        EXPECT_EQ(r.loads ? (uint32_t)r.size : 0u, length);
        if (r.loads) EXPECT_TRUE(notices.empty());
        else EXPECT_EQ(std::vector<std::string>{"That file is empty or too large"}, notices) << r.size;
        // The caller owns the buffer. For a refused file this frees null, which does nothing.
        std::free(data);
        std::filesystem::remove(path);
    }
    notices.clear();
    EXPECT_EQ(nullptr, debugger_read_file((dir + "missing.bin").c_str(), nullptr));
    EXPECT_EQ(std::vector<std::string>{"Could not open that file"}, notices);
}

TEST_F(DebuggerShared, FailedWriteLeavesTheOldFile)
{
    std::string path = dir + "dump.bin";
    ASSERT_TRUE(debugger_write_file(path.c_str(), "old", 3));
    // The move over the old file fails: the folder the temporary lies in is gone.
    file_write_atomic_before_move = [](const char *temporary, const char *) { std::remove(temporary); };
    // The new bytes went to a temporary file, which the hook has just removed, so the move has
    // nothing to put over "old".
    EXPECT_FALSE(debugger_write_file(path.c_str(), "new data", 8));
    EXPECT_EQ(std::vector<std::string>{"Could not write that file"}, notices);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ("old", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    EXPECT_FALSE(debugger_write_file((dir + "no/such/folder.bin").c_str(), "x", 1));
}

}  // namespace

}  // namespace debugger_shared_test
