// The 68000 single-step suite's file format (one .json.bin file per instruction family,
// 250 tests each: initial and final state, the bus transactions and the clock count) and
// the driver that runs a folder of such files through a runner and counts the results.
// Shared by the program's runner (m68k_suite) and the library's (corelib_m68k_suite).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SuiteRam {
    uint32_t address;  // even, 24-bit
    uint16_t value;
};

struct SuiteState {
    uint32_t reg[19];  // d0-d7, a0-a6, usp, ssp, sr, pc (pc: the instruction + 4)
    uint32_t prefetch[2];
    std::vector<SuiteRam> ram;
};

struct SuiteTest {
    std::string name;
    SuiteState initial, final_state;
    uint32_t clocks = 0;
    bool data_fault = false;     // an address error on a data access
    bool program_fault = false;  // an address error on a program fetch (odd pc)
};

// Bounds-checked little-endian reader over one file.
struct SuiteReader {
    const uint8_t *p;
    size_t left;
    bool ok = true;
    uint32_t u32();
    uint16_t u16();
    uint8_t u8();
    void skip(size_t n);
};

bool suite_read_test(SuiteReader &r, SuiteTest &t);

// What a comparison looks at; a runner's difference row names the parts it excuses.
enum {
    CHECK_DREGS = 1,  // d0-d7
    CHECK_PC = 2,
    CHECK_RAM = 4,
    CHECK_CLOCKS = 8,
    CHECK_AREGS = 16,  // a0-a6, usp, ssp
    CHECK_SR = 32,
    CHECK_REGS = CHECK_DREGS | CHECK_AREGS | CHECK_SR,
    CHECK_ALL = 63
};

enum SuiteVerdict { SUITE_PASS, SUITE_EXPECTED, SUITE_FAIL };

struct SuiteOptions {
    std::vector<std::string> only;  // file name prefixes (--only, repeatable); empty: every file
    int show = 0;                   // failing tests to print per file
    bool show_expected = false;     // print expected differences too (up to show)
};

// Runs one test; diff receives a description of what differs.
typedef SuiteVerdict (*SuiteRunOne)(const std::string &file, const SuiteTest &t, std::string &diff);

// Every .json.bin file of the folder in name order: one line per file, then the expected
// differences and "N passed, N failed". Returns the failed count, or -1 when the folder
// cannot be read.
long suite_run_folder(const std::string &folder, const SuiteOptions &options, SuiteRunOne run_one);

// Parses FOLDER [--show N] [--only PREFIX]... [--expected 1] [--sub]; false on a usage error.
bool suite_parse_args(int argc, char **argv, std::string &folder, SuiteOptions &options, bool &sub);
