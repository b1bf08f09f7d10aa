// z80_cpm: runs a CP/M .com test program (ZEXDOC, ZEXALL) on the Z80 core.
//
// The program is loaded at 0x0100 in a flat 64 KB memory. 0x0005 holds a
// JP to the BDOS stub at 0xFE00, so the word at 0x0006 is also the top of
// the stack. The stub reports to a port handler and returns; the port
// handler serves function 2 (print E) and 9 (print the '$'-terminated
// string at DE). A jump to 0x0000 ends the run. Each result line is echoed
// and counted; the last line gives the totals.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "z80.h"

namespace {

uint8_t cpm_memory[0x10000];
bool cpm_done;
std::string cpm_line;
int cpm_passed, cpm_failed, cpm_expected;
bool cpm_complete;

enum : uint32_t {
    CPM_BDOS_STUB = 0xFE00,
    CPM_PORT_BDOS = 0x00,
    CPM_PORT_EXIT = 0x01,
    CPM_CHUNK = 15 * 1000000,  // master clocks per run call
};

// A program that never returns to 0x0000 is stopped after this many T-states
// (a full ZEXALL run takes under 50 billion).
const uint64_t CPM_LIMIT_TSTATES = 200000000000ull;

// Groups whose result the core changes on purpose, with the reason. Empty:
// every group must pass.
struct CpmExpectedDifference {
    const char *group;
    const char *reason;
};
const CpmExpectedDifference cpm_expected_differences[] = {
    {nullptr, nullptr},
};

const char *cpm_expected_reason(const std::string &line)
{
    for (const CpmExpectedDifference &d : cpm_expected_differences)
        if (d.group && line.compare(0, strlen(d.group), d.group) == 0)
            return d.reason;
    return nullptr;
}

void cpm_end_line(void)
{
    const std::string &line = cpm_line;
    if (line.find("Tests complete") != std::string::npos)
        cpm_complete = true;
    if (line.find("ERROR") != std::string::npos) {
        if (const char *reason = cpm_expected_reason(line)) {
            printf("  (expected difference: %s)\n", reason);
            cpm_expected++;
        } else {
            cpm_failed++;
        }
    } else if (line.size() >= 2 && line.compare(line.size() - 2, 2, "OK") == 0) {
        cpm_passed++;
    }
    cpm_line.clear();
}

void cpm_put_char(uint8_t c)
{
    fputc(c, stdout);
    if (c == '\n') {
        fflush(stdout);
        cpm_end_line();
    } else if (c != '\r') {
        cpm_line.push_back((char)c);
    }
}

uint8_t cpm_read_memory(uint32_t address) { return cpm_memory[address & 0xFFFF]; }
void cpm_write_memory(uint32_t address, uint8_t data) { cpm_memory[address & 0xFFFF] = data; }
uint8_t cpm_read_port(uint32_t port) { return 0xFF; }

void cpm_write_port(uint32_t port, uint8_t data)
{
    if ((port & 0xFF) == CPM_PORT_EXIT) {
        cpm_done = true;
        return;
    }
    if ((port & 0xFF) != CPM_PORT_BDOS)
        return;
    uint8_t function = (uint8_t)z80_state.bc;
    if (function == 2) {
        cpm_put_char((uint8_t)z80_state.de);
    } else if (function == 9) {
        // A string without '$' stops after one pass over memory.
        uint32_t a = z80_state.de;
        for (int n = 0; n < 0x10000 && cpm_memory[a] != '$'; n++, a = (a + 1) & 0xFFFF)
            cpm_put_char(cpm_memory[a]);
    }
}

uint32_t cpm_irq_ack(int line) { return 0xFFFFFFFFu; }

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: z80_cpm program.com\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "rb");
    if (!f) {
        fprintf(stderr, "z80_cpm: cannot open %s\n", argv[1]);
        return 2;
    }
    const size_t room = CPM_BDOS_STUB - 0x100;
    size_t size = fread(cpm_memory + 0x100, 1, room, f);
    bool too_big = fgetc(f) != EOF;
    fclose(f);
    if (size == 0 || too_big) {
        fprintf(stderr, "z80_cpm: %s is empty or larger than %u bytes\n", argv[1], (unsigned)room);
        return 2;
    }

    const uint8_t warm_boot[] = {0xD3, CPM_PORT_EXIT, 0x76};              // OUT (1),A; HALT
    const uint8_t bdos_jump[] = {0xC3, CPM_BDOS_STUB & 0xFF, CPM_BDOS_STUB >> 8};
    const uint8_t bdos_stub[] = {0xD3, CPM_PORT_BDOS, 0xC9};              // OUT (0),A; RET
    memcpy(cpm_memory + 0x0000, warm_boot, sizeof warm_boot);
    memcpy(cpm_memory + 0x0005, bdos_jump, sizeof bdos_jump);
    memcpy(cpm_memory + CPM_BDOS_STUB, bdos_stub, sizeof bdos_stub);

    for (int p = 0; p < 64; p++) {
        z80_bus.read_pages[p] = cpm_memory + p * 0x400;
        z80_bus.write_pages[p] = cpm_memory + p * 0x400;
    }
    z80_bus.read_memory = cpm_read_memory;
    z80_bus.write_memory = cpm_write_memory;
    z80_bus.read_port = cpm_read_port;
    z80_bus.write_port = cpm_write_port;
    z80_core_init(nullptr, cpm_irq_ack);
    z80_core_reset();
    z80_state.pc = 0x0100;
    z80_state.sp = CPM_BDOS_STUB;

    // The counter is rebased after every call so it never wraps.
    uint64_t total = 0;
    while (!cpm_done && !z80_state.halt && total / Z80_MCLOCKS_PER_TSTATE < CPM_LIMIT_TSTATES) {
        z80_execute_until(CPM_CHUNK);
        total += z80_state.cycles;
        z80_state.cycles = 0;
    }
    if (!cpm_line.empty()) {
        fputc('\n', stdout);
        cpm_end_line();
    }
    fprintf(stderr, "z80_cpm: %llu T-states\n", (unsigned long long)(total / Z80_MCLOCKS_PER_TSTATE));
    if (!cpm_complete) {
        printf("run ended before \"Tests complete\"\n");
        cpm_failed++;
    }
    if (cpm_expected)
        printf("%d expected differences\n", cpm_expected);
    printf("%d passed, %d failed\n", cpm_passed, cpm_failed);
    return cpm_failed == 0 ? 0 : 1;
}
