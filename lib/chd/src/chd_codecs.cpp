/*
 * Unpacks one hunk at a time into a buffer of the hunk size. chd_codec_decode picks a routine by
 * codec: the plain codecs write straight to the destination, while the CD ones fill the scratch
 * buffer with all sector data followed by all subcode, then weave the two back into frames. The
 * zlib, LZMA, zstd and FLAC decoders live in one ChdCodecs, are set up on first use and reused for
 * later hunks, so calls that share a ChdCodecs must not overlap.
 */
#include "chd_codecs.h"

#include <FLAC/stream_decoder.h>
#include <LzmaDec.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdlib>
#include <cstring>

#include "chd_reader.h"

namespace {

constexpr uint32_t kFrameBytes = 2448;
constexpr uint32_t kSectorBytes = 2352;
constexpr uint32_t kSubcodeBytes = 96;

void* lzma_alloc(void*, size_t size) { return std::malloc(size); }
void lzma_free(void*, void* address) { std::free(address); }
ISzAlloc lzma_allocator = {lzma_alloc, lzma_free};

}  // namespace

// Allocated zeroed, so the ready flags and null pointers tell chd_codecs_free which decoders were
// set up. The flac_ fields are filled anew by each decode_flac call and carry the progress of its
// callbacks.
struct ChdCodecs {
    uint32_t hunk_bytes;
    uint8_t* scratch;  // hunk_bytes: the sector data, then the subcode, of a CD hunk
    z_stream inflater;
    bool inflater_ready;
    CLzmaDec lzma;
    bool lzma_ready;
    ZSTD_DCtx* zstd;
    FLAC__StreamDecoder* flac;
    // The FLAC stream being read: a made-up stream header, then the hunk's frames.
    uint8_t flac_header[42];
    const uint8_t* flac_data;
    uint32_t flac_length;
    uint32_t flac_read;      // bytes handed to the decoder, header included
    uint8_t* flac_out;       // interleaved 16-bit samples go here
    uint32_t flac_wanted;    // stereo samples still to come
    bool flac_big_endian;
    bool flac_failed;
};

// chd_codec_decode handles the same eight codecs. The two switches must stay in step, since the
// map reader relies on this one to refuse hunks that cannot be decoded.
bool chd_codec_known(uint32_t codec)
{
    switch (codec) {
    case CHD_CODEC_ZLIB: case CHD_CODEC_LZMA: case CHD_CODEC_FLAC: case CHD_CODEC_ZSTD:
    case CHD_CODEC_CD_ZLIB: case CHD_CODEC_CD_LZMA: case CHD_CODEC_CD_FLAC: case CHD_CODEC_CD_ZSTD:
        return true;
    default:
        return false;
    }
}

ChdCodecs* chd_codecs_new(uint32_t hunk_bytes)
{
    ChdCodecs* c = (ChdCodecs*)std::calloc(1, sizeof(ChdCodecs));
    if (!c)
        return nullptr;
    c->hunk_bytes = hunk_bytes;
    c->scratch = (uint8_t*)std::malloc(hunk_bytes);
    if (!c->scratch) {
        std::free(c);
        return nullptr;
    }
    return c;
}

void chd_codecs_free(ChdCodecs* c)
{
    if (!c)
        return;
    if (c->inflater_ready)
        inflateEnd(&c->inflater);
    if (c->lzma_ready)
        LzmaDec_FreeProbs(&c->lzma, &lzma_allocator);
    if (c->zstd)
        ZSTD_freeDCtx(c->zstd);
    if (c->flac)
        FLAC__stream_decoder_delete(c->flac);
    std::free(c->scratch);
    std::free(c);
}

