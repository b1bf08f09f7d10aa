// The log's line format, its move to the older file past 1 MiB, repeated lines counted and
// its thread safety; notifications and the on-screen copy of their text.
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/app_settings.h"
#include "base/log.h"
#include "base/notify.h"
#include "test_support.h"

using LogTest = ShellTest;

// Checks the log file and the notices built on top of it. log_printf adds time-stamped lines to
// one file, moves a file that has grown too large aside and folds repeated lines into a count.
// notify sends one text to the log, the on-screen display and the status bar, each under its own
// condition. The fixture's hooks record what was shown and supply the notices' clock, while the
// log's clock is swapped separately through log_set_clock.
TEST(LogFormat, LineIsDateTimeTwoSpacesTextAndLineFeed)
{
    char line[64];
    int n = log_format_line(line, sizeof(line), 2026, 1, 2, 3, 4, 5, "Vantrel started (64-bit)");
    EXPECT_STREQ(line, "2026-01-02 03:04:05  Vantrel started (64-bit)\n");
    EXPECT_EQ(n, (int)std::strlen(line));
    // A text too long for the buffer keeps its line ending.
    char small[24];
    n = log_format_line(small, sizeof(small), 2026, 12, 31, 23, 59, 59, "a long text that does not fit");
    // The buffer of 24 holds 23 characters and the terminator: 19 of date and time, two spaces,
    // one letter of the text and the line feed.
    EXPECT_EQ(n, 23);
    EXPECT_EQ(small[22], '\n');
}

TEST_F(LogTest, OffTouchesNoFile)
{
    app_settings.log = 0;
    EXPECT_EQ(log_printf("nothing %d", 1), 0);
    EXPECT_FALSE(file_exists(log));
}

TEST_F(LogTest, LinesAppendWithTheLocalTime)
{
    app_settings.log = 1;
    log_printf("first %d", 1);
    log_printf("%s", "second");
    std::string text = read_file(log);
    std::regex line("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  first 1\n"
                    "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  second\n");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(LogTest, MovesToTheOlderFileOncePastOneMebibyte)
{
    app_settings.log = 1;
    write_file(log, std::string(1048576, 'x'));
    log_printf("kept");
    // The added line is 26 bytes: 19 of date and time, two spaces, "kept" and the line feed.
    EXPECT_EQ(read_file(log).size(), 1048576u + 26u);  // exactly 1 MiB is not past it
    EXPECT_FALSE(file_exists(log + ".1"));

    write_file(log, std::string(1048577, 'x'));
    write_file(log + ".1", "the older log before");
    log_printf("only line");
    std::string text = read_file(log);
    // 19 of date and time, two spaces, nine letters and the line feed make 31, so the new file
    // holds nothing but this line.
    EXPECT_EQ(text.size(), 31u);
    EXPECT_EQ(text.substr(19), "  only line\n");
    EXPECT_EQ(read_file(log + ".1"), std::string(1048577, 'x'));  // the one before it is dropped
    log_printf("second line");
    EXPECT_EQ(read_file(log).size(), 31u + 33u);
}

namespace {
// The time in milliseconds that the log sees while fake_clock is set. It moves only when the test
// changes it.
uint64_t fake_now;
uint64_t fake_clock(void) { return fake_now; }
}  // namespace

TEST_F(LogTest, ALineRepeatingIsWrittenThreeTimesThenCountedOnceASecond)
{
    app_settings.log = 1;
    log_set_clock(fake_clock);
    fake_now = 5000;
    // Ten calls at 5000: the first three are written, the other seven are counted.
    for (int i = 0; i < 10; i++) log_printf("SH2: the same line %d", 7);
    EXPECT_EQ(log_printf("SH2: the same line %d", 7), 0);  // counted, not written
    fake_now = 5999;
    log_printf("SH2: the same line %d", 7);
    fake_now = 6000;
    // The seven from the loop, the one checked for 0, the one at 5999 and this one make the 10
    // reported here.
    log_printf("SH2: the same line %d", 7);  // a second since counting began
    log_printf("SH2: the same line %d", 7);
    log_printf("SH2: the same line %d", 7);
    // Two repeats are still uncounted in the file. A different text writes their count out first,
    // so the log keeps its order.
    log_printf("another line");  // the open count first
    log_printf("another line");
    // Put back before the checks, since an ASSERT that fails leaves the test at once and later
    // tests would run on the frozen clock.
    log_set_clock(nullptr);
    std::string text = read_file(log);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        // Skips the 21 characters of date, time and two spaces, which come from the clock and are
        // not compared.
        lines.push_back(text.substr(at + 21, end - at - 21));
        at = end + 1;
    }
    const std::vector<std::string> expected = {"SH2: the same line 7",
                                               "SH2: the same line 7",
                                               "SH2: the same line 7",
                                               "(the last message was repeated 10 times)",
                                               "(the last message was repeated 2 times)",
                                               "another line",
                                               "another line"};
    EXPECT_EQ(lines, expected);
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole)
{
    app_settings.log = 1;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            // The line number changes with every call, so lines are not folded as repeats. Each
            // thread uses its own letter, 'a' to 'd', which makes a mixed line visible.
            for (int i = 0; i < 100; i++) log_printf("thread %d line %03d %s", t, i, std::string(200, 'a' + t).c_str());
        });
    // All threads must have ended before the file is read, or lines could still be missing.
    for (auto &th : threads) th.join();
    std::string text = read_file(log);
    // The second group takes one letter and \2{199} demands the same letter 199 times more, so a
    // line broken into by another thread does not match.
    std::regex line("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  thread (\\d) line \\d{3} ([a-d])\\2{199}");
    size_t at = 0;
    int lines = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        ASSERT_TRUE(std::regex_match(text.substr(at, end - at), line)) << text.substr(at, end - at);
        at = end + 1;
        lines++;
    }
    // Four threads of 100 lines each: none lost and none added.
    EXPECT_EQ(lines, 400);
}

