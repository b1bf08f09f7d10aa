// Stand-in until the optical drive reader is built: no drive holds a Mega CD disc.
#pragma once

// Optical drives holding a Mega CD disc: letters and titles, at most max.
int drive_list_sega_cds(char *letters, char (*titles)[64], int max);
void log_drive_statistics(void);
