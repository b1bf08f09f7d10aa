/*
 * Gives a settings test its own empty folder and replaces the callbacks of the settings, notice
 * and disc drive hosts with functions that serve a small fixed table or append to the shared
 * record in hooks. SetUp derives the folder from the test's name, points the program's paths at
 * it, clears the record, installs the callbacks and then resets the settings. TearDown waits for
 * the settings writer before it deletes the folder. The tests keep native paths, and win turns
 * them into the backslash form where the program's calls take it.
 */
#include "test_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/app_settings.h"
#include "base/file_layer.h"
#include "base/log.h"
#include "base/notify.h"
#include "base/paths.h"
#include "settings/settings_file.h"

HookRecord hooks;

// A small stand-in for the input devices' hotkey table: enough rows to exercise the
// revision rules; the remaining rows have no key name and are skipped.
namespace {
struct Row {
    const char *name;
    int command;
    int default_key;
};
const Row rows[] = {
    {"Reset", 100, 0x10052},
    {"Hard Reset", 101, 0x30052},
    {"Mute", 102, 0x1004D},
    {"Mute DAC Sound", 103, 0x30044},
    {"Mute CD Audio", 104, 0x3004B},
    {"Pause Menu", 105, 27},
    {"Sega Pico Storyware: Previous Page", 106, 0x21},
    {"Sega Pico Storyware: Next Page", 107, 0x22},
    {"Fast Forward (Hold)", 108, 9},
    {"Record Animated GIF", 109, 0x10047},
};
const int row_count = (int)(sizeof(rows) / sizeof(rows[0]));

const char *test_hotkey_name(int row) { return row < row_count ? rows[row].name : ""; }
int test_hotkey_default_key(int row) { return row < row_count ? rows[row].default_key : 0; }
// The key is built from the command number, so row 0 gives cmd100_0. A row past the table gives an
// empty string.
void test_hotkey_ini_key(int row, char *out, int size)
{
    if (row < row_count) std::snprintf(out, (size_t)size, "cmd%d_0", rows[row].command);
    else out[0] = 0;
}
// Rows 0 and 1 alone have a pad button. test_pad_ini_key names the same two rows, so change the
// two functions together.
uint64_t test_pad_default_button(int row) { return row == 0 ? 0x100 : row == 1 ? 0x200 : 0; }
// No size is passed, so out must hold at least 17 bytes: the 16 letters of the longest key and its
// terminator.
void test_pad_ini_key(int row, char *out)
{
    if (row == 0) std::strcpy(out, "pad_fast_forward");
    else if (row == 1) std::strcpy(out, "pad_rewind");
    else out[0] = 0;
}

void record_osd(const char *text, int seconds)
{
    hooks.osd_texts.push_back(text);
    hooks.osd_seconds.push_back(seconds);
}
void record_status(const char *text) { hooks.status_texts.push_back(text); }
int test_game_running(void) { return hooks.game_running; }
unsigned long test_now(void) { return hooks.now_ms; }
void record_history(const char *path, uint32_t time) { hooks.history.emplace_back(path, time); }
// The null result tells the caller that nothing was opened, so a test sees which path was asked
// for without needing a disc image.
FILE *record_disc_open(const char *path, const char *)
{
    hooks.disc_opens.push_back(path);
    return nullptr;
}

void install_hooks()
{
    settings_host.hotkey_name = test_hotkey_name;
    settings_host.hotkey_default_key = test_hotkey_default_key;
    settings_host.hotkey_ini_key = test_hotkey_ini_key;
    settings_host.pad_hotkey_default_button = test_pad_default_button;
    settings_host.pad_hotkey_ini_key = test_pad_ini_key;
    settings_host.history_add_loaded = record_history;
    notify_host.osd_show_message = record_osd;
    notify_host.status_bar_text = record_status;
    notify_host.game_running = test_game_running;
    notify_host.tick_ms = test_now;
    disc_drive_host.open = record_disc_open;
}

}  // namespace

std::string scratch_make(const char *name)
{
#ifdef _WIN32
    const char *tmp = std::getenv("TEMP");
#else
    const char *tmp = std::getenv("TMPDIR");
#endif
    // The process id keeps test programs running at the same time out of each other's folders. An
    // empty variable counts as unset and falls back to /tmp.
    std::string root = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/vantrel-shell-" +
                       std::to_string((unsigned long)platform_process_id());
    platform_make_folder(root.c_str());
    std::string folder = root + "/" + name;
    path_delete_tree(win(folder).c_str());
    platform_make_folder(folder.c_str());
    return folder;
}

// A file that cannot be opened reads as an empty string; use file_exists to tell a missing file
// from an empty one.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string win(const std::string &native)
{
    std::string s = native;
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}

void ShellTest::SetUp()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // The names of parameterized tests contain slashes, which would otherwise turn into nested
    // folders.
    for (char &c : name)
        if (c == '/') c = '_';
    folder = scratch_make(name.c_str());
    base_folder_choose_for(win(folder).c_str());
    ini = folder + "/vantrel.ini";
    log = folder + "/test.log";
    settings_set_ini_path(win(ini).c_str());
    log_set_path(win(log).c_str());
    factory_reset_pending = 0;
    settings_write_hook = nullptr;
    // A fresh record also puts the clock back to 100000 and the game back to not running.
    hooks = HookRecord();
    install_hooks();
    // Every test starts from the first run's settings, kept fields included: the tests of
    // one program may share a process.
    app_settings = AppSettings();
    app_settings.browser_col_order[0] = -1;
    settings_defaults();
    // This has to follow settings_defaults, so that no default can replace it.
    app_settings.log = 0;
}

void ShellTest::TearDown()
{
    // Waiting comes first, since a write still under way could put files into the folder while it
    // is being deleted.
    settings_wait_writer();
    settings_write_hook = nullptr;
    path_delete_tree(win(folder).c_str());
}
