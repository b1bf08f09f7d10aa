// Game files in every form, console and region detection, BIOS images, failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cartridge/md_cart.h"
#include "cd_hw/disc_image.h"
#include "cd_hw/megacd.h"
#include "config.h"
#include "core_fakes.h"
#include "machine.h"
#include "rom_loader.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Copies the characters without the terminating zero, so what lies behind a shorter text stays in
// the buffer. Callers that replace a field with a shorter one blank it first. The buffer must
// already reach to offset plus the text length.
void put(Bytes &b, size_t offset, const char *text) { std::memcpy(b.data() + offset, text, std::strlen(text)); }

// A Mega Drive image as it lies in a cartridge: big-endian bytes.
Bytes md_image(size_t size, const char *region = "JUE", const char *console = "SEGA MEGA DRIVE ")
{
    // The size must be at least 0x200, because the header fields up to 0x1FF are written whatever
    // the size is.
    Bytes b(size);
    // Within 256 bytes no value repeats, and each 512-byte block is shifted by one against the
    // block before it. A copier header left in, a lost block or a wrong de-interleave therefore
    // shows up in a byte comparison.
    for (size_t i = 0; i < size; i++) b[i] = (uint8_t)(i * 7 + (i >> 9));
    std::memset(b.data() + 0x100, ' ', 0x100);
    put(b, 0x100, console);
    put(b, 0x110, "(C)SEGA 1991.APR");
    // The runs of spaces are deliberate input: the loaded domestic name is expected with each run
    // cut to a single space.
    put(b, 0x120, "SONIC   THE     HEDGEHOG");
    put(b, 0x150, "SONIC THE  HEDGEHOG");
    // Fourteen characters fill 0x180 to 0x18D: the type "GM", then the product code from 0x182.
    // The checksum follows at once at 0x18E, high byte first, giving 0x264A.
    put(b, 0x180, "GM 00001009-00");
    b[0x18E] = 0x26;
    b[0x18F] = 0x4A;
    put(b, 0x190, "J6");
    // The start address at 0x1A0 is zero and the end address at 0x1A4 is 0x0007FFFF, both
    // big-endian. The end stays the same for every image size, so the parsed rom_end can be told
    // apart from the file length.
    b[0x1A0] = 0;
    b[0x1A1] = 0;
    b[0x1A2] = 0;
    b[0x1A3] = 0;
    b[0x1A4] = 0;
    b[0x1A5] = 0x07;
    b[0x1A6] = 0xFF;
    b[0x1A7] = 0xFF;
    put(b, 0x1F0, region);
    return b;
}

// Exchanges the two bytes of each 16-bit word; an odd last byte stays where it is. Applying it
// twice gives the input back, so it serves both to make byte-swapped files and to state the
// expected ROM contents.
Bytes swapped(const Bytes &b)
{
    Bytes s = b;
    for (size_t i = 0; i + 1 < s.size(); i += 2) std::swap(s[i], s[i + 1]);
    return s;
}

// Builds a copier file: 512 zero bytes, then each 16 KB block with its odd bytes in the first 8 KB
// and its even bytes in the second. Bytes 0 and 1 of a block thus land at 8192 and 0. The input
// must be a multiple of 16 KB, since whole blocks are read.
Bytes interleaved(const Bytes &b)
{
    Bytes out(512, 0);
    for (size_t block = 0; block < b.size(); block += 16384) {
        Bytes blk(16384);
        for (size_t i = 0; i < 8192; i++) {
            blk[i] = b[block + 2 * i + 1];
            blk[8192 + i] = b[block + 2 * i];
        }
        out.insert(out.end(), blk.begin(), blk.end());
    }
    return out;
}

// Wraps an image in a four-byte mark, XORs each byte with 0x40 and adds one trailing byte, so 'S'
// (0x53) is stored as 0x13. The file is five bytes longer than the image, and the loader has to
// remove all five for the sizes to agree.
Bytes mdx(const Bytes &b)
{
    Bytes out = {'M', 'D', 'X', '!'};
    for (uint8_t c : b) out.push_back(c ^ 0x40);
    out.push_back(0x99);
    return out;
}

