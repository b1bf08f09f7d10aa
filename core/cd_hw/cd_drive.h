// The Mega CD's CD drive: its commands and status reports, the 75 Hz step that passes
// sectors to the CD controller and subcode to the sub CPU, and the CD audio it plays from
// the disc image (with the fader and the CD audio volume).
#pragma once

#include <cstdint>

// The disc itself (track table, files) is the disc image's record.
struct CdDriveState {
    int32_t cycles;       // 75 Hz accumulator, 3 per Mega CD unit
    int32_t latency;      // ticks left before a seek completes
    int32_t index;        // current track, 0-based
    int32_t lba;          // current frame
    int32_t scan_offset;  // frames per tick while scanning
    uint16_t volume;      // fader volume now, 1024 full
    uint16_t fader;       // fader target
    uint8_t status;
    uint8_t pending;  // status to enter when the seek completes, 0 none
    int16_t last_sample[2];
};

// Drive status codes ($38).
enum : uint8_t {
    CDD_PLAYING = 1,
    CDD_SEEKING = 2,
    CDD_SCANNING = 3,
    CDD_PAUSED = 4,
    CDD_TRAY_OPEN = 5,
    CDD_STOPPED = 9,
    CDD_NO_DISC = 11,
    CDD_END_OF_DISC = 12,
};

enum : uint32_t { CDD_FULL_VOLUME = 1024 };

// 0 no disc, 1 a disc, 2 a disc whose cue sheet carries loop information; 1 while the
// game has opened the tray; after another disc went in, the drive starts over (core.h).
int cd_drive_disc_loaded(void);
int cd_drive_tray_open(void);
void cd_drive_disc_swapped(void);
void cd_drive_set_disc_unloaded(void);
void cd_drive_reset(void);
void cd_drive_set_audio_rate(int rate);
void cd_drive_tick(void);
// The command in $42-$49 (the sub CPU wrote $4A).
void cd_drive_command(void);
// Data sector at the drive's frame: 2,048 bytes of user data, or with a header
// destination on 2,352-byte sectors the 4-byte sub-header and 2,328 bytes. 0 without
// reading on an audio track or a negative frame.
int cd_drive_read_sector(uint8_t *data, uint8_t *header);
void cd_drive_seek_audio(int track, int32_t frame);
// Renders CD audio samples (44,100 Hz) into the CD audio buffer.
void cd_drive_read_audio(uint32_t samples);
// The frame's CD audio for that many output samples.
void cd_drive_update_audio(int samples);
// The fader target a $34 write gives.
uint16_t cd_drive_fader_from_register(uint32_t data);

enum : uint32_t {
    CDD_STATE_SIZE = 33,
    CDD_STATE_SIZE_OLD = 25,  // without the audio position and the last sample
};

uint32_t cd_drive_save_state(uint8_t *buffer);
// True when the block is whole (old: the shorter form) and its track and frame lie
// on the loaded disc.
bool cd_drive_state_fits(const uint8_t *buffer, uint32_t length, bool old);
// Loads a block that fits (old: the shorter form, its audio found from the frame);
// returns its size, or 0 with nothing changed when it does not fit.
uint32_t cd_drive_load_state(const uint8_t *buffer, uint32_t length, bool old);
