// Runs the SH-2 single-step tests (756-byte records, one file per encoding) against the
// library's interpreter. Each test executes four instructions over a bus that answers
// fetches with the test's five opcodes and data reads with the recorded value; registers,
// SR (under 0x3F3), the fetch addresses and the data accesses are compared. Prints one
// line per file and a total.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>

#include "lumo_bytes.h"
#include "lumo_host.h"
#include "sh2.h"

namespace {

// Sizes in bytes of a record and its blocks: the record's own size word, two states, the bus block
// and the opcodes add up to 4 + 2 * 284 + 156 + 28 = 756.
enum : uint32_t {
    RECORD_SIZE = 756,
    STATE_SIZE = 284,
    BUS_SIZE = 156,
    OPCODE_SIZE = 28,
    STEPS = 4,
};

enum : uint32_t { BUS_READ = 1, BUS_WRITE = 2, BUS_FETCH = 4 };

struct SuiteState {
    uint32_t r[16];
    uint32_t pc, gbr, sr, vbr, macl, mach, pr;
};

// What the suite recorded for one instruction. The read and write fields are compared only when
// the matching bit is set in flags.
struct SuiteStep {
    uint32_t flags;
    uint32_t fetch_address;
    uint32_t write_address, write_value;
    uint32_t read_address, read_value;
};

struct SuiteTest {
    SuiteState initial, final_state;
    SuiteStep step[STEPS];
    uint32_t opcode[5];
};

// A state block starts with its own size and a tag, 1 for the initial state and 2 for the final
// one; a mismatch in either rejects the record.
bool read_state(const uint8_t *p, uint32_t tag, SuiteState &s)
{
    if (get32(p) != STATE_SIZE || get32(p + 4) != tag) return false;
    const uint8_t *v = p + 8;
    for (int i = 0; i < 16; i++) s.r[i] = get32(v + 4 * i);
    // Register words are numbered from the end of the 8-byte header, so pc at word 56 lies at byte
    // 232 of the block. The words passed over are not compared.
    s.pc = get32(v + 4 * 56);
    s.gbr = get32(v + 4 * 57);
    s.sr = get32(v + 4 * 58);
    s.vbr = get32(v + 4 * 61);
    s.macl = get32(v + 4 * 64);
    s.mach = get32(v + 4 * 65);
    s.pr = get32(v + 4 * 66);
    return true;
}

// Checks each block's size and tag before taking its fields. On false, t may be partly filled and
// must not be run.
bool read_test(const uint8_t *p, SuiteTest &t)
{
    if (get32(p) != RECORD_SIZE || !read_state(p + 4, 1, t.initial) || !read_state(p + 288, 2, t.final_state))
        return false;
    const uint8_t *b = p + 572;
    if (get32(b) != BUS_SIZE || get32(b + 4) != 3 || get32(b + 8) != STEPS) return false;
    for (uint32_t k = 0; k < STEPS; k++) {
        // Each step takes 36 bytes after a 12-byte header, so step 1 starts at byte 48 and step 3
        // ends at 156, the block's size.
        const uint8_t *e = b + 12 + 36 * k;
        t.step[k] = {get32(e), get32(e + 4), get32(e + 12), get32(e + 16), get32(e + 24), get32(e + 28)};
    }
    const uint8_t *o = p + 728;
    if (get32(o) != OPCODE_SIZE || get32(o + 4) != 4) return false;
    // Opcodes are stored as 32-bit words, of which the low 16 bits are the instruction.
    for (int i = 0; i < 5; i++) t.opcode[i] = get32(o + 8 + 4 * i) & 0xFFFF;
    return true;
}

// ---------------------------------------------------------------- the test bus
struct Access {
    uint32_t address, value;
};

// The bus handlers and the hook are plain functions, so they reach the current test through this
// one object. run_test resets it, and its accesses stay readable until the next test starts.
struct Bus {
    const SuiteTest *test;
    uint32_t hooks;  // instructions started
    uint32_t fetch[STEPS];
    bool read_done[STEPS];
    std::vector<Access> reads[STEPS], writes[STEPS];
    bool extra;  // an instruction beyond the fourth, or a bad data access
} bus;

uint32_t fetch_at(uint32_t address)
{
    // Offsets 0, 2, 4 and 6 give opcodes 0 to 3. Any other address, such as a branch target, gets
    // opcode 4; an address below the initial pc wraps to a large offset and lands there too.
    const uint32_t off = address - bus.test->initial.pc;
    if (!(off & 1) && off < 8) return bus.test->opcode[off / 2];
    return bus.test->opcode[4];
}

// The current instruction's one data read (when its step has one) is answered with the
// recorded value; every other read is a fetch (or the interpreter's look at the next
// instruction word).
uint32_t bus_read(uint32_t address, bool word)
{
    // Before the first hook this wraps to 0xFFFFFFFF, and the test of bus.hooks below keeps such a
    // read from being matched to a step.
    const uint32_t k = bus.hooks - 1;
    if (bus.hooks && k < STEPS && (bus.test->step[k].flags & BUS_READ) && !bus.read_done[k]) {
        // The first read of the step takes the recorded value whatever its address or width, so
        // the data read has to come before any look at the next instruction word. Later reads in
        // the step count as fetches.
        bus.read_done[k] = true;
        // The value is left at 0 because only the address of a read is compared.
        bus.reads[k].push_back({address, 0});
        return bus.test->step[k].read_value;
    }
    // Instructions are fetched as 16-bit words, so a byte or long read that no step accounts for
    // cannot be a fetch.
    if (!word) {
        bus.extra = true;
        return 0;
    }
    return fetch_at(address);
}

// Only the 16-bit handler passes true, as only that width may be a fetch.
uint32_t read8(uint32_t a, Sh2Context *) { return bus_read(a, false); }
uint32_t read16(uint32_t a, Sh2Context *) { return bus_read(a, true); }
uint32_t read32(uint32_t a, Sh2Context *) { return bus_read(a, false); }

void bus_write(uint32_t address, uint32_t value)
{
    // A write before the first hook wraps k past STEPS and is flagged as extra.
    const uint32_t k = bus.hooks - 1;
    if (k < STEPS) bus.writes[k].push_back({address, value});
    else bus.extra = true;
}
void write_any(uint32_t a, uint32_t v, Sh2Context *) { bus_write(a, v); }

// Runs at the start of each instruction and so tells the bus handlers which step the following
// accesses belong to. Clearing the cycles at the fourth start lets that instruction finish, after
// which the interpreter has no budget for a fifth.
void hook(int, uint32_t pc)
{
    if (bus.hooks < STEPS) bus.fetch[bus.hooks] = pc;
    else bus.extra = true;
    bus.hooks++;
    if (bus.hooks == STEPS) sh2s[0].cycles_left = 0;  // the fourth instruction ends the run
}

// The context points at these tables while it runs, so they have to outlive setup_maps.
Sh2MapEntry read8_map[SH2_MAP_ENTRIES], read16_map[SH2_MAP_ENTRIES], read32_map[SH2_MAP_ENTRIES];
Sh2WriteHandler write_map[SH2_MAP_ENTRIES];

// Every entry gets the same handler, so an access at any address reaches the test bus. The three
// write widths share one table, which means a write's width is not recorded.
void setup_maps(Sh2Context *sh2)
{
    for (int i = 0; i < SH2_MAP_ENTRIES; i++) {
        read8_map[i] = {lumo_map_handler((uintptr_t)read8), 0};
        read16_map[i] = {lumo_map_handler((uintptr_t)read16), 0};
        read32_map[i] = {lumo_map_handler((uintptr_t)read32), 0};
        write_map[i] = write_any;
    }
    sh2->read8_map = read8_map;
    sh2->read16_map = read16_map;
    sh2->read32_map = read32_map;
    sh2->write8_map = sh2->write16_map = sh2->write32_map = write_map;
}

// ---------------------------------------------------------------- comparing
enum {
    CHECK_REGS = 1,  // R0-R15, GBR, VBR, PR, MACH, MACL
    CHECK_SR = 2,
    CHECK_PC = 4,
    CHECK_FETCH = 8,  // the four fetch addresses
    CHECK_DATA = 16,  // the data reads and writes
};

// failed collects CHECK_ bits, text describes each mismatch for --show, and cpu keeps the
// registers after the run for the rules of the expected differences.
struct Outcome {
    unsigned failed;
    Sh2Context cpu;
    std::string text;
};

// Resets the bus, loads the initial state, runs the four instructions and compares everything
// without stopping at the first mismatch, so that failed holds the full set of differing parts for
// expected_reason.
Outcome run_test(const SuiteTest &t)
{
    Sh2Context *sh2 = &sh2s[0];
    Outcome o{};
    bus.test = &t;
    bus.hooks = 0;
    bus.extra = false;
    for (uint32_t k = 0; k < STEPS; k++) {
        // A mark for a step that never started; it then shows up as a fetch mismatch.
        bus.fetch[k] = 0xFFFFFFFF;
        bus.read_done[k] = false;
        bus.reads[k].clear();
        bus.writes[k].clear();
    }
    sh2_init(sh2, 0, &sh2s[1]);
    // Maps and registers are set after sh2_init, so its setup cannot overwrite them.
    setup_maps(sh2);
    std::memcpy(sh2->r, t.initial.r, sizeof sh2->r);
    sh2->pc = t.initial.pc;
    sh2->gbr = t.initial.gbr;
    sh2->vbr = t.initial.vbr;
    sh2->pr = t.initial.pr;
    sh2->mach = t.initial.mach;
    sh2->macl = t.initial.macl;
    sh2->sr = t.initial.sr & SH2_SR_BITS;
    // The 1000 cycles are only an upper bound; the hook ends the run at the fourth instruction.
    sh2_execute_interpreter(sh2, 1000);
    o.cpu = *sh2;

    const SuiteState &f = t.final_state;
    char buf[96];
    for (int i = 0; i < 16; i++)
        if (sh2->r[i] != f.r[i]) {
            o.failed |= CHECK_REGS;
            std::snprintf(buf, sizeof buf, " R%d=%08X want %08X", i, sh2->r[i], f.r[i]);
            o.text += buf;
        }
    const struct {
        const char *name;
        uint32_t got, want;
    } regs[] = {{"GBR", sh2->gbr, f.gbr},
                {"VBR", sh2->vbr, f.vbr},
                {"PR", sh2->pr, f.pr},
                {"MACH", sh2->mach, f.mach},
                {"MACL", sh2->macl, f.macl}};
    for (const auto &r : regs)
        if (r.got != r.want) {
            o.failed |= CHECK_REGS;
            std::snprintf(buf, sizeof buf, " %s=%08X want %08X", r.name, r.got, r.want);
            o.text += buf;
        }
    if ((sh2->sr & SH2_SR_BITS) != (f.sr & SH2_SR_BITS)) {
        o.failed |= CHECK_SR;
        std::snprintf(buf, sizeof buf, " SR=%03X want %03X", sh2->sr & SH2_SR_BITS, f.sr & SH2_SR_BITS);
        o.text += buf;
    }
    if (sh2->pc != f.pc) {
        o.failed |= CHECK_PC;
        std::snprintf(buf, sizeof buf, " PC=%08X want %08X", sh2->pc, f.pc);
        o.text += buf;
    }
    for (uint32_t k = 0; k < STEPS; k++)
        if (bus.fetch[k] != t.step[k].fetch_address) {
            o.failed |= CHECK_FETCH;
            std::snprintf(buf, sizeof buf, " fetch%u=%08X want %08X", k, bus.fetch[k], t.step[k].fetch_address);
            o.text += buf;
        }
    if (bus.extra) o.failed |= CHECK_DATA, o.text += " extra access";
    for (uint32_t k = 0; k < STEPS; k++) {
        const SuiteStep &s = t.step[k];
        // A step expects at most one read and one write. The counts are compared first, and the
        // continue below keeps the [0] accesses from touching an empty list.
        const size_t want_reads = (s.flags & BUS_READ) ? 1 : 0, want_writes = (s.flags & BUS_WRITE) ? 1 : 0;
        if (bus.reads[k].size() != want_reads || bus.writes[k].size() != want_writes) {
            o.failed |= CHECK_DATA;
            std::snprintf(buf, sizeof buf, " step%u %zu reads %zu writes", k, bus.reads[k].size(),
                          bus.writes[k].size());
            o.text += buf;
            continue;
        }
        if (want_reads && bus.reads[k][0].address != s.read_address) {
            o.failed |= CHECK_DATA;
            std::snprintf(buf, sizeof buf, " read@%08X want @%08X", bus.reads[k][0].address, s.read_address);
            o.text += buf;
        }
        if (want_writes && (bus.writes[k][0].address != s.write_address || bus.writes[k][0].value != s.write_value)) {
            o.failed |= CHECK_DATA;
            std::snprintf(buf, sizeof buf, " write %08X@%08X want %08X@%08X", bus.writes[k][0].value,
                          bus.writes[k][0].address, s.write_value, s.write_address);
            o.text += buf;
        }
    }
    return o;
}

// ---------------------------------------------------------------- expected differences
// Where the interpreter differs from the suite's generator on purpose. A row matches by
// file prefix and a rule that checks what the row still compares.
struct Difference {
    const char *file;
    // Called without a null test, so each row needs a rule.
    bool (*rule)(const SuiteTest &t, const Outcome &o);
    // The CHECK_ bits that may fail under this row; a failure in any other part still fails the
    // test.
    unsigned excused;
    const char *reason;
};

// STC SR,Rn: the SH-4 SR has bits an SH-2 reads as 0. The stored value must agree under
// 0x3F3; for STC SR,R1 the ADD R1,R1 after it doubles it (0x7E6).
bool rule_stc_sr(const SuiteTest &t, const Outcome &o)
{
    // The instruction under test is the second one, and bits 8 to 11 hold its register: 0x0502
    // gives n = 5.
    const uint32_t n = (t.opcode[1] >> 8) & 15;
    const uint32_t mask = n == 1 ? 0x7E6 : SH2_SR_BITS;
    for (int i = 0; i < 16; i++) {
        // Only Rn is compared under the mask; the other fifteen registers must match in full.
        const uint32_t m = i == (int)n ? mask : 0xFFFFFFFF;
        if ((o.cpu.r[i] & m) != (t.final_state.r[i] & m)) return false;
    }
    return true;
}

// STC.L SR,@-Rn: the written long agrees under 0x3F3.
bool rule_stc_l_sr(const SuiteTest &t, const Outcome &)
{
    // Index 1 is the second instruction's step. The list still belongs to the test just run, so
    // this rule is valid only until the next run_test.
    const std::vector<Access> &w = bus.writes[1];
    return w.size() == 1 && bus.reads[1].empty() && w[0].address == t.step[1].write_address &&
           (w[0].value & SH2_SR_BITS) == (t.step[1].write_value & SH2_SR_BITS);
}

// The file prefixes are the encodings' bit patterns, which the suite's files are named after.
const Difference expected_differences[] = {
    {"0000nnnn00000010", rule_stc_sr, CHECK_REGS,
     "STC SR,Rn stores the SH-2's SR: the SH-4 bits outside 0x3F3 read as 0"},
    {"0100nnnn00000011", rule_stc_l_sr, CHECK_DATA,
     "STC.L SR,@-Rn stores the SH-2's SR: the SH-4 bits outside 0x3F3 read as 0"},
};

// Returns the first row that fits, or null for a real failure. The mask is tested before the rule,
// so a rule runs only when the row could excuse every failed part.
const char *expected_reason(const std::string &file, const SuiteTest &t, const Outcome &o)
{
    for (const Difference &d : expected_differences) {
        if (file.compare(0, std::strlen(d.file), d.file) != 0) continue;
        if ((o.failed & ~d.excused) == 0 && d.rule(t, o)) return d.reason;
    }
    return nullptr;
}

bool read_file(const std::string &path, std::vector<uint8_t> &out)
{
    out.clear();
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    // fread returns 0 both at the end and on an error, so ferror has to tell them apart before the
    // file is closed.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: corelib_sh2_suite FOLDER [--show N] [--only PREFIX]\n");
        return 2;
    }
    const std::string folder = argv[1];
    int show = 0;
    std::string only;
    // Options are taken in pairs of name and value; a last name without a value is ignored.
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--show")) show = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
    }
    std::vector<std::string> files;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *e = readdir(dir)) {
            const std::string n = e->d_name;
            // The suffix is 9 characters long, and the size test asks for at least one character
            // in front of it.
            if (n.size() > 9 && n.compare(n.size() - 9, 9, ".json.bin") == 0) files.push_back(n);
        }
        closedir(dir);
    } else {
        std::fprintf(stderr, "corelib_sh2_suite: cannot open folder %s\n", folder.c_str());
        return 2;
    }
    // readdir gives no fixed order; sorting makes the output the same from run to run.
    std::sort(files.begin(), files.end());
    // Needed before the first test: without the hook, bus.hooks would stay 0 and no access could
    // be matched to a step.
    vtrl_cpu_hook = hook;

    unsigned long passed = 0, failed = 0, expected = 0;
    std::vector<uint8_t> data;
    for (const std::string &file : files) {
        if (!only.empty() && file.compare(0, only.size(), only) != 0) continue;
        // The size must be a whole number of records: 1512 bytes hold two, while 1500 are refused.
        // A refused file counts as one failure and the run goes on.
        if (!read_file(folder + "/" + file, data) || data.empty() || data.size() % RECORD_SIZE) {
            std::printf("%s: not a file of 756-byte test records\n", file.c_str());
            failed++;
            continue;
        }
        const uint32_t count = (uint32_t)(data.size() / RECORD_SIZE);
        unsigned file_pass = 0, file_fail = 0, file_expected = 0;
        int shown = 0;
        SuiteTest t;
        for (uint32_t i = 0; i < count; i++) {
            if (!read_test(data.data() + (size_t)i * RECORD_SIZE, t)) {
                std::printf("%s: damaged test record %u\n", file.c_str(), i);
                file_fail++;
                // The rest of the file is not run after a damaged record, so the counts printed
                // below can add up to less than count.
                break;
            }
            // expected_reason has to follow before the next run_test, since its rules may read the
            // bus.
            const Outcome o = run_test(t);
            if (!o.failed) {
                file_pass++;
            } else if (expected_reason(file, t, o)) {
                file_expected++;
            } else {
                file_fail++;
                // The limit applies to each file separately, and the default of 0 prints no
                // details.
                if (shown < show) {
                    std::printf("  test %u:%s\n", i, o.text.c_str());
                    shown++;
                }
            }
        }
        std::printf("%s: %u/%u passed", file.c_str(), file_pass, count);
        if (file_expected) std::printf(", %u expected differences", file_expected);
        if (file_fail) std::printf(", %u FAILED", file_fail);
        std::printf("\n");
        passed += file_pass;
        failed += file_fail;
        expected += file_expected;
    }
    if (expected) std::printf("%lu expected differences\n", expected);
    std::printf("%lu passed, %lu failed\n", passed, failed);
    // Expected differences are reported but do not affect the exit code: 1 means failures, and 2
    // is kept for bad arguments or a folder that cannot be opened.
    return failed ? 1 : 0;
}