// An 8-bit image with "TMR SEGA" at offset h.
Bytes sms_image(size_t size, size_t h, uint8_t region_code = 0x4C)
{
    Bytes b(size, 0);
    // An offset of 0 means an image without a header, all zeros.
    if (h) {
        put(b, h, "TMR SEGA");
        // The checksum is little-endian, 0x1234. The product code is made of decimal digits with
        // the low pair first: 0x56, 0x78 and the upper half of 0x21 read as 027856, and the lower
        // half of 0x21 is the 1 after the dash.
        b[h + 10] = 0x34;
        b[h + 11] = 0x12;
        b[h + 12] = 0x56;
        b[h + 13] = 0x78;
        b[h + 14] = 0x21;
        // The upper half of this byte selects the region text and the lower half the ROM size:
        // 0x4C is "SMS Export" with 32 KB.
        b[h + 15] = region_code;
    }
    return b;
}

class RomLoader : public ::testing::Test {
protected:
    void SetUp() override { fake_reset_world(); }
    // Puts the file into the fake file system and loads it by path. It stays there until the fake
    // world is reset, so a test can set up several files before one load.
    int load(const std::string &path, const Bytes &file)
    {
        fake.files[path] = file;
        return rom_load_game(path.c_str());
    }
};

}  // namespace

TEST_F(RomLoader, EveryFileFormGivesTheSameHeaderAndHostOrderImage)
{
    const Bytes plain = md_image(128 * 1024);
    const Bytes host = swapped(plain);  // host-order 16-bit words
    ASSERT_EQ(1, load("/games/plain.md", plain));
    // A copy is needed because each later load writes the same global header.
    const RomHeaderInfo want = rom_header_info;
    EXPECT_STREQ(want.console, "SEGA MEGA DRIVE ");
    // The three-space and five-space runs shrink to one each, and the blank rest of the field
    // becomes the single space at the end. The region text below keeps all its padding.
    EXPECT_STREQ(want.domestic_name, "SONIC THE HEDGEHOG ");
    EXPECT_STREQ(want.type, "GM");
    EXPECT_STREQ(want.product_code, " 00001009-00");
    EXPECT_EQ(want.header_checksum, 0x264A);
    EXPECT_EQ(want.rom_end, 0x7FFFFu);
    EXPECT_EQ(want.peripherals, PERIPH_PAD3 | PERIPH_PAD6);
    EXPECT_STREQ(want.region, "JUE             ");

    struct Form {
        const char *path;
        Bytes file;
    };
    Bytes genesis = md_image(128 * 1024, "JUE", "SEGA GENESIS    ");
    const Form forms[] = {
        {"/games/copier.smd", interleaved(plain)},
        {"/games/swapped.bin", swapped(plain)},
        {"/games/wrapped.mdx", mdx(plain)},
        {"/games/wrapped_swapped.MDX", mdx(swapped(plain))},
    };
    for (const Form &f : forms) {
        SCOPED_TRACE(f.path);
        fake_reset_world();
        ASSERT_EQ(1, load(f.path, f.file));
        EXPECT_EQ(console_model, MODEL_MEGA_DRIVE);
        ASSERT_EQ(cart_rom_size(), plain.size());
        // Compares the whole struct, so characters left behind a string's terminator count as a
        // difference too.
        EXPECT_EQ(0, std::memcmp(&rom_header_info, &want, sizeof want));
        EXPECT_EQ(0, std::memcmp(fake_rom(), host.data(), host.size()));
    }
    fake_reset_world();
    ASSERT_EQ(1, load("/games/genesis.bin", swapped(genesis)));
    EXPECT_STREQ(rom_header_info.console, "SEGA GENESIS    ");
    // This file is already in host order, so the ROM has to equal the file itself.
    EXPECT_EQ(0, std::memcmp(fake_rom(), swapped(genesis).data(), genesis.size()));
}

