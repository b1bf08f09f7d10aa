// The CP/M side of the Z80 exerciser runners (z80_cpm on the program's Z80,
// corelib_z80_cpm on the library's): a flat 64 KB memory with the program at 0x0100,
// a warm boot at 0x0000 and a BDOS stub, the console output echoed and counted group by
// group, and the totals. The runner supplies the Z80 and wires its ports here.
//
// 0x0005 holds a JP to the BDOS stub at 0xFE00, so the word at 0x0006 is also the top of
// the stack. The stub reports to port CPM_PORT_BDOS and returns; function 2 prints E and
// function 9 the '$'-terminated string at DE. A jump to 0x0000 writes port CPM_PORT_EXIT
// and halts.
#pragma once

#include <cstdint>

enum : uint32_t {
    CPM_BDOS_STUB = 0xFE00,
    CPM_PORT_BDOS = 0x00,
    CPM_PORT_EXIT = 0x01,
};

// A program that never returns to 0x0000 is stopped after this many T-states (a full
// ZEXALL run takes under 50 billion).
const uint64_t CPM_LIMIT_TSTATES = 200000000000ull;

// A group whose result the runner's Z80 changes on purpose, with the reason; a table of
// them ends with a null group.
struct CpmExpectedDifference {
    const char *group;
    const char *reason;
};

// The memory the runner maps for its Z80 (aligned to its 1 KB pages).
extern uint8_t cpm_memory[0x10000];
// Set once the program has jumped to the warm boot.
extern bool cpm_done;

// Loads the program named by argv[1] and the stubs. 0 on success; otherwise the message
// is printed and the exit status (2) returned.
int cpm_load(int argc, char **argv, const char *tool, const CpmExpectedDifference *expected);
// A port write of the Z80 with its C and DE at the time.
void cpm_port_write(uint8_t port, uint8_t c, uint16_t de);
// Ends the output, prints the totals ("N passed, N failed") and returns the exit status.
int cpm_finish(const char *tool, uint64_t tstates);
