// What a file is taken for, how an image is read into its block, and how it becomes the
// running cartridge.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cart.h"
#include "carthw_mappers.h"
#include "cz80.h"
#include "fm68k.h"
#include "lumo.h"
#include "media.h"
#include "media_cart_fixture.h"
#include "media_fixture.h"
#include "media_load.h"
#include "memmap.h"
#include "sms.h"
#include "test_cases.h"

namespace {

struct DetectCase {
    const char *name;
    const char *file;  // the name the bytes are given under
    uint32_t size;
    uint32_t text_at;  // where text goes (with size above it)
    const char *text;
    // 1 is a Mega Drive image, 2 an 8-bit one, 3 Pico, 4 a disc, 5 a sound log, and -1 something
    // not taken.
    int kind;
};
VANTREL_PRINT_CASE_BY_NAME(DetectCase)

const DetectCase detect_cases[] = {
    {"SEGA header", "a.bin", 512, 0x100, "SEGA", 1},
    {"511 bytes", "a.bin", 511, 0x100, "SEGA", -1},
    {"disc text at 16", "a.bin", 4096, 16, "SEGADISCSYSTEM", 4},
    {"disc text in lower case", "a.iso", 4096, 0, "segadiscsystem", 4},
    {"Pico header", "a.bin", 4096, 0x100, "SEGA PICO ", 3},
    {"Master System mark", "a.bin", 0x8000, 0x7FF0, "TMR SEGA", 2},
    {"copier Master System image", "a.bin", 0x8200, 0x81F0, "TMR SEGA", 2},
    {"extension gg", "a.gg", 4096, 0, "", 2},
    {"extension md", "a.md", 4096, 4, "\xFF\xFF\xFF\xFF", 1},
    {"bad reset vector", "a.bin", 4096, 4, "\x00\x00\x20\x00", 2},
    {"state file", "a.srm", 4096, 0x100, "SEGA", -1},
    {"cue sheet", "a.CUE", 0, 0, "", 4},
    {"sound log", "a.vgz", 0, 0, "", 5},
};

class MediaDetect : public ::testing::TestWithParam<DetectCase> {};

// Each case goes through detect_media twice, first with the bytes in memory and only a name, then
// from a real file, and both must agree.
TEST_P(MediaDetect, TellsTheKindFromDataAndFromTheFile)
{
    const DetectCase &c = GetParam();
    std::vector<uint8_t> bytes(c.size, 0);
    // The bad reset vector starts with a zero byte, so strlen gives 0; offset 4 marks the cases
    // whose text is always four bytes. That vector, 0x2000, lies past the 4,096-byte image.
    size_t n = std::strlen(c.text) ? std::strlen(c.text) : (c.text_at == 4 ? 4 : 0);
    // The cue sheet and the sound log have no bytes at all, so nothing may be indexed; those two
    // are told by their names.
    if (c.size) std::memcpy(&bytes[c.text_at], c.text, n);
    EXPECT_EQ(detect_media(c.file, bytes.data(), (int)bytes.size()), c.kind) << "data";
    // The case's file name ends the path, so its extension is the same in both calls.
    std::string path = media_path(std::string("detect_") + c.file);
    ASSERT_TRUE(media_write(path, bytes));
    EXPECT_EQ(detect_media(path.c_str(), nullptr, 0), c.kind) << "file";
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Media, MediaDetect, ::testing::ValuesIn(detect_cases), case_name<DetectCase>);

struct BlockCase {
    const char *name;
    uint32_t size;
    int is_sms;
    // The examples show a power of two with room for a guard: 40 KB gets 64 KB and 3 MB gets 4 MB,
    // while an image of exactly 4 MiB fills its power of two and gets 4 bytes more. 1,001 bytes
    // still get 512 KB.
    uint32_t block;
};
VANTREL_PRINT_CASE_BY_NAME(BlockCase)

const BlockCase block_cases[] = {
    {"40 KB Master System image", 40 * 1024, 1, 0x10000},
    {"3 MB Mega Drive image", 3 << 20, 0, 4 << 20},
    {"4 MiB image", 4 << 20, 0, (4 << 20) + 4},
    {"odd size rounded to words", 1001, 0, 0x80000},
};

class MediaBlock : public MediaLoadTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(MediaBlock, HoldsTheImageAndItsGuard)
{
    const BlockCase &c = GetParam();
    std::vector<uint8_t> data = media_pattern(c.size, 3);
    uint8_t *image = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(LumoCartLoad(nullptr, data.data(), (int)data.size(), &image, &size, c.is_sms), 0);
    // Rounded up to a multiple of four: 1,001 becomes 1,004.
    EXPECT_EQ(size, (c.size + 3) & ~3u);
    EXPECT_EQ(Lumo.rom_alloc_size, c.block);
    // 8-bit images stay in file order; others are host words.
    uint16_t w;
    std::memcpy(&w, image + 2, 2);
    // The first form is bytes 2 and 3 in file order as a little-endian host reads them; the second
    // is the big-endian word of the file turned into a host word.
    EXPECT_EQ(w, c.is_sms ? (uint16_t)(data[3] << 8 | data[2]) : (uint16_t)(data[2] << 8 | data[3]));
    // The image was never inserted as a cartridge, so the test owns it and unmaps it with the
    // allocated length, not the image size. The global length is cleared along with it, so that it
    // does not describe a block that is gone.
    plat_munmap(image, Lumo.rom_alloc_size);
    Lumo.rom_alloc_size = 0;
}

INSTANTIATE_TEST_SUITE_P(Sizes, MediaBlock, ::testing::ValuesIn(block_cases), case_name<BlockCase>);

// A copier image: 2 MB behind a 512-byte header, each 16 KiB block its odd bytes first.
std::vector<uint8_t> copier_image(const std::vector<uint8_t> &plain)
{
    // The 512 header bytes stay zero. The plain image has to be a multiple of 16 KiB long, as each
    // round reads a whole block of it.
    std::vector<uint8_t> smd(512, 0);
    for (size_t at = 0; at < plain.size(); at += 0x4000) {
        std::vector<uint8_t> block(0x4000);
        for (size_t i = 0; i < 0x2000; i++) {
            // For plain byte 0x101, i is 0x80, so it lands at 0x200 + 0x80 = 0x280; its even
            // neighbour 0x100 lands 0x2000 further on, at 0x2280.
            block[i] = plain[at + 2 * i + 1];
            block[0x2000 + i] = plain[at + 2 * i];
        }
        smd.insert(smd.end(), block.begin(), block.end());
    }
    return smd;
}

TEST_F(MediaLoadTest, CopierImagesAreDecodedOnlyWithTheirPattern)
{
    std::vector<uint8_t> plain = media_pattern(2 << 20, 4);
    plain[0x101] = 'E';  // an odd byte: file byte 0x280 of the copier image
    plain[0x100] = 'S';  // its even neighbour: file byte 0x2280
    std::vector<uint8_t> smd = copier_image(plain);
    ASSERT_EQ(smd[0x280], 'E');
    ASSERT_EQ(smd[0x2280], 'S');
    // This load goes through a file handle; the second one below gets its bytes from memory.
    LmFile *f = lm_open(write("copier.smd", smd).c_str());
    ASSERT_NE(f, nullptr);
    uint8_t *image = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(LumoCartLoad(f, nullptr, 0, &image, &size, 0), 0);
    // The whole image has been read into its own block by now, so the handle can go before the
    // image is checked.
    lm_close(f);
    EXPECT_EQ(size, 2u << 20);
    EXPECT_TRUE(logged("SMD format detected.\n"));
    // One flag for a million words: the loop stops at the first difference, and a failure is
    // reported once.
    bool same = true;
    for (uint32_t i = 0; i < size && same; i += 2) {
        uint16_t w;
        std::memcpy(&w, image + i, 2);
        // Decoding must both interleave the two halves of each block again and leave host words,
        // so each word is compared with the plain image's big-endian pair.
        same = w == (uint16_t)(plain[i] << 8 | plain[i + 1]);
    }
    EXPECT_TRUE(same);
    plat_munmap(image, Lumo.rom_alloc_size);

    // Without the pattern the image is only swapped and keeps its header.
    smd[0x280] = smd[0x2280] = 0;
    // Drops the first load's lines, since the next check is that the detection message does not
    // appear.
    LogCapture::lines.clear();
    ASSERT_EQ(LumoCartLoad(nullptr, smd.data(), (int)smd.size(), &image, &size, 0), 0);
    EXPECT_EQ(size, (2u << 20) + 512);
    EXPECT_EQ(logged("SMD format"), 0);
    uint16_t w;
    // Offset 0x202 lies just behind the 512-byte header, so it shows that the header was kept and
    // the bytes after it were not moved.
    std::memcpy(&w, image + 0x202, 2);
    EXPECT_EQ(w, (uint16_t)(smd[0x202] << 8 | smd[0x203]));
    plat_munmap(image, Lumo.rom_alloc_size);
    Lumo.rom_alloc_size = 0;
}

TEST_F(MediaLoadTest, NothingToReadIsRefused)
{
    uint8_t *image = nullptr;
    uint32_t size = 0;
    // No source at all gives 1, and so does a valid pointer with a size of 0.
    EXPECT_EQ(LumoCartLoad(nullptr, nullptr, 0, &image, &size, 0), 1);
    uint8_t b = 0;
    EXPECT_EQ(LumoCartLoad(nullptr, &b, 0, &image, &size, 0), 1);
}

struct RefusedCase {
    const char *name;
    uint32_t at;
    const char *text;
    const char *line;
};
VANTREL_PRINT_CASE_BY_NAME(RefusedCase)

const RefusedCase refused_cases[] = {
    {"a state file", 0, "Lumo", "savestate selected?\n"},
    {"reset vector past the image", 4, "\x00\x10\x00\x00", "bad reset vector\n"},
};

class MediaRefused : public MediaLoadTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(MediaRefused, LeavesNoGame)
{
    std::vector<uint8_t> image = md_image(0x10000);
    // Copies four bytes without regard to zeroes, since the vector's text contains them.
    // 0x00100000 is 1 MiB, far past this 64 KiB image.
    std::memcpy(&image[GetParam().at], GetParam().text, 4);
    // The md extension makes this a Mega Drive image even with a bad vector, as the detection
    // cases show, so it is the later checks of the image that refuse it.
    EXPECT_EQ(LumoLoadMedia("game.md", image.data(), (int)image.size(), nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(logged(GetParam().line), 1);
    EXPECT_EQ(LumoGameLoaded, 0);
    EXPECT_EQ(Lumo.rom, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Images, MediaRefused, ::testing::ValuesIn(refused_cases), case_name<RefusedCase>);

TEST_F(MediaLoadTest, AGameGearImageGetsItsConsole)
{
    // All zeroes, with no header or mark, so the gg extension is what identifies the image.
    std::vector<uint8_t> image(0x8000, 0);
    std::string path = write("game.gg", image);
    EXPECT_EQ(LumoLoadMedia(path.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(LumoIn.hardware, HW_SMS | HW_GG);
    EXPECT_EQ(logged("detected GG ROM\n"), 1);
    EXPECT_EQ(Lumo.sram.size, 0x8000u);
    EXPECT_EQ(Lumo.sram.flags, SRAM_ENABLED);
    EXPECT_EQ(LumoMem.ioports[0], 0xC3);
    EXPECT_EQ(LumoGameLoaded, 1);
}

// An 8-bit image goes in as the file holds it, in a block of a power of two of at least
// 64 KB, and the machine powers on with its mapper over it. Each byte holds the number of
// its 8 KB bank, so the Z80's reads show the file order and the banks mirrored in the ROM.
struct SmsInsertCase {
    const char *name;
    uint32_t size;
    uint32_t block;
    // The register counts 16 KB banks while the image's bytes carry 8 KB bank numbers. For 40 KB,
    // bank 2 starts at 0x8000 and shows 4. For 288 KB, bank 33 wraps within 32 banks to bank 1 and
    // shows 2. The 8 KB image has one bank only, so any choice shows its first byte, 0x5A.
    uint8_t bank;   // the Sega mapper's slot-2 bank written
    uint8_t shown;  // what 0x8000 then reads: the bank masked within the ROM
};
VANTREL_PRINT_CASE_BY_NAME(SmsInsertCase)

const SmsInsertCase sms_insert_cases[] = {
    {"8 KB", 0x2000, 0x10000, 5, 0x5A},
    {"40 KB", 40 * 1024, 0x10000, 2, 4},
    {"288 KB", 288 * 1024, 0x80000, 33, 2},
};

class MediaSmsInsert : public MediaLoadTest, public ::testing::WithParamInterface<SmsInsertCase> {};

TEST_P(MediaSmsInsert, TheImageInFileOrderUnderThePoweredMachine)
{
    const SmsInsertCase &c = GetParam();
    std::vector<uint8_t> image(c.size);
    for (uint32_t i = 0; i < c.size; i++) image[i] = (uint8_t)(i >> 13);
    // Two different bytes at the start, so that an image swapped into words would read 0xA5 first.
    image[0] = 0x5A;
    image[1] = 0xA5;
    // Chosen before the load because the machine powers on inside it, and set back afterwards
    // because LumoIn is shared with other tests.
    LumoIn.sms_mapper = SMS_MAPPER_SEGA;
    EXPECT_EQ(LumoLoadMedia("game.sms", image.data(), (int)image.size(), nullptr, nullptr, nullptr, nullptr), 2);
    LumoIn.sms_mapper = 0;
    EXPECT_EQ(LumoIn.hardware, HW_SMS);
    EXPECT_EQ(Lumo.rom_alloc_size, c.block);
    EXPECT_EQ(Lumo.sram.size, 0x8000u);
    EXPECT_EQ(Lumo.sram.flags, SRAM_ENABLED);
    EXPECT_EQ(Cz80_Get_Reg(&CZ80, CZ80_SP), 0xDFF0u);
    EXPECT_EQ(Lumo.ms.mapper_kind, SMS_MAPPER_SEGA);
    // Reads as the Z80 does, through a map with one entry for each 1 KB page. An entry is either a
    // handler to call with the address, or a base to which the whole address is added, not just
    // the offset within the page.
    auto z80_read = [](uint16_t a) {
        const LumoMapEntry e = z80_read_map[a >> 10];
        return lumo_map_is_handler(e) ? reinterpret_cast<Cz80ReadHandler>(lumo_map_base(e))(a)
                                      : *reinterpret_cast<const uint8_t *>(lumo_map_base(e) + a);
    };
    EXPECT_EQ(z80_read(0), 0x5A);
    EXPECT_EQ(z80_read(1), 0xA5);
    // 0xFFFF >> 10 is 63, the last page. It must lead to a handler, because a plain memory write
    // there would not switch the bank.
    const LumoMapEntry w = z80_write_map[0xFFFF >> 10];
    ASSERT_TRUE(lumo_map_is_handler(w));
    reinterpret_cast<Cz80WriteHandler>(lumo_map_base(w))(0xFFFF, c.bank);
    // Looks the page up again after the write, so the read goes through whatever the mapper has
    // put in the map.
    EXPECT_EQ(z80_read(0x8000), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MediaSmsInsert, ::testing::ValuesIn(sms_insert_cases), case_name<SmsInsertCase>);

TEST_F(MediaLoadTest, ALargeImageWithoutAnEntryStartsTheSsf2Mapper)
{
    // 5 MB is more than the 4 MB at which the entry below sets its size check, and no
    // configuration file exists to describe the image.
    std::vector<uint8_t> image = md_image(5 << 20);
    std::string none = media_path("no_such_carthw.cfg");
    EXPECT_EQ(LumoLoadMedia("big.bin", image.data(), (int)image.size(), none.c_str(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(logged("couldn't open carthw.cfg!\n"), 1);
    EXPECT_EQ(logged("SSF2 mapper startup\n"), 1);
    EXPECT_EQ(carthw_ssf2_active, 1);

    // An entry that sets hardware keeps the mapper off.
    LumoExit();
    // Cleared by hand, so that the last expectation tells of the second load alone.
    carthw_ssf2_active = 0;
    LogCapture::lines.clear();
    std::string cfg = write_text("big_carthw.cfg", "[]\ncheck_size_gt=0x400000\nhw=j_cart\n");
    EXPECT_EQ(LumoLoadMedia("big.bin", image.data(), (int)image.size(), cfg.c_str(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(logged("SSF2 mapper startup\n"), 0);
    EXPECT_EQ(carthw_ssf2_active, 0);
}

struct SramCase {
    const char *name;
    bool header;
    uint32_t start, end;
    uint8_t type;  // the byte at 0x1B3
    // An odd start is rounded down, so 0x200001 to 0x20FFFF gives 0x10000 bytes from 0x200000. An
    // end below the start falls back to the same 16 KB range as no header. With the EEPROM bit the
    // size is 0x2000, whatever the range.
    uint32_t want_start, want_end, want_size;
    uint8_t want_flags;
};
VANTREL_PRINT_CASE_BY_NAME(SramCase)

const SramCase sram_cases[] = {
    {"no header", false, 0, 0, 0, 0x200000, 0x203FFF, 0x4000, SRAM_ENABLED},
    {"header range", true, 0x200001, 0x20FFFF, 0x20, 0x200000, 0x20FFFF, 0x10000, SRAM_ENABLED},
    {"end below start", true, 0x300000, 0x200000, 0x20, 0x200000, 0x203FFF, 0x4000, SRAM_ENABLED},
    {"EEPROM bit", true, 0x200001, 0x200001, 0x40, 0x200000, 0x200001, 0x2000, SRAM_ENABLED | SRAM_EEPROM},
};

class MediaSram : public MediaLoadTest, public ::testing::WithParamInterface<SramCase> {};

TEST_P(MediaSram, ComesFromTheHeader)
{
    const SramCase &c = GetParam();
    std::vector<uint8_t> data = md_image(0x10000);
    if (c.header) {
        // The "RA" mark and the two bytes behind it announce save memory; the start and end
        // addresses follow at 0x1B4 and 0x1B8. Without them the header describes none.
        put_text(data, 0x1B0, "RA");
        data[0x1B2] = 0xF8;
        data[0x1B3] = c.type;
        put_long(data, 0x1B4, c.start);
        put_long(data, 0x1B8, c.end);
    }
    uint8_t *image = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(LumoCartLoad(nullptr, data.data(), (int)data.size(), &image, &size, 0), 0);
    // From here the image is the running cartridge, so unlike the block tests this one does not
    // unmap it.
    LumoCartInsert(image, size, nullptr);
    EXPECT_EQ(Lumo.sram.start, c.want_start);
    EXPECT_EQ(Lumo.sram.end, c.want_end);
    EXPECT_EQ(Lumo.sram.size, c.want_size);
    EXPECT_EQ(Lumo.sram.flags, c.want_flags);
    ASSERT_NE(Lumo.sram.data, nullptr);
    // Holds in each case, with or without the EEPROM flag.
    EXPECT_EQ(Lumo.sram.eeprom_lines[0], 1);
}

INSTANTIATE_TEST_SUITE_P(Headers, MediaSram, ::testing::ValuesIn(sram_cases), case_name<SramCase>);

TEST_F(MediaLoadTest, CodeRunningOffTheImagesEndLoopsOnTheGuard)
{
    std::vector<uint8_t> data = md_image(0x400);
    // The reset vector points at the last four bytes of the image, so two NOPs run and the
    // processor steps past the end.
    put_long(data, 4, 0x3FC);
    data[0x3FC] = 0x4E;  // NOP, NOP: then the image ends
    data[0x3FD] = 0x71;
    data[0x3FE] = 0x4E;
    data[0x3FF] = 0x71;
    ASSERT_EQ(LumoLoadMedia("short.bin", data.data(), (int)data.size(), nullptr, nullptr, nullptr, nullptr), 1);
    // 0x6000 0xFFFE is a branch with a displacement of -2, counted from 0x402: it jumps to 0x400,
    // back to itself. The guard thus holds the processor there however many cycles it is given.
    EXPECT_EQ(m68k_read16(0x400), 0x6000u);
    EXPECT_EQ(m68k_read16(0x402), 0xFFFEu);
    fm68k_emulate(&LumoCpuFM68k, 400);
    EXPECT_EQ(fm68k_get_pc(&LumoCpuFM68k), 0x400u);
}

TEST_F(MediaLoadTest, ABlackthornePatternIsPatched)
{
    std::vector<uint8_t> data = md_image(0x10000);
    put_long(data, 0x1000, 0x0603F100);
    // The pair is a value and, in the next long, the same value plus 0x400. The second becomes
    // 0x0603F100 + 0x300 = 0x0603F400.
    put_long(data, 0x1004, 0x0603F500);  // 0x400 on: becomes 0x300 on
    put_long(data, 0x1010, 0x0603F102);  // not a multiple of 4
    // Also 0x400 above its partner, so that the alignment of the value is the only reason left for
    // not patching it.
    put_long(data, 0x1014, 0x0603F502);
    std::string cfg = write_text("blackthorne.cfg", "[]\ncheck_size_gt=0\nprop=blackthorne_hack\n");
    ASSERT_EQ(LumoLoadMedia("b.bin", data.data(), (int)data.size(), cfg.c_str(), nullptr, nullptr, nullptr), 1);
    // Two 16-bit reads, high word first, give back the long as the 68000 sees it.
    EXPECT_EQ(m68k_read16(0x1004) << 16 | m68k_read16(0x1006), 0x0603F400u);
    EXPECT_EQ(m68k_read16(0x1014) << 16 | m68k_read16(0x1016), 0x0603F502u);
    EXPECT_EQ(logged("auto-patching @001004: 0603f500->0603f400\n"), 1);
}

TEST_F(MediaLoadTest, ADiscWithoutBiosOrCartridgeIsRefused)
{
    // The disc is recognised from its text, but no BIOS and no cartridge are given, so the load
    // must end with -4 and not with a running machine.
    std::vector<uint8_t> disc(4096, 0);
    std::memcpy(&disc[0], "SEGADISCSYSTEM", 14);
    disc[0x20B] = 0x64;
    std::string path = write("disc.iso", disc);
    EXPECT_EQ(LumoLoadMedia(path.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr), -4);
    EXPECT_EQ(logged("detected ISO Sega/Mega CD image with EU region\n"), 1);
    EXPECT_EQ(logged("opening BIOS failed\n"), 1);
}

TEST_F(MediaLoadTest, UnloadReleasesTheImage)
{
    std::vector<uint8_t> data = md_image(0x10000);
    ASSERT_EQ(LumoLoadMedia("g.bin", data.data(), (int)data.size(), nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(LumoGameLoaded, 1);
    // Growing the block must carry the contents over. Lumo.rom is read afresh afterwards, as the
    // block may have moved.
    EXPECT_EQ(LumoCartResize(0x100000), 0);
    EXPECT_EQ(Lumo.rom_alloc_size, 0x100000u);
    // rom is indexed in 16-bit words, so 0x80 is byte 0x100.
    EXPECT_EQ(Lumo.rom[0x80], 0x5345u);  // "SE" at 0x100, kept
    LumoCartUnload();
    EXPECT_EQ(LumoGameLoaded, 0);
    EXPECT_EQ(Lumo.rom, nullptr);
    EXPECT_EQ(Lumo.rom_alloc_size, 0u);
}

}  // namespace

namespace {

TEST_F(MediaLoadTest, APicoImageStartsThePico)
{
    std::vector<uint8_t> data = md_image(0x10000);
    // Padded to 16 characters, so it replaces a whole 16-byte console name and leaves nothing of
    // an earlier one behind.
    put_text(data, 0x100, "SEGA PICO       ");
    ASSERT_EQ(LumoLoadMedia("p.bin", data.data(), (int)data.size(), nullptr, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(LumoIn.hardware, HW_PICO);
    EXPECT_EQ(logged("Pico startup\n"), 1);
    EXPECT_EQ(m68k_read16(0x100), 0x5345u);
    // No result is checked: the run shows that the processor can execute from the image under the
    // Pico's memory map.
    fm68k_emulate(&LumoCpuFM68k, 100);
}

TEST_F(MediaLoadTest, AMegaCdBiosStartsAsAnEmptyCartridge)
{
    std::vector<uint8_t> data = md_image(0x20000);
    // "BOOT" at 0x124 is what sets this image apart from a plain cartridge. The load still returns
    // 1, the Mega Drive kind.
    put_text(data, 0x124, "BOOT");
    ASSERT_EQ(LumoLoadMedia("bios.bin", data.data(), (int)data.size(), nullptr, nullptr, nullptr, nullptr), 1);
    // Compares the masked bits only, so other hardware bits may be set as well.
    EXPECT_EQ(LumoIn.hardware & HW_MCD, HW_MCD);
    // The BIOS is not counted as a cartridge: the ROM size is 0 although 128 KB were loaded.
    EXPECT_EQ(Lumo.rom_size, 0u);
    fm68k_emulate(&LumoCpuFM68k, 100);
}

}  // namespace
