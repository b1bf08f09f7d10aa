// The Z80 as a program reaches it: its registers by index, for the debugger, and the two
// host addresses of its record, which a state image compared between PCs leaves out.
#pragma once

#include <cstdint>

typedef uint32_t (*Z80IrqAck)(int line);

// Register access for the debugger, by index.
enum Z80Register {
    Z80_REG_PC,
    Z80_REG_SP,
    Z80_REG_AF,
    Z80_REG_BC,
    Z80_REG_DE,
    Z80_REG_HL,
    Z80_REG_IX,
    Z80_REG_IY,
    Z80_REG_WZ,
    Z80_REG_AF2,
    Z80_REG_BC2,
    Z80_REG_DE2,
    Z80_REG_HL2,
    Z80_REG_I,
    Z80_REG_R,
    Z80_REG_IM,
    Z80_REG_IFF1,
    Z80_REG_IFF2,
    Z80_REG_HALT,
    Z80_REG_COUNT
};

// Unknown indexes read 0 and are ignored on write. Writes keep pairs within
// 16 bits and bytes within 8; R sets both the counter and its bit 7.
uint32_t z80_read_register(int index);
void z80_write_register(int index, uint32_t value);

// The record's context and acknowledge callback, which differ from one process to the
// next: taken out (both left null) and put back.
struct Z80HostLinks {
    void *context;
    Z80IrqAck irq_ack;
};
Z80HostLinks z80_host_links_take(void);
void z80_host_links_put(Z80HostLinks links);
