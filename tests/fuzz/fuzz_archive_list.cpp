// Fuzzes the member lists of archives: the first byte picks a .zip or a .7z, the rest is
// the archive, served from memory as a "disc:\\" file of the drive hooks. It is listed as
// game_open lists it, its game is looked for and unpacked, it is tried as a whole set, and
// its members are named as the game list names them. Every name that comes back is a
// terminated string within its buffer, and none is longer than a path. The seeds hold
// names past every buffer the readers had: 300 bytes, and 522 whose first 511 would be a
// cartridge's name.
#include <minizip/zip.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive_list.h"
#include "archive_unpack.h"
#include "base/file_layer.h"
#include "fuzz_corpus.h"
#include "shell/game_session.h"
#include "ops/archive_ops.h"
#include "base/paths.h"
#include "archive/sevenzip.h"
#include "archive/zip_archive.h"

namespace {

const uint8_t *served;
size_t served_size;
FILE *serve(const char *, const char *mode)
{
    static uint8_t none;
    if (!mode || mode[0] != 'r') return nullptr;
    return fmemopen(served_size ? const_cast<uint8_t *>(served) : &none, served_size, "rb");
}

std::vector<uint8_t> read_back(const std::string &path)
{
    std::vector<uint8_t> v;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) v.push_back((uint8_t)c);
        std::fclose(f);
    }
    return v;
}

using Members = std::vector<std::pair<std::string, std::string>>;

std::vector<uint8_t> zip_of(const Members &members)
{
    const std::string path = fuzz_scratch_folder() + "seed.zip";
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!z) return {};
    for (const auto &m : members) {
        zip_fileinfo info = {};
        zipOpenNewFileInZip(z, m.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0);
        zipWriteInFileInZip(z, m.second.data(), (unsigned)m.second.size());
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
    std::vector<uint8_t> v = read_back(path);
    std::remove(path.c_str());
    return v;
}

// A .7z of the 7zip tool (empty where it cannot run).
std::vector<uint8_t> seven_of(const Members &members)
{
    const std::string folder = fuzz_scratch_folder() + "seed7z";
    std::string command = "rm -rf '" + folder + "' && mkdir -p '" + folder + "'";
    std::string names;
    for (const auto &m : members) {
        const std::string full = folder + "/" + m.first;
        command += " && mkdir -p \"$(dirname '" + full + "')\" && printf '%s' '" + m.second + "' > '" + full + "'";
        names += " '" + m.first + "'";
    }
    command += " && cd '" + folder + "' && 7zz a -bso0 -bsp0 -m0=Copy seed.7z" + names + " >/dev/null 2>&1";
    std::vector<uint8_t> bytes;
    if (std::system(command.c_str()) == 0) bytes = read_back(folder + "/seed.7z");
    std::system(("rm -rf '" + folder + "'").c_str());
    return bytes;
}

std::vector<uint8_t> with_kind(uint8_t kind, std::vector<uint8_t> v)
{
    v.insert(v.begin(), kind);
    return v;
}

void name_fits(const char *name, size_t size)
{
    if (!std::memchr(name, 0, size)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    disc_drive_host.open = serve;
    // Unpacked games and sets go to the scratch folder.
    setenv("TMPDIR", fuzz_scratch_folder().c_str(), 1);
    const std::string long_game = "games/" + std::string(291, 'g') + ".md";
    const std::string over_path = std::string(250, 'A') + "/" + std::string(250, 'B') + "/abcdef.md_readme.txt";
    const std::string sheet = "FILE \"Disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n";
    std::vector<std::vector<uint8_t>> seeds = {
        with_kind(0, zip_of({{over_path, "notes"}, {"Game.md", "GAME"}, {long_game, "LONG"}})),
        with_kind(0, zip_of({{"readme.txt", "r"}, {"Sonic.md", "S"}, {"Sonic.cue", "REM LOOP\n"}, {"01.ogg", "o"}})),
        with_kind(0, zip_of({{"Disc.cue", sheet}, {"Disc.bin", "B"}, {over_path, "x"}})),
    };
    // On disk for the tool no part of a path may pass 255 bytes.
    const std::string long_game_parts = "games/" + std::string(200, 'g') + "/" + std::string(91, 'g') + ".md";
    for (const Members &m : {Members{{over_path, "notes"}, {"Game.md", "GAME"}, {long_game_parts, "LONG"}},
                             Members{{"disc/Disc.cue", sheet}, {"disc/Disc.bin", "B"}}}) {
        std::vector<uint8_t> seven = seven_of(m);
        if (!seven.empty()) seeds.push_back(with_kind(1, seven));
    }
    fuzz_seed_corpus(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    served = data + 1;
    served_size = size - 1;
    const bool seven = data[0] & 1;
    const char *path = seven ? "disc:\\game.7z" : "disc:\\game.zip";

    ArchiveListing listing;
    if (archive_list(path, &listing)) {
        if (listing.games < 0 || listing.games > ARCHIVE_LIST_MAX) __builtin_trap();
        for (int i = 0; i < listing.games; i++) name_fits(archive_games[i].name, sizeof archive_games[i].name);
    }

    char out[512];
    const int kind = seven ? sevenzip_unpack_game(path, out, sizeof out) : zip_unpack_game(path, out, sizeof out);
    if (kind == UNPACK_TEMP_FILE) platform_delete_file(out);
    if (archive_unpack_all(path, out, sizeof out)) {
        path_delete_tree(unpack_temp_folder);
        unpack_temp_folder[0] = 0;
    }

    // As the game list names members.
    char name[512];
    uint64_t bytes;
    if (seven) {
        if (SevenZip *a = sevenzip_open(path)) {
            for (int i = 0; i < sevenzip_entry_count(a) && i < 256; i++) {
                const int length = sevenzip_entry_name(a, i, name, sizeof name);
                name_fits(name, sizeof name);
                if (length < (int)sizeof name && std::strlen(name) != (size_t)length)
                    __builtin_trap();  // a name said whole that is not
            }
            sevenzip_close(a);
        }
    } else if (ZipArchive *a = zip_archive_open(path)) {
        for (int i = 0; i < zip_archive_count(a) && i < 256; i++)
            if (zip_archive_member(a, i, name, sizeof name, &bytes) >= 0) name_fits(name, sizeof name);
        zip_archive_close(a);
    }
    return 0;
}
