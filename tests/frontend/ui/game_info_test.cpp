// Game Information: the header's ROM range and checksum, the table and its row store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/ui/game_info.h"
#include "tests/support/test_cases.h"

namespace game_info_test {

// A file of size bytes whose big-endian words count up from 0x0101 (a last odd byte
// 0x77), held as the slot holds it: pairs swapped, an odd last byte in place.
std::vector<uint8_t> slot_image(uint32_t size)
{
    std::vector<uint8_t> file(size);
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        uint16_t w = (uint16_t)(0x0101 + i / 2);
        file[i] = (uint8_t)(w >> 8);
        file[i + 1] = (uint8_t)w;
    }
    if (size & 1) file[size - 1] = 0x77;
    // With size 7 the file bytes 01 01 01 02 01 03 77 become 01 01 02 01 03 01 77. The loop stops
    // before an unpaired last byte, so 77 stays where it is.
    for (uint32_t i = 0; i + 1 < size; i += 2) std::swap(file[i], file[i + 1]);
    return file;
}

// Gives the expected sum from the word formula alone, without touching the image, so that it
// checks the byte order of the real checksum independently. A range of fewer than two bytes sums
// to 0, and an odd last byte of the file counts as the high half of a word, 0x7700. The carry
// beyond 16 bits is dropped.
uint16_t file_sum(uint32_t size, uint32_t from, uint32_t to)
{
    if (from + 1 >= to) return 0;
    uint32_t sum = 0;
    for (uint32_t i = from; i < to && i < size; i += 2) sum += i + 1 < size ? 0x0101 + i / 2 : 0x7700;
    return (uint16_t)sum;
}

struct RangeCase {
    const char *name;
    uint32_t size, rom_start, rom_end;
    // The end of the checksum range, exclusive and counted from the start of the file: the
    // header's end plus one when that end is usable, otherwise the file size.
    uint32_t length;
    int unusable;
    const char *range;  // the Header Range row
};
VANTREL_PRINT_CASE_BY_NAME(RangeCase)

const char *const note = " (the ROM End of the header is not in the file: the end of the file)";

// An end is usable when it is at least 0x1FF, lies inside the file and is not below the start. So
// 0x7FF gives length 0x800, while 0x1FE falls back to the whole 0x1000 bytes. 0xFFFFFFFF plus one
// would wrap to 0 and has to fall back too. The row shows length minus one as its last address.
const RangeCase range_cases[] = {
    {"end inside the file", 0x1000, 0, 0x7FF, 0x800, 0, "$200 - $7FF"},
    {"end at the last byte", 0x1000, 0, 0xFFF, 0x1000, 0, "$200 - $FFF"},
    {"end beyond the file", 0x1000, 0, 0xFFFFF, 0x1000, 1, "$200 - $FFF"},
    {"end at 511", 0x1000, 0, 0x1FF, 0x200, 0, "$200 - $1FF"},  // an empty range, sum 0
    {"end at 510", 0x1000, 0, 0x1FE, 0x1000, 1, "$200 - $FFF"},
    {"end below 511", 0x1000, 0, 0x10, 0x1000, 1, "$200 - $FFF"},
    {"end at 512", 0x1000, 0, 0x200, 0x201, 0, "$200 - $200"},
    {"end wraps", 0x1000, 0, 0xFFFFFFFF, 0x1000, 1, "$200 - $FFF"},
    {"start above end", 0x1000, 0x900, 0x7FF, 0x1000, 1, "$200 - $FFF"},
    {"odd size", 0x803, 0, 0xFFFFF, 0x803, 1, "$200 - $802"},
    {"odd size, end at the last byte", 0x803, 0, 0x802, 0x803, 0, "$200 - $802"},
};

class GameInfoRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(GameInfoRange, LengthChecksumAndRow)
{
    const RangeCase &c = GetParam();
    RomHeaderInfo h = {};
    h.rom_start = c.rom_start;
    h.rom_end = c.rom_end;
    // Neither 0 nor 1, so a call that leaves the flag unwritten fails the comparison below.
    int unusable = -1;
    EXPECT_EQ(rom_checksum_length(&h, c.size, &unusable), c.length);
    EXPECT_EQ(unusable, c.unusable);

