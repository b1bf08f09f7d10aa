// The machine's save state: one chunked byte stream ("LumoSEXT", version 401, then records
// of id byte, u32 length, data; the end record is id 0 with length 0). The writer puts out
// the chunks of the hardware that runs; the reader reads and checks the whole stream before
// it changes anything, so a refused stream leaves the machine exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    STATE_VERSION = 401,
    STATE_HEADER_SIZE = 12,
    STATE_CHUNK_MAX = 0x80000,  // the longest record a reader takes
    STATE_CONTEXT_MAX = 67936,  // the longest of the chunks read whole into a block
};

// The stream, reached only through these callbacks; the caller sets them before each call
// (NULL: not used in that direction). Reads and writes return the bytes moved, the end
// test is nonzero at the end, the seek (origin 0 start, 1 current, 2 end) returns the new
// position.
typedef size_t (*StateAreaRead)(void *data, size_t size, size_t count, void *stream);
typedef size_t (*StateAreaWrite)(const void *data, size_t size, size_t count, void *stream);
typedef int (*StateAreaEof)(void *stream);
typedef int32_t (*StateAreaSeek)(void *stream, int32_t offset, int origin);
typedef int (*StateAreaClose)(void *stream);
extern StateAreaRead areaRead;
extern StateAreaWrite areaWrite;
extern StateAreaEof areaEof;
extern StateAreaSeek areaSeek;
extern StateAreaClose areaClose;

// One record; 1 when all of its length + 5 bytes were written.
int write_chunk(int id, uint32_t length, const void *data, void *stream);
// 0, or -1 when a write came up short or no working block could be had.
int state_save(void *stream);
// 0, or -1 (logged) with nothing changed: a bad header or length, a record longer than its
// destination, a Mega CD chunk without the Mega CD, no record of the running machine's main
// CPU (1 on the Mega Drive family, 9 on the Master System family), or a "LumoSEXT" stream
// without its end record. Unknown ids are skipped.
int state_load(void *stream);
// The buffers kept from save to save and load to load (LumoExit).
void state_free_buffers(void);
