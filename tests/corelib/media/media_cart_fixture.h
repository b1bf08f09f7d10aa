// The machine started as the host starts it, for loading media into it; every test ends
// with the cartridge taken out and the machine shut down.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform_log_capture.h"

class MediaLoadTest : public ::testing::Test {
protected:
    LogCapture log;
    std::vector<std::string> paths;  // files a test wrote, removed at its end

    void SetUp() override;
    void TearDown() override;

    // A Mega Drive image of size bytes in file order: the vectors (SP 0xFFFE00, PC 0x200)
    // and "SEGA" at 0x100.
    static std::vector<uint8_t> md_image(uint32_t size);
    static void put_long(std::vector<uint8_t> &image, uint32_t at, uint32_t v);
    static void put_text(std::vector<uint8_t> &image, uint32_t at, const char *text);
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes);
    std::string write_text(const std::string &name, const std::string &text);
    // Log lines containing text.
    static int logged(const std::string &text);
};
