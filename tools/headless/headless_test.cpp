// The headless runner's own parts: settings, the input script, the picture's geometry,
// the dumps' byte order and the PNG and WAV files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "byte_order.h"
#include "cartridge/md_cart.h"
#include "config.h"
#include "game_file_cases.h"
#include "headless_files.h"
#include "headless_machine.h"
#include "host.h"
#include "host_min.h"
#include "machine.h"
#include "rom_loader.h"
#include "vdp.h"

namespace {

// The casts come before the shifts because a uint8_t promotes to int, where a top byte of 0x80 or
// more would reach the sign bit.
uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// A file that cannot be opened reads as empty, so the callers' checks on size or content also
// catch a missing file.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> data;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    // An int, so that the byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) data.push_back((uint8_t)c);
    std::fclose(f);
    return data;
}

bool file_exists(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

std::string temp_path(const char *name) { return testing::TempDir() + "vantrel_headless_" + name; }

// Adding a setting checks only its form; unknown keys and values out of range are found when the
// list is applied. That is why even the refused cases expect each add to return 1.
TEST(HeadlessSettings, KeysReachTheCoreConfigReader)
{
    struct Case {
        std::vector<const char *> assignments;
        // Otherwise a part of the expected message, searched for with strstr.
        const char *error;  // null: taken
        uint8_t console, region, no_lock_ups;
    } cases[] = {
        {{"console=32"}, nullptr, 32, 0, 0},
        {{"system.console=128"}, nullptr, 128, 0, 0},
        // Only the forced consoles of the Console menu: a Sega Pico is known by its header.
        {{"console=130"}, "system.console=130 is out of range (0, 1, 2, 3, 16, 32, 33, 64 or 128)", 0, 0, 0},
        {{"console=4"}, "system.console=4 is out of range (0, 1, 2, 3, 16, 32, 33, 64 or 128)", 0, 0, 0},
        {{"system.region=2"}, nullptr, 0, 2, 0},
        {{"region=0x03"}, nullptr, 0, 3, 0},
        {{"lock_ups=0"}, nullptr, 0, 0, 1},                                   // stored inverted
        {{"region=1", "region=2"}, nullptr, 0, 2, 0},                         // the last one wins
        {{"region=9"}, "system.region=9 is out of range (0 to 4)", 0, 0, 0},  // refused, not clamped
        {{"region=-1"}, "system.region=-1 is out of range (0 to 4)", 0, 0, 0},
        {{"audio.region=2"}, "not a core setting", 0, 0, 0},  // wrong section
        {{"no_such_key=1"}, "not a core setting", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.assignments[0]);
        char error[200] = "";
        // The settings list is global, so without this the assignments of the previous case would
        // be applied again.
        headless_settings_clear();
        for (const char *a : c.assignments) ASSERT_EQ(headless_settings_add(a, error, sizeof error), 1) << error;
        EXPECT_EQ(headless_settings_apply(error, sizeof error), c.error ? 0 : 1);
        if (c.error) {
            EXPECT_NE(std::strstr(error, c.error), nullptr) << error;
            continue;
        }
        // The expected zeros matter too: console=128 comes before region=2, whose case expects
        // console 0, so applying must not keep values from an earlier case.
        EXPECT_EQ(core_config.console, c.console);
        EXPECT_EQ(core_config.region, c.region);
        EXPECT_EQ(core_config.no_lock_ups, c.no_lock_ups);
    }
}

// Each of these fails in the add itself: a missing "=", an empty key, section or value, or a value
// that is not wholly a number. A refused assignment must leave the list empty.
TEST(HeadlessSettings, MalformedAssignmentsAreRefused)
{
    const char *bad[] = {"region", "=2", "region=", "region=two", "region=2x", ".region=2", "a.=2"};
    for (const char *a : bad) {
        SCOPED_TRACE(a);
        char error[200] = "";
        headless_settings_clear();
        EXPECT_EQ(headless_settings_add(a, error, sizeof error), 0);
        EXPECT_NE(error[0], 0);
        EXPECT_EQ(headless_settings.count, 0);
    }
    headless_settings_clear();
    char error[200];
    // Repeats of one key take a place each, so the same assignment can fill the list up to its
    // limit.
    for (int i = 0; i < HEADLESS_MAX_SETTINGS; i++)
        ASSERT_EQ(headless_settings_add("region=1", error, sizeof error), 1);
    EXPECT_EQ(headless_settings_add("region=1", error, sizeof error), 0) << "the list is full";
}

// Pad words are built from bits: A is bit 6 and B bit 4, so A+B is 0x50; start is bit 7 and up bit
// 0, so together they make 0x81. Names work in any letter case, with "+" or "," between them.
TEST(HeadlessInput, ScriptLines)
{
    struct Case {
        const char *text;
        int ok;
        std::vector<std::pair<uint32_t, uint16_t>> changes;
    } cases[] = {
        {"0 A+B\n10 -\n", 1, {{0, 0x50}, {10, 0}}},
        {"# start\n\n  5 0x80\r\n7 start,up\n", 1, {{5, 0x80}, {7, 0x81}}},
        {"3 U+D+L+R+B+C+A+S+Z+Y+X+M", 1, {{3, 0x0FFF}}},
        {"3 Left+Right+Mode", 1, {{3, 0x080C}}},
        {"4 1\n4 2", 1, {{4, 1}, {4, 2}}},  // the same frame twice: the later holds
        {"5", 0, {}},
        {"5 Q", 0, {}},
        {"5 A+", 0, {}},
        {"5 A B", 0, {}},
        {"10 A\n5 B", 0, {}},  // backwards
        {"-1 A", 0, {}},
        {"x A", 0, {}},
        {"5 0x10000", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The script is static and shared by the cases, so the count check below also shows that
        // parsing starts the script anew.
        static HeadlessInputScript script;
        char error[200] = "";
        ASSERT_EQ(headless_parse_input(c.text, std::strlen(c.text), &script, error, sizeof error), c.ok) << error;
        if (!c.ok) {
            // The refusals all come from a particular line, so the message must name it.
            EXPECT_NE(std::strstr(error, "input line"), nullptr) << error;
            continue;
        }
        ASSERT_EQ(script.count, (int)c.changes.size());
        for (size_t i = 0; i < c.changes.size(); i++) {
            EXPECT_EQ(script.frame[i], c.changes[i].first);
            EXPECT_EQ(script.pad[i], c.changes[i].second);
        }
    }
}

// Frames before the first change have no buttons down. A change takes effect on its own frame: A
// (0x40) holds for frames 2 to 4, B (0x10) for 5 to 8, and frame 9 releases everything.
TEST(HeadlessInput, PadHeldUntilTheNextChange)
{
    static HeadlessInputScript script;
    const char text[] = "2 A\n5 B\n9 -\n";
    char error[200];
    // The length leaves out the terminating zero, which is not part of the script.
    ASSERT_EQ(headless_parse_input(text, sizeof text - 1, &script, error, sizeof error), 1);
    const uint16_t expect[11] = {0, 0, 0x40, 0x40, 0x40, 0x10, 0x10, 0x10, 0x10, 0, 0};
    for (uint32_t f = 0; f < 11; f++) EXPECT_EQ(headless_input_at(script, f), expect[f]) << "frame " << f;
}

// Borders count on both sides: 224 lines with 32 above and below make 288, and 256 pixels with 14
// at each side make 284. Negative borders crop, so the Game Gear gets 256 - 96 = 160 by 192 - 48 =
// 144.
TEST(HeadlessPicture, VisibleAreaFollowsTheViewport)
{
    struct Case {
        const char *name;
        FrameViewport viewport;
        int interlaced;
        int32_t width, height;
    } cases[] = {
        {"Mega Drive 40 cells", {0, 0, 320, 224, 320, 224, 0}, 0, 320, 224},
        {"PAL with top and bottom borders", {0, 32, 320, 224, 320, 224, 0}, 0, 320, 288},
        {"side borders", {14, 0, 256, 192, 256, 192, 0}, 0, 284, 192},
        {"Game Gear window", {-48, -24, 256, 192, 256, 192, 0}, 0, 160, 144},
        {"interlaced double height", {0, 0, 320, 224, 320, 224, 0}, 1, 320, 448},
    };
    char error[200];
    headless_settings_clear();
    // An empty list applies without error and gives the cases a known configuration to start from.
    ASSERT_EQ(headless_settings_apply(error, sizeof error), 1);
    frame_bitmap.width = HEADLESS_FRAME_WIDTH;
    frame_bitmap.height = HEADLESS_FRAME_HEIGHT;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frame_bitmap.viewport = c.viewport;
        vdp.interlaced = (uint8_t)c.interlaced;
        // Double height is switched on for every case, so the interlaced flag alone decides
        // whether 224 lines become 448.
        CoreConfig config = core_config;
        config.interlaced_double_height = 1;
        core_config_set(&config);
        HeadlessPicture p = headless_picture();
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_LE(p.width, HEADLESS_FRAME_WIDTH);
        EXPECT_LE(p.height, HEADLESS_FRAME_HEIGHT);
    }
    // The vdp is global, and later tests in this process should not find it interlaced.
    vdp.interlaced = 0;
}

// Mega Drive memory is held as host-order words, so its dumps swap each byte pair into 68000
// order. For the 8-bit console the same bytes are dumped just as they are stored.
TEST(HeadlessDumps, ByteOrderPerFamily)
{
    static uint8_t out[0x10000];
    std::memset(work_ram, 0, sizeof work_ram);
    std::memset(vdp.vram, 0, sizeof vdp.vram);
    work_ram[0] = 0x34;  // host-order word $1234 at 68000 address $FF0000
    work_ram[1] = 0x12;
    // This byte lies just past the first 8 KB, so a dump that copied too much for the 8-bit
    // console would show 0x99 here.
    work_ram[0x2000] = 0x99;
    vdp.vram[0] = 0x78;
    vdp.vram[1] = 0x56;

    console_model = MODEL_MEGA_DRIVE;
    ASSERT_EQ(headless_work_ram(out), 0x10000u);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x34);
    // The word and byte readers use 68000 addresses, so the low byte of $1234 is found at the odd
    // address.
    EXPECT_EQ(headless_md_ram_word(0xFF0000), 0x1234);
    EXPECT_EQ(headless_md_ram_byte(0xFF0001), 0x34);
    ASSERT_EQ(headless_vram(out), 0x10000u);
    EXPECT_EQ(out[0], 0x56);
    EXPECT_EQ(out[1], 0x78);

    console_model = MODEL_SMS2;
    // A filler that appears nowhere in the memory under test, so the check at 0x2000 can tell an
    // untouched byte from a copied one.
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(headless_work_ram(out), 0x2000u);
    EXPECT_EQ(out[0], 0x34);
    EXPECT_EQ(out[1], 0x12);
    EXPECT_EQ(out[0x2000], 0xEE) << "only the 8 KB of Z80 RAM";
    ASSERT_EQ(headless_vram(out), 0x10000u);
    EXPECT_EQ(out[0], 0x78);
    EXPECT_EQ(out[1], 0x56);
}

