// corelib_z80_cpm: runs a CP/M .com test program (ZEXDOC, ZEXALL) on the library's Z80.
//
// The program is loaded at 0x0100 in a flat 64 KB memory, reached through the Z80's page
// tables for data and its fetch pages for code. 0x0005 holds a JP to the BDOS stub at
// 0xFE00, so the word at 0x0006 is also the top of the stack. The stub reports to a port
// and returns; the port serves function 2 (print E) and 9 (print the '$'-terminated
// string at DE). A jump to 0x0000 ends the run. Each group's result line is echoed and
// counted; the last line gives the totals.
#include <cstdio>
#include <cstring>
#include <string>

#include "cz80.h"

namespace {

alignas(1024) uint8_t cpm_memory[0x10000];
bool cpm_done;
std::string cpm_line;
int cpm_passed, cpm_failed, cpm_expected;
bool cpm_complete;

enum : uint32_t {
    CPM_BDOS_STUB = 0xFE00,
    CPM_PORT_BDOS = 0x00,
    CPM_PORT_EXIT = 0x01,
    CPM_SLICE = 1000000,  // cycles per run
};

// A program that never returns to 0x0000 is stopped after this many cycles (a full
// ZEXALL run takes under 50 billion).
const uint64_t CPM_LIMIT_CYCLES = 200000000000ull;

// Groups whose result this Z80 changes on purpose, with the reason. Empty: every group of
// ZEXDOC and ZEXALL passes. (This Z80 keeps no internal address latch, so BIT n,(HL)
// clears bits 5 and 3 of F where the chip copies them from that latch; the exercisers'
// BIT group does not compare those two bits.)
struct CpmExpectedDifference {
    const char* group;
    const char* reason;
};
const CpmExpectedDifference cpm_expected_differences[] = {
    {nullptr, nullptr},
};

const char* cpm_expected_reason(const std::string& line)
{
    for (const CpmExpectedDifference& d : cpm_expected_differences)
        if (d.group && line.compare(0, std::strlen(d.group), d.group) == 0)
            return d.reason;
    return nullptr;
}

void cpm_end_line(void)
{
    const std::string& line = cpm_line;
    if (line.find("Tests complete") != std::string::npos)
        cpm_complete = true;
    if (line.find("ERROR") != std::string::npos) {
        if (const char* reason = cpm_expected_reason(line)) {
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

uint8_t cpm_in(uint16_t port) { return 0xFF; }

void cpm_out(uint16_t port, uint8_t value)
{
    if ((port & 0xFF) == CPM_PORT_EXIT) {
        cpm_done = true;
        return;
    }
    if ((port & 0xFF) != CPM_PORT_BDOS)
        return;
    uint8_t function = (uint8_t)Cz80_Get_Reg(&CZ80, CZ80_BC);
    uint32_t de = Cz80_Get_Reg(&CZ80, CZ80_DE);
    if (function == 2) {
        cpm_put_char((uint8_t)de);
    } else if (function == 9) {
        // A string without '$' stops after one pass over memory.
        uint32_t a = de;
        for (int n = 0; n < 0x10000 && cpm_memory[a] != '$'; n++, a = (a + 1) & 0xFFFF)
            cpm_put_char(cpm_memory[a]);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: corelib_z80_cpm PROGRAM.com\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "corelib_z80_cpm: cannot open %s\n", argv[1]);
        return 2;
    }
    const size_t room = CPM_BDOS_STUB - 0x100;
    size_t size = std::fread(cpm_memory + 0x100, 1, room, f);
    bool too_big = std::fgetc(f) != EOF;
    std::fclose(f);
    if (size == 0 || too_big) {
        std::fprintf(stderr, "corelib_z80_cpm: %s is empty or larger than %u bytes\n", argv[1], (unsigned)room);
        return 2;
    }

    const uint8_t warm_boot[] = {0xD3, CPM_PORT_EXIT, 0x76};  // OUT (1),A; HALT
    const uint8_t bdos_jump[] = {0xC3, CPM_BDOS_STUB & 0xFF, CPM_BDOS_STUB >> 8};
    const uint8_t bdos_stub[] = {0xD3, CPM_PORT_BDOS, 0xC9};  // OUT (0),A; RET
    std::memcpy(cpm_memory + 0x0000, warm_boot, sizeof warm_boot);
    std::memcpy(cpm_memory + 0x0005, bdos_jump, sizeof bdos_jump);
    std::memcpy(cpm_memory + CPM_BDOS_STUB, bdos_stub, sizeof bdos_stub);

    Cz80_Init(&CZ80);
    for (int p = 0; p < CZ80_PAGES; p++) {
        z80_read_map[p] = lumo_map_memory(cpm_memory, 0);
        z80_write_map[p] = lumo_map_memory(cpm_memory, 0);
    }
    Cz80_Set_Fetch(&CZ80, 0x0000, 0xFFFF, cpm_memory);
    Cz80_Set_INPort(&CZ80, cpm_in);
    Cz80_Set_OUTPort(&CZ80, cpm_out);
    Cz80_Reset(&CZ80);
    Cz80_Set_Reg(&CZ80, CZ80_PC, 0x0100);
    Cz80_Set_Reg(&CZ80, CZ80_SP, CPM_BDOS_STUB);

    uint64_t total = 0;
    while (!cpm_done && !Cz80_Get_Reg(&CZ80, CZ80_HALT) && total < CPM_LIMIT_CYCLES)
        total += (uint32_t)Cz80_Exec(&CZ80, CPM_SLICE);
    if (!cpm_line.empty()) {
        std::fputc('\n', stdout);
        cpm_end_line();
    }
    std::fprintf(stderr, "corelib_z80_cpm: %llu cycles\n", (unsigned long long)total);
    if (!cpm_complete) {
        std::printf("run ended before \"Tests complete\"\n");
        cpm_failed++;
    }
    if (cpm_expected)
        std::printf("%d expected differences\n", cpm_expected);
    std::printf("%d passed, %d failed\n", cpm_passed, cpm_failed);
    return cpm_failed == 0 ? 0 : 1;
}
