// The environment lines of the log from given values, each fallback text, and the
// settings file copied line by line.
#include "base/environment_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif


// Each line of the environment log is formatted from plain values passed in, so the expected text
// does not depend on the machine running the test. The formatters write into a caller's buffer,
// and the cases pair normal values with the fallback for missing ones. The settings file is the
// exception: it is read from disk and handed on line by line through a callback, which here
// gathers the lines in a shared vector.
TEST(EnvironmentLog, VersionSettingsCodePageAndSoundLines)
{
    char b[1024];
    env_line_version(b, sizeof b, 10, 0, 19045, "C:\\Vantrel\\Vantrel.exe");
    EXPECT_STREQ(b, "Version 3.3.1, Windows 10.0 build 19045, C:\\Vantrel\\Vantrel.exe");
    // Zero numbers and an empty path are printed as they are; this line has no fallback text.
    env_line_version(b, sizeof b, 0, 0, 0, "");
    EXPECT_STREQ(b, "Version 3.3.1, Windows 0.0 build 0, ");
    // The display scale is the DPI as a percentage of 96: 144 / 96 gives 150%, and 96 in the next
    // case gives 100%.
    env_line_settings(b, sizeof b, 2, 1, 3, 1, 144, 48000);
    EXPECT_STREQ(b,
                 "Settings: renderer 2, Modern style, theme 3, larger interface, display scale 150%, sound rate 48000");
    env_line_settings(b, sizeof b, 0, 0, 0, 0, 96, 44100);
    EXPECT_STREQ(
        b, "Settings: renderer 0, Classic style, theme 0, normal interface, display scale 100%, sound rate 44100");
    env_line_code_page(b, sizeof b, 1252, 437);
    EXPECT_STREQ(b, "Code page: ANSI 1252, OEM 437 (65001 is the Unicode UTF-8 setting of Windows; it takes a restart "
                    "of Windows to apply)");
    env_line_sound_device(b, sizeof b, 3, "Speakers (USB Audio)");
    EXPECT_STREQ(b, "Sound device 3: Speakers (USB Audio)");
    env_line_sound(b, sizeof b, 0, 22050, 3, 2);
    EXPECT_STREQ(b, "Sound: off, rate 22050 Hz, latency 3, backend 2");
    env_line_sound(b, sizeof b, 1, 44100, 4, 0);
    EXPECT_STREQ(b, "Sound: on, rate 44100 Hz, latency 4, backend 0");
}

TEST(EnvironmentLog, ProgramFileLineAndItsFallbacks)
{
    char b[256];
    ProgramFileFacts f = {};
    f.result = ENV_HASH_DONE;
    f.bytes = 4194304;
    f.year = 2026, f.month = 12, f.day = 5, f.hour = 7, f.minute = 3;
    // The product is cut to a byte, so the values run 01, 12, 23 up to ef, then wrap: i = 15 gives
    // 256, stored as 00, and i = 31 gives 528, stored as 10. Bytes below 10 hex show that the
    // leading zero is kept.
    for (int i = 0; i < 32; i++) f.sha256[i] = (uint8_t)(i * 17 + 1);
    env_line_program_file(b, sizeof b, f);
    EXPECT_STREQ(b, "Program file: 4194304 bytes, written 2026-12-05 07:03 (UTC), SHA-256 "
                    "0112233445566778899aabbccddeef00112233445566778899aabbccddeeff10");
    // The size, date and hash are still filled in from the first case, so this shows that the
    // result code alone decides whether they are printed.
    f.result = ENV_HASH_UNREADABLE;
    env_line_program_file(b, sizeof b, f);
    EXPECT_STREQ(b, "Program file: could not be read for its hash");
    f.result = ENV_HASH_FAILED;
    env_line_program_file(b, sizeof b, f);
    EXPECT_STREQ(b, "Program file: its hash could not be made");
}

TEST(EnvironmentLog, MachineLineNamesTheProcessorOrSaysUnknown)
{
    // A null and an empty processor name must give the same fallback. The architecture describes
    // Windows, not the process, which stays 64-bit in each row; ENV_ARCH_OTHER is reported as
    // 32-bit Windows.
    struct Row {
        const char *processor;
        int arch;
        const char *line;
    } rows[] = {
        {"AMD Ryzen 7 5800X 8-Core Processor", ENV_ARCH_X64,
         "Machine: AMD Ryzen 7 5800X 8-Core Processor, 16 logical processors, 32768 MB of memory (20000 MB free), "
         "64-bit process on 64-bit Windows"},
        {nullptr, ENV_ARCH_ARM64,
         "Machine: unknown processor, 16 logical processors, 32768 MB of memory (20000 MB free), 64-bit process on "
         "ARM64 Windows"},
        {"", ENV_ARCH_OTHER,
         "Machine: unknown processor, 16 logical processors, 32768 MB of memory (20000 MB free), 64-bit process on "
         "32-bit Windows"},
    };
    char b[512];
    for (const Row &r : rows) {
        env_line_machine(b, sizeof b, r.processor, 16, 32768, 20000, r.arch);
        EXPECT_STREQ(b, r.line);
    }
}

