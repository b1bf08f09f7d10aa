// The Sega logo demo through the real machine with the NTSC filter on: the frame bitmap
// holds the widened picture the line blitters drew, and the rotation stage turns it. The
// CRCs were kept once both pictures were looked at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "core/host.h"
#include "core/ntsc/ntsc.h"
#include "shell/game_session.h"
#include "ops/core_binding_ops.h"
#include "ops/history_ops.h"
#include "ops/platform_ops.h"
#include "ops/shell_ops.h"
#include "ops/video_ops.h"
#include "shell/frame_runner.h"
#include "headless_files.h"
#include "stage_support.h"
#include "video_filters.h"
#include "video_stages.h"

namespace {

// Opens a real ROM, runs it headless and compares CRCs of the finished picture before and after
// rotation. The three small functions below stand in for platform and shell hooks: this one
// answers 2 for a directory, 1 for anything else that exists and 0 when stat fails. SetUp resets
// the hooks, binds the core and only then installs these, as a later reset would remove them.
int exists(const char *p)
{
    struct stat st;
    if (stat(p, &st) != 0) return 0;
    return S_ISDIR(st.st_mode) ? 2 : 1;
}
const char *any_console(const char *) { return "Mega Drive"; }
void shown(void) {}

// HeadlessPicture takes the pitch last, while this helper takes it second.
uint32_t picture_crc(const uint16_t *pixels, int pitch, int w, int h)
{
    return headless_crc_of_picture(HeadlessPicture{pixels, w, h, pitch});
}

class LogoLook : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        app_settings.enabled = 0;
        shell_ops_reset_all();
        core_binding_bind();
        platform_ops.path_kind = exists;
        history_ops.system_name_of_file = any_console;
        video_ops.present = shown;
        md_ntsc_table = std::calloc(1, MD_NTSC_TABLE_BYTES);
        sms_ntsc_table = std::calloc(1, SMS_NTSC_TABLE_BYTES);
        frame_bitmap.viewport = FrameViewport{0, 0, 0, 0, 0, 0, 3};
    }
    void TearDown() override
    {
        // The game is closed while its hooks are still installed.
        if (game_running) game_close();
        shell_ops_reset_all();
        // The filter goes off before its tables are freed.
        video_set_ntsc_filter(0);
        video_release_processing_buffers();
        std::free(md_ntsc_table);
        std::free(sms_ntsc_table);
        md_ntsc_table = sms_ntsc_table = nullptr;
        StageTest::TearDown();
    }
};

TEST_F(LogoLook, WidenedWithTheNtscFilterAndTurnedByTheRotation)
{
    std::string rom = std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin";
    video_set_ntsc_filter(NTSC_COMPOSITE);
    ASSERT_EQ(game_open(rom.c_str()), 1);
    for (int i = 0; i < 120; i++) runloop_run_frame(1, 1);
    int w, h;
    video_picture_size(&w, &h);
    // Fatal on a mismatch, because the CRC reads w by h pixels.
    ASSERT_EQ(w, 640);  // 320 pixels, 4 to 8
    ASSERT_EQ(h, 224);
    EXPECT_EQ(picture_crc(frame_bitmap.data, frame_bitmap.pitch, w, h), 0x64d04eb0u);

    app_settings.rotation = 1;
    // Starts out pointing at the frame bitmap; video_rotate_frame then changes its size, so the
    // last CRC uses src's own pitch.
    VideoSource src{frame_bitmap.data, frame_bitmap.pitch, w, h, nullptr};
    ASSERT_EQ(video_rotate_frame(&src), 1);
    EXPECT_EQ(src.w, 224);
    EXPECT_EQ(src.h, 640);
    EXPECT_EQ(picture_crc(src.pixels, src.pitch, src.w, src.h), 0x96b5c0feu);
}

}  // namespace