namespace {

bool decode_zlib(ChdCodecs* c, const uint8_t* src, uint32_t length, uint8_t* dest, uint32_t size, uint32_t* used)
{
    if (!c->inflater_ready) {
        std::memset(&c->inflater, 0, sizeof c->inflater);
        // Negative window bits select raw deflate, without zlib header or checksum.
        if (inflateInit2(&c->inflater, -MAX_WBITS) != Z_OK)
            return false;
        c->inflater_ready = true;
    } else if (inflateReset(&c->inflater) != Z_OK) {
        return false;
    }
    c->inflater.next_in = const_cast<Bytef*>(src);
    c->inflater.avail_in = length;
    c->inflater.next_out = dest;
    c->inflater.avail_out = size;
    // Z_FINISH can return Z_BUF_ERROR when the output fills before the end marker is read, so that
    // code is accepted and the test is whether all size bytes were written.
    int rc = inflate(&c->inflater, Z_FINISH);
    if (used)
        *used = length - c->inflater.avail_in;
    return (rc == Z_STREAM_END || rc == Z_OK || rc == Z_BUF_ERROR) && c->inflater.avail_out == 0;
}

// The stream carries no properties: they are those of the writer's settings (literal
// context 3, no literal position bits, position bits 2), with a dictionary that holds
// the whole hunk.
bool decode_lzma(ChdCodecs* c, const uint8_t* src, uint32_t length, uint8_t* dest, uint32_t size)
{
    // The smallest power of two from 4 KiB up that covers the hunk, within the cap of 1 GiB:
    // 19,584 bytes give 32,768.
    uint32_t dictionary = 1u << 12;
    while (dictionary < c->hunk_bytes && dictionary < (1u << 30))
        dictionary <<= 1;
    // The first byte packs the three settings, (2 x 5 + 0) x 9 + 3 = 93; the dictionary size
    // follows, low byte first.
    uint8_t props[LZMA_PROPS_SIZE] = {(2 * 5 + 0) * 9 + 3, (uint8_t)dictionary, (uint8_t)(dictionary >> 8),
                                      (uint8_t)(dictionary >> 16), (uint8_t)(dictionary >> 24)};
    if (!c->lzma_ready) {
        LzmaDec_Construct(&c->lzma);
        // Once is enough: the properties depend on hunk_bytes alone, which stays the same for the
        // life of the ChdCodecs.
        if (LzmaDec_AllocateProbs(&c->lzma, props, LZMA_PROPS_SIZE, &lzma_allocator) != SZ_OK)
            return false;
        c->lzma_ready = true;
    }
    // The output buffer doubles as the dictionary, so matches copy from bytes already written to
    // dest and no window is allocated. LzmaDec_Init has to run for each stream, as it puts dicPos
    // back to 0.
    c->lzma.dic = dest;
    c->lzma.dicBufSize = size;
    LzmaDec_Init(&c->lzma);
    SizeT in = length;
    ELzmaStatus status;
    SRes rc = LzmaDec_DecodeToDic(&c->lzma, size, src, &in, LZMA_FINISH_ANY, &status);
    // SZ_OK alone is not enough: input that runs out early returns it too, with dicPos short of
    // size.
    return rc == SZ_OK && c->lzma.dicPos == size;
}

bool decode_zstd(ChdCodecs* c, const uint8_t* src, uint32_t length, uint8_t* dest, uint32_t size)
{
    if (!c->zstd) {
        c->zstd = ZSTD_createDCtx();
        if (!c->zstd)
            return false;
    }
    // Drops what a failed or unfinished frame left behind but keeps the context for reuse.
    ZSTD_DCtx_reset(c->zstd, ZSTD_reset_session_only);
    ZSTD_inBuffer in = {src, length, 0};
    ZSTD_outBuffer out = {dest, size, 0};
    while (out.pos < out.size) {
        size_t before_in = in.pos, before_out = out.pos;
        size_t rc = ZSTD_decompressStream(c->zstd, &out, &in);
        if (ZSTD_isError(rc))
            return false;
        // 0 means the frame is complete; a call that moves neither position would repeat for ever.
        // Both end the loop, and the size test below decides.
        if (rc == 0 || (in.pos == before_in && out.pos == before_out))
            break;
    }
    return out.pos == size;
}

// Feeds the decoder from two places as if they were one stream: first flac_header, byte by byte,
// then the hunk's frames. flac_read is the position in that joined stream, so 42 is the first byte
// of flac_data.
FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    ChdCodecs* c = (ChdCodecs*)data;
    uint32_t total = (uint32_t)sizeof c->flac_header + c->flac_length;
    size_t n = 0;
    while (n < *bytes && c->flac_read < total) {
        if (c->flac_read < sizeof c->flac_header) {
            buffer[n++] = c->flac_header[c->flac_read++];
        } else {
            size_t chunk = total - c->flac_read;
            if (chunk > *bytes - n)
                chunk = *bytes - n;
            std::memcpy(buffer + n, c->flac_data + (c->flac_read - sizeof c->flac_header), chunk);
            n += chunk;
            c->flac_read += (uint32_t)chunk;
        }
    }
    *bytes = n;
    return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// Needed by FLAC__stream_decoder_get_decode_position, which takes this position less the bytes the
// decoder still holds unread.
FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
{
    *offset = ((ChdCodecs*)data)->flac_read;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* data)
{
    ChdCodecs* c = (ChdCodecs*)data;
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
        c->flac_failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // The last block may hold more samples than the hunk needs; the surplus is dropped so that
    // flac_out stays inside dest.
    uint32_t n = frame->header.blocksize;
    if (n > c->flac_wanted)
        n = c->flac_wanted;
    // flac_out moves along with the samples, so the next frame goes on where this one ended.
    // Sample 0x1234 is written as 12 34 in big-endian order, as 34 12 otherwise.
    for (uint32_t i = 0; i < n; i++) {
        for (int ch = 0; ch < 2; ch++) {
            uint16_t v = (uint16_t)buffer[ch][i];
            if (c->flac_big_endian) {
                c->flac_out[0] = (uint8_t)(v >> 8);
                c->flac_out[1] = (uint8_t)v;
            } else {
                c->flac_out[0] = (uint8_t)v;
                c->flac_out[1] = (uint8_t)(v >> 8);
            }
            c->flac_out += 2;
        }
    }
    c->flac_wanted -= n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    ((ChdCodecs*)data)->flac_failed = true;
}

// The writers' block size: a quarter of the hunk's audio bytes, halved down to 2,048
// samples at most.
uint32_t flac_block_size(uint32_t bytes)
{
    // Eight CD frames have 18,816 sector bytes, so 4,704 samples, halved to 2,352 and then to
    // 1,176.
    uint32_t samples = bytes / 4;
    while (samples > 2048)
        samples /= 2;
    return samples < 16 ? 16 : samples;
}

// Decodes size bytes of 16-bit stereo samples; used receives the bytes of src that the
// frames took.
bool decode_flac(ChdCodecs* c, const uint8_t* src, uint32_t length, uint8_t* dest, uint32_t size, bool big_endian,
                 uint32_t* used)
{
    if (size % 4 != 0)
        return false;
    if (!c->flac) {
        c->flac = FLAC__stream_decoder_new();
        if (!c->flac)
            return false;
    }
    // STREAMINFO: block sizes, unknown frame sizes, 44,100 Hz, 2 channels, 16 bits.
    uint32_t block = flac_block_size(size);
    uint8_t* h = c->flac_header;
    // 42 bytes: the 4-byte marker, a 4-byte block header and 34 bytes of STREAMINFO. Zeroing first
    // leaves the total sample count and the MD5 as unknown too.
    std::memset(h, 0, sizeof c->flac_header);
    std::memcpy(h, "fLaC", 4);
    h[4] = 0x80;
    h[7] = 0x22;
    h[8] = h[10] = (uint8_t)(block >> 8);
    h[9] = h[11] = (uint8_t)block;
    const uint32_t rate = 44100;
    // The rate takes 20 bits and so straddles three bytes: 44,100 is 0x0AC44, stored as 0A, C4 and
    // the upper half of 42.
    h[18] = (uint8_t)(rate >> 12);
    h[19] = (uint8_t)(rate >> 4);
    h[20] = (uint8_t)((rate << 4) | (1 << 1) | 0);  // channels - 1 = 1, bits - 1 = 15
    h[21] = (uint8_t)(15 << 4);
    c->flac_data = src;
    c->flac_length = length;
    c->flac_read = 0;
    c->flac_out = dest;
    c->flac_wanted = size / 4;
    c->flac_big_endian = big_endian;
    c->flac_failed = false;
    if (FLAC__stream_decoder_init_stream(c->flac, flac_read, nullptr, flac_tell, nullptr, nullptr, flac_write,
                                         nullptr, flac_error, c) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    bool ok = true;
    while (c->flac_wanted > 0 && ok) {
        // Each call handles one metadata block or frame, and samples arrive through flac_write.
        // The state is tested as well because process_single does not fail at the end of a stream
        // too short for the hunk.
        if (FLAC__stream_decoder_get_state(c->flac) == FLAC__STREAM_DECODER_END_OF_STREAM ||
            !FLAC__stream_decoder_process_single(c->flac) || c->flac_failed)
            ok = false;
    }
    // Asked before finish, which resets the decoder. The position counts the made-up header, so
    // its 42 bytes are taken off to get the bytes used from src.
    FLAC__uint64 position = 0;
    if (ok && !FLAC__stream_decoder_get_decode_position(c->flac, &position))
        ok = false;
    // Runs after a failure too, so that the next hunk can initialise the same decoder again.
    FLAC__stream_decoder_finish(c->flac);
    if (!ok || position < sizeof c->flac_header || position - sizeof c->flac_header > length)
        return false;
    if (used)
        *used = (uint32_t)(position - sizeof c->flac_header);
    return true;
}

// CD hunks with the zlib, LZMA or zstd codec: a bit per frame telling which frames had
// their sync and parity bytes taken out, the length of the packed sector data (2 bytes,
// 3 for hunks of 64 KiB and more), the packed sector data, then the packed subcode.
bool decode_cd(ChdCodecs* c, uint32_t codec, const uint8_t* src, uint32_t length, uint8_t* dest, uint32_t* rebuilt)
{
    uint32_t frames = c->hunk_bytes / kFrameBytes;
    uint32_t sector_bytes = frames * kSectorBytes, subcode_bytes = frames * kSubcodeBytes;
    uint32_t flag_bytes = (frames + 7) / 8;
    // For eight frames, a hunk of 19,584 bytes, one flag byte and two length bytes put the sector
    // data at offset 3.
    uint32_t size_bytes = c->hunk_bytes < 65536 ? 2 : 3;
    if (frames == 0 || length < flag_bytes + size_bytes)
        return false;
    uint32_t base_length = 0;
    for (uint32_t i = 0; i < size_bytes; i++)
        base_length = base_length << 8 | src[flag_bytes + i];
    uint32_t at = flag_bytes + size_bytes;
    // The length test above keeps length - at from wrapping; this one does the same for
    // sub_length.
    if (base_length > length - at)
        return false;
    const uint8_t* base = src + at;
    const uint8_t* sub = base + base_length;
    uint32_t sub_length = length - at - base_length;
    uint8_t* sectors = c->scratch;
    uint8_t* subcode = c->scratch + sector_bytes;
    bool ok;
    // The subcode is packed with zlib for LZMA sectors too; the zstd form alone uses zstd for both
    // parts.
    if (codec == CHD_CODEC_CD_ZLIB)
        ok = decode_zlib(c, base, base_length, sectors, sector_bytes, nullptr) &&
             decode_zlib(c, sub, sub_length, subcode, subcode_bytes, nullptr);
    else if (codec == CHD_CODEC_CD_LZMA)
        ok = decode_lzma(c, base, base_length, sectors, sector_bytes) &&
             decode_zlib(c, sub, sub_length, subcode, subcode_bytes, nullptr);
    else
        ok = decode_zstd(c, base, base_length, sectors, sector_bytes) &&
             decode_zstd(c, sub, sub_length, subcode, subcode_bytes);
    if (!ok)
        return false;
    for (uint32_t f = 0; f < frames; f++) {
        uint8_t* frame = dest + f * kFrameBytes;
        std::memcpy(frame, sectors + f * kSectorBytes, kSectorBytes);
        std::memcpy(frame + kSectorBytes, subcode + f * kSubcodeBytes, kSubcodeBytes);
        // Flags run from the lowest bit up: frame 10 is bit 2 of byte 1. The sector must be in
        // place by now, as the parity is computed from it.
        if (src[f / 8] & (1u << (f % 8))) {
            chd_cd_rebuild_ecc(frame);
            ++*rebuilt;
        }
    }
    return true;
}

// CD hunks with FLAC: the sector data as big-endian 16-bit stereo samples, then the
// subcode packed with zlib.
bool decode_cd_flac(ChdCodecs* c, const uint8_t* src, uint32_t length, uint8_t* dest)
{
    uint32_t frames = c->hunk_bytes / kFrameBytes;
    uint32_t sector_bytes = frames * kSectorBytes, subcode_bytes = frames * kSubcodeBytes;
    uint32_t used = 0;
    // No length is stored for the FLAC part, so the decoder's end position tells where the subcode
    // starts.
    if (frames == 0 || !decode_flac(c, src, length, c->scratch, sector_bytes, true, &used))
        return false;
    if (!decode_zlib(c, src + used, length - used, c->scratch + sector_bytes, subcode_bytes, nullptr))
        return false;
    for (uint32_t f = 0; f < frames; f++) {
        std::memcpy(dest + f * kFrameBytes, c->scratch + f * kSectorBytes, kSectorBytes);
        std::memcpy(dest + f * kFrameBytes + kSectorBytes, c->scratch + sector_bytes + f * kSubcodeBytes,
                    kSubcodeBytes);
    }
    return true;
}

}  // namespace

// Every failure comes back as CHD_ERR_DECODE, and dest may then be partly written. rebuilt is
// added to, not reset, and has to point to a counter when a CD hunk has flagged frames.
int chd_codec_decode(ChdCodecs* c, uint32_t codec, const uint8_t* src, uint32_t length, uint8_t* dest,
                     uint32_t* rebuilt)
{
    uint32_t size = c->hunk_bytes;
    bool ok = false;
    switch (codec) {
    case CHD_CODEC_ZLIB: ok = decode_zlib(c, src, length, dest, size, nullptr); break;
    case CHD_CODEC_LZMA: ok = decode_lzma(c, src, length, dest, size); break;
    case CHD_CODEC_ZSTD: ok = decode_zstd(c, src, length, dest, size); break;
    case CHD_CODEC_FLAC:
        // The first byte says how the samples are stored: 'L' little-endian, 'B' big-endian.
        ok = length >= 1 && (src[0] == 'L' || src[0] == 'B') &&
             decode_flac(c, src + 1, length - 1, dest, size, src[0] == 'B', nullptr);
        break;
    case CHD_CODEC_CD_ZLIB: case CHD_CODEC_CD_LZMA: case CHD_CODEC_CD_ZSTD:
        // A hunk that is not a whole number of frames would leave the tail of dest unwritten.
        ok = size % kFrameBytes == 0 && decode_cd(c, codec, src, length, dest, rebuilt);
        break;
    case CHD_CODEC_CD_FLAC: ok = size % kFrameBytes == 0 && decode_cd_flac(c, src, length, dest); break;
    default: break;
    }
    return ok ? CHD_OK : CHD_ERR_DECODE;
}
