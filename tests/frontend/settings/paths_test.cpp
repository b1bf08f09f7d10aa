// Data folders: the base folder choice, path_resolve with its overrides, and the helpers.
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "base/app_settings.h"
#include "base/paths.h"
#include "base/translation.h"
#include "base/utf8_text.h"
#include "test_support.h"
#include "utf8_cut_cases.h"

using PathsTest = ShellTest;

// Each row sets one override and resolves one name. The override takes the place of the first
// component only when that component is the whole folder name, in any letter case: "saves\a.srm"
// and a bare "Saves" match, "SavesX" and "Save" do not.
TEST_F(PathsTest, OverridesMoveWholeFirstComponents)
{
    const std::string base = win(folder);
    struct Case {
        int dir;
        const char *override_path;
        const char *name;
        std::string expected;
    };
    // The override may be a drive path, a network share or a relative name. A relative one is
    // joined to the base folder, so "Saves2" gives base\Saves2, and an empty one means the default
    // place.
    const Case cases[] = {
        {DIR_SAVES, "D:\\Games\\Saves", "Saves\\MegaDrive\\x\\x.srm", "D:\\Games\\Saves\\MegaDrive\\x\\x.srm"},
        {DIR_SAVES, "\\\\server\\share", "Saves\\a.srm", "\\\\server\\share\\a.srm"},
        {DIR_SAVES, "Saves2", "Saves\\MegaDrive\\x\\x.srm", base + "\\Saves2\\MegaDrive\\x\\x.srm"},
        {DIR_SAVES, "D:\\S", "saves\\a.srm", "D:\\S\\a.srm"},
        {DIR_SAVES, "D:\\S", "Saves", "D:\\S"},
        {DIR_SAVES, "D:\\S", "SavesX\\a.srm", base + "\\SavesX\\a.srm"},
        {DIR_SAVES, "D:\\S", "Save\\a.srm", base + "\\Save\\a.srm"},
        {DIR_IMAGES, "E:\\Pictures", "Images\\Covers\\MegaDrive", "E:\\Pictures\\Covers\\MegaDrive"},
        {DIR_STATES, "", "States\\x.vn0", base + "\\States\\x.vn0"},
        {DIR_SAVES, "D:\\S", "Logs", base + "\\Logs"},
    };
    for (const Case &c : cases) {
        // The rows share app_settings, so every override is cleared first. Otherwise the
        // DIR_IMAGES row would leave E:\Pictures set for the rows after it.
        for (auto &d : app_settings.directories) d[0] = 0;
        std::snprintf(app_settings.directories[c.dir], 512, "%s", c.override_path);
        EXPECT_EQ(std::string(path_resolve(c.name)), c.expected) << c.name << " with " << c.override_path;
    }
}

TEST_F(PathsTest, DefaultPlaceIgnoresTheOverridesAndKeepsThem)
{
    const std::string base = win(folder);
    std::snprintf(app_settings.directories[DIR_SAVES], 512, "D:\\Games\\Saves");
    char out[512];
    folder_default_path(DIR_SAVES, out);
    EXPECT_EQ(std::string(out), base + "\\Saves");
    EXPECT_STREQ(app_settings.directories[DIR_SAVES], "D:\\Games\\Saves");
    folder_default_path(DIR_STATES, out);
    EXPECT_EQ(std::string(out), base + "\\States");
    // Index 10 must give an empty string. The buffer still holds the States path from the call
    // before, so this also shows that it is written and not just left alone.
    folder_default_path(10, out);
    EXPECT_STREQ(out, "");
    // app_settings is global and outlives this test, so the override is taken out again.
    app_settings.directories[DIR_SAVES][0] = 0;
}

