// Fuzzes the core library's .m3u playlist reader: the input is the playlist; every disc path
// it yields fits its buffer and the list is emptied again.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_corelib.h"
#include "fuzz_corpus.h"
#include "libretro_core.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const std::string seed = "#EXTM3U\r\ndisc1.cue\r\n/games/disc2.chd\nC:\\cd\\disc3.iso\n\n#end";
    fuzz_seed_corpus(*argc, *argv, {std::vector<uint8_t>(seed.begin(), seed.end())});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_corelib_file("list.m3u", data, size);
    if (path.empty()) return 0;
    if (read_m3u(path.c_str(), "/tmp/vantrel_fuzz_folder")) {
        if (disk_count == 0 || disk_count > DISK_MAX) std::abort();
        for (unsigned i = 0; i < disk_count; i++)
            if (!disks[i].path || std::strlen(disks[i].path) >= CONTENT_PATH_MAX) std::abort();
    }
    disk_list_clear();
    return 0;
}
