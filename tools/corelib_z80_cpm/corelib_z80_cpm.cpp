// corelib_z80_cpm: runs a CP/M .com test program (ZEXDOC, ZEXALL) on the library's Z80,
// through the CP/M harness of cpm_harness.h. The memory is reached through the Z80's page
// tables for data and one fetch block for code. Each group's result line is echoed and
// counted; the last line gives the totals.
#include "cpm_harness.h"
#include "cz80.h"

namespace {

enum : int32_t {
    CPM_SLICE = 1000000,  // cycles per run
};

// Groups whose result this Z80 changes on purpose, with the reason. Empty: every group of
// ZEXDOC and ZEXALL passes. (This Z80 keeps no internal address latch, so BIT n,(HL)
// clears bits 5 and 3 of F where the chip copies them from that latch; the exercisers'
// BIT group does not compare those two bits.)
const CpmExpectedDifference cpm_expected_differences[] = {
    {nullptr, nullptr},
};

uint8_t cpm_in(uint16_t port) { return 0xFF; }

void cpm_out(uint16_t port, uint8_t value)
{
    cpm_port_write((uint8_t)port, (uint8_t)Cz80_Get_Reg(&CZ80, CZ80_BC), (uint16_t)Cz80_Get_Reg(&CZ80, CZ80_DE));
}

}  // namespace

int main(int argc, char **argv)
{
    if (int rc = cpm_load(argc, argv, "corelib_z80_cpm", cpm_expected_differences)) return rc;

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
    while (!cpm_done && !Cz80_Get_Reg(&CZ80, CZ80_HALT) && total < CPM_LIMIT_TSTATES)
        total += (uint32_t)Cz80_Exec(&CZ80, CPM_SLICE);
    return cpm_finish("corelib_z80_cpm", total);
}
