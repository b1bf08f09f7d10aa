// The Sega Pico check: its thread's answers (also the 32X header), stale jobs, failed posts,
// genres.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "browser_system.h"
#include "browser_test_support.h"
#include "game_list.h"
#include "pico_check.h"

namespace {

// Seven entries, four of them cartridge files and three archives, cover both outcomes. Short.md is
// cut to 271 bytes, 14 past 0x101, and is expected to settle as a Mega Drive game. Each archive is
// registered under the path that put returns.
class PicoCheck : public BrowserTest {
protected:
    int applied = 0;
    void SetUp() override
    {
        BrowserTest::SetUp();
        put("Pico Game.md", pico_cartridge(0x101));
        put("Sonic.md", padded("SEGA MEGA DRIVE", 1024));
        put("Short.md", pico_cartridge(0x101).substr(0, 271));
        record.archives[put("Pico Bin.zip", "PK")] = {{"readme.txt", "x"}, {"game.bin", pico_cartridge(0x300)}};
        record.archives[put("Cart.zip", "PK")] = {{"game.md", padded("", 1024)}};
        // A 32X cartridge named like a Mega Drive game opens in the 32X library.
        std::string x32 = padded("", 1024);
        std::memcpy(&x32[0x100], "SEGA 32X        ", 16);
        put("Stars.bin", x32);
        record.archives[put("Stars.zip", "PK")] = {{"stars.bin", x32}};
    }
};

TEST_F(PicoCheck, FindsPicoGamesAndSettlesTheRest)
{
    game_list_build(0);
    // The job is already posted when the build returns, so no test here has to wait. One job
    // carries all seven entries, with the generation the list has at that moment.
    ASSERT_EQ(record.posted.size(), 1u);
    EXPECT_EQ(record.posted[0]->count, 7);
    EXPECT_EQ(record.posted[0]->generation, game_list.generation.load());
    deliver_posts();
    struct {
        const char *file, *console, *genre;
    } cases[] = {{"Pico Game.md", "Sega Pico", "Educational"},
                 {"Pico Bin.zip", "Sega Pico", "Educational"},
                 {"Sonic.md", "Mega Drive / Genesis", ""},
                 {"Short.md", "Mega Drive / Genesis", ""},
                 {"Cart.zip", "Mega Drive / Genesis", ""},
                 {"Stars.bin", "32X", ""},
                 {"Stars.zip", "32X", ""}};
    for (auto &c : cases) {
        const GameListEntry *e = listed(c.file);
        ASSERT_NE(e, nullptr) << c.file;
        EXPECT_STREQ(e->console, c.console) << c.file;
        EXPECT_STREQ(e->genre, c.genre) << c.file;
        EXPECT_EQ(e->console_settled, 1) << c.file;
    }
}

TEST_F(PicoCheck, OnlyTheLastOfTwoBuildsIsApplied)
{
    // Static, because the hooks below are lambdas without captures, which can still name static
    // locals. They keep their values between runs, hence the reset.
    static int fills, applies;
    fills = applies = 0;
    game_list_view_host.list_window_exists = [] { return 1; };
    game_list_view_host.filter_combos_exist = [] { return 1; };
    game_list_view_host.fill_filter_combos = [] { fills++; };
    game_list_view_host.apply_filters = [] { applies++; };
    game_list_build(0);
    game_list_build(0);
    ASSERT_EQ(record.posted.size(), 2u);
    EXPECT_NE(record.posted[0]->generation, record.posted[1]->generation);
    // A changed entry shows that only the current job writes.
    record.cache_writes = 0;
    fills = applies = 0;
    // The older job's generation no longer matches. It settles no entry and refreshes no view, yet
    // the cache write counter still goes up by one.
    browser_on_pico_check_result(record.posted[0]);
    EXPECT_EQ(listed("Pico Game.md")->console_settled, 0);
    EXPECT_EQ(record.cache_writes, 1);
    EXPECT_EQ(applies, 0);
    browser_on_pico_check_result(record.posted[1]);
    // The handler has taken both jobs over, so the pointers must leave the list before anything
    // delivers them a second time.
    record.posted.clear();
    EXPECT_STREQ(listed("Pico Game.md")->console, "Sega Pico");
    EXPECT_EQ(record.cache_writes, 2);
    // One refill and one filter pass for the whole job, not one for each of its seven records.
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(applies, 1);
}

TEST_F(PicoCheck, StaleThreadStopsAndFreesItsJob)
{
    // The thread finds the generation moved on before its first record.
    PicoCheckJob *job = nullptr;
    game_list_build(0);
    job = record.posted[0];
    record.posted.clear();
    // A job taken off the list without being delivered has no other owner, so the test frees it.
    std::free(job);
    // Runs the thread's function inside the start call, after raising the generation. The job
    // still holds the earlier number, so it is stale before its first file is opened.
    browser_system.start_thread = [](int (*)(void *), void *argument) -> int {
        game_list.generation.fetch_add(1);
        pico_check_thread(argument);
        return 1;
    };
    record.opens.clear();
    game_list_build(1);
    EXPECT_TRUE(record.posted.empty());
    EXPECT_EQ(opens_of("Pico Game.md"), 0);
}

TEST_F(PicoCheck, FailedPostFreesTheJob)
{
    // Makes one post fail: the second build below posts normally although nothing is reset in
    // between.
    record.post_fails = 1;
    game_list_build(0);
    EXPECT_TRUE(record.posted.empty());
    EXPECT_EQ(listed("Pico Game.md")->console_settled, 0);
    // Not saved until checked: the next build checks it again.
    game_list_build(0);
    ASSERT_EQ(record.posted.size(), 1u);
    deliver_posts();
    EXPECT_STREQ(listed("Pico Game.md")->console, "Sega Pico");
}

TEST_F(PicoCheck, ThreadThatCannotStartLeavesEntriesUnsettled)
{
    browser_system.start_thread = [](int (*)(void *), void *) { return 0; };
    game_list_build(0);
    EXPECT_TRUE(record.posted.empty());
    EXPECT_EQ(listed("Pico Game.md")->console_settled, 0);
}

TEST_F(PicoCheck, ResultNamingAnotherEntryChangesNothing)
{
    game_list_build(0);
    ASSERT_EQ(record.posted.size(), 1u);
    PicoCheckJob *job = record.posted[0];
    PicoCheckRecord *r = pico_check_records(job);
    // Flipping the lowest bit of the first character makes each path differ from its entry's. The
    // first record also gets index 1,048,576, far beyond the list, so the handler must check the
    // range before it compares paths.
    for (int i = 0; i < job->count; i++) r[i].path[0] ^= 1;
    r[0].index = 1 << 20;
    deliver_posts();
    EXPECT_EQ(listed("Pico Game.md")->console_settled, 0);
    EXPECT_STREQ(listed("Pico Game.md")->console, "Mega Drive / Genesis");
}

TEST_F(PicoCheck, EmptyJobIsDropped)
{
    // Zeroed memory gives a count of 0. The current generation is filled in so that the job is not
    // turned away as stale, and the handler takes ownership of it.
    PicoCheckJob *job = (PicoCheckJob *)std::calloc(1, sizeof(PicoCheckJob));
    job->generation = game_list.generation.load();
    record.cache_writes = 0;
    browser_on_pico_check_result(job);
    EXPECT_EQ(record.cache_writes, 1);
}

}  // namespace
