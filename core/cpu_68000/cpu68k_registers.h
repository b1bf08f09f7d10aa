// The 68000 as the debugger reaches it: the shape of its access hook and its registers
// by index, for both instances.
#pragma once

#include <cstdint>

// Debugger hook: (kind, size, address, value). Kind 1 execute, 2 read, 4 write;
// the video chip reports kinds 8 and up. Its result is ignored.
typedef int (*CpuDebugHook)(uint32_t kind, uint32_t size, uint32_t address, uint32_t value);

// Register interface, by index. A7 is the active stack pointer; USP and SSP read and
// write the two stack pointers whichever is active.
enum Cpu68kRegister {
    CPU68K_REG_D0,
    CPU68K_REG_D1,
    CPU68K_REG_D2,
    CPU68K_REG_D3,
    CPU68K_REG_D4,
    CPU68K_REG_D5,
    CPU68K_REG_D6,
    CPU68K_REG_D7,
    CPU68K_REG_A0,
    CPU68K_REG_A1,
    CPU68K_REG_A2,
    CPU68K_REG_A3,
    CPU68K_REG_A4,
    CPU68K_REG_A5,
    CPU68K_REG_A6,
    CPU68K_REG_A7,
    CPU68K_REG_PC,
    CPU68K_REG_SR,
    CPU68K_REG_SP,  // A7 again
    CPU68K_REG_USP,
    CPU68K_REG_SSP,
    CPU68K_REG_PREFETCH_ADDR,  // main only
    CPU68K_REG_PREFETCH_WORD,  // main only
    CPU68K_REG_IR,             // main only
    CPU68K_REG_COUNT,
    CPU68K_REG_SUB_IR = CPU68K_REG_PREFETCH_ADDR,  // the sub instance's opcode
};

// Unknown indexes read 0 and are ignored on write.
uint32_t cpu68k_main_read_register(int index);
void cpu68k_main_write_register(int index, uint32_t value);
uint32_t cpu68k_sub_read_register(int index);
void cpu68k_sub_write_register(int index, uint32_t value);
