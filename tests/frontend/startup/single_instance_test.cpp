// Single-instance mutex name, the hand-over checks and the restart line.
#include "frontend/startup/single_instance.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
// These tests cover how a second start finds the first, hands a game path to it, and how the
// program restarts itself. The mutex name is derived from the program's path, so copies in
// different folders do not block each other. The hand-over checks run against a real temporary
// file and folder because the last check looks at the disk. Each refusal has its own result code,
// which shows which check stopped the message.
#define make_dir(p) _mkdir(p)
#else
#include <unistd.h>
#define make_dir(p) mkdir(p, 0755)
#endif

TEST(SingleInstance, MutexNameIsFnv1aOfLowerCasedPath)
{
    // The suffix is the 32-bit FNV-1a hash in hex. An empty path hashes no bytes, so its row shows
    // the algorithm's starting value, 811C9DC5.
    struct {
        const char *path;
        const char *name;
    } rows[] = {
        {"C:\\Games\\Vantrel\\Vantrel.exe", "Local\\VantrelGUI-39966CC9"},
        {"c:\\games\\vantrel\\VANTREL.EXE", "Local\\VantrelGUI-39966CC9"},  // case does not matter
        {"D:\\Other\\Vantrel.exe", "Local\\VantrelGUI-30858251"},           // a copy elsewhere runs beside it
        {"", "Local\\VantrelGUI-811C9DC5"},
    };
    for (auto &r : rows) {
        char name[64];
        single_instance_mutex_name(r.path, name, sizeof name);
        EXPECT_STREQ(name, r.name) << r.path;
    }
    // Only A-Z are folded; bytes above 0x7F are hashed as they are.
    EXPECT_NE(single_instance_path_hash("C:\\\xC4.exe"), single_instance_path_hash("C:\\\xE4.exe"));
}

TEST(SingleInstance, ProgramPathsCompareWithoutCase)
{
    EXPECT_TRUE(program_paths_equal("C:\\V\\Vantrel.exe", "c:\\v\\VANTREL.exe"));
    // The first path is a full prefix of the second, so comparing only up to the shorter length
    // would wrongly match.
    EXPECT_FALSE(program_paths_equal("C:\\V\\Vantrel.exe", "C:\\V\\Vantrel.exe.bak"));
    EXPECT_FALSE(program_paths_equal("C:\\V\\Vantrel.exe", "C:\\W\\Vantrel.exe"));
}

// Gives each test a directory with one real file and one real folder, the two cases the file check
// must tell apart.
class Handover : public ::testing::Test {
protected:
    std::string dir, file, folder;
    const char *own = "C:\\Games\\Vantrel.exe";
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vantrel-handover-XXXXXX";
#ifdef _WIN32
        // Without mkdtemp the name is fixed, placed under TEMP or, if that is not set, in the
        // current directory.
        dir = std::string(std::getenv("TEMP") ? std::getenv("TEMP") : ".") + "\\vantrel-handover-test";
        make_dir(dir.c_str());
        (void)tmpl;
#else
        dir = mkdtemp(tmpl);
#endif
        file = dir + "/Sonic.md";
        folder = dir + "/Games";
        FILE *f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("rom", f);
        std::fclose(f);
        make_dir(folder.c_str());
    }
    void TearDown() override
    {
        std::remove(file.c_str());
        // rmdir removes only empty directories, so the file and the inner folder have to go before
        // the outer one.
        rmdir(folder.c_str());
        rmdir(dir.c_str());
    }
    // The default sender differs from own in case, so each call that uses it also relies on the
    // comparison ignoring case. The output buffer may be null when only the result matters.
    HandoverResult send(uint64_t tag, const std::string &bytes, const char *sender = "c:\\games\\VANTREL.EXE",
                        char *out = nullptr)
    {
        return handover_check(tag, bytes.data(), bytes.size(), sender, own, out);
    }
};

TEST_F(Handover, AcceptsAnExistingFileFromTheSameProgram)
{
    char out[512] = "junk";
    // The length passed on is bytes.size(), which does not count a string's own terminator, so the
    // NUL has to be added as a real character of the message.
    std::string msg = file + std::string(1, '\0');
    ASSERT_EQ(send(HANDOVER_MAGIC, msg, "c:\\games\\VANTREL.EXE", out), HANDOVER_OK);
    EXPECT_EQ(std::string(out), file);
    EXPECT_EQ(HANDOVER_MAGIC, 0x564E5831u);  // "VNX1", first character in the top byte
}

