// CD audio: a track of raw 2,352-byte sectors (in a BIN or CHD image, or a WAV file)
// played into the frame's mix at 44.1 kHz.
#pragma once

#include <cstdint>

struct LmFile;

// Track kinds of the CD-audio stream.
enum : int {
    CT_AUDIO_BIN = 9,
    CT_AUDIO_CHD = 10,
    CT_MP3 = 11,
    CT_WAV = 12,
    CT_OGG = 13,
};

// The player's fields live in the Mega CD block: the hand-off (stream: a media file, or a
// file stream for MP3 and Ogg; type; and skip, the 44.1 kHz frames into the video frame
// where playback began) and the in-sector position
// (McdMisc::audio_sector_phase, 0-587 stereo frames of the current 2,352-byte sector).
// Without the block nothing plays.

// Positions the stream at sector base + offset of its file (length: the track's sectors).
void cdda_start_play(int base, int offset, int length);
void cdda_stop_play(void);
// The frame's CD audio (length output samples) added into the 32-bit mix.
void cdda_update(int32_t *buffer, int length, int stereo);
