/*
 * Builds CHD version 5 images in memory for the tests. chd_write_image lays down a zeroed header,
 * then the map and hunks, then the track metadata, and patches each offset in once that part's
 * place is known. With a first codec set, each hunk that repeats no earlier one goes through pack
 * for every codec named, and the smallest result is kept. chd_cd_frames prepares CD data and track
 * texts that fit the inputs of chd_write_image, and chd_write_file puts finished bytes on disk.
 */
#include "chd_writer.h"

#include <FLAC/stream_encoder.h>
#include <LzmaEnc.h>
#include <chd_reader.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kFrame = 2448, kSector = 2352, kSub = 96;

// Overwrites bytes that must already exist, which is why append_be grows the vector first.
void put_be(std::vector<uint8_t> &out, size_t at, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) out[at + i] = (uint8_t)(v >> (8 * (bytes - 1 - i)));
}

void append_be(std::vector<uint8_t> &out, uint64_t v, int bytes)
{
    out.resize(out.size() + bytes);
    put_be(out, out.size() - bytes, v, bytes);
}

bool pack_zlib(const uint8_t *src, size_t n, std::vector<uint8_t> &out)
{
    z_stream z = {};
    // Negative window bits give a bare deflate stream, without zlib header or checksum. The output
    // is sized so that one call with Z_FINISH can take everything, so any result but Z_STREAM_END
    // is a failure.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&z, n) + 16);
    z.next_in = const_cast<Bytef *>(src);
    z.avail_in = (uInt)n;
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

void *lz_alloc(void *, size_t size) { return std::malloc(size); }
void lz_free(void *, void *p) { std::free(p); }

bool pack_lzma(const uint8_t *src, size_t n, uint32_t hunk_bytes, std::vector<uint8_t> &out)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 9;
    // The dictionary size follows from the hunk size, even when pack_cd passes only the sector
    // part of a hunk. The property bytes written to coded are dropped, so a decoder has to derive
    // the same settings from the hunk size.
    props.reduceSize = hunk_bytes;
    LzmaEncProps_Normalize(&props);
    ISzAlloc alloc = {lz_alloc, lz_free};
    SizeT length = n + n / 2 + 4096;
    out.resize(length);
    Byte coded[LZMA_PROPS_SIZE];
    SizeT coded_size = LZMA_PROPS_SIZE;
    if (LzmaEncode(out.data(), &length, src, n, &props, coded, &coded_size, 0, nullptr, &alloc, &alloc) != SZ_OK)
        return false;
    out.resize(length);
    return true;
}

bool pack_zstd(const uint8_t *src, size_t n, std::vector<uint8_t> &out)
{
    out.resize(ZSTD_compressBound(n));
    size_t r = ZSTD_compress(out.data(), out.size(), src, n, 19);
    if (ZSTD_isError(r)) return false;
    out.resize(r);
    return true;
}

