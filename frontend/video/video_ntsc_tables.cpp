// The NTSC filter's two lookup tables, read by the core's line output; the video output
// allocates them at start-up and frees them at shutdown.
#include "core/host.h"

void *md_ntsc_table;
void *sms_ntsc_table;
