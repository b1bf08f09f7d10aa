/*
 * Gives a save test its own scratch folder, log and game record, and reads and writes files as raw
 * bytes so results can be compared exactly. SetUp points the program's path and notice hooks at
 * the functions here. They reach the fixture's game through the global save_game, and the notices
 * and boxes the program raises collect in that record for the test to read. TearDown clears that
 * pointer and the hooks before the fixture goes away, then deletes the folder.
 */
#include "saves_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "frontend/base/app_settings.h"
#include "frontend/shell/battery_save.h"
#include "frontend/base/log.h"
#include "frontend/base/notify.h"
#include "frontend/base/paths.h"

SaveGame *save_game;
// The settings record the shell pieces read: all defaults zero, the log on.
AppSettings app_settings;

namespace {

// With running at 0 the path hooks answer an empty string, so a test closes its game by changing
// that one field. The pointer stays good only until the record's string changes.
const char *hook_path(void) { return save_game && save_game->running ? save_game->path.c_str() : ""; }
const char *hook_stem(void) { return save_game && save_game->running ? save_game->stem.c_str() : ""; }
const char *hook_console(void) { return save_game && save_game->running ? save_game->console.c_str() : ""; }
void hook_status(const char *text)
{
    if (save_game) save_game->notices.push_back(text);
}
void hook_box(const char *text)
{
    if (save_game) save_game->boxes.push_back(text);
}

std::string win(const std::string &native)
{
    std::string s = native;
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}

}  // namespace

std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    // Kept as int so that a byte of 0xFF is not mistaken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    std::fclose(f);
    return bytes;
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    // An empty vector still leaves a file of zero bytes, which the tests of unreadable states
    // need.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> files_containing(const std::string &root, const std::string &text)
{
    std::vector<std::string> found;
    // With the error code, a missing root gives an empty list instead of an exception.
    std::error_code ec;
    for (auto &e : std::filesystem::recursive_directory_iterator(root, ec)) {
        std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.find(text) != std::string::npos)
            found.push_back(std::filesystem::relative(e.path(), root).generic_string());
    }
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(found.begin(), found.end());
    return found;
}

void SavesTest::SetUp()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("vantrel-saves-") + info->test_suite_name() + "-" + info->name();
    for (char &c : name)
        if (c == '/') c = '_';
    folder = (std::filesystem::temp_directory_path() / name).generic_string();
    // Clears what a run that ended before TearDown may have left under the same name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    base_folder_choose_for(win(folder).c_str());
    log = folder + "/test.log";
    app_settings = AppSettings{};
    app_settings.log = 1;
    app_settings.osd = 0;
    log_set_path(win(log).c_str());
    save_game = &game;
    save_name_set(nullptr);
    path_host = {hook_path, hook_stem, hook_console};
    notify_host.status_bar_text = hook_status;
    notify_host.warning_box = hook_box;
}

void SavesTest::TearDown()
{
    save_game = nullptr;
    save_name_set(nullptr);
    path_host = {nullptr, nullptr, nullptr};
    notify_host.status_bar_text = nullptr;
    notify_host.warning_box = nullptr;
    app_settings.log = 0;
    log_set_path(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

std::string SavesTest::game_file(const char *data_folder, const char *ext, const char *console) const
{
    std::string c = console ? console : game.console;
    // The stem names both folder and file: "States" and ".vn3" give
    // States/MegaDrive/Sonic/Sonic.vn3.
    return folder + "/" + data_folder + "/" + c + "/" + game.stem + "/" + game.stem + ext;
}

std::string SavesTest::log_text() const
{
    std::vector<uint8_t> b = read_bytes(log);
    return std::string(b.begin(), b.end());
}

bool SavesTest::noticed(const std::string &text) const
{
    return std::find(game.notices.begin(), game.notices.end(), text) != game.notices.end();
}
