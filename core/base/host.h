// What the machine core needs from its host: every function and global the core uses
// that is defined outside core/. The program's host services and tools/host_min define
// them; nothing under core/ reaches further out than this header. The core calls them
// only inside a frame or a core call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct BandLimitedBuffer;

// Files and the log ----------------------------------------------------------------
// Full path of a file of the program's folders; one of four rotating buffers.
const char *path_resolve(const char *name);
// Reads a game file (a ZIP's first member with a game extension; gzip; or plain) into
// buffer, at most max_size bytes; ext receives the last three
// characters of the name (4 bytes with the NUL), cut is set to 1 when the game was longer
// than max_size. Returns the bytes read, 0 for an empty game, or a GameFileError.
int32_t game_file_read(const char *path, uint8_t *buffer, uint32_t max_size, char *ext, int *cut = nullptr);
enum GameFileError : int32_t {
    GAME_FILE_UNREADABLE = -1,     // missing, or a read failed
    GAME_FILE_DAMAGED = -2,        // a ZIP or gzip whose structure or check sum is wrong
    GAME_FILE_PACKING = -3,        // a ZIP member packed with a method other than Stored or Deflate, or encrypted
    GAME_FILE_TOO_LARGE = -4,      // over GAME_FILE_SIZE_LIMIT
    GAME_FILE_SEVEN_ZIP = -5,      // a .7z archive, which the shell unpacks before loading
    GAME_FILE_NO_GAME = -6,        // a ZIP without a member named as a game
    GAME_FILE_NESTED = -7,         // a ZIP or gzip whose game is itself an archive
    GAME_FILE_NAME_TOO_LONG = -8,  // a ZIP with no game but a member named longer than a path
};
// No game is larger than this; bigger files are refused unread.
enum : uint32_t { GAME_FILE_SIZE_LIMIT = 256u * 1024 * 1024 };
// One line of the log when logging is on; 0 when off, else the length of the line.
int log_printf(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The running game --------------------------------------------------------------------
// 1 while a game is open and running (paused or not).
extern int32_t game_running;
// Frames per second the host runs the machine at.
double runloop_frame_rate(void);
// The [video] deinterlacing setting.
int shell_deinterlacing(void);
// Nonzero while a 32X game runs in the 32X core.
int lib32x_active(void);
// Reads the host's input devices once a frame into input_state.
int input_update(void);
// The Mega CD drive carried out the game's open-tray or close-tray command: the host may
// change the disc.
void disc_change_on_request(void);

// Run-ahead counting around the sound chips --------------------------------------------
// Every FM and PSG step passes through the two delta calls and the PSG's frame is
// closed through the third, so that run-ahead can restore a state without breaking the
// band-limited buffers' continuity; the frame's run and the reset of the sound chips go
// through the last two.
int runahead_add_delta(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right);
int runahead_add_delta_linear(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right);
void runahead_psg_end_frame(uint32_t time);
int32_t runahead_run_sound_chips(uint32_t frame_end);
void runahead_reset_sound_chips(void);

// NTSC composite look of the line output -----------------------------------------------
// Defined in core/ntsc, a library outside the machine that every host links (ntsc.h).
// Writes the filtered, widened pixels of count source pixels (palette indexes) to row of
// frame_bitmap, cut at the row's end; without a table the line is written unfiltered.
void md_ntsc_filter_line(const void *table, const uint16_t *palette, const uint8_t *source, int count, int row);
void sms_ntsc_filter_line(const void *table, const uint16_t *palette, const uint8_t *source, int count, int row);
// The filters' lookup tables, made by the host's video output.
extern void *md_ntsc_table;
extern void *sms_ntsc_table;

// The file layer of disc images ------------------------------------------------------
// Every file of the disc images (cue sheets, track files, .sub files, CHD images) is
// opened, read, positioned and closed through these, with the shapes of fopen, fread,
// fseek, ftell, fclose and fgets, so that files of a disc in an optical drive read the
// same way.
FILE *file_open(const char *path, const char *mode);
size_t file_read(void *buffer, size_t size, size_t count, FILE *file);
int file_seek(FILE *file, long offset, int whence);
long file_tell(FILE *file);
int file_close(FILE *file);
char *file_gets(char *buffer, int size, FILE *file);

// Cartridge soundtracks ---------------------------------------------------------------
// Whether a file exists (without opening it).
int host_file_exists(const char *path);
// The member of a .zip or .7z archive whose name without folders equals name (letter case
// ignored), read whole into a buffer the caller frees with free(); null when there is
// none or the archive cannot be read. The archive stays open until host_archive_release.
uint8_t *host_archive_member_read(const char *archive, const char *name, size_t *size);
void host_archive_release(void);
