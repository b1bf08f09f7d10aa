// The platform's side of cover_system: cover_system_posix.cpp or cover_system_win32.cpp.
#pragma once
#include "cover_system.h"

int cover_os_copy_file(const char *from, const char *to);
// Null means the open failed. The other file calls take only handles from here or from
// cover_os_create_new, and cover_os_close ends them.
void *cover_os_open_shared(const char *path, int create);
void *cover_os_create_new(const char *path);
int cover_os_size(void *file, uint64_t *size);
int cover_os_seek(void *file, uint64_t offset);
int64_t cover_os_read(void *file, void *buffer, uint32_t count);
int64_t cover_os_write(void *file, const void *data, uint32_t count);
int cover_os_truncate(void *file);
void cover_os_close(void *file);
void *cover_os_bitmap_create(int side);
// The pointer belongs to the bitmap and dies with cover_os_bitmap_delete, so it must not be freed.
uint8_t *cover_os_bitmap_bits(void *bitmap, int *width, int *height);
void cover_os_bitmap_delete(void *bitmap);
void *cover_os_lock_create(void);
void cover_os_lock_enter(void *lock);
void cover_os_lock_leave(void *lock);
