// lprintf: formatted into 1,024 bytes and handed to the host's log at info level, a
// message repeating counted instead of written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumo_host.h"
#include "platform_log_capture.h"

namespace {

TEST(CorelibLog, LprintfGoesToTheHostAtInfoLevel)
{
    LogCapture capture;
    lprintf("%05i:%03i: %s\n", 12, 7, "line");
    ASSERT_EQ(LogCapture::lines.size(), 1u);
    EXPECT_EQ(LogCapture::lines[0].level, RETRO_LOG_INFO);
    EXPECT_EQ(LogCapture::lines[0].text, "00012:007: line\n");
}

TEST(CorelibLog, LongTextIsCutAt1023Characters)
{
    LogCapture capture;
    std::string text(3000, 'x');
    lprintf("%s", text.c_str());
    ASSERT_EQ(LogCapture::lines.size(), 1u);
    EXPECT_EQ(LogCapture::lines[0].text, std::string(1023, 'x'));
}

TEST(CorelibLog, WithoutAHostLogNothingIsWritten)
{
    {
        LogCapture capture;
    }
    ASSERT_EQ(log_cb, nullptr);
    lprintf("dropped %d\n", 1);
    lumo_log(RETRO_LOG_ERROR, "dropped %d\n", 2);
    LPRINTF_ACCESS("dropped %d\n", 3);
    EXPECT_TRUE(LogCapture::lines.empty());
}

// A message repeating (one format, whatever its values) is written three times, then only
// counted: a second of frames after counting began its next instance is written with the
// count after it, and when it has stopped for a second, its last line and the count again.
// Other messages meanwhile keep their own counts.
TEST(CorelibLog, ARepeatingMessageIsWrittenThreeTimesThenCountedOnceASecond)
{
    LogCapture capture;
    auto illegal = [](int pc) { lprintf("SH2: Illegal opcode at %08x\n", pc); };
    for (int i = 0; i < 100; i++) illegal(i);
    lprintf("another message %d\n", 1);
    for (int f = 1; f < 60; f++) {
        lumo_log_frame_end(60);
        illegal(1000 + f);
    }
    EXPECT_EQ(LogCapture::lines.size(), 4u);
    lumo_log_frame_end(60);
    illegal(1060);  // a second since counting began
    illegal(1061);
    illegal(1062);
    for (int f = 0; f < 60; f++) lumo_log_frame_end(60);
    illegal(7);
    lprintf("another message %d\n", 2);
    for (int i = 0; i < 4; i++) lprintf("another message %d\n", 3);
    lumo_log_flush();  // a game unloaded: the open count is written
    std::vector<std::string> texts;
    for (const CapturedLog &line : LogCapture::lines) texts.push_back(line.text);
    const std::vector<std::string> expected = {
        "SH2: Illegal opcode at 00000000\n", "SH2: Illegal opcode at 00000001\n", "SH2: Illegal opcode at 00000002\n",
        "another message 1\n", "SH2: Illegal opcode at 00000424\n", "(the last message was repeated 156 times)\n",
        "SH2: Illegal opcode at 00000424\n", "(the last message was repeated 2 times)\n",
        // It stopped for a second: it begins again.
        "SH2: Illegal opcode at 00000007\n", "another message 2\n", "another message 3\n", "another message 3\n",
        "another message 3\n", "(the last message was repeated 2 times)\n"};
    EXPECT_EQ(texts, expected);
}

// The 64-bit builds write the per-access lines; the 32-bit build leaves them out.
TEST(CorelibLog, AccessLinesFollowTheBuildsBitness)
{
    LogCapture capture;
    LPRINTF_ACCESS("unmapped read %06x\n", 0xA13000);
    EXPECT_EQ(LogCapture::lines.size(), sizeof(void *) == 8 ? 1u : 0u);
}

}  // namespace
