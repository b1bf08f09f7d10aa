// Runs the 68000 single-step suite on the library's 68000 (the main instance, or the sub
// instance with --sub) on a flat 16 MB map and compares registers, SR, RAM and the clock
// count. Prints one line per file and a total.
//
// The core keeps no prefetch queue: the suite's two prefetch words are put into memory at
// the instruction, and the run starts there. The machine's idle-loop scheme is the
// library's stand-in: never started.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fm68k.h"
#include "suite_format.h"

namespace {

struct RunInfo {
    uint32_t sr_diff;  // bits where the status register differs
    int clock_delta;   // core clocks minus the suite's
};

bool use_sub = false;
Fm68kContext *cpu = &LumoCpuFM68k;

uint16_t opcode_of(const SuiteTest &t) { return (uint16_t)t.initial.prefetch[0]; }

// ------------------------------------------------------------------ expected differences
// The one reviewed list of the cases where the library's 68000 differs from the suite's
// model on purpose. A row matches by file prefix and a rule, and excuses only the parts it
// names; everything else must still agree.
struct Difference {
    const char *file;                                      // file name prefix ("" all)
    bool (*rule)(const SuiteTest &t, const RunInfo &run);  // null: every test of the file
    unsigned excused;
    const char *reason;
};

// A PC-relative operand read (not a jump): the suite counts it as a program-space access.
bool pc_relative_read(uint16_t op) { return (op & 0x3E) == 0x3A && (op & 0xFF80) != 0x4E80; }
bool rule_data_fault(const SuiteTest &t, const RunInfo &)
{
    return t.data_fault || (t.program_fault && pc_relative_read(opcode_of(t)));
}
bool rule_program_fault(const SuiteTest &t, const RunInfo &) { return t.program_fault; }
// A divide overflow (V set, Dn kept) where only C, Z and N differ.
bool rule_div_overflow(const SuiteTest &, const RunInfo &run)
{
    return (cpu->stored_sr & FM68K_SR_V) && (run.sr_diff & ~(uint32_t)(FM68K_SR_N | FM68K_SR_Z | FM68K_SR_C)) == 0;
}
bool rule_same_flags(const SuiteTest &, const RunInfo &run) { return run.sr_diff == 0; }
bool rule_link_a7(const SuiteTest &t, const RunInfo &) { return opcode_of(t) == 0x4E57; }
bool rule_stopped(const SuiteTest &, const RunInfo &) { return (cpu->run_state & RUN_STOPPED) != 0; }
// A taken 8-bit conditional branch with an odd displacement.
bool rule_odd_short_branch(const SuiteTest &t, const RunInfo &)
{
    uint16_t op = opcode_of(t);
    return t.program_fault && (op & 0xF000) == 0x6000 && (op & 0x0E00) != 0 && (op & 1);
}
bool rule_main_instance(const SuiteTest &, const RunInfo &) { return !use_sub; }
bool rule_memory_operand(const SuiteTest &t, const RunInfo &) { return (opcode_of(t) & 0x38) != 0; }
// Only condition codes differ (and, with a trap, their pushed copy and two clocks).
bool rule_chk(const SuiteTest &, const RunInfo &run)
{
    return (run.sr_diff & ~(uint32_t)(FM68K_SR_N | FM68K_SR_Z | FM68K_SR_V | FM68K_SR_C)) == 0 &&
           (run.clock_delta == 0 || run.clock_delta == -2);
}

const Difference expected_differences[] = {
    {"", rule_data_fault, CHECK_ALL,
     "no address errors on data accesses: odd word and long addresses are served at the even "
     "address below"},
    {"Bcc", rule_odd_short_branch, CHECK_ALL,
     "an odd 8-bit displacement of a conditional branch loses bit 0: no address error"},
    {"", rule_program_fault, CHECK_RAM | CHECK_CLOCKS,
     "address error on a jump: the core's own 14-byte frame, 50 clocks, and the slice ends"},
    {"JSR", rule_program_fault, CHECK_AREGS | CHECK_RAM | CHECK_CLOCKS,
     "JSR pushes its return address before the odd target is tested"},
    {"DBcc", rule_program_fault, CHECK_DREGS | CHECK_RAM | CHECK_CLOCKS,
     "DBcc decrements Dn before the odd target is tested"},
    {"TAS", rule_main_instance, CHECK_RAM, "main instance: TAS does not write memory back"},
    {"TAS", rule_memory_operand, CHECK_CLOCKS, "TAS to memory costs 10 clocks and the ea time"},
    {"CHK", rule_chk, CHECK_SR | CHECK_RAM | CHECK_CLOCKS,
     "CHK changes only N, and only when it traps (the pushed SR shows it); a trap costs 38 "
     "clocks and the ea time"},
    {"DIV", rule_div_overflow, CHECK_SR | CHECK_CLOCKS,
     "a divide overflow sets V and keeps C, Z and N; its cost is the core's overflow rule"},
    {"DIV", rule_same_flags, CHECK_CLOCKS,
     "DIVU and DIVS cost 138 or 152 clocks less 2 per 1 bit of the quotient (and the ea time)"},
    {"LINK", rule_link_a7, CHECK_RAM, "LINK A7 pushes the lowered A7"},
    {"STOP", rule_stopped, CHECK_PC | CHECK_CLOCKS,
     "STOP ends the slice 6 clocks past the budget; the suite's PC is its prefetch position"},
};

const char *expected_reason(const std::string &file, const SuiteTest &t, const RunInfo &run, unsigned failed)
{
    for (const Difference &d : expected_differences) {
        if (file.compare(0, strlen(d.file), d.file) != 0) continue;
        if (d.rule && !d.rule(t, run)) continue;
        if ((failed & ~d.excused) == 0) return d.reason;
    }
    return nullptr;
}

// ------------------------------------------------------------------ the flat map
std::vector<uint16_t> memory(0x800000);

// Every write of the run, with what it replaced (for taking back the trace exception).
struct Write {
    uint32_t address;
    uint32_t old_words;  // the word at the address, and the next one for a long
    uint32_t value;
    bool is_long;
};
std::vector<Write> writes;

uint16_t &word_at(uint32_t a) { return memory[(a & 0xFFFFFF) >> 1]; }
uint8_t read8(uint32_t a)
{
    uint16_t w = word_at(a);
    return (uint8_t)(a & 1 ? w : w >> 8);
}
uint16_t read16(uint32_t a) { return word_at(a & ~1u); }
uint32_t read32(uint32_t a) { return (uint32_t)read16(a) << 16 | read16((a & ~1u) + 2); }
void write8(uint32_t a, uint8_t v)
{
    writes.push_back({a & ~1u, word_at(a), v, false});
    uint16_t &w = word_at(a);
    w = a & 1 ? (uint16_t)((w & 0xFF00) | v) : (uint16_t)((w & 0x00FF) | v << 8);
}
void write16(uint32_t a, uint16_t v)
{
    writes.push_back({a & ~1u, word_at(a & ~1u), v, false});
    word_at(a & ~1u) = v;
}
void write32(uint32_t a, uint32_t v)
{
    a &= ~1u;
    writes.push_back({a, (uint32_t)word_at(a) << 16 | word_at(a + 2), v, true});
    word_at(a) = (uint16_t)(v >> 16);
    word_at(a + 2) = (uint16_t)v;
}

// The suite steps one instruction with T set but takes no trace exception; the core
// takes it after the instruction. Its entry is taken back here: the frame's two writes
// (the PC as a long, then the SR), the stack, the status register, the PC and 34 clocks.
void take_back_trace(Fm68kContext &c, int32_t &clocks)
{
    if (!(c.run_state & RUN_TRACE_TAKEN) || writes.size() < 2) return;
    Write sr = writes[writes.size() - 1];
    Write pc = writes[writes.size() - 2];
    word_at(sr.address) = (uint16_t)sr.old_words;
    word_at(pc.address) = (uint16_t)(pc.old_words >> 16);
    word_at(pc.address + 2) = (uint16_t)pc.old_words;
    c.regs[15] += 6;
    if (!(sr.value & FM68K_SR_S)) {
        uint32_t t = c.regs[15];
        c.regs[15] = c.inactive_sp;
        c.inactive_sp = t;
    }
    c.stored_sr = (uint16_t)sr.value;
    c.stored_pc = pc.value;
    clocks -= 34;
}

void setup_map(void)
{
    cpu = use_sub ? &LumoCpuFS68k : &LumoCpuFM68k;
    memset(cpu, 0, sizeof *cpu);
    fm68k_init();
    cpu->read8 = read8;
    cpu->read16 = read16;
    cpu->read32 = read32;
    cpu->write8 = write8;
    cpu->write16 = write16;
    cpu->write32 = write32;
    for (int page = 0; page < FM68K_PAGES; page++) cpu->fetch_pages[page] = (uintptr_t)memory.data();
}

bool has_ram(const SuiteState &s, uint32_t address)
{
    for (const SuiteRam &w : s.ram)
        if (w.address == (address & 0xFFFFFF)) return true;
    return false;
}

unsigned run_test(const SuiteTest &t, std::string &diff, RunInfo &run)
{
    Fm68kContext &c = *cpu;
    const SuiteState &in = t.initial;
    uint32_t start = in.reg[18] - 4;
    for (const SuiteRam &w : in.ram) word_at(w.address) = w.value;
    if (!has_ram(in, start)) word_at(start) = (uint16_t)in.prefetch[0];
    if (!has_ram(in, start + 2)) word_at(start + 2) = (uint16_t)in.prefetch[1];

    for (int i = 0; i < 15; i++) c.regs[i] = in.reg[i];
    bool super = (in.reg[17] & FM68K_SR_S) != 0;
    c.regs[15] = super ? in.reg[16] : in.reg[15];
    c.inactive_sp = super ? in.reg[15] : in.reg[16];
    c.stored_sr = (uint16_t)in.reg[17];
    c.stored_pc = start;
    c.pending_irq = 0;
    c.run_state = 0;
    writes.clear();
    // A budget of 0 runs exactly one instruction.
    int32_t clocks = fm68k_emulate(&c, 0);
    take_back_trace(c, clocks);

    unsigned failed = 0;
    diff.clear();
    run.sr_diff = 0;
    run.clock_delta = clocks - (int)t.clocks;
    static const char *names[19] = {"d0", "d1", "d2", "d3", "d4", "d5",  "d6",  "d7", "a0", "a1",
                                    "a2", "a3", "a4", "a5", "a6", "usp", "ssp", "sr", "pc"};
    uint32_t got[19];
    for (int i = 0; i < 15; i++) got[i] = c.regs[i];
    bool super_after = (c.stored_sr & FM68K_SR_S) != 0;
    got[15] = super_after ? c.inactive_sp : c.regs[15];
    got[16] = super_after ? c.regs[15] : c.inactive_sp;
    got[17] = c.stored_sr;
    got[18] = c.stored_pc + 4;
    char buf[160];
    for (int i = 0; i < 19; i++) {
        uint32_t want = t.final_state.reg[i];
        if (got[i] != want) {
            failed |= i == 18 ? CHECK_PC : i == 17 ? CHECK_SR : i < 8 ? CHECK_DREGS : CHECK_AREGS;
            if (i == 17) run.sr_diff = got[i] ^ want;
            snprintf(buf, sizeof buf, " %s=%08X want %08X", names[i], got[i], want);
            diff += buf;
        }
    }
    for (const SuiteRam &w : t.final_state.ram) {
        if (word_at(w.address) != w.value) {
            failed |= CHECK_RAM;
            snprintf(buf, sizeof buf, " [%06X]=%04X want %04X", w.address, word_at(w.address), w.value);
            diff += buf;
        }
    }
    if (clocks != (int32_t)t.clocks) {
        failed |= CHECK_CLOCKS;
        snprintf(buf, sizeof buf, " clocks=%d want %u", clocks, t.clocks);
        diff += buf;
    }
    // Memory clean for the next test: everything the test listed, and the stack below
    // the supervisor stack pointer that exception frames may have written.
    for (const SuiteRam &w : in.ram) word_at(w.address) = 0;
    for (const SuiteRam &w : t.final_state.ram) word_at(w.address) = 0;
    word_at(start) = 0;
    word_at(start + 2) = 0;
    for (uint32_t a = 2; a <= 14; a += 2) word_at(in.reg[16] - a) = 0;
    return failed;
}

SuiteVerdict run_one(const std::string &file, const SuiteTest &t, std::string &diff)
{
    RunInfo run;
    unsigned failed = run_test(t, diff, run);
    if (!failed) return SUITE_PASS;
    return expected_reason(file, t, run, failed) ? SUITE_EXPECTED : SUITE_FAIL;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string folder;
    SuiteOptions options;
    if (!suite_parse_args(argc, argv, folder, options, use_sub)) {
        fprintf(stderr, "usage: corelib_m68k_suite FOLDER [--sub] [--only PREFIX] [--show N] [--expected 1]\n");
        return 2;
    }
    setup_map();
    long failed = suite_run_folder(folder, options, run_one);
    return failed < 0 ? 2 : failed ? 1 : 0;
}
