// The file layer: the image-extension fallback and the "disc:\" dispatch.
#include "base/app_settings.h"
#include "base/file_layer.h"
#include "base/paths.h"
#include "test_support.h"

using FileLayerTest = ShellTest;

// Opens real files through the file layer and checks which file, if any, answers. A path without
// an extension that is not found is tried again with an image extension, for reading only, and the
// swap is logged. Paths starting with "disc:\" go to the drive reader, whose calls the fixture's
// hooks record. The remaining stream calls act on the FILE that file_open returned.
TEST_F(FileLayerTest, MissingTrackOpensTheImageExtension)
{
    app_settings.log = 1;
    write_file(folder + "/Track 01.bin", "BIN");
    write_file(folder + "/Track 02.iso", "ISO");
    const std::string base = win(folder);

    FILE *f = file_open((base + "\\Track 01").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // One byte more than is read, and zeroed, so the text ends properly after "BIN".
    char text[4] = {};
    EXPECT_EQ(file_read(text, 1, 3, f), 3u);
    EXPECT_STREQ(text, "BIN");
    EXPECT_EQ(file_close(f), 0);
    std::string logged = read_file(log);
    EXPECT_NE(
        logged.find("  File '" + base + "\\Track 01' was not found: opened '" + base + "\\Track 01.bin' instead\n"),
        std::string::npos)
        << logged;

    f = file_open((base + "\\Track 02").c_str(), "r");
    ASSERT_NE(f, nullptr);
    file_close(f);
}

TEST_F(FileLayerTest, CasesThatMustNotFallBack)
{
    write_file(folder + "/Track 01.bin", "BIN");
    // This is the file a fallback would find if it added .bin to a name that already has an
    // extension.
    write_file(folder + "/Track 01.cue.bin", "BIN");
    platform_make_folder((folder + "/Track 03").c_str());  // a folder: cannot be opened as a file
    write_file(folder + "/Track 03.bin", "BIN");
    const std::string base = win(folder);
    EXPECT_EQ(file_open((base + "\\Track 01.cue").c_str(), "rb"), nullptr);  // has an extension
    EXPECT_EQ(file_open((base + "\\Track 03").c_str(), "wb"), nullptr);      // not for reading
    EXPECT_EQ(file_open((base + "\\Track 03").c_str(), "ab"), nullptr);
    EXPECT_EQ(file_open(nullptr, "rb"), nullptr);
    EXPECT_EQ(file_open((base + "\\Track 01").c_str(), nullptr), nullptr);
    // Makes the whole path 511 characters: base, a backslash and 510 less the length of base. The
    // base must be no longer than 510, or the unsigned subtraction wraps.
    std::string long_path = base + "\\" + std::string(510 - base.size(), 'n');
    EXPECT_EQ(file_open(long_path.c_str(), "rb"), nullptr);
    // A dot in a folder name does not count as an extension.
    platform_make_folder((folder + "/disc.set").c_str());
    write_file(folder + "/disc.set/Track 05.bin", "BIN");
    FILE *f = file_open((base + "\\disc.set\\Track 05").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    file_close(f);
}

TEST_F(FileLayerTest, DrivePathsGoToTheDriveReaderInAnyCase)
{
    EXPECT_EQ(file_open("DISC:\\track01.bin", "rb"), nullptr);
    EXPECT_EQ(file_open("disc:\\x", "wb"), nullptr);
    EXPECT_EQ(file_open("disc:/x", "rb"), nullptr);  // not the drive prefix: a missing disk file
    // The "wb" open is here too, so the mode does not affect the dispatch, and each path arrives
    // with its letters unchanged.
    EXPECT_EQ(hooks.disc_opens, (std::vector<std::string>{"DISC:\\track01.bin", "disc:\\x"}));
    EXPECT_TRUE(file_is_drive_path("Disc:\\"));
    EXPECT_FALSE(file_is_drive_path("disc:"));
    EXPECT_FALSE(file_is_drive_path(nullptr));
}

TEST_F(FileLayerTest, StreamCallsPassThrough)
{
    write_file(folder + "/lines.txt", "one\ntwo\n");
    FILE *f = file_open(win(folder + "/lines.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(file_seek(f, 4, SEEK_SET), 0);
    // Offset 4 is just past "one" and its line feed, so the next line read is "two".
    EXPECT_EQ(file_tell(f), 4);
    char line[16];
    ASSERT_NE(file_gets(line, sizeof(line), f), nullptr);
    EXPECT_STREQ(line, "two\n");
    EXPECT_EQ(file_gets(line, sizeof(line), f), nullptr);
    EXPECT_EQ(file_seek(f, -100, SEEK_SET), -1);
    file_close(f);
}