TEST(EnvironmentLog, ScreenAndDisplayLines)
{
    char b[512];
    env_line_screen(b, sizeof b, "\\\\.\\DISPLAY1", "Generic Adapter", 2560, 1440, 144, 1);
    EXPECT_STREQ(b, "Screen \\\\.\\DISPLAY1: Generic Adapter, 2560x1440 at 144 Hz (primary)");
    env_line_screen(b, sizeof b, "\\\\.\\DISPLAY2", "Generic Adapter", 1920, 1080, 60, 0);
    EXPECT_STREQ(b, "Screen \\\\.\\DISPLAY2: Generic Adapter, 1920x1080 at 60 Hz");

    // Rates are fractions: 60000 / 1001 = 59.940 Hz. The pixel clock is given in Hz and cut to
    // whole kHz, so 593406593 becomes 593406 and is not rounded up to 593407.
    DisplayPathFacts d = {"\\\\.\\DISPLAY1", "DELL U2720Q", 60000, 1001, 1, 3840, 2160, 4400, 2250,
                          593406593,         60000,         1001};
    env_line_display(b, sizeof b, d);
    EXPECT_STREQ(b,
                 "Display \\\\.\\DISPLAY1: monitor DELL U2720Q, refresh rate 59.940 Hz, signal 3840x2160 in a frame of "
                 "4400x2250, pixel clock 593406 kHz, vertical sync 59.940 Hz");
    // An empty name and a zero denominator each get a fallback text, while the signal, pixel clock
    // and vertical sync are left out altogether when their values are zero.
    DisplayPathFacts bare = {"\\\\.\\DISPLAY2", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    env_line_display(b, sizeof b, bare);
    EXPECT_STREQ(b, "Display \\\\.\\DISPLAY2: monitor (no name), refresh rate unknown Hz");
}

TEST(EnvironmentLog, RatesInThousandthsRounded)
{
    // 1/1999 is about 0.50025 thousandths, just over the half, so it rounds up to 0.001; 2/3
    // rounds up to 0.667. A zero denominator must give the word instead of a division.
    struct Row {
        uint32_t n, d;
        const char *text;
    } rows[] = {{60000, 1001, "59.940"},   {60, 1, "60.000"},  {1, 3, "0.333"},  {2, 3, "0.667"},
                {143995, 1000, "143.995"}, {1, 1999, "0.001"}, {5, 0, "unknown"}};
    char b[32];
    for (const Row &r : rows) {
        env_rate_text(b, sizeof b, r.n, r.d);
        EXPECT_STREQ(b, r.text) << r.n << "/" << r.d;
    }
}

// The callback receives only the line and no context pointer, so the lines have to be gathered at
// file level. Clear this before each run, or lines from the previous one are counted too.
static std::vector<std::string> emitted;
static void collect(const char *line) { emitted.push_back(line); }

TEST(EnvironmentLog, SettingsFileLogsItsFirst700NonEmptyLines)
{
    // The process id in the name keeps test processes running at the same time from sharing the
    // file.
    std::string path =
        (std::filesystem::temp_directory_path() / ("vantrel-envlog-" + std::to_string((long)getpid()) + ".ini"))
            .string();
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> written;
    // Of the 800 lines, 89 are empty (i = 4, 13, ... 796), which leaves 711 with text. That is 11
    // more than the limit, so the cut at 700 is really reached.
    for (int i = 0; i < 800; i++) {
        if (i % 9 == 4) {
            // The empty lines alternate between LF and CRLF endings, so a lone carriage return
            // must count as empty as well.
            std::fputs(i % 2 ? "\r\n" : "\n", f);  // empty lines are skipped
            continue;
        }
        std::string line = i == 0 ? "[general]" : "key" + std::to_string(i) + "=value " + std::to_string(i * 7);
        std::fputs((line + "\r\n").c_str(), f);
        written.push_back(line);
    }
    std::fclose(f);
    emitted.clear();
    int lines = env_settings_file_lines(path.c_str(), collect);
    std::remove(path.c_str());
    // The count includes the heading: 1 + 700. Both size checks are ASSERTs because the loop below
    // indexes up to emitted[700].
    ASSERT_EQ(lines, 701);
    ASSERT_EQ(emitted.size(), 701u);
    EXPECT_EQ(emitted[0], "Settings file (" + path + "):");
    for (size_t i = 0; i < 700; i++) ASSERT_EQ(emitted[i + 1], "  " + written[i]) << i;

    emitted.clear();
    // The file has been removed by now; a missing file still emits one line, and that line is
    // counted.
    EXPECT_EQ(env_settings_file_lines(path.c_str(), collect), 1);
    EXPECT_EQ(emitted, std::vector<std::string>{"Settings file: none yet"});
}
