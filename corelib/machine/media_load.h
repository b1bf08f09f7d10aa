// What a file holds and how it becomes the running game: media detection, the Mega CD
// disc check, and the one loading entry point.
#pragma once

#include <cstdint>

// Media kinds.
enum : int {
    MEDIA_NONE = -1,
    MEDIA_MD = 1,   // Mega Drive, also 32X
    MEDIA_SMS = 2,  // Master System family
    MEDIA_PICO = 3,
    MEDIA_CD = 4,
    MEDIA_VGM = 5,
};

// The kind of the file at path, or of data (data_size bytes) when given.
int detect_media(const char *path, const uint8_t *data, int data_size);
// 1 ISO image, 2 BIN image, 0 no Mega CD image, -1 error, or a sheet's first track type when
// no header is found; *region (when given) 1 Japan, 4 USA, 8 Europe.
int LumoCdCheck(const char *path, int *region);

typedef const char *(*LumoBiosCallback)(int *region, const char *path);
typedef const char *(*LumoCartCallback)(const char *path);
typedef void (*LumoLoadedCallback)(const char *path);
// The media kind on success; -1 not recognised (or a state file, a bad reset vector), -2 a
// file that cannot be read or loaded, -3 an unusable disc image, -4 a disc without BIOS
// and without cartridge. The old game is gone from the first check passed on.
int LumoLoadMedia(const char *path, const uint8_t *data, int data_size, const char *carthw_cfg,
                  LumoBiosCallback bios_cb, LumoCartCallback cart_cb, LumoLoadedCallback loaded_cb);
