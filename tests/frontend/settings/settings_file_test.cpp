// The settings file as written: layout, round trip, the writer's hand-over, atomic
// replacement, the lists and the factory reset.
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/app_settings.h"
#include "core/core.h"
#include "base/paths.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace {

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

void save_and_wait()
{
    settings_save();
    settings_wait_writer();
}

}  // namespace

using SettingsFileTest = ShellTest;

TEST_F(SettingsFileTest, FirstRunWritesTheDefaultLayout)
{
    settings_load();
    settings_wait_writer();
    std::string text = read_file(ini);
    const std::string head =
        ";---------------------------------\r\n"
        "; Vantrel Configuration File\r\n"
        ";---------------------------------\r\n"
        "\r\n"
        ";---------------------------------\r\n"
        "; Video Settings\r\n"
        ";---------------------------------\r\n"
        "[video]\r\n"
        "scale=3\r\n"
        "aspect=0\r\n"
        "rotation=0\r\n"
        "scaling_filter=0\r\n";
    ASSERT_EQ(text.substr(0, head.size()), head);

    // Every line ends CR LF: no bare line feed anywhere, and the file ends with one.
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_NE(text.substr(text.size() - 4), "\r\n\r\n");

    std::vector<std::string> lines = lines_of(text);
    std::vector<std::string> sections;
    std::vector<std::string> titled;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].empty() || lines[i][0] != '[')
            continue;
        std::string name = lines[i].substr(1, lines[i].size() - 2);
        sections.push_back(name);
        if (i >= 3 && lines[i - 1] == ";---------------------------------") {
            titled.push_back(name);
        } else if (sections.size() > 1) {
            EXPECT_EQ(lines[i - 1], "") << name << " should follow an empty line";
        }
    }
    const std::vector<std::string> order = {
        "video", "input", "netplay", "general", "audio", "hotkeys", "window", "system", "emulation",
        "osd", "directories", "folders", "player1", "player2", "recent", "cd32x", "favorites", "history"};
    EXPECT_EQ(sections, order);
    const std::vector<std::string> with_title = {
        "video", "input", "netplay", "general", "audio", "hotkeys", "window", "system",
        "osd", "directories", "folders", "recent", "favorites", "history"};
    EXPECT_EQ(titled, with_title);

    for (const char *line : {"browser_layout_rev=2", "searchbar_rev=1", "rev=10", "defaults_rev=6",
                             "opll_default_nuked=1", "options_rev=1", "accent_rev=4", "cursor_idle_rev=1",
                             "fast_forward_ratio=4", "messages_shown=3", "lowpass_percent=60",
                             "ym2413_mode=2", "lock_ups=1", "x=-32000", "file9=", "plain_count=0",
                             "browser_col_order="})
        EXPECT_NE(text.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
    EXPECT_NE(text.find("; Keyboard Shortcuts\r\n;---------------------------------\r\n[hotkeys]\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\r\n\r\n[emulation]\r\nrun_ahead=0\r\n"), std::string::npos);
}

