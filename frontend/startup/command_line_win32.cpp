// The wide command line converted to UTF-8, the form the program keeps paths in.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"

// Arguments of this process in UTF-8, argv[0] the program path.
std::vector<std::string> command_line_utf8_args(void)
{
    std::vector<std::string> out;
    int argc = 0;
    LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return out;
    for (int i = 0; i < argc; i++) {
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(n > 0 ? n : 1, '\0');
        if (n > 0) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &s[0], n, nullptr, nullptr);
        s.resize(std::strlen(s.c_str()));
        out.push_back(s);
    }
    LocalFree(argv);
    return out;
}

void command_line_parse(char *game_path)
{
    std::vector<std::string> args = command_line_utf8_args();
    std::vector<const char *> argv;
    for (auto &a : args) argv.push_back(a.c_str());
    command_line_parse_args((int)argv.size(), argv.data(), &command_line_options);
    if (game_path) std::memcpy(game_path, command_line_options.game_path, COMMAND_LINE_PATH_SIZE);
}
