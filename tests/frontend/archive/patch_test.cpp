// Soft patches: IPS records, run-length records, the "EOF" length and the 16 MiB limit;
// BPS patches from a small encoder of random edits of all four actions, refused on a
// wrong CRC or a header past the footer; patches inside archives; the messages.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "core/host.h"
#include "shell/game_session.h"
#include "ops/core_binding_ops.h"
#include "ops/history_ops.h"
#include "ops/notice_ops.h"
#include "ops/platform_ops.h"
#include "base/paths.h"
#include "patch.h"
#include "test_cases.h"

namespace {

// Gives the low bytes of v, highest first, as IPS stores its numbers: be(0x8000, 3) is 00 80 00.
// Bits above the requested width are dropped.
std::string be(uint32_t v, int bytes)
{
    std::string s;
    for (int i = bytes - 1; i >= 0; i--) s += (char)(v >> (8 * i));
    return s;
}
std::string le32(uint32_t v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; }
uint32_t crc(const std::string &s) { return (uint32_t)crc32(0, (const Bytef *)s.data(), (uInt)s.size()); }

// The bytes must number 1 to 65535: a size field of zero would turn the record into a run.
std::string ips_record(uint32_t offset, const std::string &bytes)
{
    return be(offset, 3) + be((uint32_t)bytes.size(), 2) + bytes;
}
// The zero size marks a run; a two-byte count and the single byte to repeat follow it.
std::string ips_run(uint32_t offset, uint32_t count, char value)
{
    return be(offset, 3) + be(0, 2) + be(count, 2) + value;
}

// The patch over a game of game_size bytes (byte i = i & 0xFF); 1 with the result size.
int ips(const std::string &patch, uint32_t game_size, uint32_t *size, std::vector<uint8_t> *game)
{
    // The whole 16 MiB buffer starts as 0xEE, so a gap the patch should zero-fill cannot pass by
    // chance, and records beyond the game have room to land.
    game->assign(PATCH_GAME_MAX, 0xEE);
    for (uint32_t i = 0; i < game_size; i++) (*game)[i] = (uint8_t)i;
    return patch_ips(game->data(), game_size, (const uint8_t *)patch.data(), (uint32_t)patch.size(), size);
}

// The size is compared only for applied patches, so refused cases carry 0. In the zero-fill case a
// 50-byte game gets two bytes at offset 100, giving 100 + 2 = 102; the run of 0x11 bytes at
// 0xFFFFF0 ends at 0x1000001, one byte over the limit.
struct IpsCase {
    const char *name;
    std::string patch;
    uint32_t game_size;
    int outcome;  // PatchOutcome
    uint32_t size;
};
VANTREL_PRINT_CASE_BY_NAME(IpsCase)
const IpsCase ips_cases[] = {
    {"eof length shortens to 32 KB", "PATCH" + ips_record(4, "ab") + "EOF" + be(0x8000, 3), 1u << 20, 1, 0x8000},
    {"four bytes after eof are ignored", "PATCH" + ips_record(4, "ab") + "EOF" + be(0x8000, 3) + "x", 1u << 20, 1,
     1u << 20},
    {"eof length above the size keeps it", std::string("PATCHEOF") + be(0x900, 3), 0x800, 1, 0x800},
    {"record at 0xFFFFFF of size 2 passes 16 MiB", "PATCH" + ips_record(0xFFFFFF, "ab") + "EOF", 64, PATCH_TOO_LARGE,
     0},
    {"record ending at 16 MiB", "PATCH" + ips_record(0xFFFFFF, "a") + "EOF", 64, 1, PATCH_GAME_MAX},
    {"run ending past 16 MiB", "PATCH" + ips_run(0xFFFFF0, 0x11, 'z') + "EOF", 64, PATCH_TOO_LARGE, 0},
    {"record past the end zero-fills", "PATCH" + ips_record(100, "xy") + "EOF", 50, 1, 102},
    {"no eof", "PATCH" + ips_record(4, "ab"), 64, 0, 0},
    {"record cut short", "PATCH" + ips_record(4, "abcd").substr(0, 7) + "EOF", 64, 0, 0},
    {"run cut short", "PATCH" + be(4, 3) + be(0, 2) + "\x01", 64, 0, 0},
    {"too short", "PATCHEO", 64, 0, 0},
};
class Ips : public ::testing::TestWithParam<IpsCase> {};
TEST_P(Ips, RecordsAndLimits)
{
    const IpsCase &c = GetParam();
    std::vector<uint8_t> game;
    uint32_t size = 0;
    ASSERT_EQ(ips(c.patch, c.game_size, &size, &game), c.outcome);
    if (c.outcome == PATCH_APPLIED) {
        EXPECT_EQ(size, c.size);
    }
}
INSTANTIATE_TEST_SUITE_P(Patches, Ips, ::testing::ValuesIn(ips_cases), case_name<IpsCase>);

// The record at 20 lies past the 16-byte game, so the size becomes 20 + 1 = 21 and bytes 16 to 19
// must turn from the 0xEE fill to zero, while the run covers 10 to 12.
TEST(IpsBytes, RecordsRunsAndTheZeroFilledGap)
{
    std::vector<uint8_t> game;
    uint32_t size = 0;
    ASSERT_EQ(ips("PATCH" + ips_record(2, "AB") + ips_run(10, 3, 'r') + ips_record(20, "Z") + "EOF", 16, &size, &game),
              1);
    EXPECT_EQ(size, 21u);
    const uint8_t expected[21] = {0, 1, 'A', 'B', 4, 5, 6, 7, 8, 9, 'r', 'r', 'r', 13, 14, 15, 0, 0, 0, 0, 'Z'};
    EXPECT_EQ(std::memcmp(game.data(), expected, sizeof expected), 0);
}

// ---- BPS ----------------------------------------------------------------------------

void number(std::string &o, uint64_t v)
{
    // Seven bits go out per byte, lowest first, and the top bit marks the last byte. The decrement
    // after each continued byte gives every value a single spelling: 127 is FF, 128 is 00 80, and
    // 300 is 2C 81, read back as 44 + (1 + 1) * 128.
    for (;;) {
        uint8_t x = v & 0x7F;
        v >>= 7;
        if (!v) {
            o += (char)(0x80 | x);
            return;
        }
        o += (char)x;
        v--;
    }
}
// The sign goes in bit 0 under the magnitude, so 3 becomes 6 and -3 becomes 7.
void signed_number(std::string &o, int64_t v) { number(o, (uint64_t)(v < 0 ? -v : v) << 1 | (v < 0)); }

struct Bps {
    std::string patch, target;
};

// Random edits of the source with every action; the header's metadata as given.
Bps bps_encode(const std::string &source, unsigned seed, const std::string &metadata = "")
{
    std::mt19937 rng(seed);
    std::string actions, target;
    // Copy offsets are stored relative to where the previous copy of the same kind ended, so each
    // kind keeps its own position, starting at 0.
    int64_t source_at = 0, target_at = 0;
    // The last action may overshoot, so the target ends between 6000 and 6063 bytes.
    while (target.size() < 6000) {
        uint32_t length = 1 + rng() % 64;
        int kind = (int)(rng() % 4);
        // Action 0 copies the source at the position the target has reached, so near and past the
        // source's end a literal replaces it.
        if (kind == 0 && target.size() + length > source.size()) kind = 1;
        if (kind == 3 && target.empty()) kind = 1;
        // The action takes the low two bits and length - 1 the rest: a literal of 5 bytes is 4 <<
        // 2 | 1 = 17.
        number(actions, (uint64_t)(length - 1) << 2 | (uint64_t)kind);
        if (kind == 0) {
            target += source.substr(target.size(), length);
        } else if (kind == 1) {
            std::string literal;
            for (uint32_t i = 0; i < length; i++) literal += (char)rng();
            actions += literal;
            target += literal;
        } else if (kind == 2) {
            // The source must be longer than the 64-byte maximum length, or this remainder would
            // divide by zero or wrap.
            int64_t to = rng() % (source.size() - length);
            signed_number(actions, to - source_at);
            target += source.substr((size_t)to, length);
            source_at = to + length;
        } else {
            int64_t to = rng() % target.size();
            signed_number(actions, to - target_at);
            // Copying byte by byte lets the range run into what is being appended: from "ab",
            // position 1 and length 3 give "abbbb".
            for (uint32_t i = 0; i < length; i++) target += target[(size_t)to + i];  // may overlap
            target_at = to + length;
        }
    }
    std::string p = "BPS1";
    number(p, source.size());
    number(p, target.size());
    number(p, metadata.size());
    p += metadata + actions + le32(crc(source)) + le32(crc(target));
    // The last CRC covers all bytes before it, including the two other CRCs, so it has to be added
    // last.
    p += le32(crc(p));
    return {p, target};
}

// The target is set only when the patch applied; out starts null so that freeing it is valid after
// a refusal that allocated nothing.
int bps(const std::string &source, const std::string &patch, std::string *target)
{
    uint8_t *out = nullptr;
    uint32_t size = 0;
    int ok = patch_bps((const uint8_t *)source.data(), (uint32_t)source.size(), (const uint8_t *)patch.data(),
                       (uint32_t)patch.size(), &out, &size);
    if (ok == PATCH_APPLIED) target->assign((const char *)out, size);
    std::free(out);
    return ok;
}

TEST(BpsPatch, RandomEditsOfAllFourActionsRoundTrip)
{
    std::string source = rom_bytes(5000, 11);
    for (unsigned seed = 1; seed <= 20; seed++) {
        // Odd seeds add metadata, which the decoder has to skip to find the first action.
        Bps b = bps_encode(source, seed, seed % 2 ? "<meta/>" : "");
        std::string target;
        ASSERT_EQ(bps(source, b.patch, &target), 1) << seed;
        EXPECT_EQ(target, b.target) << seed;
    }
}

TEST(BpsPatch, WrongCrcsAndHeadersPastTheFooterAreRefusedWithTheirCause)
{
    std::string source = rom_bytes(5000, 11), target;
    Bps b = bps_encode(source, 3);
    std::string other = source;
    // One flipped bit keeps the size equal, so only the source CRC can tell the games apart.
    other[17] ^= 1;
    EXPECT_EQ(bps(other, b.patch, &target), PATCH_OTHER_GAME);  // made for another revision
    std::string wrong_target = b.patch;
    // The footer is 12 bytes, with the target CRC starting 8 from the end. The change also breaks
    // the patch's own CRC, which covers it.
    wrong_target[wrong_target.size() - 8] ^= 1;
    EXPECT_EQ(bps(source, wrong_target, &target), PATCH_DAMAGED);
    // Metadata longer than what lies before the footer.
    std::string p = "BPS1";
    number(p, source.size());
    number(p, 10);
    number(p, 1000);
    p += "abc" + le32(crc(source)) + le32(0) + le32(0);
    EXPECT_EQ(bps(source, p, &target), PATCH_DAMAGED);
    // A source size that is not the game's.
    std::string q = "BPS1";
    number(q, source.size() + 1);
    number(q, 1);
    number(q, 0);
    number(q, 1 << 2 | 1);
    q += "xx" + le32(crc(source)) + le32(crc("xx")) + le32(0);
    EXPECT_EQ(bps(source, q, &target), PATCH_OTHER_GAME);
    // A target larger than 16 MiB.
    std::string r = "BPS1";
    number(r, source.size());
    // The size in the header must cause this refusal by itself, as only two bytes follow where the
    // actions go.
    number(r, PATCH_GAME_MAX + 1ull);
    number(r, 0);
    r += "xx" + le32(crc(source)) + le32(0) + le32(0);
    EXPECT_EQ(bps(source, r, &target), PATCH_TOO_LARGE);
}

// ---- patch_apply over files ------------------------------------------------------------

class PatchApply : public ::testing::Test {
protected:
    void SetUp() override { put_file("pa_game.md", game); }
    // The patched copy is named after the process, so the tests here share it; one left behind
    // would spoil the next test's check that nothing was written.
    void TearDown() override
    {
        for (const char *f : {"pa_game.md", "pa_game.cue", "pa.ips", "pa.bps", "pa.zip", "pa.7z", "pa.txt"})
            std::remove(f);
        std::remove(written().c_str());
    }
    // Has to spell the name patch_apply builds, since the tests look for the copy at this path.
    static std::string written(void) { return temp_name("vtrlpatch", "..md"); }
    int apply(const char *patch, const char *game_file = "pa_game.md")
    {
        out[0] = 0;
        return patch_apply(patch, game_file, out, sizeof out, message, sizeof message);
    }
    const std::string game = rom_bytes(4000, 21);
    char out[512], message[200];
};

TEST_F(PatchApply, AnIpsPatchIsWrittenToTheTemporaryFileWithTheProcessId)
{
    put_file("pa.ips", "PATCH" + ips_record(0, "XY") + "EOF");
    ASSERT_EQ(apply("pa.ips"), 1);
    EXPECT_STREQ(message, "Patch applied: pa.ips");
    EXPECT_EQ(std::string(out), written());
    EXPECT_EQ(read_file(out), "XY" + game.substr(2));
}

TEST_F(PatchApply, AWrongSourceCrcIsRefusedBeforeAnythingIsWritten)
{
    // The patch comes from bytes of the same length but another seed, so the sizes agree and the
    // CRC decides.
    Bps b = bps_encode(rom_bytes(4000, 22), 5);
    put_file("pa.bps", b.patch);
    EXPECT_EQ(apply("pa.bps"), 0);
    EXPECT_STREQ(message, "The patch pa.bps does not fit this game, so it was not applied.");
    EXPECT_FALSE(file_exists(written()));
    Bps right = bps_encode(game, 5);
    put_file("pa.bps", right.patch);
    ASSERT_EQ(apply("pa.bps"), 1);
    EXPECT_EQ(read_file(out), right.target);
}

TEST_F(PatchApply, PatchesInsideAZipAndASevenZipWithAFolderFirst)
{
    std::string ips_patch = "PATCH" + ips_record(1, "Q") + "EOF";
    make_zip("pa.zip", {{"fix.ips", ips_patch}, {"readme.txt", "r"}});
    ASSERT_EQ(apply("pa.zip"), 1);
    EXPECT_STREQ(message, "Patch applied: pa.zip");
    EXPECT_EQ(read_file(out)[1], 'Q');
    std::remove(out);
    // The folder entry holds no patch, so the search has to go on past it to the file inside.
    if (!make_7z("pa.7z", {{"a folder/", ""}, {"a folder/fix.ips", ips_patch}}, "-m0=LZMA2"))
        GTEST_SKIP() << "the 7zip tool cannot run here";
    ASSERT_EQ(apply("pa.7z"), 1);
    EXPECT_EQ(read_file(out)[1], 'Q');
}

// Each refusal names its cause: a disc, a file that cannot be read, a file that is no
// patch, a damaged patch, one made for another game, one that would make the game too
// large, and a patched game that cannot be written.
TEST_F(PatchApply, MessagesOfRefusals)
{
    const std::string no_patch = "The file pa.txt is not an IPS or BPS patch, so nothing was applied.";
    const std::string damaged = "The patch pa.txt is damaged or cut short, so it was not applied.";
    Bps other_game = bps_encode(rom_bytes(4000, 23), 7);
    struct {
        bool present;
        std::string bytes;
        const char *game_file;
        std::string message;
    } cases[] = {
        {true, "PATCH" + ips_record(0, "x") + "EOF", "pa_game.cue", "Disc games cannot be patched."},
        {false, "", "pa_game.md", "The game or the patch could not be read."},
        {true, "", "pa_game.md", "The game or the patch could not be read."},
        {true, "PATC", "pa_game.md", no_patch},
        {true, "HELLO WORLD", "pa_game.md", no_patch},
        {true,
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0\0\0",
                     12),
         "pa_game.md", no_patch},
        {true, "PATCH" + ips_record(0, "x"), "pa_game.md", damaged},
        {true, "PATCH" + ips_record(0, "abcd").substr(0, 7) + "EOF", "pa_game.md", damaged},
        {true, "BPS1" + std::string(10, '\x80'), "pa_game.md", damaged},
        {true, other_game.patch, "pa_game.md", "The patch pa.txt does not fit this game, so it was not applied."},
        {true, "PATCH" + ips_record(0xFFFFFF, "ab") + "EOF", "pa_game.md",
         "The patch pa.txt would make the game larger than 16 MB, so it was not applied."},
    };
    for (const auto &c : cases) {
        // Each case reuses pa.txt, so the previous one's file must go before the missing-file case
        // runs.
        std::remove("pa.txt");
        if (c.present) put_file("pa.txt", c.bytes);
        EXPECT_EQ(apply("pa.txt", c.game_file), 0) << c.message;
        EXPECT_EQ(std::string(message), c.message);
        EXPECT_FALSE(file_exists(written()));
    }
    put_file("pa.ips", "PATCH" + ips_record(0, "X") + "EOF");
    EXPECT_EQ(apply("pa.ips", "missing.md"), 0);
    EXPECT_STREQ(message, "The game or the patch could not be read.");
    // A folder where the patched copy goes: it cannot be written.
    ASSERT_TRUE(platform_make_folder(written().c_str()));
    // Game and patch are both good here, so writing the copy is the step left to fail.
    EXPECT_EQ(apply("pa.ips"), 0);
    EXPECT_STREQ(message,
                 "The patched game could not be written to the temporary folder, so the patch pa.ips was not applied.");
    // On Windows std::remove does not delete a folder, so TearDown alone would leave this one in
    // the way of later tests.
    platform_remove_folder(written().c_str());
}

}  // namespace