    // Exactly the file's bytes on the heap, so that a read past them is caught.
    std::vector<uint8_t> image = slot_image(c.size);
    uint16_t expected = file_sum(c.size, 0x200, c.length);
    EXPECT_EQ(rom_compute_checksum({image.data(), c.size}, 0x200, c.length), expected);

    // The header is given the very sum expected of the image, so the table has to report a match.
    h.header_checksum = expected;
    GameInfoSource s = {};
    s.header = &h;
    s.console_model = MODEL_MEGA_DRIVE;
    s.rom = {image.data(), c.size};
    char table[GAME_INFO_TABLE_MAX];
    game_info_format_table(&s, table, sizeof table);
    std::string range = std::string("Header Range:\t") + c.range + (c.unusable ? note : "") + "\r\n";
    EXPECT_NE(std::strstr(table, range.c_str()), nullptr) << table;
    char sum_row[64];
    std::snprintf(sum_row, sizeof sum_row, "Checksum of Header Range:\t%04X (match)\r\n", expected);
    // Below 514 the range from 0x200 holds no whole word and its sum is 0. The cases with lengths
    // 0x200 and 0x201 therefore leave this row unchecked.
    if (c.length >= 514) {
        EXPECT_NE(std::strstr(table, sum_row), nullptr) << table;
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, GameInfoRange, ::testing::ValuesIn(range_cases), case_name<RangeCase>);

TEST(GameInfo, ChecksumOfSmallRanges)
{
    std::vector<uint8_t> image = slot_image(7);  // words 0101 0102 0103, then 77
    RomImage rom = {image.data(), 7};
    // The two-byte minimum applies to the range as asked for, before it is cut to the file: 0 to 1
    // gives 0, but 6 to 100 gives 0x7700 from the single byte left. The end is exclusive, and a
    // start above the end or beyond the file gives 0.
    struct {
        uint32_t start, end;
        uint16_t sum;
    } cases[] = {
        {0, 0, 0},
        {0, 1, 0},
        {4, 4, 0},
        {5, 2, 0},
        {0, 2, 0x0101},
        {0, 6, 0x0306},
        {0, 7, 0x7A06},
        {0, 0xFFFFFFFF, 0x7A06},
        {6, 100, 0x7700},
        {0xFFFFFFFF, 0xFFFFFFFF, 0},
        {1, 5, 0x0101 + 0x0201},  // an odd start pairs the file's bytes as they lie
    };
    for (const auto &c : cases) EXPECT_EQ(rom_compute_checksum(rom, c.start, c.end), c.sum) << c.start << ".." << c.end;
    EXPECT_EQ(rom_compute_checksum({nullptr, 0}, 0, 10), 0);
    RomHeaderInfo h = {};
    h.rom_start = 0x10;
    h.rom_end = 0x0F;
    // The end address is inclusive: 0 to 0x3FFFFF is 0x400000 bytes, and an end one below the
    // start is a size of 0.
    EXPECT_EQ(rom_header_rom_size(&h), 0u);
    h.rom_end = 0x3FFFFF;
    h.rom_start = 0;
    EXPECT_EQ(rom_header_rom_size(&h), 0x400000u);
    EXPECT_EQ(rom_header_end_address(&h), 0x3FFFFFu);
}

TEST(GameInfo, ConsoleNames)
{
    struct {
        uint8_t model;
        int lib32x;
        const char *name;
    } cases[] = {
        {0x80, 0, "Genesis / Mega Drive"},
        {0x80, 1, "32X"},
        {0x84, 0, "Sega CD / Mega CD"},
        {0x82, 0, "Sega Pico"},
        {0x81, 0, "Unknown"},
        {0x10, 0, "Unknown"},
        {0x20, 0, "Master System"},
        {0x21, 0, "Master System"},
        {0x40, 0, "Game Gear"},
        {0x41, 0, "Game Gear"},
        {0x01, 0, "SG-1000"},
        {0x03, 0, "SG-1000"},
        {0x00, 0, "Unknown"},
    };
    // The cast makes a failure print the model as a number; a uint8_t would be streamed as a
    // character.
    for (const auto &c : cases) EXPECT_STREQ(game_info_console_name(c.model, c.lib32x), c.name) << (int)c.model;
}

TEST(GameInfo, ControllersAndSectionTitles)
{
    char out[200];
    // Bits 0, 1 and 12 are set, and the names come out in rising bit order. Bit 15, tested next,
    // has no name and yields an empty string.
    game_info_controllers(0x1003, out, sizeof out);
    EXPECT_STREQ(out, "3-Button Pad, 6-Button Pad, CD-ROM");
    game_info_controllers(0x8000, out, sizeof out);
    EXPECT_STREQ(out, "");
    game_info_controllers(0x7FFF, out, 20);  // cut short, still terminated
    EXPECT_LT(std::strlen(out), 20u);
    game_info_controllers(0x4000, out, sizeof out);
    EXPECT_STREQ(out, "Menacer");

    // The first letter of a word stays and the rest becomes lower case. Only a space starts a new
    // word here, so the D after the hyphen is lowered; ROM is kept whole as an exception.
    struct {
        const char *line, *title;
    } titles[] = {{"GAME", "Game"},
                  {"CARTRIDGE HEADER", "Cartridge Header"},
                  {"ROM", "ROM"},
                  {"A B", "A B"},
                  {"ABC-DEF", "Abc-def"}};
    for (const auto &t : titles) {
        game_info_section_title(t.line, out, sizeof out);
        EXPECT_STREQ(out, t.title);
    }
    std::string longer(100, 'X');
    game_info_section_title(longer.c_str(), out, sizeof out);
    // The title has a limit of its own, 63 characters and the terminator, even though out has room
    // for 200 bytes.
    EXPECT_EQ(std::strlen(out), 63u);
}

// Shift-JIS as the fake converts it: the katakana "ソニック" (83 5C 83 6A 83 62 83 4E).
int game_info_fake_932(const char *text, char *out, size_t size)
{
    if (std::strcmp(text, "\x83\x5C\x83\x6A\x83\x62\x83\x4E") != 0) return 0;
    std::snprintf(out, size, "%s", "\xE3\x82\xBD\xE3\x83\x8B\xE3\x83\x83\xE3\x82\xAF");
    return 1;
}

// The context must be the address of a vector of string pairs, as fill() passes it. Both texts are
// copied into the pair, so the collected rows do not depend on the table buffer after fill()
// returns.
void game_info_collect(void *context, const char *field, const char *value)
{
    static_cast<std::vector<std::pair<std::string, std::string>> *>(context)->push_back({field, value});
}

// The source s points into h and image, which live as long as the fixture. Resizing image in a
// test would leave s.rom pointing at freed memory.
struct GameInfoFixture : ::testing::Test {
    RomHeaderInfo h = {};
    std::vector<uint8_t> image = slot_image(0x400);
    GameInfoSource s = {};
    std::vector<std::pair<std::string, std::string>> rows;
    void SetUp() override
    {
        std::strcpy(h.console, "SEGA MEGA DRIVE ");
        std::strcpy(h.maker_date, "(C)SEGA 1991.APR");
        std::strcpy(h.domestic_name, "\x83\x5C\x83\x6A\x83\x62\x83\x4E");
        std::strcpy(h.overseas_name, "SONIC THE HEDGEHOG ");
        std::strcpy(h.type, "GM");
        std::strcpy(h.product_code, "00001009-00");
        std::strcpy(h.region, "JUE");
        h.peripherals = 0x0001;
        h.header_checksum = 0x264A;
        // The Calculated Checksum row takes this field and does not sum the image, whose words
        // from 0x200 on add up to 0x8080.
        h.computed_checksum = 0x264A;
        h.rom_start = 0;
        // Far beyond the 0x400 bytes of the image, so the ROM Size row says 512 KB while the
        // Header Range row stops at $3FF and carries the note.
        h.rom_end = 0x7FFFF;
        s.header = &h;
        s.console_model = MODEL_MEGA_DRIVE;
        s.rom = {image.data(), (uint32_t)image.size()};
        s.backup_present = 1;
        s.backup_start = 0x200001;
        // From 0x200001 to 0x203FFF inclusive is 16383 bytes, which the row rounds up to 16 KB.
        s.backup_end = 0x203FFF;
        s.name = "Sonic";
        s.genre = "";
        s.location = "C:\\Games\\Sonic.md";
        s.favorite = 1;
        s.file_size_known = 1;
        // One byte over 512 KB, to show that the size is rounded up to 513 KB.
        s.file_size = 512 * 1024 + 1;
        s.crc32 = 0xF9394E97;
        s.from_shift_jis = game_info_fake_932;
    }
    // The row store is global, so it is emptied here to keep one test's rows out of the next.
    void TearDown() override { game_info_free_rows(); }
    // Returns the first row with this exact field, colon included. The text for an absent row
    // differs from "(none)", "(unknown)" and an empty value, so a lost row is not taken for an
    // empty one.
    std::string value_of(const char *field)
    {
        for (const auto &r : rows)
            if (r.first == field) return r.second;
        return "<missing>";
    }
    // Runs the whole path from source to table text to stored and collected rows. Both stores are
    // emptied first, so a test may change s or h and call this again.
    void fill()
    {
        char table[GAME_INFO_TABLE_MAX];
        game_info_format_table(&s, table, sizeof table);
        game_info_free_rows();
        rows.clear();
        game_info_fill_rows(table, game_info_collect, &rows);
    }
};

TEST_F(GameInfoFixture, RowsOfEachSection)
{
    fill();
    // Three titles and 7, 9 and 5 fields make 24 rows, which puts the titles at 0, 8 and 18. It is
    // an assertion because the indexing below needs those rows to exist.
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>("Game", "")));
    EXPECT_EQ(rows[8].first, "Cartridge Header");
    EXPECT_EQ(rows[18].first, "ROM");
    EXPECT_EQ(value_of("Name:"), "Sonic");
    EXPECT_EQ(value_of("Console:"), "Genesis / Mega Drive");
    EXPECT_EQ(value_of("Genre:"), "(unknown)");
    EXPECT_EQ(value_of("Favorite:"), "Yes");
    EXPECT_EQ(value_of("File Size:"), "513 KB");
    EXPECT_EQ(value_of("CRC32:"), "F9394E97");
    // The trailing space of the header field is gone here, while International Title below keeps
    // its own.
    EXPECT_EQ(value_of("Console Name:"), "SEGA MEGA DRIVE");
    EXPECT_EQ(value_of("Type:"), "Game");
    EXPECT_EQ(value_of("Domestic Title:"), "\xE3\x82\xBD\xE3\x83\x8B\xE3\x83\x83\xE3\x82\xAF");
    EXPECT_EQ(value_of("International Title:"), "SONIC THE HEDGEHOG ");  // no conversion: unchanged
    EXPECT_EQ(value_of("Copyright:"), "(C)SEGA 1991.APR");
    EXPECT_EQ(value_of("Controllers:"), "3-Button Pad");
    EXPECT_EQ(value_of("Save RAM:"), "Yes (16 KB)");
    EXPECT_EQ(value_of("ROM Size:"), "512 KB");
    EXPECT_EQ(value_of("Header Checksum:"), "264A");
    EXPECT_EQ(value_of("Calculated Checksum:"), "264A (match)");
    EXPECT_EQ(value_of("Header Range:"), std::string("$200 - $3FF") + note);
    ASSERT_EQ(game_info_rows.count, 24);
    EXPECT_STREQ(game_info_row_copy_text(1), "Sonic");
    EXPECT_STREQ(game_info_row_copy_text(0), "Game");  // a title copies its field
    // Index 24 is one past the last row and gives an empty string.
    EXPECT_STREQ(game_info_row_copy_text(24), "");
}

