// Stand-in until the VGM player lands: no file is ever open.
#include "vgm.h"

void vgm_frame(void) {}
void vgm_reset(void) {}
void vgm_finish(void) {}
int vgm_load(const char*) { return -1; }
