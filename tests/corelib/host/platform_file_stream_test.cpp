// Plain binary file streams: open for reading only, read, read a line, seek, tell, close
// and the error flag.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lumo_host.h"
#include "test_cases.h"

namespace {

// Gives each test its own copy of the sample file: SetUp writes it with the C library, so the
// reads under test never depend on the code they check, and TearDown deletes it.
class CorelibFileStream : public ::testing::Test {
protected:
    std::string path;
    // The parts are 11, 8, 300 and 4 bytes long, 323 in all, so lines start at 0, 11, 19 and 320;
    // the seek and line tests count on these numbers.
    const std::string contents = std::string("first line\nsecond\r\n") + std::string(300, 'z') + "\nend";

    void SetUp() override
    {
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Instantiated suite and test names contain slashes, as in Modes/CorelibFileMode, which a
        // path would take for directories, so the joined name goes through test_name_of first.
        path = ::testing::TempDir() + "corelib_file_stream_" +
               test_name_of((std::string(test->test_suite_name()) + "_" + test->name()).c_str()) + ".bin";
        // Binary mode stops systems that translate line ends from storing \n as \r\n, which would
        // shift the later offsets.
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(contents.data(), 1, contents.size(), f);
        std::fclose(f);
    }
    void TearDown() override { std::remove(path.c_str()); }
};

struct ModeCase {
    const char *name;
    const char *mode;
    bool opens;
};
VANTREL_PRINT_CASE_BY_NAME(ModeCase)

const ModeCase mode_cases[] = {
    {"r", "r", true},        {"rb", "rb", true},     {"w", "w", false},    {"wb", "wb", false},
    {"r plus", "r+", false}, {"append", "a", false}, {"empty", "", false},
};

class CorelibFileMode : public CorelibFileStream, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CorelibFileMode, OpensForReadingOnly)
{
    const ModeCase &c = GetParam();
    RFILE *f = rfopen(path.c_str(), c.mode);
    EXPECT_EQ(f != nullptr, c.opens);
    if (f) {
        EXPECT_EQ(rfclose(f), 0);
    }
    // Nothing was written through a refused mode.
    FILE *check = std::fopen(path.c_str(), "rb");
    ASSERT_NE(check, nullptr);
    // At the end ftell gives the size: 323 if the file is untouched, 0 if a write mode had
    // truncated it.
    std::fseek(check, 0, SEEK_END);
    EXPECT_EQ(std::ftell(check), (long)contents.size());
    std::fclose(check);
}

INSTANTIATE_TEST_SUITE_P(Modes, CorelibFileMode, ::testing::ValuesIn(mode_cases), case_name<ModeCase>);

TEST_F(CorelibFileStream, MissingFileAndNullArgumentsAreRefused)
{
    EXPECT_EQ(rfopen((path + ".missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(rfopen(nullptr, "rb"), nullptr);
    EXPECT_EQ(rfopen(path.c_str(), nullptr), nullptr);
    char line[8];
    // The buffer and sizes are valid here, so the null stream alone must cause each call's failure
    // value.
    EXPECT_EQ(rfread(line, 1, sizeof line, nullptr), 0u);
    EXPECT_EQ(filestream_gets(nullptr, line, sizeof line), nullptr);
    EXPECT_EQ(rfseek(nullptr, 0, 0), -1);
    EXPECT_EQ(rftell(nullptr), -1);
    EXPECT_NE(rferror(nullptr), 0);
    EXPECT_EQ(rfclose(nullptr), -1);
}

TEST_F(CorelibFileStream, ReadsWholeItems)
{
    RFILE *f = rfopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[400] = {};
    EXPECT_EQ(rfread(buffer, 4, 2, f), 2u);
    EXPECT_EQ(std::string(buffer, 8), "first li");
    EXPECT_EQ(rftell(f), 8);
    // Past the end: only the whole items that were there.
    EXPECT_EQ(rfseek(f, -5, 2), 0);
    // The seek left the position at 318 with five bytes to go: two whole 2-byte items are counted,
    // and the odd byte is consumed too, which is why the next read gives 0. Reaching the end does
    // not set the error flag.
    EXPECT_EQ(rfread(buffer, 2, 10, f), 2u);
    EXPECT_EQ(rferror(f), 0);
    EXPECT_EQ(rfread(buffer, 1, 10, f), 0u);
    EXPECT_EQ(rferror(f), 0);
    EXPECT_EQ(rfclose(f), 0);
}

TEST_F(CorelibFileStream, ReadsLines)
{
    RFILE *f = rfopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[64];
    ASSERT_NE(filestream_gets(f, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "first line\n");
    ASSERT_NE(filestream_gets(f, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "second\r\n");  // binary: the CR stays
    // A long line is read in chunks of at most len - 1 bytes.
    ASSERT_NE(filestream_gets(f, line, sizeof line), nullptr);
    EXPECT_EQ(std::strlen(line), sizeof line - 1);
    // The first chunk took 63 of the 300 z's. Three more full chunks make 252, and the fourth
    // stops at the newline after the remaining 48.
    for (int n = 0; n < 4; n++) ASSERT_NE(filestream_gets(f, line, sizeof line), nullptr);
    EXPECT_EQ(std::string(line), std::string(300 - 4 * 63, 'z') + "\n");
    ASSERT_NE(filestream_gets(f, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "end");
    EXPECT_EQ(filestream_gets(f, line, sizeof line), nullptr);
    EXPECT_EQ(rferror(f), 0);
    EXPECT_EQ(filestream_gets(f, line, 0), nullptr);
    EXPECT_EQ(rfclose(f), 0);
}

// One seek from a known position: the test goes to first, then applies offset from origin 0
// (start), 1 (current) or 2 (end). A refused seek returns -1, sets the error flag and leaves the
// position at first; going past the end is allowed.
struct SeekCase {
    const char *name;
    int64_t first;  // from the start
    int64_t offset;
    int origin;
    int result;
    int64_t at;  // the position after the seek
    bool error;
};
VANTREL_PRINT_CASE_BY_NAME(SeekCase)

const SeekCase seek_cases[] = {
    {"from the start", 0, 11, 0, 0, 11, false},
    {"from the current position", 11, 7, 1, 0, 18, false},
    {"back from the current position", 11, -11, 1, 0, 0, false},
    {"from the end", 0, -3, 2, 0, 320, false},
    {"past the end", 0, 1000, 0, 0, 1000, false},
    {"before the start", 5, -10, 1, -1, 5, true},
    {"unknown origin", 5, 0, 3, -1, 5, true},
    {"negative origin", 5, 0, -1, -1, 5, true},
};

class CorelibFileSeek : public CorelibFileStream, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(CorelibFileSeek, MovesOrFlagsAnError)
{
    const SeekCase &c = GetParam();
    // The case from the end has 320 written out as 323 - 3, so a change to the contents must stop
    // here first.
    ASSERT_EQ(contents.size(), 323u);
    RFILE *f = rfopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(rfseek(f, c.first, 0), 0);
    EXPECT_EQ(rfseek(f, c.offset, c.origin), c.result);
    EXPECT_EQ(rftell(f), c.at);
    EXPECT_EQ(rferror(f) != 0, c.error);
    EXPECT_EQ(rfclose(f), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CorelibFileSeek, ::testing::ValuesIn(seek_cases), case_name<SeekCase>);

}  // namespace
