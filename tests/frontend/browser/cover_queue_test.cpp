// The grid's picture requests and the cover loader over fake threads, events, clock and
// cancel call: what a row's display request answers and queues, the loader's steps, the
// generation that drops old requests and results, the watchdog and the shutdown.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browser_grid.h"
#include "browser_test_support.h"
#include "cover_queues.h"
#include "game_list.h"

namespace {

// Everything the fake calls count, and the switches that steer them. SetUp replaces the whole
// object, so a test starts from these defaults.
struct FakeThreads {
    int threads_started = 0, below_normal = 0, closed = 0, cancels = 0, posts = 0, post_refusals = 0;
    int refuse_threads = 0, loader_ends_after_cancel = 1, loader_ends = 0;
    std::vector<uint32_t> waits;
    std::vector<std::string> reads;
    // no_cover_for is the index, from 0, of the read that finds no cover; -1 means that each read
    // finds one.
    int made = 0, deleted = 0, no_cover_for = -1;
    // The clock moves only when a test changes it. It is not 0, because a busy_since of 0 stands
    // for no read in progress.
    uint32_t now = 100000;
    int event_set = 0, event_resets = 0;
    void *loader = nullptr;
} fake;

// Only the addresses matter: they serve as two distinct, non-null thread handles.
int thread_marks[2];

// Never runs the procedure. Tests call cover_loader_step and cover_watchdog_check themselves, so
// the steps happen in a fixed order on one thread.
void *start(int (*procedure)(void *), void *, int below_normal)
{
    if (fake.refuse_threads) return nullptr;
    fake.below_normal += below_normal;
    void *h = &thread_marks[fake.threads_started++ % 2];
    // Remembers which handle is the loader's, so that wait and cancel can tell it from the
    // watchdog's.
    if (procedure == cover_loader_thread) fake.loader = h;
    return h;
}
// Returns 1 when the thread has ended. The watchdog ends at once; the loader ends if loader_ends
// is set or, by default, once it has been cancelled.
int wait(void *thread, uint32_t ms)
{
    fake.waits.push_back(ms);
    if (thread != fake.loader) return 1;
    return fake.loader_ends || (fake.cancels && fake.loader_ends_after_cancel);
}
void close(void *) { fake.closed++; }
void cancel(void *thread)
{
    if (thread == fake.loader) fake.cancels++;
}
int event_mark;
void *event_create(void) { return &event_mark; }
void set(void *) { fake.event_set++; }
void reset(void *) { fake.event_resets++; }
void event_wait(void *) {}
void event_close(void *) {}
int lock_mark;
void *lock_create(void) { return &lock_mark; }
// Stands in for both taking and releasing the lock. Nothing runs in parallel here, so there is
// nothing to guard.
void no_lock(void *) {}
void sleep(uint32_t) {}
uint32_t tick(void) { return fake.now; }
// Refuses as many times as post_refusals says, then accepts. Refused notices are not counted in
// posts.
int post(void)
{
    if (fake.post_refusals > 0) {
        fake.post_refusals--;
        return 0;
    }
    fake.posts++;
    return 1;
}
void *thumbnail(const char *path, const char *, int, uint8_t *place)
{
    // Recorded before the cover check, so a read that finds no cover still counts, and size() - 1
    // is the index of this read.
    fake.reads.push_back(path);
    if ((int)fake.reads.size() - 1 == fake.no_cover_for) {
        *place = 255;
        return nullptr;
    }
    *place = 16;
    fake.made++;
    // Each picture is a heap int that must come back through bitmap_delete, so made and deleted
    // can be compared to find one that was lost.
    return new int(fake.made);
}
void bitmap_delete(void *bitmap)
{
    fake.deleted++;
    delete (int *)bitmap;
}

class CoverQueueTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        fake = FakeThreads{};
        cover_queues_forget();
        // The members are filled by position, so the order must match CoverThreadSystem. no_lock
        // appears twice, for taking and for releasing.
        cover_threads = CoverThreadSystem{start, wait,       close,       cancel,      event_create, set,
                                          reset, event_wait, event_close, lock_create, no_lock,      no_lock,
                                          sleep, tick,       post,        thumbnail,   bitmap_delete};
        browser_images = BrowserImages{1, 0, 1, 7, 96, 2};
        // The loader compares requests with its own copy of the generation. It must equal the 7
        // set above, or requests would be dropped as old.
        cover_publish_generation(7);
    }
    void TearDown() override
    {
        // Stopping waits on and closes the threads through cover_threads, so it has to come before
        // the reset, while the fakes are still in place.
        cover_threads_stop();
        cover_queues_forget();
        cover_threads_reset();
        browser_images = BrowserImages{};
        BrowserTest::TearDown();
    }
    // Games 0..n-1 as rows 1..n, a heading in row 0.
    void games(int n)
    {
        GameList &g = game_list;
        g.rows[0] = ROW_ALL_HEADER;
        for (int i = 0; i < n; i++) {
            GameListEntry &e = g.entries[i];
            e = GameListEntry{};
            std::snprintf(e.path, sizeof e.path, "C:\\Games\\Game %d.md", i);
            std::snprintf(e.console, sizeof e.console, "Mega Drive / Genesis");
            // -1 means not asked for yet; a queued request turns it into -2.
            e.image_index = -1;
            e.cover_place = COVER_NOT_LOOKED_UP;
            g.rows[i + 1] = i;
        }
        g.count = n;
        g.row_count = n + 1;
    }
    static int run_loader(void)
    {
        // Counts the requests taken, including old ones dropped without a read. The last call,
        // which ends the loop, finds the stack empty and resets the event.
        int steps = 0;
        while (cover_loader_step() == 1) steps++;
        return steps;
    }
};