TEST_F(SettingsFileTest, ReadingAndWritingAgainIsByteIdentical)
{
    settings_load();
    settings_wait_writer();
    // Values that are stored in another form than they are written.
    app_settings.messages_shown = 5;
    app_settings.fast_forward_index = 5;
    app_settings.fullscreen_mode = 2;
    app_settings.browser_col_order[0] = 6;
    for (int i = 1; i < 7; i++)
        app_settings.browser_col_order[i] = i - 1;
    core_config.lowpass_factor = 37 * 65536 / 100;
    app_settings.players[0].buttons[3] = 0x1'0000'0000ull;   // a DirectInput mask above 32 bits
    app_settings.players[1].buttons2[0] = 0x8000'0000ull;    // written negative
    app_settings.game_folder_count = 2;
    std::snprintf(app_settings.game_folders[0], 512, "C:\\Games");
    std::snprintf(app_settings.game_folders[1], 512, "D:\\More Games");
    std::snprintf(app_settings.recent_files[0], 512, "C:\\Games\\sonic.md");
    favorites_set("C:\\Games\\sonic.md", 1);
    app_settings.disc32x_count = 1;
    app_settings.disc32x_list[0] = 0xdeadbeef;
    save_and_wait();
    std::string first = read_file(ini);

    settings_defaults();
    settings_load();
    EXPECT_EQ(app_settings.messages_shown, 5);
    EXPECT_EQ(app_settings.fast_forward_index, 5);
    EXPECT_EQ(app_settings.fullscreen_mode, 2);
    EXPECT_EQ(app_settings.browser_col_order[0], 6);
    EXPECT_EQ(core_config.lowpass_factor, 37u * 65536 / 100);
    EXPECT_EQ(app_settings.players[0].buttons[3], 0x1'0000'0000ull);
    EXPECT_EQ(app_settings.players[1].buttons2[0], 0x8000'0000ull);
    EXPECT_EQ(app_settings.disc32x_list[0], 0xdeadbeefu);
    EXPECT_TRUE(favorites_contains("c:\\games\\SONIC.md"));
    save_and_wait();
    EXPECT_EQ(read_file(ini), first);
    favorites_set("C:\\Games\\sonic.md", 0);
}

TEST(SettingsNumbers, MaskFormatsRoundTrip)
{
    const struct { uint64_t value; const char *text; } cases[] = {
        {0, "0"},
        {0x7FFFFFFF, "2147483647"},
        {0x80000000, "-2147483648"},
        {0xFFFFFFFF, "-1"},
        {0x100000000ull, "4294967296"},
        {0xFFFFFFFFFFFFFFFFull, "18446744073709551615"},
    };
    for (const auto &c : cases) {
        char text[32];
        format_u64_decimal(c.value, text);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(parse_integer_text(text, nullptr), c.value) << c.text;
    }
    const char *end = nullptr;
    EXPECT_EQ(parse_integer_text("  42x", &end), 42u);
    EXPECT_STREQ(end, "x");
}

TEST_F(SettingsFileTest, WriterStoppedMidSaveLeavesTheOldFile)
{
    settings_load();
    settings_wait_writer();
    std::string before = read_file(ini);
    app_settings.scale = 7;
    settings_write_hook = [](const char *) { return 0; };
    save_and_wait();
    EXPECT_EQ(read_file(ini), before);

    // The next save, not stopped, replaces it whole.
    settings_write_hook = nullptr;
    save_and_wait();
    std::string after = read_file(ini);
    EXPECT_NE(after.find("\r\nscale=7\r\n"), std::string::npos);
    EXPECT_EQ(after.size(), before.size());
}

namespace {
std::mutex gate_lock;
std::condition_variable gate_cv;
bool gate_open;
std::atomic<int> writes;
std::vector<std::string> written_scales;

int gated_hook(const char *temporary)
{
    std::string path = temporary;
#ifndef _WIN32
    for (char &c : path)
        if (c == '\\')
            c = '/';
#endif
    std::string text = read_file(path);
    size_t at = text.find("\r\nscale=");
    {
        std::lock_guard<std::mutex> hold(gate_lock);
        written_scales.push_back(text.substr(at + 8, text.find("\r\n", at + 2) - at - 8));
    }
    writes++;
    std::unique_lock<std::mutex> hold(gate_lock);
    gate_cv.wait(hold, [] { return gate_open; });
    return 1;
}
}  // namespace

TEST_F(SettingsFileTest, OnlyTheNewestPendingListIsWritten)
{
    settings_load();
    settings_wait_writer();
    gate_open = false;
    writes = 0;
    written_scales.clear();
    settings_write_hook = gated_hook;

    app_settings.scale = 4;
    settings_save();
    while (writes.load() < 1)
        std::this_thread::yield();
    app_settings.scale = 5;   // queued while the first write runs
    settings_save();
    app_settings.scale = 6;   // replaces the pending list
    settings_save();
    {
        std::lock_guard<std::mutex> hold(gate_lock);
        gate_open = true;
    }
    gate_cv.notify_all();
    settings_wait_writer();
    settings_write_hook = nullptr;
    EXPECT_EQ(written_scales, (std::vector<std::string>{"4", "6"}));
    EXPECT_NE(read_file(ini).find("\r\nscale=6\r\n"), std::string::npos);
}

namespace {

std::string utf16_of(const std::string &ascii, bool big_endian)
{
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        out += big_endian ? '\0' : c;
        out += big_endian ? c : '\0';
    }
    return out;
}

std::string with_line_ends(const std::string &crlf_text, const char *end)
{
    std::string out;
    for (size_t at = 0; at < crlf_text.size();) {
        size_t next = crlf_text.find("\r\n", at);
        out += crlf_text.substr(at, next - at) + end;
        at = next + 2;
    }
    return out;
}

}  // namespace

