/*
 * Saves and loads the machine's state in memory by pointing the global area callbacks at functions
 * that append to or read from a VectorStream. Each call installs one direction and nulls the rest,
 * and its callbacks stay installed afterwards. The records of a saved state can also be listed
 * without loading it.
 */
#include "state_stream.h"

#include <cstring>

#include "lumo_bytes.h"
#include "state.h"

namespace {

struct VectorStream {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

size_t vector_put(const void *data, size_t size, size_t count, void *s)
{
    VectorStream *st = static_cast<VectorStream *>(s);
    const uint8_t *p = static_cast<const uint8_t *>(data);
    st->bytes.insert(st->bytes.end(), p, p + size * count);
    return size * count;
}

size_t vector_take(void *data, size_t size, size_t count, void *s)
{
    VectorStream *st = static_cast<VectorStream *>(s);
    size_t n = size * count;
    // pos never passes the size, so the subtraction cannot wrap; a read past the end is cut short
    // and returns the bytes copied.
    if (n > st->bytes.size() - st->pos) n = st->bytes.size() - st->pos;
    std::memcpy(data, st->bytes.data() + st->pos, n);
    st->pos += n;
    return n;
}

int vector_at_end(void *s)
{
    const VectorStream *st = static_cast<const VectorStream *>(s);
    return st->pos >= st->bytes.size();
}

}  // namespace

std::vector<uint8_t> state_stream_save(int *result)
{
    VectorStream s;
    areaWrite = vector_put;
    areaRead = nullptr;
    areaEof = nullptr;
    areaSeek = nullptr;
    const int r = state_save(&s);
    if (result) *result = r;
    return s.bytes;
}

bool state_stream_load(const std::vector<uint8_t> &bytes)
{
    VectorStream s;
    s.bytes = bytes;
    areaRead = vector_take;
    areaEof = vector_at_end;
    areaWrite = nullptr;
    areaSeek = nullptr;
    return state_load(&s) == 0;
}

std::vector<int> state_stream_ids(const std::vector<uint8_t> &bytes, int id, size_t *data_at)
{
    std::vector<int> ids;
    // A record is an id byte, a four-byte length and the data, so a length of 3 steps 8 bytes. If
    // an id repeats, the last one sets data_at.
    for (size_t at = STATE_HEADER_SIZE; at + 5 <= bytes.size(); at += 5 + get32(&bytes[at + 1])) {
        ids.push_back(bytes[at]);
        if (bytes[at] == id && data_at) *data_at = at + 5;
    }
    return ids;
}