// libFLAC reports samples as 0 when it hands over the stream marker and metadata, and above 0 for
// audio frames. Frames are appended, so the vector must be empty when pack_flac starts.
FLAC__StreamEncoderWriteStatus flac_out(const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes,
                                        uint32_t samples, uint32_t, void *data)
{
    // Only the frames: the reader makes up the stream header itself.
    if (samples) ((std::vector<uint8_t> *)data)->insert(((std::vector<uint8_t> *)data)->end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// 16-bit stereo samples of n bytes, in the given byte order.
bool pack_flac(const uint8_t *src, size_t n, bool big_endian, std::vector<uint8_t> &out)
{
    // A stereo sample takes 4 bytes, and the block is halved until it is at most 2048: eight CD
    // sectors of 2352 bytes give 4704 samples, then 2352, then 1176.
    uint32_t samples = (uint32_t)(n / 4), block = samples;
    while (block > 2048) block /= 2;
    FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(e, 2);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, 44100);
    FLAC__stream_encoder_set_blocksize(e, block);
    FLAC__stream_encoder_set_compression_level(e, 8);
    FLAC__stream_encoder_set_blocksize(e, block);
    std::vector<FLAC__int32> pcm(samples * 2);
    for (uint32_t i = 0; i < samples * 2; i++) {
        const uint8_t *s = src + 2 * i;
        pcm[i] = (int16_t)(big_endian ? s[0] << 8 | s[1] : s[1] << 8 | s[0]);
    }
    bool ok = FLAC__stream_encoder_init_stream(e, flac_out, nullptr, nullptr, nullptr, &out) ==
                  FLAC__STREAM_ENCODER_INIT_STATUS_OK &&
              FLAC__stream_encoder_process_interleaved(e, pcm.data(), samples) && FLAC__stream_encoder_finish(e);
    FLAC__stream_encoder_delete(e);
    return ok;
}

// A CD hunk: no frame has its parity taken out; the sector data, then the subcode.
bool pack_cd(uint32_t codec, const uint8_t *hunk, uint32_t hunk_bytes, std::vector<uint8_t> &out)
{
    uint32_t frames = hunk_bytes / kFrame;
    std::vector<uint8_t> sectors, sub;
    for (uint32_t f = 0; f < frames; f++) {
        sectors.insert(sectors.end(), hunk + f * kFrame, hunk + f * kFrame + kSector);
        sub.insert(sub.end(), hunk + f * kFrame + kSector, hunk + (f + 1) * kFrame);
    }
    std::vector<uint8_t> a, b;
    if (codec == CHD_CODEC_CD_FLAC) {
        if (!pack_flac(sectors.data(), sectors.size(), true, a) || !pack_zlib(sub.data(), sub.size(), b)) return false;
        // No length separates the two streams here, unlike the layout further down: the subcode
        // begins where the last FLAC frame ends.
        out = a;
        out.insert(out.end(), b.begin(), b.end());
        return true;
    }
    bool ok = codec == CHD_CODEC_CD_ZLIB
                  ? pack_zlib(sectors.data(), sectors.size(), a) && pack_zlib(sub.data(), sub.size(), b)
              : codec == CHD_CODEC_CD_LZMA
                  ? pack_lzma(sectors.data(), sectors.size(), hunk_bytes, a) && pack_zlib(sub.data(), sub.size(), b)
                  : pack_zstd(sectors.data(), sectors.size(), a) && pack_zstd(sub.data(), sub.size(), b);
    if (!ok) return false;
    int size_bytes = hunk_bytes < 65536 ? 2 : 3;
    // One bit per frame, all clear, then the length of the sector stream. A hunk of 8 frames has
    // 19584 bytes and so gets 1 flag byte and a 2-byte length.
    out.assign((frames + 7) / 8, 0);
    append_be(out, a.size(), size_bytes);
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return true;
}

bool pack(uint32_t codec, const uint8_t *hunk, uint32_t hunk_bytes, std::vector<uint8_t> &out)
{
    switch (codec) {
    case CHD_CODEC_ZLIB: return pack_zlib(hunk, hunk_bytes, out);
    case CHD_CODEC_LZMA: return pack_lzma(hunk, hunk_bytes, hunk_bytes, out);
    case CHD_CODEC_ZSTD: return pack_zstd(hunk, hunk_bytes, out);
    case CHD_CODEC_FLAC:
        if (!pack_flac(hunk, hunk_bytes, false, out)) return false;
        out.insert(out.begin(), 'L');
        return true;
    default: return pack_cd(codec, hunk, hunk_bytes, out);
    }
}

// Packs values most significant bit first; used counts the bits of the whole stream. Putting 4 and
// then 5 in 4 bits each gives the byte $45.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 0;
    void put(uint64_t v, int bits)
    {
        for (int i = bits - 1; i >= 0; i--) {
            if (used % 8 == 0) bytes.push_back(0);
            if (v >> i & 1) bytes.back() |= (uint8_t)(0x80 >> (used % 8));
            used++;
        }
    }
};

