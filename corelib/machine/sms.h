// The Master System family as the machine side reaches it.
#pragma once

#include <cstdint>

void LumoResetMS(void);
void LumoFrameMS(void);
void LumoCloseTape(void);
// The Z80's memory map of the Master System family.
void LumoMemSetupMS(void);

// The 8-bit mapper's mask of 16 KiB banks, set at cartridge insert.
extern uint32_t bank_mask;
// Offset in Lumo.ms of the mapper kind byte (0 automatic).
enum { MS_MAPPER_KIND = 18 };
