// MP3 decoding for the cartridges with a soundtrack, over libmpg123: a streamed decoder
// reading through the file layer (the MP3-soundtrack cartridge), and whole-track decoding
// from a file or from memory (Paprium). Output is always signed 16-bit, interleaved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Mp3Stream;

// Opens a decoder on an open file, reading and seeking through the file layer, without
// scanning the file first. Null when the file is no MP3 this decoder can play. The
// stream does not own the file.
Mp3Stream *mp3_stream_open(FILE *file);
void mp3_stream_close(Mp3Stream *stream);
int mp3_stream_channels(const Mp3Stream *stream);
int mp3_stream_rate(const Mp3Stream *stream);
// Reads up to count values (frames x channels); returns the values read. *error is set
// when the decoder stopped on an error rather than at the end of the file.
size_t mp3_stream_read(Mp3Stream *stream, int16_t *out, size_t count, int *error);
bool mp3_stream_seek(Mp3Stream *stream, uint64_t sample);
uint64_t mp3_stream_tell(Mp3Stream *stream);

// A whole decoded track.
struct Mp3Track {
    int16_t *samples;  // interleaved values, malloc'd
    size_t count;      // values
    int channels;
    int rate;
};

// 0 on success; on failure the track is left empty.
int mp3_decode_file(const char *path, Mp3Track *track);
int mp3_decode_memory(const uint8_t *data, size_t size, Mp3Track *track);
void mp3_track_free(Mp3Track *track);
