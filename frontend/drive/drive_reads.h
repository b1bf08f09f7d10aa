// Reads from the drive for the disc reader: single sectors, the data and audio chunks,
// SCSI READ CD, and the read statistics they keep.
#pragma once

#include <cstddef>
#include <cstdint>

struct DriveDevice;
struct SyncLock;

// What a chunk read needs of the open disc.
struct DriveReads {
    DriveDevice *device, *pass_through;
    SyncLock *device_lock;  // held around every read of the device
    char letter;
    int32_t data_start;
    int32_t audio_method;
};

// Zeroed memory aligned for an unbuffered device; *raw is what std::free takes. Null when
// there is not enough.
uint8_t *drive_buffer_alloc(size_t bytes, void **raw);
// One 2,048-byte sector (buffer aligned for an unbuffered device); 1 when read.
int drive_read_sector(DriveDevice *device, int32_t lba, uint8_t *buffer, uint32_t *ms, uint32_t *error);
// 1 when the buffer begins with "SEGADISCSYSTEM".
int drive_sector_is_sega(const uint8_t *sector);
// READ CD of count sectors of 2,352 bytes; *error 1117 with *sense for a SCSI failure.
int scsi_read_cd(DriveDevice *device, int32_t lba, int count, int audio, void *buffer, uint32_t *error,
                 uint32_t *sense);
// Sectors start to end (at most the chunk's capacity) into buffer; unreadable ones are
// zeros. Returns the count read.
int32_t drive_read_data_chunk(DriveReads *reads, uint8_t *buffer, int32_t start, int32_t end);
int32_t drive_read_audio_chunk(DriveReads *reads, uint8_t *buffer, int32_t start, int32_t end);
// How audio sectors can be read from the first audio track's start (DriveAudioMethod);
// opens *pass_through for SCSI READ CD and keeps it only when that is the way.
int32_t drive_audio_method_find(char letter, DriveDevice *device, DriveDevice **pass_through, int32_t lba);

// Statistics: a new disc, the closing line, and the counts of the cache.
void drive_stats_open(void);
void drive_stats_close_log(int disc_open);
void drive_stats_count_ahead(void);
void drive_stats_count_at_once(int data, int32_t sector, int32_t current_start, int32_t current_count,
                               int32_t ahead_start, int32_t ahead_count, int32_t busy, int32_t asked);
