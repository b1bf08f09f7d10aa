// The glue between the machine and its CPU cores: running the main 68000, keeping the Z80
// and the 32X in step, the 68000's interrupt acknowledge, the CPU records of save states
// and the machine's side of idle-loop detection.
#pragma once

#include <cstdint>

#include "fm68k.h"

enum : int {
    CPU_RECORD_SIZE = 0x60,  // SekPackCpu, z80_pack
};

// Runs the main 68000 for a budget; m68k_cycles ends at the cycles actually run.
void SekExecM68k(int cycles);
// Brings the Z80 up to a 68000 time of the frame.
void LumoSyncZ80(uint32_t m68k_cycles);
// Brings the 32X up to a line's time, then draws up to that line.
void LumoSyncVideo(int line, int blank_from, int blank_until);
// The main 68000's interrupt acknowledge.
int32_t SekIntAckF68K(int32_t level);

// The Mega CD's sub 68000: its cycle count and its aim (the records carry them).
extern uint32_t SekCycleCntS68k, SekCycleAimS68k;

void SekPackCpu(uint8_t *record, int is_sub);
void SekUnpackCpu(const uint8_t *record, int is_sub);
void z80_pack(uint8_t *record);
int z80_unpack(const uint8_t *record);

void z80_init(void);
// Interrupt state, R, I, IM and halt cleared, PC 0; SP 0xDFF0 on a Master System, else
// 0xFFFF.
void z80_reset(void);

// Idle-loop detection. SekInitIdleDet starts the scheme and hands the 68000 core's detector
// the other four (fm68k_idle_host, fm68k.h): SekFinishIdleDet ends it and restores what it
// patched; SekIsIdleReady tells whether the start frame has been reached; SekIsIdleCode
// judges a loop body; SekRegisterIdlePatch records a branch before its marker is written.
void SekInitIdleDet(void);
void SekFinishIdleDet(void);
int SekIsIdleReady(void);
int SekIsIdleCode(const uint16_t *body, int length);
int SekRegisterIdlePatch(uint32_t address, int opcode, int marker, Fm68kContext *ctx);
extern int idle_patch_count;  // -1 while detection is off
extern int idle_bad_count;
extern uint32_t idle_start_frame;
