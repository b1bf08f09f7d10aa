// Cartridge entry points around the core's sound buffers.
#pragma once

#include <cstdint>

#include "base/machine_globals.h"

// Creates the Mega CD PCM and CD-audio buffers for a MegaSD cartridge when neither
// exists; false when they could not be made (both are then left absent).
bool cart_create_cd_buffers(void);
// The add-on buffers around the mixer's own: the MegaSD's and the MP3 cartridge's (core.h).
int addon_audio_init(int32_t rate, double fps);
void addon_audio_update(int samples);
