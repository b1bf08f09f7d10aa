// What the parts of the disc image reader share: the track file formats and the CHD
// side of an open image.
#pragma once

#include <cstdint>
#include <cstdio>

struct DiscVorbis;

// Byte size of an open file, leaving it at its start; -1 when it cannot be told.
long disc_file_size(FILE *file);
// Reads count bytes at offset; the bytes read.
size_t disc_file_read_at(FILE *file, long offset, void *buffer, size_t count);

// The position of a WAV file's "data" chunk payload, or -1 when there is none.
long disc_wav_data_position(FILE *file);

// An Ogg Vorbis decoder on the file, which it owns from then on (closing it with the
// decoder); NULL when the file is no Ogg Vorbis stream, the file then still open.
DiscVorbis *disc_vorbis_open(FILE *file);
void disc_vorbis_close(DiscVorbis *vorbis);
bool disc_vorbis_is_cd_format(DiscVorbis *vorbis);  // 44,100 Hz stereo
int64_t disc_vorbis_samples(DiscVorbis *vorbis);    // stereo samples of the stream
// 1 when the 4 bytes of the sample at position decode to zero.
bool disc_vorbis_silent_at(DiscVorbis *vorbis, int64_t sample);

// Sets the reason disc_image_refusal gives (printf style); the first reason set for an
// open stands.
void disc_refuse(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
extern const char disc_too_long_text[];

// The CHD side of disc_image_open, on the open file: 1 with the disc loaded, -1 refused
// (the file then closed, the reason given to disc_refuse).
int32_t disc_chd_open(FILE *file, uint8_t *header);
// The frame of the CHD at byte position (a multiple of 2,448) of its data, from the hunk
// buffer; a hunk that cannot be read gives a zero frame. NULL outside the image.
const uint8_t *disc_chd_frame(int64_t position);
// Forgets the audio positions kept for raw and WAV tracks.
void disc_audio_reset(void);
