// Runs the 68000 single-step suite (one .json.bin file per instruction family)
// against the main instance on a flat 16 MB map and compares registers, SR, RAM
// and the 68000-clock count. Prints one line per file and a total.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu68k.h"
#include "cpu68k_fakes.h"
#include "suite_format.h"

namespace {

// Core state after the run that the rules may look at.
struct RunInfo {
    bool stopped;
    uint32_t sr_diff;        // bits where the status register differs
    bool other_regs_differ;  // a register other than SR differs
    int clock_delta;         // core clocks minus the suite's
};

// The instance under test: the main CPU, or the sub CPU with --sub.
bool use_sub = false;
Cpu68kState *cpu = &cpu68k_main_state;
uint32_t clock_mul = 7;

// ---------------------------------------------------------------- expected differences
// The one reviewed list of cases where this core differs from the suite's model on
// purpose. A row matches by file prefix and a rule; the test must still agree on
// everything the row does not excuse.
struct Difference {
    const char *file;                                      // file name prefix ("" all)
    bool (*rule)(const SuiteTest &t, const RunInfo &run);  // null: every test of the file
    unsigned excused;                                      // CHECK_* parts not compared
    const char *reason;
};

bool rule_program_fault(const SuiteTest &t, const RunInfo &) { return t.program_fault; }
bool rule_data_fault(const SuiteTest &t, const RunInfo &) { return t.data_fault && !t.program_fault; }
bool rule_link_a7(const SuiteTest &t, const RunInfo &) { return t.initial.prefetch[0] == 0x4E57; }
bool rule_stopped(const SuiteTest &, const RunInfo &run) { return run.stopped; }
bool rule_main_instance(const SuiteTest &, const RunInfo &) { return !use_sub; }
// Division overflow: only Z differs, and the suite's result has V set.
bool rule_div_overflow_z(const SuiteTest &t, const RunInfo &run)
{
    return (t.final_state.reg[17] & 2) && run.sr_diff == 4 && !run.other_regs_differ;
}
// CHK: only the N bit and a two-clock trap difference.
bool rule_chk_trap(const SuiteTest &, const RunInfo &run)
{
    return (run.sr_diff & ~8u) == 0 && !run.other_regs_differ &&
           (run.clock_delta == 0 || run.clock_delta == 2 || run.clock_delta == -2);
}

const Difference expected_differences[] = {
    {"", rule_program_fault, CHECK_ALL,
     "instruction fetch ignores bit 0 of pc: a jump, branch or return to an odd address "
     "raises no address error"},
    {"UNLINK", rule_data_fault, CHECK_AREGS | CHECK_PC | CHECK_RAM | CHECK_CLOCKS,
     "UNLK sets A7 to An + 4 before its read, so the frame of an odd An goes to an odd "
     "stack: a double fault that halts the CPU"},
    {"", rule_data_fault, CHECK_AREGS | CHECK_SR | CHECK_RAM | CHECK_CLOCKS,
     "address error: (An)+/-(An) changes and MOVE's flags made before the faulting access "
     "stay; the frame holds the pc fetched so far and a status word of only R/W, I/N and "
     "function code; the exception costs a fixed 50 clocks"},
    {"DIV", rule_div_overflow_z, CHECK_SR, "DIVU/DIVS overflow leaves Z unchanged"},
    {"CHK", rule_chk_trap, CHECK_SR | CHECK_CLOCKS,
     "CHK: N is kept when there is no trap (the suite clears it); a trap costs 40 clocks "
     "on top of the ea time when Dn < 0 and 38 when Dn > bound"},
    {"TAS", rule_main_instance, CHECK_RAM, "main instance: TAS on memory does not write the operand back"},
    {"LINK", rule_link_a7, CHECK_RAM, "LINK A7 stores the lowered A7"},
    {"STOP", rule_stopped, CHECK_PC | CHECK_CLOCKS,
     "a stopped CPU spends the rest of the run call; the core keeps its one prefetch "
     "word fetched past the immediate"},
};

const char *expected_reason(const std::string &file, const SuiteTest &t, const RunInfo &run, unsigned failed_parts)
{
    for (const Difference &d : expected_differences) {
        if (file.compare(0, strlen(d.file), d.file) != 0) continue;
        if (d.rule && !d.rule(t, run)) continue;
        if ((failed_parts & ~d.excused) == 0) return d.reason;
    }
    return nullptr;
}

// ---------------------------------------------------------------- running a test
std::vector<uint16_t> memory(0x800000);

void poke(uint32_t address, uint16_t value) { memory[(address & 0xFFFFFF) >> 1] = value; }
uint16_t peek(uint32_t address) { return memory[(address & 0xFFFFFF) >> 1]; }

void write_register(int index, uint32_t v)
{
    if (use_sub) cpu68k_sub_write_register(index, v);
    else cpu68k_main_write_register(index, v);
}
uint32_t read_register(int index)
{
    return use_sub ? cpu68k_sub_read_register(index) : cpu68k_main_read_register(index);
}

void setup_map(void)
{
    if (use_sub) cpu68k_sub_init(fake_sub_irq_ack);
    else cpu68k_main_init(fake_vdp_irq_ack);
    cpu = use_sub ? &cpu68k_sub_state : &cpu68k_main_state;
    clock_mul = cpu->clock_mul;
    for (int bank = 0; bank < 256; bank++) {
        Cpu68kMapEntry &e = cpu->memory_map[bank];
        e = Cpu68kMapEntry{};
        e.base = memory.data() + bank * 0x8000;
    }
    cpu->address_error_check = 1;
}

bool has_ram(const SuiteState &s, uint32_t address)
{
    for (const SuiteRam &w : s.ram)
        if (w.address == (address & 0xFFFFFF)) return true;
    return false;
}

// Returns the CHECK_* parts that differ, with a description in diff.
unsigned run_test(const SuiteTest &t, std::string &diff, RunInfo &run)
{
    Cpu68kState &c = *cpu;
    const SuiteState &in = t.initial;
    uint32_t start = in.reg[18] - 4;
    for (const SuiteRam &w : in.ram) poke(w.address, w.value);
    // The opcode and the word after it are the suite's prefetch queue; put them in
    // memory where the test lists no RAM of its own.
    if (!has_ram(in, start)) poke(start, (uint16_t)in.prefetch[0]);
    if (!has_ram(in, start + 2)) poke(start + 2, (uint16_t)in.prefetch[1]);

    for (int i = 0; i < 8; i++) c.d[i] = in.reg[i];
    for (int i = 0; i < 7; i++) c.a[i] = in.reg[8 + i];
    c.stopped = 0;
    c.int_level = 0;
    c.exception_busy = 0;
    c.exception_in_bit = 0;
    c.late_irq_guard = 0;
    write_register(CPU68K_REG_SR, in.reg[17]);
    write_register(CPU68K_REG_USP, in.reg[15]);
    write_register(CPU68K_REG_SSP, in.reg[16]);
    c.pc = start;
    c.prefetch_addr = start;
    c.prefetch_word = in.prefetch[0] & 0xFFFF;
    c.cycles = 0;
    c.refresh_deadline = 0x7FFFFFFF;  // no refresh stall
    if (use_sub) cpu68k_sub_execute_until(1);
    else cpu68k_main_execute_until(1);

    unsigned failed = 0;
    diff.clear();
    run.stopped = c.stopped != 0;
    run.sr_diff = 0;
    run.other_regs_differ = false;
    run.clock_delta = (int)(c.cycles / clock_mul) - (int)t.clocks;
    char buf[160];
    static const char *names[19] = {"d0", "d1", "d2", "d3", "d4", "d5",  "d6",  "d7", "a0", "a1",
                                    "a2", "a3", "a4", "a5", "a6", "usp", "ssp", "sr", "pc"};
    uint32_t got[19];
    for (int i = 0; i < 8; i++) got[i] = c.d[i];
    for (int i = 0; i < 7; i++) got[8 + i] = c.a[i];
    got[15] = read_register(CPU68K_REG_USP);
    got[16] = read_register(CPU68K_REG_SSP);
    got[17] = read_register(CPU68K_REG_SR);
    got[18] = c.pc + 4;
    for (int i = 0; i < 19; i++) {
        uint32_t want = t.final_state.reg[i];
        if (i == 18 || i == 15 || i == 16) want &= 0xFFFFFFFF;
        if (got[i] != want) {
            failed |= i == 18 ? CHECK_PC : i == 17 ? CHECK_SR : i < 8 ? CHECK_DREGS : CHECK_AREGS;
            if (i == 17) run.sr_diff = got[i] ^ want;
            else if (i != 18) run.other_regs_differ = true;
            snprintf(buf, sizeof buf, " %s=%08X want %08X", names[i], got[i], want);
            diff += buf;
        }
    }
    for (const SuiteRam &w : t.final_state.ram) {
        if (peek(w.address) != w.value) {
            failed |= CHECK_RAM;
            snprintf(buf, sizeof buf, " [%06X]=%04X want %04X", w.address, peek(w.address), w.value);
            diff += buf;
        }
    }
    if (c.cycles % clock_mul != 0 || c.cycles / clock_mul != t.clocks) {
        failed |= CHECK_CLOCKS;
        snprintf(buf, sizeof buf, " clocks=%u.%u want %u", c.cycles / clock_mul, c.cycles % clock_mul, t.clocks);
        diff += buf;
    }
    // Leave memory clean for the next test.
    for (const SuiteRam &w : in.ram) poke(w.address, 0);
    for (const SuiteRam &w : t.final_state.ram) poke(w.address, 0);
    poke(start, 0);
    poke(start + 2, 0);
    return failed;
}

SuiteVerdict run_one(const std::string &file, const SuiteTest &t, std::string &diff)
{
    RunInfo run;
    unsigned failed_parts = run_test(t, diff, run);
    if (!failed_parts) return SUITE_PASS;
    return expected_reason(file, t, run, failed_parts) ? SUITE_EXPECTED : SUITE_FAIL;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string folder;
    SuiteOptions options;
    if (!suite_parse_args(argc, argv, folder, options, use_sub)) {
        fprintf(stderr, "usage: m68k_suite FOLDER [--show N] [--only PREFIX] [--expected 1] [--sub]\n");
        return 2;
    }
    fake_acks_clear();
    setup_map();
    long failed = suite_run_folder(folder, options, run_one);
    return failed < 0 ? 2 : failed ? 1 : 0;
}