// A returned pointer stays good for three more calls on the same thread; the call after those
// writes into the same buffer. A caller that needs the path for longer has to copy it.
TEST_F(PathsTest, ResultsRotateThroughFourBuffersPerThread)
{
    const char *first = path_resolve("ROMs");
    // Copied at once, because the text behind the pointer is replaced later in this test.
    std::string kept = first;
    path_resolve("Saves");
    path_resolve("States");
    path_resolve("BIOS");
    EXPECT_EQ(std::string(first), kept);
    const char *fifth = path_resolve("Cheats");
    // This compares addresses, not text: call five gets the buffer of call one, which is why first
    // reads as the Cheats path below.
    EXPECT_EQ(fifth, first);
    EXPECT_EQ(std::string(first), win(folder) + "\\Cheats");

    // Another thread's calls never touch this thread's results.
    const char *mine = path_resolve("Shaders");
    std::string expected = mine;
    std::thread other([] {
        // A hundred calls go round four buffers 25 times, so if the threads shared them, the text
        // behind mine would be overwritten.
        for (int i = 0; i < 100; i++) path_resolve("Recordings");
    });
    other.join();
    EXPECT_EQ(std::string(mine), expected);
}

TEST_F(PathsTest, UnwritableProgramFolderFallsBackToLocalAppData)
{
    std::string program = folder + "/program";
    std::string local = folder + "/local";
    platform_make_folder(program.c_str());
    platform_make_folder(local.c_str());
    // A folder in the write test's way makes the program folder unwritable.
    platform_make_folder((program + "/vtrl-write-test.tmp").c_str());
    // The program folder ships one BIOS file. That lets the test tell apart a file found there
    // from one that is not.
    platform_make_folder((program + "/BIOS").c_str());
    write_file(program + "/BIOS/bios_MD.bin", "boot");
#ifdef _WIN32
    _putenv_s("LOCALAPPDATA", local.c_str());
#else
    setenv("LOCALAPPDATA", win(local).c_str(), 1);
#endif
    base_folder_choose_for(win(program).c_str());
    // Windows asks the shell for the folder; the POSIX layer takes the variable.
    char found[512];
    // The expected base is built from what the platform layer reports, not from the variable set
    // above, so the check holds on both systems.
    ASSERT_TRUE(platform_local_app_data(found, sizeof(found)));
    const std::string base = std::string(found) + "\\Vantrel";
    ASSERT_EQ(base_is_local_app_data, 1);
    EXPECT_EQ(std::string(base_folder), base);
    EXPECT_TRUE(platform_is_folder(base.c_str()));
    // With the base moved away, a BIOS file that exists beside the program is still found there. A
    // missing one, sk.bin, resolves to the new base, and so does "BIOSX", which is not the BIOS
    // folder.
    EXPECT_EQ(std::string(path_resolve("BIOS\\bios_MD.bin")), win(program) + "\\BIOS\\bios_MD.bin");
    EXPECT_EQ(std::string(path_resolve("BIOS\\sk.bin")), base + "\\BIOS\\sk.bin");
    EXPECT_EQ(std::string(path_resolve("BIOSX")), base + "\\BIOSX");
    EXPECT_EQ(std::string(path_resolve("Saves\\a.srm")), base + "\\Saves\\a.srm");
    // An override still wins over the shipped folder.
    std::snprintf(app_settings.directories[DIR_BIOS], 512, "Z:\\Bios");
    EXPECT_EQ(std::string(path_resolve("BIOS\\bios_MD.bin")), "Z:\\Bios\\bios_MD.bin");
}

