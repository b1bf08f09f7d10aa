// Cartridge entry points around the core's sound buffers.
#pragma once

#include <cstdint>

#include "core.h"

// Creates the Mega CD PCM and CD-audio buffers for a MegaSD cartridge when neither
// exists; false when they could not be made (both are then left absent).
bool cart_create_cd_buffers(void);
void addon_audio_update(int samples);