int bits_for(uint64_t v)
{
    int n = 0;
    while (v >> n) n++;
    return n;
}

// Makes the 12-byte unpacked record of a hunk, 1 + 3 + 6 + 2 bytes. These records never reach the
// file; only their checksum does.
void entry(std::vector<uint8_t> &map, uint8_t kind, uint32_t length, uint64_t offset, uint16_t crc)
{
    map.push_back(kind);
    append_be(map, length, 3);
    append_be(map, offset, 6);
    append_be(map, crc, 2);
}

}  // namespace

std::vector<uint8_t> chd_write_image(const std::vector<uint8_t> &data, const ChdWriteOptions &o)
{
    const uint32_t hb = o.hunk_bytes;
    // Rounds up: 20000 bytes in hunks of 19584 make 2 hunks. The header still records 20000, the
    // size before padding.
    uint32_t hunks = (uint32_t)((data.size() + hb - 1) / hb);
    std::vector<uint8_t> padded(data);
    padded.resize((size_t)hunks * hb, 0);

    std::vector<uint8_t> file(124, 0);
    std::memcpy(file.data(), "MComprHD", 8);
    put_be(file, 8, 124, 4);
    put_be(file, 12, 5, 4);
    for (int i = 0; i < 4; i++) put_be(file, 16 + 4 * i, o.codecs[i], 4);
    put_be(file, 32, data.size(), 8);
    put_be(file, 56, hb, 4);
    put_be(file, 60, o.unit_bytes, 4);

    if (o.codecs[0] == 0) {
        // Plain map: hunk i at hunk_bytes x (its 32-bit entry); hunks aligned to their size.
        size_t first = ((124 + 4 * (size_t)hunks + hb - 1) / hb) * hb;
        put_be(file, 40, 124, 8);
        // Makes room for the map and the gap up to the first hunk, which put_be needs before it
        // writes the entries. With 2 hunks of 19584 bytes, first is 19584 and the entries are 1
        // and 2.
        file.resize(first, 0);
        for (uint32_t i = 0; i < hunks; i++) put_be(file, 124 + 4 * i, first / hb + i, 4);
        file.insert(file.end(), padded.begin(), padded.end());
    } else {
        // Compressed map: kinds 0-3 the codecs, 4 plain, 5 a copy of an earlier hunk.
        std::vector<uint8_t> kinds, raw_map;
        std::vector<uint32_t> lengths, copies;
        std::vector<uint16_t> crcs;
        uint64_t first_offset = file.size();
        for (uint32_t i = 0; i < hunks; i++) {
            const uint8_t *h = padded.data() + (size_t)i * hb;
            uint16_t crc = chd_crc16(h, hb);
            uint32_t copy = i;
            // Stops at the earliest equal hunk, which is never a copy itself. For hunks A B A A,
            // the last two both refer to hunk 0.
            for (uint32_t j = 0; j < i && copy == i; j++)
                if (std::memcmp(padded.data() + (size_t)j * hb, h, hb) == 0) copy = j;
            if (copy != i) {
                kinds.push_back(5);
                lengths.push_back(0);
                copies.push_back(copy);
                crcs.push_back(0);
                entry(raw_map, 5, 0, copy, 0);
                continue;
            }
            std::vector<uint8_t> best;
            int best_kind = 4;
            for (int k = 0; k < 4; k++) {
                std::vector<uint8_t> out;
                // An empty slot must be skipped, since pack would send 0 on to pack_cd. On equal
                // sizes the earlier codec stays; if no result is smaller than the hunk, it is
                // stored plain.
                if (o.codecs[k] && pack(o.codecs[k], h, hb, out) && out.size() < hb &&
                    (best_kind == 4 || out.size() < best.size())) {
                    best = out;
                    best_kind = k;
                }
            }
            if (best_kind == 4) best.assign(h, h + hb);
            uint64_t at = file.size();
            file.insert(file.end(), best.begin(), best.end());
            kinds.push_back((uint8_t)best_kind);
            lengths.push_back((uint32_t)best.size());
            copies.push_back(0);
            crcs.push_back(crc);
            entry(raw_map, (uint8_t)best_kind, best_kind == 4 ? hb : (uint32_t)best.size(), at, crc);
        }
        BitWriter w;
        for (int s = 0; s < 16; s++) w.put(4, 4);  // every symbol 4 bits long: symbol s is coded as s
        // All kinds come before the details, because the kind decides which fields a hunk has
        // below. Offsets are not stored: a reader adds up the lengths from first_offset, so hunks
        // must follow one another without gaps.
        for (uint8_t k : kinds) w.put(k, 4);
        int length_bits = 24, self_bits = bits_for(hunks);
        for (uint32_t i = 0; i < hunks; i++) {
            if (kinds[i] < 4) w.put(lengths[i], length_bits), w.put(crcs[i], 16);
            else if (kinds[i] == 4) w.put(crcs[i], 16);
            else w.put(copies[i], self_bits);
        }
        uint64_t map_at = file.size();
        put_be(file, 40, map_at, 8);
        append_be(file, w.bytes.size(), 4);
        append_be(file, first_offset, 6);
        append_be(file, chd_crc16(raw_map.data(), raw_map.size()), 2);
        file.push_back((uint8_t)length_bits);
        file.push_back((uint8_t)self_bits);
        file.push_back(0);
        file.push_back(0);
        file.insert(file.end(), w.bytes.begin(), w.bytes.end());
    }

    // Metadata chain: tag, flags, 24-bit length, next entry, text with its NUL.
    size_t prev = 0;
    for (const std::string &text : o.track_texts) {
        size_t at = file.size();
        // The next-entry field lies 8 bytes into an entry, after tag, flags and length. Zero can
        // mean "no entry yet" because the header occupies the file's start; the last entry's zero
        // ends the chain.
        if (prev) put_be(file, prev + 8, at, 8);
        else put_be(file, 48, at, 8);
        append_be(file, o.track_tag, 4);
        file.push_back(1);
        append_be(file, text.size() + 1, 3);
        append_be(file, 0, 8);
        file.insert(file.end(), text.begin(), text.end());
        file.push_back(0);
        prev = at;
    }
    return file;
}

