// Stand-in until the Mega Drive frame loop lands: a frame runs nothing.
#include "frame_loop.h"

void LumoFrameStart(void) {}
void LumoFrameHints(void) {}
void LumoFrameHintsMCD(void) {}
