// The program under Wine, made to fault through its test hook: the crash report and
// minidump with crash_report on, the log's line alone with it off, and the environment
// lines at the top of the log.
#include "win32_folder.h"
#include "win32_program.h"
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

// Splits at line feeds and drops one carriage return before each. Empty lines are kept, so an
// index into the result matches the line's place in the file: "a\r\n\r\nb" gives "a", "", "b". A
// line feed at the very end adds no extra entry.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        // When the last line has no line feed, end is the text's size, so this steps past it and
        // ends the loop.
        at = end + 1;
    }
    return out;
}

// Binary mode keeps the "\r\n" in the callers' text as written; text mode would turn it into
// "\r\r\n". A failed ASSERT returns from this helper alone, and the calling test goes on.
void write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A fresh folder with a copy of the program and the given settings file.
class FaultingRun : public ::testing::Test {
protected:
    std::string dir, exe;
    void SetUp() override
    {
        dir = test_program_copy_folder("vantrel-crash", VANTREL_EXE);
        ASSERT_FALSE(dir.empty());
        // Made before the program runs, because one test puts earlier crash files in it first.
        ASSERT_TRUE(CreateDirectoryA((dir + "\\Logs").c_str(), nullptr));
        exe = dir + "\\Vantrel.exe";
    }
    void TearDown() override { test_folder_remove(dir); }

    // Starts the program with the fault hook and waits for it to end.
    void run_until_it_faults(void)
    {
        // The child gets a null environment block and so inherits this process's variables, which
        // is how the hook reaches it.
        SetEnvironmentVariableA("VANTREL_TEST_FAULT", "1");
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        // The quotes keep a path with spaces together as one argument, and the string gives
        // CreateProcessA the writable buffer its parameter type calls for.
        std::string cmd = "\"" + exe + "\"";
        BOOL started = CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi);
        // Cleared straight after the start and before the check that can return early. If it
        // stayed set, programs started later from this process would inherit it and fault too.
        SetEnvironmentVariableA("VANTREL_TEST_FAULT", nullptr);
        ASSERT_TRUE(started);
        // Under Wine the process ends only once Wine's debugger has printed its backtrace,
        // which takes minutes on a loaded machine.
        bool ended = WaitForSingleObject(pi.hProcess, 5 * TEST_HANG_MS) == WAIT_OBJECT_0;
        DWORD code = 0;
        // Read before the forced end below, so the code is the program's own and not the 1 given
        // to TerminateProcess.
        GetExitCodeProcess(pi.hProcess, &code);
        if (!ended) TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        // Comes after the handles are closed, since a failed ASSERT leaves the function at once.
        ASSERT_TRUE(ended) << "the program did not end after its fault";
        EXPECT_NE(code, 0u);
    }
    // Returns the log without its time stamps, one entry per line, so tests can compare the text
    // by position. The stamp is 21 characters: 10 for the date, 1 space, 8 for the time and 2
    // spaces.
    std::vector<std::string> log_texts(void)
    {
        std::vector<std::string> out;
        for (const std::string &line : lines_of(test_read_file(dir + "\\Logs\\vantrel.log"))) {
            // "YYYY-MM-DD hh:mm:ss  " before each text.
            EXPECT_TRUE(std::regex_match(line.substr(0, 21), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  )")))
                << line;
            // The length test matters because substr throws when its start lies past the end of
            // the string. A line that is too short becomes an empty entry and keeps the later
            // indexes in step.
            out.push_back(line.size() > 21 ? line.substr(21) : "");
        }
        return out;
    }
};

