// The VGM player.
#pragma once

void vgm_frame(void);
void vgm_reset(void);   // rewinds the open file to its data
void vgm_finish(void);  // frees the file's buffers and record