TEST_F(RomLoader, CopierHeaderOnlyDroppedFromOddMultiplesOf512WithoutSega)
{
    // 512 x 3 bytes without "SEGA" at $100: the first 512 go, nothing is de-interleaved
    // because no whole 16 KB block remains.
    Bytes odd(512 * 3);
    for (size_t i = 0; i < odd.size(); i++) odd[i] = (uint8_t)i;
    ASSERT_EQ(1, load("/games/odd.bin", odd));
    EXPECT_EQ(cart_rom_size(), 1024u);
    // The image starts with the values 0 and 1, so a copy that was not swapped would have 1 here.
    EXPECT_EQ(fake_rom()[1], odd[512]);  // host order: byte 0 of the image is at offset 1

    // A 1 MB plain image is left as it is, even without "SEGA" at $100.
    Bytes big = md_image(1024 * 1024, "U", "NOT A SEGA HEAD ");
    ASSERT_EQ(1, load("/games/big.bin", big));
    EXPECT_EQ(cart_rom_size(), big.size());
    EXPECT_EQ(0, std::memcmp(fake_rom(), swapped(big).data(), big.size()));

    // A plain image of 16 KB multiples plus a "SEGA" header is not de-interleaved.
    Bytes sega = md_image(64 * 1024 + 512);
    ASSERT_EQ(1, load("/games/sega.bin", sega));
    EXPECT_EQ(cart_rom_size(), sega.size());
    EXPECT_EQ(0, std::memcmp(fake_rom(), swapped(sega).data(), sega.size()));
}

TEST_F(RomLoader, ShortEmptyOrUnreadableFilesFailAndLeaveTheMachineAsItWas)
{
    // A European game is loaded first so that the kept values differ from the USA default and a
    // silent return to defaults would be noticed.
    ASSERT_EQ(1, load("/games/good.md", md_image(64 * 1024, "E")));
    const RomHeaderInfo before = rom_header_info;
    const uint8_t model = console_model, region = region_bits, pal = pal_mode;
    ASSERT_EQ(region, REGION_EUROPE);

    struct Bad {
        const char *path;
        Bytes file;
    };
    // Each file runs out at a different step: four bytes are too few for the MDX wrapper, five
    // leave nothing inside it, 512 without "SEGA" are all copier header, and 300 end within the
    // header area.
    const Bad bad[] = {
        {"/games/empty.md", Bytes()},
        {"/games/tiny.mdx", Bytes(4, 0x40)},
        {"/games/five.mdx", Bytes(5, 0x40)},
        {"/games/header_only.smd", Bytes(512, 0)},
        {"/games/short.md", Bytes(300, 0)},
        {"/games/empty.sms", Bytes()},
        {"/games/header_only.sms", Bytes(512, 0)},
    };
    // There is no reset between the rows, so the state of the first good load has to survive all
    // the failures in turn.
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.path);
        EXPECT_EQ(0, load(b.path, b.file));
        EXPECT_STRNE(rom_load_error(), "");
        EXPECT_EQ(console_model, model);
        EXPECT_EQ(region_bits, region);
        EXPECT_EQ(pal_mode, pal);
        EXPECT_EQ(0, std::memcmp(&rom_header_info, &before, sizeof before));
        // The ROM is not among the things kept: after a failed load its size is zero, while model,
        // region and header still describe the earlier game.
        EXPECT_EQ(cart_rom_size(), 0u);
    }
    fake.unreadable.push_back("/games/broken.md");
    EXPECT_EQ(0, rom_load_game("/games/broken.md"));
    EXPECT_EQ(console_model, model);
    EXPECT_EQ(0, rom_load_game(""));
    EXPECT_EQ(0, rom_load_game(nullptr));
    // A .cue path goes through the disc image code, so the failure here comes from opening the
    // disc and not from reading the file.
    fake.disc_open_result = -1;
    EXPECT_EQ(0, load("/games/bad.cue", Bytes(2048, 0)));
    EXPECT_EQ(console_model, model);
}

