// Stand-in until the 8-bit machines land: their reset and frame do nothing.
#include "sms.h"

void LumoResetMS(void) {}
void LumoFrameMS(void) {}
void LumoCloseTape(void) {}