int added;
// Indexes start at 10 to stay clear of the placeholder 0 and the blank picture 1. A test sets
// added to 0 before it relies on exact values.
int add_index(void *, void *) { return 10 + added++; }
int add_fails(void *, void *) { return -1; }

TEST_F(CoverQueueTest, AHeadingShowsNoPictureAndQueuesNothing)
{
    games(2);
    EXPECT_EQ(browser_image_for_row(0, 96), IMAGE_NONE);
    EXPECT_EQ(fake.threads_started, 0) << "no thread for a heading";
    // Two games and the heading fill rows 0 to 2, so row 5 does not exist.
    EXPECT_EQ(browser_image_for_row(5, 96), IMAGE_UNTOUCHED) << "past the rows";
    browser_images.grid_list = 0;
    EXPECT_EQ(browser_image_for_row(1, 96), IMAGE_UNTOUCHED) << "no grid image list: no answer";
}

TEST_F(CoverQueueTest, ARowRepaintedWhileQueuedGetsTheBlankPicture)
{
    games(2);
    EXPECT_EQ(browser_image_for_row(1, 96), 1) << "the blank picture";
    EXPECT_EQ(fake.threads_started, 2) << "loader and watchdog started by the first request";
    EXPECT_EQ(fake.below_normal, 1) << "the loader below normal";
    // -2 marks the request as pending, and the generation stored with it says for which picture
    // size. Only when both still fit does a repaint skip the queue.
    EXPECT_EQ(game_list.entries[0].image_index, -2);
    EXPECT_EQ(game_list.entries[0].image_generation, 7);
    EXPECT_EQ(browser_image_for_row(1, 96), 1);
    EXPECT_EQ(cover_queues.request_count, 1) << "no second request";
    EXPECT_EQ(fake.event_set, 1);
}

TEST_F(CoverQueueTest, SixHundredRowsQueue512AndTheRestShowThePlaceholder)
{
    games(600);
    int blank = 0, placeholder = 0;
    for (int row = 1; row <= 600; row++) {
        int answer = browser_image_for_row(row, 96);
        blank += answer == 1;
        placeholder += answer == 0;
    }
    EXPECT_EQ(blank, 512);
    // 600 rows less the 512 queue places leaves 88.
    EXPECT_EQ(placeholder, 88);
    EXPECT_EQ(cover_queues.request_count, COVER_QUEUE_MAX);
    // Entry 599 belongs to row 600, because the heading shifts the games by one. Were it marked
    // pending, no later repaint would ask for it.
    EXPECT_EQ(game_list.entries[599].image_index, -1) << "an entry not queued stays as it was";
    EXPECT_EQ(game_list.entries[599].image_generation, 0);
    // The loader serves the newest first; a later repaint asks again.
    ASSERT_EQ(cover_loader_step(), 1);
    // Row 512 was the last to get a place, which is game 511. Serving it frees the place that row
    // 600 takes next.
    EXPECT_EQ(fake.reads, (std::vector<std::string>{"C:\\Games\\Game 511.md"}));
    EXPECT_EQ(browser_image_for_row(600, 96), 1);
    EXPECT_EQ(game_list.entries[599].image_index, -2);
}

