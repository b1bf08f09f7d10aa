// The game-file reader the core loads through: plain files, gzip and the first member
// of a ZIP, and damaged forms of each, which must give 0 without reading past the data.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cartridge/md_cart.h"
#include "game_file_cases.h"
#include "host.h"
#include "own_work_folder.h"
#include "rom_loader.h"


// Its cases make their archives by fixed names.
::testing::Environment *const own_work_folder =
    ::testing::AddGlobalTestEnvironment(new OwnWorkFolder("vantrel-game-file-tests-"));

namespace {

std::vector<uint8_t> game_bytes(size_t n)
{
    std::vector<uint8_t> g(n);
    for (size_t i = 0; i < n; i++) g[i] = (uint8_t)(i * 7 + (i >> 8));
    return g;
}

void put(const std::string &path, const std::vector<uint8_t> &data)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// A ZIP from minizip's writer whose first member is name, stored (method 0) or deflated
// (method 8).
std::vector<uint8_t> zip(const char *name, const std::vector<uint8_t> &data, int method)
{
    const char *scratch = "gfr_writer.zip";
    zipFile z = zipOpen(scratch, APPEND_STATUS_CREATE);
    EXPECT_NE(z, nullptr);
    zip_fileinfo info = {};
    zipOpenNewFileInZip(z, name, &info, nullptr, 0, nullptr, 0, nullptr, method, method ? 6 : 0);
    zipWriteInFileInZip(z, data.data(), (unsigned)data.size());
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
    std::vector<uint8_t> bytes;
    if (FILE *f = std::fopen(scratch, "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
        std::fclose(f);
    }
    std::remove(scratch);
    return bytes;
}

using game_file_cases::gzip;

TEST(GameFileRead, PlainGzipAndZipGiveTheGameAndItsExtension)
{
    std::vector<uint8_t> game = game_bytes(70000);
    struct Case {
        const char *file;
        std::vector<uint8_t> bytes;
        const char *ext;
    } cases[] = {
        {"gfr_plain.md", game, ".md"},
        {"gfr_sonic.bin.gz", gzip(game), "bin"},
        {"gfr_stored.zip", zip("Sonic (USA).gen", game, 0), "gen"},
        {"gfr_deflated.zip", zip("a/b/game.sms", game, 8), "sms"},
    };
    std::vector<uint8_t> buffer(1 << 20);
    for (const Case &c : cases) {
        put(c.file, c.bytes);
        char ext[4] = "xxx";
        int32_t n = game_file_read(c.file, buffer.data(), (uint32_t)buffer.size(), ext);
        EXPECT_EQ(n, (int32_t)game.size()) << c.file;
        EXPECT_EQ(std::memcmp(buffer.data(), game.data(), game.size()), 0) << c.file;
        EXPECT_STREQ(ext, c.ext) << c.file;
        std::remove(c.file);
    }
}

TEST(GameFileRead, AGameLargerThanTheBufferIsCutToIt)
{
    std::vector<uint8_t> game = game_bytes(5000);
    std::vector<uint8_t> buffer(4096 + 16, 0xEE);
    for (auto bytes : {game, gzip(game), zip("g.md", game, 8), zip("g.md", game, 0)}) {
        put("gfr_cut.bin", bytes);
        EXPECT_EQ(game_file_read("gfr_cut.bin", buffer.data(), 4096, nullptr), 4096);
        EXPECT_EQ(std::memcmp(buffer.data(), game.data(), 4096), 0);
        EXPECT_EQ(buffer[4096], 0xEE);  // nothing written past the given size
    }
    std::remove("gfr_cut.bin");
}

TEST(GameFileRead, DamagedArchivesFail)
{
    std::vector<uint8_t> game = game_bytes(3000);
    std::vector<uint8_t> deflated = zip("g.md", game, 8);
    std::vector<uint8_t> cut_zip(deflated.begin(), deflated.begin() + 40);
    std::vector<uint8_t> long_name = zip("g.md", game, 0);
    long_name[26] = 0xFF;  // name length far past the file's end
    long_name[27] = 0xFF;
    std::vector<uint8_t> odd_method = zip("g.md", game, 0);
    odd_method[8] = 12;  // bzip2 in the local header only: the two headers disagree
    std::vector<uint8_t> header_only = {'P', 'K', 3, 4, 0, 0};
    std::vector<uint8_t> gz = gzip(game);
    std::vector<uint8_t> cut_gz(gz.begin(), gz.begin() + gz.size() / 2);
    std::vector<uint8_t> bad_gz = gz;
    for (size_t i = 12; i < bad_gz.size(); i += 3) bad_gz[i] ^= 0x5A;
    std::vector<uint8_t> buffer(8192);
    int k = 0;
    for (auto bytes : {cut_zip, long_name, odd_method, header_only, cut_gz, bad_gz}) {
        put("gfr_bad.bin", bytes);
        EXPECT_EQ(game_file_read("gfr_bad.bin", buffer.data(), (uint32_t)buffer.size(), nullptr), GAME_FILE_DAMAGED)
            << k;
        k++;
    }
    std::remove("gfr_bad.bin");
    EXPECT_EQ(game_file_read("gfr_missing.md", buffer.data(), (uint32_t)buffer.size(), nullptr), GAME_FILE_UNREADABLE);
}

// The loader over the program's reader: each refusal with its reason; a game longer than
// the ROM buffer is loaded cut and says so; a ZIP's game is its first member with a game
// extension.
TEST(GameFileRead, RefusalsNameTheirReasonAndACutGameIsTold)
{
    using game_file_cases::Refusal;
    using game_file_cases::sparse_file;
    std::vector<Refusal> cases = game_file_cases::refusals();
    cases.push_back({"gfr_missing.md", {}, game_file_cases::UNREADABLE});
    cases.push_back({"gfr_huge.bin", {}, game_file_cases::TOO_LARGE});
    for (const Refusal &r : cases) {
        SCOPED_TRACE(r.file);
        if (!std::strcmp(r.file, "gfr_huge.bin")) ASSERT_TRUE(sparse_file(r.file, (long)GAME_FILE_SIZE_LIMIT + 1));
        else if (std::strcmp(r.file, "gfr_missing.md") != 0) put(r.file, r.bytes);
        EXPECT_EQ(rom_load_game(r.file), 0);
        EXPECT_STREQ(rom_load_error(), r.reason);
        std::remove(r.file);
    }

    // Discs, sheets and archives: each refused with its true cause, never read as a cartridge.
    for (const game_file_cases::SetRefusal &r : game_file_cases::set_refusals("gfr_")) {
        SCOPED_TRACE(r.files[0].name);
        ASSERT_TRUE(game_file_cases::write_set("", r));
        EXPECT_EQ(rom_load_game(r.files[0].name.c_str()), 0);
        EXPECT_EQ(std::string(rom_load_error()), r.reason);
        game_file_cases::remove_set("", r);
    }
    // A cartridge's own sheet beside it that names a missing file is no fault of the
    // cartridge's: it loads.
    put("gfr_cart.md", game_file_cases::md_game(0x8000));
    put("gfr_cart.cue", game_file_cases::text("FILE \"gfr_cart (Track 2).wav\" WAVE\n  TRACK 02 AUDIO\n"));
    EXPECT_EQ(rom_load_game("gfr_cart.md"), 1) << rom_load_error();
    std::remove("gfr_cart.md");
    std::remove("gfr_cart.cue");

    ASSERT_TRUE(sparse_file("gfr_100mb.bin", 100l * 1024 * 1024));
    ASSERT_EQ(rom_load_game("gfr_100mb.bin"), 1) << rom_load_error();
    EXPECT_EQ(cart_rom_size(), (uint32_t)MD_ROM_CAPACITY);
    EXPECT_STREQ(rom_load_warning(), game_file_cases::CUT_TO_BUFFER);
    std::remove("gfr_100mb.bin");

    std::vector<uint8_t> game = game_file_cases::md_game(0x8000);
    put("gfr_readme_first.zip",
        game_file_cases::zip({{"readme.txt", {'h', 'i'}}, {"docs/Game (Europe).SMS", game, 8}}));
    std::vector<uint8_t> buffer(0x10000);
    char ext[4];
    int cut = 1;
    EXPECT_EQ(game_file_read("gfr_readme_first.zip", buffer.data(), (uint32_t)buffer.size(), ext, &cut), 0x8000);
    EXPECT_STREQ(ext, "SMS");
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(std::memcmp(buffer.data(), game.data(), game.size()), 0);
    EXPECT_EQ(game_file_read("gfr_readme_first.zip", buffer.data(), 0x4000, ext, &cut), 0x4000);
    EXPECT_EQ(cut, 1);
    EXPECT_EQ(rom_load_game("gfr_readme_first.zip"), 1) << rom_load_error();
    EXPECT_EQ(console_model, 0x21);
    EXPECT_STREQ(rom_load_warning(), "");
    std::remove("gfr_readme_first.zip");
}

}  // namespace
