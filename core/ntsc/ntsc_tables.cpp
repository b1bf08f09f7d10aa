// The two NTSC tables the line output reads; the host's video output allocates and fills them.
#include "base/host.h"

void *md_ntsc_table;
void *sms_ntsc_table;
