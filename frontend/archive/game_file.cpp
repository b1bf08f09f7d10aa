// The game-file reader the machine core loads through: a plain file, a gzip stream, or
// one member of a ZIP, every byte through the file layer (so "disc:\" files and names
// outside the ANSI code page read alike). Failures come back as the reason's code.
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "core/host.h"
#include "base/file_layer.h"
#include "zip_archive.h"

namespace {

void last_three(const char *name, size_t length, char *ext)
{
    if (!ext) return;
    size_t n = length < 3 ? length : 3;
    std::memcpy(ext, name + length - n, n);
    ext[n] = 0;
}

bool ends_with_nocase(const char *text, size_t length, const char *tail)
{
    size_t n = std::strlen(tail);
    if (length < n) return false;
    for (size_t i = 0; i < n; i++) {
        char c = text[length - n + i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// The cartridge extensions the program opens; a ZIP's game is its first member with one.
bool is_game_name(const char *name)
{
    static const char *const endings[] = {".md", ".gen", ".bin", ".smd", ".mdx", ".68k", ".32x", ".sms", ".gg", ".sg"};
    size_t n = std::strlen(name);
    for (const char *e : endings)
        if (ends_with_nocase(name, n, e)) return true;
    return false;
}

bool is_archive_name(const char *name)
{
    size_t n = std::strlen(name);
    return ends_with_nocase(name, n, ".zip") || ends_with_nocase(name, n, ".7z") || ends_with_nocase(name, n, ".gz");
}

// A ZIP, .7z or gzip by its first bytes.
bool is_archive_data(const uint8_t *p, uint32_t n)
{
    static const uint8_t seven_zip[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    return (n >= 4 && p[0] == 'P' && p[1] == 'K' && p[2] == 3 && p[3] == 4) ||
           (n >= 6 && !std::memcmp(p, seven_zip, 6)) || (n >= 2 && p[0] == 0x1F && p[1] == 0x8B);
}

// An archive that is only its end record, listing no member (minizip opens none such):
// the record, with its comment, ends the file and lists 0 members in a directory of 0 bytes.
bool zip_of_no_member(const char *path)
{
    const long most = 22 + 65535;
    FILE *f = file_open(path, "rb");
    if (!f) return false;
    long size = file_seek(f, 0, SEEK_END) == 0 ? file_tell(f) : -1;
    long from = size > most ? size - most : 0;
    uint8_t *tail = size >= 22 ? (uint8_t *)std::malloc((size_t)(size - from)) : nullptr;
    size_t n = tail && file_seek(f, from, SEEK_SET) == 0 ? file_read(tail, 1, (size_t)(size - from), f) : 0;
    file_close(f);
    bool none = false;
    for (size_t at = n >= 22 ? n - 22 + 1 : 0; at-- > 0;) {
        const uint8_t *e = tail + at;
        if (e[0] != 'P' || e[1] != 'K' || e[2] != 5 || e[3] != 6) continue;
        uint32_t comment = e[20] | e[21] << 8;
        uint32_t members = e[10] | e[11] << 8;
        uint32_t directory = e[12] | e[13] << 8 | e[14] << 16 | (uint32_t)e[15] << 24;
        none = at + 22 + comment == n && members == 0 && directory == 0;
        break;
    }
    std::free(tail);
    return none;
}

// Stored and Deflate are the methods minizip unpacks; bit 0 of the flags marks encryption.
enum : uLong { ZIP_STORED = 0, ZIP_DEFLATED = 8, ZIP_ENCRYPTED = 1 };

int32_t read_zip(const char *path, uint8_t *buffer, uint32_t max_size, char *ext, int *cut)
{
    unzFile zip = zip_unz_open(path);
    if (!zip) return zip_of_no_member(path) ? GAME_FILE_NO_GAME : GAME_FILE_DAMAGED;
    unz_file_info info;
    // As long as a path: the listing and the unpacker see the same names.
    char name[512];
    int32_t result = GAME_FILE_DAMAGED;
    // The first member with a game extension; a readme is no game, nor is an archive. A
    // name too long for a path is passed over: a later game is still taken, and without
    // one the refusal names the long name rather than a missing game.
    bool found = false, archive_inside = false, unfit = false;
    int rc = unzGoToFirstFile(zip);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        int got = zip_current_member(zip, &info, name, sizeof name);
        if (got == ZIP_NAME_UNREADABLE) break;
        if (got == ZIP_NAME_UNFIT) {
            log_printf("Archive: a member's name (%lu bytes) does not fit a path: it is passed over",
                       (unsigned long)info.size_filename);
            unfit = true;
        } else if ((found = is_game_name(name))) {
            break;
        } else {
            archive_inside |= is_archive_name(name);
        }
    }
    if (!found && unfit) result = GAME_FILE_NAME_TOO_LONG;
    else if (!found && rc == UNZ_END_OF_LIST_OF_FILE) result = archive_inside ? GAME_FILE_NESTED : GAME_FILE_NO_GAME;
    if (found) {
        if ((info.compression_method != ZIP_STORED && info.compression_method != ZIP_DEFLATED) ||
            (info.flag & ZIP_ENCRYPTED)) {
            result = GAME_FILE_PACKING;
        } else if (info.uncompressed_size > GAME_FILE_SIZE_LIMIT) {
            result = GAME_FILE_TOO_LARGE;
        } else if (info.uncompressed_size == 0) {
            result = 0;
        } else if (unzOpenCurrentFile(zip) == UNZ_OK) {
            uint32_t want = info.uncompressed_size < max_size ? (uint32_t)info.uncompressed_size : max_size;
            int32_t n = zip_unz_read_current(zip, buffer, want);
            // The member's check sum is tested when it was read whole.
            if (unzCloseCurrentFile(zip) == UNZ_OK && n == (int32_t)want) {
                result = is_archive_data(buffer, want) ? GAME_FILE_NESTED : n;
                last_three(name, std::strlen(name), ext);
                if (cut) *cut = info.uncompressed_size > max_size;
            }
        }
    }
    if (unzClose(zip) != UNZ_OK && result > 0) result = GAME_FILE_DAMAGED;
    return result;
}

// A gzip stream (members one after another, as gzip writes them) unpacked through the
// file layer; anything after the last member is left alone. A game longer than the buffer
// is cut to it; the rest is unpacked only to be measured and checked, so that a stream
// that unpacks past the size limit is refused as a plain file of that size is.
int32_t read_gzip(FILE *f, uint8_t *buffer, uint32_t max_size, int *cut)
{
    static uint8_t input[65536];
    uint8_t spare[16384];
    z_stream z = {};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return GAME_FILE_UNREADABLE;
    uint64_t total = 0;
    int32_t result = GAME_FILE_DAMAGED;
    for (;;) {
        if (z.avail_in == 0) {
            z.next_in = input;
            z.avail_in = (uInt)file_read(input, 1, sizeof input, f);
            if (z.avail_in == 0) break;  // cut short
        }
        bool inside = total < max_size;
        uint32_t room = inside ? max_size - (uint32_t)total : (uint32_t)sizeof spare;
        z.next_out = inside ? buffer + total : spare;
        z.avail_out = room > (1u << 30) ? (1u << 30) : room;
        uInt before = z.avail_out;
        int rc = inflate(&z, Z_NO_FLUSH);
        total += before - z.avail_out;
        if (total > GAME_FILE_SIZE_LIMIT) {
            result = GAME_FILE_TOO_LARGE;
            break;
        }
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0) {
                z.next_in = input;
                z.avail_in = (uInt)file_read(input, 1, sizeof input, f);
            }
            if (z.avail_in >= 2 && z.next_in[0] == 0x1F && z.next_in[1] == 0x8B && inflateReset(&z) == Z_OK) continue;
            result = (int32_t)(total < max_size ? total : max_size);
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    }
    inflateEnd(&z);
    if (cut) *cut = total > max_size && result > 0;
    return result;
}

}  // namespace

int32_t game_file_read(const char *path, uint8_t *buffer, uint32_t max_size, char *ext, int *cut)
{
    if (ext) ext[0] = 0;
    if (cut) *cut = 0;
    if (!path || !buffer || max_size > 0x7FFFFFFFu) return GAME_FILE_UNREADABLE;
    FILE *f = file_open(path, "rb");
    if (!f) return GAME_FILE_UNREADABLE;
    uint8_t magic[6] = {0};
    size_t got = file_read(magic, 1, sizeof magic, f);
    long size = file_seek(f, 0, SEEK_END) == 0 ? file_tell(f) : -2;
    if (size == -2) {
        file_close(f);
        return GAME_FILE_UNREADABLE;
    }
    if (got >= 2 && magic[0] == 'P' && magic[1] == 'K') {
        file_close(f);
        return read_zip(path, buffer, max_size, ext, cut);
    }
    static const uint8_t seven_zip[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    // A file the 32-bit offsets cannot reach is far over the limit.
    int32_t refused = got == 6 && !std::memcmp(magic, seven_zip, 6)            ? GAME_FILE_SEVEN_ZIP
                      : size < 0 || (unsigned long)size > GAME_FILE_SIZE_LIMIT ? GAME_FILE_TOO_LARGE
                                                                               : 0;
    if (refused) {
        file_close(f);
        return refused;
    }
    int32_t result = GAME_FILE_UNREADABLE;
    size_t length = std::strlen(path);
    if (file_seek(f, 0, SEEK_SET) == 0) {
        if (got >= 2 && magic[0] == 0x1F && magic[1] == 0x8B) {
            // The name inside a .gz is the file's own without ".gz".
            if (length > 3 && ends_with_nocase(path, length, ".gz")) length -= 3;
            result = read_gzip(f, buffer, max_size, cut);
            if (result > 0 && is_archive_data(buffer, (uint32_t)result)) result = GAME_FILE_NESTED;
        } else {
            uint32_t want = (unsigned long)size < max_size ? (uint32_t)size : max_size;
            if (file_read(buffer, 1, want, f) == want) result = (int32_t)want;
            if (cut) *cut = (unsigned long)size > max_size;
        }
    }
    file_close(f);
    if (result > 0) last_three(path, length, ext);
    return result;
}
