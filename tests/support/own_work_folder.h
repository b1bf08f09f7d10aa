// CTest runs each case in a process of its own, several at once: a test program whose
// cases make files by relative names registers this, and every process works in a folder
// of its own under the temporary folder.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/paths.h"

class OwnWorkFolder : public ::testing::Environment {
    std::filesystem::path before, folder;
    std::string prefix;

public:
    explicit OwnWorkFolder(const char *name) : prefix(name) {}
    void SetUp() override
    {
        std::error_code e;
        before = std::filesystem::current_path(e);
        folder = std::filesystem::temp_directory_path(e) / (prefix + std::to_string(platform_process_id()));
        std::filesystem::remove_all(folder, e);
        std::filesystem::create_directories(folder, e);
        std::filesystem::current_path(folder, e);
    }
    void TearDown() override
    {
        std::error_code e;
        std::filesystem::current_path(before, e);
        std::filesystem::remove_all(folder, e);
    }
};
