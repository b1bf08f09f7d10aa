#include "patch.h"

#include <strings.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "core/host.h"
#include "file_layer.h"
#include "notify.h"
#include "paths.h"
#include "sevenzip.h"

namespace {

uint32_t be24(const uint8_t *p) { return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]; }
uint32_t be16(const uint8_t *p) { return (uint32_t)p[0] << 8 | p[1]; }

// A BPS number read from *at, stopping at end; false when it does not end before it.
bool bps_number(const uint8_t *patch, uint32_t end, uint32_t *at, uint64_t *value)
{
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

bool bps_signed(const uint8_t *patch, uint32_t end, uint32_t *at, int64_t *value)
{
    uint64_t v;
    if (!bps_number(patch, end, at, &v) || (v >> 1) > (1ull << 40)) return false;
    *value = (v & 1) ? -(int64_t)(v >> 1) : (int64_t)(v >> 1);
    return true;
}

bool ends_with(const char *text, const char *tail)
{
    size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && strcasecmp(text + n - m, tail) == 0;
}

// The patch whole: the first member of a .zip, the first entry of a .7z that is no
// folder, or the file itself; 1 to 16 MiB. Null when it cannot be read.
uint8_t *read_patch(const char *path, uint32_t *size)
{
    uint8_t *data = (uint8_t *)std::malloc(PATCH_GAME_MAX);
    if (!data) return nullptr;
    int64_t n = 0;
    if (ends_with(path, ".zip")) {
        n = game_file_read(path, data, PATCH_GAME_MAX, nullptr);
    } else if (ends_with(path, ".7z")) {
        if (SevenZip *a = sevenzip_open(path)) {
            int count = sevenzip_entry_count(a);
            for (int i = 0; i < count; i++) {
                if (sevenzip_is_directory(a, i)) continue;
                uint32_t length = sevenzip_entry_size(a, i);
                if (length >= 1 && length <= PATCH_GAME_MAX && sevenzip_extract(a, i, data, length) == (int32_t)length)
                    n = length;
                break;
            }
            sevenzip_close(a);
        }
    } else if (FILE *f = file_open(path, "rb")) {
        long length = file_seek(f, 0, SEEK_END) == 0 ? file_tell(f) : -1;
        if (length >= 1 && length <= (long)PATCH_GAME_MAX && file_seek(f, 0, SEEK_SET) == 0 &&
            file_read(data, 1, (size_t)length, f) == (size_t)length)
            n = length;
        file_close(f);
    }
    if (n < 1) {
        std::free(data);
        return nullptr;
    }
    *size = (uint32_t)n;
    return data;
}

const char *file_name_of(const char *path)
{
    const char *slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

}  // namespace

void patch_message(char *message, int size, const char *format, ...)
{
    if (!message || size <= 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, (size_t)size, notify_hooks.translate ? notify_hooks.translate(format) : format, args);
    va_end(args);
}

int patch_ips(uint8_t *game, uint32_t game_size, const uint8_t *patch, uint32_t patch_size, uint32_t *result_size)
{
    if (patch_size <= 7 || std::memcmp(patch, "PATCH", 5) != 0) return 0;
    uint32_t size = game_size, at = 5;
    while (patch_size - at >= 3) {
        if (!std::memcmp(patch + at, "EOF", 3)) {
            at += 3;
            // Exactly three bytes after it are a length that shortens the result.
            if (patch_size - at == 3 && be24(patch + at) < size) size = be24(patch + at);
            *result_size = size;
            return 1;
        }
        if (patch_size - at < 5) return 0;
        uint32_t offset = be24(patch + at), length = be16(patch + at + 3);
        at += 5;
        uint32_t count = length;
        if (length == 0) {
            if (patch_size - at < 3) return 0;
            count = be16(patch + at);
        } else if (patch_size - at < length) {
            return 0;
        }
        if (offset + count > PATCH_GAME_MAX) return 0;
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
    return 0;
}

int patch_bps(const uint8_t *game, uint32_t game_size, const uint8_t *patch, uint32_t patch_size, uint8_t **result,
              uint32_t *result_size)
{
    *result = nullptr;
    if (patch_size < 20 || std::memcmp(patch, "BPS1", 4) != 0) return 0;
    uint32_t footer = patch_size - 12;
    if ((uint32_t)crc32(0, game, game_size) != get_le32(patch + footer)) return 0;
    uint32_t at = 4;
    uint64_t source_size, target_size, meta = 0;
    if (!bps_number(patch, footer, &at, &source_size) || at >= footer) return 0;
    if (!bps_number(patch, footer, &at, &target_size)) return 0;
    if (at < footer && !bps_number(patch, footer, &at, &meta)) return 0;
    if (target_size < 1 || target_size > PATCH_GAME_MAX || source_size != game_size || meta > footer - at) return 0;
    at += (uint32_t)meta;
    uint8_t *out = (uint8_t *)std::calloc((size_t)target_size, 1);
    if (!out) return 0;
    uint32_t target = (uint32_t)target_size, written = 0, actions = 0;
    int64_t source_at = 0, target_at = 0;
    bool ok = true;
    while (ok && written < target && at < footer) {
        uint64_t v;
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
    if (!ok || !actions || written != target || (uint32_t)crc32(0, out, target) != get_le32(patch + footer + 4)) {
        std::free(out);
        return 0;
    }
    *result = out;
    *result_size = target;
    return 1;
}

int patch_apply(const char *patch_path, const char *game_file, char *out, int out_size, char *message,
                int message_size)
{
    if (message && message_size > 0) message[0] = 0;
    if (ends_with(game_file, ".cue") || ends_with(game_file, ".chd") || ends_with(game_file, ".iso")) {
        patch_message(message, message_size, "Disc games cannot be patched.");
        return 0;
    }
    uint8_t *game = (uint8_t *)std::malloc(PATCH_GAME_MAX);
    if (!game) return 0;
    char ext[4] = "";
    int32_t game_size = game_file_read(game_file, game, PATCH_GAME_MAX, ext);
    uint32_t patch_size = 0;
    uint8_t *patch = game_size > 0 ? read_patch(patch_path, &patch_size) : nullptr;
    if (!patch) {
        std::free(game);
        patch_message(message, message_size, "The game or the patch could not be read.");
        return 0;
    }
    const char *name = file_name_of(patch_path);
    const uint8_t *result = nullptr;
    uint8_t *bps = nullptr;
    uint32_t result_size = 0;
    if (patch_size > 4 && !std::memcmp(patch, "BPS1", 4)) {
        if (patch_bps(game, (uint32_t)game_size, patch, patch_size, &bps, &result_size)) result = bps;
    } else if (patch_size > 4 && !std::memcmp(patch, "PATCH", 5)) {
        if (patch_ips(game, (uint32_t)game_size, patch, patch_size, &result_size)) result = game;
    }
    int ok = 0;
    if (result) {
        // The temporary folder, the product prefix, the process id, and the game's three
        // last characters as the game reader gives them.
        char folder[261], path[600];
        if (platform_temp_folder(folder, sizeof folder)) {
            int n = std::snprintf(path, sizeof path, "%svtrlpatch%lu.%s", folder, platform_process_id(),
                                  ext[0] ? ext : "bin");
            if (n > 0 && n < out_size) {
                if (FILE *f = file_open(path, "wb")) {
                    size_t written = std::fwrite(result, 1, result_size, f);
                    int closed = file_close(f);
                    if (written == result_size && closed == 0) {
                        std::snprintf(out, (size_t)out_size, "%s", path);
                        ok = 1;
                    } else {
                        platform_delete_file(path);
                    }
                }
            }
        }
    }
    if (ok)
        patch_message(message, message_size, "Patch applied: %s", name);
    else
        patch_message(message, message_size, "The patch %s does not fit this game, so it was not applied.", name);
    std::free(bps);
    std::free(patch);
    std::free(game);
    return ok;
}