TEST_F(RomLoader, ConsoleFromExtensionHeaderAndForcedSetting)
{
    Bytes pico = md_image(64 * 1024, "JUE", "SEGA PICO       ");
    struct ConsoleCase {
        const char *name;
        const char *path;
        Bytes file;
        // Value for core_config.console; 0 leaves the choice to detection.
        uint8_t forced;
        uint8_t model;
        // What the file itself indicates. It stays the same when the setting forces another model,
        // as in the row where 0x81 runs but 0x21 was detected.
        uint8_t detected;
    };
    // The settings 64 and 128 are requests that depend on the game, not model values: 64 turns a
    // Master System game into 0x41 but leaves a Game Gear game at 0x40. A value such as 0x10 is
    // taken as the model directly.
    const ConsoleCase cases[] = {
        {"Master System by extension", "/g/a.sms", sms_image(32768, 0x7FF0), 0, 0x21, 0x21},
        {"Game Gear by extension", "/g/a.gg", sms_image(32768, 0x7FF0), 0, 0x40, 0x40},
        {"SG-1000 by extension", "/g/a.sg", sms_image(8192, 0), 0, 0x01, 0x01},
        {"extension without case", "/g/a.SMS", sms_image(32768, 0), 0, 0x21, 0x21},
        {"Mega Drive otherwise", "/g/a.gen", md_image(64 * 1024), 0, 0x80, 0x80},
        {"Pico by header", "/g/a.md", pico, 0, 0x82, 0x82},
        {"Pico by header despite the extension", "/g/a.sms", pico, 0, 0x82, 0x82},
        {"128 on an 8-bit game: Power Base Converter", "/g/a.sms", sms_image(32768, 0), 128, 0x81, 0x21},
        {"128 keeps a Mega Drive game", "/g/a.md", md_image(64 * 1024), 128, 0x80, 0x80},
        {"128 keeps a Pico game", "/g/a.md", pico, 128, 0x82, 0x82},
        {"64 on a Master System game", "/g/a.sms", sms_image(32768, 0), 64, 0x41, 0x21},
        {"64 keeps a Game Gear game", "/g/a.gg", sms_image(32768, 0), 64, 0x40, 0x40},
        {"a model value replaces it", "/g/a.sms", sms_image(32768, 0), 0x10, 0x10, 0x21},
    };
    for (const ConsoleCase &tc : cases) {
        SCOPED_TRACE(tc.name);
        fake_reset_world();
        // Set after the reset and before the load, because the loader reads it while choosing the
        // model.
        core_config.console = tc.forced;
        ASSERT_EQ(1, load(tc.path, tc.file));
        EXPECT_EQ(console_model, tc.model);
        EXPECT_EQ(detected_model, tc.detected);
    }
}

TEST_F(RomLoader, EightBitHeaderFoundAtEachPlace)
{
    const size_t places[] = {0x1FF0, 0x3FF0, 0x7FF0};
    for (size_t h : places) {
        SCOPED_TRACE(h);
        fake_reset_world();
        // 64 KB holds all three places, so the position of the header is the only thing that
        // changes between rounds.
        ASSERT_EQ(1, load("/g/a.sms", sms_image(65536, h)));
        EXPECT_STREQ(rom_header_info.product_code, "027856-1");
        EXPECT_EQ(rom_header_info.header_checksum, 0x1234);
        EXPECT_STREQ(rom_header_info.region, "SMS Export");
        // Comes from the size code C, 32 KB, although the image has 64 KB.
        EXPECT_EQ(rom_header_info.rom_end, 0x7FFFu);
        EXPECT_STREQ(rom_header_info.console, "");
    }
    // The first place wins; a header beyond the image's end is not read.
    Bytes both = sms_image(65536, 0x1FF0, 0x30);
    put(both, 0x7FF0, "TMR SEGA");
    // This is the region byte of the second header, 0x7FF0 + 15. Had that header been used, the
    // result would be "GG Export" with an end of 0x1FFFF.
    both[0x7FFF] = 0x6F;
    ASSERT_EQ(1, load("/g/b.sms", both));
    EXPECT_STREQ(rom_header_info.region, "SMS Japan");
    EXPECT_EQ(rom_header_info.rom_end, 0x3FFFFu);
    // At this size the place at 0x3FF0 has only 8 of its 16 bytes. The empty product code also
    // shows that the one from the load before is cleared.
    ASSERT_EQ(1, load("/g/c.sms", sms_image(0x3FF8, 0)));
    EXPECT_STREQ(rom_header_info.product_code, "");

    struct Code {
        uint8_t byte;
        const char *region;
        uint32_t rom_end;
    };
    // Lower halves A, B, D, E and F mean 8, 16, 48, 64 and 128 KB, and the unknown 3 gives 0. All
    // are loaded as .gg, so "SMS Export" shows that the text follows the code and not the
    // extension.
    const Code codes[] = {{0x5A, "GG Japan", 0x1FFF},         {0x6B, "GG Export", 0x3FFF},
                          {0x7D, "GG International", 0xBFFF}, {0x2E, "Unknown (2)", 0xFFFF},
                          {0x93, "Unknown (9)", 0},           {0x4F, "SMS Export", 0x1FFFF}};
    for (const Code &c : codes) {
        SCOPED_TRACE(c.region);
        ASSERT_EQ(1, load("/g/d.gg", sms_image(32768, 0x7FF0, c.byte)));
        EXPECT_STREQ(rom_header_info.region, c.region);
        EXPECT_EQ(rom_header_info.rom_end, c.rom_end);
    }
}

