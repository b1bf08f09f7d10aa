// What the Mega CD's scheduler and gate array call of the CD drive, the CD data controller
// and the MegaSD.
#pragma once

#include <cstdint>

// Kinds of track and of the file holding it; bit 3 set means audio (the audio kinds are
// the CD-audio player's, cdda.h).
enum : int {
    CT_UNKNOWN = 0,
    CT_ISO = 1,    // data, 2,048-byte sectors
    CT_BIN = 2,    // data, raw 2,352-byte sectors
    CT_AUDIO = 8,  // the audio bit
};
#define CD_TRACK_IS_AUDIO(type) (((type) & CT_AUDIO) != 0)

enum : int {
    CD_MAX_TRACKS = 99,
    CD_TOC_ENTRIES = 100,  // the tracks and the lead-out entry
    CD_MAX_END = 445349,   // the last sector before 99:00:00 (absolute)
};

// One entry of the drive's table: track i + 1 at index i. handle is a media handle
// (LmFile*) or, for MP3 and Ogg tracks, a file stream (RFILE*); null for a track read
// through the nearest earlier entry's handle.
struct CdTocTrack {
    int32_t type;
    char* fname;
    void* handle;
    int32_t offset;  // first sector of the track inside its file
    int32_t start;   // LBA of its first sector
    int32_t end;     // LBA one past its last
    int32_t loop;    // 0 not given, 1 loop, -1 no loop
    int32_t loop_start;
};

struct CdToc {
    int32_t end;   // the lead-out LBA
    int32_t last;  // tracks on the disc; entry last is the lead-out
    CdTocTrack tracks[CD_TOC_ENTRIES];
};

// The drive record; the loader fills toc, sector_size and loaded.
struct CddDrive {
    uint32_t cycles;
    uint32_t latency;
    uint32_t loaded;
    int32_t index;
    int32_t lba;
    int32_t scan_offset;
    uint32_t volume;
    uint8_t status;
    uint16_t sector_size;
    CdToc toc;
};
extern CddDrive cdd;

// Closes every handle of the table (media handles and streams), frees its names and
// clears it.
void cdd_toc_close(void);

// The drive: its 75 Hz update, the command in $FF8042-$FF804B, reset, closing the disc.
void cdd_update(void);
void cdd_process(void);
void cdd_reset(void);
void cdd_unload(void);
// Hands audio track index (0-based) to the CD-audio player at an absolute sector.
void cdd_play_audio(int index, int lba);
// The data controller: its state cleared (power-on), its registers' reset values, the host
// data port (for the sub CPU or the main one), its register file, the DMA step.
void cdc_init(void);
void cdc_reset(void);
uint16_t cdc_host_r(int from_sub);
uint8_t cdc_reg_r(void);
void cdc_reg_w(uint8_t value);
void cdc_dma_update(void);
// The MegaSD's 75 Hz step.
void msd_update(void);

// The disc as the media loader opens it: the first track of the sheet at path (a cue
// sheet, or with chd set a CHD's track list): 1 with its file (malloc'd; the caller frees
// it) and its type, 0 when path is no sheet; the table built from a sheet, a CHD or a
// plain image of the given type (0, or -1 with the drive empty); the drive started on it
// (its sector size is its first track's).
int cd_sheet_first_track(const char* path, int chd, char** file, int* type);
int load_cd_image(const char* path, int type);
void cdd_load(int sector_size);
