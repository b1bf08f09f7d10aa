// Stand-in until the disc image reader is built: no file is a disc image.
#include "disc_image.h"

DiscImage disc_image;

int32_t disc_image_open(const char*, uint8_t*, uint32_t) { return 0; }
void disc_image_close(void) { disc_image = DiscImage{}; }
int disc_image_read_sector(int32_t, uint8_t*, uint8_t*) { return 0; }
void disc_image_seek_audio(int, int32_t) {}
uint32_t disc_image_read_audio(int, int16_t*, uint32_t) { return 0; }
int32_t disc_image_audio_position(int) { return 0; }
void disc_image_set_audio_position(int, int32_t) {}
int disc_image_seek_subcode(int32_t) { return 0; }
int disc_image_read_subcode(uint8_t*) { return 0; }