// Takes the encoded file apart by hand, chunk by chunk, then unpacks the image data and compares
// it with the expected RGB rows.
TEST(HeadlessFiles, PngHoldsThePictureAsRgb)
{
    // Two rows of three pixels inside a wider pitch.
    const uint16_t pixels[2][4] = {{0xF800, 0x07E0, 0x001F, 0xAAAA}, {0xFFFF, 0x0000, 0x8410, 0xAAAA}};
    // Five and six bit channels widen to the full 0 to 255. For 0x8410 red and blue are 16, giving
    // 128 + 4 = 132, and green is 32, giving 128 + 2 = 130.
    const uint8_t rgb[2][9] = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 255, 255, 0, 0, 0, 132, 130, 132}};
    // The pitch is 8 bytes, or four pixels, for a width of three. The 0xAAAA at the end of each
    // row is padding and must not reach the file.
    HeadlessPicture picture{&pixels[0][0], 3, 2, 8};
    uint8_t *file = nullptr;
    size_t size = headless_encode_png(picture, &file);
    // The signature, the whole IHDR chunk (12 + 13) and the bare frames of IDAT and IEND; real
    // image data must make the file larger than that.
    ASSERT_GT(size, 8u + 25 + 12 + 12);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(file, signature, 8), 0);

    std::vector<uint8_t> idat;
    std::vector<std::string> types;
    size_t pos = 8;
    // Each chunk has 12 bytes besides its data: length, type and CRC, four bytes each.
    while (pos + 12 <= size) {
        uint32_t len = be32(file + pos);
        // The length comes from the file, so it is checked against the end before anything is read
        // through it.
        ASSERT_LE(pos + 12 + len, size);
        std::string type((const char *)file + pos + 4, 4);
        types.push_back(type);
        // The CRC covers the type and the data but not the length field, hence 4 + len bytes from
        // offset 4.
        uint32_t crc = (uint32_t)crc32(0L, file + pos + 4, 4 + len);
        EXPECT_EQ(be32(file + pos + 8 + len), crc) << type << " chunk CRC";
        if (type == "IHDR") {
            EXPECT_EQ(be32(file + pos + 8), 3u);
            EXPECT_EQ(be32(file + pos + 12), 2u);
            EXPECT_EQ(file[pos + 16], 8);  // bit depth
            EXPECT_EQ(file[pos + 17], 2);  // RGB
        }
        if (type == "IDAT") idat.insert(idat.end(), file + pos + 8, file + pos + 8 + len);
        pos += 12 + len;
    }
    // The chunks must fill the file exactly, with nothing after the last one.
    EXPECT_EQ(pos, size);
    std::free(file);
    ASSERT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    // Each row unpacks to one filter byte and three pixels of three bytes, so 10 bytes.
    uint8_t raw[2 * 10];
    uLongf raw_size = sizeof raw;
    ASSERT_EQ(uncompress(raw, &raw_size, idat.data(), (uLong)idat.size()), Z_OK);
    ASSERT_EQ(raw_size, sizeof raw);
    for (int y = 0; y < 2; y++) {
        EXPECT_EQ(raw[y * 10], 0) << "filter byte";
        EXPECT_EQ(std::memcmp(raw + y * 10 + 1, rgb[y], 9), 0) << "row " << y;
    }

    // file still holds the pointer freed above, so this also shows that the encoder sets it to
    // null when it refuses a picture.
    HeadlessPicture empty{&pixels[0][0], 0, 2, 8};
    EXPECT_EQ(headless_encode_png(empty, &file), 0u);
    EXPECT_EQ(file, nullptr);
}