TEST_F(GameInfoFixture, EmptyValuesAndEightBitGames)
{
    RomHeaderInfo empty = {};
    s.header = &empty;
    s.name = nullptr;
    s.location = "";
    s.favorite = 0;
    s.file_size_known = 0;
    s.backup_present = 0;
    // The image still has 0x400 bytes, enough for a range on a Mega Drive, so it is the model that
    // turns both range rows into "(none)".
    s.console_model = MODEL_MARK3;
    fill();
    for (const char *field : {"Name:", "Genre:", "File Size:", "Location:"}) EXPECT_EQ(value_of(field), "(unknown)");
    for (const char *field : {"Console Name:", "Type:", "Domestic Title:", "International Title:", "Product Code:",
                              "Region:", "Copyright:", "Controllers:", "Header Range:", "Checksum of Header Range:"})
        EXPECT_EQ(value_of(field), "(none)") << field;
    EXPECT_EQ(value_of("Console:"), "Unknown");
    EXPECT_EQ(value_of("Favorite:"), "No");
    EXPECT_EQ(value_of("Save RAM:"), "No");

    struct {
        // Both letters have to match: GX begins like GM, yet it is not shown as a game, and
        // neither is a lone G.
        const char *type, *shown;
    } types[] = {{"AL", "Educational Program"}, {"BR", "Boot ROM"}, {"GX", "(none)"}, {"G", "(none)"}};
    s.header = &h;
    for (const auto &t : types) {
        std::strcpy(h.type, t.type);
        fill();
        EXPECT_EQ(value_of("Type:"), t.shown) << t.type;
    }
    // A Mega Drive ROM of 512 bytes or less has no range; backup RAM ending before it starts.
    s.console_model = MODEL_MEGA_DRIVE;
    // The range starts at offset 512, so a ROM of exactly 512 bytes has no byte in it.
    s.rom.size = 512;
    s.backup_present = 1;
    s.backup_end = s.backup_start - 1;
    fill();
    EXPECT_EQ(value_of("Header Range:"), "(none)");
    EXPECT_EQ(value_of("Save RAM:"), "No");
}

