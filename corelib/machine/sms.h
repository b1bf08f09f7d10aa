// The Master System family as the machine side reaches it.
#pragma once

void LumoResetMS(void);
void LumoFrameMS(void);
void LumoCloseTape(void);