// The same settings saved by an editor in other encodings and line ends read the same,
// and leave no backup or notice.
TEST_F(SettingsFileTest, OtherEncodingsAndLineEndsKeepEveryValue)
{
    const std::string text = "[video]\r\nscale=3\r\n[folders]\r\ncount=1\r\ndir0=C:\\Games\r\n"
                             "[favorites]\r\ncount=1\r\ngame0=C:\\Games\\sonic.md\r\n";
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"CR LF", text},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text},
        {"UTF-16 little-endian", utf16_of(text, false)},
        {"UTF-16 big-endian", utf16_of(text, true)},
        {"CR only", with_line_ends(text, "\r")},
        {"LF only", with_line_ends(text, "\n")},
    };
    for (const auto &c : cases) {
        write_file(ini, c.bytes);
        settings_load();
        EXPECT_EQ(app_settings.scale, 3) << c.name;
        EXPECT_EQ(app_settings.game_folder_count, 1) << c.name;
        EXPECT_STREQ(app_settings.game_folders[0], "C:\\Games") << c.name;
        EXPECT_TRUE(favorites_contains("C:\\Games\\sonic.md")) << c.name;
        EXPECT_STREQ(settings_load_problem(), "") << c.name;
        EXPECT_FALSE(file_exists(ini + ".bak")) << c.name;
        while (favorites_count())
            favorites_set(favorites_item(0), 0);
    }
}

// A file cut short or unreadable as text is copied whole before anything replaces it.
TEST_F(SettingsFileTest, AFileThatCannotBeReadWholeIsKeptAsABackup)
{
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"cut in a list", "[video]\r\nscale=3\r\n[favorites]\r\ncount=3\r\ngame0=C:\\a.md\r\ngame1=C:\\b"},
        {"no section at all", std::string("\x00\x01garbage\x02", 10)},
        // What the program wrote, ending before the game folders and the favourites.
        {"cut before its lists", ";---------------------------------\r\n; Vantrel Configuration File\r\n"
                                 ";---------------------------------\r\n\r\n[video]\r\nscale=3\r\n[general]\r\nlog=1\r\n"},
    };
    for (const auto &c : cases) {
        write_file(ini, c.bytes);
        std::remove((ini + ".bak").c_str());
        settings_load();
        EXPECT_EQ(read_file(ini + ".bak"), c.bytes) << c.name;
        EXPECT_NE(std::string(settings_load_problem()).find("could not be read whole; a copy of it is kept as "),
                  std::string::npos)
            << c.name;
        settings_load_problem_forget();
        EXPECT_STREQ(settings_load_problem(), "");
        while (favorites_count())
            favorites_set(favorites_item(0), 0);
    }
}

// UTF-16 without its byte-order mark is read as such, and kept as a backup with a word
// for the user, since the guess could be wrong; a hand-written file without lists is whole.
TEST_F(SettingsFileTest, UnmarkedUtf16IsReadAndKeptAsABackup)
{
    const std::string text = "[video]\r\nscale=3\r\n[folders]\r\ncount=1\r\ndir0=C:\\Games\r\n"
                             "[favorites]\r\ncount=1\r\ngame0=C:\\Games\\sonic.md\r\n";
    for (bool big : {false, true}) {
        std::string bytes = utf16_of(text, big).substr(2);
        write_file(ini, bytes);
        std::remove((ini + ".bak").c_str());
        settings_load();
        EXPECT_EQ(app_settings.scale, 3) << big;
        EXPECT_STREQ(app_settings.game_folders[0], "C:\\Games") << big;
        EXPECT_TRUE(favorites_contains("C:\\Games\\sonic.md")) << big;
        EXPECT_EQ(read_file(ini + ".bak"), bytes) << big;
        EXPECT_NE(std::string(settings_load_problem()).find("in UTF-16 without the mark that tells its encoding. It "
                                                            "was read as such, and a copy of it is kept as "),
                  std::string::npos)
            << settings_load_problem();
        settings_load_problem_forget();
        while (favorites_count())
            favorites_set(favorites_item(0), 0);
    }
    write_file(ini, "[general]\r\nlog=1\r\n");
    std::remove((ini + ".bak").c_str());
    settings_load();
    EXPECT_STREQ(settings_load_problem(), "");
    EXPECT_FALSE(file_exists(ini + ".bak"));
}

