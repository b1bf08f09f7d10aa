// Radio choices sent to the running program as menu commands are kept in the
// settings file it writes; Help > User Guide opens the guide in the same run.
#include <windows.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "program_support.h"

namespace {

using namespace program_support;

TEST(RadioSettings, ChoicesMadeByCommandReachTheSettingsFile)
{
    struct {
        int id;
        const char *section, *key, *value;
    } cases[] = {
        {3031, "emulation", "run_ahead", "1"},        {3522, "audio", "bass_boost", "2"},
        {2703, "audio", "stereo_width", "3"},         {3916, "video", "scaling_filter", "1"},
        {3851, "general", "fast_forward_ratio", "3"},
    };
    ProgramRun run;
    ASSERT_TRUE(run.start("[general]\r\nconfirm_exit=0\r\nautosave=0\r\n"));
    for (const auto &c : cases) SendMessageA(run.main, WM_COMMAND, (WPARAM)c.id, 0);
    // Help > User Guide in the same run: the guide opens with its topics and closes.
    PostMessageA(run.main, WM_COMMAND, 602, 0);
    HWND guide = nullptr;
    // The window has its title from its creation on, and shows once its topics are in.
    ASSERT_TRUE(wait_for([&] {
        guide = find_window_of(run.pi.dwProcessId, "#32770", "User Guide");
        return guide && IsWindowVisible(guide);
    }));
    EXPECT_EQ(SendDlgItemMessageA(guide, 1091, LB_GETCOUNT, 0, 0), 16);  // the topics of the whole text
    PostMessageA(guide, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(wait_for([&] { return !IsWindow(guide); }));
    ASSERT_TRUE(run.close());
    std::ifstream f(run.dir + "\\vantrel.ini", std::ios::binary);
    std::stringstream all;
    all << f.rdbuf();
    for (const auto &c : cases) EXPECT_EQ(ini_value(all.str(), c.section, c.key), c.value) << c.id;
}

}  // namespace