std::vector<uint8_t> chd_cd_frames(const std::vector<uint8_t> &bin, const std::vector<ChdCdTrack> &tracks,
                                   std::vector<std::string> *texts)
{
    std::vector<uint8_t> out;
    int number = 1;
    for (const ChdCdTrack &t : tracks) {
        for (int32_t f = 0; f < t.frames; f++) {
            size_t at = out.size();
            out.resize(at + kFrame, 0);
            size_t from = (size_t)(t.first + f) * kSector;
            // A frame past the end of the BIN stays zero: 5000 bytes hold frames 0 and 1, and
            // frame 2 comes out empty.
            if (from + kSector <= bin.size()) std::memcpy(out.data() + at, bin.data() + from, kSector);
            if (t.audio)
                for (uint32_t i = 0; i < kSector; i += 2) std::swap(out[at + i], out[at + i + 1]);
        }
        // The outer remainder keeps a full track unpadded: 10 frames gain 2, 12 gain none. The
        // text still gives the unpadded count.
        out.resize(out.size() + (size_t)((4 - t.frames % 4) % 4) * kFrame, 0);
        if (texts) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "TRACK:%d TYPE:%s SUBTYPE:NONE FRAMES:%d PREGAP:%d PGTYPE:%s PGSUB:NONE POSTGAP:0", number,
                          t.audio ? "AUDIO" : "MODE1_RAW", t.frames, t.pregap,
                          t.pregap ? "VAUDIO" : (t.audio ? "AUDIO" : "MODE1"));
            texts->push_back(text);
        }
        number++;
    }
    return out;
}

bool chd_write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the condition, so the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}