TEST_F(SettingsFileTest, ListsReadBackWithTheirLimits)
{
    std::string text = "[favorites]\r\ncount=402\r\n";
    for (int i = 0; i < 402; i++)
        text += "game" + std::to_string(i) + "=C:\\g\\" + std::to_string(i == 401 ? 0 : i) + ".md\r\n";
    text += "[history]\r\ncount=5\r\n"
            "game0=1700000000|C:\\a.md\r\n"
            "game1=0|C:\\zero.md\r\n"
            "game2=C:\\nobar.md\r\n"
            "game3=1700000001|\r\n"
            "game4=1700000002|C:\\b.md\r\n";
    text += "[cd32x]\r\ncount=40\r\ndisc0=0000abcd\r\nplain_count=1\r\nplain0=FFFFFFFF\r\n";
    text += "[general]\r\nshader_preset_path=" + std::string(1500, 'p') + "\r\n";
    write_file(ini, text);
    settings_load();

    EXPECT_EQ(favorites_count(), 400);
    EXPECT_STREQ(favorites_item(399), "C:\\g\\399.md");
    EXPECT_EQ(app_settings.disc32x_count, 32);
    EXPECT_EQ(app_settings.disc32x_list[0], 0xabcdu);
    EXPECT_EQ(app_settings.disc_plain_list[0], 0xFFFFFFFFu);
    EXPECT_EQ(std::strlen(app_settings.shader_preset_path), 511u);

    EXPECT_EQ(settings_load_history(), 2);
    ASSERT_EQ(hooks.history.size(), 2u);
    EXPECT_EQ(hooks.history[0], (std::pair<std::string, uint32_t>{"C:\\a.md", 1700000000u}));
    EXPECT_EQ(hooks.history[1], (std::pair<std::string, uint32_t>{"C:\\b.md", 1700000002u}));
    while (favorites_count())
        favorites_set(favorites_item(0), 0);
}

TEST(SettingsLists, RecentFilesMoveToTheTop)
{
    settings_defaults();
    recent_files_push("C:\\a.md");
    recent_files_push("C:\\b.md");
    recent_files_push("c:\\A.MD");
    EXPECT_STREQ(app_settings.recent_files[0], "c:\\A.MD");
    EXPECT_STREQ(app_settings.recent_files[1], "C:\\b.md");
    EXPECT_STREQ(app_settings.recent_files[2], "");
    for (int i = 0; i < 12; i++)
        recent_files_push(("C:\\" + std::to_string(i)).c_str());
    EXPECT_STREQ(app_settings.recent_files[0], "C:\\11");
    EXPECT_STREQ(app_settings.recent_files[9], "C:\\2");
    recent_files_push("");
    recent_files_push(nullptr);
    EXPECT_STREQ(app_settings.recent_files[0], "C:\\11");
}

TEST(SettingsLists, FavouritesAddRemoveAndFull)
{
    EXPECT_EQ(favorites_set(nullptr, 1), 0);
    EXPECT_EQ(favorites_set("", 1), 0);
    EXPECT_EQ(favorites_set("C:\\x", 0), 1);  // removing a path that is not there
    for (int i = 0; i < FAVORITES_MAX; i++)
        ASSERT_EQ(favorites_set(("C:\\f" + std::to_string(i)).c_str(), 1), 1);
    EXPECT_EQ(favorites_set("C:\\one too many", 1), 0);
    EXPECT_EQ(favorites_set("c:\\F5", 1), 1);  // already there, any case
    EXPECT_EQ(favorites_count(), FAVORITES_MAX);
    EXPECT_EQ(favorites_set("C:\\f0", 0), 1);
    EXPECT_STREQ(favorites_item(0), "C:\\f1");
    while (favorites_count())
        favorites_set(favorites_item(0), 0);
}

TEST_F(SettingsFileTest, DiscListsDropTheOldestAndMoveBetweenLists)
{
    factory_reset_pending = 1;   // keeps the list changes from writing the file
    EXPECT_EQ(disc_path_hash("C:/Discs/Game.cue"), disc_path_hash("c:\\discs\\game.cue"));
    EXPECT_EQ(disc_path_hash(""), 2166136261u);
    disc_plain_list_add("C:\\d\\x.cue");
    EXPECT_TRUE(disc_plain_list_contains("c:/d/X.cue"));
    disc32x_list_add("C:\\d\\x.cue");
    EXPECT_TRUE(disc32x_list_contains("C:\\d\\x.cue"));
    EXPECT_FALSE(disc_plain_list_contains("C:\\d\\x.cue"));
    for (int i = 0; i < SETTINGS_DISC32X_MAX; i++)
        disc32x_list_add(("C:\\d\\" + std::to_string(i)).c_str());
    EXPECT_EQ(app_settings.disc32x_count, SETTINGS_DISC32X_MAX);
    EXPECT_FALSE(disc32x_list_contains("C:\\d\\x.cue"));   // the oldest went
    EXPECT_EQ(app_settings.disc32x_list[SETTINGS_DISC32X_MAX - 1], disc_path_hash("C:\\d\\31"));
    disc32x_list_remove("C:\\d\\31");
    EXPECT_EQ(app_settings.disc32x_count, SETTINGS_DISC32X_MAX - 1);
    EXPECT_FALSE(file_exists(ini));
}