TEST_F(CoverQueueTest, TheLoaderHandsResultsBackWithOneNoticeABatch)
{
    games(3);
    for (int row = 1; row <= 3; row++) browser_image_for_row(row, 96);
    // The newest request is served first, so the reads go game 2, 1, 0 and the read with index 1
    // is game 1.
    fake.no_cover_for = 1;
    EXPECT_EQ(run_loader(), 3);
    EXPECT_EQ(fake.event_resets, 1) << "the empty stack resets the event";
    EXPECT_EQ(fake.posts, 1) << "one notice for the batch";
    EXPECT_EQ(cover_queues.busy_since.load(), 0u);
    CoverResult results[COVER_QUEUE_MAX];
    // While this flag is set the loader posts no further notice. It is cleared before the results
    // are taken, since a result arriving between the two steps would otherwise wait without a
    // notice.
    cover_queues.notice_posted.exchange(0);
    int n = cover_results_take(results, COVER_QUEUE_MAX);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(cover_queues.result_count, 0);
    added = 0;
    browser_take_cover_results(results, n, add_index, nullptr);
    const GameListEntry *e = game_list.entries;
    EXPECT_EQ(e[2].image_index, 10) << "the newest request, served first";
    EXPECT_EQ(e[1].image_index, 0) << "no cover: the placeholder";
    EXPECT_EQ(e[1].cover_place, 255);
    EXPECT_EQ(e[0].image_index, 11);
    EXPECT_EQ(e[0].cover_place, 16);
    // Two and not three: game 1 had no cover and so no bitmap.
    EXPECT_EQ(fake.deleted, 2) << "bitmaps are deleted once the list has them";
    EXPECT_EQ(browser_image_for_row(1, 96), 11) << "ready: the picture's index";
    EXPECT_EQ(cover_queues.request_count, 0);

    // Without a list window the results wait for the next notice.
    games(2);
    // The grid and the loader each hold a generation, and both must move to 8 together.
    browser_images.generation = 8;
    cover_publish_generation(8);
    browser_image_for_row(1, 96);
    // The first notice is refused, so its result stays in the list and the flag goes back to 0.
    // That lets the next result try again, and its single notice covers both.
    fake.post_refusals = 1;
    run_loader();
    EXPECT_EQ(cover_queues.notice_posted.load(), 0u) << "no notice on its way";
    browser_image_for_row(2, 96);
    run_loader();
    // One notice from the first batch and one from here; the refused one is not counted.
    EXPECT_EQ(fake.posts, 2);
    EXPECT_EQ(cover_queues.result_count, 2);
    n = cover_results_take(results, COVER_QUEUE_MAX);
    browser_take_cover_results(results, n, add_fails, nullptr);
    EXPECT_EQ(game_list.entries[0].image_index, 0) << "a picture the list refused: the placeholder";
}

TEST_F(CoverQueueTest, ANewGenerationDropsOldRequestsUnreadAndOldResults)
{
    games(4);
    for (int row = 1; row <= 4; row++) browser_image_for_row(row, 96);
    cover_loader_step();              // game 3 is made under generation 7
    browser_images_new_generation();  // a new cover size
    EXPECT_EQ(cover_queues.loader_generation.load(), 8u);
    // The three old requests are still taken off the stack, but dropped before a file is read, so
    // fake.reads stays at 1.
    EXPECT_EQ(run_loader(), 3);
    EXPECT_EQ(fake.reads.size(), 1u) << "old requests cost no file read";
    CoverResult results[4];
    int n = cover_results_take(results, 4);
    // Only game 3, made before the change, left a result. Dropped requests leave none.
    ASSERT_EQ(n, 1);
    browser_take_cover_results(results, n, add_index, nullptr);
    EXPECT_EQ(fake.deleted, 1) << "the old picture is discarded";
    // The entry is still pending, but under generation 7, so the next repaint treats it as not
    // asked for and queues it anew.
    EXPECT_EQ(game_list.entries[3].image_index, -2) << "its entry is left alone";
    EXPECT_EQ(browser_image_for_row(4, 96), 1) << "asked again at the new size";
    EXPECT_EQ(cover_queues.requests[0].generation, 8u);
    // A result for a game no longer listed is dropped with its bitmap.
    CoverResult gone = {};
    std::snprintf(gone.path, sizeof gone.path, "C:\\Games\\Gone.md");
    // The result owns this bitmap, so it must be deleted even though no entry matches its path.
    gone.thumbnail = new int(0);
    gone.generation = 8;
    browser_take_cover_results(&gone, 1, add_index, nullptr);
    EXPECT_EQ(fake.deleted, 2);
}

