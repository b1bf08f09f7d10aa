// Disc images: cue sheets, the track records of CHD images and numbered MP3 files beside
// a plain image, turned into the drive's table (mcd_cd.h).
#pragma once

#include <cstdint>

struct RFILE;

// One track of a parsed sheet. fname null: the track lies in track 1's file (cue) or in
// the image (CHD).
struct CdListTrack {
    char *fname;
    int32_t pregap;  // sectors of silence before the track
    int32_t start;   // first sector inside its file
    int32_t length;  // 0 when not given
    int32_t loop;    // 0 not given, 1 loop, -1 no loop
    int32_t loop_start;
    int32_t type;
};

// Tracks 1 to count; entry 0 takes the lines before the first track.
struct CdTrackList {
    int32_t count;
    int32_t room;
    CdListTrack tracks[1];
};

enum : int {
    CD_TOKEN_SIZE = 32,   // a sheet's token: 31 characters and the end
    CD_PATH_SIZE = 1024,  // a path: 1,023 characters and the end
};

// Copies one token (quoted or up to the next space) into token, at most size - 1
// characters; returns the characters consumed from text.
int get_token(const char *text, char *token, int size);
CdTrackList *cue_parse(const char *path);
CdTrackList *chd_parse(const char *path);
void cdparse_destroy(CdTrackList *list);

// Opens an MP3 track file for table entry index: its length in sectors, or -1.
int handle_mp3(const char *path, int index);
// Bit rate (kbit/s) of the first usable frame header at the start or the middle of the
// stream, or -1.
int mp3_get_bitrate(RFILE *stream, int64_t size);
// Offset of the first MPEG-1 Layer III header at 44.1 kHz in the buffer, or -1.
int mp3_find_sync_word(const uint8_t *buffer, int size);
