// Shared fixture of the save tests: a scratch folder as the program's folder, a running
// game with a name and a console folder, and the notices and log lines recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> read_bytes(const std::string &path);
void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes);
bool exists(const std::string &path);
// The files of a folder tree whose names contain text (relative paths).
std::vector<std::string> files_containing(const std::string &root, const std::string &text);

struct SaveGame {
    int running = 1;
    std::string path = "C:\\Games\\Sonic.md";
    std::string stem = "Sonic";
    std::string console = "MegaDrive";
    std::vector<std::string> notices;
    std::vector<std::string> boxes;
};
extern SaveGame *save_game;

class SavesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Native path of a file under the game's folder of a data folder.
    std::string game_file(const char *folder, const char *ext, const char *console = nullptr) const;
    std::string log_text() const;
    bool noticed(const std::string &text) const;
    std::string folder;  // native
    std::string log;
    SaveGame game;
};
