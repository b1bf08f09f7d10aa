// Stand-in for the Mega CD's disc side until the disc loader, CD-audio streaming and the
// MegaSD land: no disc, silent streamed audio.
#include "mcd.h"
#include "cdda.h"
#include "mcd_cd.h"

int cd_sheet_first_track(const char*, int, char**, int*) { return 0; }
int load_cd_image(const char*, int) { return -1; }
void cdd_load(int) {}
void msd_update(void) {}
void lmcd_cdda_update(int32_t* buffer, int length, int stereo) { cdda_update(buffer, length, stereo); }
