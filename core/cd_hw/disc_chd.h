// CHD images as disc images: the opener that may keep the image in memory, and the
// frame access of the open image.
#pragma once

#include <cstdint>
#include <cstdio>

struct ChdFile;

// Opens the CHD on an open file of the file layer (which stays open and owned by the
// caller). With the CD image cache setting on and no 32X game running the whole image is
// read into memory, with a log line either way. Returns 0 and the handle, or the reader's
// negative error.
int chd_open_with_cache(FILE *file, ChdFile **out);
