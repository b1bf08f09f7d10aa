/*
 * Lets minizip's unzip code read through the file layer, and builds a member list with random
 * access on top. Opening an archive walks its directory once and stores every member's position;
 * later calls jump to a stored position and then work on minizip's current member. That current
 * member is state shared by all calls on one archive, so each indexed call sets it anew.
 * Extraction opens and closes its member within a single call.
 */
#include "zip_archive.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/file_layer.h"

namespace {

// Any mode other than plain reading is refused.
voidpf layer_open(voidpf, const char *path, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    return file_open(path, "rb");
}
uLong layer_read(voidpf, voidpf stream, void *buffer, uLong size)
{
    return (uLong)file_read(buffer, 1, size, (FILE *)stream);
}
// Present because the callback table has a slot for it; reporting 0 bytes written means failure to
// minizip.
uLong layer_write(voidpf, voidpf, const void *, uLong) { return 0; }
long layer_tell(voidpf, voidpf stream) { return file_tell((FILE *)stream); }
long layer_seek(voidpf, voidpf stream, uLong offset, int origin)
{
    int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
    // Offsets of the file layer are 32-bit signed.
    if (offset > 0x7FFFFFFFul) return -1;
    return file_seek((FILE *)stream, (long)offset, whence) == 0 ? 0 : -1;
}
int layer_close(voidpf, voidpf stream) { return file_close((FILE *)stream); }
int layer_error(voidpf, voidpf) { return 0; }

}  // namespace

unzFile zip_unz_open(const char *path)
{
    if (!path) return nullptr;
    // The order is that of zlib_filefunc_def's fields, and the final null is the opaque pointer
    // the callbacks ignore. A local table is enough because unzOpen2 copies it.
    zlib_filefunc_def layer = {layer_open, layer_read,  layer_write, layer_tell,
                               layer_seek, layer_close, layer_error, nullptr};
    return unzOpen2(path, &layer);
}

int32_t zip_unz_read_current(unzFile zip, void *buffer, uint32_t size)
{
    // The total is returned as int32_t, with negative values kept for errors, so a larger request
    // cannot be reported.
    if (size > 0x7FFFFFFFu) return -1;
    uint32_t done = 0;
    // unzReadCurrentFile takes an unsigned count; whole members are read in large pieces.
    while (done < size) {
        // The piece limit also keeps each count within minizip's int return value.
        uint32_t piece = size - done > (1u << 30) ? (1u << 30) : size - done;
        int n = unzReadCurrentFile(zip, (uint8_t *)buffer + done, piece);
        if (n < 0) return -1;
        // Zero marks the end of the member, so a buffer larger than the member yields a short
        // count and not an error.
        if (n == 0) break;
        done += (uint32_t)n;
    }
    return (int32_t)done;
}

int zip_current_member(unzFile zip, unz_file_info *info, char *name, int size)
{
    if (size > 0) name[0] = 0;
    // This first call passes no name buffer and just fills info, which supplies the name length
    // for the test below.
    if (unzGetCurrentFileInfo(zip, info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return ZIP_NAME_UNREADABLE;
    // minizip fills a buffer too small for the name without ending it, so the length is
    // looked at first.
    if (size <= 0 || info->size_filename >= (uLong)size) return ZIP_NAME_UNFIT;
    if (unzGetCurrentFileInfo(zip, info, name, (uLong)size, nullptr, 0, nullptr, 0) != UNZ_OK) {
        name[0] = 0;
        return ZIP_NAME_UNREADABLE;
    }
    // A NUL inside the name makes strlen stop early: the three bytes a, NUL, b give 1 against a
    // size_filename of 3.
    if (std::strlen(name) != info->size_filename) {
        name[0] = 0;
        return ZIP_NAME_UNFIT;
    }
    return ZIP_NAME_OK;
}

struct ZipArchive {
    unzFile zip;
    int count;
    // Holds one directory position per member, owned by the archive and indexed like the public
    // member index.
    unz_file_pos *positions;
};

ZipArchive *zip_archive_open(const char *path)
{
    unzFile zip = zip_unz_open(path);
    if (!zip) return nullptr;
    unz_global_info info;
    ZipArchive *a = nullptr;
    // Until the record exists, the handle is closed at the bottom of this function. Once a->zip is
    // set, zip_archive_close is the one to close it, so the two paths never both do so.
    if (unzGetGlobalInfo(zip, &info) == UNZ_OK && (a = new (std::nothrow) ZipArchive{}) != nullptr) {
        a->zip = zip;
        // At least one element is requested, so null means a failed allocation even for an empty
        // archive.
        a->positions = new (std::nothrow) unz_file_pos[info.number_entry ? info.number_entry : 1];
        bool ok = a->positions != nullptr;
        if (ok && info.number_entry) {
            int rc = unzGoToFirstFile(zip);
            for (uLong i = 0; i < info.number_entry && ok; i++) {
                // rc belongs to the move made in the previous pass. The move after the last member
                // fails as expected, and its result is never looked at.
                ok = rc == UNZ_OK && unzGetFilePos(zip, &a->positions[i]) == UNZ_OK;
                rc = unzGoToNextFile(zip);
            }
        }
        a->count = (int)info.number_entry;
        if (ok) return a;
        zip_archive_close(a);
        return nullptr;
    }
    unzClose(zip);
    return nullptr;
}

int zip_archive_count(ZipArchive *archive) { return archive->count; }

int zip_archive_member(ZipArchive *archive, int index, char *name, int size, uint64_t *bytes)
{
    if (size > 0) name[0] = 0;
    *bytes = 0;
    if (index < 0 || index >= archive->count) return -1;
    unz_file_info info;
    // An unreadable entry returns 0 like a file, but with an empty name and a size of 0. A
    // readable entry with an empty name returns 1 instead.
    if (unzGoToFilePos(archive->zip, &archive->positions[index]) != UNZ_OK) return 0;
    int got = zip_current_member(archive->zip, &info, name, size);
    if (got == ZIP_NAME_UNREADABLE) return 0;
    *bytes = info.uncompressed_size;
    if (got == ZIP_NAME_UNFIT) return 2;
    size_t n = std::strlen(name);
    // Folders are recognised by name alone: a trailing slash of either kind, as in "games/", or no
    // name at all.
    return n == 0 || name[n - 1] == '/' || name[n - 1] == '\\' ? 1 : 0;
}

int zip_archive_extract(ZipArchive *archive, int index, void *buffer, int size)
{
    if (index < 0 || index >= archive->count || size < 0) return -1;
    if (unzGoToFilePos(archive->zip, &archive->positions[index]) != UNZ_OK ||
        unzOpenCurrentFile(archive->zip) != UNZ_OK)
        return -1;
    // The result is held until the member has been closed, so a failed read also leaves no member
    // open for the next call.
    int32_t n = zip_unz_read_current(archive->zip, buffer, (uint32_t)size);
    // A member read whole is checked against its CRC here; one read in part is not.
    if (unzCloseCurrentFile(archive->zip) != UNZ_OK) return -1;
    return n;
}

void zip_archive_close(ZipArchive *archive)
{
    if (!archive) return;
    if (archive->zip) unzClose(archive->zip);
    // positions is null when its allocation failed during opening; delete[] accepts that.
    delete[] archive->positions;
    delete archive;
}
