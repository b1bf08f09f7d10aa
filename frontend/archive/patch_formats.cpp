// The BPS and IPS formats over bytes in memory.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "patch.h"

namespace {

uint32_t be24(const uint8_t *p) { return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]; }
uint32_t be16(const uint8_t *p) { return (uint32_t)p[0] << 8 | p[1]; }

// A BPS number read from *at, stopping at end; false when it does not end before it.
bool bps_number(const uint8_t *patch, uint32_t end, uint32_t *at, uint64_t *value)
{
    // Each byte carries seven bits, lowest first, and bit 7 marks the last byte. Adding shift
    // after each continuing byte gives every value a single encoding: 0xFF is 127, and 0x00 0x80
    // is 128 because the first byte raises shift to 128 and adds it.
    uint64_t v = 0, shift = 1;
    while (*at < end) {
        uint8_t b = patch[(*at)++];
        v += (uint64_t)(b & 0x7F) * shift;
        if (b & 0x80) {
            *value = v;
            return true;
        }
        // Past 2^56 the number is larger than any size or offset it could stand for.
        if (shift > (1ull << 56)) return false;
        shift <<= 7;
        v += shift;
    }
    return false;
}

// The lowest bit is the sign and the rest the magnitude, so 4 means 2 and 5 means -2. Magnitudes
// above 2^40 are refused, which keeps the caller's running offsets far from 64-bit overflow.
bool bps_signed(const uint8_t *patch, uint32_t end, uint32_t *at, int64_t *value)
{
    uint64_t v;
    if (!bps_number(patch, end, at, &v) || (v >> 1) > (1ull << 40)) return false;
    *value = (v & 1) ? -(int64_t)(v >> 1) : (int64_t)(v >> 1);
    return true;
}

}  // namespace

int patch_ips(uint8_t *game, uint32_t game_size, const uint8_t *patch, uint32_t patch_size, uint32_t *result_size)
{
    // The shortest patch accepted is the 5-byte header with a 3-byte end mark. The test also keeps
    // patch_size - at from wrapping when at starts at 5.
    if (patch_size <= 7 || std::memcmp(patch, "PATCH", 5) != 0) return PATCH_DAMAGED;
    uint32_t size = game_size, at = 5;
    while (patch_size - at >= 3) {
        if (!std::memcmp(patch + at, "EOF", 3)) {
            at += 3;
            // Exactly three bytes after it are a length that shortens the result.
            if (patch_size - at == 3 && be24(patch + at) < size) size = be24(patch + at);
            *result_size = size;
            return PATCH_APPLIED;
        }
        if (patch_size - at < 5) return PATCH_DAMAGED;
        uint32_t offset = be24(patch + at), length = be16(patch + at + 3);
        at += 5;
        uint32_t count = length;
        // A zero length marks a run: a two-byte count and one fill byte follow. The record 00 10
        // 00 00 00 00 05 FF writes five FF bytes at 0x1000.
        if (length == 0) {
            if (patch_size - at < 3) return PATCH_DAMAGED;
            count = be16(patch + at);
        } else if (patch_size - at < length) {
            return PATCH_DAMAGED;
        }
        // A 24-bit offset plus a 16-bit count cannot wrap 32 bits. The limit has to be tested
        // before any write, since game holds just PATCH_GAME_MAX bytes.
        if (offset + count > PATCH_GAME_MAX) return PATCH_TOO_LARGE;
        // A record may start past the current end. With size 0x100 and offset 0x180, the 0x80
        // bytes between are cleared so that the result does not depend on what the buffer held.
        if (offset > size) std::memset(game + size, 0, offset - size);
        if (length) {
            std::memcpy(game + offset, patch + at, length);
            at += length;
        } else {
            std::memset(game + offset, patch[at + 2], count);
            at += 3;
        }
        if (offset + count > size) size = offset + count;
    }
    // The data ran out before an end mark. Records already applied stay in game, so the caller
    // must discard the buffer.
    return PATCH_DAMAGED;
}

