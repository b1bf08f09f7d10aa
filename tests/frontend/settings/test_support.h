// Shared fixture of the shell settings tests: a scratch folder as the program's folder,
// the settings file and log inside it, and recorders for the hooks other modules provide.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

std::string scratch_make(const char *name);  // a fresh empty folder (native path)
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &text);
bool file_exists(const std::string &path);
std::string win(const std::string &native);  // "\" form the program uses

struct HookRecord {
    std::vector<std::string> osd_texts;
    std::vector<int> osd_seconds;
    std::vector<std::string> status_texts;
    std::vector<std::pair<std::string, uint32_t>> history;
    std::vector<std::string> disc_opens;
    unsigned long now_ms = 100000;
    int game_running = 0;
};
extern HookRecord hooks;

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string folder;  // native
    std::string ini;     // native path of vantrel.ini
    std::string log;     // native path of the log
};
