// Game file forms and header fields through the core loader, with assembled programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "headless_machine.h"
#include "machine.h"
#include "programs_fixture.h"
#include "rom_loader.h"

namespace {

// Fills with $FF up to size; a longer input would be cut.
std::vector<uint8_t> padded(std::vector<uint8_t> d, size_t size)
{
    d.resize(size, 0xFF);
    return d;
}

// Puts 512 zero bytes ahead of the image, so a loader gets no hint from the header's content.
std::vector<uint8_t> with_copier_header(const std::vector<uint8_t> &d)
{
    std::vector<uint8_t> out(512 + d.size(), 0);
    for (size_t i = 0; i < d.size(); i++) out[512 + i] = d[i];
    return out;
}

// Copier layout of 16 KB blocks: the odd bytes in the first 8 KB, the even in the second.
std::vector<uint8_t> interleaved(const std::vector<uint8_t> &d)
{
    // Starting from a copy leaves a tail shorter than 16 KB as it was. In the first block, byte 0
    // goes to $2000 and byte 1 to 0.
    std::vector<uint8_t> out(d);
    for (size_t b = 0; b + 0x4000 <= d.size(); b += 0x4000)
        for (size_t i = 0; i < 0x2000; i++) {
            out[b + 0x2000 + i] = d[b + 2 * i];
            out[b + i] = d[b + 2 * i + 1];
        }
    return out;
}

// An odd last byte stays in place.
std::vector<uint8_t> byte_swapped(std::vector<uint8_t> d)
{
    for (size_t i = 0; i + 1 < d.size(); i += 2) std::swap(d[i], d[i + 1]);
    return d;
}

// A 4-byte head, every byte XOR $40, one byte more at the end.
std::vector<uint8_t> mdx_wrapped(const std::vector<uint8_t> &d)
{
    std::vector<uint8_t> out = {'M', 'D', 'X', 0};
    for (uint8_t b : d) out.push_back(b ^ 0x40);
    out.push_back(0);
    return out;
}

// Puts one program into five file forms and expects each to run the same. The loader has to undo
// the form before it can find the console name in the header.
TEST(GameFiles, MegaDriveFormsLoadAndRun)
{
    std::vector<uint8_t> program = read_program("md_vint.bin");
    ASSERT_GT(program.size(), 0x200u);
    // The interleaved case needs the 16 KB image: interleaved would return 8 KB unchanged, having
    // no whole block to work on.
    std::vector<uint8_t> rom8 = padded(program, 0x2000), rom16 = padded(program, 0x4000);
    struct Case {
        const char *name;
        const char *file;
        std::vector<uint8_t> image;
    } cases[] = {
        {"plain", "form_plain.bin", rom16},
        {"copier header", "form_header.bin", with_copier_header(rom8)},
        {"copier header, interleaved", "form_interleaved.smd", with_copier_header(interleaved(rom16))},
        {"byte-swapped", "form_swapped.bin", byte_swapped(rom16)},
        {"mdx", "form_wrapped.mdx", mdx_wrapped(rom16)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        ASSERT_TRUE(write_temp(c.file, c.image, &path));
        char error[600];
        headless_settings_clear();
        ASSERT_EQ(headless_settings_apply(error, sizeof error), 1);
        bool loaded = headless_load(path.c_str(), error, sizeof error);
        // Removed before the check on the result, so a failed load leaves no file behind.
        std::remove(path.c_str());
        ASSERT_TRUE(loaded) << error;
        EXPECT_EQ(console_model, MODEL_MEGA_DRIVE);
        EXPECT_STREQ(rom_header_info.console, "SEGA MEGA DRIVE ");
        run(10);
        // The first of the ten frames raises no frame interrupt, so nine are counted.
        EXPECT_EQ(headless_md_ram_word(0xFF0000), 9) << "frame interrupts";
    }
}

TEST(GameFiles, HeaderRegionDecidesTheConsole)
{
    std::vector<uint8_t> program = padded(read_program("md_vint.bin"), 0x2000);
    ASSERT_EQ(program.size(), 0x2000u);
    struct Case {
        const char *region;  // header $1F0
        // Bit 7 is export, bit 6 PAL and bit 5 no Mega CD: $E0 sets all three, and $60, expected
        // for region 2, is PAL without export. Bit 6 agrees with pal in each case.
        uint8_t version;     // $A10001: export, PAL, no Mega CD
        int pal;
    } cases[] = {
        {"JUE", 0xA0, 0}, {"E", 0xE0, 1}, {"J", 0x20, 0}, {"EUR", 0xE0, 1}, {"jap", 0x20, 0},
        {"4", 0xA0, 0},   {"8", 0xE0, 1}, {"1", 0x20, 0}, {"2", 0x60, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.region);
        std::vector<uint8_t> image = program;
        // Writes all 16 bytes of the field, so nothing of the program's own region text remains: E
        // becomes E and 15 spaces.
        for (size_t i = 0; i < 16; i++) image[0x1F0 + i] = i < std::strlen(c.region) ? (uint8_t)c.region[i] : ' ';
        std::string path;
        ASSERT_TRUE(write_temp("form_region.bin", image, &path));
        char error[600];
        headless_settings_clear();
        ASSERT_EQ(headless_settings_apply(error, sizeof error), 1);
        bool loaded = headless_load(path.c_str(), error, sizeof error);
        std::remove(path.c_str());
        ASSERT_TRUE(loaded) << error;
        run(10);
        EXPECT_EQ(headless_md_ram_byte(0xFF0008), c.version);
        EXPECT_EQ(headless_md_ram_word(0xFF0006) & 1, c.pal) << "video status PAL bit";
        EXPECT_EQ(headless_md_ram_word(0xFF0000), 9) << "frame interrupts";
    }
}

TEST(GameFiles, MasterSystemImageWithCopierHeaderBanksAsWithout)
{
    std::vector<uint8_t> program = read_program("sms_mapper.sms");
    // $20000 bytes are eight banks of 16 KB, the number checked at the end.
    ASSERT_EQ(program.size(), 0x20000u);
    std::string path;
    ASSERT_TRUE(write_temp("form_header.sms", with_copier_header(program), &path));
    char error[600];
    headless_settings_clear();
    ASSERT_EQ(headless_settings_apply(error, sizeof error), 1);
    bool loaded = headless_load(path.c_str(), error, sizeof error);
    std::remove(path.c_str());
    ASSERT_TRUE(loaded) << error;
    run(3);
    ASSERT_EQ(ram8(0xC1FF), 1);
    // Bank n must give $B0 + n, so bank 3 gives $B3. Were the 512 header bytes kept as part of the
    // image, every bank would be read 512 bytes off.
    for (int n = 0; n < 8; n++) EXPECT_EQ(ram8(0xC100 + (uint32_t)n), 0xB0 + n) << "bank " << n;
}

}  // namespace
