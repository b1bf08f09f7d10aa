// The media file layer on plain files, ZIP archives and CSO images: which entry an archive
// gives, reads and seeks of each kind, and what damaged or odd files give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lumo.h"
#include "media.h"
#include "media_fixture.h"
#include "platform_log_capture.h"
#include "test_cases.h"

namespace {

// Twelve bytes of text repeated to the size asked for, so the last repeat may be cut short. It
// deflates to very little, and it differs from media_pattern's bytes, so the wrong archive entry
// shows in a comparison.
std::vector<uint8_t> text_bytes(size_t size)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; i++) v[i] = (uint8_t)("readme text\n"[i % 12]);
    return v;
}

// Looks for the text anywhere within a captured line, so a fixed beginning such as "cso:
// uncompress failed @" is enough where the rest of the line varies.
bool logged(const std::string &text)
{
    for (const CapturedLog &l : LogCapture::lines)
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

// Makes one lm_read call, not a loop, so the result's size is what that single call delivered. A
// short read gives a shorter vector; a failed read gives an empty one, just as a read at the end
// does.
std::vector<uint8_t> read_all(LmFile *f, int count)
{
    // The 16 spare bytes leave room for a small overrun. If lm_read reports more than count, their
    // 0xEE filling or its overrun becomes part of the result and breaks the comparison.
    std::vector<uint8_t> v((size_t)count + 16, 0xEE);
    int got = lm_read(v.data(), count, f);
    v.resize(got < 0 ? 0 : (size_t)got);
    return v;
}

struct ExtCase {
    const char *name;
    const char *path;
    const char *ext;
};
VANTREL_PRINT_CASE_BY_NAME(ExtCase)

const ExtCase ext_cases[] = {
    {"three letters", "dir/game.bin", "bin"},
    {"two letters", "game.md", "md"},
    {"three after the dot", "game.mdx", "mdx"},
    {"four letters", "game.mdxx", ""},
    {"upper case kept", "GAME.GG", "GG"},
    {"too short", "a.b", ""},
    {"no dot", "gamebin", ""},
};

class MediaExtension : public ::testing::TestWithParam<ExtCase> {};

TEST_P(MediaExtension, IsTheLastTwoOrThreeCharactersAfterADot)
{
    // Filled beforehand, so that a case expecting "" passes only if lm_name_ext really writes the
    // terminator; an untouched buffer would still read "xyz". Four bytes hold the longest
    // extension, three characters, and its end.
    char ext[4] = "xyz";
    lm_name_ext(GetParam().path, ext);
    EXPECT_STREQ(ext, GetParam().ext);
}

INSTANTIATE_TEST_SUITE_P(Names, MediaExtension, ::testing::ValuesIn(ext_cases), case_name<ExtCase>);

TEST(MediaNull, HandlesGiveMinusOne)
{
    uint8_t b[4];
    EXPECT_EQ(lm_open(nullptr), nullptr);
    EXPECT_EQ(lm_read(b, 4, nullptr), -1);
    EXPECT_EQ(lm_read_audio(b, 4, nullptr), -1);
    EXPECT_EQ(lm_seek(nullptr, 0, 0), -1);
    EXPECT_EQ(lm_close(nullptr), -1);
    // media_path only forms a name and creates nothing, so this file does not exist.
    EXPECT_EQ(lm_open(media_path("missing.bin").c_str()), nullptr);
}

TEST(MediaPlain, ReadsAndSeeksFromEachOrigin)
{
    std::string path = media_path("plain.gen");
    std::vector<uint8_t> data = media_pattern(5000, 1);
    ASSERT_TRUE(media_write(path, data));
    LmFile *f = lm_open(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, (uint32_t)LM_PLAIN);
    EXPECT_EQ(f->size, 5000u);
    EXPECT_STREQ(f->ext, "gen");
    // The third argument is the origin: 0 the start, 1 the current position, 2 the end. The result
    // is the new absolute position, so 100 and then 50 onwards gives 150.
    EXPECT_EQ(lm_seek(f, 100, 0), 100);
    EXPECT_EQ(lm_seek(f, 50, 1), 150);
    EXPECT_EQ(read_all(f, 10), std::vector<uint8_t>(data.begin() + 150, data.begin() + 160));
    // 5000 - 8 = 4992, which leaves 8 bytes for the read of 100 that follows.
    EXPECT_EQ(lm_seek(f, -8, 2), 4992);
    EXPECT_EQ(read_all(f, 100).size(), 8u);
    EXPECT_EQ(lm_close(f), 0);
    std::remove(path.c_str());
}

// Which entry of an archive the handle gives.
struct ZipCase {
    // The expected extension keeps the entry's own spelling. A null ext stands for an archive that
    // gives no handle, and chosen is then not looked at.
    const char *name;
    std::vector<ZipMember> members;
    const char *ext;  // NULL: no handle
    size_t chosen;    // member index
};
VANTREL_PRINT_CASE_BY_NAME(ZipCase)

const std::vector<ZipCase> &zip_cases()
{
    // The last two cases lie on either side of a size limit: without a game's extension a
    // 40,000-byte entry is taken and a 3,000-byte one is not. The image comes second where there
    // is one, so taking the first entry would fail.
    static const std::vector<ZipCase> cases = {
        {"image after a small text",
         {{"read.txt", text_bytes(1024), true}, {"game.md", media_pattern(524288, 2), true}},
         "md",
         1},
        // A game's extension wins over a large file listed first.
        {"image after a 40 KB text",
         {{"read.txt", text_bytes(40960), true}, {"Game.MD", media_pattern(65536, 3), false}},
         "MD",
         1},
        {"large file without a game's extension",
         {{"a.txt", text_bytes(100), false}, {"b.dat", media_pattern(40000, 4), true}},
         "dat",
         1},
        {"small files only", {{"a.txt", text_bytes(100), false}, {"b.nfo", text_bytes(3000), true}}, nullptr, 0},
    };
    return cases;
}

class MediaZip : public ::testing::TestWithParam<ZipCase> {};

TEST_P(MediaZip, ChoosesTheEntry)
{
    const ZipCase &c = GetParam();
    // The upper-case extension also checks that an archive is recognised whatever the case of its
    // name.
    std::string path = media_path("choice_" + test_name_of(c.name) + ".ZIP");
    ASSERT_TRUE(media_write(path, zip_archive(c.members)));
    LmFile *f = lm_open(path.c_str());
    if (!c.ext) {
        EXPECT_EQ(f, nullptr);
    } else {
        ASSERT_NE(f, nullptr);
        const std::vector<uint8_t> &data = c.members[c.chosen].data;
        EXPECT_EQ(f->type, (uint32_t)LM_ZIP);
        EXPECT_STREQ(f->ext, c.ext);
        EXPECT_EQ(f->size, data.size());
        // Asks for three bytes more than the entry holds: the read must end with the entry, and
        // one call must deliver all of it.
        EXPECT_EQ(read_all(f, (int)data.size() + 3), data);
        EXPECT_EQ(lm_close(f), 0);
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Archives, MediaZip, ::testing::ValuesIn(zip_cases()), case_name<ZipCase>);

// The name alone does not decide: text under a .zip name has no archive structure, so the handle
// falls back to the whole file and keeps "zip" as its extension.
TEST(MediaZipFile, ThatIsNoArchiveIsAPlainFile)
{
    std::string path = media_path("not_an_archive.zip");
    ASSERT_TRUE(media_write(path, text_bytes(3000)));
    LmFile *f = lm_open(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, (uint32_t)LM_PLAIN);
    EXPECT_EQ(f->size, 3000u);
    EXPECT_STREQ(f->ext, "zip");
    lm_close(f);
    std::remove(path.c_str());
}

TEST(MediaZipStored, ReadsStopAtTheEntrysEnd)
{
    std::string path = media_path("stored.zip");
    std::vector<uint8_t> game = media_pattern(1000, 5);
    // A second entry follows the game, so a read bounded by the file's end and not by the entry's
    // would return that entry's header and text as well.
    ASSERT_TRUE(media_write(path, zip_archive({{"g.sms", game, false}, {"after.bin", text_bytes(500), false}})));
    LmFile *f = lm_open(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f, 1003), game);
    // Leaves 10 of the 1,000 bytes: the first read of 100 gets those, the next gets none.
    EXPECT_EQ(lm_seek(f, 990, 0), 990);
    EXPECT_EQ(read_all(f, 100), std::vector<uint8_t>(game.begin() + 990, game.end()));
    EXPECT_EQ(read_all(f, 100).size(), 0u);
    lm_close(f);
    std::remove(path.c_str());
}

// keep_message is a plain function without a context argument, so it collects into this shared
// vector; a test empties it before installing the callback.
std::vector<std::string> messages;
void keep_message(const char *text) { messages.push_back(text); }

TEST(MediaZipDeflated, SeeksBackwardsAndFarForwards)
{
    std::string path = media_path("deflated.zip");
    // 6 MB leaves room for a forward seek of 5 MB and still some data behind it.
    std::vector<uint8_t> game = media_pattern(6u << 20, 6);
    ASSERT_TRUE(media_write(path, zip_archive({{"big.bin", game, true}})));
    LmFile *f = lm_open(path.c_str());
    ASSERT_NE(f, nullptr);
    messages.clear();
    LumoIn.message_cb = keep_message;
    EXPECT_EQ(lm_seek(f, 1000, 0), 1000);
    // A seek of 1,000 bytes is short enough to pass without a message.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(read_all(f, 64), std::vector<uint8_t>(game.begin() + 1000, game.begin() + 1064));
    // Backwards: decompression starts again from the entry's start.
    EXPECT_EQ(lm_seek(f, 10, 0), 10);
    EXPECT_EQ(read_all(f, 64), std::vector<uint8_t>(game.begin() + 10, game.begin() + 74));
    // 5 MB onwards: the host hears of the wait first.
    EXPECT_EQ(lm_seek(f, 5 << 20, 1), 74 + (5 << 20));
    ASSERT_EQ(messages, std::vector<std::string>{"Decompressing data..."});
    EXPECT_EQ(read_all(f, 64), std::vector<uint8_t>(game.begin() + 74 + (5 << 20), game.begin() + 138 + (5 << 20)));
    // 6,291,456 - 100 = 6,291,356, counted from the unpacked size; the next read gets the last 100
    // bytes only.
    EXPECT_EQ(lm_seek(f, 100, 2), (6 << 20) - 100);
    EXPECT_EQ(read_all(f, 1000).size(), 100u);
    // LumoIn outlives the test, so the callback is taken out before other tests run in the same
    // process.
    LumoIn.message_cb = nullptr;
    lm_close(f);
    std::remove(path.c_str());
}

TEST(MediaZipDamage, ADirectoryPastTheFileGivesAPlainFile)
{
    std::string path = media_path("damaged.zip");
    std::vector<uint8_t> z = zip_archive({{"g.md", media_pattern(40000, 7), true}});
    // The end record is 22 bytes long with the offset at byte 16, so the sixth byte from the end
    // is the lowest of that little-endian field.
    z[z.size() - 6] = 0xFF;  // the directory's offset
    ASSERT_TRUE(media_write(path, z));
    LmFile *f = lm_open(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, (uint32_t)LM_PLAIN);
    EXPECT_EQ(f->size, z.size());
    lm_close(f);
    std::remove(path.c_str());
}

// CSO images: block 0 deflated, block 1 stored, blocks 2 and 3 deflated.
class MediaCso : public ::testing::Test {
protected:
    std::string path = media_path("image.cso");
    // 8,892 bytes make four whole blocks and a 700-byte tail. The image's header states the full
    // size, but its index covers the first 8,192 bytes only.
    std::vector<uint8_t> data = media_noise(4 * 2048 + 700, 8);
    LmFile *f = nullptr;
    LogCapture log;

    // An ASSERT here leaves only this helper, not the test that called it, so each test checks f
    // for itself.
    void open(uint32_t block_size = 2048)
    {
        ASSERT_TRUE(media_write(path, cso_image(data, {false, true, false, false}, block_size)));
        f = lm_open(path.c_str());
    }
    // Runs after a failed ASSERT too, and after a refused image, when f is null and lm_close
    // merely returns -1.
    void TearDown() override
    {
        lm_close(f);
        std::remove(path.c_str());
    }
    std::vector<uint8_t> at(size_t from, size_t n)
    {
        return std::vector<uint8_t>(data.begin() + from, data.begin() + from + n);
    }
};

TEST_F(MediaCso, ReadsSpanBlocksAndWholeBlocks)
{
    open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, (uint32_t)LM_CSO);
    EXPECT_EQ(f->size, data.size());
    EXPECT_TRUE(logged("allocated 6204 bytes for CSO struct\n"));
    EXPECT_EQ(lm_seek(f, 2040, 0), 2040);
    // Takes the last 8 bytes of deflated block 0 and the first 92 of stored block 1, so one read
    // crosses from one kind of block to the other.
    EXPECT_EQ(read_all(f, 100), at(2040, 100));
    EXPECT_EQ(lm_seek(f, 0, 0), 0);
    EXPECT_EQ(read_all(f, 4096), at(0, 4096));
    // Goes on from 4096 without a seek: all of block 2 and the first 952 bytes of block 3.
    EXPECT_EQ(read_all(f, 3000), at(4096, 3000));
}

