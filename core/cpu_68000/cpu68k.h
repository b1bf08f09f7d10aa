// 68000 CPU core: public interface. One interpreter, two instances (the Mega Drive
// main CPU and the Mega CD sub CPU), counting master clocks.
#pragma once

#include <cstdint>

#include "cpu68k_registers.h"

// Interrupt acknowledge: called with the level the CPU takes. Its result is ignored.
typedef int (*Cpu68kIrqAck)(int level);

// One 64 KB bank of a 68000 address space. A null handler means direct access to
// base, which holds host-order 16-bit words (byte A at offset (A & 0xFFFF) ^ 1).
struct Cpu68kMapEntry {
    uint16_t *base;
    uint32_t (*read8)(uint32_t address);
    uint32_t (*read16)(uint32_t address);
    void (*write8)(uint32_t address, uint32_t value);
    void (*write16)(uint32_t address, uint32_t value);
};

// Kinds of access debug_access_hook is told of.
enum : uint32_t {
    CPU_DEBUG_EXECUTE = 1,
    CPU_DEBUG_READ = 2,
    CPU_DEBUG_WRITE = 4,
    CPU_DEBUG_VRAM_READ = 8,
    CPU_DEBUG_VRAM_WRITE = 16,
    CPU_DEBUG_CRAM_READ = 32,
    CPU_DEBUG_CRAM_WRITE = 64,
    CPU_DEBUG_VSRAM_READ = 128,
    CPU_DEBUG_VSRAM_WRITE = 256,
};

// Polling record shared with the Mega CD synchronisation.
struct Cpu68kPoll {
    uint32_t pc;
    uint32_t cycle;
    uint32_t detected;
};

typedef void (*Cpu68kHandler)(void);

// Cpu68kState.stopped bits; any of them keeps the CPU from running. The bits from 3 up
// park a CPU found polling: each stands for a group of registers (the Mega CD names
// them), and a write to that group wakes the CPU. Whatever sets a bit inside a run call
// of the main instance also ends the call's slice (cycles = run_target), as STOP, its
// halt operation and a polling park do.
enum : uint32_t {
    CPU68K_STOP = 1,     // the STOP instruction; an interrupt ends it
    CPU68K_HALT = 2,     // the halt line
    CPU68K_ABORTED = 4,  // sub only: an instruction undone, to run again
    CPU68K_POLL_PARKS = 0xFFFFFFF8u,
};

struct Cpu68kState {
    Cpu68kMapEntry memory_map[256];
    Cpu68kPoll poll;
    uint32_t cycles;            // master clocks consumed
    uint32_t refresh_deadline;  // main only; compared signed
    uint32_t run_target;        // 0 outside a run call
    uint32_t d[8];
    uint32_t a[8];  // a[7] is the active stack pointer
    uint32_t pc;
    uint32_t prev_pc;     // sub only: opcode address of the current instruction
    uint32_t saved_d[8];  // sub only: snapshot of an aborted instruction
    uint32_t saved_a[8];
    uint32_t usp;
    uint32_t isp;
    uint32_t ir;
    uint32_t flag_t;            // 0 or 0x8000
    uint32_t flag_s;            // 0 or 4
    uint32_t flag_x;            // bit 8
    uint32_t flag_n;            // bit 7
    uint32_t flag_not_z;        // Z set when 0
    uint32_t flag_v;            // bit 7
    uint32_t flag_c;            // bit 8
    uint32_t int_mask;          // mask << 8
    uint32_t int_level;         // pending level << 8
    uint32_t stopped;           // CPU68K_STOP, CPU68K_HALT, CPU68K_ABORTED, polling parks
    uint32_t prefetch_addr;     // main only
    uint32_t prefetch_word;     // main only
    uint32_t exception_in_bit;  // 0 or 8: I/N bit of an address-error frame
    uint32_t exception_busy;    // 1 during reset and address-error processing
    uint32_t address_error_check;
    void *fault_trap[5];  // non-local exit armed by the run loop
    uint32_t fault_address;
    uint32_t fault_rw;  // 0x10 read, 0 write
    uint32_t fault_fc;
    uint32_t speed_ratio;  // 20 fraction bits, 0x100000 = 1.0

    // Instance parameters, set by the init operations.
    uint32_t late_irq_guard;  // main only
    uint32_t clock_mul;       // 7 main, 4 sub
    uint32_t is_sub;          // 1 on the sub instance
    const Cpu68kHandler *dispatch_table;
    const Cpu68kHandler *dispatch_unhooked;  // main only: the same handlers built for the
                                             // main instance without hook reports
    const uint8_t *cycle_table;
    const uint16_t *exception_cycles;
    const uint32_t *iack_cycles;
    uint32_t trap_armed;      // fault_trap holds a live target
    Cpu68kIrqAck irq_ack;     // set by the init operations; null acknowledges nothing
    CpuDebugHook debug_hook;  // null while no debugger listens
};

extern Cpu68kState cpu68k_main_state;
extern Cpu68kState cpu68k_sub_state;

// Builds the tables once, sets the instance parameters and installs the interrupt
// acknowledge; the debug hook is kept.
void cpu68k_main_init(Cpu68kIrqAck irq_ack);
void cpu68k_sub_init(Cpu68kIrqAck irq_ack);
// Installs the access hook of both instances (null removes it).
void cpu68k_set_debug_hook(CpuDebugHook hook);
void cpu68k_main_reset(void);
void cpu68k_sub_reset(void);
void cpu68k_main_execute_until(uint32_t target);
void cpu68k_sub_execute_until(uint32_t target);

void cpu68k_main_set_irq_level(int level);
void cpu68k_main_raise_irq_level(int level);
void cpu68k_main_set_irq_level_late(int level);
void cpu68k_sub_set_irq_from_pending(int mask);

// The main halt also ends a main run call in progress.
void cpu68k_main_halt(void);
void cpu68k_sub_halt(void);
void cpu68k_sub_unhalt(void);

void cpu68k_sub_abort_instruction(uint32_t address, int is_write);
void cpu68k_sub_resume_instruction(void);

// Unscaled main cycle-table entry of the executing opcode.
uint32_t cpu68k_main_op_cycles(void);
