// Bit reading and the Huffman code of the compressed hunk map.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads bits most significant first; past the end it gives zeros and notes the overrun.
struct ChdBitReader {
    const uint8_t* data;
    size_t bytes;
    size_t bit;       // next bit to read
    bool overrun;
};

void chd_bits_init(ChdBitReader* r, const uint8_t* data, size_t bytes);
uint32_t chd_bits_peek(ChdBitReader* r, int count);   // count 1-32
void chd_bits_skip(ChdBitReader* r, int count);
uint32_t chd_bits_read(ChdBitReader* r, int count);   // count 0-32
uint64_t chd_bits_read64(ChdBitReader* r, int count); // count 0-64

// A canonical Huffman code of up to 16 symbols and 8 bits, sent as run-length coded code
// lengths. chd_huffman_import returns false for a code that is not complete or too long.
struct ChdHuffman {
    uint8_t lengths[16];
    uint16_t lookup[256];  // by the next 8 bits: symbol << 4 | length (length 0: no code)
};

bool chd_huffman_import(ChdHuffman* h, ChdBitReader* r);
// The next symbol, or -1 for bits that are no code.
int chd_huffman_decode(const ChdHuffman* h, ChdBitReader* r);