TEST_F(RomLoader, RegionFromTheHeaderField)
{
    struct RegionCase {
        const char *field;
        uint8_t region;
    };
    // Letters count in either case, with USA before Japan before Europe, so "JE" is Japan. Words
    // beginning with "Eur" are Europe in spite of their U. A single digit is a bit set of 1 Japan,
    // 2 Japan PAL, 4 USA and 8 Europe: "A" is 8 + 2 and gives Europe, "F" has all bits and gives
    // USA. Blank or unknown text gives USA.
    const RegionCase cases[] = {
        {"JUE", REGION_USA},     {"E", REGION_EUROPE}, {"4", REGION_USA},         {"2", REGION_JAPAN_PAL},
        {"8", REGION_EUROPE},    {"1", REGION_JAPAN},  {"EUROPE", REGION_EUROPE}, {"Eur", REGION_EUROPE},
        {"JAPAN", REGION_JAPAN}, {"usa", REGION_USA},  {"JE", REGION_JAPAN},      {"e", REGION_EUROPE},
        {"K", REGION_JAPAN},     {"A", REGION_EUROPE}, {"F", REGION_USA},         {"", REGION_USA},
        {"XYZ", REGION_USA},
    };
    for (const RegionCase &tc : cases) {
        SCOPED_TRACE(tc.field);
        Bytes image = md_image(4096);
        // Without blanking, a field such as "E" would be read as "EUE", with the rest of the
        // default "JUE" behind it.
        std::memset(image.data() + 0x1F0, ' ', 16);
        put(image, 0x1F0, tc.field);
        // Must be set before the detection, which takes the region from a different source for
        // 8-bit and disc models.
        console_model = MODEL_MEGA_DRIVE;
        rom_parse_header(image.data(), (uint32_t)image.size());
        rom_detect_region(image.data(), (uint32_t)image.size());
        EXPECT_EQ(region_bits, tc.region);
        // Bit 0x40 of a region value marks PAL, and both the video mode and the clock have to
        // follow it.
        bool pal = tc.region & 0x40;
        EXPECT_EQ(pal_mode, pal ? 1 : 0);
        EXPECT_EQ(system_clock_hz, pal ? (uint32_t)MASTER_CLOCK_PAL : (uint32_t)MASTER_CLOCK_NTSC);
    }
}

TEST_F(RomLoader, RegionSettingsExceptionsAndOtherSources)
{
    Bytes image = md_image(4096, "U");
    console_model = MODEL_MEGA_DRIVE;
    rom_parse_header(image.data(), 4096);
    rom_detect_region(image.data(), 4096);
    ASSERT_EQ(region_bits, REGION_USA);

    // Settings re-applied to the kept result without a buffer.
    core_config.region = 2;
    rom_detect_region(nullptr, 0);
    EXPECT_EQ(region_bits, REGION_EUROPE);
    EXPECT_EQ(pal_mode, 1);
    // The video setting overrides the picture mode only. The clock stays with the region, so
    // Europe with mode 1 runs NTSC video on the PAL master clock.
    core_config.vdp_mode = 1;
    rom_detect_region(nullptr, 0);
    EXPECT_EQ(pal_mode, 0);
    EXPECT_EQ(system_clock_hz, (uint32_t)MASTER_CLOCK_PAL);
    core_config.region = 4;
    core_config.vdp_mode = 0;
    rom_detect_region(nullptr, 0);
    EXPECT_EQ(region_bits, REGION_JAPAN_PAL);
    // Back to automatic, the USA found in the header returns: forced regions do not overwrite the
    // kept result.
    core_config.region = 0;
    core_config.vdp_mode = 2;
    rom_detect_region(nullptr, 0);
    EXPECT_EQ(region_bits, REGION_USA);
    EXPECT_EQ(pal_mode, 1);
    EXPECT_EQ(system_clock_hz, (uint32_t)MASTER_CLOCK_NTSC);
    core_config.vdp_mode = 0;

    // Product-code exceptions.
    put(image, 0x182, "T-45033   ");
    image[0x18E] = 0x0F;
    image[0x18F] = 0x81;
    rom_parse_header(image.data(), 4096);
    rom_detect_region(image.data(), 4096);
    EXPECT_EQ(region_bits, REGION_EUROPE);
    put(image, 0x182, "T-120106-00 ");
    rom_parse_header(image.data(), 4096);
    rom_detect_region(image.data(), 4096);
    EXPECT_EQ(region_bits, REGION_EUROPE);

    // 8-bit games ask the game database; discs read their first sector.
    console_model = MODEL_SMS2;
    fake.eightbit_region = REGION_JAPAN;
    // The buffer still holds the Mega Drive header with region "U"; the answer Japan shows that it
    // is not consulted for this model.
    rom_detect_region(image.data(), 4096);
    EXPECT_EQ(region_bits, REGION_JAPAN);
    console_model = MODEL_MEGA_CD;
    // Byte 0x20B of the sector decides: 0x64 is Europe, 0xA1 is Japan, and 0x00 stands for the
    // other values, which fall back to USA.
    const uint8_t disc_codes[][2] = {{0x64, REGION_EUROPE}, {0xA1, REGION_JAPAN}, {0x00, REGION_USA}};
    for (const auto &dc : disc_codes) {
        Bytes sector(2048, 0);
        sector[0x20B] = dc[0];
        rom_detect_region(sector.data(), 2048);
        EXPECT_EQ(region_bits, dc[1]);
    }
}

