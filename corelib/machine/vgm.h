// The VGM player: .vgm logs (and gzip-compressed .vgz) played on the library's own sound
// chips at 44.1 kHz sample times, one host frame at a time, with no CPU running.
#pragma once

#include <cstddef>
#include <cstdint>

struct VgmDataBlock {
    uint32_t start, end, cur;  // offsets into the data: payload, one past it, DAC read place
};

// Bits of VgmStream::flags.
enum : uint8_t {
    VGM_STREAM_RUNNING = 0x01,
    VGM_STREAM_DUE = 0x02,     // a new sample is due at the DAC
    VGM_STREAM_WARNED = 0x04,  // ignored settings were logged
    VGM_STREAM_FAILED = 0x08,  // an error was logged
    VGM_STREAM_BAD_LENGTH = 0x10,
};

struct VgmStream {
    uint8_t chip_type, port, command, block_id;
    uint32_t step;  // data position step per VGM sample, 8.24
    uint32_t frac;  // 24-bit fraction
    uint32_t pos, end;
    uint8_t flags;
};

enum : uint32_t {
    VGM_MAX_BLOCKS = 256,
    VGM_MAX_BYTES = 256u << 20,  // the decompressed file
};

struct VgmState {
    uint64_t data_len;
    uint64_t pos;
    uint32_t samples_done;  // samples since the frame's start (a wait carries past its end)
    uint32_t block_count;
    uint32_t stream_count;
    uint32_t stream_started_end;  // one past the highest stream ever started: none above it has run
    int32_t dac_direct;
    VgmDataBlock blocks[VGM_MAX_BLOCKS];
    VgmStream *streams;
    uint8_t *data;  // the file, then 16 zero bytes
    uint8_t streams_active;
};

extern VgmState *g_vgm;

// Opens a .vgm or .vgz file and starts it: 0, or -1 with nothing set and logged.
int vgm_load(const char *path);
void vgm_frame(void);
void vgm_reset(void);   // rewinds the open file to its data
void vgm_finish(void);  // frees the file's buffers and record

// The player's two halves: vgm.cpp decodes the commands, vgm_clock.cpp runs the frame's
// sample clock and the DAC streams.
void vgm_command(VgmState *v, uint32_t *t, uint32_t frame, int32_t sum);  // one command; waits add to *t
void vgm_set_time(uint32_t n);  // the chips' time at VGM sample n of the frame
uint32_t vgm_chip_time(void);
void vgm_dac_out(VgmState *v, int32_t sum);  // the DAC's level with the streams' sum

// The stream of id (created when new), or NULL (logged) for 0xFF or without memory.
VgmStream *stream_get(VgmState *v, size_t offset, uint32_t id);
// 1 when the stream started on the block, else 0 (logged once per stream).
int try_start_stream(VgmState *v, VgmStream *s, size_t offset, uint32_t block_id, uint32_t data_offset, uint32_t length,
                     uint32_t length_mode, uint32_t flags);
// Copies count bytes to the PCM wave RAM at destination (in the bank's view); 0, or -1
// (logged) when the copy would leave the RAM or there is no Mega CD block.
int rf5c164_write(size_t offset, const uint8_t *src, uint32_t source, uint32_t destination, uint32_t count,
                  size_t source_length);
