// The play history: its 100 entries, letter case, reading the settings file, and the
// game session's hooks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/app_settings.h"
#include "browser_test_support.h"
#include "ops/history_ops.h"
#include "play_history.h"
#include "settings/settings_file.h"

namespace {

std::string game(int i) { return "C:\\Games\\game" + std::to_string(i) + ".md"; }

class PlayHistory : public BrowserTest {};

TEST_F(PlayHistory, HundredAndFirstGameReplacesTheOldest)
{
    // 37 and 100 share no factor, so the times 1000 to 1099 occur once each and exactly one entry
    // is the oldest.
    for (int i = 0; i < 100; i++) history_add_loaded(game(i).c_str(), 1000 + (uint64_t)((i * 37) % 100));
    // game 27 holds the oldest time (1000 + 0 is game 0; 37 * 27 % 100 = 99 ...).
    int oldest = 0;
    for (int i = 0; i < 100; i++)
        if (history_time(i) < history_time(oldest)) oldest = i;
    // Copied into a string, because the entry it points at is about to be replaced.
    std::string gone = history_path(oldest);
    // Cleared after the set-up, so the single save counted below belongs to the touch.
    record.settings_saves = 0;
    history_touch("C:\\Games\\new.md");
    EXPECT_EQ(history_count(), 100);
    EXPECT_EQ(history_last_played(gone.c_str()), 0u);
    EXPECT_STREQ(history_path(oldest), "C:\\Games\\new.md");
    EXPECT_GT(history_last_played("C:\\Games\\NEW.MD"), 1000000u);
    EXPECT_EQ(record.settings_saves, 1);
}

TEST_F(PlayHistory, TouchingAHeldGameKeepsItsPlace)
{
    // Paths are matched without regard to case. The third touch finds the first entry, which keeps
    // both its position and its first spelling; empty and null paths add nothing.
    history_touch("C:\\a.md");
    history_touch("C:\\b.md");
    history_touch("C:\\A.MD");
    EXPECT_EQ(history_count(), 2);
    EXPECT_STREQ(history_path(0), "C:\\a.md");
    history_touch("");
    history_touch(nullptr);
    EXPECT_EQ(history_count(), 2);
}

TEST_F(PlayHistory, RemoveAndClear)
{
    history_add_loaded("C:\\a.md", 1);
    history_add_loaded("C:\\b.md", 2);
    history_add_loaded("C:\\c.md", 3);
    record.settings_saves = 0;
    // The entry behind the removed one moves down. Removing a path that is not held changes
    // nothing and saves nothing, so the count of saves stays at 1 until the clear.
    history_remove("C:\\B.md");
    EXPECT_EQ(history_count(), 2);
    EXPECT_STREQ(history_path(1), "C:\\c.md");
    history_remove("C:\\none.md");
    EXPECT_EQ(record.settings_saves, 1);
    history_clear();
    EXPECT_EQ(history_count(), 0);
    EXPECT_EQ(record.settings_saves, 2);
}

TEST_F(PlayHistory, ReadingMoreThanAHundredKeepsTheNewer)
{
    std::ofstream ini(native_path(win_path(scratch + "/vantrel.ini")), std::ios::binary);
    ini << "[history]\ncount=130\n";
    // 0-99 at times 500..599, then 100-129 alternating older and newer than the oldest held.
    for (int i = 0; i < 130; i++) {
        // Even numbers from 100 on get times of 1100 and more, and these 15 push out the oldest
        // entries, games 0 to 14. Odd ones get at most 139, older than anything held, and are
        // dropped.
        unsigned long t = i < 100 ? 500 + (unsigned long)i : (i % 2 ? 10 + (unsigned long)i : 1000 + (unsigned long)i);
        ini << "game" << i << "=" << t << "|" << game(i) << "\n";
    }
    // Has the newest time of all but a number past count, so its absence shows that reading stops
    // at count.
    ini << "game130=9999|C:\\beyond-count.md\n";
    // Closed before loading, so the buffered lines are in the file.
    ini.close();
    history_ops_bind();
    history_load();
    EXPECT_EQ(history_count(), 100);
    for (int i = 100; i < 130; i++) EXPECT_EQ(history_last_played(game(i).c_str()) != 0, i % 2 == 0) << i;
    EXPECT_EQ(history_last_played(game(0).c_str()), 0u);
    EXPECT_EQ(history_last_played(game(99).c_str()), 599u);
    EXPECT_EQ(history_last_played("C:\\beyond-count.md"), 0u);
    history_ops_reset();
}

TEST_F(PlayHistory, SessionHooksAndSettingsItems)
{
    // Binding connects history_ops and settings_host to the history; the calls below go through
    // those hooks and the reset at the end undoes it for later tests.
    history_ops_bind();
    history_ops.touch("C:\\x.md");
    EXPECT_NE(history_ops.last_played("c:\\X.md"), 0u);
    const char *path = nullptr;
    uint32_t time = 0;
    EXPECT_EQ(settings_host.history_count(), 1);
    EXPECT_EQ(settings_host.history_item(0, &path, &time), 1);
    EXPECT_STREQ(path, "C:\\x.md");
    EXPECT_NE(time, 0u);
    // Index 1 is one past the single entry and is answered with 0.
    EXPECT_EQ(settings_host.history_item(1, &path, &time), 0);
    history_ops.remove("C:\\X.MD");
    EXPECT_EQ(history_count(), 0);
    history_ops_reset();
}

}  // namespace
