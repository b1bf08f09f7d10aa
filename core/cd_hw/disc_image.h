// Disc images of the Mega CD drive.
#pragma once

#include <cstdint>

// -1 error, 0 the file is no disc image, otherwise the disc is open and that many bytes
// (at most header_size) of its first data sector were copied to header.
int32_t disc_image_open(const char* path, uint8_t* header, uint32_t header_size);
void disc_image_close(void);
