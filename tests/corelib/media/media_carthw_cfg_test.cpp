// The cartridge database: its checks and commands on an image, the messages of bad lines,
// the file fallbacks and the built-in copy.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "cart.h"
#include "carthw.h"
#include "carthw_cfg.h"
#include "lumo.h"
#include "media_cart_fixture.h"
#include "media_fixture.h"
#include "test_cases.h"

namespace {

// Runs parse_carthw on an image placed straight into Lumo.rom. A test calls use() first, then
// parse_text(), and reads the outcome from fill, hw_set, Lumo.sram, LumoIn and the captured log.
class CartDatabase : public MediaLoadTest {
protected:
    std::vector<uint8_t> data;
    int fill = 0, hw_set = 0;

    // The image made the running cartridge's bytes (no insertion), with the header defaults.
    void use(const std::vector<uint8_t> &bytes)
    {
        data = bytes;
        uint8_t *image = nullptr;
        uint32_t size = 0;
        // A failed ASSERT leaves only this helper, not the test that called it, so Lumo.rom would
        // keep its earlier value.
        ASSERT_EQ(LumoCartLoad(nullptr, data.data(), (int)data.size(), &image, &size, 0), 0);
        Lumo.rom = (uint16_t *)image;
        Lumo.rom_size = size;
        Lumo.sram = LumoSram{};
        Lumo.sram.start = 0x200000;
        Lumo.sram.end = 0x203FFF;
        // SRAM starts enabled so that prop=no_sram has something to clear; many tests below use
        // that flag to tell whether an entry was applied.
        Lumo.sram.flags = SRAM_ENABLED;
    }
    void TearDown() override
    {
        carthw_clear_hooks();
        // The cartridge goes before the base TearDown, which shuts the machine down with LumoExit.
        LumoCartUnload();
        MediaLoadTest::TearDown();
    }
    void parse_text(const std::string &text)
    {
        std::string path = write_text("carthw.cfg", text);
        // Only these two results start afresh. Lumo.sram and LumoIn carry over from one
        // parse_text() to the next within a test.
        fill = hw_set = 0;
        parse_carthw(path.c_str(), &fill, &hw_set);
    }
    static std::vector<uint8_t> named(uint32_t size, const char *name, uint32_t at = 0x150)
    {
        std::vector<uint8_t> image = md_image(size);
        put_text(image, at, name);
        return image;
    }
};

TEST_F(CartDatabase, BuiltInCopyGivesMicroMachinesItsCartAndEeprom)
{
    // use() leaves SRAM at 0x200000-0x203FFF with no EEPROM flag, so the range, flags and line
    // numbers expected below can only come from the matching entry.
    use(named(0x100000, "MICRO MACHINES II"));
    // The path names a file that was never written. The parser logs that once and goes on with the
    // built-in text.
    parse_carthw(media_path("missing_carthw.cfg").c_str(), &fill, &hw_set);
    EXPECT_EQ(logged("couldn't open carthw.cfg!\n"), 1);
    EXPECT_EQ(hw_set, 1);
    EXPECT_NE(LumoCartMemSetup, nullptr);  // the J-Cart's
    EXPECT_EQ(fill, 1);
    EXPECT_EQ(Lumo.sram.start, 0x300000u);
    EXPECT_EQ(Lumo.sram.end, 0x37FFFFu);
    EXPECT_EQ(Lumo.sram.flags, SRAM_ENABLED | SRAM_EEPROM);
    EXPECT_EQ(Lumo.sram.eeprom_type, 2);
    EXPECT_EQ(Lumo.sram.eeprom_lines[0], 9);
    EXPECT_EQ(Lumo.sram.eeprom_lines[1], 8);
    EXPECT_EQ(Lumo.sram.eeprom_lines[2], 7);
    EXPECT_EQ(logged("game prop: filled_sram\n"), 1);
}

// Every line of the built-in copy, each after a check that passes: all are understood.
TEST_F(CartDatabase, BuiltInCopyHasNoUnrecognisedLine)
{
    use(named(0x100000, "NOTHING"));
    std::string text, line;
    for (const char *p = builtin_carthw_cfg; *p; p++) {
        if (*p != '\n') {
            line += *p;
            continue;
        }
        // Each line becomes an entry of its own, for example "[]", "check_size_gt=0", "hw=j_cart".
        // The size check passes for any image that is not empty, so a command is reached even if
        // its own entry would not match this image. A line is added only when its newline is met.
        if (!line.empty() && line != "[]") text += "[]\ncheck_size_gt=0\n" + line + "\n";
        line.clear();
    }
    parse_text(text);
    EXPECT_EQ(logged("unrecognized expression"), 0);
    EXPECT_EQ(logged("command without any checks"), 0);
    EXPECT_EQ(logged("unsupported prop"), 0);
    EXPECT_EQ(logged("bad sram_range"), 0);
    // The only hardware without a module yet.
    for (const CapturedLog &l : LogCapture::lines) {
        if (l.text.find("unsupported mapper") != std::string::npos) {
            EXPECT_NE(l.text.find("unsupported mapper: flash"), std::string::npos) << l.text;
        }
    }
    // The commands just run may have set the hardware. The base TearDown zeroes it only after the
    // cartridge is unloaded and LumoExit has run, so it is put back here first.
    LumoIn.hardware = 0;
}

// One configuration text and its outcome. The texts end in prop=no_sram, which acts as a probe: it
// takes effect only if nothing earlier in its entry failed or was refused.
struct LineCase {
    const char *name;
    uint32_t rom_size;
    const char *text;
    bool applies;      // the entry's prop=no_sram took effect
    const char *line;  // a log line expected, or ""
};
VANTREL_PRINT_CASE_BY_NAME(LineCase)

const LineCase line_cases[] = {
    {"command before any check", 0x100000, "[]\nprop=no_sram\n", false,
     "carthw:2: command without any checks before it: prop=no_sram"},
    {"next entry reads again", 0x100000, "[]\nhw=j_cart\nprop=filled_sram\n[]\ncheck_size_gt=1\nprop=no_sram\n", true,
     "carthw:2: command without any checks before it: hw=j_cart"},
    {"size above", 0x100000, "[]\ncheck_size_gt=0x080000\nprop=no_sram\n", true, ""},
    {"size equal", 0x80000, "[]\ncheck_size_gt=0x080000\nprop=no_sram\n", false, ""},
    {"string past the end", 0x100000, "[]\ncheck_str=0x7fffff,\"SEGA\"\nprop=no_sram\n", false, ""},
    {"string found", 0x100000, "[]\ncheck_str = 0x100 , \"SEGA MEGA\"\nprop=no_sram\n", true, ""},
    {"negative offset", 0x100000, "[]\ncheck_str=-1,\"SEGA\"\nprop=no_sram\n", false,
     "carthw:2: check_str offs out of range: -1\n\n"},
    {"string unclosed", 0x100000, "[]\ncheck_str=0x100,\"SEGA\nprop=no_sram\n", false, "unrecognized expression"},
    {"decimal checksum", 0x100000, "[]\ncheck_csum=8224\nprop=no_sram\n", true, ""},
    {"checksum too large", 0x100000, "[]\ncheck_csum=0x10000\nprop=no_sram\n", false, "unrecognized expression"},
    {"range with a space", 0x100000, "[]\ncheck_size_gt=1\nsram_range=0x200000, 0x20ffff\nprop=no_sram\n", false,
     "carthw:3: unrecognized expression: sram_range=0x200000,"},
    {"range reversed", 0x100000, "[]\ncheck_size_gt=1\nsram_range=0x20ffff,0x200000\nprop=no_sram\n", false,
     "carthw:3: bad sram_range: 0020ffff - 00200000\n"},
    {"command comment after a space", 0x100000, "[]\ncheck_size_gt=1\nprop=no_sram # none\n", true, ""},
    {"unknown prop", 0x100000, "[]\ncheck_size_gt=1\nprop=shiny\nprop=no_sram\n", false,
     "carthw:3: unsupported prop: shiny\n"},
    {"unknown key", 0x100000, "[]\ncheck_size_gt=1\ncolour=red\nprop=no_sram\n", false,
     "carthw:3: unrecognized expression: colour=red"},
    {"line above 15", 0x100000, "[]\ncheck_size_gt=1\neeprom_lines=1,16,0\nprop=no_sram\n", false,
     "unrecognized expression"},
    {"check after a command", 0x100000, "[]\ncheck_size_gt=1\nprop=filled_sram\ncheck_size_gt=0x200000\nprop=no_sram\n",
     false, ""},
    {"comments and blank lines", 0x100000, "# a comment\n\n   \n[]\n  # indented\ncheck_size_gt=1\n\nprop=no_sram\n",
     true, ""},
};

class CartDatabaseLines : public CartDatabase, public ::testing::WithParamInterface<LineCase> {};

// A failed check or a bad line drops the rest of its entry. In "check after a command" the
// 0x100000-byte image is not above 0x200000, so the no_sram that follows is skipped although the
// first check passed. In "size equal" 0x80000 is not above 0x080000, as the comparison is strict.
TEST_P(CartDatabaseLines, ApplyOrSkipTheirEntry)
{
    const LineCase &c = GetParam();
    std::vector<uint8_t> image = md_image(c.rom_size);
    // The header checksum becomes 0x2020, which is 8224, the number in the "decimal checksum"
    // case. With both bytes equal the value is the same in either byte order.
    image[0x18E] = image[0x18F] = 0x20;
    use(image);
    parse_text(c.text);
    EXPECT_EQ((Lumo.sram.flags & SRAM_ENABLED) == 0, c.applies);
    // An expected text must occur in exactly one log line. An empty one means that the parser must
    // not complain at all, even when the entry is skipped.
    if (*c.line) {
        EXPECT_EQ(logged(c.line), 1) << c.line;
    } else {
        EXPECT_EQ(logged("carthw:"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, CartDatabaseLines, ::testing::ValuesIn(line_cases), case_name<LineCase>);

TEST_F(CartDatabase, TheCrcIsWorkedOutOncePerCall)
{
    std::vector<uint8_t> image = md_image(0x20000);
    use(image);
    // Only the first 0x10000 bytes count, half of this image, and they are hashed in file order
    // although Lumo.rom holds host words. Word 0x80 is byte 0x100, so "SE" must read as 0x5345
    // again afterwards.
    uint32_t crc = (uint32_t)crc32(0, image.data(), 0x10000);
    char text[256];
    // The first entry's value has one bit flipped and cannot match, so filled_sram is not applied.
    // The second entry then needs the CRC again, and the single log line shows that the first
    // result was reused.
    std::snprintf(text, sizeof text, "[]\ncheck_crc32=0x%x\nprop=filled_sram\n[]\ncheck_crc32=0x%x\nprop=no_sram\n",
                  crc ^ 1, crc);
    parse_text(text);
    EXPECT_EQ(logged("calculating CRC32..\n"), 1);
    EXPECT_EQ(fill, 0);
    EXPECT_EQ(Lumo.sram.flags & SRAM_ENABLED, 0);
    // The image is left as it was.
    EXPECT_EQ(Lumo.rom[0x80], 0x5345u);
    // The CRC is not kept between calls, since another image may be in place by then: the second
    // parse works it out again and the count reaches 2.
    parse_text(text);
    EXPECT_EQ(logged("calculating CRC32..\n"), 2);
}

TEST_F(CartDatabase, ALongLineIsReadAsTwo)
{
    use(md_image(0x20000));
    // The '#' and 254 letters make 255 characters, as much as one read takes. The rest,
    // "prop=no_sram", arrives as a line of its own, no longer behind the comment sign, and is
    // carried out.
    std::string line = "#" + std::string(254, 'x') + "prop=no_sram";
    parse_text("[]\ncheck_size_gt=1\n" + line + "\n");
    EXPECT_EQ(Lumo.sram.flags & SRAM_ENABLED, 0);
}

TEST_F(CartDatabase, HardwareNamesSetOrRefuse)
{
    use(md_image(0x20000));
    parse_text("[]\ncheck_size_gt=1\nhw=svp\n");
    EXPECT_EQ(hw_set, 1);
    EXPECT_EQ(LumoIn.hardware, HW_SVP);
    parse_text("[]\ncheck_size_gt=1\nhw=warp_drive\nprop=no_sram\n");
    EXPECT_EQ(hw_set, 0);
    EXPECT_EQ(logged("carthw:3: unsupported mapper: warp_drive\n"), 1);
    // The refused hw line ends its entry, so the no_sram after it is never reached and SRAM stays
    // as use() left it.
    EXPECT_EQ(Lumo.sram.flags & SRAM_ENABLED, SRAM_ENABLED);
    parse_text("[]\ncheck_size_gt=1\nprop=force_6btn\nprop=no_z80_bus_lock\neeprom_type=3\neeprom_lines=8,0,0\n");
    // Each prop adds its bit to the quirks and keeps those already set, hence an exact match on
    // the two together.
    EXPECT_EQ(LumoIn.quirks, QUIRK_FORCE_6BTN | QUIRK_NO_Z80_BUS_LOCK);
    EXPECT_EQ(Lumo.sram.eeprom_type, 3);
    EXPECT_EQ(Lumo.sram.flags & SRAM_EEPROM, SRAM_EEPROM);
    LumoIn.hardware = 0;
}

// Calls the parser's helpers directly, with no machine started. The texts are char arrays because
// the helpers take writable pointers.
TEST(CartDatabaseRoutines, ReadTheirText)
{
    char text[] = "check_str \t= \t0x150";
    char *p = text;
    // Without a match the pointer stays put, so the caller can try the next keyword on the same
    // text. A match moves it past the keyword, the '=' and the blanks on both sides of it.
    EXPECT_EQ(is_expr("check_size_gt", &p), 0);
    EXPECT_EQ(p, text);
    EXPECT_EQ(is_expr("check_str", &p), 1);
    EXPECT_STREQ(p, "0x150");

    int a = -1, b = -1, c = -1;
    // The numbers follow C prefixes: 0x10 is 16, 010 is octal and gives 8, and 9 is decimal.
    // Blanks around the commas are accepted.
    char three[] = "0x10 ,010, 9";
    EXPECT_EQ(parse_3_vals(three, &a, &b, &c), 1);
    EXPECT_EQ(a, 16);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(c, 9);
    char two[] = "1,2";
    a = b = c = -1;
    // Values read before the failure are already stored: b becomes 2 while c keeps its -1. A
    // caller must look at the result before using them.
    EXPECT_EQ(parse_3_vals(two, &a, &b, &c), 0);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, -1);

    const uint8_t file_order[] = {'T', 'M', 'R', '!'};
    // Outside HW_SMS the image is held as host words, so a little-endian host has 'E' before 'S'
    // in memory and the comparison must undo that. HW_SMS images are compared in file order.
    const uint16_t host_words[] = {(uint16_t)('S' << 8 | 'E'), (uint16_t)('G' << 8 | 'A')};
    LumoIn.hardware = HW_SMS;
    EXPECT_EQ(rom_strcmp(file_order, 4, 0, "TMR"), 0);
    EXPECT_LT(rom_strcmp(file_order, 4, 0, "TMS"), 0);
    EXPECT_GT(rom_strcmp(file_order, 4, 0, "TMQ"), 0);
    // Offset 2 plus three characters runs past the 4-byte image, which counts as a difference and
    // not as a read beyond the end.
    EXPECT_EQ(rom_strcmp(file_order, 4, 2, "R!?"), 1);
    LumoIn.hardware = 0;
    EXPECT_EQ(rom_strcmp(host_words, 4, 0, "SEGA"), 0);
    // An odd offset takes its two characters from different words.
    EXPECT_EQ(rom_strcmp(host_words, 4, 1, "EG"), 0);
    // For word images a difference gives 1 whichever way it goes; 'A' is below 'B' here, yet the
    // result is not negative.
    EXPECT_EQ(rom_strcmp(host_words, 4, 0, "SEGB"), 1);
}

}  // namespace