TEST_F(Handover, RefusesEverythingElse)
{
    const std::string nul(1, '\0');
    const std::string good = file + nul;
    std::string long_msg = dir + "/" + std::string(600, 'x') + nul;
    // 511 characters and the NUL make 512 bytes, one more than the largest accepted message.
    std::string exactly_512 = std::string(511, 'a') + nul;
    // Each row fails at the check named by its result. The tag is compared as 64 bits, with the
    // magic expected in the low half. The empty path is two NULs, long enough to pass the size
    // check, so it is the file check that refuses it.
    struct {
        const char *what;
        uint64_t tag;
        std::string bytes;
        const char *sender;
        HandoverResult want;
    } rows[] = {
        {"wrong tag", 0x314E5856u, good, "C:\\Games\\Vantrel.exe", HANDOVER_WRONG_TAG},
        {"tag in the upper half", (uint64_t)HANDOVER_MAGIC << 32, good, "C:\\Games\\Vantrel.exe", HANDOVER_WRONG_TAG},
        {"one byte", HANDOVER_MAGIC, nul, "C:\\Games\\Vantrel.exe", HANDOVER_BAD_SIZE},
        {"512 bytes", HANDOVER_MAGIC, exactly_512, "C:\\Games\\Vantrel.exe", HANDOVER_BAD_SIZE},
        {"far too long", HANDOVER_MAGIC, long_msg, "C:\\Games\\Vantrel.exe", HANDOVER_BAD_SIZE},
        {"no closing NUL", HANDOVER_MAGIC, file, "C:\\Games\\Vantrel.exe", HANDOVER_NOT_TERMINATED},
        {"other program", HANDOVER_MAGIC, good, "C:\\Games\\Other.exe", HANDOVER_OTHER_PROGRAM},
        {"sender unknown", HANDOVER_MAGIC, good, nullptr, HANDOVER_OTHER_PROGRAM},
        {"a folder", HANDOVER_MAGIC, folder + nul, "C:\\Games\\Vantrel.exe", HANDOVER_NOT_A_FILE},
        {"a missing file", HANDOVER_MAGIC, dir + "/missing.md" + nul, "C:\\Games\\Vantrel.exe", HANDOVER_NOT_A_FILE},
        {"empty path", HANDOVER_MAGIC, nul + nul, "C:\\Games\\Vantrel.exe", HANDOVER_NOT_A_FILE},
    };
    for (auto &r : rows) {
        // The buffer starts with text, so finding it empty afterwards shows that a refusal clears
        // it and leaves no path a caller could open by mistake.
        char out[512] = "junk";
        EXPECT_EQ(handover_check(r.tag, r.bytes.data(), r.bytes.size(), r.sender, own, out), r.want) << r.what;
        EXPECT_STREQ(out, "") << r.what;
    }
    EXPECT_EQ(handover_check(HANDOVER_MAGIC, nullptr, 10, own, own, nullptr), HANDOVER_NO_DATA);
}

TEST_F(Handover, SizeLimitsAreInclusive)
{
    // 2 bytes (one character and NUL) and 511 bytes pass the size check; the
    // file check then decides.
    std::string two = std::string("a") + '\0';
    // Getting NOT_A_FILE and not BAD_SIZE is the proof that the size passed. It relies on the
    // working directory having no file named a.
    EXPECT_EQ(send(HANDOVER_MAGIC, two), HANDOVER_NOT_A_FILE);
    std::string max = std::string(510, 'a') + '\0';
    EXPECT_EQ(send(HANDOVER_MAGIC, max), HANDOVER_NOT_A_FILE);
}

TEST(Restart, CommandLine)
{
    // RESTART_LINE_MAX does not count the NUL, hence the extra byte.
    char out[RESTART_LINE_MAX + 1];
    // An empty game path adds no argument at all, not an empty pair of quotes.
    restart_command_line_build("C:\\V\\Vantrel.exe", 4242, "C:\\V\\vantrel.ini", "", out);
    EXPECT_STREQ(out, "\"C:\\V\\Vantrel.exe\" --restarted --after-pid 4242 --config \"C:\\V\\vantrel.ini\"");
    // The quotes keep a path with a space, such as Sonic 2.md, together as one argument.
    restart_command_line_build("C:\\V\\Vantrel.exe", 7, "C:\\V\\vantrel.ini", "D:\\Games\\Sonic 2.md", out);
    EXPECT_STREQ(out, "\"C:\\V\\Vantrel.exe\" --restarted --after-pid 7 --config \"C:\\V\\vantrel.ini\" "
                      "\"D:\\Games\\Sonic 2.md\"");
    // A path of 3000 characters overflows the line. The result is cut to exactly RESTART_LINE_MAX
    // characters and still terminated, and the return value is the length written.
    std::string huge(3000, 'g');
    int n = restart_command_line_build("C:\\V\\Vantrel.exe", 7, "C:\\V\\vantrel.ini", huge.c_str(), out);
    EXPECT_EQ(n, RESTART_LINE_MAX);
    EXPECT_EQ(std::strlen(out), (size_t)RESTART_LINE_MAX);
}