int patch_bps(const uint8_t *game, uint32_t game_size, const uint8_t *patch, uint32_t patch_size, uint8_t **result,
              uint32_t *result_size)
{
    *result = nullptr;
    if (patch_size < 20 || std::memcmp(patch, "BPS1", 4) != 0) return PATCH_DAMAGED;
    // The last twelve bytes begin with the CRC-32 of the source game, then that of the result.
    // Header numbers and actions are read with footer as their end, so none can run into the
    // checksums.
    uint32_t footer = patch_size - 12;
    if ((uint32_t)crc32(0, game, game_size) != get_le32(patch + footer)) return PATCH_OTHER_GAME;
    uint32_t at = 4;
    uint64_t source_size, target_size, meta = 0;
    if (!bps_number(patch, footer, &at, &source_size) || at >= footer) return PATCH_DAMAGED;
    if (!bps_number(patch, footer, &at, &target_size)) return PATCH_DAMAGED;
    if (at < footer && !bps_number(patch, footer, &at, &meta)) return PATCH_DAMAGED;
    if (source_size != game_size) return PATCH_OTHER_GAME;
    if (target_size > PATCH_GAME_MAX) return PATCH_TOO_LARGE;
    // Bounding meta by the bytes left before the footer makes the cast and the skip below unable
    // to move at past it.
    if (target_size < 1 || meta > footer - at) return PATCH_DAMAGED;
    at += (uint32_t)meta;
    uint8_t *out = (uint8_t *)std::calloc((size_t)target_size, 1);
    if (!out) return PATCH_DAMAGED;
    uint32_t target = (uint32_t)target_size, written = 0, actions = 0;
    // Both positions last from one action to the next: a move is relative to where the previous
    // copy of the same kind ended.
    int64_t source_at = 0, target_at = 0;
    bool ok = true;
    while (ok && written < target && at < footer) {
        uint64_t v;
        // The low two bits select the action and the rest is the length minus one: 13 is action 1
        // with length 4. Comparing with target - written keeps every write inside out.
        if (!bps_number(patch, footer, &at, &v) || (v >> 2) >= target - written) {
            ok = false;
            break;
        }
        uint32_t length = (uint32_t)(v >> 2) + 1;
        int64_t move;
        actions++;
        switch (v & 3) {
        case 0:
            if ((uint64_t)written + length > game_size) ok = false;
            else std::memcpy(out + written, game + written, length);
            break;
        case 1:
            if (length > footer - at) ok = false;
            else std::memcpy(out + written, patch + at, length), at += length;
            break;
        case 2:
            ok = at < footer && bps_signed(patch, footer, &at, &move);
            source_at += ok ? move : 0;
            if (!ok || source_at < 0 || source_at + length > (int64_t)game_size) ok = false;
            else std::memcpy(out + written, game + source_at, length), source_at += length;
            break;
        default:
            ok = at < footer && bps_signed(patch, footer, &at, &move);
            target_at += ok ? move : 0;
            // Only bytes already written may be the source. With written 10, target_at 9 and
            // length 4, byte 9 is repeated into 10 to 13, which needs the ascending byte-by-byte
            // copy.
            if (!ok || target_at < 0 || target_at >= (int64_t)written) {
                ok = false;
            } else {
                // The copy may overlap what it writes.
                for (uint32_t i = 0; i < length; i++) out[written + i] = out[target_at + i];
                target_at += length;
            }
            break;
        }
        if (ok) written += length;
    }
    // The result is handed over only when it is full and its CRC matches; otherwise it is freed
    // here and *result stays null.
    if (!ok || !actions || written != target || (uint32_t)crc32(0, out, target) != get_le32(patch + footer + 4)) {
        std::free(out);
        return PATCH_DAMAGED;
    }
    *result = out;
    *result_size = target;
    return PATCH_APPLIED;
}