TEST_F(MediaCso, AHeldBlockIsReadFromTheFileOnce)
{
    open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(lm_seek(f, 4096, 0), 4096);
    EXPECT_EQ(read_all(f, 10), at(4096, 10));
    // The file's blocks are spoilt and the stored block before is read from it: the held
    // block's bytes still serve the next read of that block.
    std::vector<uint8_t> spoilt = cso_image(data, {false, true, false, false});
    // 24 header bytes and five index entries of 4 bytes end at 44; the blocks start there. Deflate
    // data beginning with 0xFF names the reserved block type, so unpacking it must fail.
    for (size_t i = 24 + 4 * 5; i < spoilt.size(); i++) spoilt[i] = 0xFF;
    // Rewritten under the same path at the same length while f stays open, so the offsets f holds
    // still point at blocks.
    ASSERT_TRUE(media_write(path, spoilt));
    EXPECT_EQ(lm_seek(f, 2048, 0), 2048);
    EXPECT_EQ(read_all(f, 2048), std::vector<uint8_t>(2048, 0xFF));
    EXPECT_EQ(lm_seek(f, 4106, 0), 4106);
    EXPECT_EQ(read_all(f, 10), at(4106, 10));
    // Another block is read afresh and fails: nothing is delivered.
    EXPECT_EQ(lm_seek(f, 0, 0), 0);
    EXPECT_EQ(read_all(f, 100).size(), 0u);
    EXPECT_TRUE(logged("cso: uncompress failed @"));
}