TEST_F(PathsTest, TreesAreMadeAndRemovedWhole)
{
    std::string deep = win(folder) + "\\a\\b\\c";
    EXPECT_EQ(path_create_tree(deep.c_str()), 1);
    write_file(folder + "/a/b/c/file.txt", "x");
    write_file(folder + "/a/top.txt", "y");
    EXPECT_TRUE(file_exists(folder + "/a/b/c/file.txt"));
    // Files lie at two depths, a\top.txt and a\b\c\file.txt, so removal has to empty every level
    // before the folders can go.
    EXPECT_EQ(path_delete_tree((win(folder) + "\\a").c_str()), 1);
    EXPECT_FALSE(file_exists(folder + "/a"));

    // Neither x nor x\y exists yet; the call makes the folders on the way to the file.
    FILE *f = file_create_in_folder(win(folder).c_str(), "x\\y\\z.bin");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(file_exists(folder + "/x/y/z.bin"));
    // A name of 260 characters is refused with a null result, so callers must check before
    // writing.
    EXPECT_EQ(file_create_in_folder(win(folder).c_str(), std::string(260, 'n').c_str()), nullptr);
}

// With flag 1 the old file Saves\cart.brm is used only while it exists and the MegaCD one does
// not. With flag 0 the answer is the MegaCD path even when the old file is there.
TEST_F(PathsTest, RamCartridgePathPrefersTheNewPlace)
{
    char path[512];
    platform_make_folder((folder + "/Saves").c_str());
    ram_cart_path(path, 1);
    EXPECT_EQ(std::string(path), win(folder) + "\\Saves\\MegaCD\\cart.brm");
    write_file(folder + "/Saves/cart.brm", "old");
    ram_cart_path(path, 1);
    EXPECT_EQ(std::string(path), win(folder) + "\\Saves\\cart.brm");
    ram_cart_path(path, 0);
    EXPECT_EQ(std::string(path), win(folder) + "\\Saves\\MegaCD\\cart.brm");
    write_file(folder + "/Saves/MegaCD/cart.brm", "new");
    ram_cart_path(path, 1);
    EXPECT_EQ(std::string(path), win(folder) + "\\Saves\\MegaCD\\cart.brm");
}

TEST(PathHelpers, CutUtf8CharactersAreRemoved)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"ab\xE2\x82", "ab"},  // three-byte character cut after two
        {"ab\xE2", "ab"},
        {"ab\xE2\x82\xAC", "ab\xE2\x82\xAC"},
        {"\xC3", ""},
        {"x\xC3\xA9", "x\xC3\xA9"},
        {"x\xF0\x9F\x98", "x"},
        {"\x80\x80", "\x80\x80"},  // stray continuation bytes are not a lead
    };
    for (const auto &c : cases) {
        char text[16];
        // The trim works in place and gets no length, so it needs a writable, terminated copy.
        std::snprintf(text, sizeof(text), "%s", c.in);
        utf8_trim_partial(text);
        EXPECT_STREQ(text, c.out);
    }
}

TEST(PathHelpers, CutsAtALimitKeepWholeCharacters)
{
    const int limit = 12;
    for (const Utf8CutCase &c : utf8_cut_cases) {
        SCOPED_TRACE(c.name);
        std::string text = utf8_cut_text(c, limit);
        char cut[32];
        std::snprintf(cut, sizeof cut, "%s", text.c_str());
        // The size passed counts the terminator: 13 leaves room for 12 bytes of text. The second
        // route, snprintf with the same 13 and then a trim, must end in the same text.
        tr_utf8_cut(cut, limit + 1);
        EXPECT_EQ(std::string(cut), utf8_cut_expected(c, limit));
        std::snprintf(cut, (size_t)limit + 1, "%s", text.c_str());
        utf8_trim_partial(cut);
        EXPECT_EQ(std::string(cut), utf8_cut_expected(c, limit));
    }
}

#ifdef _WIN32
#include <windows.h>

