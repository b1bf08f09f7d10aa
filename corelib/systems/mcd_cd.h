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
#define CD_TRACK_IS_AUDIO(type) (((type)&CT_AUDIO) != 0)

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
    char *fname;
    void *handle;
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
// Hands audio track index (0-based) to the CD-audio player at an absolute disc sector.
void cdd_play_audio(int index, int lba);
// The data controller: its state cleared (power-on), its registers' reset values, the host
// data port (for the sub CPU or the main one), its register file, the DMA step.
void lmcd_cdc_init(void);
void lmcd_cdc_reset(void);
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
int cd_sheet_first_track(const char *path, int chd, char **file, int *type);
int load_cd_image(const char *path, int type);
void cdd_load(int sector_size);

// The drive. Status codes of status and $FF8038.
enum : uint8_t {
    CD_STOP = 0,
    CD_PLAY = 1,
    CD_SEEK = 2,
    CD_SCAN = 3,
    CD_PAUSE = 4,
    CD_OPEN = 5,
    CD_READY = 9,
    CD_END = 0x0C,
};
extern int32_t read_pos;  // the data file's position, -1 when not known

enum : uint32_t { CDD_CONTEXT_SIZE = 25 };
// The 2,048 user bytes of the current sector of the current data track into dst.
void cdd_read_data(uint8_t *dst);
uint32_t cdd_context_save(uint8_t *out);
uint32_t cdd_context_load(const uint8_t *in);
// The older position record (its sector at byte 8).
void cdd_context_load_old(const uint8_t *in);

// The data controller, saved field by field as the first 18,768 bytes of its context.
enum : uint32_t {
    CDC_RING_SPARE = 2352,     // room for a sector stored at the ring's end
    CDC_CONTEXT_SIZE = 18769,  // the record and the DMA mode byte
};
// Pending DMA destinations (dma_code).
enum : uint32_t {
    CDC_DMA_NONE = 0,
    CDC_DMA_WRAM1M_0 = 1,
    CDC_DMA_WRAM1M_1 = 2,
    CDC_DMA_WRAM2M = 3,
    CDC_DMA_PCM = 4,
    CDC_DMA_PRG = 5,
};
struct CdcState {
    uint8_t if_status;    // active low: bit 1 no transfer, 3 not busy, 5 no decoder irq, 6 no end irq
    uint8_t if_control;   // bit 1 data output, 5 decoder irq enable, 6 end irq enable
    uint16_t byte_count;  // transfer length - 1
    uint16_t host_address;
    uint16_t block_pointer;
    uint16_t write_address;
    uint8_t control0;
    uint8_t control1;
    uint8_t header[8];  // two sets of four; set 0 takes each decoded header
    uint8_t status_bytes[4];
    uint32_t decode_time;
    uint32_t dma_code;
    uint8_t buffer[0x4000 + CDC_RING_SPARE];
};
extern CdcState cdc;

// A data sector from the drive with its 4-byte header: 1 when it was stored. The drive
// passes a header of zeros when no data sector arrives.
int lmcd_cdc_decoder_update(const uint8_t header[4]);
uint32_t cdc_context_save(uint8_t *out);
uint32_t cdc_context_load(const uint8_t *in);
// The older layout (67,936 bytes); the DMA destination comes from $FF8004.
uint32_t cdc_context_load_old(const uint8_t *in);
