// The VGM player.
#pragma once

// Opens a .vgm or .vgz file and starts it: 0, or -1 with nothing set.
int vgm_load(const char* path);
void vgm_frame(void);
void vgm_reset(void);   // rewinds the open file to its data
void vgm_finish(void);  // frees the file's buffers and record
