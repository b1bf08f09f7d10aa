// lprintf: formatted into 1,024 bytes and handed to the host's log at info level.
#include <gtest/gtest.h>

#include <string>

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

// The 64-bit builds write the per-access lines; the 32-bit build leaves them out.
TEST(CorelibLog, AccessLinesFollowTheBuildsBitness)
{
    LogCapture capture;
    LPRINTF_ACCESS("unmapped read %06x\n", 0xA13000);
    EXPECT_EQ(LogCapture::lines.size(), sizeof(void*) == 8 ? 1u : 0u);
}

}  // namespace
