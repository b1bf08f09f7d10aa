// Frame-timing statistics and their report line.
#include <gtest/gtest.h>

#include <string>

#include "video_timing.h"

namespace {

// Runs the formatter with ample room, so the tests can compare whole lines. The expected texts
// show that thread 0 means no counting thread, and seen 0 with a thread means no vertical blank
// was seen.
std::string format(const FrameTimingStats &s, int seen, int thread, const char *name)
{
    char out[1024];
    frame_timing_format(s, seen, thread, name, out, sizeof out);
    return out;
}

TEST(FrameTiming, NoFrames) { EXPECT_EQ(format(FrameTimingStats{}, 1, 1, "x"), "no frames"); }

TEST(FrameTiming, CountsIntervalsAndRefreshes)
{
    FrameTimingStats s{};
    // Twelve frames at 60 Hz with one refresh each, one late frame with three, one early with 0.
    for (int i = 0; i < 12; i++) frame_timing_add(&s, 16.67, 1.5, 1);
    // The limits are cumulative: 33.4 ms counts in both over25 and over30.
    frame_timing_add(&s, 33.4, 4.25, 3);
    frame_timing_add(&s, 0.5, 0.25, 0);
    EXPECT_EQ(s.frames, 14);
    EXPECT_EQ(s.over25, 1);
    EXPECT_EQ(s.over30, 1);
    EXPECT_EQ(s.refresh0, 1);
    EXPECT_EQ(s.refresh1, 12);
    EXPECT_EQ(s.refresh3, 1);
    EXPECT_EQ(s.refresh_total, 15);
    // The minimum has to come from an added frame, not from the zero of an empty record.
    EXPECT_DOUBLE_EQ(s.interval_min, 0.5);
    EXPECT_DOUBLE_EQ(s.interval_max, 33.4);

    // The intervals add up to 12 * 16.67 + 33.4 + 0.5 = 233.94 ms, which over 14 frames averages
    // 16.71.
    std::string head = "14 frames, 0.50 to 33.40 ms apart (average 16.71), 1 over 25 ms, 1 over 30 ms; "
                       "showing a frame took 1.60 ms on average, 4.25 at most";
    // 15 refreshes over 233.94 ms: 64.118 Hz.
    EXPECT_EQ(format(s, 1, 1, "\\\\.\\DISPLAY1"),
              head + "; real refreshes of \\\\.\\DISPLAY1 between two frames: 0 x 1, 1 x 12, 2 x 0, "
                     "3 or more x 1 (the monitor counted at 64.119 Hz)");
    // An empty display name is replaced by "the monitor".
    EXPECT_EQ(format(s, 1, 1, ""), head + "; real refreshes of the monitor between two frames: 0 x 1, "
                                          "1 x 12, 2 x 0, 3 or more x 1 (the monitor counted at 64.119 Hz)");
    EXPECT_EQ(format(s, 0, 1, "m"), head + "; no count of the monitor's refreshes (the vertical blank was not seen)");
    EXPECT_EQ(format(s, 0, 0, "m"), head + "; no count of the monitor's refreshes (no counting thread)");
}

TEST(FrameTiming, RefreshCountNeedsTenFramesAndSaneTotal)
{
    FrameTimingStats few{};
    // One refresh per 16 ms is a believable 62.5 Hz, so only the count of nine frames can refuse
    // it.
    for (int i = 0; i < 9; i++) frame_timing_add(&few, 16.0, 1.0, 1);
    EXPECT_NE(format(few, 1, 1, "m").find("no count"), std::string::npos);

    FrameTimingStats wild{};
    // 80 refreshes in 160 ms would be 500 Hz, too fast to be reported as a monitor's rate.
    for (int i = 0; i < 10; i++) frame_timing_add(&wild, 16.0, 1.0, 8);
    EXPECT_NE(format(wild, 1, 1, "m").find("no count"), std::string::npos);

    FrameTimingStats none{};
    // Ten frames are enough, but a total of zero refreshes gives no rate.
    for (int i = 0; i < 10; i++) frame_timing_add(&none, 16.0, 1.0, 0);
    EXPECT_NE(format(none, 1, 1, "m").find("no count"), std::string::npos);
}

TEST(FrameTiming, ShortBufferIsCutNotOverrun)
{
    FrameTimingStats s{};
    frame_timing_add(&s, 16.0, 1.0, 1);
    // The array is larger than the 8 bytes the formatter is told about, so the bytes after them
    // can reveal an overrun.
    char out[12];
    memset(out, 'q', sizeof out);
    frame_timing_format(s, 0, 0, "m", out, 8);
    // Seven characters and the terminator fill the 8 bytes exactly. The 'q' fill means that the
    // terminator must come from the formatter.
    EXPECT_EQ(std::string(out), "1 frame");
    EXPECT_EQ(out[9], 'q');
}

}  // namespace
