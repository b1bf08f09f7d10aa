// The saved game list: round trips, files it must not use, what it holds and when it is
// read, written or deleted.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "browser_system.h"
#include "browser_test_support.h"
#include "game_list.h"
#include "base/paths.h"
#include "game_list_cache.h"
#include "test_cases.h"

namespace {

// Builds the four bytes low byte first whatever the host's byte order, because the cast keeps just
// the low 8 bits of each shift. le32(3) gives 03 00 00 00.
std::string le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[(size_t)i] = (char)(v >> (8 * i));
    return s;
}

// Lays out one record by hand, independent of the game's writer: path length in two bytes, path,
// console length in one byte, console, then size and time in eight bytes each, numbers low byte
// first. "C:\a.md" with "Mega Drive / Genesis" takes 2 + 7 + 1 + 20 + 8 + 8 = 46 bytes. Lengths
// are written unchecked, so a test can store a name that is too long.
std::string record_bytes(const std::string &path, const std::string &console, uint64_t size, uint64_t time)
{
    std::string s;
    s += (char)(path.size() & 0xFF);
    s += (char)(path.size() >> 8);
    s += path;
    s += (char)console.size();
    s += console;
    for (int i = 0; i < 8; i++) s += (char)(size >> (8 * i));
    for (int i = 0; i < 8; i++) s += (char)(time >> (8 * i));
    return s;
}

// Puts a 12-byte header (magic, version, unpacked length) before the zlib stream. A negative
// stated length means the payload's real one. The parameter is 64 bits wide so that -1 cannot be
// mistaken for a 32-bit length a test wants to claim.
std::string cache_file(const std::string &payload, const char *magic = "VNXL", uint32_t version = 3,
                       int64_t stated = -1)
{
    // n goes into compress2 as the room available and comes back as the bytes used. The resize
    // below must follow, or the file would end in unused zero bytes.
    uLongf n = compressBound((uLong)payload.size());
    std::string packed(n, '\0');
    compress2((Bytef *)&packed[0], &n, (const Bytef *)payload.data(), (uLong)payload.size(), 6);
    packed.resize(n);
    return std::string(magic, 4) + le32(version) + le32(stated < 0 ? (uint32_t)payload.size() : (uint32_t)stated) +
           packed;
}

