// The thumbnail cache file: its key, the checks at open, the records kept and replaced,
// the size cap, compaction and the failures of each write.
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "cover_files.h"
#include "cover_system.h"
#include "browser_test_support.h"
#include "cover_test_support.h"
#include "cover_thumbnail.h"
#include "base/file_layer.h"
#include "test_cases.h"
#include "thumbs_cache.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace thumbs_cache_test {

namespace {

const char *const GAME = "D:\\Games\\Sonic.md";
const char *const MD = "Mega Drive / Genesis";

// Pins exact values because the keys are written to disk: a changed hash would orphan the records
// already stored there. Upper and lower case give one key, as do slash and backslash, while side
// and shape each change it.
TEST(ThumbsKey, UsesItsOwnStartAndFoldsCaseAndSlashes)
{
    EXPECT_EQ(thumbs_key("abc", 96, 0), 0xC07EBE9724709E25ull);
    EXPECT_EQ(thumbs_key("ABC", 96, 0), 0xC07EBE9724709E25ull);
    EXPECT_EQ(thumbs_key("abc", 96, 16), 0xC07ECE972470B955ull);
    EXPECT_EQ(thumbs_key("C:/x", 96, 0), thumbs_key("c:\\X", 96, 0));
    EXPECT_NE(thumbs_key("abc", 128, 0), thumbs_key("abc", 96, 0));
}

// The 8 bytes that start the file: a four-byte mark, then the version in little-endian order. The
// length is passed to the string explicitly because version 1 contains zero bytes, which would
// otherwise end it early.
std::string header(uint32_t version)
{
    uint8_t h[8] = {'T', 'M', 'B', '2'};
    put_le32(h + 4, version);
    return std::string((const char *)h, 8);
}

// A record with a real packed payload of side x side pixels of one byte value.
std::string record(uint64_t key, uint32_t side, uint8_t fill = 7, uint32_t shape = 0)
{
    std::vector<uint8_t> raw((size_t)side * side * 4, fill);
    // compressBound gives the worst-case length for the buffer. compress2 then lowers n to the
    // length really used, and that value goes into the header and limits the payload copied.
    uLongf n = compressBound((uLong)raw.size());
    std::vector<uint8_t> packed(n);
    compress2(packed.data(), &n, raw.data(), (uLong)raw.size(), 1);
    uint8_t h[40] = {};
    put_le64(h, key);
    put_le32(h + 8, side);
    put_le32(h + 12, shape);
    put_le32(h + 32, side * side * 4);
    put_le32(h + 36, (uint32_t)n);
    return std::string((const char *)h, 40) + std::string((const char *)packed.data(), n);
}

// A record header whose payload the file only reserves (its bytes are never read).
std::string header_only(uint64_t key, uint32_t side, uint32_t stored, uint64_t time = 0)
{
    uint8_t h[40] = {};
    put_le64(h, key);
    put_le32(h + 8, side);
    put_le64(h + 24, time);
    // The unpacked length has to agree with the side, 16 bytes for side 2, or the scan would stop
    // at this record.
    put_le32(h + 32, side * side * 4);
    put_le32(h + 36, stored);
    return std::string((const char *)h, 40);
}

// Fixture with one cover on disk for the default game. Tests either ask for thumbnails through the
// public call or write thumbs.dat themselves and then open it, and compare the file's length with
// the counters in thumbs_cache.
class ThumbsTest : public CoverTest {
protected:
    void SetUp() override
    {
        CoverTest::SetUp();
        cover_path = picture("MegaDrive\\Sonic.png", 4, 4, solid(4, 4, 200, 100, 50));
    }
    void *thumb(int side, const char *game = GAME)
    {
        // Starting from "not looked up" on each call makes the cover search run afresh, so no
        // earlier answer is reused. The caller has to delete the returned bitmap.
        uint8_t place = COVER_NOT_LOOKED_UP;
        return cover_get_thumbnail(game, MD, side, &place);
    }
    // Gets a thumbnail and drops it; true when one came.
    bool shown(int side, const char *game = GAME)
    {
        void *b = thumb(side, game);
        cover_system.bitmap_delete(b);
        return b != nullptr;
    }
    // Opens the cache without asking for a thumbnail, so a test can look at the result of the scan
    // alone. The lock is held around the call.
    int open_now(void)
    {
        cover_system.lock_enter(thumbs_cache.lock);
        int ok = thumbs_cache_open();
        cover_system.lock_leave(thumbs_cache.lock);
        return ok;
    }
    // Forgets the open file and index, as a new run would.
    void restart(void) { thumbs_cache_reset(); }
    // Writes the content and then sets the file's length. Growing it this way fills the rest with
    // zeros, so files of hundreds of MiB need no such buffer in the test.
    void sparse(const std::string &content, uint64_t size)
    {
        bytes("thumbs.dat", content);
        std::filesystem::resize_file(native_path(at("thumbs.dat")), size);
    }
    uint64_t dat(void) const { return length("thumbs.dat"); }
    std::string cover_path;
};

TEST_F(ThumbsTest, ShortForeignAndOversizedFilesAreEmptied)
{
    struct Row {
        std::string content;
        uint64_t size;
    } rows[] = {{"TMB2x", 5}, {"TMB1" + std::string(60, 'x'), 64}, {header(7), 314572801}};
    for (const Row &r : rows) {
        restart();
        sparse(r.content, r.size);
        ASSERT_EQ(open_now(), 1);
        // The version tells the cases apart: an emptied file gets a fresh header with version 1,
        // so the 7 of the third row is gone.
        EXPECT_EQ(read("thumbs.dat"), header(1));
        EXPECT_EQ(thumbs_cache.append_offset, 8u);
    }
}

TEST_F(ThumbsTest, AnyVersionIsScannedUpToTheCap)
{
    std::string file = header(0xDEADBEEF) + record(5, 2) + record(9, 3);
    bytes("thumbs.dat", file);
    ASSERT_EQ(open_now(), 1);
    EXPECT_EQ(thumbs_cache.count, 2u);
    EXPECT_EQ(thumbs_cache.append_offset, file.size());
    // The whole file is compared, so the odd version number in the header must survive the open
    // unchanged.
    EXPECT_EQ(read("thumbs.dat"), file);
    // Exactly 300 MiB is scanned (its zero tail is no record and is cut), not emptied.
    restart();
    sparse(header(7), 314572800);
    ASSERT_EQ(open_now(), 1);
    EXPECT_EQ(read("thumbs.dat"), header(7));
}

TEST_F(ThumbsTest, DamagedTailIsCutAndTheNextRecordGoesThere)
{
    std::string good = header(1) + record(5, 2);
    struct Row {
        const char *name;
        std::string tail;
    } rows[] = {{"cut_record", record(9, 3).substr(0, 30)},
                {"cut_payload", record(9, 3).substr(0, 45)},
                {"side_2000", header_only(9, 2000, 10) + std::string(10, 'x') + record(11, 2)},
                {"stored_0", header_only(9, 2, 0) + record(11, 2)},
                {"raw_size_wrong", record(9, 3).replace(32, 4, std::string("\x01\x00\x00\x00", 4)) + record(11, 2)}};
    for (const Row &r : rows) {
        restart();
        bytes("thumbs.dat", good + r.tail);
        ASSERT_EQ(open_now(), 1) << r.name;
        EXPECT_EQ(dat(), good.size()) << r.name;
        EXPECT_EQ(thumbs_cache.count, 1u) << r.name;
    }
    // Works on the file the last row left behind. The new record must start exactly where the
    // damage was cut, so its key is read at that offset.
    ASSERT_TRUE(shown(96));
    EXPECT_EQ(read("thumbs.dat").substr(0, good.size()), good);
    EXPECT_GT(dat(), good.size());
    EXPECT_EQ(thumbs_cache.count, 2u);
    uint8_t h[40];
    std::memcpy(h, read("thumbs.dat").data() + good.size(), 40);
    EXPECT_EQ(get_le64(h), thumbs_key(cover_path.c_str(), 96, 0));
}

TEST_F(ThumbsTest, SizesShareNothingAndAReplacedPictureLeavesOneDeadRecord)
{
    ASSERT_TRUE(shown(96));
    // Length of the first record, its header and payload without the 8-byte file header. This is
    // the waste expected once that record is replaced.
    uint64_t first = dat() - 8;
    ASSERT_TRUE(shown(128));
    EXPECT_EQ(thumbs_cache.count, 2u);
    uint64_t two = dat();
    int opens = cover_calls.opens;
    ASSERT_TRUE(shown(96));  // from the file
    EXPECT_EQ(dat(), two);
    EXPECT_EQ(cover_calls.opens, opens);
    picture("MegaDrive\\Sonic.png", 4, 4, solid(4, 4, 1, 2, 3));
    // The stored record counts as current only while the picture's stamp matches, so the rewritten
    // picture needs a different time even if its length stays the same.
    touch_later("MegaDrive\\Sonic.png");
    ASSERT_TRUE(shown(96));
    // The new record takes over the key in the index, so the count stays at 2 while the file
    // grows. The old bytes remain in place and are only counted as dead.
    EXPECT_EQ(thumbs_cache.count, 2u);
    EXPECT_GT(dat(), two);
    EXPECT_EQ(thumbs_cache.append_offset, dat());
    EXPECT_EQ(thumbs_cache.dead_bytes, first);
    // The next run reads three records, one of them replaced.
    restart();
    ASSERT_EQ(open_now(), 1);
    EXPECT_EQ(thumbs_cache.count, 2u);
    EXPECT_EQ(thumbs_cache.append_offset, dat());
    EXPECT_EQ(thumbs_cache.dead_bytes, first);
}

// The two games differ in folder and extension but lead to the same cover. The key is built from
// the cover's path, so the second request finds the first one's record.
TEST_F(ThumbsTest, GamesSharingACoverShareItsRecords)
{
    ASSERT_TRUE(shown(96, "D:\\Games\\Sonic.md"));
    uint64_t one = dat();
    ASSERT_TRUE(shown(96, "E:\\Other\\Sonic.bin"));
    EXPECT_EQ(dat(), one);
    EXPECT_EQ(thumbs_cache.count, 1u);
}

TEST_F(ThumbsTest, HitGivesTheStoredPixels)
{
    cover_set_shape(COVER_BOX, 1);
    void *made = thumb(32);
    ASSERT_NE(made, nullptr);
    // Drops the decoded pictures held in memory. Without this a second thumbnail could be made
    // with no file opened, and the unchanged open count below would not prove that the pixels came
    // from the cache.
    decoded_slots_free();
    int w, h;
    std::vector<uint8_t> first(cover_system.bitmap_bits(made, &w, &h),
                               cover_system.bitmap_bits(made, &w, &h) + 32 * 32 * 4);
    cover_system.bitmap_delete(made);
    int opens = cover_calls.opens;
    void *hit = thumb(32);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(cover_calls.opens, opens);  // no decode
    EXPECT_EQ(std::vector<uint8_t>(cover_system.bitmap_bits(hit, &w, &h),
                                   cover_system.bitmap_bits(hit, &w, &h) + 32 * 32 * 4),
              first);
    cover_system.bitmap_delete(hit);
    cover_set_shape(COVER_BOX, 0);  // another shape stamp: another record
    ASSERT_TRUE(shown(32));
    EXPECT_EQ(thumbs_cache.count, 2u);
}

TEST_F(ThumbsTest, UnreadablePayloadIsMadeAgainAndAppended)
{
    uint64_t size = 0, time = 0;
    ASSERT_TRUE(cover_system.stamp(cover_path.c_str(), &size, &time));
    std::string bad = header_only(thumbs_key(cover_path.c_str(), 8, 0), 8, 20);
    // The real size and time of the cover make the record look current. Otherwise it would be
    // replaced for its stamp and the bad payload would never be unpacked.
    put_le64((uint8_t *)&bad[16], size);
    put_le64((uint8_t *)&bad[24], time);
    bytes("thumbs.dat", header(1) + bad + std::string(20, 'z'));
    ASSERT_TRUE(shown(8));
    EXPECT_EQ(thumbs_cache.count, 1u);
    // The bad record is 40 header bytes and 20 of payload. With the file header it ends at 68, so
    // a longer file shows that the new record was appended after it.
    EXPECT_EQ(thumbs_cache.dead_bytes, 60u);
    EXPECT_GT(dat(), 68u);
}

TEST_F(ThumbsTest, RecordEndingAtTheCapIsStoredOneByteMoreIsNot)
{
    ASSERT_TRUE(shown(64));
    // The length of this thumbnail's record, measured once so that the offset can be set to make
    // the same record end exactly at the limit.
    uint64_t n = dat() - 8;
    for (uint64_t extra : {0, 1}) {
        // The result is the number of records dropped. It is 1 in both rounds: first the record
        // from above, then the one stored with extra 0, so the order of the rounds matters.
        ASSERT_EQ(cover_cache_clear(), 1);
        ASSERT_EQ(open_now(), 1);
        // Moves the append position without writing anything. With extra 0 the record ends at
        // THUMBS_FILE_MAX and the file grows to that length; with extra 1 it would end one byte
        // beyond, so the thumbnail is shown but the file keeps its 8 bytes.
        thumbs_cache.append_offset = THUMBS_FILE_MAX - n + extra;
        ASSERT_TRUE(shown(64));
        EXPECT_EQ(thumbs_cache.count, extra ? 0u : 1u) << extra;
        EXPECT_EQ(dat(), extra ? 8u : THUMBS_FILE_MAX) << extra;
    }
}

TEST_F(ThumbsTest, OpenCompactsOnlyWhenTheWasteIsLargeAndAQuarterOfTheFile)
{
    const uint32_t big = 600000;  // three copies: 1,200,080 dead bytes
    struct Row {
        int copies;
        uint64_t live_extra;  // another live record's payload
        bool compacted;
    } rows[] = {{2, 0, false}, {3, 0, true}, {3, 4000000, false}};
    for (const Row &r : rows) {
        restart();
        std::string file = header(1);
        // Each copy is filled with its own number, so the surviving payload shows which one was
        // kept.
        for (int i = 0; i < r.copies; i++) file += header_only(77, 2, big) + std::string(big, (char)i);
        if (r.live_extra) file += header_only(78, 2, (uint32_t)r.live_extra) + std::string(r.live_extra, 'q');
        bytes("thumbs.dat", file);
        ASSERT_EQ(open_now(), 1);
        uint64_t live = 8 + 40 + big + (r.live_extra ? 40 + r.live_extra : 0);
        EXPECT_EQ(dat(), r.compacted ? live : file.size()) << r.copies << " " << r.live_extra;
        EXPECT_EQ(thumbs_cache.dead_bytes, r.compacted ? 0u : (uint64_t)(r.copies - 1) * (40 + big));
        EXPECT_FALSE(present("thumbs.dat.tmp"));
        if (r.compacted) {
            std::string out = read("thumbs.dat");
            EXPECT_EQ(out.substr(8 + 40, 4), std::string(4, (char)(r.copies - 1)));  // the newest copy
        }
    }
}

TEST_F(ThumbsTest, StoreCompactsWhenTheWasteIsOver16MiBAndHalfTheFile)
{
    uint64_t size = 0, time = 0;
    ASSERT_TRUE(cover_system.stamp(cover_path.c_str(), &size, &time));
    uint64_t key = thumbs_key(cover_path.c_str(), 16, 0);
    for (bool other_live : {false, true}) {
        restart();
        // The time is off by one, so the record is found by its key but is out of date. Making the
        // thumbnail then turns the whole record into waste in a single store. Opening finds no
        // duplicate keys and so has nothing to compact.
        std::string stale = header_only(key, 16, THUMBS_STORED_MAX, time + 1);
        uint64_t end = 8 + 40 + (uint64_t)THUMBS_STORED_MAX;
        std::string file = header(1) + stale;
        if (other_live) {
            // A second live record of the same length keeps the waste under half.
            bytes("thumbs.dat", file);
            std::filesystem::resize_file(native_path(at("thumbs.dat")), end);
            // Opening for both reading and writing keeps the existing content. The second header
            // goes right after the first record's reserved payload.
            std::fstream f(native_path(at("thumbs.dat")), std::ios::in | std::ios::out | std::ios::binary);
            f.seekp((std::streamoff)end);
            f << header_only(key + 1, 16, THUMBS_STORED_MAX);
            f.close();
            end += 40 + (uint64_t)THUMBS_STORED_MAX;
            std::filesystem::resize_file(native_path(at("thumbs.dat")), end);
        } else {
            sparse(file, end);
        }
        ASSERT_TRUE(shown(16));
        uint64_t dead = 40 + (uint64_t)THUMBS_STORED_MAX;
        if (other_live) {
            // The file holds the dead record, a live one of equal length and the new one, so the
            // waste is just under half and stays.
            EXPECT_EQ(thumbs_cache.dead_bytes, dead);
            EXPECT_GT(dat(), end);
        } else {
            EXPECT_EQ(thumbs_cache.dead_bytes, 0u);
            EXPECT_LT(dat(), 200u);
            EXPECT_EQ(thumbs_cache.append_offset, dat());
            // Opening again proves that the compacted file can be scanned and still yields the
            // record.
            restart();
            ASSERT_TRUE(shown(16));
            EXPECT_EQ(thumbs_cache.count, 1u);
        }
    }
}

int shape_flips;
// Stands in for the call that opens the cover, which happens in the middle of making a thumbnail.
// The shape is thus changed after the request began and before its result could be stored.
FILE *open_and_flip(const char *path)
{
    shape_flips++;
    cover_set_shape(COVER_WIDE, 0);
    return file_open(path, "rb");
}

TEST_F(ThumbsTest, ShapeChangedWhileMakingKeepsTheThumbnailOutOfTheFile)
{
    cover_system.open_read = open_and_flip;
    shape_flips = 0;
    ASSERT_TRUE(shown(32));
    EXPECT_EQ(shape_flips, 1);
    EXPECT_EQ(thumbs_cache.count, 0u);
    // Only the file header is there: the thumbnail was shown, but its shape was no longer the
    // current one when it came to storing.
    EXPECT_EQ(dat(), 8u);
}

// Switches read by the replacement calls below. A writes_left of -1 means no limit; a positive
// number counts down to 0, and from then on each write fails until the test sets it again.
struct FailState {
    int writes_left = -1;  // writes that still succeed; then half a write and an error
    bool move_fails = false, reopen_fails = false;
} fail;
CoverSystem real;

int64_t failing_write(void *file, const void *data, uint32_t count)
{
    if (fail.writes_left == 0) {
        // Half of the data really reaches the file, as on a disk that fills up, so the cache has
        // to cut off a partial write and not merely notice the error.
        real.write(file, data, count / 2);
        return -1;
    }
    if (fail.writes_left > 0) fail.writes_left--;
    return real.write(file, data, count);
}
int failing_move(const char *from, const char *to) { return fail.move_fails ? 0 : real.move_replace(from, to); }
void *failing_open(const char *path, int create)
{
    // Only opens that do not create the file can fail. The first open of the cache still works,
    // and the failure hits the reopen after a compaction.
    return !create && fail.reopen_fails ? nullptr : real.open_shared(path, create);
}

class ThumbsFailTest : public ThumbsTest {
protected:
    void SetUp() override
    {
        ThumbsTest::SetUp();
        // The working calls have to be saved before they are replaced, since the failing versions
        // pass on to them and would otherwise call themselves.
        real = cover_system;
        fail = FailState{};
        cover_system.write = failing_write;
        cover_system.move_replace = failing_move;
        cover_system.open_shared = failing_open;
    }
    // Three copies of one key: compaction at the next open.
    std::string wasteful(void)
    {
        std::string file = header(1);
        for (int i = 0; i < 3; i++) file += header_only(77, 2, 600000) + std::string(600000, (char)i);
        bytes("thumbs.dat", file);
        return file;
    }
};

TEST_F(ThumbsFailTest, FailedWriteLeavesTheFileAsLongAsItWas)
{
    ASSERT_TRUE(shown(32));
    uint64_t before = dat(), offset = thumbs_cache.append_offset;
    fail.writes_left = 0;
    ASSERT_TRUE(shown(48));  // shown, not stored
    EXPECT_EQ(dat(), before);
    EXPECT_EQ(thumbs_cache.append_offset, offset);
    EXPECT_EQ(thumbs_cache.count, 1u);
    // One failed store does not switch the cache off: the same thumbnail is stored as soon as
    // writes work again. The restart then checks that no leftover bytes lie between the two
    // records.
    fail.writes_left = -1;
    ASSERT_TRUE(shown(48));
    EXPECT_EQ(thumbs_cache.count, 2u);
    restart();
    ASSERT_EQ(open_now(), 1);
    EXPECT_EQ(thumbs_cache.count, 2u);
}

TEST_F(ThumbsFailTest, FailedHeaderWriteTurnsTheCacheOff)
{
    fail.writes_left = 0;
    ASSERT_TRUE(shown(32));
    EXPECT_EQ(thumbs_cache.state, -1);
    EXPECT_EQ(dat(), 0u);  // the half-written header is cut again
    // Working writes do not bring the cache back by themselves. After a failed header it stays
    // off, so the next thumbnail is shown and not stored.
    fail.writes_left = -1;
    ASSERT_TRUE(shown(32));
    EXPECT_EQ(thumbs_cache.count, 0u);
}

TEST_F(ThumbsFailTest, FailedCompactionWritesLeaveEverythingAsItWas)
{
    std::string file = wasteful();
    fail.writes_left = 1;  // the temporary file's header, then a failed record
    // A failed compaction does not fail the open. The old file with its two dead copies stays in
    // use.
    ASSERT_EQ(open_now(), 1);
    EXPECT_EQ(read("thumbs.dat"), file);
    EXPECT_FALSE(present("thumbs.dat.tmp"));
    EXPECT_EQ(thumbs_cache.dead_bytes, 2u * 600040);
}

TEST_F(ThumbsFailTest, FailedMoveKeepsTheOldFileAndOffsets)
{
    std::string file = wasteful();
    fail.move_fails = true;
    ASSERT_EQ(open_now(), 1);
    EXPECT_EQ(read("thumbs.dat"), file);
    EXPECT_FALSE(present("thumbs.dat.tmp"));
    EXPECT_EQ(thumbs_cache.state, 1);
    EXPECT_EQ(thumbs_cache.append_offset, file.size());
    EXPECT_EQ(thumbs_cache.dead_bytes, 2u * 600040);
    ASSERT_TRUE(shown(32));  // and the file still takes records
    // The kept record of key 77 and the new thumbnail.
    EXPECT_EQ(thumbs_cache.count, 2u);
}

TEST_F(ThumbsFailTest, FailedReopenAfterCompactionTurnsTheCacheOffUntilAClear)
{
    wasteful();
    fail.reopen_fails = true;
    EXPECT_EQ(open_now(), 0);
    EXPECT_EQ(thumbs_cache.state, -1);
    EXPECT_EQ(thumbs_cache.count, 0u);
    EXPECT_EQ(dat(), 8u + 600040);  // compacted before the reopen failed
    ASSERT_TRUE(shown(32));
    // While the cache is off the thumbnail is still shown, but nothing is added to the file.
    EXPECT_EQ(dat(), 8u + 600040);
    fail.reopen_fails = false;
    // The result is 0 because the index was already dropped, though the file still holds a record.
    // The file is deleted all the same, and the cache may open again.
    EXPECT_EQ(cover_cache_clear(), 0);
    EXPECT_FALSE(present("thumbs.dat"));
    ASSERT_TRUE(shown(32));
    EXPECT_EQ(thumbs_cache.count, 1u);
}

TEST_F(ThumbsTest, ClearCountsAndDeletesOnlyOnceTheLockExists)
{
    std::string file = header(1) + record(5, 2) + record(9, 3);
    bytes("thumbs.dat", file);
    void *lock = thumbs_cache.lock;
    thumbs_cache.lock = nullptr;  // no cover asked for yet in this run
    EXPECT_EQ(cover_cache_clear(), 0);
    EXPECT_EQ(read("thumbs.dat"), file);
    thumbs_cache.lock = lock;
    // Both records come from the file written above, not from thumbnails made in this run, so the
    // clear has to read the file before it can count them.
    EXPECT_EQ(cover_cache_clear(), 2);
    EXPECT_FALSE(present("thumbs.dat"));
    EXPECT_EQ(thumbs_cache.state, 0);
}

TEST_F(ThumbsTest, SwitchedOffCacheMakesEveryTimeAndLeavesTheFile)
{
    ASSERT_TRUE(shown(32));
    uint64_t size = dat();
    cover_cache_enable(0);
    // Removes the decoded cover, so the next request has to open it. That one open also serves
    // side 40, which is why two thumbnails add only one to the count.
    decoded_slots_free();
    int opens = cover_calls.opens;
    ASSERT_TRUE(shown(32));
    ASSERT_TRUE(shown(40));
    EXPECT_EQ(cover_calls.opens, opens + 1);
    EXPECT_EQ(dat(), size);
    // Switching off leaves the file open. Once the cache is on again, the record for 32 is still
    // indexed and 40 joins it.
    EXPECT_NE(thumbs_cache.file, nullptr);
    cover_cache_enable(1);
    ASSERT_TRUE(shown(40));
    EXPECT_EQ(thumbs_cache.count, 2u);
}

#ifdef _WIN32
TEST_F(ThumbsTest, SecondHandleReadsWhileTheCacheHoldsTheFile)
{
    ASSERT_TRUE(shown(32));
    // The cache's handle can write, so this open has to allow FILE_SHARE_WRITE or Windows refuses
    // it. It also succeeds only if the cache shared the file for reading.
    HANDLE other = CreateFileA(at("thumbs.dat").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    char magic[4];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(other, magic, 4, &got, nullptr));
    EXPECT_EQ(std::string(magic, got), "TMB2");
    CloseHandle(other);
}

TEST_F(ThumbsTest, BitmapIsATopDownPremultipliedBgraSection)
{
    picture("MegaDrive\\Sonic.png", 1, 2, std::vector<uint8_t>{200, 100, 50, 255, 200, 100, 50, 128});
    void *b = thumb(2);
    ASSERT_NE(b, nullptr);
    DIBSECTION ds;
    // GetObject fills a full DIBSECTION only for a bitmap made as a DIB section. For other bitmaps
    // it returns the smaller size of a BITMAP.
    ASSERT_EQ(GetObjectA((HBITMAP)b, sizeof ds, &ds), (int)sizeof ds);
    EXPECT_EQ(ds.dsBmih.biBitCount, 32);
    const uint8_t *px = (const uint8_t *)ds.dsBm.bmBits;
    // The 1 x 2 picture fits at x 0: the first row in memory is its opaque top, the next its
    // half-transparent bottom, premultiplied.
    EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{50, 100, 200, 255}));
    // A row is 2 pixels of 4 bytes, so the second starts at byte 8. Each colour is multiplied by
    // 128/255: 200 becomes 100, 100 becomes 50 and 50 becomes 25, stored in the order blue, green,
    // red, alpha.
    EXPECT_EQ(std::vector<uint8_t>(px + 8, px + 12), (std::vector<uint8_t>{25, 50, 100, 128}));
    DeleteObject((HBITMAP)b);
}
#endif

}  // namespace

}  // namespace thumbs_cache_test
