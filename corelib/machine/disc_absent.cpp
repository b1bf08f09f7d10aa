// Stand-in until the library's Mega CD lands: no sheet is read, no block is made, the
// Mega Drive's map serves and no disc image opens.
#include "disc.h"

#include "memmap.h"

int cd_sheet_first_track(const char*, int, char**, int*) { return 0; }
void LumoCreateMCD(const uint8_t*, uint32_t) {}
void LumoMemSetupCD(void) { LumoMemSetup(); }
void cdd_unload(void) {}
int load_cd_image(const char*, int) { return -1; }
void cdd_load(int) {}
uint8_t* lmcd_pcm_ram(void) { return nullptr; }
uint8_t* lmcd_pcm_bank(void) { return nullptr; }
void lmcd_pcm_write(uint32_t, uint32_t) {}
