/*
 * Replaces the browser's outside calls with recording fakes and gives each test its own folder
 * tree. SetUp builds the tree, points the settings, log and base folder at it, then installs the
 * fakes in browser_system. From then on file opens, cache traffic, saves and finished check jobs
 * collect in the global record, which the helper methods and the tests read. Paths exist in two
 * forms: native with forward slashes for the standard library, and program form with backslashes
 * for the code under test, so record holds program form. TearDown frees undelivered jobs and
 * removes the tree.
 */
#include "browser_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/app_settings.h"
#include "browser_system.h"
#include "base/file_layer.h"
#include "game_list.h"
#include "game_naming.h"
#include "base/log.h"
#include "base/paths.h"
#include "pico_check.h"
#include "play_history.h"
#include "settings/settings_file.h"

BrowserRecord record;

namespace {

bool is_cache(const char *path) { return std::strstr(path, "library.dat") != nullptr; }

FILE *counting_open(const char *path, const char *mode)
{
    // Any mode not starting with 'w' counts as a cache read, so "rb" raises cache_reads and "wb"
    // raises cache_writes.
    if (is_cache(path)) (mode[0] == 'w' ? record.cache_writes : record.cache_reads)++;
    else record.opens.push_back(path);
    return file_open(path, mode);
}

int counting_head(const char *path, void *buffer, int size)
{
    // Noted before the open is tried, so a failed read of a missing file counts too.
    record.opens.push_back(path);
    FILE *f = file_open(path, "rb");
    if (!f) return -1;
    int got = (int)file_read(buffer, 1, (size_t)size, f);
    file_close(f);
    return got;
}

void counting_remove(const char *path)
{
    if (is_cache(path)) record.cache_deletes++;
    platform_delete_file(path);
}

// Runs the procedure to its end on the caller's thread, so anything it posts is already in record
// when the start call returns.
int run_now(int (*procedure)(void *), void *argument)
{
    procedure(argument);
    return 1;
}

// Refuses while post_fails is above zero, counting it down. With post_fails = 2 the first two
// posts return 0 and the third is kept. A refused job is not stored, so TearDown will not free it.
int keep_post(void *job)
{
    if (record.post_fails > 0) {
        record.post_fails--;
        return 0;
    }
    record.posted.push_back((PicoCheckJob *)job);
    return 1;
}

void count_save(void) { record.settings_saves++; }

struct OpenArchive {
    std::vector<FakeMember> members;
};

void *fake_open(const char *path)
{
    auto it = record.archives.find(path);
    if (it == record.archives.end()) return nullptr;
    record.opens.push_back(path);
    // The handle owns a copy of the member list, so later changes to record.archives do not affect
    // an open archive. fake_close must delete it.
    return new OpenArchive{it->second};
}
int fake_count(void *a) { return (int)((OpenArchive *)a)->members.size(); }
int fake_member(void *a, int index, char *name, int size, uint64_t *bytes)
{
    const FakeMember &m = ((OpenArchive *)a)->members[(size_t)index];
    std::snprintf(name, (size_t)size, "%s", m.name.c_str());
    *bytes = m.bytes.size();
    return !m.name.empty() && m.name.back() == '/';
}
int fake_extract(void *a, int index, void *buffer, int size)
{
    const FakeMember &m = ((OpenArchive *)a)->members[(size_t)index];
    // Copies no more than the buffer holds: a 5-byte member into a 3-byte buffer yields 3.
    int n = (int)m.bytes.size() < size ? (int)m.bytes.size() : size;
    std::memcpy(buffer, m.bytes.data(), (size_t)n);
    return n;
}
void fake_close(void *a) { delete (OpenArchive *)a; }

std::string scratch_root(void)
{
#ifdef _WIN32
    const char *tmp = std::getenv("TEMP");
#else
    const char *tmp = std::getenv("TMPDIR");
#endif
    // The process id keeps test processes running at the same time out of each other's folders.
    return std::string(tmp && tmp[0] ? tmp : "/tmp") + "/vantrel-browser-" +
           std::to_string((unsigned long)platform_process_id());
}

}  // namespace

std::string win_path(const std::string &native)
{
    std::string s = native;
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}

std::string native_path(const std::string &program)
{
#ifdef _WIN32
    return program;
#else
    std::string s = program;
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
#endif
}

// Also cuts bytes longer than size, since resize works both ways.
std::string padded(const std::string &bytes, size_t size)
{
    std::string s = bytes;
    s.resize(size, '\0');
    return s;
}

std::string raw_sector(const char *system_id)
{
    std::string s(12, '\xFF');
    s[0] = s[11] = 0;
    // The explicit length is needed because the literal starts with a zero byte and would
    // otherwise give an empty string. 12 + 4 bytes put the id at offset 16.
    s += std::string("\x00\x02\x00\x01", 4);
    s += system_id;
    return padded(s, 2352);
}

