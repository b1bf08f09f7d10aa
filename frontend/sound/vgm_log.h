// The VGM sound log: the running game's sound-chip register writes, with their times,
// kept in memory and written as a VGM file when the log stops. A main-core log starts
// with the chips' state from the sound register shadow; a 32X game's writes come from the
// 32X core library's sound-log callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// 1 when the log runs; 0 when no game runs, a log already runs, the file cannot be
// created or the 32X library has no sound-log export.
int vgm_log_start(const char *path);
// The end of an emulated frame.
void vgm_log_frame(void);
// Finishes, writes and closes the file.
void vgm_log_stop(void);
// The same, telling how it ended.
enum VgmLogEnd { VGM_LOG_NONE, VGM_LOG_SAVED, VGM_LOG_INCOMPLETE, VGM_LOG_WRITE_FAILED };
VgmLogEnd vgm_log_finish(void);
int vgm_log_active(void);
// The writes of the shadow (flags: bit 0 data write, bit 1 port 1).
void vgm_log_fm_write(uint32_t time, uint32_t flags, uint32_t value);
void vgm_log_psg_write(uint32_t time, uint8_t data);
// The callback handed to the 32X library: chip 1 FM, 2 PSG, 3 PWM; time in 1/65536 of
// the frame.
void vgm_log_32x_callback(int chip, int reg, int value, int when);
void vgm_log_append(const uint8_t *bytes, uint32_t count);
// Waits to sample position p of the frame.
void vgm_log_wait_to(uint32_t p);
// Fills the shell's VGM hook group.
void vgm_log_ops_bind(void);

// How the log grows its buffer and writes its file (realloc and fwrite unless a test
// puts others here).
struct VgmLogIo {
    void *(*grow)(void *block, size_t size);
    size_t (*write)(const void *data, size_t size, size_t count, FILE *file);
};
extern VgmLogIo vgm_log_io;

enum { VGM_HEADER_MAIN = 64, VGM_HEADER_32X = 128 };
