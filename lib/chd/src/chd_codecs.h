// The hunk codecs: zlib (raw deflate), LZMA (raw stream), FLAC (frames without a stream
// header), zstd, and their CD forms, which keep the 2,352 bytes of every frame apart
// from its 96 bytes of subcode.
#pragma once

#include <cstdint>

struct ChdCodecs;

bool chd_codec_known(uint32_t codec);
// Scratch state for decoding hunks of hunk_bytes; NULL when out of memory.
ChdCodecs* chd_codecs_new(uint32_t hunk_bytes);
void chd_codecs_free(ChdCodecs* codecs);
// Decodes length bytes of src into the hunk_bytes of dest. CHD_OK, or CHD_ERR_DECODE for
// data that do not decode to exactly one hunk. rebuilt counts CD frames whose sync and
// parity bytes were put back.
int chd_codec_decode(ChdCodecs* codecs, uint32_t codec, const uint8_t* src, uint32_t length, uint8_t* dest,
                     uint32_t* rebuilt);