TEST_F(GameInfoFixture, HeaderFieldsAreReadByTheirLengths)
{
    RomHeaderInfo full;
    // Without a terminator, a read that looked for one would run on into the next field; each
    // value has to stop at the size of its array.
    std::memset(&full, 'A', sizeof full);  // no terminator anywhere
    std::memset(full.type, 0, sizeof full.type);
    full.domestic_name[3] = '\t';  // a tab or line break would split the line
    full.overseas_name[3] = '\n';
    s.header = &full;
    fill();
    EXPECT_EQ(value_of("Console Name:"), std::string(sizeof full.console, 'A'));
    // Three letters, the replaced character and 45 more letters fill the 49 bytes of the field.
    EXPECT_EQ(value_of("Domestic Title:"), "AAA " + std::string(45, 'A'));
    EXPECT_EQ(value_of("International Title:"), "AAA " + std::string(45, 'A'));
    EXPECT_EQ(value_of("Product Code:"), std::string(13, 'A'));
    EXPECT_EQ(value_of("Region:"), std::string(17, 'A'));
    EXPECT_EQ(value_of("Copyright:"), std::string(17, 'A'));
    // An unreplaced line break in a title would have added a row.
    EXPECT_EQ(rows.size(), 24u);
}

TEST_F(GameInfoFixture, CopyTextAndBoundedTable)
{
    fill();
    // The text is built from the stored rows, so fill() has to come first. The caller owns the
    // buffer and releases it with free.
    char *text = game_info_copy_text();
    ASSERT_NE(text, nullptr);
    std::string copied = text;
    std::free(text);
    EXPECT_EQ(copied.rfind("Game\r\nName:\tSonic\r\nConsole:\tGenesis / Mega Drive\r\n", 0), 0u) << copied;
    EXPECT_NE(copied.find("\r\nCartridge Header\r\nConsole Name:\tSEGA MEGA DRIVE\r\n"), std::string::npos);
    EXPECT_NE(copied.find("\r\nROM\r\nROM Size:\t512 KB\r\n"), std::string::npos);
    EXPECT_EQ(copied.find("\r\n\r\n"), std::string::npos);

    char small[100];
    size_t n = game_info_format_table(&s, small, sizeof small);
    // The result is the length actually written, 99 characters and a terminator in 100 bytes, not
    // the length the full table would need.
    EXPECT_EQ(n, sizeof small - 1);
    EXPECT_EQ(std::strlen(small), n);
    game_info_free_rows();
    // The callback may be null, and a last line without a line break still counts as a row. Having
    // no tab, it is a title and is stored in title case.
    EXPECT_EQ(game_info_fill_rows("A\tB\r\nLAST LINE", nullptr, nullptr), 2);
    EXPECT_STREQ(game_info_row_copy_text(1), "Last Line");
}

}  // namespace game_info_test
