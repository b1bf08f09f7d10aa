// The crash report's lines and the log's crash lines from given values; the handler
// works once per process.
#include "startup/crash_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

// The tests build crash facts by hand and compare the text made from them, so no real crash is
// needed. The full report is checked first, then a missing module and a buffer that is too short,
// and after that the dump-failure and log lines. The last two tests depend on state that outlives
// a call: a claim held for the whole process, and a marker file on disk that the next start
// consumes.
TEST(CrashReport, LinesInOrderWithTheModuleAndItsOffset)
{
    // The offset is the address minus the module base: 00007FF612345678 - 00007FF612340000 = 5678,
    // padded to eight hex digits.
    CrashFacts f = {
        2026, 8, 4, 9, 5, 7, 0xC0000005u, 0x00007FF612345678ull, "C:\\Games\\Vantrel.exe", 0x00007FF612340000ull, 0};
    char out[512];
    int n = crash_report_format(out, sizeof out, f);
    EXPECT_EQ(std::string(out, n), "2026-08-04 09:05:07  Vantrel crashed (64-bit)\r\n"
                                   "Exception C0000005 at address 00007FF612345678\r\n"
                                   "Module C:\\Games\\Vantrel.exe + 00005678\r\n"
                                   "Game running: no\r\n");
}

TEST(CrashReport, WithoutAModuleTheAddressLowHalfStands)
{
    // With no module the base is 0, so the offset would be the whole address 100ABCDEF; only its
    // low 32 bits, 00ABCDEF, are printed.
    CrashFacts f = {2026, 12, 31, 23, 59, 58, 0x80000003u, 0x0000000100ABCDEFull, nullptr, 0, 1};
    char out[512];
    crash_report_format(out, sizeof out, f);
    std::string s = out;
    EXPECT_NE(s.find("Exception 80000003 at address 0000000100ABCDEF\r\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Module ? + 00ABCDEF\r\nGame running: yes\r\n"), std::string::npos) << s;
}

TEST(CrashReport, ACutReportStaysWithinItsBuffer)
{
    CrashFacts f = {2026, 1, 1, 0, 0, 0, 1, 2, "C:\\x.exe", 0, 0};
    // Twenty bytes hold 19 characters and the NUL, which is exactly the date and time. The return
    // value is the length written, not the length the full report would have had.
    char out[20];
    int n = crash_report_format(out, sizeof out, f);
    EXPECT_EQ(n, 19);
    EXPECT_EQ(std::string(out), "2026-01-01 00:00:00");
}

TEST(CrashReport, DumpFailureAndLogLines)
{
    char out[128];
    crash_report_dump_failed_line(out, sizeof out, 1, 0);
    EXPECT_STREQ(out, "Minidump not written (dbghelp.dll not found)\r\n");
    crash_report_dump_failed_line(out, sizeof out, 0, 0x8007000Eu);
    EXPECT_STREQ(out, "Minidump not written (error 8007000E)\r\n");
    crash_report_log_text(out, sizeof out, 0xC0000005u, 0x00007FF600001234ull, 0);
    EXPECT_STREQ(out, "CRASH: exception C0000005");
    crash_report_log_text(out, sizeof out, 0xC0000005u, 0x00007FF600001234ull, 1);
    EXPECT_STREQ(out, "CRASH: exception C0000005 at address 00007FF600001234");
}

TEST(CrashReport, HandlerIsClaimedOncePerProcess)
{
    // The claim is process-wide and nothing here releases it, so the 1 is expected only while no
    // earlier code in the same process has claimed the handler.
    EXPECT_EQ(crash_report_claim(), 1);
    EXPECT_EQ(crash_report_claim(), 0);
    EXPECT_EQ(crash_report_claim(), 0);
}

// The start after a crash tells of it once, naming the report; a start after a run that
// ended well says nothing.
TEST(CrashReport, TheNextStartTellsOfTheCrashOnceAndNamesTheReport)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "vantrel-crash-notice";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string logs = dir.generic_string();
    char text[700] = "";
    EXPECT_EQ(crash_report_next_start_notice(logs.c_str(), text, sizeof text), 0);
    // Both files are left empty, so the notice depends on their presence and not on any content.
    for (const char *name : {"vantrel-crash.txt", CRASH_REPORT_MARKER})
        if (FILE *f = std::fopen((dir / name).string().c_str(), "wb")) std::fclose(f);
    ASSERT_EQ(crash_report_next_start_notice(logs.c_str(), text, sizeof text), 1);
    EXPECT_EQ(std::string(text),
              "Vantrel ended abnormally the last time it ran. A report of the crash was written to:\n" + logs +
                  "\\vantrel-crash.txt");
    EXPECT_FALSE(std::filesystem::exists(dir / CRASH_REPORT_MARKER));
    EXPECT_EQ(crash_report_next_start_notice(logs.c_str(), text, sizeof text), 0) << "once";
    std::filesystem::remove_all(dir);
}
