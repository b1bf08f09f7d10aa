// Fuzzes the core library's media file layer: the first byte picks ZIP, CSO or CHD, the
// rest is the file, opened, read and sought at places taken from its own bytes.
#include <chd_reader.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "chd_writer.h"
#include "fuzz_corelib.h"
#include "fuzz_corpus.h"
#include "media.h"

namespace {

void le32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++) v.push_back((uint8_t)(x >> (8 * i)));
}

// A CSO image of two stored blocks.
std::vector<uint8_t> cso_seed()
{
    std::vector<uint8_t> v = {1, 'C', 'I', 'S', 'O'};
    le32(v, 24);
    le32(v, 4096);
    le32(v, 0);
    le32(v, 2048);
    le32(v, 1);
    for (uint32_t i = 0; i < 3; i++) le32(v, (36 + i * 2048) | (i < 2 ? 0x80000000u : 0));
    v.resize(1 + 36 + 4096, 0x5A);
    return v;
}

// A ZIP archive of one stored entry.
std::vector<uint8_t> zip_seed()
{
    std::vector<uint8_t> v = {0}, body(64, 0x33);
    le32(v, 0x04034B50);
    v.resize(v.size() + 22, 0);
    v.push_back(5), v.push_back(0), v.push_back(0), v.push_back(0);
    v.insert(v.end(), {'g', '.', 'b', 'i', 'n', 0});
    v.pop_back();
    v.insert(v.end(), body.begin(), body.end());
    uint32_t cd = (uint32_t)v.size() - 1;
    le32(v, 0x02014B50);
    v.resize(v.size() + 16, 0);
    le32(v, 64);
    le32(v, 64);
    v.push_back(5), v.push_back(0);
    v.resize(v.size() + 12, 0);
    le32(v, 0);
    v.insert(v.end(), {'g', '.', 'b', 'i', 'n'});
    le32(v, 0x06054B50);
    v.insert(v.end(), {0, 0, 0, 0, 1, 0, 1, 0});
    le32(v, 51);
    le32(v, cd);
    v.push_back(0), v.push_back(0);
    return v;
}

// A CHD image of 8 frames in two zlib hunks.
std::vector<uint8_t> chd_seed()
{
    std::vector<uint8_t> frames(8 * 2448);
    for (size_t i = 0; i < frames.size(); i++) frames[i] = (uint8_t)(i * 7 + i / 2448);
    ChdWriteOptions o;
    o.codecs[0] = CHD_CODEC_ZLIB;
    o.hunk_bytes = 4 * 2448;
    std::vector<uint8_t> v = {2};
    std::vector<uint8_t> image = chd_write_image(frames, o);
    v.insert(v.end(), image.begin(), image.end());
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_seed_corpus(*argc, *argv, {zip_seed(), cso_seed(), chd_seed()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    static const char *const names[] = {"m.zip", "m.cso", "m.chd"};
    std::string path = fuzz_corelib_file(names[data[0] % 3], data + 1, size - 1);
    LmFile *f = lm_open(path.c_str());
    if (!f) return 0;
    static uint8_t buffer[70000];
    lm_sectorsize(data[0] & 0x80 ? 2048 : 2352, f);
    for (size_t i = 1; i + 4 <= size && i < 40; i += 4) {
        int where = (int)(data[i] | data[i + 1] << 8 | (data[i + 2] & 0x3F) << 16);
        lm_seek(f, where, data[i + 3] % 3);
        int n = (int)(data[i + 3] * 257) % (int)sizeof buffer;
        if (data[i] & 1) lm_read_audio(buffer, n & ~3, f);
        else lm_read(buffer, n, f);
    }
    lm_close(f);
    std::remove(path.c_str());
    return 0;
}