// Ignores case, as Windows file names do, but does not resolve different spellings of a path such
// as short names or relative parts.
bool same_path(const std::string &a, const std::string &b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

TEST_F(FaultingRun, ReportOnWritesTheReportAndDumpOverTheLastOnesAndTheLogTellsTheMachine)
{
    // 800 lines, some empty: the log copies the first 700 that are not.
    std::string ini = "[general]\r\nlog=1\r\ncrash_report=1\r\n[notes]\r\n";
    // Mirrors the non-empty lines of the settings file in order. Of the numbers 4 to 799, 79 are
    // multiples of ten and become empty lines, so 717 notes and these 4 lines make 721, enough to
    // go past the limit of 700.
    std::vector<std::string> kept = {"[general]", "log=1", "crash_report=1", "[notes]"};
    for (int i = 4; i < 800; i++) {
        if (i % 10 == 0) {
            ini += "\r\n";
            continue;
        }
        std::string line = "note" + std::to_string(i) + "=" + std::to_string(i * 3);
        ini += line + "\r\n";
        kept.push_back(line);
    }
    write_file(dir + "\\vantrel.ini", ini);
    // What an earlier crash left behind.
    write_file(dir + "\\Logs\\vantrel-crash.txt", "an earlier report\r\n");
    write_file(dir + "\\Logs\\vantrel-crash.dmp", "an earlier dump");
    run_until_it_faults();

    std::vector<std::string> report = lines_of(test_read_file(dir + "\\Logs\\vantrel-crash.txt"));
    ASSERT_GE(report.size(), 4u);
    EXPECT_TRUE(
        std::regex_match(report[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Vantrel crashed \(64-bit\))")))
        << report[0];
    // C0000005 is the Windows code for an access violation, and 16 hexadecimal digits are the full
    // width of a 64-bit address.
    EXPECT_TRUE(std::regex_match(report[1], std::regex(R"(Exception C0000005 at address [0-9A-F]{16})"))) << report[1];
    std::smatch m;
    // The match results point into the string that was searched, so report must stay unchanged
    // while m is in use. Group 1 is the module's path, which has to be the copied program.
    ASSERT_TRUE(std::regex_match(report[2], m, std::regex(R"(Module (.+) \+ [0-9A-F]{8})"))) << report[2];
    EXPECT_TRUE(same_path(m[1].str(), exe)) << m[1].str();
    EXPECT_EQ(report[3], "Game running: no");
    std::string dump = test_read_file(dir + "\\Logs\\vantrel-crash.dmp");
    // A dump may fail to be written, and the report then says so in its fifth line. In that case
    // the test asks merely that the earlier dump's text is gone; otherwise the file must begin
    // with the minidump signature.
    if (report.size() > 4 && !report[4].empty()) {
        EXPECT_TRUE(report[4].rfind("Minidump not written (", 0) == 0) << report[4];
        EXPECT_NE(dump, "an earlier dump");
    } else {
        EXPECT_EQ(dump.substr(0, 4), "MDMP") << "a minidump replaces the earlier one";
    }

    std::vector<std::string> log = log_texts();
    // Entries 0 to 5 are read by fixed position below, followed by lines whose number depends on
    // the machine.
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log[0], "Vantrel started (64-bit)");
    ASSERT_TRUE(std::regex_match(log[1], m, std::regex(R"(Version 3\.3\.1, Windows \d+\.\d+ build \d+, (.+))")))
        << log[1];
    EXPECT_TRUE(same_path(m[1].str(), exe)) << m[1].str();
    // The expected hash comes from a file in the test's own folder. Its first 64 characters are
    // the 32 bytes of a SHA-256 in hexadecimal, and anything after them is cut off.
    std::string sha = test_read_file(test_own_folder() + "Vantrel.exe.sha256").substr(0, 64);
    ASSERT_EQ(sha.size(), 64u);
    // The size is taken from the copy that ran, so the log line has to describe that very file.
    std::string exe_bytes = test_read_file(exe);
    EXPECT_TRUE(
        std::regex_match(log[2], std::regex("Program file: " + std::to_string(exe_bytes.size()) +
                                            R"( bytes, written \d{4}-\d\d-\d\d \d\d:\d\d \(UTC\), SHA-256 )" + sha)))
        << log[2] << "\n"
        << sha;
    EXPECT_TRUE(
        std::regex_match(log[3], std::regex(R"(Settings: renderer \d+, (Modern|Classic) style, theme \d+, )"
                                            R"((larger|normal) interface, display scale \d+%, sound rate \d+)")))
        << log[3];
    EXPECT_TRUE(
        std::regex_match(log[4], std::regex(R"(Machine: .+, \d+ logical processors, \d+ MB of memory )"
                                            R"(\(\d+ MB free\), 64-bit process on (64-bit|ARM64|32-bit) Windows)")))
        << log[4];
    EXPECT_TRUE(std::regex_match(log[5], std::regex(R"(Code page: ANSI \d+, OEM \d+ \(65001 is the Unicode UTF-8 )"
                                                    R"(setting of Windows; it takes a restart of Windows to apply\))")))
        << log[5];
    // From here the position has to be walked. Screens, displays and sound devices come in this
    // order, each with as many lines as the machine has, and at stops on the first line of another
    // kind.
    size_t at = 6;
    const std::regex screen(R"(Screen .+: .*, \d+x\d+ at \d+ Hz( \(primary\))?)");
    const std::regex display(R"(Display .*: monitor .+, refresh rate (\d+\.\d{3}|unknown) Hz(, signal \d+x\d+ in a )"
                             R"(frame of \d+x\d+, pixel clock \d+ kHz, vertical sync (\d+\.\d{3}|unknown) Hz)?)");
    const std::regex device(R"(Sound device \d+: .*)");
    int screens = 0;
    while (at < log.size() && std::regex_match(log[at], screen)) at++, screens++;
    // Displays and sound devices may be absent, but at least one screen is required.
    EXPECT_GE(screens, 1) << log[at];
    while (at < log.size() && std::regex_match(log[at], display)) at++;
    while (at < log.size() && std::regex_match(log[at], device)) at++;
    // The loops can run to the end of the log, so the bound is checked before the next line is
    // read.
    ASSERT_LT(at, log.size());
    EXPECT_TRUE(std::regex_match(log[at], std::regex(R"(Sound: (on|off), rate \d+ Hz, latency \d+, backend \d+)")))
        << log[at];
    at++;
    ASSERT_LT(at, log.size());
    ASSERT_TRUE(std::regex_match(log[at], m, std::regex(R"(Settings file \((.+)\):)"))) << log[at];
    EXPECT_TRUE(same_path(m[1].str(), dir + "\\vantrel.ini")) << m[1].str();
    at++;
    ASSERT_GE(log.size(), at + 700);
    for (size_t i = 0; i < 700; i++) ASSERT_EQ(log[at + i], "  " + kept[i]) << i;
    EXPECT_NE(log[at + 700], "  " + kept[700]) << "at most 700 lines";

    // The whole log is searched, as the number of lines before the crash entry is not fixed; one
    // match is enough.
    bool crash_line = false;
    for (const std::string &t : log)
        crash_line |= std::regex_match(t, std::regex(R"(CRASH: exception C0000005 at address [0-9A-F]{16})"));
    EXPECT_TRUE(crash_line);
}

TEST_F(FaultingRun, ReportOffLeavesNoFilesAndLogsTheCode)
{
    write_file(dir + "\\vantrel.ini", "[general]\r\nlog=1\r\ndefaults_rev=6\r\ncrash_report=0\r\n");
    run_until_it_faults();
    EXPECT_FALSE(exists(dir + "\\Logs\\vantrel-crash.txt"));
    EXPECT_FALSE(exists(dir + "\\Logs\\vantrel-crash.dmp"));
    std::vector<std::string> log = log_texts();
    int crash_lines = 0;
    // An exact comparison, so a line that goes on with an address, as it does with the report on,
    // would not count. The bool adds 0 or 1, and the total must be exactly one.
    for (const std::string &t : log) crash_lines += t == "CRASH: exception C0000005";
    EXPECT_EQ(crash_lines, 1);
}

// With the settings as they come, a crash writes its report, and the next start says in a
// box that the program ended abnormally and where the report is; the start after that says
// nothing more.
TEST_F(FaultingRun, ByDefaultTheReportIsWrittenAndTheNextStartSaysSo)
{
    // No crash_report key is given, so the run depends on the program's default for it.
    write_file(dir + "\\vantrel.ini", "[general]\r\nlog=1\r\n[video]\r\nrenderer=0\r\n");
    run_until_it_faults();
    EXPECT_TRUE(exists(dir + "\\Logs\\vantrel-crash.txt"));
    // This file marks a report the user has not been told about. It is there after the crash and
    // must be gone after the next start, while the report itself remains.
    EXPECT_TRUE(exists(dir + "\\Logs\\vantrel-crash.new"));

    // Run 0 is the start after the crash and must show the box; run 1 must not. The fault hook is
    // no longer set, so both can be closed normally.
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        std::string cmd = "\"" + exe + "\"";
        ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
        // The box comes at the start; the second start is given two seconds to show none.
        HWND box = run == 0 ? test_program_visible_window(pi.dwProcessId, "#32770", "Vantrel")
                            : test_program_visible_window(pi.dwProcessId, "#32770", "Vantrel", 40);
        if (run == 0) {
            EXPECT_NE(box, nullptr) << "no box at the start after the crash";
            // Read while the box is still open, so its text must already have reached the log file
            // by then.
            std::string log = test_read_file(dir + "\\Logs\\vantrel.log");
            EXPECT_NE(
                log.find("Message box \"Vantrel\": Vantrel ended abnormally the last time it ran. A report of the "
                         "crash was written to:"),
                std::string::npos)
                << log;
        } else {
            EXPECT_EQ(box, nullptr) << "told once";
        }
        // Acts like pressing OK. It applies to both runs, so an unexpected box in the second one
        // is dismissed too and does not hold up the program.
        if (box) PostMessageA(box, WM_COMMAND, IDOK, 0);
        HWND main = nullptr;
        // The lambda both stores the window and reports whether it was found; main stays null if
        // the wait runs out, and then no close message is sent.
        test_wait_until([&] { return (main = test_program_main_window(pi.dwProcessId)) != nullptr; });
        if (main) PostMessageA(main, WM_CLOSE, 0, 0);
        // A program that ignores the close request is ended by force, so it does not stay running
        // in the folder that TearDown removes.
        if (WaitForSingleObject(pi.hProcess, TEST_HANG_MS) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_FALSE(exists(dir + "\\Logs\\vantrel-crash.new"));
    }
    EXPECT_TRUE(exists(dir + "\\Logs\\vantrel-crash.txt")) << "the report stays";
}

}  // namespace