TEST_F(RomLoader, BiosImagesLoadOncePerRegion)
{
    Bytes bios(8192, 0xAA);
    fake.files["/vantrel/BIOS\\bios_U.sms"] = bios;
    fake.files["/vantrel/BIOS\\bios_J.sms"] = bios;
    fake.files["/vantrel/BIOS\\bios.gg"] = Bytes(1024, 0x55);
    region_bits = REGION_USA;
    // The result is the number of bytes loaded, -1 when the right image is already in place, or 0
    // when there is none.
    EXPECT_EQ(rom_load_bios(MODEL_SMS2), 8192);
    // The region shifted down by four is kept beside the BIOS flag, which is how a later call can
    // tell that the region has changed.
    EXPECT_EQ(bios_state, BIOS_MASTER_SYSTEM | (REGION_USA >> 4));
    EXPECT_EQ(fake_rom()[CART_BIOS_OFFSET], 0xAA);
    EXPECT_EQ(rom_load_bios(MODEL_SMS2), -1);
    // The count is still one, so the second call returned without reading the file again.
    EXPECT_EQ(fake.reads["/vantrel/BIOS\\bios_U.sms"], 1);
    region_bits = REGION_JAPAN;
    EXPECT_EQ(rom_load_bios(MODEL_SMS), 8192);
    EXPECT_EQ(fake.reads["/vantrel/BIOS\\bios_J.sms"], 1);
    region_bits = REGION_EUROPE;
    EXPECT_EQ(rom_load_bios(MODEL_SMS), 0);
    // With no European file the USA or Japanese image must not pass for a loaded one, so the flag
    // goes away.
    EXPECT_EQ(bios_state & BIOS_MASTER_SYSTEM, 0);

    EXPECT_EQ(rom_load_bios(MODEL_GAME_GEAR), 1024);
    // The Game Gear in Master System mode shares the Game Gear image loaded just before.
    EXPECT_EQ(rom_load_bios(MODEL_GG_SMS), -1);
    // A ROM over 4 MB overlaps the BIOS.
    bios_state = 0;
    cart_set_rom_size(CART_BIOS_OFFSET + 1);
    EXPECT_EQ(rom_load_bios(MODEL_GAME_GEAR), 0);
    cart_set_rom_size(0);

    // A Mega Drive needs no BIOS: the call gives 0 and also drops the flags of BIOS images from
    // earlier games.
    bios_state = BIOS_MEGA_CD | BIOS_GAME_GEAR;
    EXPECT_EQ(rom_load_bios(MODEL_MEGA_DRIVE), 0);
    EXPECT_EQ(bios_state, 0);

    // Mega CD BIOS: its kind from the file, then host-order words.
    Bytes cd(MEGACD_BIOS_SIZE, 0);
    // The name at 0x120 gives the kind. It has to be read before the bytes are swapped, or the
    // text would no longer match.
    put(cd, 0x120, "WONDERMEGA2 BOOT");
    cd[0] = 0x12;
    cd[1] = 0x34;
    fake.files["/vantrel/BIOS\\bios_CD_U.bin"] = cd;
    region_bits = REGION_USA;
    EXPECT_EQ(rom_load_bios(MODEL_MEGA_CD), (int32_t)MEGACD_BIOS_SIZE);
    EXPECT_EQ(fake.bios_kind, 2);
    uint16_t first;
    std::memcpy(&first, megacd_bios_area(), 2);
    EXPECT_EQ(first, 0x1234);
    EXPECT_EQ(bios_state, BIOS_MEGA_CD | 0x08);
    EXPECT_EQ(rom_load_bios(MODEL_MEGA_CD), -1);
}

