// Disc images of the Mega CD drive: cue sheets with their BIN, ISO, WAV and Ogg Vorbis
// track files, bare ISO and BIN images with audio files found beside them by name, the
// built-in track tables of a few titles, raw subcode (.sub) files and CHD images. The
// open image is the track table DiscToc and the record disc_image; the drive reads
// sectors, CD audio and subcode through the functions below.
#pragma once

#include <cstdint>
#include <cstdio>

struct ChdFile;
struct DiscVorbis;

enum {
    DISC_FRAMES_PER_SECOND = 75,
    DISC_RAW_FRAME_BYTES = 2352,  // one frame of a raw image or of CD audio
    DISC_CHD_FRAME_BYTES = 2448,  // a CHD frame: 2,352 bytes and 96 of subcode
    DISC_SUBCODE_BYTES = 96,
    DISC_SAMPLES_PER_FRAME = 588,  // 16-bit stereo samples at 44,100 Hz
    DISC_TABLE_TRACKS = 100,       // 99 tracks and the lead-out entry
    DISC_MAX_TRACKS = 99,
    DISC_MAX_FRAMES = 445500,  // 99 minutes
    DISC_HEADER_BYTES = 528,   // user data of frame 0 given to the loader
    DISC_PATH_CHARS = 255,     // longest path of an image or track file
    DISC_SHEET_BYTES = 65536,  // longest cue sheet read
    DISC_SHEET_LINE = 512,     // longest line of a cue sheet; the rest of a longer one is dropped
};

enum DiscTrackType { DISC_TRACK_AUDIO = 0, DISC_TRACK_MODE1 = 1, DISC_TRACK_MODE2 = 2 };

// One track. For raw and WAV audio the byte of frame f is f x 2,352 - offset; for an
// Ogg track the sample of frame f is f x 588 - offset; in a CHD frame f lies at byte
// f x 2,448 + offset of the image's data.
struct DiscTrack {
    FILE *file;          // its file (for a CHD: the image's own file), or NULL
    DiscVorbis *vorbis;  // the Ogg Vorbis decoder when the track is an Ogg file
    int32_t offset;
    int32_t start;        // first frame (INDEX 01)
    int32_t end;          // first frame after the track
    int32_t type;         // DiscTrackType
    int32_t loop;         // 0 not given, 1 loops, -1 does not ("REM LOOP", "REM NOLOOP")
    int32_t loop_offset;  // the number of "REM LOOP %d"
};

// The track table. tracks[last].start holds the lead-out.
struct DiscToc {
    int32_t end;   // the lead-out: first frame after the last track
    int32_t last;  // number of tracks
    DiscTrack tracks[DISC_TABLE_TRACKS];
};

// The open image beside its track table.
struct DiscImage {
    int32_t loaded;        // 0 no disc, 1 a disc, 2 a disc whose cue sheet carries loop information
    uint16_t sector_size;  // 2048 or 2352 for a data first track, 0 when it is audio
    DiscToc toc;
    FILE *subcode_file;  // the .sub file (96 bytes a frame), or NULL
    ChdFile *chd;        // a CHD image, or NULL
    uint8_t *hunk;       // one hunk of the CHD
    uint32_t hunk_bytes;
    int32_t hunk_number;         // the hunk held in hunk, -1 for none
    int32_t chd_audio_position;  // byte position of CD audio in the CHD's data
};

extern DiscImage disc_image;

// Closes any open disc, then opens the image at path. Returns -1 for a CHD image that
// cannot be used (or a .cue, .chd or .iso path longer than DISC_PATH_CHARS), 0 when the file is no disc image (a
// same-named cue sheet may still have given audio tracks: disc_image.loaded tells), otherwise the number of bytes of
// user data of frame 0 of the data track copied to header (528, or header_size when smaller; zeros when the disc starts
// with an audio track).
int32_t disc_image_open(const char *path, uint8_t *header, uint32_t header_size);
// A disc swapped in beside the open one, the image closed, why the last open gave no disc,
// and a data sector read (core.h says how each behaves).
int disc_image_swap(const char *path);
void disc_image_close(void);
const char *disc_image_refusal(void);
int disc_image_read_sector(int32_t lba, uint8_t *data, uint8_t *subheader);

// Positions the audio of track index at frame (a track without a file is left alone).
void disc_image_seek_audio(int track, int32_t frame);
// Reads count stereo samples of track index from its audio position into samples (left,
// right, host order) and returns how many to render: count for CHD, raw and WAV audio,
// whose bytes a short read did not fill are silence; the whole samples decoded for an Ogg
// track, fewer when it runs out. 0 for a track without a file.
uint32_t disc_image_read_audio(int track, int16_t *samples, uint32_t count);
// The audio position of track index for a save state (the CHD audio position, the Ogg
// sample or the byte in the track's file; 0 without a file), and its restoration (a CHD
// position has its two low bits cleared).
int32_t disc_image_audio_position(int track);
void disc_image_set_audio_position(int track, int32_t position);

// The .sub file: positions it at frame (x 96 bytes) and reads the 96 bytes of the next
// frame as stored (channel-major, 12 bytes each of P to W). Both give 1 when done, 0
// without a .sub file or after a failed read.
int disc_image_seek_subcode(int32_t frame);
int disc_image_read_subcode(uint8_t *subcode);
