// Fuzzes the program's game-file reader: a ZIP's game member (stored or deflated), a gzip
// stream, or a plain file, as the first byte's name picks, read through the program's file
// layer from memory (a "disc:\\" file served by the drive hooks). What it returns fits the
// buffer (an exact-size heap block, so a write past it is caught), the extension it gives
// is at most three characters, a refusal is one of the reader's reasons, and a game said
// to be cut filled the buffer.
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "frontend/base/file_layer.h"
#include "fuzz_corpus.h"

namespace {

const uint32_t kBuffer = 1u << 20;
const char *const kNames[] = {"game.zip", "game.gz", "game.bin", "game.sms.gz", "GAME.ZIP"};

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

std::vector<uint8_t> zip_of(const std::vector<std::pair<const char *, std::string>> &members, int method)
{
    const std::string path = fuzz_scratch_folder() + "seed.zip";
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!z) return {};
    for (const auto &m : members) {
        zip_fileinfo info = {};
        zipOpenNewFileInZip(z, m.first, &info, nullptr, 0, nullptr, 0, nullptr, method, method ? 6 : 0);
        zipWriteInFileInZip(z, m.second.data(), (unsigned)m.second.size());
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
    std::vector<uint8_t> v = read_back(path);
    std::remove(path.c_str());
    return v;
}

std::vector<uint8_t> gzip_of(const std::string &text)
{
    const std::string path = fuzz_scratch_folder() + "seed.gz";
    gzFile gz = gzopen(path.c_str(), "wb");
    if (!gz) return {};
    gzwrite(gz, text.data(), (unsigned)text.size());
    gzclose(gz);
    std::vector<uint8_t> v = read_back(path);
    std::remove(path.c_str());
    return v;
}

// The input's bytes as the file every open reads.
const uint8_t *served;
size_t served_size;
FILE *serve(const char *, const char *mode)
{
    static uint8_t none;
    if (!mode || mode[0] != 'r') return nullptr;
    return fmemopen(served_size ? const_cast<uint8_t *>(served) : &none, served_size, "rb");
}

std::vector<uint8_t> with_name(uint8_t name, std::vector<uint8_t> v)
{
    v.insert(v.begin(), name);
    return v;
}

}  // namespace

// The file layer's one log line (a track file opened under another name) goes nowhere.
int log_printf(const char *, ...) { return 0; }

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    disc_drive_host.open = serve;
    const std::string game(3000, 'G');
    // Member names past the readers' old buffers: 300 bytes, and 522 whose first 511 end ".md".
    const std::string long_game = "games/" + std::string(291, 'g') + ".md";
    const std::string over_path = std::string(250, 'A') + "/" + std::string(250, 'B') + "/abcdef.md_readme.txt";
    fuzz_seed_corpus(*argc, *argv,
                     {with_name(0, zip_of({{"game.md", game}, {"readme.txt", "hello"}}, Z_DEFLATED)),
                      with_name(0, zip_of({{long_game.c_str(), game}}, 0)),
                      with_name(4, zip_of({{over_path.c_str(), "notes"}, {"game.md", game}}, Z_DEFLATED)),
                      with_name(4, zip_of({{"a.sms", game}}, 0)), with_name(1, gzip_of(game)),
                      with_name(3, gzip_of("SEGA")), with_name(2, std::vector<uint8_t>(game.begin(), game.end()))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    served = data + 1;
    served_size = size - 1;
    const std::string path = std::string("disc:\\") + kNames[data[0] % 5];
    static uint8_t *buffer = new uint8_t[kBuffer];
    char ext[8];
    std::memset(ext, 0x55, sizeof ext);
    int cut = 7;
    const int32_t n = game_file_read(path.c_str(), buffer, kBuffer, ext, &cut);
    if (n < GAME_FILE_NAME_TOO_LONG || (n > 0 && (uint32_t)n > kBuffer) || (cut != 0 && cut != 1)) __builtin_trap();
    if (cut && (uint32_t)n != kBuffer) __builtin_trap();
    if (!std::memchr(ext, 0, 4)) __builtin_trap();
    // Read again with a buffer cut to fit what came back: the same bytes, no write past it.
    if (n > 0) {
        uint8_t *exact = new uint8_t[(size_t)n];
        const int32_t again = game_file_read(path.c_str(), exact, (uint32_t)n, nullptr, &cut);
        if (again != n || std::memcmp(exact, buffer, (size_t)n) != 0) __builtin_trap();
        delete[] exact;
    }
    return 0;
}
