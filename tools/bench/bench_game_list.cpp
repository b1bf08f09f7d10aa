// The game list build over a generated folder of 3,000 game files (cartridges, zips, cue
// and bin sets, ISOs in a few subfolders): the first build, the first build of a run from
// the saved list, and a rebuild with nothing changed, in milliseconds.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "bench.h"
#include "browser_system.h"
#include "game_list.h"
#include "base/paths.h"
#include "pico_check.h"

namespace {

// Root of the generated tree. bench_game_list sets it before anything else here runs, since put,
// cache_file and make_folder_of_games build their paths from it.
std::string folder;
// Checks the builds asked for, held back until settle runs them.
std::vector<PicoCheckJob *> jobs;

const char *cache_file(void)
{
    // Static, so the returned pointer stays valid after the call; the next call rewrites it. The
    // file lies inside folder and goes when the tree is deleted.
    static std::string path;
    path = folder + "\\library.dat";
    return path.c_str();
}

// Takes the place of starting a thread: the function passed in is ignored, because settle calls
// pico_check_thread itself.
int keep_job(int (*)(void *), void *job)
{
    jobs.push_back((PicoCheckJob *)job);
    return 1;
}

// Hands the result over at once on the calling thread, with no message queue between.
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

// A zip of one stored cartridge: its local header, central directory and end record.
std::string one_member_zip(void)
{
    const std::string name = "game.md", data(64, 'x');
    // Appends the low bytes of value, lowest first, the byte order zip records use: 0x04034B50 in
    // four bytes gives 50 4B 03 04.
    auto le = [](std::string &out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; i++) out += (char)(value >> (8 * i));
    };
    std::string common, zip, directory;
    // These 26 bytes, from the version needed to the extra field length, are laid out alike in the
    // local header and the central directory entry, so they are built once. Method 0 means stored,
    // hence two equal sizes of 64.
    le(common, 10, 2), le(common, 0, 2), le(common, 0, 2), le(common, 0, 4), le(common, 0, 4);
    le(common, (uint32_t)data.size(), 4), le(common, (uint32_t)data.size(), 4), le(common, (uint32_t)name.size(), 2);
    le(common, 0, 2);
    le(zip, 0x04034B50, 4);
    zip += common + name + data;
    le(directory, 0x02014B50, 4), le(directory, 10, 2);
    directory += common;
    le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 4), le(directory, 0, 4);
    directory += name;
    // Taken before the directory is appended, since the end record needs the directory's offset:
    // 30 header bytes + 7 of name + 64 of data = 101.
    uint32_t at = (uint32_t)zip.size();
    zip += directory;
    le(zip, 0x06054B50, 4), le(zip, 0, 4), le(zip, 1, 2), le(zip, 1, 2), le(zip, (uint32_t)directory.size(), 4);
    le(zip, at, 4), le(zip, 0, 2);
    return zip;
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
    // A raw sector opens with a 12-byte sync pattern, 00, ten times FF, 00; the user data of a
    // mode 1 sector starts at byte 16, after the 4-byte header.
    std::memset(&sector[1], 0xFF, 10);
    std::memcpy(&sector[16], "SEGADISCSYSTEM  ", 16);
    std::vector<uint8_t> iso(2048, 0);
    std::memcpy(&iso[0], "SEGADISCSYSTEM  ", 16);
    int files = 0;
    char name[160];
    for (int i = 0; i < 1200; i++, files++) {
        static const char *const ext[] = {"md", "sms", "gg"};
        // The remainder picks folder and extension together, so each of the three cartridge
        // folders gets 400 files; game 4 is "Master System/Game 0004 (USA).sms".
        std::snprintf(name, sizeof name, "%s/Game %04d (USA).%s", subfolders[i % 3], i, ext[i % 3]);
        put(name, cartridge.data(), cartridge.size());
    }
    std::string zip = one_member_zip();
    for (int i = 0; i < 600; i++, files++) {
        std::snprintf(name, sizeof name, "%s/Zipped %04d (Europe).zip", i % 2 ? "Zips" : "Mixed", i);
        put(name, zip.data(), zip.size());
    }
    // Each disc is two files, and the sheet names its track without a folder, so both go into
    // Discs.
    for (int i = 0; i < 450; i++, files += 2) {
        char sheet[200];
        int n = std::snprintf(sheet, sizeof sheet,
                              "FILE \"Disc %04d (Track 01).bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                              "    INDEX 01 00:00:00\n",
                              i);
        std::snprintf(name, sizeof name, "Discs/Disc %04d (Japan).cue", i);
        put(name, sheet, (size_t)n);
        std::snprintf(name, sizeof name, "Discs/Disc %04d (Track 01).bin", i);
        put(name, sector.data(), sector.size());
    }
    for (int i = 0; i < 300; i++, files++) {
        std::snprintf(name, sizeof name, "Mixed/Image %04d.iso", i);
        put(name, iso.data(), iso.size());
    }
    // 1200 cartridges + 600 zips + 2 x 450 disc files + 300 ISOs = 3000, the figure printed in the
    // note.
    if (files != 3000) std::abort();
}

}  // namespace

double bench_game_list(void)
{
    const char *tmp = std::getenv("TMPDIR");
    folder = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/vantrel-bench-games-" +
             std::to_string((unsigned long)platform_process_id());
    // The process id keeps runs apart, but ids are reused, so a tree left by an earlier run is
    // cleared first; an old library.dat would spoil the first build.
    path_delete_tree(folder.c_str());
    make_folder_of_games();
    settings_defaults();
    app_settings.log = 0;
    app_settings.cover_cache = 1;
    app_settings.scan_subfolders = 1;
    std::snprintf(app_settings.rom_dir, sizeof app_settings.rom_dir, "%s", folder.c_str());
    // The hooks must be in place before the first build, which may already ask for the cache path
    // or start checks.
    browser_system.cache_path = cache_file;
    browser_system.start_thread = keep_job;
    browser_system.post_pico_result = deliver;
    browser_system.settings_save = [] {};
    game_list_allocate();

    double t0 = bench_now();
    game_list_build(1);
    double first = bench_now() - t0;
    settle();
    // Dropping the list in memory leaves the saved file as the only source for the second build.
    // The third build follows without this step, so it starts from a filled list.
    game_list_free();
    game_list_allocate();
    t0 = bench_now();
    game_list_build(0);
    double from_cache = bench_now() - t0;
    settle();
    t0 = bench_now();
    game_list_build(0);
    double unchanged = bench_now() - t0;
    // Read before game_list_free, while the list still exists.
    int listed = game_list.count;
    game_list_free();
    browser_system_reset();
    path_delete_tree(folder.c_str());
    std::snprintf(bench_note, sizeof bench_note, "3000 files, first %.0f ms, from cache %.0f ms, unchanged %.0f ms",
                  first * 1000, from_cache * 1000, unchanged * 1000);
    // 1200 + 600 + 450 + 300 = 2550: a cue and its bin count as one game. A different total is
    // only reported; the timings are still returned.
    if (listed != 2550) std::fprintf(stderr, "game list bench: %d games listed\n", listed);
    return -1;
}
