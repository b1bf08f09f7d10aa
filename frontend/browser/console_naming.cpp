/*
 * Works out a game file's console, from the extension first and then from archive members or
 * header bytes. system_name_of_file picks the way: an archive is opened through its reader and its
 * members are named, while another file has its header read if the extension says Mega Drive. Both
 * ways share header_console_name, which may turn that answer into Pico or 32X. Nothing is kept
 * between calls, and disk access goes through browser_system.
 */
#include "console_naming.h"

#include <cstring>
#include <initializer_list>

#include "base/text_nocase.h"

namespace {

// The console a member names, or null to pass over it.
const char *member_console(const char *name, bool disc_set)
{
    const char *dot = std::strrchr(name, '.');
    if (!dot || !dot[1]) return nullptr;
    const char *console = console_name_by_extension(dot + 1);
    if (!console || console == CONSOLE_ARCHIVE) return nullptr;
    // A .bin can be a cartridge dump or a disc track, so beside a cue sheet and without a clear
    // cartridge file it counts as a track.
    if (disc_set && same_nocase(dot + 1, "bin")) return CONSOLE_MEGA_CD;
    return console;
}

}  // namespace

int archive_member_kind(const char *member_name)
{
    if (ends_with_nocase(member_name, ".cue")) return 1;
    // These extensions are known game files but do not prove a cartridge, so they must not cancel
    // the effect of a cue sheet.
    if (is_cartridge_file(member_name) && !ends_with_nocase(member_name, ".bin") &&
        !ends_with_nocase(member_name, ".iso") && !ends_with_nocase(member_name, ".chd"))
        return 2;
    return 0;
}

int pico_header_check(const uint8_t *buffer, int length)
{
    static const char signature[] = "SEGA PICO";
    for (int base : {0x100, 0x300}) {
        // The last start tried is 0x307, and 0x307 + 9 is 784, so a shorter buffer skips the
        // second place altogether.
        if (base == 0x300 && length < PICO_HEAD_BYTES) break;
        for (int at = base; at < base + 8; at++)
            if (at + 9 <= length && !std::memcmp(buffer + at, signature, 9)) return 1;
    }
    return 0;
}

int header_32x_check(const uint8_t *buffer, int length)
{
    return length >= 0x108 && !std::memcmp(buffer + 0x100, "SEGA 32X", 8);
}

const char *header_console_name(const char *console, const uint8_t *buffer, int length)
{
    // A zero or negative length also ends here, before the buffer is looked at.
    if (length < PICO_HEAD_MIN) return console;
    if (pico_header_check(buffer, length)) return CONSOLE_PICO;
    if (header_32x_check(buffer, length)) return CONSOLE_32X;
    return console;
}

const char *archive_reader_console_name(const ArchiveReader *reader, const char *path, int read_header)
{
    void *archive = reader->open(path);
    if (!archive) return CONSOLE_ARCHIVE;
    int members = reader->count(archive);
    char name[512];
    uint64_t bytes;
    bool cue = false, cartridge = false;
    // The whole archive is surveyed before a member is named, because a .bin may be listed before
    // its .cue. With game.bin and game.cue the .bin gives Mega CD; add game.md and the .bin keeps
    // the console of its extension.
    for (int i = 0; i < members; i++) {
        if (reader->member(archive, i, name, sizeof name, &bytes)) continue;
        int kind = archive_member_kind(name);
        cue |= kind == 1;
        cartridge |= kind == 2;
    }
    const char *result = CONSOLE_ARCHIVE;
    int chosen = -1;
    // The first member with a known console decides, and its index is kept for the header read
    // below.
    for (int i = 0; i < members && chosen < 0; i++) {
        if (reader->member(archive, i, name, sizeof name, &bytes)) continue;
        if (const char *console = member_console(name, cue && !cartridge)) {
            result = console;
            chosen = i;
        }
    }
    if (read_header && result == CONSOLE_MEGA_DRIVE) {
        uint8_t head[PICO_HEAD_BYTES];
        int got = reader->extract(archive, chosen, head, sizeof head);
        result = header_console_name(result, head, got);
    }
    reader->close(archive);
    return result;
}

const char *zip_console_name(const char *path, int read_header)
{
    return archive_reader_console_name(&browser_system.zip, path, read_header);
}

const char *sevenzip_console_name(const char *path, int read_header)
{
    return archive_reader_console_name(&browser_system.sevenzip, path, read_header);
}

const char *archive_console_name(const char *path, int read_header)
{
    if (ends_with_nocase(path, ".7z")) return sevenzip_console_name(path, read_header);
    return zip_console_name(path, read_header);
}

const char *pico_check_file(const char *console, const char *path)
{
    if (!console || std::strcmp(console, CONSOLE_MEGA_DRIVE) != 0) return console;
    uint8_t head[PICO_HEAD_BYTES];
    int got = browser_system.read_head_shared(path, head, sizeof head);
    return header_console_name(console, head, got);
}

const char *extension_after_dot(const char *path)
{
    // Only dots after the last separator count: "C:\v1.2\game" gives "", not "2\game".
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    const char *dot = std::strrchr(name, '.');
    return dot ? dot + 1 : "";
}

const char *system_name_of_file(const char *path)
{
    if (!path) return nullptr;
    const char *extension = extension_after_dot(path);
    if (!extension[0]) return nullptr;
    const char *console = console_name_by_extension(extension);
    // The archive way has already checked the header of the chosen member, so only plain files go
    // through pico_check_file.
    if (console == CONSOLE_ARCHIVE) console = archive_console_name(path, 1);
    else console = pico_check_file(console, path);
    // An archive that still has no console of its own holds nothing to play, so the caller gets
    // null.
    return console == CONSOLE_ARCHIVE ? nullptr : console;
}