class GameListCache : public BrowserTest {
protected:
    std::string cache_native(void) const { return native_path(browser_system.cache_path()); }
    // Binary mode keeps a byte 0x0A in the packed data from being widened to two on Windows. The
    // stream closes when the function returns, so the bytes are on file before a test calls the
    // reader.
    void write_cache(const std::string &bytes) const
    {
        std::ofstream out(cache_native(), std::ios::binary);
        out << bytes;
    }
    // A missing file gives an empty string, not an error, so a test that needs a file must check
    // the size or the content.
    std::string read_cache(void) const
    {
        std::ifstream in(cache_native(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The consoles of the saved records, read beside the list.
    std::vector<std::string> cached_consoles(void)
    {
        // The reader appends to the global list, so the list is pointed at a scratch array with
        // count 0 and put back afterwards. The live entries, including those still waiting for a
        // result, stay as they were. The array has the full GAME_LIST_MAX because the reader goes
        // by that limit.
        std::vector<GameListEntry> scratch_list(GAME_LIST_MAX);
        GameListEntry *held = game_list.entries;
        int count = game_list.count;
        game_list.entries = scratch_list.data();
        game_list.count = 0;
        game_list_cache_read();
        std::vector<std::string> consoles;
        for (int i = 0; i < game_list.count; i++) consoles.push_back(game_list.entries[i].console);
        // Sorted so that callers can compare without depending on the order of the saved records.
        std::sort(consoles.begin(), consoles.end());
        game_list.entries = held;
        game_list.count = count;
        return consoles;
    }
    // Appends straight to the global list with no check for a full one. The defaults make an entry
    // that the save keeps; settled 0 or history 1 makes one that it leaves out.
    void add(const std::string &path, const char *console, int settled = 1, int history = 0)
    {
        GameListEntry &e = game_list.entries[game_list.count++];
        std::memset(&e, 0, sizeof e);
        copy_cut(e.path, sizeof e.path, path.c_str());
        copy_cut(e.console, sizeof e.console, console);
        // The count has already gone up here, so the first entry added gets + 1 and the second +
        // 2. The base values need more than 32 bits, which shows up a size or time cut to four
        // bytes.
        e.size = 0x123456789ull + (uint64_t)game_list.count;
        e.write_time = 0x01D9000000000000ull + (uint64_t)game_list.count;
        e.console_settled = (uint8_t)settled;
        e.from_history = (uint8_t)history;
    }
};

TEST_F(GameListCache, LongPathsRoundTrip)
{
    // 3 + 508 = 511 characters, so the length needs both of its bytes (FF 01).
    std::string longest = "C:\\" + std::string(508, 'p');
    add(longest, "Mega Drive / Genesis");
    add("C:\\g\\pico.md", "Sega Pico");
    // This entry is not settled and the next comes from the history. Neither is saved, which is
    // why five entries go in and three come back.
    add("C:\\g\\pending.md", "Mega Drive / Genesis", 0);
    add("C:\\g\\played.md", "Mega Drive / Genesis", 1, 1);
    add("C:\\g\\long console.md", "123456789012345678901234567890123456789");
    game_list_cache_save();
    // The reader adds behind the entries already held, so the list is emptied first to make the
    // records start at index 0.
    game_list.count = 0;
    EXPECT_EQ(game_list_cache_read(), 3);
    ASSERT_EQ(game_list.count, 3);
    EXPECT_EQ(std::string(game_list.entries[0].path), longest);
    EXPECT_EQ(game_list.entries[0].size, 0x123456789ull + 1);
    EXPECT_EQ(game_list.entries[0].write_time, 0x01D9000000000000ull + 1);
    EXPECT_EQ(game_list.entries[0].console_settled, 1);
    EXPECT_STREQ(game_list.entries[1].console, "Sega Pico");
    // Slot 2 held the pending entry before the save. Finding the fifth entry there shows that
    // records left out leave no gap. Its console name has 39 characters.
    EXPECT_STREQ(game_list.entries[2].console, "123456789012345678901234567890123456789");
}

struct RejectCase {
    const char *name;
    std::string bytes;
};
VANTREL_PRINT_CASE_BY_NAME(RejectCase)
const std::string one_record = le32(1) + record_bytes("C:\\a.md", "Mega Drive / Genesis", 1, 2);
// Each case spoils one thing in a file that would otherwise yield one record. The payload is 4 +
// 46 = 50 bytes, so the stated lengths 51 and 49 miss by one either way. A length of 3 cannot even
// hold the record count. The first case is a bare header, and the cut stream keeps 8 bytes after
// it. This table must stay below one_record, since objects in a file are initialised in the order
// they are defined.
const RejectCase reject_cases[] = {
    {"12 bytes", cache_file(one_record).substr(0, 12)},
    {"wrong magic", cache_file(one_record, "VNXK")},
    {"version 2", cache_file(one_record, "VNXL", 2)},
    {"unpacked length 3", cache_file(one_record, "VNXL", 3, 3)},
    {"stated length too long", cache_file(one_record, "VNXL", 3, (int64_t)one_record.size() + 1)},
    {"stated length too short", cache_file(one_record, "VNXL", 3, (int64_t)one_record.size() - 1)},
    {"stated length of 1 GiB", cache_file(one_record, "VNXL", 3, 1ll << 30)},
    {"cut stream", cache_file(one_record).substr(0, 20)},
    {"garbage stream", "VNXL" + le32(3) + le32(30) + std::string(40, '\x55')},
};
class RejectedCache : public GameListCache, public ::testing::WithParamInterface<RejectCase> {};
// Reading must have no side effect on a file it refuses: nothing is added, and the bytes are
// neither rewritten nor deleted.
TEST_P(RejectedCache, IsIgnoredAndLeft)
{
    write_cache(GetParam().bytes);
    EXPECT_EQ(game_list_cache_read(), 0);
    EXPECT_EQ(game_list.count, 0);
    EXPECT_EQ(read_cache(), GetParam().bytes);
}
INSTANTIATE_TEST_SUITE_P(Files, RejectedCache, ::testing::ValuesIn(reject_cases), case_name<RejectCase>);

TEST_F(GameListCache, RejectedFileIsOverwrittenByTheNextBuild)
{
    // Eight bytes with the old version number, so the build has to go on without a saved list.
    write_cache("VNXL" + le32(2));
    put("a.sms", padded("", 64));
    game_list_build(0);
    std::string saved = read_cache();
    // More than 12 bytes means that something follows the header.
    ASSERT_GT(saved.size(), 12u);
    EXPECT_EQ(saved.substr(0, 8), "VNXL" + le32(3));
}

struct RecordsCase {
    const char *name;
    std::string payload;
    int kept;
};
VANTREL_PRINT_CASE_BY_NAME(RecordsCase)
const std::string two =
    record_bytes("C:\\a.md", "Mega Drive / Genesis", 1, 2) + record_bytes("C:\\b.gg", "Game Gear", 3, 4);
// These files have a sound header and stream; the trouble is inside the payload. The count is only
// an upper limit: 5 with two records gives 2, and 1 with two records gives 1. A record is taken
// whole or not at all, so losing the last 3 bytes of the second one's time leaves 1. The string
// made from "\x10\x00" needs its explicit length, as a plain literal would end at the zero byte.
const RecordsCase records_cases[] = {
    {"count above the records", le32(5) + two, 2},
    {"count below the records", le32(1) + two, 1},
    {"cut in the second record", le32(2) + two.substr(0, two.size() - 3), 1},
    {"path length above 511", le32(2) + two + std::string("\x00\x02", 2) + std::string(520, 'x'), 2},
    {"path running past the end", le32(3) + two + std::string("\x10\x00", 2) + "abc", 2},
    {"console name above 39", le32(3) + two + record_bytes("C:\\c.md", std::string(40, 'c'), 1, 1), 2},
    {"one byte left", le32(3) + two + "x", 2},
    {"only the count", le32(9), 0},
};
class CacheRecords : public GameListCache, public ::testing::WithParamInterface<RecordsCase> {};
// Records read before the damaged one are kept, unlike the header faults above, which lose the
// whole file.
TEST_P(CacheRecords, KeepsThoseThatFit)
{
    write_cache(cache_file(GetParam().payload));
    EXPECT_EQ(game_list_cache_read(), GetParam().kept);
    EXPECT_EQ(game_list.count, GetParam().kept);
    // Index 1 is filled only when two records were kept. Its size 3 and time 4 differ from the
    // first record's 1 and 2, so a reader that loses its place between records is noticed.
    if (GetParam().kept >= 2) {
        EXPECT_STREQ(game_list.entries[1].path, "C:\\b.gg");
        EXPECT_STREQ(game_list.entries[1].console, "Game Gear");
        EXPECT_EQ(game_list.entries[1].size, 3u);
        EXPECT_EQ(game_list.entries[1].write_time, 4u);
    }
}
INSTANTIATE_TEST_SUITE_P(Payloads, CacheRecords, ::testing::ValuesIn(records_cases), case_name<RecordsCase>);

TEST_F(GameListCache, ReaderStopsAtAFullList)
{
    std::string payload = le32(3) + two + record_bytes("C:\\c.md", "Mega Drive / Genesis", 1, 1);
    write_cache(cache_file(payload));
    // One slot is free and the file has three records, so one is added. The return value is the
    // number added, not the new total.
    game_list.count = GAME_LIST_MAX - 1;
    EXPECT_EQ(game_list_cache_read(), 1);
    EXPECT_EQ(game_list.count, GAME_LIST_MAX);
}

TEST_F(GameListCache, PendingPicoEntryIsSavedAfterItsResult)
{
    put("Pico Game.md", pico_cartridge(0x101));
    put("Columns.sms", padded("", 64));
    game_list_build(0);
    // The cartridge is still waiting for its result, so the build saved the other game alone.
    // cached_consoles leaves the live list in place, which deliver_posts needs to settle the
    // pending entry.
    EXPECT_EQ(cached_consoles(), std::vector<std::string>{"Master System"});
    deliver_posts();
    // The extra parentheses are needed because the macro would split its arguments at the comma
    // inside the braces.
    EXPECT_EQ(cached_consoles(), (std::vector<std::string>{"Master System", "Sega Pico"}));
}

TEST_F(GameListCache, CoverCacheOffLeavesTheFileAlone)
{
    // The saved record names the very game put in the folder, so the file would be of use to the
    // build if it were read.
    std::string old = cache_file(le32(1) + record_bytes(games_path("a.sms"), "Master System", 64, 1));
    write_cache(old);
    put("a.sms", padded("", 64));
    app_settings.cover_cache = 0;
    game_list_build(0);
    deliver_posts();
    // The counters catch what the byte comparison below cannot, such as a read or a rewrite with
    // the same content.
    EXPECT_EQ(record.cache_reads, 0);
    EXPECT_EQ(record.cache_writes, 0);
    EXPECT_EQ(record.cache_deletes, 0);
    EXPECT_EQ(read_cache(), old);
    EXPECT_EQ(game_list.count, 1);
}

TEST_F(GameListCache, NoFileIsMadeWithCoverCacheOff)
{
    app_settings.cover_cache = 0;
    put("a.sms", padded("", 64));
    game_list_build(0);
    EXPECT_EQ(platform_file_exists(browser_system.cache_path()), 0);
    // The same folder built again with the setting on does make the file, so its absence above
    // comes from the setting and not from an empty list.
    app_settings.cover_cache = 1;
    game_list_build(0);
    EXPECT_EQ(platform_file_exists(browser_system.cache_path()), 1);
    game_list_cache_delete();
    EXPECT_EQ(platform_file_exists(browser_system.cache_path()), 0);
}

}  // namespace