using NotifyTest = ShellTest;

TEST_F(NotifyTest, GoesToLogOnScreenAndStatusBar)
{
    app_settings.log = 1;
    app_settings.osd = 1;
    hooks.game_running = 1;
    std::string long_text(70, 'm');
    // The counter is not reset here, so the test compares against its value before the call.
    int before = notify_count;
    notify("%s", long_text.c_str());
    EXPECT_EQ(notify_count, before + 1);
    ASSERT_EQ(hooks.osd_texts.size(), 1u);
    EXPECT_EQ(hooks.osd_texts[0], long_text);
    ASSERT_EQ(hooks.status_texts.size(), 1u);
    EXPECT_EQ(hooks.status_texts[0], long_text);
    EXPECT_NE(read_file(log).find("  " + long_text + "\n"), std::string::npos);
    // The status bar keeps a notice for 4000 ms, counted from the hooks' clock.
    EXPECT_EQ(status_message_until, hooks.now_ms + 4000);

    // No game: the on-screen display gets nothing, the rest still do.
    hooks.game_running = 0;
    notify("paused");
    EXPECT_EQ(hooks.osd_texts.size(), 1u);
    EXPECT_EQ(hooks.status_texts.back(), "paused");
}

// The on-screen copy is the notice itself: no letters changed, nothing cut.
TEST_F(NotifyTest, OnScreenTextIsTheNoticeAsWritten)
{
    app_settings.osd = 1;
    hooks.game_running = 1;
    const std::string seventy = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567";
    // 255 letters, the longest text tried, must arrive whole on the screen and the status bar.
    const std::string longest(255, 'w');
    const char *cases[] = {
        "Direct3D 12 shows no picture here: the classic renderer draws",
        "saved to the file (slot 3)",
        "state of a game",
        "sound (on) and (off)",
        "x-ray vision",
        seventy.c_str(),
        longest.c_str(),
    };
    for (const char *text : cases) {
        notify("%s", text);
        // back() on an empty vector is undefined, so the test stops here if nothing was shown.
        ASSERT_FALSE(hooks.osd_texts.empty());
        EXPECT_EQ(hooks.osd_texts.back(), text);
        EXPECT_EQ(hooks.status_texts.back(), text);
    }
}

TEST_F(NotifyTest, MessageSecondsSetTheOnScreenTime)
{
    app_settings.osd = 1;
    hooks.game_running = 1;
    // The time shown is the setting plus one second, from 0 giving 1 to 6 giving 7. Setting 7
    // falls back to 3 seconds, the same as setting 2.
    const struct {
        int setting, seconds;
    } cases[] = {{0, 1}, {2, 3}, {6, 7}, {7, 3}};
    for (const auto &c : cases) {
        app_settings.message_seconds = c.setting;
        notify("x");
        EXPECT_EQ(hooks.osd_seconds.back(), c.seconds) << c.setting;
    }
    app_settings.osd = 0;
    // With the on-screen display off, the next notice must leave this count unchanged.
    size_t shown = hooks.osd_seconds.size();
    notify("y");
    EXPECT_EQ(hooks.osd_seconds.size(), shown);
}

TEST_F(NotifyTest, SaveFailuresNotifyAtMostOncePerMinute)
{
    hooks.now_ms = 500000;
    int before = notify_count;
    save_failed_notice(0);
    // 30 seconds after the first notice the second failure stays silent. Another 31 seconds make
    // 61 in all, past the minute, and the third is shown.
    hooks.now_ms += 30000;
    save_failed_notice(0);
    EXPECT_EQ(notify_count, before + 1);
    hooks.now_ms += 31000;
    save_failed_notice(0);
    EXPECT_EQ(notify_count, before + 2);
    save_failed_notice(2);  // the end of the session says nothing
    EXPECT_EQ(notify_count, before + 2);
    EXPECT_EQ(hooks.status_texts.back(), "The save data could not be written (check the Saves folder)");
}

TEST_F(NotifyTest, PersistentTextEndsTheTemporaryMessage)
{
    status_bar_message("temporary %d", 1);
    // A value other than 0 means a temporary message is showing. Setting the persistent text
    // clears it, so the old time limit no longer applies to the new text.
    EXPECT_NE(status_message_until, 0u);
    status_bar_set_text("Open a game to start, or drop one on this window");
    EXPECT_EQ(status_message_until, 0u);
    EXPECT_STREQ(status_persistent_text, "Open a game to start, or drop one on this window");
    EXPECT_EQ(hooks.status_texts.back(), "Open a game to start, or drop one on this window");
}