TEST_F(PathsTest, FindListsEntriesInAnsiForm)
{
    write_file(folder + "/one.md", "1");
    write_file(folder + "/two.md", "22");
    write_file(folder + "/skip.txt", "");
    FindDataA fd;
    void *h = path_find_first((win(folder) + "\\*.md").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    // path_find_first has already filled fd with the first match, so the body runs before the
    // first path_find_next.
    do {
        names.push_back(fd.file_name);
        if (names.back() == "two.md") EXPECT_EQ(fd.size_low, 2u);
    } while (path_find_next(h, &fd));
    FindClose((HANDLE)h);
    // The order of matches depends on the file system, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one.md", "two.md"}));
    EXPECT_EQ(path_find_first((win(folder) + "\\*.none").c_str(), &fd), INVALID_HANDLE_VALUE);
}
#endif

namespace {
// These strings back the pointers the three callbacks return, so a test changes the running game
// by assigning to them.
std::string game_path_text, game_stem_text, console_text;
const char *test_game_path(void) { return game_path_text.c_str(); }
const char *test_game_stem(void) { return game_stem_text.c_str(); }
const char *test_console(void) { return console_text.c_str(); }
}  // namespace

TEST_F(PathsTest, GameFilesFollowTheRunningGame)
{
    // path_host is global; the original is put back at the end, so later tests do not see the
    // made-up game.
    PathHost saved = path_host;
    path_host = {test_game_path, test_game_stem, test_console};
    const std::string base = win(folder);
    char out[512];

    game_path_text = game_stem_text = console_text = "";
    save_path_build("Saves", "MegaDrive", ".srm", out, sizeof(out));
    // With no console and no stem both folder levels drop out, and only the extension is left as
    // the file name.
    EXPECT_EQ(std::string(out), base + "\\Saves\\.srm");
    open_dialog_start_folder(out);
    EXPECT_STREQ(out, "");  // no game, no rom_dir, no ROMs folder yet

    platform_make_folder((folder + "/games").c_str());
    game_path_text = win(folder + "/games/Sonic.md");
    game_stem_text = "Sonic";
    console_text = "MegaDrive";
    save_path_build("Saves", "MegaDrive", ".srm", out, sizeof(out));
    EXPECT_EQ(std::string(out), base + "\\Saves\\MegaDrive\\Sonic\\Sonic.srm");
    open_dialog_start_folder(out);
    EXPECT_EQ(std::string(out), base + "\\games");

    // A game on a drive, or in a folder that is gone, falls back to rom_dir, then ROMs.
    game_path_text = "disc:\\E:\\game.cue";
    std::snprintf(app_settings.rom_dir, 512, "%s", base.c_str());
    open_dialog_start_folder(out);
    EXPECT_EQ(std::string(out), base);
    // Clearing rom_dir takes away the second choice. The game's own folder "gone" was not made
    // either, so only ROMs is left.
    app_settings.rom_dir[0] = 0;
    platform_make_folder((folder + "/ROMs").c_str());
    game_path_text = win(folder + "/gone/x.md");
    open_dialog_start_folder(out);
    EXPECT_EQ(std::string(out), base + "\\ROMs");

    game_path_text = win(folder + "/games/Sonic.md");
    recording_file_name("GIF", "gif", out);
    std::string name = out;
    const std::string prefix = base + "\\Recordings\\GIF\\MegaDrive\\Sonic_";
    ASSERT_EQ(name.substr(0, prefix.size()), prefix);
    // The stamp is 8 digits, an underscore and 6 digits, 15 characters in all, and ".gif" adds 4.
    // Only its length is checked, since the time changes with each run.
    EXPECT_EQ(name.size(), prefix.size() + 15 + 4);  // YYYYMMDD_hhmmss.gif
    EXPECT_EQ(name.substr(name.size() - 4), ".gif");
    // Asking for a name also makes the folder it points into, so the recorder can open the file
    // directly.
    EXPECT_TRUE(file_exists(folder + "/Recordings/GIF/MegaDrive"));
    console_text = "";
    recording_file_name("Audio", "wav", out);
    // An empty console name is replaced by "Other" here, unlike in save_path_build, which leaves
    // that level out.
    EXPECT_NE(std::string(out).find("\\Recordings\\Audio\\Other\\Sonic_"), std::string::npos);
    path_host = saved;
}
