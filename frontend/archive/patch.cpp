/*
 * Applies an IPS or BPS patch to a cartridge game and writes the patched game to a temporary file
 * whose path goes back to the caller. The game and the patch are each read whole into memory, and
 * the patch's first bytes, not its name, choose the format. The outcome then selects the one
 * message shown to the user. The game's own file is only read.
 */
#include "patch.h"

#include <strings.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "core/host.h"
#include "base/file_layer.h"
#include "base/notify.h"
#include "base/paths.h"
#include "sevenzip.h"
#include "zip_archive.h"

namespace {

bool ends_with(const char *text, const char *tail)
{
    size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && strcasecmp(text + n - m, tail) == 0;
}

// The patch whole: the first member of a .zip or the first entry of a .7z that is no
// folder, or the file itself; 1 to 16 MiB. Null when it cannot be read.
uint8_t *read_patch(const char *path, uint32_t *size)
{
    // Room for the largest patch is taken before the size is known. The caller frees the buffer.
    uint8_t *data = (uint8_t *)std::malloc(PATCH_GAME_MAX);
    if (!data) return nullptr;
    int64_t n = 0;
    if (ends_with(path, ".zip")) {
        if (ZipArchive *a = zip_archive_open(path)) {
            int count = zip_archive_count(a);
            for (int i = 0; i < count; i++) {
                char name[8];
                uint64_t length = 0;
                int kind = zip_archive_member(a, i, name, sizeof name, &length);
                if (kind != 0) continue;
                if (length >= 1 && length <= PATCH_GAME_MAX &&
                    zip_archive_extract(a, i, data, (int)length) == (int)length)
                    n = (int64_t)length;
                // Only the first member of kind 0 is tried: if it is empty, too large or cannot be
                // unpacked, the later ones are not looked at.
                break;
            }
            zip_archive_close(a);
        }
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
    // n is set only after a complete read, so every failure above arrives here as 0.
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

// Formats a message in the user's language when a translator is set. The untranslated format is
// the lookup text, and a translation must keep the same % conversions in the same order, since
// args are read by it. A null message or a size of 0 does nothing.
void patch_message(char *message, int size, const char *format, ...)
{
    if (!message || size <= 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, (size_t)size, notify_host.translate ? notify_host.translate(format) : format, args);
    va_end(args);
}

// Returns 1 with the path in out, or 0 with out unwritten. The message gives the result in both
// cases, except that it stays empty when there is no memory for the game.
int patch_apply(const char *patch_path, const char *game_file, char *out, int out_size, char *message, int message_size)
{
    if (message && message_size > 0) message[0] = 0;
    if (ends_with(game_file, ".cue") || ends_with(game_file, ".chd") || ends_with(game_file, ".iso")) {
        patch_message(message, message_size, "Disc games cannot be patched.");
        return 0;
    }
    // The buffer has the full size allowed, not the game's size, because an IPS patch is applied
    // in it and may make the game longer.
    uint8_t *game = (uint8_t *)std::malloc(PATCH_GAME_MAX);
    if (!game) return 0;
    // Three characters and the final zero, as the game reader fills it.
    char ext[4] = "";
    int32_t game_size = game_file_read(game_file, game, PATCH_GAME_MAX, ext);
    uint32_t patch_size = 0;
    // The patch is read only when the game was, so a null here stands for either failure and one
    // message covers both.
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
    int outcome = -1;  // no patch at all
    // Stays -1 when neither signature matches, which keeps "not a patch" apart from a patch that
    // was recognised but refused.
    if (patch_size > 4 && !std::memcmp(patch, "BPS1", 4)) {
        outcome = patch_bps(game, (uint32_t)game_size, patch, patch_size, &bps, &result_size);
        // A BPS result is a buffer of its own, while an IPS result is the game buffer itself.
        // result only points at one of them and is never freed.
        if (outcome == PATCH_APPLIED) result = bps;
    } else if (patch_size > 4 && !std::memcmp(patch, "PATCH", 5)) {
        outcome = patch_ips(game, (uint32_t)game_size, patch, patch_size, &result_size);
        if (outcome == PATCH_APPLIED) result = game;
    }
    int ok = 0;
    if (result) {
        // The temporary folder, the product prefix, the process id, and the game's three
        // last characters as the game reader gives them.
        char folder[261], path[600];
        if (platform_temp_folder(folder, sizeof folder)) {
            // With process id 1234 and a game ending in "gen" the file is "vtrlpatch1234.gen". The
            // name is the same for each patch this process applies, so a new one replaces the
            // last.
            int n = std::snprintf(path, sizeof path, "%svtrlpatch%lu.%s", folder, platform_process_id(),
                                  ext[0] ? ext : "bin");
            // A path that does not fit out is given up before the file is made, so no file is left
            // that the caller could not name.
            if (n > 0 && n < out_size) {
                if (FILE *f = file_open(path, "wb")) {
                    size_t written = std::fwrite(result, 1, result_size, f);
                    int closed = file_close(f);
                    // Both are tested because a full disk may show only when the last bytes are
                    // flushed at the close. An incomplete file is deleted.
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
    // The order matters: a result without ok means the patch itself worked and only the writing
    // failed. The outcome is looked at only when there is no result.
    if (ok) patch_message(message, message_size, "Patch applied: %s", name);
    else if (result)
        patch_message(message, message_size,
                      "The patched game could not be written to the temporary folder, so the patch %s was not applied.",
                      name);
    else if (outcome < 0)
        patch_message(message, message_size, "The file %s is not an IPS or BPS patch, so nothing was applied.", name);
    else if (outcome == PATCH_DAMAGED)
        patch_message(message, message_size, "The patch %s is damaged or cut short, so it was not applied.", name);
    else if (outcome == PATCH_TOO_LARGE)
        patch_message(message, message_size,
                      "The patch %s would make the game larger than 16 MB, so it was not applied.", name);
    else patch_message(message, message_size, "The patch %s does not fit this game, so it was not applied.", name);
    // bps is still null unless a BPS patch filled it, and freeing null does nothing.
    std::free(bps);
    std::free(patch);
    std::free(game);
    return ok;
}
