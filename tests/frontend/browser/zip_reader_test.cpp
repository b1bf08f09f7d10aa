// The .zip member reader the list binds by default (minizip), over archives made here byte
// by byte: members named and read (stored and deflated), damaged directories refused.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdlib>

#include <cstring>
#include <string>
#include <vector>

#include "browser_system.h"
#include "browser_test_support.h"
#include "console_naming.h"
#include "test_cases.h"
#include "archive/zip_archive.h"

namespace {

struct Member {
    std::string name, bytes;
    bool deflate;
};

void le(std::string &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) out += (char)(value >> (8 * i));
}

std::string raw_deflate(const std::string &bytes)
{
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = (Bytef *)bytes.data();
    z.avail_in = (uInt)bytes.size();
    z.next_out = (Bytef *)&out[0];
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Local headers, the central directory and its end record.
std::string zip_of(const std::vector<Member> &members)
{
    std::string body, directory;
    for (const Member &m : members) {
        std::string packed = m.deflate ? raw_deflate(m.bytes) : m.bytes;
        uint32_t crc = (uint32_t)crc32(0, (const Bytef *)m.bytes.data(), (uInt)m.bytes.size());
        std::string common;
        le(common, 20, 2), le(common, 0, 2), le(common, m.deflate ? 8 : 0, 2), le(common, 0, 4);
        le(common, crc, 4), le(common, (uint32_t)packed.size(), 4), le(common, (uint32_t)m.bytes.size(), 4);
        le(common, (uint32_t)m.name.size(), 2), le(common, 0, 2);
        uint32_t offset = (uint32_t)body.size();
        le(body, 0x04034B50, 4);
        body += common + m.name + packed;
        le(directory, 0x02014B50, 4), le(directory, 20, 2);
        directory += common;
        le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 4), le(directory, offset, 4);
        directory += m.name;
    }
    std::string end;
    le(end, 0x06054B50, 4), le(end, 0, 4), le(end, (uint32_t)members.size(), 2), le(end, (uint32_t)members.size(), 2);
    le(end, (uint32_t)directory.size(), 4), le(end, (uint32_t)body.size(), 4), le(end, 0, 2);
    return body + directory + end;
}

const std::vector<Member> game_set = {
    {"docs/", "", false},
    {"docs/readme.txt", "not a game", false},
    {"Pico Game (J).bin", pico_cartridge(0x104), true},
};

class ZipReader : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // The fixture's counting layer stays; the archive reader is the program's own.
        BrowserSystem fixture = browser_system;
        browser_system_reset();
        ArchiveReader program_zip = browser_system.zip;
        browser_system = fixture;
        browser_system.zip = program_zip;
    }
};

TEST_F(ZipReader, MembersAreNamedAndRead)
{
    std::string path = put("set.zip", zip_of(game_set));
    ZipArchive *archive = zip_archive_open(path.c_str());
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(zip_archive_count(archive), 3);
    char name[18];
    uint64_t bytes = 1;
    EXPECT_EQ(zip_archive_member(archive, 0, name, sizeof name, &bytes), 1);  // folder entry
    EXPECT_EQ(zip_archive_member(archive, 2, name, sizeof name, &bytes), 0);
    EXPECT_STREQ(name, "Pico Game (J).bin");
    EXPECT_EQ(bytes, 1024u);
    // A name one byte too long for the buffer is not cut into another name.
    EXPECT_EQ(zip_archive_member(archive, 2, name, sizeof name - 1, &bytes), 2);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(bytes, 1024u);
    EXPECT_EQ(zip_archive_member(archive, 3, name, sizeof name, &bytes), -1);
    char head[16];
    EXPECT_EQ(zip_archive_extract(archive, 1, head, sizeof head), 10);
    EXPECT_EQ(std::string(head, 10), "not a game");
    std::string whole(1024, '\0');
    EXPECT_EQ(zip_archive_extract(archive, 2, &whole[0], 1024), 1024);
    EXPECT_EQ(whole, pico_cartridge(0x104));
    zip_archive_close(archive);

    // Named by its members, the Pico header read from the deflated one.
    EXPECT_STREQ(system_name_of_file(path.c_str()), "Sega Pico");
    std::string plain = put("plain.zip", zip_of({{"readme.txt", "x", false}, {"Game.gg", "gg", false}}));
    EXPECT_STREQ(system_name_of_file(plain.c_str()), "Game Gear");
}