TEST_F(SettingsFileTest, FactoryResetWithConfigElsewhereDeletesOnlyThatFile)
{
    std::string beside = folder + "/vantrel.ini";
    write_file(beside, "[video]\r\nscale=2\r\n");
    std::string other = folder + "/other.ini";
    write_file(other, "[video]\r\nscale=4\r\n");
    settings_set_ini_path(win(other).c_str());
    factory_reset_pending = 1;
    EXPECT_EQ(settings_factory_reset_files(), 1);
    EXPECT_FALSE(file_exists(other));
    EXPECT_TRUE(file_exists(beside));

    // With the file beside the program, that one goes.
    settings_set_ini_path(win(beside).c_str());
    EXPECT_EQ(settings_factory_reset_files(), 1);
    EXPECT_FALSE(file_exists(beside));
    // While the reset is pending nothing writes the file again.
    settings_save();
    settings_load();
    settings_wait_writer();
    EXPECT_FALSE(file_exists(beside));
}

TEST_F(SettingsFileTest, ConfigOnTheCommandLineChoosesTheFile)
{
    std::string wanted = folder + "/chosen.ini";
    const char *argv[] = {"vantrel", "--fullscreen", "--CONFIG", nullptr, "game.md"};
    std::string w = win(wanted);
    argv[3] = w.c_str();
    settings_set_ini_path(nullptr);
    settings_set_command_line(5, argv);
    EXPECT_STREQ(settings_ini_path(), w.c_str());
    settings_set_command_line(0, nullptr);
}

TEST_F(SettingsFileTest, ChangedSettingsAreLoggedWhenLoggingIsOn)
{
    settings_load();
    settings_wait_writer();
    app_settings.log = 1;
    app_settings.scale = 7;
    std::snprintf(app_settings.recent_files[0], 512, "C:\\new.md");   // lists are not compared
    save_and_wait();
    std::string logged = read_file(log);
    EXPECT_NE(logged.find("  Setting changed: [video] scale: 3 -> 7\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("  Setting changed: [general] log: 0 -> 1\n"), std::string::npos);
    EXPECT_EQ(logged.find("[recent]"), std::string::npos);

    // A file missing most keys: 80 lines, then one line with the number left out.
    write_file(ini, "[video]\r\nscale=7\r\n");
    write_file(log, "");
    save_and_wait();
    logged = read_file(log);
    size_t lines = 0;
    for (char c : logged)
        lines += c == '\n';
    EXPECT_EQ(lines, 81u);
    EXPECT_NE(logged.find("  Setting changed: [video] aspect: (not there) -> 0\n"), std::string::npos);
    EXPECT_NE(logged.find("  Setting changed: and "), std::string::npos);
    EXPECT_EQ(logged.find("[video] scale:"), std::string::npos);
}

namespace {
int long_history_count(void) { return 5000; }
int long_history_item(int index, const char **path, uint32_t *time)
{
    static std::string text;
    text = "C:\\played\\" + std::to_string(index) + ".md";
    *path = text.c_str();
    *time = 1700000000u + (uint32_t)index;
    return 1;
}
}  // namespace

TEST_F(SettingsFileTest, FullQueueDropsTheRestAndStillWritesTheFile)
{
    app_settings.log = 1;
    settings_host.history_count = long_history_count;
    settings_host.history_item = long_history_item;
    save_and_wait();
    settings_host.history_count = nullptr;
    settings_host.history_item = nullptr;

    std::string text = read_file(ini);
    EXPECT_NE(text.find("\r\n[history]\r\ncount=5000\r\ngame0=1700000000|C:\\played\\0.md\r\n"), std::string::npos);
    size_t entries = 0;
    for (const std::string &line : lines_of(text))
        entries += !line.empty() && line[0] != ';' && line[0] != '[';
    EXPECT_EQ(entries, (size_t)SETTINGS_QUEUE_MAX);
    std::string logged = read_file(log);
    size_t at = logged.find("  Settings file is full: history/game");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(logged.find(" was not saved\n", at), std::string::npos);
    EXPECT_NE(logged.find("  Settings file is full: history/game4999 was not saved\n"), std::string::npos);
}