std::string cooked_sector(const char *system_id) { return padded(system_id, 2048); }

// signature_at must lie between 0 and 1015, so that the 9 signature bytes fit in the 1024.
std::string pico_cartridge(int signature_at)
{
    std::string s = padded("", 1024);
    std::memcpy(&s[0x100], "SEGA MEGA DRIVE ", 16);
    std::memcpy(&s[(size_t)signature_at], "SEGA PICO", 9);
    return s;
}

void BrowserTest::SetUp()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterized test names contain slashes, which would otherwise turn into nested folders.
    for (char &c : name)
        if (c == '/') c = '_';
    std::string root = scratch_root();
    platform_make_folder(win_path(root).c_str());
    scratch = root + "/" + name;
    path_delete_tree(win_path(scratch).c_str());
    platform_make_folder(win_path(scratch).c_str());
    games = scratch + "/Games";
    platform_make_folder(win_path(games).c_str());
    base_folder_choose_for(win_path(scratch).c_str());
    platform_make_folder(win_path(scratch + "/Images").c_str());
    platform_make_folder(win_path(scratch + "/Images/Covers").c_str());
    settings_set_ini_path(win_path(scratch + "/vantrel.ini").c_str());
    log_set_path(win_path(scratch + "/test.log").c_str());
    settings_defaults();
    app_settings.log = 1;
    app_settings.cover_cache = 1;
    app_settings.scan_subfolders = 1;
    app_settings.browser_grid_view = 0;
    app_settings.game_folder_count = 0;
    app_settings.excluded_folder_count = 0;
    std::snprintf(app_settings.rom_dir, sizeof app_settings.rom_dir, "%s", win_path(games).c_str());
    record = BrowserRecord();
    browser_system_reset();
    // The fakes must follow browser_system_reset, which would otherwise undo them.
    browser_system.open = counting_open;
    browser_system.read_head_shared = counting_head;
    browser_system.remove = counting_remove;
    browser_system.start_thread = run_now;
    browser_system.post_pico_result = keep_post;
    browser_system.settings_save = count_save;
    browser_system.zip = {fake_open, fake_count, fake_member, fake_extract, fake_close};
    game_list_view_hooks_reset();
    genre_database_reset();
    game_list_free();
    ASSERT_TRUE(game_list_allocate());
    history_clear();
    // Zeroed last, because count_save is already installed and the preparations above must not
    // show in a test's count.
    record.settings_saves = 0;
}

void BrowserTest::TearDown()
{
    for (PicoCheckJob *job : record.posted) std::free(job);
    record.posted.clear();
    game_list_free();
    history_clear();
    genre_database_reset();
    browser_system_reset();
    log_set_path(nullptr);
    path_delete_tree(win_path(scratch).c_str());
}

std::string BrowserTest::games_path(const std::string &relative) const
{
    return win_path(relative.empty() ? games : games + "/" + relative);
}

void BrowserTest::make_folder(const std::string &relative)
{
    std::string at = games;
    std::stringstream parts(relative);
    std::string part;
    // Creates one level at a time, parents first: "a/b" makes games/a, then games/a/b.
    while (std::getline(parts, part, '/')) {
        at += "/" + part;
        platform_make_folder(win_path(at).c_str());
    }
}

std::string BrowserTest::put(const std::string &relative, const std::string &bytes)
{
    size_t slash = relative.rfind('/');
    if (slash != std::string::npos) make_folder(relative.substr(0, slash));
    std::ofstream out(native_path(games_path(relative)), std::ios::binary);
    out << bytes;
    return games_path(relative);
}

// The pointer leads into game_list.entries, so it must not be used after the list is freed.
const GameListEntry *BrowserTest::listed(const std::string &relative) const
{
    std::string path = games_path(relative);
    for (int i = 0; i < game_list.count; i++)
        if (path == game_list.entries[i].path) return &game_list.entries[i];
    return nullptr;
}

void BrowserTest::deliver_posts(void)
{
    std::vector<PicoCheckJob *> jobs;
    // Swapping first lets a handler post new jobs without disturbing the loop; those wait for the
    // next call. Delivered jobs also leave TearDown's reach, so they are not freed twice.
    jobs.swap(record.posted);
    for (PicoCheckJob *job : jobs) browser_on_pico_check_result(job);
}

int BrowserTest::opens_of(const std::string &relative) const
{
    std::string path = games_path(relative);
    int n = 0;
    for (auto &o : record.opens) n += o == path;
    return n;
}

// Gives an empty string when no log file exists.
std::string BrowserTest::log_text(void) const
{
    std::ifstream in(native_path(win_path(scratch + "/test.log")), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
