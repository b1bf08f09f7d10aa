// Save states over the host's memory buffers, and the memories the host reads in place.
#pragma once

#include <cstddef>
#include <cstdint>

// One stream over a host buffer (load_buf when loading, save_buf when saving, neither for
// the counting pass). Its position never leaves 0..size while it has a buffer.
struct StateMemStream {
    const uint8_t *load_buf;
    uint8_t *save_buf;
    size_t size;
    size_t pos;
};

// The stream callbacks of the state module over a StateMemStream. A read or write past the
// end logs "savestate error: %u/%u\n" and moves what is left; the skip only counts.
size_t state_read(void *dest, size_t size, size_t count, void *stream);
size_t state_write(const void *src, size_t size, size_t count, void *stream);
size_t state_skip(const void *src, size_t size, size_t count, void *stream);
int state_eof(void *stream);
// whence 0 from the start, 1 from the position, 2 from the end; the new position.
int32_t state_fseek(void *stream, int32_t offset, int whence);
