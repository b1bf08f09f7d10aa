// Content: the .m3u reader, the disc-control interface, the BIOS and MSU look-ups, the load's
// refusals, and the Pico page pictures from small PNG files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "headless_files.h"
#include "libretro_core.h"
#include "libretro_fake_host.h"
#include "lumo.h"
#include "pico.h"

namespace libretro_content_test {

// Gives each test its own folder, named after the running test, so that files of one test cannot
// be found by another's look-ups.
std::string folder_of_test(void)
{
    std::string path =
        std::string(LIBRETRO_TEST_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
#ifdef _WIN32
    CreateDirectoryA(LIBRETRO_TEST_DIR, nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
#else
    // Only one level is made per call, so the parent comes first. The results are ignored because
    // the folders may exist from an earlier run.
    mkdir(LIBRETRO_TEST_DIR, 0777);
    mkdir(path.c_str(), 0777);
#endif
    return path;
}

// Returns void because a fatal gtest assertion needs it. A failed open ends only this helper, not
// the calling test.
void write_file(const std::string &path, const std::string &bytes)
{
    // Binary mode keeps line ends as given, which the playlist cases with \r\n depend on.
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The separator as a string, for expected paths that the library joins itself; paths the tests
// build and pass in may use a plain slash.
const char sep[2] = {LIBRETRO_PATH_SEP, 0};

// A playlist's text and the disc list it must give. An empty entry in paths is not compared, so a
// long list can check just its ends.
struct M3uCase {
    const char *name;
    std::string text;
    unsigned count;
    std::vector<std::string> paths;  // "@" is the folder
};

TEST(LibretroContent, M3uLists)
{
    const std::string dir = folder_of_test();
    std::string ten;
    for (int i = 0; i < 10; i++) ten += "disc" + std::to_string(i) + ".cue\n";
    // With its extension this name has 304 characters, before the folder is even added.
    const std::string long_name(300, 'x');
    const M3uCase cases[] = {
        {"ten discs keep eight",
         ten,
         8,
         {"@" + std::string(sep) + "disc0.cue", "", "", "", "", "", "", "@" + std::string(sep) + "disc7.cue"}},
        {"comments, blanks and a last line without end",
         "#EXTM3U\r\n\r\na.cue\r\n#x\nb.chd",
         2,
         {"@" + std::string(sep) + "a.cue", "@" + std::string(sep) + "b.chd"}},
        {"full paths stay",
         "/games/a.cue\n\\\\server\\b.cue\nC:\\cd\\c.cue\n",
         3,
         {"/games/a.cue", "\\\\server\\b.cue", "C:\\cd\\c.cue"}},
        {"a path too long is refused, not cut",
         long_name + ".cue\nshort.cue\n",
         1,
         {"@" + std::string(sep) + "short.cue"}},
        {"only comments", "#one\n#two\n", 0, {}},
    };
    for (const M3uCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost h;
        fake_host_start(&h);
        write_file(dir + "/list.m3u", c.text);
        // The reader succeeds exactly when at least one disc was kept; a playlist of comments
        // alone counts as a failure, like a missing file.
        EXPECT_EQ(read_m3u((dir + "/list.m3u").c_str(), dir.c_str()), c.count > 0);
        EXPECT_EQ(disk_count, c.count);
        for (size_t i = 0; i < c.paths.size(); i++) {
            if (c.paths[i].empty()) continue;
            std::string want = c.paths[i];
            // Drops the @ and puts the folder in its place, so "@/a.cue" becomes the folder
            // followed by "/a.cue".
            if (want[0] == '@') want = dir + want.substr(1);
            ASSERT_NE(disks[i].path, nullptr) << i;
            EXPECT_EQ(disks[i].path, want) << i;
        }
        if (c.count == 0) {
            EXPECT_TRUE(h.has_log("failed to read m3u file\n"));
        }
        fake_host_stop();
    }
    FakeHost h;
    fake_host_start(&h);
    EXPECT_FALSE(read_m3u((dir + "/none.m3u").c_str(), dir.c_str()));
    EXPECT_TRUE(h.has_log("failed to read m3u file\n"));
    fake_host_stop();
}

// With the host's file system offered, the playlist and the game are read through it; a
// host without one has the library open its files itself again.
TEST(LibretroContent, FilesThroughTheHostsFileSystem)
{
    const std::string dir = folder_of_test();
    write_file(dir + "/list.m3u", "a.cue\n");
    for (bool offered : {true, false}) {
        SCOPED_TRACE(offered);
        FakeHost h;
        // Set before the start, since the environment callback answers from this field as soon as
        // the library asks.
        h.vfs = offered;
        fake_host_start(&h);
        EXPECT_TRUE(read_m3u((dir + "/list.m3u").c_str(), dir.c_str()));
        EXPECT_EQ(disk_count, 1u);
        // One opening for the playlist when the interface is offered; none when it is refused,
        // although the list was still read.
        EXPECT_EQ(h.vfs_opened.size(), offered ? 1u : 0u);
        if (offered) {
            ASSERT_TRUE(fake_host_load(std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin"));
            // The game adds at least one opening to the playlist's; the exact number is left to
            // the loader.
            EXPECT_GE(h.vfs_opened.size(), 2u);
        }
        fake_host_stop();
    }
}

TEST(LibretroContent, DiscControl)
{
    const std::string dir = folder_of_test();
    FakeHost h;
    fake_host_start(&h);
    ASSERT_TRUE(fake_host_load(std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin"));
    const retro_disk_control_ext_callback &d = disk_control_ext;
    // A cartridge also fills one slot of the disc list.
    EXPECT_EQ(d.get_num_images(), 1u);
    char text[64];
    ASSERT_TRUE(d.get_image_label(0, text, sizeof text));
    EXPECT_STREQ(text, "sega-logo");
    // A buffer of 5 takes 4 characters and the terminator: the path is cut and the call still
    // succeeds.
    ASSERT_TRUE(d.get_image_path(0, text, 5));
    EXPECT_EQ(std::string(text).size(), 4u);
    EXPECT_FALSE(d.get_image_path(0, text, 0));
    EXPECT_FALSE(d.get_image_path(3, text, sizeof text));

    // A swap on a cartridge game fails with its line.
    write_file(dir + "/other.cue", "FILE \"other.bin\" BINARY\n");
    const std::string other_path = dir + "/other.cue";
    retro_game_info other{other_path.c_str(), nullptr, 0, nullptr};
    // Adding only makes an empty slot, here index 1; the replace call gives it a path.
    EXPECT_TRUE(d.add_image_index());
    EXPECT_TRUE(d.replace_image_index(1, &other));
    EXPECT_FALSE(d.set_image_index(1));
    EXPECT_TRUE(h.has_log("Load failed, invalid CD image?\n"));
    // The failed swap leaves the old index in place.
    EXPECT_EQ(d.get_image_index(), 0u);

    // An empty slot is selected with a line; a slot emptied keeps the count.
    EXPECT_TRUE(d.replace_image_index(1, nullptr));
    EXPECT_EQ(d.get_num_images(), 2u);
    EXPECT_TRUE(d.set_image_index(1));
    EXPECT_TRUE(h.has_log("missing disk #1\n"));
    EXPECT_EQ(d.get_image_index(), 1u);
    // There are eight slots, so 7 is the highest index and 8 is refused however many are in use.
    EXPECT_FALSE(d.set_image_index(8));
    while (d.get_num_images() < 8) EXPECT_TRUE(d.add_image_index());
    // All eight slots exist now, and a ninth is refused.
    EXPECT_FALSE(d.add_image_index());

    EXPECT_TRUE(d.set_eject_state(true));
    EXPECT_TRUE(d.get_eject_state());
    // The library shuts the tray from its own side here, and the host must see that through
    // get_eject_state.
    disk_tray_close();
    EXPECT_FALSE(d.get_eject_state());
    EXPECT_TRUE(h.has_log("cd tray close\n"));

    // Three refusals: an index past the last slot, an empty path, and a path too long to keep.
    EXPECT_FALSE(d.set_initial_image(8, "x.cue"));
    EXPECT_FALSE(d.set_initial_image(1, ""));
    EXPECT_FALSE(d.set_initial_image(1, std::string(300, 'y').c_str()));
    // This test writes no x.cue, so the call accepts a path without needing the file to exist.
    EXPECT_TRUE(d.set_initial_image(1, "x.cue"));
    fake_host_stop();
}

// The initial image picks the start disc only for an index above 0 whose path matches.
TEST(LibretroContent, InitialImageOfAPlaylist)
{
    const std::string dir = folder_of_test();
    write_file(dir + "/game.m3u", "a.bin\nb.bin\n");
    const std::string logo = std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin";
    // The discs are read as files: cartridge images stand in for them.
    std::string rom;
    {
        FILE *f = std::fopen(logo.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) rom.append(buffer, n);
        std::fclose(f);
    }
    write_file(dir + "/a.bin", rom);
    write_file(dir + "/b.bin", rom);
    for (unsigned initial : {0u, 1u}) {
        SCOPED_TRACE(initial);
        FakeHost h;
        fake_host_start(&h);
        const std::string b = dir + sep + "b.bin";
        // Has to come after the start and before the load, which reads the choice. The path uses
        // sep because it must equal the one the playlist reader builds. The temporary string lives
        // until the call has returned.
        disk_control_ext.set_initial_image(initial, initial ? b.c_str() : (dir + sep + "a.bin").c_str());
        ASSERT_TRUE(fake_host_load(dir + "/game.m3u"));
        EXPECT_EQ(disk_count, 2u);
        // Index 0 starts with the first disc, and index 1 with its matching path starts with
        // b.bin.
        EXPECT_EQ(disk_current_index, initial);
        fake_host_stop();
    }
}

TEST(LibretroContent, LoadRefusals)
{
    const std::string dir = folder_of_test();
    {
        FakeHost h;
        // The refusal must be in place before the start, as the fake host looks it up on each
        // request.
        h.refused.insert(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT);
        fake_host_start(&h);
        EXPECT_FALSE(fake_host_load(std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin"));
        EXPECT_TRUE(h.has_log("RGB565 support required, sorry\n"));
        // The pixel format is still refused for this call and the next, yet each logs its own
        // reason, so these path checks cannot wait behind the format check.
        EXPECT_FALSE(retro_load_game(nullptr));
        EXPECT_TRUE(h.has_log("info->path required\n"));
        EXPECT_FALSE(fake_host_load(dir + "/" + std::string(300, 'z') + ".bin"));
        EXPECT_TRUE(h.has_log("content path too long"));
        fake_host_stop();
    }
    FakeHost h;
    fake_host_start(&h);
    write_file(dir + "/empty.bin", "");
    EXPECT_FALSE(fake_host_load(dir + "/empty.bin"));
    // Either line will do: an empty file may fail at detection or at the load itself.
    EXPECT_TRUE(h.has_log("Failed to detect ROM/CD image type.\n") || h.has_log("Load error\n"));
    // An ordinary load failure is only logged; nothing is shown on screen.
    EXPECT_TRUE(h.messages.empty());
    fake_host_stop();

    // A Mega CD disc with no BIOS in the system folder: the host is told on screen too.
    FakeHost cd;
    cd.system_dir = dir;
    fake_host_start(&cd);
    std::string disc(4096, '\0');
    // This text at the start of the image is what marks it as a Mega CD disc.
    std::memcpy(&disc[0], "SEGADISCSYSTEM", 14);
    disc[0x20B] = 0x64;  // Europe
    write_file(dir + "/disc.iso", disc);
    EXPECT_FALSE(fake_host_load(dir + "/disc.iso"));
    EXPECT_TRUE(cd.has_log("Missing BIOS\n"));
    // Exactly one on-screen message, without the line end that the log text has.
    EXPECT_EQ(cd.messages, std::vector<std::string>{"Missing BIOS"});
    fake_host_stop();
}

// find_bios tries the region's four names, .bin before .zip, in the system folder.
TEST(LibretroContent, BiosOrder)
{
    const std::string dir = folder_of_test();
    FakeHost h;
    h.system_dir = dir;
    fake_host_start(&h);
    // Each region gets a file that would win under a different search order.
    for (const char *name : {"eu_mcd2_9303.zip", "eu_mcd1_9210.bin", "bios_CD_U.bin", "us_scd2_9306.zip"})
        write_file(dir + "/" + name, "bios");
    int region = 8;
    const char *found = find_bios(&region, nullptr);
    ASSERT_NE(found, nullptr);
    // The first European name exists only as .zip and the second as .bin, and the .zip wins: both
    // extensions of one name are tried before the next name.
    EXPECT_EQ(std::string(found), dir + sep + "eu_mcd2_9303.zip");
    EXPECT_TRUE(h.has_log("using bios: "));
    region = 4;
    found = find_bios(&region, nullptr);
    ASSERT_NE(found, nullptr);
    // The same rule for region 4: us_scd2_9306.zip is taken although bios_CD_U.bin is there.
    EXPECT_EQ(std::string(found), dir + sep + "us_scd2_9306.zip");
    region = 1;
    // The folder holds no file for region 1, so nothing is found; region 0 gives nothing either.
    EXPECT_EQ(find_bios(&region, nullptr), nullptr);
    region = 0;
    EXPECT_EQ(find_bios(&region, nullptr), nullptr);

    write_file(dir + "/song.md", "rom");
    // The .cue file itself was never written: the look-up swaps the extension and finds song.md
    // beside it.
    found = find_msu((dir + "/song.cue").c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), dir + "/song.md");
    EXPECT_EQ(find_msu((dir + "/none.cue").c_str()), nullptr);
    // An overlong path must give null and not a cut name.
    EXPECT_EQ(find_msu(std::string(1100, 'a').c_str()), nullptr);
    fake_host_stop();
}

// Encodes a picture of one colour, so that tests need no image files of their own.
std::vector<uint8_t> png_of(int w, int h, uint16_t colour)
{
    std::vector<uint16_t> pixels((size_t)w * h, colour);
    uint8_t *png = nullptr;
    // The pitch is in bytes: two for each RGB565 pixel.
    const size_t size = headless_encode_png(HeadlessPicture{pixels.data(), w, h, w * 2}, &png);
    std::vector<uint8_t> bytes(png, png + size);
    // The encoder's buffer belongs to the caller, so it is copied into the vector first and then
    // freed.
    std::free(png);
    return bytes;
}

// A picture is scaled to fit and centred; a very wide one needs 64-bit steps.
TEST(LibretroPico, PictureFits)
{
    // Each row gives the picture size, the frame size and the box the picture should fill. An 8x2
    // picture in a 16x16 frame doubles to 16x4, leaving 12 rows, so it starts at row 6.
    const struct {
        const char *name;
        int pw, ph, w, h;
        int top, left, rows, cols;
    } cases[] = {
        {"wide picture", 8, 2, 16, 16, 6, 0, 4, 16},
        {"tall picture", 2, 8, 16, 8, 0, 7, 8, 2},
        {"larger than 32 bits allow", 40000, 1, 320, 160, 80, 0, 1, 320},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The colour must not be 0, because the frame starts at 0 and written pixels are counted
        // by that difference.
        const std::vector<uint8_t> png = png_of(c.pw, c.ph, 0xF800);
        ASSERT_FALSE(png.empty());
        std::vector<uint16_t> out((size_t)c.w * c.h, 0);
        ASSERT_TRUE(pico_picture_fit(png.data(), png.size(), out.data(), c.w, c.h));
        int set = 0, first = -1;
        for (size_t i = 0; i < out.size(); i++)
            if (out[i]) {
                set++;
                if (first < 0) first = (int)i;
            }
        EXPECT_EQ(out[(size_t)first], 0xF800);
        // Checks the box's top left corner as an index: 6 * 16 + 0 = 96 for the wide picture, 7
        // for the tall one.
        EXPECT_EQ(first, c.top * c.w + c.left);
        // Allows about one row and one column of rounding at the edges, for the wide picture 64
        // pixels give or take 20.
        EXPECT_NEAR(set, c.rows * c.cols, c.cols + c.rows);
    }
    // Begins like a PNG signature and then breaks off, so the decoder must report failure.
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    uint16_t out[4];
    EXPECT_FALSE(pico_picture_fit(junk, sizeof junk, out, 2, 2));
}

// Storyware mode lays the page picture over lines 0-159 of a 320-wide frame and clears
// line 160; the pen button keeps pen mode while no picture is loaded.
TEST(LibretroPico, PageOverTheFrame)
{
    const std::string dir = folder_of_test();
    FakeHost h;
    fake_host_start(&h);
    // At 4x2 the picture has the same 2:1 shape as the 320x160 area and fills it without borders.
    const std::vector<uint8_t> png = png_of(4, 2, 0x07E0);
    // The page picture is looked up next to the .pco file: its name without extension, an
    // underscore and the page number.
    write_file(dir + "/book_3.PNG", std::string(png.begin(), png.end()));
    std::snprintf(pico_overlay_path, sizeof pico_overlay_path, "%s/book.pco", dir.c_str());
    LumoPicohw.page = 3;
    pico_inp_mode = 1;
    std::vector<uint16_t> frame((size_t)320 * 224, 0x1234);
    emu_pico_overlay(frame.data(), 320, 224, 320);
    EXPECT_EQ(frame[0], 0x07E0);
    EXPECT_EQ(frame[(size_t)159 * 320 + 319], 0x07E0);
    EXPECT_EQ(frame[(size_t)160 * 320 + 5], 0x0000);
    EXPECT_EQ(frame[(size_t)161 * 320], 0x1234);
    ASSERT_NE(pico_overlay, nullptr);

    // Page 4 has no picture: the frame keeps the game's picture, the pen button its mode.
    LumoPicohw.page = 4;
    std::vector<uint16_t> plain((size_t)320 * 224, 0x1234);
    emu_pico_overlay(plain.data(), 320, 224, 320);
    EXPECT_EQ(plain[0], 0x1234);
    // The pen button is held through the pad state, while the event mask passed below is empty.
    LumoIn.pads[0] = 0x20;
    run_events_pico(0);
    EXPECT_EQ(pico_inp_mode, 1);

    // Page turns stay within 0-7.
    LumoPicohw.page = 7;
    run_events_pico(1u << RETRO_DEVICE_ID_JOYPAD_R);
    // Already on the last page, so turning right changes nothing, but the page name is still
    // shown.
    EXPECT_EQ(LumoPicohw.page, 7);
    EXPECT_EQ(h.messages.back(), "Test Page");
    LumoPicohw.page = 0;
    run_events_pico(1u << RETRO_DEVICE_ID_JOYPAD_L);
    EXPECT_EQ(LumoPicohw.page, 0);
    EXPECT_EQ(h.messages.back(), "Page 0");
    // These are globals of the library, put back so that later tests do not start in pen mode or
    // with this folder's path.
    pico_inp_mode = 0;
    LumoIn.pads[0] = 0;
    pico_overlay_path[0] = 0;
    fake_host_stop();
}

}  // namespace libretro_content_test
