// Shared fixture of the game list tests: a scratch folder as the program's folder with
// its game folder, a counting layer over the list's file calls, an archive reader over
// member lists the test registers, the check thread run at once and its posts kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PicoCheckJob;

struct FakeMember {
    std::string name;
    std::string bytes;
};

struct BrowserRecord {
    std::vector<std::string> opens;  // every game-file open or shared read, program form
    int cache_reads = 0, cache_writes = 0, cache_deletes = 0;
    int settings_saves = 0;
    int post_fails = 0;  // posts still to refuse
    std::vector<PicoCheckJob *> posted;
    std::map<std::string, std::vector<FakeMember>> archives;  // path -> members
};
extern BrowserRecord record;

std::string win_path(const std::string &native);
std::string native_path(const std::string &program);

// Sector and header pictures.
std::string raw_sector(const char *system_id);     // sync, MODE1 header, id at 16
std::string cooked_sector(const char *system_id);  // id at 0
std::string pico_cartridge(int signature_at);      // 1 KiB, "SEGA PICO" at the offset
std::string padded(const std::string &bytes, size_t size);

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a file under the game folder (relative, "/" separated); folders are made.
    std::string put(const std::string &relative, const std::string &bytes);
    std::string games_path(const std::string &relative = "") const;  // program form
    void make_folder(const std::string &relative);
    // The listed entry of a file, or null.
    const struct GameListEntry *listed(const std::string &relative) const;
    // Runs every kept post through the result handler.
    void deliver_posts(void);
    int opens_of(const std::string &relative) const;
    std::string log_text(void) const;
    std::string scratch;  // native
    std::string games;    // native game folder
};
