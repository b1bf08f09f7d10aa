// The assembled test programs run as games by the shell with the real machine: each case
// has a base folder of its own (CTest runs the cases in parallel processes) and its frames
// drawn into a buffer of the test's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "shell/game_session.h"
#include "machine.h"
#include "ops/shell_ops.h"
#include "base/paths.h"
#include "shell_road.h"

struct ProgramGames {
    std::string folder;
    uint16_t pixels[720 * 576];

    void begin(const char *prefix)
    {
        namespace fs = std::filesystem;
        shell_road_prepare();
        frame_bitmap.data = pixels;
        frame_bitmap.width = 720;
        frame_bitmap.height = 576;
        frame_bitmap.pitch = 1440;
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = (fs::temp_directory_path() / (std::string(prefix) + info->name())).generic_string();
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::string w = folder;
        for (char &c : w)
            if (c == '/') c = '\\';
        base_folder_choose_for(w.c_str());
    }
    void end(void)
    {
        if (game_running) game_close();
        shell_ops_reset_all();
        frame_bitmap.data = nullptr;
        base_folder_reset();
        std::filesystem::remove_all(folder);
    }
    bool open(const char *program)
    {
        std::string path = std::string(VANTREL_PROGRAMS) + "/" + program;
        return game_open(path.c_str()) == 1;
    }
};
