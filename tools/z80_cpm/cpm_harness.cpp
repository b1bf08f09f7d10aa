/*
 * Gives a CP/M program just enough of a system to run a Z80 test and scores the text it prints.
 * cpm_load places the program and small stubs in memory, the stubs turn system calls into port
 * writes, and cpm_port_write turns those into console output. Completed lines are counted as
 * passes, failures or expected differences, and cpm_finish reports the totals. The counters are
 * never reset, so they suit one run per process.
 */
#include "cpm_harness.h"

#include <cstdio>
#include <cstring>
#include <string>

alignas(1024) uint8_t cpm_memory[0x10000];
bool cpm_done;

namespace {

std::string cpm_line;
int cpm_passed, cpm_failed, cpm_expected;
bool cpm_complete;
const CpmExpectedDifference *cpm_differences;

// Matches by prefix, and the first hit wins. The table ends at an entry with a null group; a null
// table excuses nothing.
const char *cpm_expected_reason(const std::string &line)
{
    for (const CpmExpectedDifference *d = cpm_differences; d && d->group; d++)
        if (line.compare(0, std::strlen(d->group), d->group) == 0) return d->reason;
    return nullptr;
}

void cpm_end_line(void)
{
    const std::string &line = cpm_line;
    if (line.find("Tests complete") != std::string::npos) cpm_complete = true;
    // ERROR is tested before OK, so a line containing both never counts as a pass.
    if (line.find("ERROR") != std::string::npos) {
        if (const char *reason = cpm_expected_reason(line)) {
            std::printf("  (expected difference: %s)\n", reason);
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
    std::fputc(c, stdout);
    if (c == '\n') {
        std::fflush(stdout);
        cpm_end_line();
    } else if (c != '\r') {
        cpm_line.push_back((char)c);
    }
}

}  // namespace

int cpm_load(int argc, char **argv, const char *tool, const CpmExpectedDifference *expected)
{
    cpm_differences = expected;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s program.com\n", tool);
        return 2;
    }
    FILE *f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "%s: cannot open %s\n", tool, argv[1]);
        return 2;
    }
    const size_t room = CPM_BDOS_STUB - 0x100;
    size_t size = std::fread(cpm_memory + 0x100, 1, room, f);
    // Trying to read one byte past the room tells a program that exactly fits from one that is too
    // large.
    bool too_big = std::fgetc(f) != EOF;
    std::fclose(f);
    if (size == 0 || too_big) {
        std::fprintf(stderr, "%s: %s is empty or larger than %u bytes\n", tool, argv[1], (unsigned)room);
        return 2;
    }
    // A jump to address 0 signals the exit port and halts. A call to address 5 jumps to the stub,
    // whose RET returns to the program.
    const uint8_t warm_boot[] = {0xD3, CPM_PORT_EXIT, 0x76};  // OUT (1),A; HALT
    const uint8_t bdos_jump[] = {0xC3, CPM_BDOS_STUB & 0xFF, CPM_BDOS_STUB >> 8};
    const uint8_t bdos_stub[] = {0xD3, CPM_PORT_BDOS, 0xC9};  // OUT (0),A; RET
    std::memcpy(cpm_memory + 0x0000, warm_boot, sizeof warm_boot);
    std::memcpy(cpm_memory + 0x0005, bdos_jump, sizeof bdos_jump);
    std::memcpy(cpm_memory + CPM_BDOS_STUB, bdos_stub, sizeof bdos_stub);
    return 0;
}

// C selects the call: 2 prints the character in E, the low byte of DE, and 9 prints the string at
// DE up to '$'. Other functions do nothing.
void cpm_port_write(uint8_t port, uint8_t c, uint16_t de)
{
    if (port == CPM_PORT_EXIT) {
        cpm_done = true;
        return;
    }
    if (port != CPM_PORT_BDOS) return;
    if (c == 2) {
        cpm_put_char((uint8_t)de);
    } else if (c == 9) {
        // A string without '$' stops after one pass over memory.
        uint32_t a = de;
        for (int n = 0; n < 0x10000 && cpm_memory[a] != '$'; n++, a = (a + 1) & 0xFFFF) cpm_put_char(cpm_memory[a]);
    }
}

int cpm_finish(const char *tool, uint64_t tstates)
{
    // The last line may lack a line feed; it must be scored before the completion check, since it
    // may hold the completion text.
    if (!cpm_line.empty()) {
        std::fputc('\n', stdout);
        cpm_end_line();
    }
    std::fprintf(stderr, "%s: %llu T-states\n", tool, (unsigned long long)tstates);
    // A run that stops early counts as a failure, even if every line so far passed.
    if (!cpm_complete) {
        std::printf("run ended before \"Tests complete\"\n");
        cpm_failed++;
    }
    if (cpm_expected) std::printf("%d expected differences\n", cpm_expected);
    std::printf("%d passed, %d failed\n", cpm_passed, cpm_failed);
    return cpm_failed == 0 ? 0 : 1;
}