TEST_F(RomLoader, DiscNeedsItsBiosAndCartridgesMayUseTheCdUnit)
{
    Bytes sector(2048, 0);
    sector[0x20B] = 0x64;
    fake.disc_open_result = 1;
    fake.disc_sector = sector;
    // The disc opens, but there is no BIOS for it. The load fails, closes the disc again and
    // leaves the model alone.
    EXPECT_EQ(0, rom_load_game("/games/disc.cue"));
    EXPECT_EQ(fake_count("disc_image_close"), 1);
    EXPECT_EQ(console_model, MODEL_MEGA_DRIVE);

    fake_reset_world();
    fake.disc_open_result = 1;
    fake.disc_sector = sector;
    // The letter E follows from the 0x64 in the sector: the region is detected first and then
    // picks the BIOS file.
    fake.files["/vantrel/BIOS\\bios_CD_E.bin"] = Bytes(MEGACD_BIOS_SIZE, 0);
    EXPECT_EQ(1, rom_load_game("/games/disc.cue"));
    EXPECT_EQ(console_model, MODEL_MEGA_CD);
    EXPECT_EQ(detected_model, MODEL_MEGA_CD);
    EXPECT_EQ(region_bits, REGION_EUROPE);
    EXPECT_EQ(fake.boot_cartridge, 0);

    // A cartridge that lists the CD-ROM boots with the BIOS when one is there...
    fake_reset_world();
    Bytes cart = md_image(64 * 1024, "U");
    // The C in the device list is what asks for the CD unit.
    put(cart, 0x190, "JC");
    fake.files["/vantrel/BIOS\\bios_CD_U.bin"] = Bytes(MEGACD_BIOS_SIZE, 0);
    ASSERT_EQ(1, load("/games/cdcart.md", cart));
    EXPECT_EQ(console_model, MODEL_MEGA_CD);
    EXPECT_EQ(fake.boot_cartridge, 0x40);
    // Both names beside the cartridge are tried, .chd first. Neither opens, and the cartridge
    // still boots with the BIOS.
    EXPECT_EQ(fake_count("disc_image_open /games/cdcart.chd"), 1);
    EXPECT_EQ(fake_count("disc_image_open /games/cdcart.iso"), 1);
    // A disc image beside the cartridge opens without touching the cartridge's ROM.
    fake_reset_world();
    fake.files["/vantrel/BIOS\\bios_CD_U.bin"] = Bytes(MEGACD_BIOS_SIZE, 0);
    fake.disc_paths = {"/games/cdcart.chd"};
    fake.disc_open_result = 1;
    // Filled with 0xEE so that a sector written over the cartridge's ROM would show in the
    // comparison below.
    fake.disc_sector = Bytes(2048, 0xEE);
    ASSERT_EQ(1, load("/games/cdcart.md", cart));
    EXPECT_EQ(console_model, MODEL_MEGA_CD);
    EXPECT_EQ(fake.disc_loaded, 1);
    EXPECT_EQ(fake_count("disc_image_open /games/cdcart.iso"), 0);
    EXPECT_EQ(0, std::memcmp(fake_rom(), swapped(cart).data(), cart.size()));
    // ...and stays a Mega Drive game without it.
    fake_reset_world();
    ASSERT_EQ(1, load("/games/cdcart.md", cart));
    EXPECT_EQ(console_model, MODEL_MEGA_DRIVE);
    EXPECT_EQ(fake_count("disc_image_close"), 1);

    // A Mega CD BIOS opened as a cartridge.
    fake_reset_world();
    Bytes bios = md_image(128 * 1024, "U");
    // Replaces the type "GM". This mark sends the image to the Mega CD BIOS area, and the name at
    // 0x120 gives kind 3.
    put(bios, 0x180, "BR");
    put(bios, 0x120, "CDX BOOT ROM    ");
    ASSERT_EQ(1, load("/games/bios.bin", bios));
    EXPECT_EQ(console_model, MODEL_MEGA_CD);
    EXPECT_EQ(fake.bios_kind, 3);
    EXPECT_EQ(bios_state, BIOS_MEGA_CD | 0x08);
    EXPECT_EQ(0, std::memcmp(megacd_bios_area(), swapped(bios).data(), MEGACD_BIOS_SIZE));
}

