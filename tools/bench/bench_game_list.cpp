// The game list build over a generated folder of 3,000 game files (cartridges, zips, cue
// and bin sets, ISOs in a few subfolders): the first build, the first build of a run from
// the saved list, and a rebuild with nothing changed, in milliseconds.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_settings.h"
#include "bench.h"
#include "browser_system.h"
#include "game_list.h"
#include "paths.h"
#include "pico_check.h"

namespace {

std::string folder;
std::vector<PicoCheckJob *> jobs;

const char *cache_file(void)
{
    static std::string path;
    path = folder + "\\library.dat";
    return path.c_str();
}

int keep_job(int (*)(void *), void *job)
{
    jobs.push_back((PicoCheckJob *)job);
    return 1;
}

int deliver(void *job)
{
    browser_on_pico_check_result(job);
    return 1;
}

// The check's answers, outside the timed builds.
void settle(void)
{
    for (PicoCheckJob *job : jobs) pico_check_thread(job);
    jobs.clear();
}

void put(const std::string &name, const void *bytes, size_t size)
{
    std::string path = folder + "/" + name;
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
}

void make_folder_of_games(void)
{
    static const char *const subfolders[] = {"Mega Drive", "Master System", "Game Gear", "Discs", "Zips", "Mixed"};
    mkdir(folder.c_str(), 0755);
    for (const char *s : subfolders) mkdir((folder + "/" + s).c_str(), 0755);
    std::vector<uint8_t> cartridge(1024, 0);
    std::memcpy(&cartridge[0x100], "SEGA MEGA DRIVE ", 16);
    std::vector<uint8_t> sector(2352, 0);
    std::memset(&sector[1], 0xFF, 10);
    std::memcpy(&sector[16], "SEGADISCSYSTEM  ", 16);
    std::vector<uint8_t> iso(2048, 0);
    std::memcpy(&iso[0], "SEGADISCSYSTEM  ", 16);
    int files = 0;
    char name[160];
    for (int i = 0; i < 1200; i++, files++) {
        static const char *const ext[] = {"md", "sms", "gg"};
        std::snprintf(name, sizeof name, "%s/Game %04d (USA).%s", subfolders[i % 3], i, ext[i % 3]);
        put(name, cartridge.data(), cartridge.size());
    }
    for (int i = 0; i < 600; i++, files++) {
        std::snprintf(name, sizeof name, "%s/Zipped %04d (Europe).zip", i % 2 ? "Zips" : "Mixed", i);
        put(name, "PK\x05\x06", 4);
    }
    for (int i = 0; i < 450; i++, files += 2) {
        char sheet[200];
        int n = std::snprintf(sheet, sizeof sheet, "FILE \"Disc %04d (Track 01).bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                                                  "    INDEX 01 00:00:00\n", i);
        std::snprintf(name, sizeof name, "Discs/Disc %04d (Japan).cue", i);
        put(name, sheet, (size_t)n);
        std::snprintf(name, sizeof name, "Discs/Disc %04d (Track 01).bin", i);
        put(name, sector.data(), sector.size());
    }
    for (int i = 0; i < 300; i++, files++) {
        std::snprintf(name, sizeof name, "Mixed/Image %04d.iso", i);
        put(name, iso.data(), iso.size());
    }
    if (files != 3000) std::abort();
}

}  // namespace

double bench_game_list(void)
{
    const char *tmp = std::getenv("TMPDIR");
    folder = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/vantrel-bench-games-" + std::to_string((unsigned long)platform_process_id());
    path_delete_tree(folder.c_str());
    make_folder_of_games();
    settings_defaults();
    app_settings.log = 0;
    app_settings.cover_cache = 1;
    app_settings.scan_subfolders = 1;
    std::snprintf(app_settings.rom_dir, sizeof app_settings.rom_dir, "%s", folder.c_str());
    browser_system.cache_path = cache_file;
    browser_system.start_thread = keep_job;
    browser_system.post_pico_result = deliver;
    browser_system.settings_save = [] {};
    game_list_allocate();

    double t0 = bench_now();
    game_list_build(1);
    double first = bench_now() - t0;
    settle();
    game_list_free();
    game_list_allocate();
    t0 = bench_now();
    game_list_build(0);
    double from_cache = bench_now() - t0;
    settle();
    t0 = bench_now();
    game_list_build(0);
    double unchanged = bench_now() - t0;
    int listed = game_list.count;
    game_list_free();
    browser_system_reset();
    path_delete_tree(folder.c_str());
    std::snprintf(bench_note, sizeof bench_note, "3000 files, first %.0f ms, from cache %.0f ms, unchanged %.0f ms",
                  first * 1000, from_cache * 1000, unchanged * 1000);
    // The zips stay unlisted while no zip reader is bound.
    if (listed != 1950) std::fprintf(stderr, "game list bench: %d games listed\n", listed);
    return -1;
}
