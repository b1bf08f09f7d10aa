// The format's two checks: CRC-16 of maps and hunks, and the parity of CD sectors.
#include <cstring>

#include "chd_reader.h"

uint16_t chd_crc16(const void* data, size_t length)
{
    static uint16_t table[256];
    if (table[1] == 0) {
        for (int i = 0; i < 256; i++) {
            uint16_t v = (uint16_t)(i << 8);
            for (int b = 0; b < 8; b++)
                v = (uint16_t)(v & 0x8000 ? (v << 1) ^ 0x1021 : v << 1);
            table[i] = v;
        }
    }
    const uint8_t* p = (const uint8_t*)data;
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; i++)
        crc = (uint16_t)(crc << 8 ^ table[(crc >> 8 ^ p[i]) & 0xFF]);
    return crc;
}

namespace {

// GF(2^8) with the polynomial x^8 + x^4 + x^3 + x^2 + 1: times 2, and its inverse of
// (x ^ 2x).
struct EccTables {
    uint8_t forward[256];
    uint8_t backward[256];
};

const EccTables& ecc_tables(void)
{
    static EccTables t;
    static bool ready;
    if (!ready) {
        for (int i = 0; i < 256; i++) {
            uint8_t f = (uint8_t)((i << 1) ^ (i & 0x80 ? 0x11D : 0));
            t.forward[i] = f;
            t.backward[i ^ f] = (uint8_t)i;
        }
        ready = true;
    }
    return t;
}

// Reed-Solomon parity over the 2,340 bytes from the header on: major_count vectors of
// minor_count bytes, vector m starting at (m / 2) x major_step + (m & 1) and stepping by
// minor_step modulo the vector area.
void ecc_block(const uint8_t* src, uint32_t major_count, uint32_t minor_count, uint32_t major_step,
               uint32_t minor_step, uint8_t* dest)
{
    const EccTables& t = ecc_tables();
    uint32_t area = major_count * minor_count;
    for (uint32_t major = 0; major < major_count; major++) {
        uint32_t index = (major >> 1) * major_step + (major & 1);
        uint8_t a = 0, b = 0;
        for (uint32_t minor = 0; minor < minor_count; minor++) {
            uint8_t v = src[index];
            index += minor_step;
            if (index >= area)
                index -= area;
            a ^= v;
            b ^= v;
            a = t.forward[a];
        }
        a = t.backward[t.forward[a] ^ b];
        dest[major] = a;
        dest[major + major_count] = a ^ b;
    }
}

}  // namespace

void chd_cd_rebuild_ecc(uint8_t* sector)
{
    static const uint8_t sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(sector, sync, sizeof sync);
    ecc_block(sector + 12, 86, 24, 2, 86, sector + 0x81C);   // P parity
    ecc_block(sector + 12, 52, 43, 86, 88, sector + 0x8C8);  // Q parity
}