TEST_F(RomLoader, LightGunTitlesAndRememberedPortKinds)
{
    input_state.system[0] = 1;
    input_state.system[1] = 1;
    struct Gun {
        const char *name;
        uint8_t kind;
        int32_t x, y;
    };
    // The rows share one world, so offsets must be set anew on each load: after the third row's y
    // of 18 the fourth has to return to 0.
    const Gun guns[] = {
        {"MENACER 6-GAME CARTRIDGE", 3, 82, 0},
        {"T2 ; THE ARCADE GAME", 3, 133, -8},
        {"MAD DOG II THE LOST GOLD", 3, 70, 18},
        {"LETHAL ENFORCERS II GUN FIGHTERS", 4, 24, 0},
        {"SNATCHER", 4, 0, 0},
        {"SONIC THE HEDGEHOG", 9, 0, 0},  // no gun: the remembered kinds come back
    };
    for (const Gun &g : guns) {
        SCOPED_TRACE(g.name);
        input_state.system[1] = 9;  // a kind of the player's own, put back before each load
        Bytes image = md_image(64 * 1024);
        // The short "SNATCHER" would otherwise run into the rest of the default title behind it.
        std::memset(image.data() + 0x150, ' ', 48);
        put(image, 0x150, g.name);
        ASSERT_EQ(1, load("/games/gun.md", image));
        EXPECT_EQ(input_state.system[0], 1);
        EXPECT_EQ(input_state.system[1], g.kind);
        EXPECT_EQ(input_state.gun_x_offset, g.x);
        EXPECT_EQ(input_state.gun_y_offset, g.y);
    }
}

TEST_F(RomLoader, GameFolderIsKept)
{
    ASSERT_EQ(1, load("C:\\Games\\MD\\sonic.md", md_image(4096)));
    // The folder is kept without its last separator, and a bare file name clears it instead of
    // leaving the old one.
    EXPECT_STREQ(rom_game_folder, "C:\\Games\\MD");
    ASSERT_EQ(1, load("sonic.md", md_image(4096)));
    EXPECT_STREQ(rom_game_folder, "");
}

// Headers cut short anywhere are read only as far as the image goes (checked under the
// address sanitiser with buffers of the exact size).
TEST_F(RomLoader, TruncatedHeadersNeverReadPastTheImage)
{
    const Bytes md = md_image(0x400);
    for (uint32_t size = 0; size <= 0x210; size++) {
        // The vector holds exactly size bytes, so a read of even one byte more leaves the
        // allocation and the sanitiser reports it.
        std::vector<uint8_t> exact(md.begin(), md.begin() + size);
        console_model = MODEL_MEGA_DRIVE;
        rom_parse_header(exact.data(), size);
        rom_detect_region(exact.data(), size);
        // The console name takes 0x100 to 0x10F, so an image ending before 0x110 cannot supply all
        // 16 characters.
        if (size < 0x110) EXPECT_LT(std::strlen(rom_header_info.console), 16u);
    }
    const Bytes sms = sms_image(0x8000, 0x7FF0);
    for (uint32_t size = 0x7FE0; size <= 0x8000; size++) {
        std::vector<uint8_t> exact(sms.begin(), sms.begin() + size);
        console_model = MODEL_SMS2;
        rom_parse_header(exact.data(), size);
        // The header ends at 0x7FFF, and it counts only when all 16 bytes are there: at size
        // 0x7FFF the product code is still empty.
        EXPECT_EQ(rom_header_info.product_code[0] != 0, size == 0x8000);
    }
    console_model = MODEL_MEGA_CD;
    // The sizes run from 0 to 0x208, all too short to include the region byte at 0x20B.
    for (uint32_t size = 0; size < 0x210; size += 0x41) {
        std::vector<uint8_t> exact(size, 0x64);
        rom_detect_region(size ? exact.data() : nullptr, size);
    }
    // A null image has to be handled even when the size given with it is not zero.
    rom_parse_header(nullptr, 100);
    EXPECT_STREQ(rom_header_info.console, "");
}
