// What the translation tests inject: a Languages folder held in memory, the user's
// locale, and the lines the layer logs.
#pragma once

#include <string>
#include <vector>

// Replaces the folder: name and contents of each file ("" contents, is_folder for folders).
struct FakeFile {
    std::string name, contents;
    bool is_folder = false;
};
void fake_languages(const std::vector<FakeFile> &files, const char *locale = "");
// Lines written by log_printf since the last call, then forgotten.
std::vector<std::string> logged_lines(void);
