/*
 * Reads a byte buffer as a stream of bits and unpacks from it a prefix code for 16 symbols.
 * Peeking leaves the bit position alone and skipping moves it; running out of data is recorded in
 * the reader instead of returned, so callers test it after a batch of reads. The code becomes a
 * table indexed by the next 8 bits, so decoding is one lookup and a skip.
 */
#include "chd_bits.h"

void chd_bits_init(ChdBitReader* r, const uint8_t* data, size_t bytes)
{
    r->data = data;
    r->bytes = bytes;
    r->bit = 0;
    r->overrun = false;
}

uint32_t chd_bits_peek(ChdBitReader* r, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; i++) {
        size_t at = r->bit + (size_t)i;
        uint32_t b = at / 8 < r->bytes ? (r->data[at / 8] >> (7 - at % 8)) & 1 : 0;
        value = value << 1 | b;
    }
    return value;
}

void chd_bits_skip(ChdBitReader* r, int count)
{
    r->bit += (size_t)count;
    if (r->bit > r->bytes * 8)
        r->overrun = true;
}

uint32_t chd_bits_read(ChdBitReader* r, int count)
{
    if (count <= 0)
        return 0;
    uint32_t value = chd_bits_peek(r, count);
    chd_bits_skip(r, count);
    return value;
}

uint64_t chd_bits_read64(ChdBitReader* r, int count)
{
    if (count <= 32)
        return chd_bits_read(r, count);
    // A statement of its own, because the operands of | have no fixed order and the upper bits
    // must come first: 48 bits are read as 16, then 32.
    uint64_t high = chd_bits_read(r, count - 32);
    return high << 32 | chd_bits_read(r, 32);
}

// Code lengths come as 4-bit values; a 1 escapes: 1 again is a length of 1, any other
// value v is repeated as many times as the next 4 bits plus 3.
bool chd_huffman_import(ChdHuffman* h, ChdBitReader* r)
{
    const int kCodes = 16, kMaxBits = 8, kFieldBits = 4;
    int node = 0;
    while (node < kCodes) {
        uint32_t v = chd_bits_read(r, kFieldBits);
        if (v != 1) {
            h->lengths[node++] = (uint8_t)v;
            continue;
        }
        v = chd_bits_read(r, kFieldBits);
        if (v == 1) {
            h->lengths[node++] = 1;
            continue;
        }
        uint32_t repeat = chd_bits_read(r, kFieldBits) + 3;
        // Tested before writing, as a repeat is 3 to 18 long. Fields 1, 0, 5 give eight lengths of
        // 0.
        if (node + (int)repeat > kCodes)
            return false;
        while (repeat--)
            h->lengths[node++] = (uint8_t)v;
    }
    if (r->overrun)
        return false;

    // Canonical codes, assigned from the longest length down: each length's first code
    // follows from the codes of the lengths above it.
    uint32_t count[kMaxBits + 1] = {0};
    for (int i = 0; i < kCodes; i++) {
        if (h->lengths[i] > kMaxBits)
            return false;
        count[h->lengths[i]]++;
    }
    uint32_t first[kMaxBits + 1] = {0};
    uint32_t start = 0;
    for (int len = kMaxBits; len > 0; len--) {
        // Two codes of one length share a prefix one bit shorter, hence the halving. Lengths 1, 2,
        // 2 give first[2] = 0 and first[1] = 1, so the codes 1, 00 and 01.
        uint32_t next = (start + count[len]) >> 1;
        if (len != 1 && next * 2 != start + count[len])
            return false;
        first[len] = start;
        start = next;
    }
    for (int i = 0; i < 256; i++)
        h->lookup[i] = 0;
    for (int sym = 0; sym < kCodes; sym++) {
        int len = h->lengths[sym];
        if (len == 0)
            continue;
        uint32_t code = first[len]++;
        if (code >= (1u << len))
            return false;
        // A short code fills every entry that begins with it: code 01 takes 64 to 127.
        uint32_t base = code << (kMaxBits - len);
        for (uint32_t k = 0; k < (1u << (kMaxBits - len)); k++)
            h->lookup[base + k] = (uint16_t)(sym << 4 | len);
    }
    return true;
}

int chd_huffman_decode(const ChdHuffman* h, ChdBitReader* r)
{
    // Peeks 8 bits even when fewer are left; just the skip by the real length can set overrun.
    uint16_t entry = h->lookup[chd_bits_peek(r, 8)];
    int len = entry & 15;
    if (len == 0)
        return -1;
    chd_bits_skip(r, len);
    return entry >> 4;
}
