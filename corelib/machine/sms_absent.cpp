// Stand-in until the 8-bit machines land: their reset, frame and memory map do nothing.
#include "sms.h"

void LumoResetMS(void) {}
void LumoFrameMS(void) {}
void LumoCloseTape(void) {}
void LumoMemSetupMS(void) {}

uint32_t bank_mask;
