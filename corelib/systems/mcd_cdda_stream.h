// CD-audio tracks in compressed files beside the disc image: Ogg Vorbis through Tremor,
// resampled from 44.1 kHz into the frame's mix; MP3 tracks keep their timing and play as
// silence (the library has no MP3 decoder).
#pragma once

#include <cstdint>

struct RFILE;

// Opens the stream for decoding at a 44.1 kHz sample; a position outside the stream plays
// from its start. Silent with CD audio off, without a stream or for a stream that is no
// Ogg Vorbis.
void ogg_start_play(RFILE *stream, int sample);
// Adds count output samples (pairs when stereo) of the playing track to the mix.
void ogg_update(int32_t *buffer, int count, int stereo);
void ogg_stop_play(void);
// Length in milliseconds; Tremor's negative code when the stream is no Ogg Vorbis, -131
// when it cannot seek. The stream stays open.
int ogg_get_length(RFILE *stream);
// Whether a decoder is open on a track (for the drive and the tests).
bool ogg_playing(void);

// The MP3 slot: reset at each start; nothing is ever mixed.
void mp3_start_play(RFILE *stream, int position);
void mp3_update(int32_t *buffer, int count, int stereo);