TEST_F(MediaCso, ReadsEndAtTheImagesWholeBlocks)
{
    open();
    ASSERT_NE(f, nullptr);
    // Two bytes before 8192, where the indexed blocks end, although the stated size is 8,892. The
    // seek below is not clamped to either and returns 100000; only the read comes back empty.
    EXPECT_EQ(lm_seek(f, 8190, 0), 8190);
    EXPECT_EQ(read_all(f, 100), at(8190, 2));
    EXPECT_EQ(lm_seek(f, 100000, 0), 100000);
    EXPECT_EQ(read_all(f, 100).size(), 0u);
}

TEST_F(MediaCso, ABlockSizeOf4096IsRefused)
{
    // Only the header's block size field changes; cso_image still cuts the data into 2,048-byte
    // blocks, so the refusal rests on that field.
    open(4096);
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(logged("cso: bad block size (4096)\n"));
}

struct CsoDamage {
    const char *name;
    // 0 keeps the whole image. Of the 24 header bytes 20 are too few, while 30 hold the header and
    // only 6 of the index's 20 bytes.
    size_t keep;  // bytes of the image kept
    size_t at;    // a byte spoilt (0: none)
    const char *line;
};
VANTREL_PRINT_CASE_BY_NAME(CsoDamage)

const CsoDamage cso_damage[] = {
    {"bad magic", 0, 1, "cso: bad header\n"},
    {"short header", 20, 0, "cso: bad header\n"},
    {"short index", 30, 0, "cso: premature EOF\n"},
};

class MediaCsoDamage : public ::testing::TestWithParam<CsoDamage> {};

TEST_P(MediaCsoDamage, IsRefusedWithItsMessage)
{
    LogCapture log;
    std::string path = media_path("damaged.cso");
    std::vector<uint8_t> img = cso_image(media_pattern(8192, 9), {});
    if (GetParam().keep) img.resize(GetParam().keep);
    // Flipping 0x20 in byte 1 turns the "I" of "CISO" into "i".
    if (GetParam().at) img[GetParam().at] ^= 0x20;
    ASSERT_TRUE(media_write(path, img));
    EXPECT_EQ(lm_open(path.c_str()), nullptr);
    EXPECT_TRUE(logged(GetParam().line));
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Images, MediaCsoDamage, ::testing::ValuesIn(cso_damage), case_name<CsoDamage>);

}  // namespace
