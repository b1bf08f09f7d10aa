// The Mega Drive frame loop.
#pragma once

void LumoFrameStart(void);
void LumoFrameHints(void);
void LumoFrameHintsMCD(void);  // the form with the Mega CD's sub 68000 interleaved
