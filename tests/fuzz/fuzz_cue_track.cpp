// Fuzzes the cue sheet reader with the checks the scan makes on what it names: the input
// is a sheet, then after a NUL byte the first bytes of every track it names; each FILE
// line found is checked as a disc image, and the track bytes as a Sega Pico header.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser_system.h"
#include "console_naming.h"
#include "folder_scan.h"
#include "fuzz_corpus.h"

namespace {

const uint8_t *sheet, *track;
size_t sheet_size, track_size;

FILE *input_open(const char *path, const char *mode)
{
    if (mode[0] != 'r') return nullptr;
    bool is_sheet = !std::strcmp(path, "C:\\Games\\sheet.cue");
    const uint8_t *bytes = is_sheet ? sheet : track;
    size_t size = is_sheet ? sheet_size : track_size;
    return size ? fmemopen((void *)bytes, size, "rb") : nullptr;
}
int input_close(FILE *f) { return std::fclose(f); }

}  // namespace

static std::vector<uint8_t> seed(const std::string &sheet, const std::string &head)
{
    std::vector<uint8_t> v(sheet.begin(), sheet.end());
    v.push_back(0);
    v.insert(v.end(), head.begin(), head.end());
    return v;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    std::string raw(12, '\xFF');
    raw[0] = raw[11] = 0;
    raw += std::string("\0\2\0\1", 4) + "SEGADISCSYSTEM  " + std::string(32, 0);
    std::string pico(0x310, 0);
    pico.replace(0x101, 9, "SEGA PICO");
    fuzz_seed_corpus(*argc, *argv,
                     {seed("FILE \"Disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", raw),
                      seed("REM LOOP\nFILE a.ogg OGG\nTRACK 01 AUDIO\nFILE \"C:\\x.bin\" BINARY\n", pico),
                      seed("FILE \\\\server\\t.bin BINARY\nFILE \"\" x\n", "SEGA SEGASATURN ")});
    browser_system.open = input_open;
    browser_system.read = std::fread;
    browser_system.gets = [](char *buffer, int size, FILE *f) { return std::fgets(buffer, size, f); };
    browser_system.close = input_close;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t *split = (const uint8_t *)std::memchr(data, 0, size);
    sheet = data;
    sheet_size = split ? (size_t)(split - data) : size;
    track = split ? split + 1 : data + size;
    track_size = split ? size - sheet_size - 1 : 0;
    for (int n = 0; n < 4; n++) {
        char out[CUE_PATH_SIZE];
        int remote = 0;
        cue_track_entry("C:\\Games\\sheet.cue", n, out, &remote);
        if (strnlen(out, sizeof out) >= sizeof out) __builtin_trap();
        if (!out[0]) break;
        if (!remote) disc_image_check(out, n & 1);
    }
    if (track_size >= 40) disc_signature_check(track);
    pico_header_check(track, (int)(track_size < 1024 ? track_size : 1024));
    return 0;
}
