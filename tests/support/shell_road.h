// The shell's road to a game with the real machine, as the whole-machine shell tests take
// it: default settings without sound output, every hook group reset, the machine bound,
// paths asked of the file system and every game file named a Mega Drive game.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "shell/game_session.h"
#include "ops/core_binding_ops.h"
#include "ops/history_ops.h"
#include "ops/platform_ops.h"
#include "ops/shell_ops.h"

inline int shell_road_path_kind(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    return S_ISDIR(st.st_mode) ? 2 : 1;
}

inline const char *shell_road_console(const char *) { return "Mega Drive"; }

inline void shell_road_prepare(void)
{
    settings_defaults();
    app_settings.enabled = 0;
    shell_ops_reset_all();
    core_binding_bind();
    platform_ops.path_kind = shell_road_path_kind;
    history_ops.system_name_of_file = shell_road_console;
}

inline std::vector<uint8_t> shell_road_read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
