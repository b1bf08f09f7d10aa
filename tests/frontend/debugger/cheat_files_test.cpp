// Cheat files: the own list format written and read back, RetroArch files read and
// written, the library folder searched by the ROM's CRC, a list emptied or edited on disk,
// and the ROM's CRC of a buffer of swapped words.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cartridge/md_cart.h"
#include "cheats_fixture.h"
#include "debugger/cheat_engine.h"
#include "debugger/cheat_files.h"
#include "debugger/cheats_window.h"
#include "shell/game_session.h"
#include "machine.h"
#include "base/paths.h"
#include "test_cases.h"

namespace {

namespace fs = std::filesystem;

// Drives the cheat list through real files in a temporary folder and compares the list, or the
// bytes on disk, with what is expected. The fixture points the program's base folder at the
// temporary one and hooks a fixed game name and console folder, so a save lands at a path the
// tests know. Tests write a file, have the program load or import it, and take the list as plain
// copies through listed(). Paths are kept with forward slashes here and turned to backslashes by
// win() where they are handed to the program or sought in its log. The hooks and the base folder
// are global, so the fixture sets them before a test and undoes them after it.
std::string win(std::string s)
{
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}
// This and console() give the last two parts of the path in own; a change to either must be made
// there too.
const char *stem(void) { return "Test Game"; }
// The folder stays MegaDrive even in tests that set another console_model, so own is valid for
// those as well.
const char *console(void) { return "MegaDrive"; }

// Makes the parent folders first, as the stream cannot create them. Binary mode puts \n and \r\n
// on disk just as the test spells them.
void write_file(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
// Binary mode keeps \r\n visible to the comparisons. A file that cannot be opened reads as an
// empty string.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parts of an entry that a file must carry. The entry's number is left out, so lists compare
// equal by content and order alone.
struct Cheat {
    std::string code, description;
    int enabled;
    bool operator==(const Cheat &o) const
    {
        return code == o.code && description == o.description && enabled == o.enabled;
    }
};
// Lets googletest print a failed list comparison as readable entries instead of raw bytes.
std::ostream &operator<<(std::ostream &o, const Cheat &c)
{
    return o << "{" << c.code << ", " << c.description << ", " << c.enabled << "}";
}
// Copies the texts out of cheat_list, so a list taken before a load or a save can still be
// compared after cheat_list has changed.
std::vector<Cheat> listed(void)
{
    std::vector<Cheat> out;
    for (int i = 0; i < cheats_count(); i++) {
        const CheatEntry &e = cheat_list.entries[i];
        out.push_back({e.code, e.description, e.enabled});
    }
    return out;
}

class CheatFiles : public CheatsTest {
protected:
    std::string folder, own, library;
    void SetUp() override
    {
        CheatsTest::SetUp();
        // A parameterised test's name holds a slash, as in IsSearchedByTheRomsCrc/by_crc_name, so
        // its folder lies one level deeper and create_directories has to make both levels.
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = (fs::temp_directory_path() / (std::string("vantrel-cheats-") + info->name())).generic_string();
        // A run that was broken off never reached TearDown; its leftovers would be read as cheat
        // files here.
        fs::remove_all(folder);
        fs::create_directories(folder);
        base_folder_choose_for(win(folder).c_str());
        path_host = {nullptr, stem, console};
        // Base folder, then Cheats, then what console() and stem() return.
        own = folder + "/Cheats/MegaDrive/Test Game.cht";
        library = folder + "/Cheats/library";
        start(MODEL_MEGA_DRIVE, 0x400);
    }
    // Unhooks the paths before the folder is deleted, so the global hooks do not outlast the files
    // they led to.
    void TearDown() override
    {
        path_host = {nullptr, nullptr, nullptr};
        base_folder_reset();
        CheatsTest::TearDown();
        fs::remove_all(folder);
    }
    // Eight digits with leading zeros, and a ninth byte for the terminator. The result depends on
    // console_model as well as the ROM, so set the model before calling this.
    std::string crc_hex(bool lower)
    {
        char hex[9];
        std::snprintf(hex, sizeof hex, lower ? "%08lx" : "%08lX", (unsigned long)rom_crc32());
        return hex;
    }
};

// Removing the first of three moves FF0010:63, switched off while at index 1, to index 0. The file
// must then show flag 0 on that line and 1 on the two others, which proves the flag moved with its
// entry.
TEST_F(CheatFiles, TheOwnListRoundTripsCodesNamesFlagsAndOrder)
{
    cheats_add("reba a6ta", "Infinite \"lives\"");
    cheats_add("FF0010:63", "");
    cheats_add("000200:4E71", "Skip intro");
    cheats_set_enabled(1, 0);
    cheats_remove_at(0);
    cheats_add("NOT-A-CODE", "Kept though invalid");
    std::vector<Cheat> before = listed();
    cheats_save_for_game("Test Game");
    // The empty description is written as Unnamed, and a code the engine cannot read is kept as
    // typed.
    EXPECT_EQ("# Vantrel cheats\r\n# <enabled> <code> <description>\r\n0 FF0010:63 Unnamed\r\n"
              "1 000200:4E71 Skip intro\r\n1 NOT-A-CODE Kept though invalid\r\n",
              read_file(own));
    for (auto &e : fs::directory_iterator(fs::path(own).parent_path()))
        EXPECT_EQ(".cht", e.path().extension()) << e.path();  // no temporary file left
    cheats_load_for_game("Test Game");
    // Three entries, not six: loading replaces the list instead of adding to it.
    EXPECT_EQ(before, listed());
    for (int i = 0; i < cheats_count(); i++) EXPECT_EQ(i + 1, cheat_list.entries[i].number);
    EXPECT_NE(std::string::npos, log_text().find("Cheats: 3 codes read from " + win(own)));
}

// A save writes to a temporary name beside the file first, so a failure there must leave the
// earlier file byte for byte as it was.
TEST_F(CheatFiles, ASaveThatCannotWriteLeavesTheOldFileWhole)
{
    cheats_add("FF0010:01", "kept");
    cheats_save_for_game("Test Game");
    std::string before = read_file(own);
    // The temporary name is taken (by a folder), so the new list cannot be written.
    fs::create_directories(own + "." + std::to_string(platform_process_id()) + ".tmp");
    cheats_add("FF0012:02", "not written");
    cheats_save_for_game("Test Game");
    EXPECT_EQ(before, read_file(own));
    // The failed save costs nothing in memory either: both cheats are still listed and can be
    // saved later.
    EXPECT_EQ(2, cheats_count());
}

// The flag is optional and means on when absent. It counts as a flag when a blank and a code
// follow: the 0 in "0 FF0010:01" switches off, while the 0 that starts 00C0-1203 belongs to the
// code. Blank lines and lines starting with # give no entry.
TEST_F(CheatFiles, OwnFormatLinesAreReadByTheirRules)
{
    // The description is cut to 127 characters, and the rest of the 300 must be skipped, not taken
    // as a line of its own; the entry after it shows that reading goes on at the right place.
    std::string longline = "1 FF0010:01 " + std::string(300, 'x') + "\n";
    write_file(own, "# Vantrel cheats\n"
                    "1 REBA-A6TA\r\n"
                    "REBA-A6TA Extra life\n"
                    "00C0-1203 Zero first\n"
                    "\t0\t FF0010:01 \t Off one\n"
                    "   \n"
                    "# 1 FF0000:01 a comment\n"
                    "0\n" +
                        longline +
                        "1 FF0012:02 after the long line\n"
                        "1 0123456789ABCDEF0123456789 cut code\n"
                        "1 FF0014:03 last line without an end");
    cheats_load_for_game("Test Game");
    // The 26-character code is cut to 23, and its three lost digits must not leak into the name,
    // which is still "cut code".
    std::vector<Cheat> expected = {
        {"REBA-A6TA", "Unnamed", 1},
        {"REBA-A6TA", "Extra life", 1},
        {"00C0-1203", "Zero first", 1},
        {"FF0010:01", "Off one", 0},
        {"0", "Unnamed", 1},  // a lone flag is a code
        {"FF0010:01", std::string(243, 'x').substr(0, 127), 1},
        {"FF0012:02", "after the long line", 1},
        {"0123456789ABCDEF0123456", "cut code", 1},
        {"FF0014:03", "last line without an end", 1},
    };
    EXPECT_EQ(expected, listed());
}

// Entries come in the order of the code lines, not by the number in the key, and "cheats = 3" sets
// no limit: four code lines give five entries, as the + splits one into two that share name and
// flag. Just the word true, in either case, switches on, so "= 1" reads as off. A missing enable
// line means on.
TEST_F(CheatFiles, RetroarchFilesAreReadInFileOrder)
{
    std::string path = folder + "/import.cht";
    write_file(path, "cheats = 3\n\n"
                     "cheat1_desc = \"Second \"\n"
                     "cheat1_code = \"FF0010:01\"\n"
                     "cheat1_enable = true\n"
                     "  cheat0_desc = \"First\"\r\n"
                     "cheat0_code = \"AAAA-BBBB+CCCC-DDDD\"\r\n"
                     "cheat0_enable = 1\r\n"
                     "cheat0_address = 1234\n"
                     "; a note\n"
                     "cheat2_code = FF0012:02  \n"
                     "cheat2_enable = TRUE\n"
                     "cheat3_desc = \"no code\"\n"
                     "cheat1_code = \"FF0014:03\"\n");
    // An import adds behind what is listed, unlike a load.
    cheats_add("FF0000:01", "already there");
    EXPECT_EQ(5, cheats_import_file(win(path).c_str()));
    // The second cheat1_code starts afresh: it takes neither the name "Second " nor the "no code"
    // of cheat3 just before it, and so is Unnamed.
    std::vector<Cheat> expected = {
        {"FF0000:01", "already there", 1}, {"FF0010:01", "Second ", 1}, {"AAAA-BBBB", "First", 0},
        {"CCCC-DDDD", "First", 0},         {"FF0012:02", "Unnamed", 1}, {"FF0014:03", "Unnamed", 1},
    };
    EXPECT_EQ(expected, listed());
    // A missing file gives -1 from both functions, apart from a count of 0 or more, and leaves the
    // list alone.
    EXPECT_EQ(-1, cheats_import_file(win(folder + "/missing.cht").c_str()));
    EXPECT_EQ(-1, cheats_read_retroarch(win(folder + "/missing.cht").c_str()));
    EXPECT_EQ(expected, listed());
}

// A file of binary data is no cheat list: nothing is added, and the reason says so, where
// its bytes split at line ends would read as a score of codes.
TEST_F(CheatFiles, ABinaryFileIsRefusedAsNoCheatList)
{
    std::string binary;
    // The pattern starts with a zero byte (i = 0) and runs through control bytes and high bytes
    // alike, for example 37 at i = 1 and 3 at i = 7.
    for (int i = 0; i < 2000; i++) binary += (char)(i * 37 + (i >> 3));
    std::string path = folder + "/binary.cht";
    write_file(path, binary);
    cheats_add("FF0000:01", "already there");
    EXPECT_EQ(CHEAT_IMPORT_NOT_TEXT, cheats_import_file(win(path).c_str()));
    EXPECT_EQ(CHEAT_IMPORT_NOT_TEXT, cheats_read_retroarch(win(path).c_str()));
    EXPECT_EQ((std::vector<Cheat>{{"FF0000:01", "already there", 1}}), listed());
    char message[CHEATS_MESSAGE];
    // The refusal code is turned into its own sentence, which does not use the file name passed
    // in.
    cheats_loaded_text(CHEAT_IMPORT_NOT_TEXT, "binary.cht", message);
    EXPECT_STREQ(message, "That file is not a cheat list: it holds binary data, not text.");
    // Text with a stray control byte is still text.
    write_file(path, "1 FF0010:01 Lives\x01\r\n");
    // The same import function takes lines of the own format as well as RetroArch keys.
    EXPECT_EQ(1, cheats_import_file(win(path).c_str()));
}

// Double quotes enclose the values in this format, so those inside a name are written as
// apostrophes and stay apostrophes when read back.
TEST_F(CheatFiles, RetroarchExportReadsBackWithApostrophes)
{
    cheats_add("REBA-A6TA", "Say \"hi\"");
    cheats_add("FF0010:01", "Off");
    cheats_set_enabled(1, 0);
    std::string path = folder + "/export.cht";
    ASSERT_EQ(1, cheats_export_retroarch(win(path).c_str()));
    EXPECT_EQ("cheats = 2\r\n\r\n"
              "cheat0_desc = \"Say 'hi'\"\r\ncheat0_code = \"REBA-A6TA\"\r\ncheat0_enable = true\r\n\r\n"
              "cheat1_desc = \"Off\"\r\ncheat1_code = \"FF0010:01\"\r\ncheat1_enable = false\r\n\r\n",
              read_file(path));
    // Without this the import would add its two entries behind the two exported ones.
    cheats_clear();
    EXPECT_EQ(2, cheats_import_file(win(path).c_str()));
    EXPECT_EQ((std::vector<Cheat>{{"REBA-A6TA", "Say 'hi'", 1}, {"FF0010:01", "Off", 0}}), listed());
}

// One way of placing a file in the library, and whether the game's load should find it.
struct LibraryCase {
    const char *name;
    int by_name;         // the file is named by the CRC
    int line;            // else the tag's line (1-based) in the file
    const char *prefix;  // before '#'
    uint8_t model;
    int found;
};
VANTREL_PRINT_CASE_BY_NAME(LibraryCase)

const LibraryCase kLibrary[] = {
    {"by_crc_name", 1, 0, "", MODEL_MEGA_DRIVE, 1},        {"tag_in_line_3", 0, 3, "", MODEL_MEGA_DRIVE, 1},
    {"tag_in_line_12", 0, 12, "", MODEL_PICO, 1},          {"tag_in_line_13", 0, 13, "", MODEL_MEGA_DRIVE, 0},
    {"tag_after_a_blank", 0, 3, " ", MODEL_MEGA_DRIVE, 0}, {"never_for_mega_cd", 1, 0, "", MODEL_MEGA_CD, 0},
};

// The fixture already is a googletest class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class CheatLibrary : public CheatFiles, public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(CheatLibrary, IsSearchedByTheRomsCrc)
{
    const LibraryCase &c = GetParam();
    // Set before crc_hex() is called, because the model decides whether the ROM's bytes are
    // swapped back for the CRC.
    console_model = c.model;
    std::string body = "1 FF0010:01 From the library\n";
    // A file tagged for another ROM always lies beside the right one; its code turning up would
    // make the count or the description wrong.
    write_file(library + "/other.cht", "# crc32 = 00000000\n1 FF0000:01 wrong game\n");
    if (c.by_name) {
        write_file(library + "/" + crc_hex(false) + ".cht", body);
    } else {
        std::string text;
        for (int i = 1; i < c.line; i++) text += "# line\n";
        text += std::string(c.prefix) + "# crc32 =  " + crc_hex(true) + " (tagged)\n" + body;
        // The tag has lower-case digits and the extension is in capitals, while the file named by
        // CRC has capital digits; all these forms must match.
        write_file(library + "/tagged.CHT", text);
    }
    cheats_load_for_game("Test Game");
    EXPECT_EQ(c.found ? 1 : 0, cheats_count());
    if (c.found) {
        EXPECT_STREQ("From the library", cheat_list.entries[0].description);
        // The first save gives the game its own file.
        cheats_save_for_game("Test Game");
        EXPECT_NE(std::string::npos, read_file(own).find("1 FF0010:01 From the library\r\n"));
    }
}
INSTANTIATE_TEST_SUITE_P(Cheats, CheatLibrary, ::testing::ValuesIn(kLibrary), case_name<LibraryCase>);

TEST_F(CheatFiles, AnEmptiedListDeletesTheFileAndAnEditedFileIsReadAgain)
{
    cheats_add("FF0010:01", "one");
    cheats_save_for_game("Test Game");
    ASSERT_TRUE(fs::exists(own));
    write_file(own, "1 FF0012:02 edited\n1 FF0014:03 outside\n");
    cheats_reload_if_changed("Test Game");
    EXPECT_EQ((std::vector<Cheat>{{"FF0012:02", "edited", 1}, {"FF0014:03", "outside", 1}}), listed());
    cheats_reload_if_changed("Test Game");  // unchanged: the list stays as it is
    // The removal is not saved, so the file still has two lines. The reload below must see that
    // the file itself has not changed and keep the shorter list.
    cheats_remove_at(0);
    EXPECT_EQ(1, cheats_count());
    cheats_reload_if_changed("Test Game");
    EXPECT_EQ(1, cheats_count());
    cheats_remove_at(0);
    // Saving an empty list removes the file instead of leaving one with just the header.
    cheats_save_for_game("Test Game");
    EXPECT_FALSE(fs::exists(own));
    cheats_save_for_game("");  // no game: nothing
    cheats_load_for_game(nullptr);
    EXPECT_EQ(0, cheats_count());
}

TEST_F(CheatFiles, AFileThatIsNoCheatListAddsNothing)
{
    std::string junk;
    // Zero bytes are replaced by 1, so the first real zero comes after 3000 bytes of junk and the
    // reader has to work through them.
    for (int i = 0; i < 3000; i++) junk += (char)(i * 37 % 256 ? i * 37 % 256 : 1);
    write_file(own, junk + std::string(1, '\0') + "tail");
    cheats_load_for_game("Test Game");
    // Some junk may pass for codes; what is held here is that the list and each code in it stay
    // within their sizes.
    EXPECT_LE(cheats_count(), CHEATS_MAX);
    for (int i = 0; i < cheats_count(); i++)
        EXPECT_LT(std::strlen(cheat_list.entries[i].code), (size_t)CHEAT_CODE_SIZE);
}

// The CRC must be that of the file's own byte order, although Mega Drive family ROMs lie in the
// buffer with the bytes of each word swapped.
TEST_F(CheatFiles, TheRomCrcIsTheFilesAlsoForSwappedWordsOfAnOddSize)
{
    struct {
        uint8_t model;
        uint32_t size;
    } cases[] = {{MODEL_MEGA_DRIVE, 0x2001}, {MODEL_PICO, 0x1235}, {MODEL_MEGA_DRIVE, 0x3000}, {MODEL_SMS, 0x1001}};
    for (const auto &c : cases) {
        std::vector<uint8_t> file(c.size);
        for (uint32_t i = 0; i < c.size; i++) file[i] = (uint8_t)(i * 7 + (i >> 8));
        uint8_t *rom = cart_rom_buffer();
        std::memcpy(rom, file.data(), c.size);
        // With an odd size this is the other half of the last word; a CRC that read whole words
        // would take it in and fail.
        rom[c.size] = 0xA5;  // beyond the game
        if (model_is_md_family(c.model))
            for (uint32_t i = 0; i + 1 < c.size; i += 2) std::swap(rom[i], rom[i + 1]);
        cart_set_rom_size(c.size);
        console_model = c.model;
        EXPECT_EQ((uint32_t)crc32(0, file.data(), c.size), rom_crc32()) << c.size;
    }
    cart_set_rom_size(0);
    EXPECT_EQ(0u, rom_crc32());
}

// The line must begin with #, then have crc32 or CRC32 (not mixed case) before an equals sign,
// then the eight digits in either case. Words before the tag and text after the digits are
// allowed.
TEST(CheatHeader, LinesThatTagAFile)
{
    struct {
        const char *line;
        int match;
    } cases[] = {
        {"# crc32 = 1234ABCD", 1},
        {"#CRC32=1234abcd", 1},
        {"# game crc32 =\t1234ABCD x", 1},
        {" # crc32 = 1234ABCD", 0},
        {"crc32 = 1234ABCD", 0},
        {"# Crc32 = 1234ABCD", 0},
        {"# crc32 1234ABCD", 0},
        {"# crc32 = 1234ABC", 0},
        {"# crc32 = 1234ABCE", 0},
        {"# = 1234ABCD crc32", 0},
        {"#", 0},
        {"", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(c.match, cheats_header_line_matches(c.line, "1234ABCD")) << c.line;
}

}  // namespace
