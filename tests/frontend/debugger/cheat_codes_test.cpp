// Cheat code texts decoded on each console family, the hint texts and the Code
// Converter's rows, which decode again to the code they came from.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "debugger/cheat_codes.h"
#include "machine.h"
#include "test_cases.h"

namespace {

// Runs the normaliser on a typed text and hands the result back as a std::string, so the caller
// never holds the buffer. A null pointer may be passed: it gives the empty string, as the
// CheatNormalize cases check.
std::string normal(const char *text)
{
    char out[CHEAT_CODE_SIZE];
    cheat_normalize_code(text, out);
    return out;
}

// One typed code, the console it is decoded for and the triple it must give. The last three fields
// are compared only when valid is 1, so the zeros in refused rows are fillers. In an accepted row
// a compare of 0 is a real expectation: the code carries no compare byte.
struct DecodeCase {
    const char *name;
    const char *code;  // as typed
    uint8_t model;
    int is_32x;
    int valid;
    uint32_t address;
    uint16_t value;
    uint8_t compare;
};
VANTREL_PRINT_CASE_BY_NAME(DecodeCase)

const DecodeCase kDecode[] = {
    {"genie_nop", "REBA-A6TA", MODEL_MEGA_DRIVE, 0, 1, 0x000200, 0x4E71, 0},
    {"genie_lower_and_blanks", "reba - a6ta", MODEL_MEGA_DRIVE, 0, 1, 0x000200, 0x4E71, 0},
    {"genie_every_field", "3Y4B-E1L0", MODEL_MEGA_DRIVE, 0, 1, 0x123456, 0xABCD, 0},
    {"genie_no_bit", "AAAA-AAAA", MODEL_MEGA_DRIVE, 0, 1, 0, 0, 0},
    {"genie_every_bit", "9999-9999", MODEL_MEGA_DRIVE, 0, 1, 0xFFFFFF, 0xFFFF, 0},
    {"genie_on_pico", "REBA-A6TA", MODEL_PICO, 0, 1, 0x000200, 0x4E71, 0},
    {"genie_on_32x", "REBA-A6TA", MODEL_SMS, 1, 1, 0x000200, 0x4E71, 0},
    {"genie_tail_ignored", "REBA-A6TAXYZ", MODEL_MEGA_DRIVE, 0, 1, 0x000200, 0x4E71, 0},
    {"genie_letter_i", "REBA-A6TI", MODEL_MEGA_DRIVE, 0, 0, 0, 0, 0},
    {"genie_letter_o", "OEBA-A6TA", MODEL_MEGA_DRIVE, 0, 0, 0, 0, 0},
    {"genie_letter_q", "REBQ-A6TA", MODEL_MEGA_CD, 0, 0, 0, 0, 0},
    {"genie_letter_u", "REBA-U6TA", MODEL_MEGA_DRIVE, 0, 0, 0, 0, 0},
    {"ram_byte", "FF0102:63", MODEL_MEGA_DRIVE, 0, 1, 0xFF0102, 0x0063, 0},
    {"raw_word_on_ram", "FF0102:0063", MODEL_MEGA_DRIVE, 0, 1, 0xFF0102, 0x0063, 0},
    {"ram_byte_three_digits", "FF0102:063", MODEL_MEGA_DRIVE, 0, 0, 0, 0, 0},
    {"ram_byte_below_ram", "0A0102:63", MODEL_MEGA_DRIVE, 0, 0, 0, 0, 0},
    {"raw_word_rom", "000200:4E71", MODEL_MEGA_DRIVE, 0, 1, 0x000200, 0x4E71, 0},
    {"eight_characters", "FF0102:6", MODEL_MEGA_DRIVE, 0, 0, 0, 0, 0},
    {"sdram_byte", "06001234:12", MODEL_MEGA_DRIVE, 1, 1, 0x06001234, 0x12, 0},
    {"sdram_mirror_word", "26001234:0012", MODEL_MEGA_DRIVE, 1, 1, 0x06001234, 0x12, 0},
    {"sdram_bit29_not_looked_at", "26001234:ABCD", MODEL_MEGA_DRIVE, 1, 1, 0x06001234, 0xABCD, 0},
    {"sdram_without_32x", "06001234:12", MODEL_MEGA_DRIVE, 0, 0, 0, 0, 0},
    {"sdram_mirror_without_32x", "26001234:0012", MODEL_MEGA_DRIVE, 0, 0, 0, 0, 0},
    {"sdram_bit18", "06041234:12", MODEL_MEGA_DRIVE, 1, 0, 0, 0, 0},
    {"sdram_bit23", "06801234:12", MODEL_MEGA_DRIVE, 1, 0, 0, 0, 0},
    {"sdram_three_digits", "06001234:123", MODEL_MEGA_DRIVE, 1, 0, 0, 0, 0},
    {"sdram_other_top_byte", "07001234:12", MODEL_MEGA_DRIVE, 1, 0, 0, 0, 0},
    {"md_8bit_genie", "3C1-23B", MODEL_MEGA_DRIVE, 0, 0, 0, 0, 0},
    {"md_8bit_genie_compare", "3C1-23B-803", MODEL_MEGA_DRIVE, 0, 0, 0, 0, 0},
    {"sms_genie_compare", "3C1-23B-803", MODEL_SMS, 0, 1, 0x4123, 0x3C, 0x5A},
    {"sms_genie", "3C1-23B", MODEL_SMS, 0, 1, 0x4123, 0x3C, 0},
    {"sms_genie_tail_ignored", "3C1-23BXYZ", MODEL_SMS, 0, 1, 0x4123, 0x3C, 0},
    {"gg_genie_into_ram", "3C1-230", MODEL_GAME_GEAR, 0, 1, 0xFF1123, 0x3C, 0},
    {"sms_genie_compare_short", "3C1-23B-8", MODEL_SMS, 0, 0, 0, 0, 0},
    {"sms_raw_ram", "C012:07", MODEL_SMS, 0, 1, 0xFF0012, 0x07, 0},
    {"sms_raw_mirror", "E012:07", MODEL_SG1000, 0, 1, 0xFF0012, 0x07, 0},
    {"sms_raw_rom", "4123:3C", MODEL_MARK3, 0, 1, 0x4123, 0x3C, 0},
    {"sms_action_replay", "00C0-1203", MODEL_SMS, 0, 1, 0xFF0012, 0x03, 0},
    {"sms_action_replay_any_head", "ZZC0-1203", MODEL_SMS, 0, 1, 0xFF0012, 0x03, 0},
    {"sms_action_replay_letters", "ABCD-EFGH", MODEL_SMS, 0, 0, 0, 0, 0},
    {"sms_action_replay_hex_tail", "ABCD-EF12", MODEL_SMS, 0, 1, 0xFF0DEF, 0x12, 0},
    {"sms_raw_compare", "5A4123:3C", MODEL_SMS, 0, 1, 0x4123, 0x3C, 0x5A},
    {"pbc_is_8bit", "C012:07", MODEL_PBC, 0, 1, 0xFF0012, 0x07, 0},
    {"sms_six_characters", "C012:0", MODEL_SMS, 0, 0, 0, 0, 0},
    {"sms_eight_no_colon", "C0120777", MODEL_SMS, 0, 0, 0, 0, 0},
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

// Each row is normalised first, because the decoder is given the stored form and not the typed
// one. In 3C1-23B-803 the value is 3C, and the last address digit is inverted and moved to the
// front: B xor F is 4, giving 4123. The compare comes from the digits 8 and 3: 83 rotated right by
// two bits is E0, and E0 xor BA is 5A.
TEST_P(Decode, GivesTheFormsTriple)
{
    const DecodeCase &c = GetParam();
    std::string code = normal(c.code);
    uint32_t a = 0;
    uint16_t v = 0;
    // Starts at a value that no row expects, so a decoder that accepts a code without a compare
    // byte but forgets to store 0 fails here.
    uint8_t k = 0xEE;
    int r = cheat_decode_for(code.c_str(), c.model, c.is_32x, &a, &v, &k);
    // valid is compared with a bool, so the table must hold exactly 0 or 1 there. After a refusal
    // the outputs are not looked at.
    ASSERT_EQ(c.valid, r != 0) << code;
    if (!c.valid) return;
    EXPECT_EQ(c.address, a);
    EXPECT_EQ(c.value, v);
    EXPECT_EQ(c.compare, k);
}
INSTANTIATE_TEST_SUITE_P(Cheats, Decode, ::testing::ValuesIn(kDecode), case_name<DecodeCase>);

TEST(CheatNormalize, DropsBlanksRaisesCaseAndKeeps23)
{
    EXPECT_EQ("REBA-A6TA", normal("reba-a6ta"));
    EXPECT_EQ("REBA-A6TA", normal(" RE\tBA - A6TA "));
    EXPECT_EQ("REBAA6TA", normal("REBA A6TA"));  // a blank is dropped, not read as the dash
    EXPECT_EQ("", normal("  \t "));
    EXPECT_EQ("", normal(nullptr));
    // 26 letters go in and 23 come out: x, y and z are cut off without an error.
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRSTUVW", normal("abcdefghijklmnopqrstuvwxyz"));
}

// The first row shows that with no game loaded the console is not considered: a Mega Drive is
// passed and the text still asks for a game. The second shows that the 32X flag adds the SH-2 form
// to the Mega Drive's list.
TEST(CheatHint, NamesWhatTheConsoleAccepts)
{
    struct {
        int loaded;
        uint8_t model;
        int is_32x;
        const char *text;
    } cases[] = {
        {0, MODEL_MEGA_DRIVE, 0, "Open a game first: how a code is read depends on the console."},
        {1, MODEL_MEGA_DRIVE, 1,
         "Accepted: Game Genie ABCD-EFGH, Action Replay aaaaaa:dddd, RAM byte aaaaaa:dd, or SH-2 06aaaaaa:dd"},
        {1, MODEL_MEGA_CD, 0, "Accepted: Game Genie ABCD-EFGH, Action Replay aaaaaa:dddd, or RAM byte aaaaaa:dd"},
        {1, MODEL_GAME_GEAR, 0, "Accepted: Game Genie ABC-DEF(-GHI), Action Replay 00XX-YYYY, or aaaa:dd"},
    };
    for (const auto &c : cases) {
        // The longest expected text has just under 100 characters, so it fits whole. A longer hint
        // needs a larger buffer here, or the comparison may see a shortened text.
        char out[128];
        cheat_accepted_forms_text_for(c.loaded, c.model, c.is_32x, out, sizeof out);
        EXPECT_STREQ(c.text, out);
    }
}

// Every row printed for a code decodes to the code's address and value, and an 8-bit row
// that carries a compare byte to its compare.
void expect_rows_round_trip(const char *code, uint8_t model, int is_32x)
{
    uint32_t a;
    uint16_t v;
    uint8_t k;
    // A failed ASSERT leaves only this helper, not the test that called it, so the callers' loops
    // go on with their next code. That is why each message carries the code.
    ASSERT_TRUE(cheat_decode_for(code, model, is_32x, &a, &v, &k)) << code;
    CheatConverterRow rows[CHEAT_CONVERTER_ROWS];
    int n = cheat_converter_rows(code, model, is_32x, rows);
    ASSERT_GT(n, 0) << code;
    for (int i = 0; i < n; i++) {
        uint32_t a2;
        uint16_t v2;
        uint8_t k2;
        ASSERT_TRUE(cheat_decode_for(rows[i].text, model, is_32x, &a2, &v2, &k2)) << code << " " << rows[i].text;
        EXPECT_EQ(a, a2) << code << " " << rows[i].label << " " << rows[i].text;
        EXPECT_EQ(v, v2) << code << " " << rows[i].label << " " << rows[i].text;
        // The 8-bit Action Replay form has no room for a compare byte: 450FFF:FF becomes 000F-FFFF
        // and the 45 is lost. The match is on the whole label, so the Mega Drive's "Raw / Action
        // Replay" row is still checked, with a compare of 0.
        bool carries = std::string(rows[i].label) != "Action Replay";
        if (carries) {
            EXPECT_EQ(k, k2) << code << " " << rows[i].label << " " << rows[i].text;
        }
    }
}

TEST(CheatConverter, EveryRowOfTheTableDecodesBack)
{
    for (const DecodeCase &c : kDecode) {
        if (!c.valid) continue;
        expect_rows_round_trip(normal(c.code).c_str(), c.model, c.is_32x);
    }
}

// The seed is fixed, so every run tries the same 8000 codes, four per pass, and a failure can be
// repeated.
TEST(CheatConverter, RandomTriplesDecodeBack)
{
    std::mt19937 rng(45);
    char code[32];
    for (int i = 0; i < 2000; i++) {
        uint32_t r = rng();
        std::snprintf(code, sizeof code, "%06X:%04X", r & 0xFFFFFF, (unsigned)(rng() & 0xFFFF));
        expect_rows_round_trip(code, MODEL_MEGA_DRIVE, 0);
        // Stops at DFFF, so the addresses cover ROM and the console RAM from C000 but not the
        // mirror from E000. A mirror address decodes to the same place, as E012 and C012 do in the
        // table above.
        uint32_t a8 = rng() % 0xE000;
        unsigned v8 = rng() & 0xFF, k8 = rng() & 0xFF;
        std::snprintf(code, sizeof code, "%02X%04X:%02X", k8, a8, v8);
        expect_rows_round_trip(code, MODEL_SMS, 0);
        std::snprintf(code, sizeof code, "%04X:%02X", a8, v8);
        expect_rows_round_trip(code, MODEL_GAME_GEAR, 0);
        // The mask keeps 18 bits, the 256 KB of SDRAM. Bit 18 or any higher one would make the
        // code invalid, as the sdram_bit18 and sdram_bit23 rows show, and the helper would then
        // fail on its first decode.
        std::snprintf(code, sizeof code, "06%06X:%02X", (unsigned)(rng() & 0x3FFFF), v8);
        expect_rows_round_trip(code, MODEL_MEGA_DRIVE, 1);
    }
}

// The exact texts matter here, not just that they decode. FFF-FFF-FFF comes back as FFF-FFF-F0F
// because the middle digit of the last group carries nothing and is printed as 0. C012:07 becomes
// 070-123: the leading C is inverted to 3 and goes last.
TEST(CheatConverter, PrintsTheRowsOfEachFamily)
{
    struct {
        const char *code;
        uint8_t model;
        int is_32x;
        std::vector<std::string> rows;  // label, text, label, text ...
    } cases[] = {
        {"FFF-FFF-FFF",
         MODEL_SMS,
         0,
         {"Raw (ROM)", "450FFF:FF", "Action Replay", "000F-FFFF", "Game Genie", "FFF-FFF-F0F"}},
        {"C012:07", MODEL_SMS, 0, {"Raw (RAM)", "C012:07", "Action Replay", "00C0-1207", "Game Genie", "070-123"}},
        {"REBA-A6TA", MODEL_MEGA_DRIVE, 0, {"Raw / Action Replay", "000200:4E71", "Game Genie", "REBA-A6TA"}},
        // Ten characters without ':' at the 7th are read as aaaaaa:dddd.
        {"FF01020063", MODEL_MEGA_DRIVE, 0, {"Raw / Action Replay", "FF0102:0063", "Game Genie", "NNA9-8AAC"}},
        {"06001234:12", MODEL_MEGA_DRIVE, 1, {"Raw (32X SDRAM)", "06001234:12"}},
    };
    for (const auto &c : cases) {
        CheatConverterRow rows[CHEAT_CONVERTER_ROWS];
        int n = cheat_converter_rows(c.code, c.model, c.is_32x, rows);
        std::vector<std::string> got;
        // Labels and texts go into one flat list, so a single comparison covers the number of
        // rows, their order and their contents.
        for (int i = 0; i < n; i++) {
            got.push_back(rows[i].label);
            got.push_back(rows[i].text);
        }
        EXPECT_EQ(c.rows, got) << c.code;
    }
    CheatConverterRow rows[CHEAT_CONVERTER_ROWS];
    EXPECT_EQ(0, cheat_converter_rows("FF01020063", MODEL_SMS, 0, rows));  // no repair on 8-bit consoles
    // A three-digit value could mean a byte or a word. The decoder refuses it, and the converter
    // likewise prints no row.
    EXPECT_EQ(0, cheat_converter_rows("FF0102:063", MODEL_MEGA_DRIVE, 0, rows));
}

}  // namespace