struct DamageCase {
    const char *name;
    int at;  // from the end record's start; changed byte
    int value;
    int cut;  // bytes dropped from the end of the file
};
VANTREL_PRINT_CASE_BY_NAME(DamageCase)
const DamageCase damage_cases[] = {
    {"directory offset past the end", 19, 0x7F, 0},  {"more members than the directory holds", 10, 9, 0},
    {"directory longer than the file", 15, 0x01, 0}, {"no end record", 0, 'X', 0},
    {"first directory name too long", -1, 0, 0},
};
class ZipDamage : public ZipReader, public ::testing::WithParamInterface<DamageCase> {};
TEST_P(ZipDamage, IsUnreadable)
{
    std::string bytes = zip_of(game_set);
    size_t end = bytes.size() - 22;
    const DamageCase &c = GetParam();
    if (c.at >= 0) {
        bytes[end + c.at] = (char)c.value;
    } else {
        // The first directory entry's name length reaches past the directory.
        size_t directory = bytes.find(std::string("PK\x01\x02", 4));
        bytes[directory + 28] = (char)0xFF;
        bytes[directory + 29] = (char)0xFF;
    }
    bytes.resize(bytes.size() - c.cut);
    std::string path = put("broken.zip", bytes);
    EXPECT_EQ(zip_archive_open(path.c_str()), nullptr);
    EXPECT_EQ(system_name_of_file(path.c_str()), nullptr);
}
INSTANTIATE_TEST_SUITE_P(Archives, ZipDamage, ::testing::ValuesIn(damage_cases), case_name<DamageCase>);

TEST_F(ZipReader, AnEndRecordCutAfterItsCountsListsMembersThatDoNotRead)
{
    // minizip opens it with the counts it could read; the members, placed by the lost
    // offsets, fail to read instead of reading past the file.
    std::string bytes = zip_of(game_set);
    bytes.resize(bytes.size() - 8);
    std::string path = put("cut.zip", bytes);
    ZipArchive *archive = zip_archive_open(path.c_str());
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(zip_archive_count(archive), 3);
    std::string whole(1024, '\0');
    EXPECT_EQ(zip_archive_extract(archive, 2, &whole[0], 1024), -1);
    zip_archive_close(archive);
}

TEST_F(ZipReader, MemberPastTheArchiveIsNotRead)
{
    // A directory entry whose local header lies beyond the file.
    std::string bytes = zip_of({{"game.md", pico_cartridge(0x101), false}});
    size_t directory = bytes.find(std::string("PK\x01\x02", 4));
    bytes[directory + 45] = 0x40;
    std::string path = put("far.zip", bytes);
    ZipArchive *archive = zip_archive_open(path.c_str());
    ASSERT_NE(archive, nullptr);
    char head[64];
    EXPECT_EQ(zip_archive_extract(archive, 0, head, sizeof head), -1);
    zip_archive_close(archive);
    // Still a cartridge by its member's name; the header it cannot read is not a Pico's.
    EXPECT_STREQ(system_name_of_file(path.c_str()), "Mega Drive / Genesis");
}

// Archives as the tools write them: minizip's writer and, where it runs, the 7zip tool.
// The list names them by their members through the program's own readers.
class ToolArchives : public ZipReader {
protected:
    void SetUp() override
    {
        ZipReader::SetUp();
        browser_system.sevenzip = program_sevenzip();
    }
    static ArchiveReader program_sevenzip(void)
    {
        BrowserSystem fixture = browser_system;
        browser_system_reset();
        ArchiveReader seven = browser_system.sevenzip;
        browser_system = fixture;
        return seven;
    }
};

TEST_F(ToolArchives, MinizipWriterArchiveIsNamedByItsPicoMember)
{
    std::string path = put("written.zip", "");
    zipFile z = zipOpen(native_path(path).c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    std::string pico = pico_cartridge(0x101);
    const std::pair<const char *, std::string> members[] = {{"notes.txt", "read me"}, {"Pico Game.bin", pico}};
    for (const auto &m : members) {
        zip_fileinfo info = {};
        ASSERT_EQ(zipOpenNewFileInZip(z, m.first, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, m.second.data(), (unsigned)m.second.size()), ZIP_OK);
        zipCloseFileInZip(z);
    }
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
    EXPECT_STREQ(system_name_of_file(path.c_str()), "Sega Pico");
}

#ifndef _WIN32
TEST_F(ToolArchives, SevenZipToolArchiveIsNamedByItsCartridgeMember)
{
    // A solid LZMA2 block of a text file and a cartridge, after a folder entry.
    std::string work = native_path(games_path("in"));
    put("in/docs/readme.txt", "read me");
    put("in/Game.md", padded("", 4096));
    std::string archive = native_path(games_path("tool.7z"));
    std::string command = "cd '" + work + "' && 7zz a -bso0 -bsp0 -y -m0=LZMA2 -ms=on '" + archive +
                          "' docs docs/readme.txt Game.md > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "the 7zip tool cannot run here";
    EXPECT_STREQ(system_name_of_file(games_path("tool.7z").c_str()), "Mega Drive / Genesis");
    put("broken.7z", "7z\xBC\xAF\x27\x1C");
    EXPECT_EQ(system_name_of_file(games_path("broken.7z").c_str()), nullptr);
}
#endif

}  // namespace