namespace {

// The fakes are plain functions put into the ops tables and cannot capture a test object, so what
// they see is kept in globals.
std::string last_notice, last_box;
void notice(const char *text) { last_notice = text; }
int box(const char *text, int) { return last_box = text, 0; }
std::string loaded_copy;
// Keeps the file's bytes rather than its path, because patch_command removes the copy before the
// test can look at it.
int load(const char *path) { return loaded_copy = read_file(path), 0; }
const char *mega_drive(const char *) { return "Mega Drive / Genesis"; }

// Puts fakes into the shared ops tables and restores them afterwards, with the game state cleared,
// so that no test starts with another's game or handlers.
class PatchCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        notice_ops.notify = notice;
        platform_ops.message_box = box;
        platform_ops.path_kind = [](const char *path) { return platform_file_exists(path) ? 1 : 0; };
        platform_ops.delete_file = [](const char *path) { platform_delete_file(path); };
        core_binding_ops.load_game = load;
        history_ops.system_name_of_file = mega_drive;
        last_notice = last_box = loaded_copy = "";
        put_file("pc_game.md", game);
    }
    void TearDown() override
    {
        game_running = 0;
        current_game_path[0] = 0;
        notice_ops_reset();
        platform_ops_reset();
        core_binding_ops_reset();
        history_ops_reset();
        std::remove("pc_game.md");
        std::remove("pc.ips");
    }
    const std::string game = rom_bytes(3000, 31);
};

