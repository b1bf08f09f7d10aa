// A Mega CD disc in an optical drive, played without an image: the drives that hold one,
// the open disc's table of contents, its generated cue sheet and track files under
// "disc:\", and the chunk cache that a read-ahead thread keeps filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct DriveDiscEntry {
    char letter;
    char title[64];
};

struct DriveTocEntry {
    int32_t track;
    int32_t is_data;  // bit 2 of the track's control field
    int32_t start;    // LBA
};

enum DriveAudioMethod { DRIVE_AUDIO_NONE = 0, DRIVE_AUDIO_RAW_READ = 1, DRIVE_AUDIO_SCSI = 2 };

int drive_list_sega_cds(DriveDiscEntry *entries, int max);
int drive_probe_sega_cd(char letter, char *title);  // title: 64 bytes, the disc's own name
int drive_open(char letter);
void drive_close(void);
int drive_reread(void);
char drive_letter(void);
const char *drive_sheet_path(void);  // null when no disc is open
int drive_path_available(const char *path);
int drive_audio_readable(void);
void drive_stats_reset(void);
void drive_stats_log(void);
int drive_report_all(char *text, int size);

int disc_is_drive_path(const char *path);
int disc_is_drive_file(FILE *file);
FILE *disc_file_open(const char *path, const char *mode);
size_t disc_file_read(void *buffer, size_t size, size_t count, FILE *file);
int disc_file_seek(FILE *file, long offset, int whence);
long disc_file_tell(FILE *file);
int disc_file_close(FILE *file);
char *disc_file_gets(char *buffer, int size, FILE *file);

// The disc's title as a file name: characters Windows refuses in names become '-',
// trailing spaces and dots go; nothing left gives "Sega CD disc". text: 64 bytes.
void disc_title_sanitize(char *text);
// The rows of a CDROM_TOC (DRIVE_TOC_BYTES); the lead-out is the last start + 1 when absent.
int drive_toc_parse(const uint8_t *toc, DriveTocEntry *rows, int32_t *lead_out);
// Sectors of the data track in row 0.
int32_t drive_data_length(const DriveTocEntry *rows, int count, int32_t lead_out);
// The cue sheet of the rows; 0 when it does not fit.
int drive_sheet_build(const DriveTocEntry *rows, int count, int32_t data_length, char *sheet, int size);

// Statistics of the open disc.
struct DriveStats {
    int read_ahead;    // chunks read ahead in time
    int read_at_once;  // chunks read when the game asked, of those:
    int read_at_once_data;
    int read_at_once_audio;
    int read_errors;
    int at_once_logged, slow_logged, errors_logged;
};
DriveStats drive_stats(void);

// Test hooks: the wait for a reader thread to stop (15 s), and a count of the reader
// threads left running that still hold their handles.
extern uint32_t drive_stop_wait_ms;
int drive_readers_left(void);

// Fills the file layer's "disc:\" hooks and the game session's drive hooks.
void drive_bind(void);
