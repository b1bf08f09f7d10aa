// z80_cpm: runs a CP/M .com test program (ZEXDOC, ZEXALL) on the Z80 core, through the
// CP/M harness of cpm_harness.h. Each result line is echoed and counted; the last line
// gives the totals.
#include "cpm_harness.h"
#include "z80.h"

namespace {

enum : uint32_t {
    CPM_CHUNK = 15 * 1000000,  // master clocks per run call
};

// Groups whose result the core changes on purpose, with the reason. Empty:
// every group must pass.
const CpmExpectedDifference cpm_expected_differences[] = {
    {nullptr, nullptr},
};

uint8_t cpm_read_memory(uint32_t address) { return cpm_memory[address & 0xFFFF]; }
void cpm_write_memory(uint32_t address, uint8_t data) { cpm_memory[address & 0xFFFF] = data; }
uint8_t cpm_read_port(uint32_t port) { return 0xFF; }

void cpm_write_port(uint32_t port, uint8_t data)
{
    cpm_port_write((uint8_t)port, (uint8_t)z80_state.bc, (uint16_t)z80_state.de);
}

uint32_t cpm_irq_ack(int line) { return 0xFFFFFFFFu; }

}  // namespace

int main(int argc, char **argv)
{
    if (int rc = cpm_load(argc, argv, "z80_cpm", cpm_expected_differences)) return rc;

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
    return cpm_finish("z80_cpm", total / Z80_MCLOCKS_PER_TSTATE);
}
