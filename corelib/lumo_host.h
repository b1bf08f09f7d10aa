// What the library's units need from outside them: the platform layer (memory mappings
// and file streams), the log, the debugger's hooks, the picture's layout and the list of
// the systems. host/ defines all of it; nothing under corelib/ reaches further out than
// this header.
#pragma once

#include <cstddef>
#include <cstdint>

// The log -------------------------------------------------------------------------------
// Formats into 1,024 bytes (longer text is cut) and hands the text to the host's log at
// info level; nothing when the host gave no log interface.
void lprintf(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(gnu_printf, 1, 2)))
#endif
    ;

// The 64-bit builds write the per-access diagnostic lines (bad or unmapped accesses, DMA
// overflows, unhandled commands, command traces); the 32-bit build behaves the same
// without writing them. LPRINTF_ACCESS is lprintf for such a line.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define LUMO_ACCESS_LOG 1
#else
#define LUMO_ACCESS_LOG 0
#endif
#define LPRINTF_ACCESS(...)                        \
    do {                                           \
        if (LUMO_ACCESS_LOG) lprintf(__VA_ARGS__); \
    } while (0)

// The debugger's hooks ---------------------------------------------------------------------
// Called before each instruction with (0 the main 68000, 1 the master SH-2 or 2 the slave,
// the instruction's address) while the host has installed one; NULL otherwise.
typedef void (*VtrlCpuHook)(int cpu, uint32_t pc);
extern VtrlCpuHook vtrl_cpu_hook;
// Every sound-chip write before it takes effect: (chip 1 FM, 2 PSG, 3 PWM, port or
// register, value, position in the frame 0-0xFFFF); NULL when none is installed.
typedef void (*VtrlSoundLog)(int chip, int reg, int value, int when);
extern VtrlSoundLog vtrl_snd_log;

// The picture -------------------------------------------------------------------------------
// The renderer's report of a new active picture, to the library's output frame.
void emu_video_mode_change(int start_line, int line_count, int start_col, int col_count);
// The host's step at the end of the 32X's start-up and shutdown: the line output of the
// host's renderer with 16-bit output, and the picture laid out again once it is known.
void emu_32x_startup(void);

// The systems --------------------------------------------------------------------------------
// Has every system on the machine fill its group of the machine's hooks (LumoSystems,
// machine/lumo_systems.h); LumoInit calls it first.
void LumoBindSystems(void);

// Memory mappings -------------------------------------------------------------------------
// Zero-filled, read-write, page-aligned anonymous memory of size bytes. A wanted address
// (0 = any) that the system does not grant logs a warning; with fixed set that is a
// failure. NULL on failure (logged). The third argument is not used.
void *plat_mmap(uintptr_t addr, size_t size, int unused, int fixed);
// Moves a block made by plat_mmap into a mapping of new_size bytes that keeps the first
// min(old_size, new_size) bytes; the rest is zero. On failure NULL is returned and ptr
// stays valid and unchanged.
void *plat_mremap(void *ptr, size_t old_size, size_t new_size);
// Releases a block made by plat_mmap or plat_mremap.
void plat_munmap(void *ptr, size_t size);

// File streams ------------------------------------------------------------------------------
// Plain binary files opened for reading. A failed read, seek or tell sets the stream's
// error flag.
struct RFILE;
// Opens path for binary reading ("r" or "rb"); NULL when it cannot be opened or for any
// other mode.
RFILE *rfopen(const char *path, const char *mode);
// Reads up to size x count bytes; returns the whole items read.
size_t rfread(void *buffer, size_t size, size_t count, RFILE *stream);
// Reads a line of at most len - 1 bytes including its '\n' into s and ends it with NUL;
// NULL at the end of the file (or on an error) with nothing read.
char *filestream_gets(RFILE *stream, char *s, size_t len);
// origin 0 from the start, 1 from the current position, 2 from the end (SEEK_SET,
// SEEK_CUR, SEEK_END); 0 on success, -1 on failure.
int rfseek(RFILE *stream, int64_t offset, int origin);
// The position, or -1 on failure.
int64_t rftell(RFILE *stream);
// Non-zero once a read, seek or tell has failed.
int rferror(RFILE *stream);
// Closes the stream; 0 on success, -1 on failure (or for NULL).
int rfclose(RFILE *stream);