TEST(HeadlessFiles, WavIsLittleEndianStereoPcm)
{
    std::string path = temp_path("sound.wav");
    // A file left by an earlier run must not be taken for this run's output.
    std::remove(path.c_str());
    // The values include both ends of the 16-bit range and 0x1234, whose two bytes differ, so a
    // swapped byte order or a lost sign would show.
    const int16_t samples[6] = {1, -1, 0x1234, -32768, 32767, 0};
    char error[300] = "";
    ASSERT_EQ(headless_write_wav(path.c_str(), samples, 3, 44100, error, sizeof error), 1) << error;
    std::vector<uint8_t> f = read_file(path);
    // A 44-byte header, then three frames of two 16-bit samples, 12 bytes.
    ASSERT_EQ(f.size(), 44u + 12);
    EXPECT_EQ(std::memcmp(f.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own field and the tag before it, 8 bytes of the 56.
    EXPECT_EQ(get_le32(&f[4]), 36u + 12);
    EXPECT_EQ(std::memcmp(&f[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(get_le16(&f[20]), 1);  // PCM
    EXPECT_EQ(get_le16(&f[22]), 2);  // channels
    EXPECT_EQ(get_le32(&f[24]), 44100u);
    EXPECT_EQ(get_le32(&f[28]), 44100u * 4);
    EXPECT_EQ(get_le16(&f[32]), 4);
    EXPECT_EQ(get_le16(&f[34]), 16);
    EXPECT_EQ(std::memcmp(&f[36], "data", 4), 0);
    EXPECT_EQ(get_le32(&f[40]), 12u);
    for (int i = 0; i < 6; i++) EXPECT_EQ((int16_t)get_le16(&f[44 + 2 * i]), samples[i]);
    // The sound is written under a temporary name and renamed, so no such file may remain after
    // success.
    EXPECT_FALSE(file_exists(path + ".tmp"));
    std::remove(path.c_str());
}

// A plain file stands where the path needs a folder, so creating the temporary file inside it must
// fail on any system, whatever the user's rights.
TEST(HeadlessFiles, FailedWriteLeavesTheOldFile)
{
    // A target whose temporary file cannot be created: the existing file stays as it was.
    std::string dir_as_file = temp_path("not_a_folder");
    std::remove(dir_as_file.c_str());
    FILE *f = std::fopen(dir_as_file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
    const uint8_t data[4] = {1, 2, 3, 4};
    char error[300] = "";
    std::string inside = dir_as_file + "/dump.bin";
    EXPECT_EQ(headless_write_raw(inside.c_str(), data, sizeof data, error, sizeof error), 0);
    EXPECT_NE(std::strstr(error, "cannot"), nullptr) << error;
    EXPECT_EQ(read_file(dir_as_file), (std::vector<uint8_t>{'o', 'l', 'd'}));

    // Replacing an existing file works and leaves no temporary file.
    ASSERT_EQ(headless_write_raw(dir_as_file.c_str(), data, sizeof data, error, sizeof error), 1) << error;
    EXPECT_EQ(read_file(dir_as_file), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(file_exists(dir_as_file + ".tmp"));
    std::remove(dir_as_file.c_str());
}


// --bios: the core's BIOS names are looked up in the named folder; a name that would not
// fit is refused, never cut.
TEST(HeadlessBios, BiosNamesResolveInTheNamedFolder)
{
    // Longer than the resolver has room for, so joining it with the file name must be refused.
    const std::string long_folder(600, 'x');
    struct Case {
        const char *name;
        const char *folder;
        const char *asked;
        const char *resolved;  // null: refused
    } cases[] = {
        {"no_folder", nullptr, "BIOS\\bios_CD_U.bin", "BIOS\\bios_CD_U.bin"},
        {"folder", "/tmp/bios", "BIOS\\bios_CD_E.bin", "/tmp/bios/bios_CD_E.bin"},
        {"other_names_as_given", "/tmp/bios", "game.cue", "game.cue"},
        {"too_long", long_folder.c_str(), "BIOS\\bios_CD_J.bin", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set only around the call. It is a global pointer, and long_folder's text is gone once
        // the test ends, so it must not stay set.
        host_min_bios_folder = c.folder;
        const char *got = path_resolve(c.asked);
        host_min_bios_folder = nullptr;
        if (c.resolved) EXPECT_STREQ(got, c.resolved);
        else EXPECT_EQ(got, nullptr);
    }
}

// Games open through the program's game-file reader: a ZIP's game after a readme, a
// gzip, the .mdx and .68k forms the Open dialog offers; every refusal gives its reason,
// as the program's box does.
TEST(HeadlessLoad, GamesOpenThroughTheProgramsReaderAndRefusalsNameTheirReason)
{
    using namespace game_file_cases;
    char error[600];
    const Bytes game = md_game(0x20000);
    // .mdx: a 4-byte head, the image with every byte XOR 0x40, one byte more.
    Bytes mdx = {'M', 'D', 'X', '1'};
    // Together with the head and the tail byte, this makes a file of 0x20005 bytes for a game of
    // 0x20000.
    for (uint8_t b : game) mdx.push_back((uint8_t)(b ^ 0x40));
    mdx.push_back(0);
    const struct {
        const char *file;
        Bytes bytes;
    } opens[] = {
        {"readme_first.zip", zip({{"readme.txt", {'h', 'i'}}, {"Game (USA).md", game, 8}})},
        {"game.md.gz", gzip(game)},
        {"game.mdx", mdx},
        {"game.68k", game},
    };
    // Whatever the container, the loaded cartridge must be the same game: its size is compared
    // with the plain image, so wrappers and extra bytes have to be gone.
    for (const auto &o : opens) {
        SCOPED_TRACE(o.file);
        std::string path = temp_path(o.file);
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(o.bytes.data(), 1, o.bytes.size(), f);
        std::fclose(f);
        ASSERT_EQ(headless_load(path.c_str(), error, sizeof error), 1) << error;
        EXPECT_EQ(console_model, 0x80);
        EXPECT_EQ(cart_rom_size(), game.size());
        EXPECT_EQ(std::strncmp(rom_header_info.console, "SEGA", 4), 0);
        std::remove(path.c_str());
    }

    // The shared list of refusals, plus two that cannot be given as bytes in a table: a file that
    // does not exist and one over the size limit.
    std::vector<Refusal> cases = refusals();
    cases.push_back({"missing.md", {}, UNREADABLE});
    cases.push_back({"huge.bin", {}, TOO_LARGE});
    for (const Refusal &r : cases) {
        SCOPED_TRACE(r.file);
        std::string path = temp_path(r.file);
        if (!std::strcmp(r.file, "huge.bin")) {
            // One byte over the limit, the smallest size that must be refused.
            ASSERT_TRUE(sparse_file(path, (long)GAME_FILE_SIZE_LIMIT + 1));
        } else if (std::strcmp(r.file, "missing.md") != 0) {
            // Only missing.md skips both branches, so it is never created.
            FILE *f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            // An empty case still creates its file, but writes nothing, as the data pointer of an
            // empty vector may be null.
            if (!r.bytes.empty()) std::fwrite(r.bytes.data(), 1, r.bytes.size(), f);
            std::fclose(f);
        }
        EXPECT_EQ(headless_load(path.c_str(), error, sizeof error), 0);
        // The whole message is compared, so the path and the reason must both be exact.
        EXPECT_EQ(std::string(error), "cannot load \"" + path + "\": " + r.reason);
        std::remove(path.c_str());
    }

    // Discs, sheets and archives: each refused with its true cause, never run as a cartridge.
    const std::string folder = testing::TempDir();
    // The first file of a set is the one opened; the others are written beside it because a sheet
    // may refer to them.
    for (const SetRefusal &r : set_refusals("vantrel_headless_")) {
        const std::string path = folder + r.files[0].name;
        SCOPED_TRACE(path);
        ASSERT_TRUE(write_set(folder, r));
        EXPECT_EQ(headless_load(path.c_str(), error, sizeof error), 0);
        EXPECT_EQ(std::string(error), "cannot load \"" + path + "\": " + r.reason);
        remove_set(folder, r);
    }
}

}  // namespace