TEST_F(PatchCommand, WithoutAGameItAsksForOne)
{
    patch_command("pc.ips");
    EXPECT_EQ(last_notice, "Open a game first");
}

TEST_F(PatchCommand, ThePatchedCopyIsLoadedUnderTheGamesPathAndRemoved)
{
    game_running = 1;
    std::snprintf(current_game_path, sizeof current_game_path, "pc_game.md");
    put_file("pc.ips", "PATCH" + ips_record(0, "Z") + "EOF");
    patch_command("pc.ips");
    EXPECT_TRUE(loaded_copy == "Z" + game.substr(1));
    EXPECT_EQ(patched_game_path[0], 0);
    EXPECT_FALSE(file_exists(temp_name("vtrlpatch", "..md")));

    // An open that stops before loading (the game file went) leaves no copy either.
    game_running = 1;
    std::remove("pc_game.md");
    put_file("pc_copy.md", game);
    std::snprintf(current_game_path, sizeof current_game_path, "pc_copy.md");
    // With no system name the open ends before load is called, so the copy has to be removed on
    // that path too.
    history_ops.system_name_of_file = [](const char *) -> const char * { return nullptr; };
    patch_command("pc.ips");
    EXPECT_FALSE(file_exists(temp_name("vtrlpatch", "..md")));
    std::remove("pc_copy.md");
    history_ops.system_name_of_file = mega_drive;
    put_file("pc_game.md", game);

    // A patch that cannot be applied shows its box and loads nothing.
    game_running = 1;
    std::snprintf(current_game_path, sizeof current_game_path, "pc_game.md");
    // Cleared so that the empty value at the end shows load was not called again.
    loaded_copy = "";
    put_file("pc.ips", "PATCH" + ips_record(0, "Z"));
    patch_command("pc.ips");
    EXPECT_EQ(last_box, "The patch pc.ips is damaged or cut short, so it was not applied.");
    EXPECT_EQ(loaded_copy, "");
}

}  // namespace
