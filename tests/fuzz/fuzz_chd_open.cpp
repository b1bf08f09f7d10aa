// Fuzzes the CHD reader and the disc images on top of it: the input is a CHD image,
// read from memory hunk by hunk, then opened as a disc whose sectors and audio are read
// (the disc's file served from memory by the file layer too).
#include <chd_reader.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cd_hw/disc_image.h"
#include "chd_writer.h"
#include "fuzz_machine.h"
#include "host_min.h"

namespace {

struct Input {
    const uint8_t *data;
    size_t size;
};

size_t input_read(void *context, uint64_t offset, void *buffer, size_t size)
{
    const Input *in = (const Input *)context;
    if (offset >= in->size) return 0;
    size_t n = in->size - offset < size ? (size_t)(in->size - offset) : size;
    std::memcpy(buffer, in->data + offset, n);
    return n;
}

uint64_t input_size(void *context) { return ((const Input *)context)->size; }

// A hunk's buffer lies at the end of one heap block, grown when a larger hunk comes, so
// that a write past the hunk still reaches past the block without a block per input.
uint8_t *hunk_at(uint32_t bytes)
{
    static std::vector<uint8_t> block;
    if (block.size() < bytes) block = std::vector<uint8_t>(bytes);
    return block.data() + block.size() - bytes;
}

// A small disc: 8 data frames and 8 frames of audio, CD zlib, CD FLAC and plain hunks.
std::vector<uint8_t> seed(uint32_t codec)
{
    std::vector<uint8_t> bin(16 * 2352);
    for (size_t i = 0; i < bin.size(); i++) bin[i] = (uint8_t)(i * 11 + i / 2352);
    ChdWriteOptions o;
    o.codecs[0] = codec;
    o.hunk_bytes = 4 * 2448;
    std::vector<uint8_t> frames = chd_cd_frames(bin, {{false, 0, 8, 0}, {true, 8, 8, 0}}, &o.track_texts);
    return chd_write_image(frames, o);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_seed_corpus(*argc, *argv,
                     {seed(CHD_CODEC_CD_ZLIB), seed(CHD_CODEC_CD_FLAC), seed(CHD_CODEC_CD_LZMA), seed(0)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in = {data, size};
    ChdIo io = {&in, input_read, input_size};
    ChdFile *chd = nullptr;
    if (chd_open(&io, &chd) == CHD_OK) {
        const ChdHeader *h = chd_get_header(chd);
        uint8_t *hunk = hunk_at(h->hunk_bytes);
        for (uint32_t i = 0; i < h->hunk_count && i < 16; i++) chd_read_hunk(chd, i, hunk);
        char text[300];
        uint32_t length;
        chd_get_metadata(chd, CHD_META_CD_TRACK2, 1, text, sizeof text, &length);
        chd_close(chd);
    }

    static const char path[] = "disc.chd";
    host_min_memory_file(path, data, size);
    uint8_t header[528];
    if (disc_image_open(path, header, sizeof header) > 0) {
        uint8_t sector[2352], sub[4];
        int16_t audio[2 * 700];
        for (int32_t lba = 0; lba < 4; lba++) disc_image_read_sector(lba, sector, lba & 1 ? sub : nullptr);
        for (int t = 0; t < disc_image.toc.last && t < 3; t++) {
            disc_image_seek_audio(t, disc_image.toc.tracks[t].start);
            disc_image_read_audio(t, audio, 700);
        }
    }
    disc_image_close();
    host_min_memory_file(nullptr, nullptr, 0);
    return 0;
}