TEST_F(CoverQueueTest, AFullResultListDropsTheNewPicture)
{
    games(1);
    browser_image_for_row(1, 96);
    cover_queues.result_count = COVER_QUEUE_MAX;
    // The made-up results need null pictures, because the shutdown in TearDown deletes whatever
    // waits in this list.
    for (int i = 0; i < COVER_QUEUE_MAX; i++) cover_queues.results[i].thumbnail = nullptr;
    run_loader();
    EXPECT_EQ(fake.made, 1);
    EXPECT_EQ(fake.deleted, 1);
    EXPECT_EQ(game_list.entries[0].image_index, -2) << "the entry stays pending";
}

TEST_F(CoverQueueTest, TheWatchdogCancelsAReadBusyMoreThanFiveSeconds)
{
    games(1);
    browser_image_for_row(1, 96);
    // Setting the lowest bit keeps the start time from being 0, which would mean that no read is
    // in progress.
    cover_queues.busy_since.store(fake.now | 1);
    uint32_t since = fake.now | 1;
    struct {
        uint32_t after;
        int cancels;
    } looks[] = {{1000, 0}, {5000, 0}, {5001, 1}, {6001, 2}, {7001, 3}};
    // Exactly 5000 ms is still allowed and 5001 is not. Past the limit each check cancels again,
    // so one cancel that had no effect is not the last.
    for (const auto &l : looks) {
        fake.now = since + l.after;
        cover_watchdog_check();
        EXPECT_EQ(fake.cancels, l.cancels) << l.after << " ms busy";
    }
    cover_queues.busy_since.store(0);
    fake.now += 60000;
    cover_watchdog_check();
    EXPECT_EQ(fake.cancels, 3) << "nothing while no cover is read";
    // Across the 32-bit wrap of the tick count.
    cover_queues.busy_since.store(0xFFFFF001u);
    // From 0xFFFFF001 to 0x400 is 0x13FF, or 5119 ms, when subtracted as unsigned 32-bit numbers.
    // Comparing the two times directly would see the clock running backwards.
    fake.now = 0x00000400u;
    cover_watchdog_check();
    EXPECT_EQ(fake.cancels, 4);
}

TEST_F(CoverQueueTest, ShutdownWaitsCancelsAndDeletesTheWaitingPictures)
{
    games(2);
    browser_image_for_row(1, 96);
    browser_image_for_row(2, 96);
    run_loader();
    ASSERT_EQ(cover_queues.result_count, 2);
    fake.loader_ends = 0;
    cover_threads_stop();
    // The loader gets 700 ms, is cancelled, and gets 700 ms more; the watchdog then gets 1500 ms.
    EXPECT_EQ(fake.waits, (std::vector<uint32_t>{700, 700, 1500}));
    EXPECT_EQ(fake.cancels, 1) << "a loader still busy after 700 ms is cancelled";
    EXPECT_EQ(fake.closed, 2);
    // Results that nobody took still own their bitmaps, so the shutdown has to delete them.
    EXPECT_EQ(fake.deleted, 2);
    EXPECT_EQ(cover_queues.result_count, 0);
    EXPECT_FALSE(cover_loader_running());
    EXPECT_EQ(cover_loader_step(), -1) << "the stop flag ends the loader";
    fake.waits.clear();
    // Stopping twice must do nothing the second time, as TearDown stops the threads again after
    // this test.
    cover_threads_stop();
    EXPECT_TRUE(fake.waits.empty()) << "nothing more to stop";

    // Clears the stopped state, so the next request can start threads again for the second half.
    cover_queues_forget();
    fake = FakeThreads{};
    games(2);
    browser_image_for_row(1, 96);
    fake.loader_ends = 1;
    cover_threads_stop();
    EXPECT_EQ(fake.waits, (std::vector<uint32_t>{700, 1500})) << "a loader that ends at once";
    EXPECT_EQ(fake.cancels, 0);
}

TEST_F(CoverQueueTest, WithoutALoaderThreadThePlaceholderAndATryNextTime)
{
    games(1);
    fake.refuse_threads = 1;
    EXPECT_EQ(browser_image_for_row(1, 96), 0);
    // The entry must stay at -1. Marked as pending with no loader to serve it, it would show the
    // blank picture and never be asked for again in this generation.
    EXPECT_EQ(game_list.entries[0].image_index, -1);
    EXPECT_FALSE(cover_loader_running());
    fake.refuse_threads = 0;
    EXPECT_EQ(browser_image_for_row(1, 96), 1) << "the next request starts the threads";
    EXPECT_TRUE(cover_loader_running());
}

}  // namespace
