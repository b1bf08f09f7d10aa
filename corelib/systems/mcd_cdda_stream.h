// CD-audio tracks in compressed files beside the disc image: Ogg Vorbis through Tremor;
// MP3 tracks keep their timing and play as silence.
#pragma once

#include <cstdint>

struct RFILE;

// Length of an Ogg Vorbis stream in milliseconds, a negative code when it is none. Uses
// the one decoder: never while a track plays. The stream stays open.
int ogg_get_length(RFILE* stream);
