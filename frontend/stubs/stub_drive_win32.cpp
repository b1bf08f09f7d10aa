// Stand-in until the optical drive reader is built.
#include "stubs/drive.h"

int drive_list_sega_cds(char *, char (*)[64], int) { return 0; }
void log_drive_statistics(void) {}
