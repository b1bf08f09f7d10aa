// Stand-in until the recorder is built.
#include "stubs/video_extras.h"

int recorder_active_type(void) { return 0; }
int recorder_seconds(void) { return 0; }
