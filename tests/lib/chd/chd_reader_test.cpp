// The CHD reader: images of every codec read back as written; damaged images are
// refused on opening or give a failed read, never a read past a buffer.
#include <chd_reader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "chd_writer.h"
#include "test_cases.h"

namespace {

struct Memory {
    std::vector<uint8_t> bytes;
};

// Gives a short count at the end of the image and 0 from there on, so a cut image shows up as a
// short read. The early return also keeps size - offset from wrapping.
size_t memory_read(void *context, uint64_t offset, void *buffer, size_t size)
{
    const std::vector<uint8_t> &b = ((Memory *)context)->bytes;
    if (offset >= b.size()) return 0;
    size_t n = b.size() - offset < size ? (size_t)(b.size() - offset) : size;
    std::memcpy(buffer, b.data() + offset, n);
    return n;
}

uint64_t memory_size(void *context) { return ((Memory *)context)->bytes.size(); }

// 24 frames of 2,448 bytes: 8 of counting data, 8 of a sine (CD audio, big-endian), 8
// the same as the first 8 (stored as copies).
std::vector<uint8_t> sample_frames()
{
    std::vector<uint8_t> f(24 * 2448);
    // i * 7 alone repeats every 256 bytes; adding i >> 9 shifts the pattern every 512 bytes, so
    // data put back at the wrong place is noticed.
    for (size_t i = 0; i < 8 * 2448; i++) f[i] = (uint8_t)(i * 7 + (i >> 9));
    // Eight frames hold 4,896 samples of 4 bytes: the same 16-bit value for left and right, high
    // byte first.
    for (size_t s = 0; s < 8 * 2448 / 4; s++) {
        int16_t v = (int16_t)(9000 * std::sin(s * 0.031));
        uint8_t *p = f.data() + 8 * 2448 + 4 * s;
        p[0] = p[2] = (uint8_t)(v >> 8);
        p[1] = p[3] = (uint8_t)v;
    }
    std::memcpy(f.data() + 16 * 2448, f.data(), 8 * 2448);
    return f;
}

// Owns an image and the reader opened on it. io holds the address of memory, so an Opened must
// stay where it was built: a copy's io would still point into the original. The destructor closes
// the reader while both are alive, and after a refused open it passes null.
struct Opened {
    Memory memory;
    ChdIo io = {&memory, memory_read, memory_size};
    ChdFile *chd = nullptr;
    int rc = 0;
    explicit Opened(std::vector<uint8_t> bytes)
    {
        memory.bytes = std::move(bytes);
        rc = chd_open(&io, &chd);
    }
    ~Opened() { chd_close(chd); }
};

struct CodecCase {
    const char *name;
    uint32_t codecs[4];
};
VANTREL_PRINT_CASE_BY_NAME(CodecCase)

const CodecCase codec_cases[] = {
    {"plain map", {0, 0, 0, 0}},
    {"zlib", {CHD_CODEC_ZLIB, 0, 0, 0}},
    {"lzma", {CHD_CODEC_LZMA, 0, 0, 0}},
    {"zstd", {CHD_CODEC_ZSTD, 0, 0, 0}},
    {"flac", {CHD_CODEC_FLAC, 0, 0, 0}},
    {"cd zlib", {CHD_CODEC_CD_ZLIB, 0, 0, 0}},
    {"cd lzma", {CHD_CODEC_CD_LZMA, 0, 0, 0}},
    {"cd zstd", {CHD_CODEC_CD_ZSTD, 0, 0, 0}},
    {"cd flac", {CHD_CODEC_CD_FLAC, 0, 0, 0}},
    {"cd mix", {CHD_CODEC_CD_LZMA, CHD_CODEC_CD_ZLIB, CHD_CODEC_CD_FLAC, CHD_CODEC_CD_ZSTD}},
};

class ChdCodecs : public ::testing::TestWithParam<CodecCase> {};

// The 24 frames make three hunks of 8 frames: data, audio and a repeat of the data. Each codec set
// therefore meets all three kinds, including sets whose codec is not meant for that content.
TEST_P(ChdCodecs, EveryHunkReadsBackAsWrittenWithItsMetadata)
{
    std::vector<uint8_t> frames = sample_frames();
    ChdWriteOptions o;
    std::memcpy(o.codecs, GetParam().codecs, sizeof o.codecs);
    o.track_texts = {"TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:8 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
                     "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:16 PREGAP:0 PGTYPE:AUDIO PGSUB:NONE POSTGAP:0"};
    Opened img(chd_write_image(frames, o));
    ASSERT_EQ(img.rc, CHD_OK);
    const ChdHeader *h = chd_get_header(img.chd);
    EXPECT_EQ(h->hunk_bytes, 8u * 2448);
    ASSERT_EQ(h->hunk_count, 3u);
    for (int pass = 0; pass < 2; pass++) {
        // The second pass reads from memory.
        if (pass == 1) {
            // The hunks are compared again after this call, so both ways of reading must give the
            // same bytes.
            ASSERT_EQ(chd_precache(img.chd), CHD_OK);
        }
        std::vector<uint8_t> hunk(h->hunk_bytes);
        for (uint32_t i = 0; i < 3; i++) {
            ASSERT_EQ(chd_read_hunk(img.chd, i, hunk.data()), CHD_OK) << "hunk " << i << " pass " << pass;
            EXPECT_EQ(std::memcmp(hunk.data(), frames.data() + i * h->hunk_bytes, h->hunk_bytes), 0) << "hunk " << i;
        }
        // Hunks count from 0, so 3 is the first index past the end.
        EXPECT_EQ(chd_read_hunk(img.chd, 3, hunk.data()), CHD_ERR_HUNK);
    }
    char text[128];
    uint32_t length = 0;
    // The index counts entries of the same tag from 0, so 1 is the second track. The length
    // includes the terminating zero, hence the + 1 below.
    ASSERT_EQ(chd_get_metadata(img.chd, CHD_META_CD_TRACK2, 1, text, sizeof text, &length), CHD_OK);
    EXPECT_EQ(length, o.track_texts[1].size() + 1);
    EXPECT_STREQ(text, o.track_texts[1].c_str());
    EXPECT_EQ(chd_get_metadata(img.chd, CHD_META_CD_TRACK2, 2, text, sizeof text, &length), CHD_ERR_NO_METADATA);
    // The writer stored its tracks under the other tag, so even index 0 finds nothing here.
    EXPECT_EQ(chd_get_metadata(img.chd, CHD_META_CD_TRACK, 0, text, sizeof text, &length), CHD_ERR_NO_METADATA);
}

INSTANTIATE_TEST_SUITE_P(Writer, ChdCodecs, ::testing::ValuesIn(codec_cases), case_name<CodecCase>);

// Damage done to a good compressed image (zlib and CD LZMA hunks, one copy).
struct DamageCase {
    const char *name;
    void (*damage)(std::vector<uint8_t> &image);
    int open;       // what opening gives
    bool bad_read;  // opened, but some hunk read fails
};
VANTREL_PRINT_CASE_BY_NAME(DamageCase)

uint64_t be(const std::vector<uint8_t> &b, size_t at, int n)
{
    // CHD fields are big-endian: the bytes 00 00 01 02 give 0x102, or 258.
    uint64_t v = 0;
    for (int i = 0; i < n; i++) v = v << 8 | b[at + i];
    return v;
}
void set_be(std::vector<uint8_t> &b, size_t at, uint64_t v, int n)
{
    // The highest of the n bytes goes first: for n = 6 the shifts run from 40 down to 0, and
    // higher bits of v are dropped.
    for (int i = 0; i < n; i++) b[at + i] = (uint8_t)(v >> (8 * (n - 1 - i)));
}

// Each case spoils one thing in a sound image. Header offsets used are 12 version, 16 first codec,
// 32 logical size, 40 map offset, 48 metadata offset and 56 hunk size. Cases inside the map or
// metadata first follow the stored offset with be, so they still hit their target when the
// compressed sizes change. The loop case makes the first metadata entry name itself as the next
// one.
const DamageCase damage_cases[] = {
    {"empty file", [](std::vector<uint8_t> &b) { b.clear(); }, CHD_ERR_READ, false},
    {"cut header", [](std::vector<uint8_t> &b) { b.resize(100); }, CHD_ERR_HEADER, false},
    {"no signature", [](std::vector<uint8_t> &b) { b[0] = 'X'; }, CHD_ERR_NOT_CHD, false},
    {"version 4", [](std::vector<uint8_t> &b) { set_be(b, 12, 4, 4); }, CHD_ERR_VERSION, false},
    {"hunk size 0", [](std::vector<uint8_t> &b) { set_be(b, 56, 0, 4); }, CHD_ERR_HEADER, false},
    {"huge logical size", [](std::vector<uint8_t> &b) { set_be(b, 32, ~0ull >> 1, 8); }, CHD_ERR_HEADER, false},
    {"unknown codec", [](std::vector<uint8_t> &b) { set_be(b, 16, chd_tag('a', 'v', 'h', 'u'), 4); }, CHD_ERR_CODEC,
     false},
    {"parent named", [](std::vector<uint8_t> &b) { b[110] = 1; }, CHD_ERR_PARENT, false},
    {"map past the end", [](std::vector<uint8_t> &b) { set_be(b, 40, b.size() - 4, 8); }, CHD_ERR_MAP, false},
    {"map cut", [](std::vector<uint8_t> &b) { b.resize(be(b, 40, 8) + 20); }, CHD_ERR_MAP, false},
    {"map length too long", [](std::vector<uint8_t> &b) { set_be(b, be(b, 40, 8), 1u << 30, 4); }, CHD_ERR_MAP, false},
    {"map checksum", [](std::vector<uint8_t> &b) { b[be(b, 40, 8) + 10] ^= 1; }, CHD_ERR_MAP, false},
    {"map bits", [](std::vector<uint8_t> &b) { b[be(b, 40, 8) + 16 + 9] ^= 0x40; }, CHD_ERR_MAP, false},
    {"first hunk past the end", [](std::vector<uint8_t> &b) { set_be(b, be(b, 40, 8) + 4, b.size(), 6); }, CHD_ERR_MAP,
     false},
    {"hunk bytes damaged", [](std::vector<uint8_t> &b) { b[124 + 40] ^= 0x5A; }, CHD_OK, true},
    {"metadata past the end", [](std::vector<uint8_t> &b) { set_be(b, 48, b.size() + 100, 8); }, CHD_OK, false},
    {"metadata in a loop", [](std::vector<uint8_t> &b) { set_be(b, be(b, 48, 8) + 8, be(b, 48, 8), 8); }, CHD_OK,
     false},
};

class ChdDamage : public ::testing::TestWithParam<DamageCase> {};

// The damage is done before opening. Damage to the header or map must be refused there, while
// damaged hunk data can only show when the hunk is read, and damaged metadata must not disturb the
// hunks at all.
TEST_P(ChdDamage, IsRefusedOrReadsFail)
{
    std::vector<uint8_t> frames = sample_frames();
    ChdWriteOptions o;
    o.codecs[0] = CHD_CODEC_ZLIB;
    o.codecs[1] = CHD_CODEC_CD_LZMA;
    o.track_texts = {"TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:24 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"};
    std::vector<uint8_t> image = chd_write_image(frames, o);
    GetParam().damage(image);
    Opened img(image);
    ASSERT_EQ(img.rc, GetParam().open);
    // A refused open must leave no reader behind, and there is nothing more to read.
    if (img.rc != CHD_OK) {
        EXPECT_EQ(img.chd, nullptr);
        return;
    }
    std::vector<uint8_t> hunk(8 * 2448);
    bool failed = false;
    // Every hunk is read even after a failure, so a bad hunk cannot hide a crash in a later one.
    for (uint32_t i = 0; i < 3; i++) failed |= chd_read_hunk(img.chd, i, hunk.data()) != CHD_OK;
    EXPECT_EQ(failed, GetParam().bad_read);
    // A damaged chain ends the search (a chain that loops too): nothing of another tag.
    char text[256];
    uint32_t length = 0;
    // The tag asked for is not in the image, so the search has to walk the whole chain; with the
    // looped entry this call must still return.
    EXPECT_NE(chd_get_metadata(img.chd, CHD_META_CD_TRACK, 0, text, sizeof text, &length), CHD_OK);
}

INSTANTIATE_TEST_SUITE_P(Writer, ChdDamage, ::testing::ValuesIn(damage_cases), case_name<DamageCase>);

// CD codecs rebuild the sync and parity bytes of mode-1 frames the writer took them from.
TEST(ChdCdEcc, RebuiltSectorsMatchTheirOwnParity)
{
    uint8_t sector[2352] = {0};
    static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    // Bytes 12 to 14 are the sector address (minute 0, second 2, frame 0) and byte 15 is the mode.
    // The 2,048 data bytes follow, from 16 to 2063.
    sector[12] = 0x00, sector[13] = 0x02, sector[14] = 0x00, sector[15] = 1;
    for (int i = 16; i < 2064; i++) sector[i] = (uint8_t)(i * 13);
    chd_cd_rebuild_ecc(sector);
    // The sync bytes were left zero above, so a match shows that the rebuild wrote them.
    EXPECT_EQ(std::memcmp(sector, sync, 12), 0);
    uint8_t again[2352];
    std::memcpy(again, sector, sizeof again);
    // Sync and parity are wiped, the parity being the last 276 bytes, from 2076 to 2351. The
    // address, data and EDC bytes stay, and the rebuild must reach the same sector from them.
    std::memset(again, 0, 12);
    std::memset(again + 2076, 0, 276);
    chd_cd_rebuild_ecc(again);
    EXPECT_EQ(std::memcmp(again, sector, sizeof again), 0);
    // The 8 bytes between the EDC and the parity stay zero; the parity is not.
    int nonzero = 0;
    // Without this count, a rebuild that wrote no parity would pass the comparison above, as both
    // copies would hold zeros. The bound stays below 276 because single parity bytes may happen to
    // be zero.
    for (int i = 2076; i < 2352; i++) nonzero += sector[i] != 0;
    EXPECT_GT(nonzero, 200);
}

}  // namespace
