// SHA-256 (FIPS 180-4) and HMAC-SHA-256 (RFC 2104).
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha256Context {
    uint32_t h[8];
    uint64_t total;
    uint8_t block[64];
    uint32_t fill;
};

void sha256_init(Sha256Context *c);
void sha256_update(Sha256Context *c, const void *bytes, size_t length);
// The digest as eight big-endian words; the context is wiped.
void sha256_final(Sha256Context *c, uint8_t out[32]);
void sha256_buffer(const void *bytes, size_t length, uint8_t out[32]);
void hmac_sha256(const void *key, size_t key_length, const void *message, size_t length, uint8_t out[32]);
// Equal in time that does not depend on where the bytes differ.
bool digest_equal(const uint8_t *a, const uint8_t *b, size_t length);
// Zeroes memory so that the compiler cannot leave the store out.
void secure_wipe(void *p, size_t length);
