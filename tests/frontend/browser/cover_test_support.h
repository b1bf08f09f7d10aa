// Shared fixture of the cover tests: a scratch covers folder, pictures written by the
// test, counted file calls, and the cover state reset around every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct CoverCalls {
    int exists = 0, opens = 0;
};
extern CoverCalls cover_calls;

// One RGBA colour for every pixel.
std::vector<uint8_t> solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

class CoverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string covers() const { return covers_; }  // program form ("\" separated)
    // Program-form path of a file under the covers folder ("MegaDrive\x.png").
    std::string at(const std::string &relative) const;
    // Writes a picture (by the ending: .png, .bmp or .jpg) or raw bytes; folders are made.
    std::string picture(const std::string &relative, int width, int height, const std::vector<uint8_t> &rgba);
    std::string bytes(const std::string &relative, const std::string &content);
    std::string read(const std::string &relative) const;
    bool present(const std::string &relative) const;
    uint64_t length(const std::string &relative) const;
    void touch_later(const std::string &relative);  // a newer write time
    std::string scratch_;
    std::string covers_;
};
