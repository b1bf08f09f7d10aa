// Fuzzes the .7z reader: any file opens or not, lists its entries with terminated names,
// and extracts each entry or gives -1, never reading past its buffers. The reader opens
// archives by path through the file layer: the input is served from memory as a
// "disc:\\" file of the drive hooks.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file_layer.h"
#include "fuzz_corpus.h"
#include "archive/sevenzip.h"

namespace {

std::string scratch;

const uint8_t *served;
size_t served_size;
FILE *serve(const char *, const char *mode)
{
    static uint8_t none;
    if (!mode || mode[0] != 'r') return nullptr;
    return fmemopen(served_size ? const_cast<uint8_t *>(served) : &none, served_size, "rb");
}

std::vector<uint8_t> tool_archive(const char *switches)
{
    std::string folder = scratch + ".seed";
    std::string command = "rm -rf '" + folder + "' && mkdir -p '" + folder + "/docs' && printf 'read me' > '" + folder +
                          "/docs/readme.txt' && head -c 3000 /dev/urandom > '" + folder + "/Game.md' && cd '" + folder +
                          "' && 7zz a -bso0 -bsp0 " + switches + " seed.7z docs Game.md >/dev/null 2>&1";
    std::vector<uint8_t> bytes;
    if (std::system(command.c_str()) == 0) {
        if (FILE *f = std::fopen((folder + "/seed.7z").c_str(), "rb")) {
            int c;
            while ((c = std::fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
            std::fclose(f);
        }
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    scratch = "/tmp/fuzz_sevenzip" + std::to_string(getpid());
    disc_drive_host.open = serve;
    std::vector<std::vector<uint8_t>> seeds;
    for (const char *switches : {"-m0=LZMA", "-m0=LZMA2 -mf=BCJ", "-m0=LZMA2 -mf=BCJ2", "-m0=Copy"}) {
        std::vector<uint8_t> seed = tool_archive(switches);
        if (!seed.empty()) seeds.push_back(seed);
    }
    fuzz_seed_corpus(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    served = data;
    served_size = size;
    SevenZip *a = sevenzip_open("disc:\\game.7z");
    if (!a) return 0;
    static uint8_t out[65536];
    int count = sevenzip_entry_count(a);
    for (int i = 0; i < count && i < 64; i++) {
        char name[64];
        sevenzip_entry_name(a, i, name, sizeof name);
        if (name[sizeof name - 1] != 0 && std::string(name).size() >= sizeof name) std::abort();
        sevenzip_is_directory(a, i);
        int32_t n = sevenzip_extract(a, i, out, sizeof out);
        if (n > (int32_t)sizeof out) std::abort();
    }
    sevenzip_close(a);
    return 0;
}
