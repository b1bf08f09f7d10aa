// Stand-in until the I/O chip lands: registers that keep what is written; register 0 reads
// the version.
#include "io_chip.h"

#include "lumo.h"

uint32_t io_ports_read(uint32_t address)
{
    uint32_t r = (address >> 1) & 0xF;
    return r == 0 ? Lumo.m.version : LumoMem.ioports[r];
}

void io_ports_write(uint32_t address, uint32_t value)
{
    LumoMem.ioports[(address >> 1) & 0xF] = (uint8_t)value;
}
